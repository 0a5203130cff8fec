// Result codes that the driver hands to PackTransOut: each names one row of the response
// table (its response code and message), except kResultKeepGatewayAnswer and kResultNone,
// which leave the gateway's own code and text in the record.
#pragma once

enum ResultCode {
    kResultNone = 0,
    kResultCancelled = -1,
    kResultCommSetupFailed = -2,
    kResultConnectFailed = -3,
    kResultReplyTimedOut = -5,
    kResultConfigUnreadable = -6,
    kResultPinpadInitFailed = -7,
    kResultPinpadTimedOut = -8,
    kResultPinpadModeFailed = -9,
    kResultUnsupportedType = -10,
    kResultPinpadDataFailed = -11,
    kResultPinpadReplyMalformed = -12,
    kResultPinpadCheckFailed = -13,
    kResultEmvUnreadable = -14,
    kResultWrongPin = -15,
    kResultZeroAmount = -16,
    kResultReplyMalformed = -17,
    kResultSystemError = -18,
    kResultOrderWillClose = -19,
    kResultLastTransUnfinished = -20,
    kResultChannelMismatch = -21,
    kResultKeepGatewayAnswer = -99,
};

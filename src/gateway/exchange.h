// One gateway exchange: request from the record, reply back into it. The outcome is left
// in RespCode and RespMsg ("NR": the reply never came; "FN": any other transport failure;
// "30": the reply was not a JSON object; otherwise the gateway's own code).
#pragma once

#include "core/print_list.h"
#include "core/settings.h"
#include "core/trans_record.h"

// How an exchange ended, for the follow-up rules of the driver: "30" in the record may be
// the gateway's own code or an unreadable reply, and only the second leaves the outcome
// of a whole request unknown.
enum ExchangeOutcome : unsigned {
    kExchangeAnswered = 0,     // a reply was read; the record holds the gateway's answer
    kExchangeNotAnswered = 1,  // transport failure: "NR" or "FN" in the record
    kExchangeUnreadable = 2,   // the whole request went out; the reply was no JSON object
};

// What one exchange works on: the call's record, whose request goes out and into which the
// reply is read, the print list the reply fills, and the settings and library folder the
// connection is made by. The worker of the progress dialog gets it handed over and hands it
// back when it ends: the call's thread touches none of it meanwhile.
struct ExchangeJob {
    TransQrRecord* record;
    PrintListData* printList;
    const MisSettings* settings;
    const char* folder;
};

// Runs one exchange on the calling thread.
ExchangeOutcome ExchangeSilent(const ExchangeJob& job);

// The worker thread of the progress dialog. `job` is an ExchangeJob, `notify` the address of
// the window handle to which the worker posts its one close message, on success and on
// every failure. Returns the thread's exit code, an ExchangeOutcome.
unsigned ExchangeThreadProc(void* job, void* notify);

// Leaves in the record what an exchange whose reply never came leaves there.
void RecordNoAnswer(TransQrRecord* rec);

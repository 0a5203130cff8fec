// The gateway's JSON messages: the request built from the record, the reply read back.
#pragma once

#include "core/print_list.h"
#include "core/settings.h"
#include "core/trans_record.h"

// Builds the request text into a buffer of kSendBufferSize bytes; returns its length. The
// name is the protocol's; the message is JSON.
int PackXML(const TransQrRecord* rec, const MisSettings& settings, char* text);

enum UnpackResult {
    kUnpackOk = 0,
    // Not JSON, JSON but no object, or an object without a two-character "respcode": no
    // answer the driver can judge. Only the response code and text are set ("30").
    kUnpackUnreadable = -17,
};

// Reads the reply into the record, empties the print list and, for a successful reply,
// fills its first entry. kUnpackOk for a JSON object with a response code, whatever it is.
// The name is the protocol's; the reply is JSON.
int UnpackXML(TransQrRecord* rec, const char* reply, PrintListData* printList);

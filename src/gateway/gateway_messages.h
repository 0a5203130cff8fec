// The gateway's JSON messages: the request built from the record, the reply read back.
#pragma once

#include "core/trans_record.h"

// Builds the request text into a buffer of kSendBufferSize bytes; returns its length.
int PackXML(const TransQrRecord* rec, char* text);

enum UnpackResult {
    kUnpackOk = 0,
    kUnpackNotAnObject = -17,  // not JSON, or JSON but no object
};

// Reads the reply into the record, empties the print list and, for a successful reply,
// fills its first entry. kUnpackOk for a JSON object, whatever its code.
int UnpackXML(TransQrRecord* rec, const char* reply);

// One gateway exchange: request from the record, reply back into it. The outcome is left
// in RespCode and RespMsg.
#pragma once

#include "core/trans_record.h"

// Runs one exchange on the calling thread; 0 when a reply was read, -1 otherwise.
int ExchangeSilent(TransQrRecord* rec);

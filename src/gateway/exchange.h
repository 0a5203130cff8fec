// One gateway exchange: request from the record, reply back into it. The outcome is left
// in RespCode and RespMsg ("NR": the reply never came; "FN": any other transport failure;
// "30": the reply was not JSON; otherwise the gateway's own code).
#pragma once

#include "core/trans_record.h"

// Runs one exchange on the calling thread; 0 when a reply was read, -1 otherwise.
int ExchangeSilent(TransQrRecord* rec);

// The worker thread of the progress dialog. `parameter` is the address of the window handle
// to which the worker posts its one close message, on success and on every failure. Works
// on TransQr; returns the thread's exit code (0 or -1).
unsigned ExchangeThreadProc(void* parameter);

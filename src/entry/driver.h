// The transaction driver: one whole transaction per call of Abmcs.
#pragma once

#include "entry/call_context.h"

// Runs the transaction that `request` asks for, writes the response into `response` and
// returns Abmcs's status.
int RunTransaction(CallContext& call, const char* request, char* response);

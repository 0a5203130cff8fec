// The exchange steps the driver and the journal's follow-ups share.
#pragma once

#include "entry/call_context.h"

#include "gateway/exchange.h"

// The exchange of TransQr, behind the progress dialog or silent as the settings say.
ExchangeOutcome RunExchange(CallContext& call, const char* text);

// A follow-up exchange of the given type; it starts from an empty outcome.
void RunFollowUp(CallContext& call, int transType, const char* text);

// Whether TransQr's response code is `code`.
bool CodeIs(CallContext& call, const char* code);

// Up to three reversals of the payment in TransQr; true when one was answered "00".
bool ReversePayment(CallContext& call);

// Up to `times` status queries of the refund in TransQr; true when one ended the matter
// ("00" or "ED").
bool QueryRefundStatus(CallContext& call, int times);

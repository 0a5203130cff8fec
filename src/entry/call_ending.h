// How a call that reached the gateway ends: one decision from a table, by the transaction
// type and what the gateway answered, and one function that carries it out.
#pragma once

#include "entry/call_context.h"

#include "gateway/exchange.h"

// Abmcs's status: the transaction ran its course (its outcome is in the response), or it
// broke off; a refused request answers with its result code (-10, -16, -20).
constexpr int kStatusRanItsCourse = 0;
constexpr int kStatusBrokeOff = -1;

enum class FollowUp {
    kNone,
    kReverse,      // up to three reversals of the payment
    kQueryRefund,  // up to REFUNDCHK status queries of the refund
};

enum class Marker {
    kDeleted,     // the marker goes
    kKept,        // the marker stays: the transaction it stands for is not settled
    kByFollowUp,  // the marker goes once a follow-up ended the matter
    kUntouched,   // the marker rule is not applied
};

enum class Journal {
    kSettled,     // the journal's entry of the call goes
    kByFollowUp,  // it goes once a follow-up ended the matter, else it stays for the next call
};

struct Ending {
    const char* name;
    FollowUp followUp;
    int resultCode;  // for the response; a refund query answered "ED" makes it -99
    int status;      // Abmcs's return value
    Marker marker;
    bool receipt;  // printed when the response code is "00"
    Journal journal;
    const char* logLine;  // logged before the marker rule, or nullptr
    const char* respMsg;  // the message the host gets instead of the gateway's, or nullptr
};

// The row for a call of `transType` whose first exchange ended with `exchange` and left
// `respCode` (its first two characters count).
const Ending& DecideEnding(int transType, const char* respCode, ExchangeOutcome exchange);

// Carries the ending out on TransQr: the follow-ups, the marker rule, the receipt, the
// response in the host's buffer with its history line, and last the journal. Returns
// Abmcs's status.
int ApplyEnding(CallContext& call, const Ending& ending, char* response);

// Writes the response for `resultCode` into the host's buffer and the history line of the
// transaction's type; returns `status`.
int Respond(CallContext& call, char* response, int resultCode, int status);

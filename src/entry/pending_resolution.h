// The pending-transaction journal in the driver (setting PENDINGJOURNAL=1): a payment or a
// refund is journalled before it is sent and the entry goes once it is settled; an entry
// that a call left behind (the host died, the power went, the follow-ups failed) is settled
// at the start of the next call.
#pragma once

#include "entry/call_context.h"

#include <string>

enum class LeftEntry {
    kNothingOpen,  // no entry, or the one left was settled
    kLeftOpen,     // an entry stays unresolved, or one was damaged: the last transaction
                   // may not have finished, and the call is refused but for a reprint
    kBusy,         // the entry's own call still runs: this call is refused as a second call
};

// Settles the entry an earlier call left behind, before this call's request is read; logs
// what it found and what became of it. Leaves TransQr cleared for the call's own request.
// A damaged entry, or one beside a damaged settlement note, is moved aside unsettled (never
// reversed: its payment may have been told "00"), and the calls are refused but for a
// reprint until the gateway answers one; the cashier is told once, with the moved file.
LeftEntry ResolveLeftPendingEntry(CallContext& call);

// Whatever entry the call holds is let go when it ends, on every way out.
class PendingEntryHold {
public:
    PendingEntryHold() = default;
    ~PendingEntryHold();
    PendingEntryHold(const PendingEntryHold&) = delete;
    PendingEntryHold& operator=(const PendingEntryHold&) = delete;
};

// Journals TransQr when the setting is on and it is a payment or a refund. When the entry
// cannot be written the payment still goes, and the cashier is told that it is unprotected.
void JournalBeforeExchange(CallContext& call);

// The journal's part of the end of a call, the last thing before Abmcs returns, once the
// response is in the host's buffer: the entry of the call's own transaction goes when
// `settled`, else it stays for the next call. A reprint that the gateway answered
// (`reprintAnswered`) has told the till its last transaction, so an entry that an earlier
// call left unresolved goes as well.
void SettleJournalAtCallEnd(CallContext& call, bool settled, bool reprintAnswered);

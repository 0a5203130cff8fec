// The pending-transaction journal in the driver (setting PENDINGJOURNAL=1): a payment or a
// refund is journalled before it is sent and the entry goes once it is settled; an entry
// that a call left behind (the host died, the power went, the follow-ups failed) is settled
// at the start of the next call.
#pragma once

// Settles the entry an earlier call left behind, before this call's request is read; logs
// what it found and what became of it. Leaves TransQr cleared for the call's own request.
// False when an entry stays unresolved: the call is then refused but for a reprint.
bool ResolveLeftPendingEntry();

// Journals TransQr when the setting is on and it is a payment or a refund. When the entry
// cannot be written the payment still goes, and the cashier is told that it is unprotected.
void JournalBeforeExchange();

// The journal's part of the end of a call, the last thing before Abmcs returns, once the
// response is in the host's buffer: the entry of the call's own transaction goes when
// `settled`, else it stays for the next call. A reprint that the gateway answered
// (`reprintAnswered`) has told the till its last transaction, so an entry that an earlier
// call left unresolved goes as well.
void SettleJournalAtCallEnd(bool settled, bool reprintAnswered);

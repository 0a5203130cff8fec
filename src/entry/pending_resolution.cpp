#include "entry/pending_resolution.h"

#include <cstring>

#include "core/log.h"
#include "core/pending_journal.h"
#include "core/revline_history.h"
#include "core/settings.h"
#include "core/text_util.h"
#include "core/trans_record.h"
#include "entry/exchange_steps.h"

namespace {

// Whether this call wrote an entry for its own transaction.
bool g_journalled = false;

bool JournalOn() {
    return g_Settings.PENDINGJOURNAL == 1;
}

// Reverses the payment or queries the refund the entry holds; true when that settled it.
bool SettleEntry(const TransQrRecord& entry) {
    TransQr = entry;
    SetLogSecret(TransQr.AuthCode);
    if (entry.TransType == kTransPayment) {
        WRITE_LOG("pending journal: a payment of %s was left without an outcome: reversing it",
                  entry.AmountText);
        return ReversePayment();
    }
    WRITE_LOG("pending journal: a refund of %s was left without an outcome: querying it",
              entry.AmountText);
    // Without one query at least an entry could never go, and the till would stay blocked.
    return QueryRefundStatus(g_Settings.REFUNDCHK > 0 ? g_Settings.REFUNDCHK : 1);
}

void ClearForTheCallsOwnRequest() {
    memset(&TransQr, 0, sizeof TransQr);
    GetTimeString(TransQr.TransDate, sizeof TransQr.TransDate, "%Y%m%d");
    GetTimeString(TransQr.TransTime, sizeof TransQr.TransTime, "%H%M%S");
    SetLogSecret("");
}

}  // namespace

bool ResolveLeftPendingEntry() {
    g_journalled = false;
    if (!JournalOn()) return true;
    TransQrRecord entry;
    bool resolved = true;
    switch (ReadPendingEntry(&entry)) {
        case PendingRead::kNone: WRITE_LOG("pending journal: no entry left"); break;
        case PendingRead::kDamaged: {
            char aside[kPathMax];
            if (MovePendingEntryAside(aside, sizeof aside)) {
                WRITE_LOG("pending journal: a damaged entry was moved aside to %s", aside);
            } else {
                WRITE_LOG("pending journal: a damaged entry could not be moved aside: deleted");
            }
            break;
        }
        case PendingRead::kEntry:
            resolved = SettleEntry(entry);
            if (resolved) {
                WriteTransHistory(&TransQr);
                RemovePendingEntry();
                WRITE_LOG("pending journal: settled, entry removed");
            } else {
                WRITE_LOG("pending journal: still without an outcome, entry kept");
            }
            break;
    }
    ClearForTheCallsOwnRequest();
    return resolved;
}

void JournalBeforeExchange() {
    if (!JournalOn()) return;
    if (TransQr.TransType != kTransPayment && TransQr.TransType != kTransRefund) return;
    g_journalled = WritePendingEntry(&TransQr);
    if (g_journalled) WRITE_LOG("pending journal: entry written before the exchange");
}

void SettleJournalledCall(bool settled) {
    if (!g_journalled) return;
    g_journalled = false;
    if (settled) {
        RemovePendingEntry();
        WRITE_LOG("pending journal: the transaction is settled, entry removed");
    } else {
        WRITE_LOG("pending journal: the transaction has no outcome yet, entry kept");
    }
}

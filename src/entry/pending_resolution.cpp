#include "entry/pending_resolution.h"

#include <cstring>

#include "core/clock_text.h"
#include "core/log.h"
#include "core/message_box.h"
#include "core/pending_journal.h"
#include "core/revline_history.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "entry/exchange_steps.h"
#include "platform/files.h"

namespace {

constexpr char kUnprotectedText[] = "未决交易记录写不进磁盘（磁盘已满？），本笔交易不受保护";
constexpr char kSettlementLostText[] =
    "交易已完成，但未决交易记录删不掉也无法标记：请联系维护人员，重启收银程序前先处理";

// The entry this call wrote for its own transaction, and whether there is one.
bool g_journalled = false;
TransQrRecord g_ownEntry;

// An entry an earlier call left that this call's follow-ups could not settle.
bool g_leftOpen = false;
TransQrRecord g_leftEntry;

// The last write of an entry in this process failed: the next one that works says so.
bool g_lastWriteFailed = false;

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

// Settles the entry on the disk. `why` is logged first: a process killed between the
// removal and a later line would leave no trace that the entry went of its own accord.
// What goes wrong after it is logged as well.
void Settle(const TransQrRecord& entry, const char* why) {
    WRITE_LOG("%s", why);
    if (SettlePendingEntry(entry) == PendingSettle::kInMemory) {
        ShowMessageBox(kSettlementLostText, kMessageBoxCaption, kMbOk | kMbIconExclamation);
    }
}

void MoveDamagedEntryAside() {
    char aside[kPathMax];
    switch (MovePendingEntryAside(aside, sizeof aside)) {
        case PendingAside::kMoved:
            WRITE_LOG("pending journal: a damaged entry was moved aside to %s", aside);
            break;
        case PendingAside::kDeleted:
            WRITE_LOG("pending journal: a damaged entry could not be moved aside: deleted");
            break;
        case PendingAside::kStays:
            WRITE_LOG("pending journal: a damaged entry could neither be moved aside nor deleted");
            break;
    }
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
    g_leftOpen = false;
    if (!JournalOn()) return true;
    TransQrRecord entry;
    switch (ReadPendingEntry(&entry)) {
        case PendingRead::kNone:
            WRITE_LOG("pending journal: no entry left");
            ForgetSettlementNote();
            break;
        case PendingRead::kDamaged: MoveDamagedEntryAside(); break;
        case PendingRead::kEntry:
            if (PendingEntryIsSettled(entry)) {
                // Its call answered the host: acting on it now would undo what the host was
                // told.
                WRITE_LOG(
                    "pending journal: the entry left was settled by its own call: not "
                    "acted on");
                // Its call told the cashier if the settlement could not be kept.
                if (SettlePendingEntry(entry) == PendingSettle::kRemoved) {
                    WRITE_LOG("pending journal: settled entry removed");
                }
            } else if (SettleEntry(entry)) {
                WriteTransHistory(&TransQr);
                Settle(entry, "pending journal: settled, its entry goes");
            } else {
                WRITE_LOG("pending journal: still without an outcome, entry kept");
                g_leftOpen = true;
                g_leftEntry = entry;
            }
            break;
    }
    ClearForTheCallsOwnRequest();
    return !g_leftOpen;
}

void JournalBeforeExchange() {
    if (!JournalOn()) return;
    if (TransQr.TransType != kTransPayment && TransQr.TransType != kTransRefund) return;
    g_journalled = WritePendingEntry(&TransQr);
    if (!g_journalled) {
        g_lastWriteFailed = true;
        ShowMessageBox(kUnprotectedText, kMessageBoxCaption, kMbOk | kMbIconExclamation);
        return;
    }
    g_ownEntry = TransQr;
    if (g_lastWriteFailed) {
        WRITE_LOG("pending journal: entries can be written again");
        g_lastWriteFailed = false;
    }
    WRITE_LOG("pending journal: entry written before the exchange");
}

void SettleJournalAtCallEnd(bool settled, bool reprintAnswered) {
    if (g_leftOpen && reprintAnswered) {
        g_leftOpen = false;
        Settle(g_leftEntry,
               "pending journal: the gateway answered the reprint of the last transaction: the "
               "entry left open is settled, it goes");
    }
    if (!g_journalled) return;
    g_journalled = false;
    if (settled) {
        Settle(g_ownEntry, "pending journal: the transaction is settled, its entry goes");
    } else {
        WRITE_LOG("pending journal: the transaction has no outcome yet, entry kept");
    }
}

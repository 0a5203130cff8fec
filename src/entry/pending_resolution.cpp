#include "entry/pending_resolution.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/clock_text.h"
#include "core/log.h"
#include "core/module_path.h"
#include "core/operator_message.h"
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

constexpr char kDamagedText[] = "未决交易记录已损坏，已移至%s：末笔交易可能未完成，请重印末笔";

// A damaged entry was moved aside: the last transaction may not have finished until a
// reprint is answered. Kept beside the library in PENDING.open (the moved file's name);
// here, by the process for the calls that follow, when that cannot be written.
bool g_damagedHere = false;

bool OpenMarkPath(const char* folder, char (&path)[kPathMax]) {
    return FormatFilePath(path, sizeof path, folder, "PENDING.open");
}

bool DamagedEntryOpen(CallContext& call) {
    char path[kPathMax];
    return g_damagedHere || !OpenMarkPath(call.folder, path) || PlatformFileExists(path);
}

// The last write of an entry in this process failed: the next one that works, in whichever
// later call, says so.
bool g_lastWriteFailed = false;

bool JournalOn(CallContext& call) {
    return call.settings.PENDINGJOURNAL == 1;
}

// Reverses the payment or queries the refund the entry holds; true when that settled it.
bool SettleEntry(CallContext& call, const TransQrRecord& entry) {
    call.TransQr = entry;
    SetLogSecret(call.TransQr.AuthCode);
    if (TransTypeOf(entry.TransType).journal == Journalled::kReversed) {
        WRITE_LOG("pending journal: a payment of %s was left without an outcome: reversing it",
                  entry.AmountText);
        return ReversePayment(call);
    }
    WRITE_LOG("pending journal: a refund of %s was left without an outcome: querying it",
              entry.AmountText);
    // Without one query at least an entry could never go, and the till would stay blocked.
    return QueryRefundStatus(call, call.settings.REFUNDCHK > 0 ? call.settings.REFUNDCHK : 1);
}

// Settles the entry on the disk. `why` is logged first: a process killed between the
// removal and a later line would leave no trace that the entry went of its own accord.
// What goes wrong after it is logged as well.
void Settle(CallContext& call, const std::string& check, const char* why) {
    WRITE_LOG("%s", why);
    if (SettlePendingEntry(call.folder, check) == PendingSettle::kInMemory) {
        ShowMessageBox(kSettlementLostText, kMessageBoxCaption, kMbOk | kMbIconExclamation);
    }
}

// The entry cannot be trusted to say whether its payment stands: it is moved aside, never
// acted on, and the till is refused but for a reprint until the gateway answers one (the
// reprint tells the host the last transaction that stands).
void SetDamagedEntryAside(CallContext& call, const char* what) {
    char aside[kPathMax];
    const char* where = aside;
    switch (MovePendingEntryAside(call.folder, aside, sizeof aside)) {
        case PendingAside::kMoved:
            WRITE_LOG("pending journal: %s was moved aside to %s, not acted on", what, aside);
            break;
        case PendingAside::kDeleted:
            WRITE_LOG("pending journal: %s could not be moved aside: deleted, not acted on", what);
            where = "(已删除)";
            break;
        case PendingAside::kStays:
            WRITE_LOG("pending journal: %s could neither be moved aside nor deleted", what);
            where = "PENDING";
            break;
    }
    char mark[kPathMax];
    const std::string text = std::string(where) + "\n";
    if (!OpenMarkPath(call.folder, mark) ||
        !PlatformReplaceFileDurably(mark, text.data(), text.size())) {
        WRITE_LOG(
            "pending journal: PENDING.open cannot be written: this process keeps the "
            "last transaction open");
        g_damagedHere = true;
    }
    WRITE_LOG(
        "pending journal: the last transaction may not have finished: calls but the "
        "reprint are refused until the gateway answers one");
    char message[kPathMax + 128];
    snprintf(message, sizeof message, kDamagedText, where);
    ShowMessageBox(message, kMessageBoxCaption, kMbOk | kMbIconExclamation);
}

void ClearDamagedEntry(CallContext& call) {
    char mark[kPathMax];
    g_damagedHere = false;
    if (!OpenMarkPath(call.folder, mark) || !PlatformFileExists(mark)) return;
    if (PlatformDeleteFile(mark)) {
        WRITE_LOG(
            "pending journal: the gateway answered the reprint of the last transaction: "
            "the damaged entry's transaction is no longer open");
    } else {
        WRITE_LOG("pending journal: %s cannot be deleted: calls but the reprint stay refused",
                  mark);
    }
}

// An entry read whole: settled by its own call (a note says so), beside a note that cannot
// be trusted, or without an outcome, to be settled now.
void ResolveWholeEntry(CallContext& call, const TransQrRecord& entry, const std::string& check) {
    switch (ReadSettlementNote(call.folder, check)) {
        case PendingNote::kThisEntry:
            // Its call answered the host: acting on it now would undo what the host was told.
            WRITE_LOG("pending journal: the entry left was settled by its own call: not acted on");
            // Its call told the cashier if the settlement could not be kept.
            if (SettlePendingEntry(call.folder, check) == PendingSettle::kRemoved) {
                WRITE_LOG("pending journal: settled entry removed");
            }
            return;
        case PendingNote::kDamaged:
            // Only a call that settled writes a note: this entry's, perhaps.
            SetDamagedEntryAside(call, "the entry beside a damaged settlement note");
            return;
        case PendingNote::kNone:
        case PendingNote::kOtherEntry: break;
    }
    if (SettleEntry(call, entry)) {
        WriteTransHistory(&call.TransQr, call.folder);
        Settle(call, check, "pending journal: settled, its entry goes");
        return;
    }
    WRITE_LOG("pending journal: still without an outcome, entry kept");
    call.leftOpen = true;
    call.leftCheck = check;
}

void ClearForTheCallsOwnRequest(CallContext& call) {
    memset(&call.TransQr, 0, sizeof call.TransQr);
    GetDateAndTime(call.TransQr.TransDate, call.TransQr.TransTime);
    SetLogSecret("");
}

}  // namespace

LeftEntry ResolveLeftPendingEntry(CallContext& call) {
    call.journalled = false;
    call.leftOpen = false;
    if (!JournalOn(call)) return LeftEntry::kNothingOpen;
    TransQrRecord entry;
    std::string check;
    const PendingRead read = ReadPendingEntry(call.folder, &entry, &check);
    switch (read) {
        case PendingRead::kNone:
            WRITE_LOG("pending journal: no entry left");
            ForgetSettlementNote(call.folder);
            break;
        case PendingRead::kBusy:
            // Its call may yet tell its host "00": only that call may settle it.
            WRITE_LOG(
                "pending journal: the entry left is held by its call, which still runs: "
                "this call is refused");
            break;
        case PendingRead::kDamaged: SetDamagedEntryAside(call, "a damaged entry"); break;
        case PendingRead::kEntry: ResolveWholeEntry(call, entry, check); break;
    }
    ClearForTheCallsOwnRequest(call);
    if (read == PendingRead::kBusy) return LeftEntry::kBusy;
    return call.leftOpen || DamagedEntryOpen(call) ? LeftEntry::kLeftOpen : LeftEntry::kNothingOpen;
}

PendingEntryHold::~PendingEntryHold() {
    ReleasePendingEntry();
}

void JournalBeforeExchange(CallContext& call) {
    if (!JournalOn(call)) return;
    if (TransTypeOf(call.TransQr.TransType).journal == Journalled::kNo) return;
    call.journalled = WritePendingEntry(call.folder, &call.TransQr, &call.ownCheck);
    if (!call.journalled) {
        g_lastWriteFailed = true;
        ShowMessageBox(kUnprotectedText, kMessageBoxCaption, kMbOk | kMbIconExclamation);
        return;
    }
    if (g_lastWriteFailed) {
        WRITE_LOG("pending journal: entries can be written again");
        g_lastWriteFailed = false;
    }
    WRITE_LOG("pending journal: entry written before the exchange");
}

void SettleJournalAtCallEnd(CallContext& call, bool settled, bool reprintAnswered) {
    if (reprintAnswered) ClearDamagedEntry(call);
    if (call.leftOpen && reprintAnswered) {
        call.leftOpen = false;
        Settle(call, call.leftCheck,
               "pending journal: the gateway answered the reprint of the last transaction: the "
               "entry left open is settled, it goes");
    }
    if (!call.journalled) return;
    call.journalled = false;
    if (settled) {
        Settle(call, call.ownCheck, "pending journal: the transaction is settled, its entry goes");
    } else {
        WRITE_LOG("pending journal: the transaction has no outcome yet, entry kept");
    }
}

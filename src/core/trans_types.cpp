#include "core/trans_types.h"

namespace {

// A row is written as what sets its type apart from the defaults of TransTypeRow.
struct Type {
    TransTypeRow row;
    constexpr Type(int code, const char* name) : row() {
        row.code = code;
        row.name = name;
    }
    constexpr Type& Letter(char letter) {
        row.requestLetter = letter;
        return *this;
    }
    constexpr Type& NeedsAmount() {
        row.needsAmount = true;
        return *this;
    }
    constexpr Type& Asks(TransInput input) {
        row.input = input;
        return *this;
    }
    constexpr Type& Sends(GatewayMembers members) {
        row.members = members;
        return *this;
    }
    constexpr Type& OnApproval(ApprovalPrint print) {
        row.onApproval = print;
        return *this;
    }
    constexpr Type& Receipt(ReceiptKind kind) {
        row.receipt = kind;
        return *this;
    }
    constexpr Type& Pinpad(PinpadMessage message) {
        row.pinpad = message;
        return *this;
    }
    constexpr Type& OfAnEarlier() {
        row.ofAnEarlier = true;
        return *this;
    }
    constexpr Type& NoHistory() {
        row.writesHistory = false;
        return *this;
    }
    constexpr Type& Journal(Journalled journal) {
        row.journal = journal;
        return *this;
    }
    constexpr Type& UnreadableIsUnanswered() {
        row.unreadableIsUnanswered = true;
        return *this;
    }
    constexpr Type& SettlesUnfinished() {
        row.settlesUnfinished = true;
        return *this;
    }
    constexpr Type& AnsweredLocally() {
        row.answeredLocally = true;
        return *this;
    }
};

using In = TransInput;
using Members = GatewayMembers;
using Print = ApprovalPrint;
using Kind = ReceiptKind;
using Pad = PinpadMessage;
using Journal = Journalled;

// clang-format off
constexpr TransTypeRow kTransTypes[] = {
    Type(kTransPayment, "payment").NeedsAmount().Asks(In::kPaymentCode)
        .Sends(Members::kAmountAndCode).OnApproval(Print::kReceipt).Receipt(Kind::kPaid)
        .Pinpad(Pad::kPayment).Journal(Journal::kReversed).UnreadableIsUnanswered().row,
    Type(kTransReversal, "reversal").Sends(Members::kAmountAndCode).row,
    Type(kTransOrderByAmount, "order by amount").NeedsAmount().Sends(Members::kAmount)
        .Receipt(Kind::kPaid).row,
    Type(kTransOrderByOrderId, "order by order id").Sends(Members::kAmountAndOrderId)
        .Receipt(Kind::kPaid).row,
    Type(kTransRefund, "refund").NeedsAmount().Asks(In::kRefundReference)
        .Sends(Members::kRefund).OnApproval(Print::kReceipt).Receipt(Kind::kRefunded)
        .Pinpad(Pad::kRefund).Journal(Journal::kRefundQueried).UnreadableIsUnanswered().row,
    Type(kTransRefundQuery, "refund status").Asks(In::kOpenRefundReference)
        .Sends(Members::kRefundQuery).Receipt(Kind::kRefunded).row,
    Type(kTransPlainRequest, "plain request").row,
    Type(kTransQuery, "query").Letter('9').Asks(In::kQueryReference).Sends(Members::kQuery)
        .OnApproval(Print::kReceipt).OfAnEarlier().NoHistory().row,
    Type(kTransReprint, "reprint").Letter('8').OnApproval(Print::kReceipt).OfAnEarlier()
        .NoHistory().SettlesUnfinished().row,
    Type(kTransVoid, "void").Letter('V').NeedsAmount().Asks(In::kVoidReference)
        .Sends(Members::kVoid).OnApproval(Print::kReceipt).Receipt(Kind::kVoided)
        .Pinpad(Pad::kVoid).row,
    Type(kTransLocalAck, "local acknowledgement").Letter('L').NoHistory().AnsweredLocally().row,
    Type(kTransSettlement, "settlement").Letter('S').OnApproval(Print::kSettlement).NoHistory()
        .row,
};
// clang-format on
constexpr TransTypeRow kNoType = Type(0, "no type").row;

}  // namespace

const TransTypeRow& TransTypeOf(int code) {
    for (const TransTypeRow& row : kTransTypes) {
        if (row.code == code) return row;
    }
    return kNoType;
}

bool IsTransType(int code) {
    return &TransTypeOf(code) != &kNoType;
}

int TransTypeOfLetter(char letter) {
    for (const TransTypeRow& row : kTransTypes) {
        if (letter != 0 && row.requestLetter == letter) return row.code;
    }
    return 0;
}

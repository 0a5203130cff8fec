// The transaction types: one row each, with everything that differs between them. Every
// part of the library that treats a type apart reads its column here, so a new type is one
// row of this table (and its endings in entry/call_ending.cpp).
#pragma once

// Transaction type codes of TransQr.TransType, as the host sends them (or as the letters of
// the request's first field name them).
enum TransTypeCode {
    kTransPayment = 1,
    kTransReversal = 2,
    kTransOrderByAmount = 3,
    kTransOrderByOrderId = 4,
    kTransRefund = 5,
    kTransRefundQuery = 6,
    kTransPlainRequest = 7,
    kTransQuery = 8,
    kTransReprint = 9,
    kTransVoid = 10,
    kTransLocalAck = 11,
    kTransSettlement = 12,
};

// What the cashier is asked for when the request lacks it.
enum class TransInput {
    kNothing,
    kPaymentCode,          // the customer's code, unless the request carries it
    kOpenRefundReference,  // the refund followed up is the one the request names
    kRefundReference,      // the original order, voucher or reference of a refund
    kVoidReference,        // the original order, voucher number or reference of a void
    kQueryReference,       // the transaction looked up
};

// The members of the gateway request beyond the common ones.
enum class GatewayMembers {
    kNone,
    kAmountAndCode,     // amount, auth_code
    kAmount,            // amount
    kAmountAndOrderId,  // amount, orderid
    kRefund,            // amount, the first of orderid/payvoucher, rrn
    kRefundQuery,       // the first of orderid/payvoucher, the original rrn
    kQuery,             // the original rrn, the original orderid
    kVoid,              // amount, the first of orderid/qmxvoucherno/rrn/original rrn
};

// What an approved ("00") answer prints.
enum class ApprovalPrint { kNothing, kReceipt, kSettlement };

// Which amount and order lines a receipt of the type shows.
enum class ReceiptKind { kNone, kPaid, kRefunded, kVoided };

// The PIN pad's print message of the type.
enum class PinpadMessage { kNone, kPayment, kRefund, kVoid };

// Whether the journal covers the type (PENDINGJOURNAL), and how an entry of it that a call
// left without an outcome is settled.
enum class Journalled { kNo, kReversed, kRefundQueried };

struct TransTypeRow {
    int code = 0;              // TransTypeCode
    const char* name = "";     // for the reader and the tests
    char requestLetter = 0;    // field 0's letter (or crossed digit) for it, 0: its number only
    bool needsAmount = false;  // refused without an amount of at least one cent
    TransInput input = TransInput::kNothing;
    GatewayMembers members = GatewayMembers::kNone;
    ApprovalPrint onApproval = ApprovalPrint::kNothing;
    ReceiptKind receipt = ReceiptKind::kNone;
    PinpadMessage pinpad = PinpadMessage::kNone;
    bool ofAnEarlier = false;   // its answer and receipt are those of an earlier transaction
    bool writesHistory = true;  // the call ends with a history line
    Journalled journal = Journalled::kNo;
    bool unreadableIsUnanswered = false;  // a reply unreadable after the whole request went
                                          // out counts as no answer (the money may have moved)
    bool settlesUnfinished = false;       // may run while an unfinished transaction stands: the
                                          // reprint of the last transaction, which settles it
    bool answeredLocally = false;         // acknowledged by the library, nothing sent
};

// The row of a type code; a code of no type gets a row that asks for nothing, sends,
// prints and journals nothing, but writes its history line, as every refused request does.
// The follow-ups and endings of each type's answers are the ending table's
// (entry/call_ending.cpp).
const TransTypeRow& TransTypeOf(int code);
// Whether the code is one of a type.
bool IsTransType(int code);
// The code that field 0's letter names, 0 when none.
int TransTypeOfLetter(char letter);

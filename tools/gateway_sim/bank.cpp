/*
 * Turns one request text into one reply text by parsing it, copying shared members and dispatching
 * on the transaction type to a handler that fills the reply. The other methods are the handlers'
 * tools: one starts a numbered, dated record, one finds an earlier payment in the day's list, one
 * writes a record into the reply, and one tells whether a payment is closed. The counters and the
 * day's list are the state that lasts between requests.
 */
#include "gateway_sim/bank.h"

#include <cstdio>

#include "gateway_sim/bank_answers.h"
#include "gateway_sim/common_members.h"
#include "gateway_sim/yuan.h"
#include "platform/clock.h"

namespace gateway_sim {

namespace {
// Pads with zeros and keeps the last six digits, so 42 gives "000042" and 1234567 gives "234567".
std::string SixDigits(unsigned value) {
    char text[16];
    snprintf(text, sizeof text, "%06u", value % 1000000u);
    return text;
}

// Counters run from 1 to 999999 and start again, as six digits on the receipt allow.
unsigned Next(unsigned* counter) {
    *counter = *counter % 999999u + 1u;
    // The remainder is taken before adding one, so 999998 gives 999999, then 999999 gives 1; zero
    // is never returned.
    return *counter;
}
}  // namespace

BankAnswer Bank::Answer(const std::string& requestText) {
    RequestMembers request;
    ReplyMembers reply;
    BankAnswer answer;
    // Unparsable text returns early, leaving transType at 0 and the common members out of the
    // reply.
    if (!request.Parse(requestText)) {
        Tell(&reply, kBadRequest);
        answer.respCode = kBadRequest.code;
        answer.text = reply.Text();
        return answer;
    }
    answer.transType = request.Number("transtype");
    AddCommonMembers(request, &reply);
    switch (answer.transType) {
        case 1: Payment(request, &reply); break;
        case 2: Reversal(request, &reply); break;
        case 3: Order(request, false, &reply); break;
        case 4: Order(request, true, &reply); break;
        case 5: Refund(request, &reply); break;
        case 6: RefundStatus(request, &reply); break;
        case 7: Tell(&reply, kApproved); break;
        case 8: Query(request, &reply); break;
        case 9: Reprint(&reply); break;
        case 10: Void(request, &reply); break;
        case 12: Settlement(&reply); break;
        default: Tell(&reply, kUnsupported); break;
    }
    // Read back from the finished reply, so the reported code cannot differ from the one in the
    // text.
    answer.respCode = reply.Get("respcode");
    answer.text = reply.Text();
    return answer;
}

// Uses up numbers even if the caller drops the result: nothing is added to day_ here, and the
// order ids and amounts keep their defaults.
Bank::Transaction Bank::Begin(Kind kind, int channel, const char* transName) {
    LocalTime now;
    PlatformLocalTime(&now);
    Transaction transaction;
    transaction.kind = kind;
    transaction.channel = channel;
    transaction.transName = transName;
    transaction.traceNo = SixDigits(Next(&traceNo_));
    transaction.voucherNo = SixDigits(Next(&voucherNo_));
    transaction.date = DateText(now);
    transaction.time = TimeText(now);
    // Shares sequence_ with NextOrderId, so a call to either moves the other's numbers on.
    transaction.rrn = transaction.date.substr(2) + SixDigits(Next(&sequence_));
    return transaction;
}

// Twenty digits, so that the till can also enter an order number as a payment voucher.
std::string Bank::NextOrderId() {
    LocalTime now;
    PlatformLocalTime(&now);
    return DateText(now) + TimeText(now) + SixDigits(Next(&sequence_));
}

// The result points into day_, so adding a transaction or clearing the day can leave it dangling.
Bank::Transaction* Bank::FindPayment(
    const RequestMembers& request,
    const std::vector<std::pair<const char*, std::string Transaction::*>>& references) {
    for (const auto& reference : references) {
        const std::string wanted = request.Get(reference.first);
        // An empty reference would otherwise match payments whose field was never filled.
        if (wanted.empty()) continue;
        // Searches newest first, but within one reference: an old payment matching the first
        // reference wins over a newer one matching the second.
        for (auto it = day_.rbegin(); it != day_.rend(); ++it) {
            if (it->kind == kPayment && (*it).*reference.second == wanted) return &*it;
        }
    }
    return nullptr;
}

void Bank::Describe(const Transaction& transaction, ReplyMembers* reply) {
    reply->Set("transname", transaction.transName);
    reply->Set("qmxtraceno", transaction.traceNo);
    reply->Set("qmxbatchno", kBatchNo);
    reply->Set("qmxvoucherno", transaction.voucherNo);
    reply->Set("rrn", transaction.rrn);
    reply->Set("orderid", transaction.orderId);
    reply->Set("transdate", transaction.date);
    reply->Set("transtime", transaction.time);
    reply->Set("amount", FormatYuan(transaction.payAmount));
    reply->Set("payamount", FormatYuan(transaction.payAmount));
    reply->Set("totalamount", FormatYuan(transaction.totalAmount));
    // Payments stop here; voids also get the original order id, and only refunds go on to the
    // refund members.
    if (transaction.kind == kPayment) return;
    reply->Set("origorderid", transaction.orderId);
    if (transaction.kind != kRefund) return;
    reply->Set("refundorderid", transaction.refundOrderId);
    reply->Set("refundamount", FormatYuan(transaction.refundAmount));
}

// Reversal is reported first if both flags are set. Earlier refunds do not count here, so callers
// must compare amounts themselves.
const BankReason* Bank::ClosedReason(const Transaction& payment) {
    if (payment.reversed) return &kAlreadyReversed;
    if (payment.voided) return &kAlreadyVoided;
    return nullptr;
}

}  // namespace gateway_sim

// Questions about earlier transactions: the query and the reprint.
#include <string>

#include "gateway_sim/bank.h"
#include "gateway_sim/bank_answers.h"

namespace gateway_sim {

// A query names a transaction by its reference number (payments, refunds and voids have
// one each) or by its order number (a payment's, or a refund's own).
void Bank::Query(const RequestMembers& request, ReplyMembers* reply) {
    const std::string rrn = request.Get("rrn");
    const std::string orderId = request.Get("orderid");
    if (rrn.empty() && orderId.empty()) return Tell(reply, kMissingReference);
    const Transaction* found = nullptr;
    for (auto it = day_.rbegin(); found == nullptr && !rrn.empty() && it != day_.rend(); ++it) {
        if (it->rrn == rrn) found = &*it;
    }
    for (auto it = day_.rbegin(); found == nullptr && !orderId.empty() && it != day_.rend(); ++it) {
        if ((it->kind == kPayment && it->orderId == orderId) ||
            (it->kind == kRefund && it->refundOrderId == orderId))
            found = &*it;
    }
    if (found == nullptr) return Tell(reply, kNotFound);
    // A reversed or voided payment no longer stands: the query says which, as a second
    // reversal or void of it would.
    if (const BankReason* closed = ClosedReason(*found)) return Tell(reply, *closed);
    reply->Set("channelno", std::to_string(found->channel));
    reply->Set("origtranstype", std::to_string(found->kind));
    Describe(*found, reply);
    Tell(reply, kApproved);
}

// A reversed payment never happened as far as the receipt is concerned; a voided one did,
// and so did its void, which is the later transaction the reprint shows.
void Bank::Reprint(ReplyMembers* reply) {
    for (auto it = day_.rbegin(); it != day_.rend(); ++it) {
        if (it->reversed) continue;
        reply->Set("channelno", std::to_string(it->channel));
        reply->Set("origtranstype", std::to_string(it->kind));
        Describe(*it, reply);
        return Tell(reply, kApproved);
    }
    Tell(reply, kNothingToReprint);
}

}  // namespace gateway_sim

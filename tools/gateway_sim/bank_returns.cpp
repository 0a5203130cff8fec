// Money going back: refunds, the refund status query and voids.
#include <initializer_list>

#include "gateway_sim/bank.h"
#include "gateway_sim/bank_answers.h"
#include "gateway_sim/yuan.h"

namespace gateway_sim {

namespace {
bool AnyGiven(const RequestMembers& request, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (!request.Get(key).empty()) return true;
    }
    return false;
}
}  // namespace

// A payment voucher is the payment's twenty-digit order number entered by hand.
void Bank::Refund(const RequestMembers& request, ReplyMembers* reply) {
    long long cents = 0;
    if (!ParseYuan(request.Get("amount"), &cents) || cents <= 0) return Tell(reply, kBadAmount);
    if (!AnyGiven(request, {"orderid", "payvoucher", "rrn"})) return Tell(reply, kMissingReference);
    Transaction* payment = FindPayment(request, {{"orderid", &Transaction::orderId},
                                                 {"payvoucher", &Transaction::orderId},
                                                 {"rrn", &Transaction::rrn}});
    if (payment == nullptr) return Tell(reply, kNotFound);
    if (const BankReason* reason = ClosedReason(*payment)) return Tell(reply, *reason);
    if (payment->refunded + cents > payment->totalAmount) return Tell(reply, kOverRefund);
    payment->refunded += cents;
    Transaction refund = Begin(kRefund, payment->channel, "退货");
    refund.orderId = payment->orderId;
    refund.totalAmount = payment->totalAmount;
    refund.refundAmount = payment->refunded;
    refund.payAmount = cents;
    refund.refundOrderId = NextOrderId();
    day_.push_back(refund);  // payment is not used past this point
    Describe(refund, reply);
    Tell(reply, kRefunded);
}

// The till asks after a refund whose answer it never saw; the latest refund of the order
// is the one it means.
void Bank::RefundStatus(const RequestMembers& request, ReplyMembers* reply) {
    if (!AnyGiven(request, {"orderid", "payvoucher", "rrn"})) return Tell(reply, kMissingReference);
    const Transaction* payment = FindPayment(request, {{"orderid", &Transaction::orderId},
                                                       {"payvoucher", &Transaction::orderId},
                                                       {"rrn", &Transaction::rrn}});
    const std::string rrn = request.Get("rrn");
    for (auto it = day_.rbegin(); it != day_.rend(); ++it) {
        if (it->kind != kRefund) continue;
        const bool named =
            payment != nullptr ? it->orderId == payment->orderId : !rrn.empty() && it->rrn == rrn;
        if (!named) continue;
        Describe(*it, reply);
        return Tell(reply, kRefunded);
    }
    Tell(reply, payment != nullptr ? kNoRefund : kNotFound);
}

// The void gives back the whole payment, whatever amount the till sends with it.
void Bank::Void(const RequestMembers& request, ReplyMembers* reply) {
    if (!AnyGiven(request, {"orderid", "qmxvoucherno", "rrn"}))
        return Tell(reply, kMissingReference);
    Transaction* payment = FindPayment(request, {{"orderid", &Transaction::orderId},
                                                 {"qmxvoucherno", &Transaction::voucherNo},
                                                 {"rrn", &Transaction::rrn}});
    if (payment == nullptr) return Tell(reply, kNotFound);
    if (const BankReason* reason = ClosedReason(*payment)) return Tell(reply, *reason);
    if (payment->refunded > 0) return Tell(reply, kAlreadyRefunded);
    payment->voided = true;
    Transaction voiding = Begin(kVoid, payment->channel, "撤销");
    voiding.orderId = payment->orderId;
    voiding.payAmount = voiding.totalAmount = payment->totalAmount;
    day_.push_back(voiding);
    Describe(voiding, reply);
    Tell(reply, kVoided);
}

}  // namespace gateway_sim

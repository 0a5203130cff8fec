// Payments, their reversal and QR orders.
#include <cstddef>

#include "gateway_sim/bank.h"
#include "gateway_sim/bank_answers.h"
#include "gateway_sim/yuan.h"

namespace gateway_sim {

namespace {
// The payment codes that wallets show to the cashier are 18 or 19 digits long.
bool IsAuthCode(const std::string& code) {
    if (code.size() != 18 && code.size() != 19) return false;
    for (char c : code) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool ReadAmount(const RequestMembers& request, long long* cents) {
    return ParseYuan(request.Get("amount"), cents) && *cents > 0;
}

constexpr size_t kMaxOrderId = 40;
}  // namespace

void Bank::Payment(const RequestMembers& request, ReplyMembers* reply) {
    long long cents = 0;
    if (!ReadAmount(request, &cents)) return Tell(reply, kBadAmount);
    if (!IsAuthCode(request.Get("auth_code"))) return Tell(reply, kBadAuthCode);
    Transaction payment = Begin(kPayment, request.Number("channelno"), "消费");
    payment.orderId = NextOrderId();
    payment.authCode = request.Get("auth_code");
    payment.payAmount = payment.totalAmount = cents;
    day_.push_back(payment);
    Describe(payment, reply);
    Tell(reply, kApproved);
}

// The till reverses a payment whose answer it never saw; whether the payment reached us or
// not, the order is closed afterwards, so the answer is success either way. It means the
// latest payment of that code and amount: a reversal sent again after one that was taken
// closes nothing more, and never an earlier payment that the till holds as paid.
void Bank::Reversal(const RequestMembers& request, ReplyMembers* reply) {
    long long cents = 0;
    const bool amountRead = ReadAmount(request, &cents);
    const std::string authCode = request.Get("auth_code");
    reply->Set("transname", "冲正");
    for (auto it = day_.rbegin(); amountRead && it != day_.rend(); ++it) {
        if (it->kind != kPayment || it->authCode != authCode || it->payAmount != cents) continue;
        if (!it->reversed) {
            it->reversed = true;
            reply->Set("orderid", it->orderId);
            reply->Set("rrn", it->rrn);
            reply->Set("amount", FormatYuan(cents));
        }
        break;
    }
    Tell(reply, kReversed);
}

void Bank::Order(const RequestMembers& request, bool givenOrderId, ReplyMembers* reply) {
    long long cents = 0;
    if (!ReadAmount(request, &cents)) return Tell(reply, kBadAmount);
    const std::string orderId = givenOrderId ? request.Get("orderid") : NextOrderId();
    if (orderId.empty() || orderId.size() > kMaxOrderId) return Tell(reply, kMissingOrderId);
    reply->Set("transname", "下单");
    reply->Set("orderid", orderId);
    reply->Set("url", "https://pay.example/qr/" + orderId);
    reply->Set("amount", FormatYuan(cents));
    Tell(reply, kApproved);
}

}  // namespace gateway_sim

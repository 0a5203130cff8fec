// Bank mode: answers requests as the gateway would and keeps the day's transactions in
// memory. Not thread-safe; the simulator serialises the calls.
#pragma once

#include <string>
#include <vector>

#include "gateway_sim/json_members.h"

namespace gateway_sim {

struct BankReason;

// The simulator settles once a day, so every transaction is in the first batch.
constexpr char kBatchNo[] = "000001";

struct BankAnswer {
    int transType = 0;     // of the request, 0 when unreadable
    std::string respCode;  // "respcode" of the reply
    std::string text;      // the reply text
};

class Bank {
public:
    BankAnswer Answer(const std::string& requestText);
    // Forgets the day's transactions; numbers keep counting so that they stay unique.
    void Reset() { day_.clear(); }

private:
    enum Kind { kPayment = 1, kRefund = 5, kVoid = 10 };

    struct Transaction {
        Kind kind = kPayment;
        int channel = 0;  // the wallet; for refunds and voids that of the payment
        std::string transName;
        std::string traceNo, voucherNo, rrn;
        std::string orderId;        // of the payment (refunds and voids carry the payment's)
        std::string refundOrderId;  // refunds
        std::string authCode;       // payments, found again by a reversal
        std::string date, time;
        long long payAmount = 0;     // what this transaction moved
        long long totalAmount = 0;   // the payment's amount
        long long refundAmount = 0;  // refunds: the payment's refunds so far, this one included
        // Payments only: what has happened to them since.
        long long refunded = 0;
        bool voided = false;
        bool reversed = false;
    };

    // The types; each fills the reply from the request.
    void Payment(const RequestMembers& request, ReplyMembers* reply);
    void Reversal(const RequestMembers& request, ReplyMembers* reply);
    void Order(const RequestMembers& request, bool givenOrderId, ReplyMembers* reply);
    void Refund(const RequestMembers& request, ReplyMembers* reply);
    void RefundStatus(const RequestMembers& request, ReplyMembers* reply);
    void Query(const RequestMembers& request, ReplyMembers* reply);
    void Reprint(ReplyMembers* reply);
    void Void(const RequestMembers& request, ReplyMembers* reply);
    void Settlement(ReplyMembers* reply);

    // New numbers and the transaction's date and time.
    Transaction Begin(Kind kind, int channel, const char* transName);
    std::string NextOrderId();

    // The latest payment that one of the references names, tried in the order given;
    // nullptr when none does.
    Transaction* FindPayment(
        const RequestMembers& request,
        const std::vector<std::pair<const char*, std::string Transaction::*>>& references);
    // The reply members that describe a transaction.
    static void Describe(const Transaction& transaction, ReplyMembers* reply);
    // Why a payment can no longer be refunded or voided, or nullptr.
    static const BankReason* ClosedReason(const Transaction& payment);

    std::vector<Transaction> day_;
    unsigned traceNo_ = 0;
    unsigned voucherNo_ = 100000;  // apart from the trace numbers, so that a mix-up shows
    unsigned sequence_ = 0;
};

}  // namespace gateway_sim

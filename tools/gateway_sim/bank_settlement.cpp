// The day's totals as the till's settlement summary reads them.
#include <cstdio>
#include <string>

#include "gateway_sim/bank.h"
#include "gateway_sim/bank_answers.h"
#include "gateway_sim/yuan.h"

namespace gateway_sim {

namespace {
// Channel numbers are the wallets: 1 Alipay, 2 WeChat Pay, 3 QQ Wallet, 4 UnionPay
// QuickPass. "settleinfo" is twelve pairs of count and amount; the pair (from 1) of each
// kind of transaction per channel. The summary prints only the UnionPay QuickPass voids
// (pair 5); the other wallets' voids go into the pairs it does not print (2, 8, 11).
constexpr int kChannels = 4;
constexpr int kPairs = 12;
constexpr int kPaymentPair[kChannels + 1] = {0, 4, 1, 7, 10};
constexpr int kRefundPair[kChannels + 1] = {0, 6, 3, 9, 12};
constexpr int kVoidPair[kChannels + 1] = {0, 11, 2, 8, 5};

struct Total {
    int count = 0;
    long long cents = 0;
};
}  // namespace

// A voided payment still counts among the payments, and its void among the voids: the
// summary takes voids off the payments. A reversed payment never counts.
void Bank::Settlement(ReplyMembers* reply) {
    Total totals[kPairs + 1];
    for (const Transaction& transaction : day_) {
        if (transaction.channel < 1 || transaction.channel > kChannels || transaction.reversed)
            continue;
        const int* pairs = transaction.kind == kPayment  ? kPaymentPair
                           : transaction.kind == kRefund ? kRefundPair
                                                         : kVoidPair;
        Total& total = totals[pairs[transaction.channel]];
        ++total.count;
        total.cents += transaction.payAmount;
    }
    std::string settleInfo;
    for (int pair = 1; pair <= kPairs; ++pair) {
        if (!settleInfo.empty()) settleInfo += ' ';
        settleInfo += std::to_string(totals[pair].count) + ' ' + FormatYuan(totals[pair].cents);
    }
    reply->Set("transname", "结算");
    reply->Set("qmxbatchno", kBatchNo);
    reply->Set("settleinfo", settleInfo);
    Tell(reply, kSettled);
}

}  // namespace gateway_sim

/*
 * Arms a hook that throws from within an exchange, and holds the table of cases with their
 * expected outcomes. The hook stays installed after it has thrown; the shared flag, cleared by the
 * first call that finds it set, is what limits it to one throw.
 */
#include "support/throwing_exchange.h"

#include <atomic>
#include <new>

#include "platform/test_hooks.h"

namespace {

std::atomic<bool> g_armed{false};

void ThrowBadAlloc() {
    if (g_armed.exchange(false)) throw std::bad_alloc();
}

void ThrowNoStdException() {
    // An int passes by a handler for std::exception and is caught only by one for int or for
    // everything.
    if (g_armed.exchange(false)) throw 42;
}

// The bank's answer, late enough for the progress dialog to be seen.
const gateway_sim::Fault kSeenAnswer{gateway_sim::FaultKind::kDelay, 300, "", ""};

}  // namespace

void ThrowInNextExchange(Thrown what) {
    g_armed = true;
    PlatformSetExchangeHookForTest(what == Thrown::kBadAlloc ? ThrowBadAlloc : ThrowNoStdException);
}

void StopThrowingInExchanges() {
    g_armed = false;
    PlatformSetExchangeHookForTest(nullptr);
}

// Faults pair with requests in order: in the refund row the delay belongs to type 5 and the "00"
// reply to type 6, whose code and text are the ones expected at the end.
const std::vector<ThrowingExchangeRow> kThrowingExchangeRows = {
    // The bank took the payment before its answer was lost: the reversal undoes it.
    {"payment, allocation failed",
     Thrown::kBadAlloc,
     "",
     "1|1250|OP1|||C1|SHOP1|281234567890123456|1|",
     {kSeenAnswer},
     -1,
     "FN",
     "订单将自动关闭",
     {1, 2},
     "progress: the work threw [std::bad_alloc] and ends there"},
    {"refund, something that is no std::exception",
     Thrown::kNoStdException,
     "REFUNDCHK=2",
     "5|400|OP1||ORD1|C1||||",
     {kSeenAnswer, {gateway_sim::FaultKind::kReply, 0, "00", "退款成功"}},
     0,
     "00",
     "退款成功",
     {5, 6},
     "progress: the work threw [not a std::exception] and ends there"},
};

const char kBrokeOffLine[] = "]exchange worker broke off: handled as no answer\n";

std::string ThrowingExchangeSettings(const ThrowingExchangeRow& row, uint16_t port) {
    // The row's lines must stand before [WAINFO] to belong to [MISINFO]; an empty string merely
    // leaves a blank line.
    return std::string("[MISINFO]\n") + row.settings +
           "\nSILENCERUN=0\nMIS_SERVER_IP=127.0.0.1\nTIME_OUT=5\n[WAINFO]\nQRSERVERPORT=" +
           std::to_string(port) + "\n";
}

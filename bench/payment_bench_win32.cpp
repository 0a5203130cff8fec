// The Windows bench: a silent payment next to its floor (the exchange and the file appends
// that the work itself needs), timed with the performance counter, and the process's
// memory and handles over 10,000 payments.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_setup.h"
#include "support/process_usage.h"

namespace {

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Milliseconds per call over `rounds` calls; -1 when any call failed.
template <typename Call>
double MillisecondsPerCall(int rounds, Call call) {
    bool ok = true;
    const double start = Now();
    for (int i = 0; i < rounds; ++i) ok = call() && ok;
    return ok ? (Now() - start) * 1000.0 / rounds : -1.0;
}

}  // namespace

int main() {
    PaymentBench bench;
    std::string error;
    if (!bench.Start(&error)) {
        fprintf(stderr, "payment_bench: %s\n", error.c_str());
        return 1;
    }
    printf("one payment writes %d log lines of %zu bytes on average, and one history line\n",
           bench.LogLinesPerPayment(), bench.LogBytesPerLine());
    const char* text = getenv("TAVIN_BENCH_PAYMENTS");
    const long payments = text != nullptr && atol(text) > 0 ? atol(text) : 10000;
    constexpr int kRounds = 500;
    constexpr int kWarmUp = 100;

    MillisecondsPerCall(kWarmUp, [&] { return bench.Floor(); });
    MillisecondsPerCall(kWarmUp, [&] { return bench.Pay(); });
    // Interleaved, so that whatever else the machine does weighs on both alike.
    double floor = 0;
    double payment = 0;
    for (int i = 0; i < 4; ++i) {
        floor += MillisecondsPerCall(kRounds / 4, [&] { return bench.Floor(); }) / 4;
        payment += MillisecondsPerCall(kRounds / 4, [&] { return bench.Pay(); }) / 4;
    }
    printf("\n%-52s %12s %10s %8s\n", "", "ms per call", "x floor", "target");
    printf("%-52s %12.3f %10.3f\n", "floor: one exchange + the log and history appends", floor,
           1.0);
    printf("%-52s %12.3f %10.3f %8s%s\n", "silent payment through Abmcs", payment, payment / floor,
           "<= 1.2", payment / floor > 1.2 ? "  MISSED" : "");
    const double exchange = MillisecondsPerCall(kRounds, [&] { return bench.FloorExchange(); });
    const double appends = MillisecondsPerCall(kRounds, [&] {
        bench.FloorAppends();
        return true;
    });
    printf("%-52s %12.3f %10.3f\n", "  the floor's exchange alone", exchange, exchange / floor);
    printf("%-52s %12.3f %10.3f\n", "  the floor's appends alone", appends, appends / floor);

    ProcessUsage start;
    const bool measured = bench.IdleUsage(&start);
    long refused = 0;
    for (long i = 0; i < payments; ++i) refused += bench.Pay() ? 0 : 1;
    ProcessUsage end;
    if (!bench.IdleUsage(&end) || !measured) {
        printf("\n%ld silent payments: memory and handles could not be measured\n", payments);
        return 1;
    }
    printf("\n%ld silent payments in one process, %ld refused:\n%s", payments, refused,
           DescribeUsageGrowth(start, end).c_str());
    const double growthMiB =
        static_cast<double>(end.residentBytes - start.residentBytes) / (1024.0 * 1024.0);
    printf("resident growth target: under 1 MiB: %s\n", growthMiB < 1.0 ? "met" : "MISSED");
    return floor > 0 && payment > 0 && refused == 0 ? 0 : 1;
}

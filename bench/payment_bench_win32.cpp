// The Windows bench: a silent payment next to its floor (the exchange and the file appends
// that the work itself needs), timed with the performance counter, and the process's
// memory and handles over 10,000 payments.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// The middle value (the mean of the two middle ones for an even count); -1 when any is.
double Median(std::vector<double> values) {
    for (const double value : values) {
        if (value < 0) return -1.0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main() {
    PaymentBench bench;
    std::string error;
    if (!bench.Start(&error)) {
        fprintf(stderr, "payment_bench: %s\n", error.c_str());
        return 1;
    }
    printf("%s\n", bench.Describe().c_str());
    const char* text = getenv("TAVIN_BENCH_PAYMENTS");
    const long payments = text != nullptr && atol(text) > 0 ? atol(text) : 10000;
    constexpr int kRounds = 500;
    constexpr int kWarmUp = 100;

    MillisecondsPerCall(kWarmUp, [&] { return bench.Floor(); });
    MillisecondsPerCall(kWarmUp, [&] { return bench.Pay(); });
    // Interleaved rounds, so that whatever else the machine does weighs on both alike; the
    // median round stands for each.
    constexpr int kRoundsOfBoth = 5;
    std::vector<double> floorRounds;
    std::vector<double> paymentRounds;
    for (int i = 0; i < kRoundsOfBoth; ++i) {
        floorRounds.push_back(
            MillisecondsPerCall(kRounds / kRoundsOfBoth, [&] { return bench.Floor(); }));
        paymentRounds.push_back(
            MillisecondsPerCall(kRounds / kRoundsOfBoth, [&] { return bench.Pay(); }));
    }
    const double floor = Median(floorRounds);
    const double payment = Median(paymentRounds);
    printf("\n%d rounds of %d calls each, the median round:\n", kRoundsOfBoth,
           kRounds / kRoundsOfBoth);
    printf("%-52s %12s %10s %8s\n", "", "ms per call", "x floor", "target");
    printf("%-52s %12.3f %10.3f\n", "floor: exchange + log, history, print file appends", floor,
           1.0);
    printf("%-52s %12.3f %10.3f %8s%s\n", "silent payment through Abmcs", payment, payment / floor,
           "<= 1.2", payment / floor > 1.2 ? "  MISSED" : "  met");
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

// The Windows bench: a silent payment next to its floor (the exchange and the file appends
// that the work itself needs) in interleaved rounds, and the process's memory and handles
// over 10,000 payments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_setup.h"
#include "floor_rounds.h"
#include "support/process_usage.h"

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

    // No TLS here: the simulator speaks it natively only.
    const FloorComparison comparison = CompareWithFloor(bench, false, 9, 100);
    const bool measured = PrintFloorComparison(comparison);

    ProcessUsage start;
    const bool idle = bench.IdleUsage(&start);
    long refused = 0;
    for (long i = 0; i < payments; ++i) refused += bench.Pay() ? 0 : 1;
    ProcessUsage end;
    if (!bench.IdleUsage(&end) || !idle) {
        printf("\n%ld silent payments: memory and handles could not be measured\n", payments);
        return 1;
    }
    printf("\n%ld silent payments in one process, %ld refused:\n%s", payments, refused,
           DescribeUsageGrowth(start, end).c_str());
    const double growthMiB =
        static_cast<double>(end.residentBytes - start.residentBytes) / (1024.0 * 1024.0);
    printf("resident growth target: under 1 MiB: %s\n", growthMiB < 1.0 ? "met" : "MISSED");
    return measured && refused == 0 ? 0 : 1;
}

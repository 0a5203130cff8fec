// The cost of a silent payment next to its floor (the exchange and the file appends that
// the work itself needs) in interleaved rounds, the library's own parts beside them
// (Google Benchmark), and the process's memory and descriptors over 10,000 payments.
// Prints each time as a ratio to the floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_setup.h"
#include "floor_rounds.h"
#include "core/module_path.h"
#include "core/print_list.h"
#include "core/profile.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "gateway/gateway_messages.h"
#include "gateway/gateway_connection.h"
#include "pinpad/iso8583.h"
#include "print/receipt.h"
#include "support/process_usage.h"
#include "support/test_call.h"

namespace {

PaymentBench* g_bench = nullptr;
// The record of an approved payment, as the driver holds it after the exchange.
TransQrRecord g_approved;

void BM_ReadConfig(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadTestSettings());
}

// A settings text of `headers` sections, the one the library reads last of all: one parse
// and a lookup must grow with the file's length, not with the square of its sections.
void BM_ParseManySections(benchmark::State& state) {
    const long headers = static_cast<long>(state.range(0));
    std::string text;
    for (long i = 1; i < headers; ++i) text += "[S" + std::to_string(i) + "]\n";
    text += "[MISINFO]\nTIME_OUT=9\n";
    for (auto _ : state) {
        ParsedProfile profile;
        profile.Parse(text);
        benchmark::DoNotOptimize(profile.Int("MISINFO", "TIME_OUT", 60));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}

void BM_PackUnpackXML(benchmark::State& state) {
    static char text[kSendBufferSize];
    const std::string reply = g_bench->ApprovedReply();
    for (auto _ : state) {
        TransQrRecord rec = g_approved;
        benchmark::DoNotOptimize(PackXML(&rec, TestSettings(), text));
        benchmark::DoNotOptimize(UnpackXML(&rec, reply.c_str(), &TestPrintList()));
    }
}

void BM_ReceiptFileText(benchmark::State& state) {
    TransQrRecord rec = g_approved;
    UnpackXML(&rec, g_bench->ApprovedReply().c_str(), &TestPrintList());
    const PrintCall call{TestSettings(), rec, TestPrintList().Entries[0], TestLibraryFolder()};
    for (auto _ : state) benchmark::DoNotOptimize(ReceiptFileText(call));
}

// The PIN pad's print message: the fields its receipts set, about 600 bytes packed.
void BM_Pack8583(benchmark::State& state) {
    static const unsigned char kBitmap[8] = {0x70, 0x3C, 0x00, 0x00, 0x0E, 0x81, 0x00, 0x3E};
    const unsigned char code[3] = {0x00, 0x00, 0x00};
    const unsigned char amount[6] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00};
    const std::string text(120, 'T');
    unsigned char out[3072];
    for (auto _ : state) {
        Iso8583SetField(2, "", 0);
        Iso8583SetField(3, code, 6);
        Iso8583SetField(4, amount, 12);
        Iso8583SetField(11, "\x00\x01\x23", 6);
        Iso8583SetField(12, "\x12\x30\x00", 6);
        Iso8583SetField(13, "\x06\x01", 4);
        Iso8583SetField(14, "\x00\x00", 4);
        Iso8583SetField(37, "123456789012", 12);
        Iso8583SetField(38, "123456", 6);
        Iso8583SetField(39, "00", 2);
        Iso8583SetField(41, "10000001", 8);
        Iso8583SetField(42, "898310048990001", 15);
        Iso8583SetField(48, text.data(), static_cast<int>(text.size()));
        Iso8583SetField(58, "000000001000", 12);
        Iso8583SetField(59, "20240601123000000001", 20);
        Iso8583SetField(62, "000123000001", 12);
        Iso8583SetField(63, text.data(), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(pack8583("0200", kBitmap, out, sizeof out));
    }
}

// Collects the real time of each run for the table after the console's report.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, the median of the rounds stands for the benchmark.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
            const std::string& name = run.run_name.function_name;
            if (!median && medians_.count(name) != 0) continue;
            if (median) medians_[name] = true;
            // Microseconds per iteration, whatever unit the run reports in.
            microseconds_[name] =
                run.GetAdjustedRealTime() * 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    double Microseconds(const std::string& name) const {
        const auto found = microseconds_.find(name);
        return found == microseconds_.end() ? -1.0 : found->second;
    }

private:
    std::map<std::string, double> microseconds_;
    std::map<std::string, bool> medians_;
};

struct TableRow {
    const char* name;
    const char* what;
    double target;  // the largest ratio to the floor aimed for; 0 for none
};

const TableRow kTable[] = {
    {"BM_ReadConfig", "ReadConfig, mis.ini and mis_c.ini", 0.1},
    {"BM_PackUnpackXML", "PackXML + UnpackXML", 0},
    {"BM_ReceiptFileText", "ReceiptFileText, one copy", 0},
    {"BM_Pack8583", "pack8583, PIN pad print message", 0},
};

// The parts against the floor of the rounds.
void PrintTable(const RatioReporter& reporter, double floor) {
    printf("\nthe library's parts (one run each):\n%-52s %12s %10s %8s\n", "", "us per call",
           "x floor", "target");
    for (const TableRow& row : kTable) {
        const double us = reporter.Microseconds(row.name);
        char target[16] = "";
        if (row.target > 0) snprintf(target, sizeof target, "<= %.1f", row.target);
        if (us < 0 || floor <= 0) {
            printf("%-52s %12s\n", row.what, "failed");
            continue;
        }
        const char* verdict = row.target <= 0 ? "" : us / floor > row.target ? "  MISSED" : "  met";
        printf("%-52s %12.2f %10.3f %8s%s\n", row.what, us, us / floor, target, verdict);
    }
}

// 10,000 payments in one process: resident memory and descriptors at the end against
// those after a warm-up that lets the allocator and the simulator take what they keep.
void PrintUsageOverManyPayments(long payments) {
    constexpr long kWarmUp = 100;
    for (long i = 0; i < kWarmUp; ++i) g_bench->Pay();
    ProcessUsage start;
    const bool measured = g_bench->IdleUsage(&start);
    long refused = 0;
    for (long i = 0; i < payments; ++i) refused += g_bench->Pay() ? 0 : 1;
    ProcessUsage end;
    if (!g_bench->IdleUsage(&end) || !measured) {
        printf("\n%ld silent payments: memory and descriptors could not be measured\n", payments);
        return;
    }
    printf("\n%ld silent payments in one process (after %ld to warm up), %ld refused:\n%s",
           payments, kWarmUp, refused, DescribeUsageGrowth(start, end).c_str());
    const double growthMiB =
        static_cast<double>(end.residentBytes - start.residentBytes) / (1024.0 * 1024.0);
    printf("resident growth target: under 1 MiB: %s\n", growthMiB < 1.0 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PaymentBench bench;
    std::string error;
    if (!bench.Start(&error)) {
        fprintf(stderr, "payment_bench: %s\n", error.c_str());
        return 1;
    }
    g_bench = &bench;
    g_approved = TestRecord();
    printf("%s\n", bench.Describe().c_str());

    std::string tlsError;
    const bool tls = bench.StartTls(&tlsError);
    if (!tls) printf("no payment over TLS: %s\n", tlsError.c_str());
    const FloorComparison comparison = CompareWithFloor(bench, tls, 9, 100);
    PrintFloorComparison(comparison);

    const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
        {"BM_ReadConfig", BM_ReadConfig},
        {"BM_PackUnpackXML", BM_PackUnpackXML},
        {"BM_ReceiptFileText", BM_ReceiptFileText},
        {"BM_Pack8583", BM_Pack8583},
    };
    for (const auto& [name, function] : benchmarks) {
        // Real time, as the rounds measure: ReadConfig waits for the disk.
        benchmark::RegisterBenchmark(name, function)->UseRealTime()->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("BM_ParseManySections", BM_ParseManySections)
        ->Arg(20000)
        ->Arg(80000)
        ->Unit(benchmark::kMillisecond);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter, comparison.floor);

    const char* count = getenv("TAVIN_BENCH_PAYMENTS");
    PrintUsageOverManyPayments(count != nullptr && atol(count) > 0 ? atol(count) : 10000);
    benchmark::Shutdown();
    return 0;
}

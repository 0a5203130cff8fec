// Many silent payments in one process against the gateway simulator, as a till sees them
// over a long day: every one approved and recorded once, the payment code never in the
// log, and the process's memory and descriptors (Windows: handles) flat from the first
// payments to the last; and calls from many threads at once, each with its lines whole in
// the log. TAVIN_LOAD_PAYMENTS asks for a longer run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gateway_sim/gateway_sim.h"
#include "support/abmcs_call.h"
#include "support/process_usage.h"
#include "support/test_folder.h"

namespace {

constexpr char kCode[] = "281234567890123456";
constexpr char kRequest[] = "1|1000|OP1|||C1|SHOP1|281234567890123456|1|";
constexpr long kDefaultPayments = 1000;
// Long enough for the allocator, the log's buffers and the simulator's first threads to
// have taken what they keep.
constexpr long kWarmUpPayments = 100;

#if defined(__SANITIZE_ADDRESS__)
#define TAVIN_LOAD_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIN_LOAD_UNDER_ASAN 1
#endif
#endif

// Past the warm-up the resident set grows by less than 0.1 MiB over 10,000 payments, both
// natively and under Wine. The bound is fixed, not per payment, so a longer run sharpens
// it: a leak of 5 KiB per payment fails 1,000 payments, one of 500 bytes fails 10,000.
// Smaller leaks are for LeakSanitizer and valgrind, which name the allocation.
constexpr int64_t kResidentGrowthBound = 4LL * 1024 * 1024;
#if defined(TAVIN_LOAD_UNDER_ASAN)
// AddressSanitizer keeps up to 0.8 KiB of bookkeeping for every thread that ever ran, even
// one that did nothing, and the simulator runs a thread per connection: 10,000 payments
// cost it some 5 MiB that are not ours.
constexpr int64_t kSanitizerGrowthPerPayment = 1024;
#else
constexpr int64_t kSanitizerGrowthPerPayment = 0;
#endif

// The simulator closes its end of a connection and joins the connection's thread on its
// own threads, a few milliseconds after the answer went out: the counts are read once it
// has, so that no slack for it is needed. Its lock takes no handle either (a spin lock), so
// the one slack is the system's (HandlesOpenedOnceLazily).
constexpr unsigned kIdleWaitMs = 5000;

long PaymentsToRun() {
    const char* text = getenv("TAVIN_LOAD_PAYMENTS");
    if (text == nullptr || *text == '\0') return kDefaultPayments;
    char* end = nullptr;
    const long n = strtol(text, &end, 10);
    return *end == '\0' && n > 0 ? n : -1;
}

// Daily files: a run over midnight continues in the next day's file.
std::string DailyFilesText(const TestFolder& folder, const std::string& prefix) {
    std::string text;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("log"), ignored)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
        std::ifstream in(entry.path());  // text mode, as the library writes them
        std::stringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}

// A reference number: twelve digits.
bool ReadReference(const std::string& text, uint64_t* reference) {
    if (text.size() != 12 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *reference = std::stoull(text);
    return true;
}

// An approval as the host reads it: all eleven fields, the code, the payment code, the
// amount in cents and a reference number.
bool IsApproval(const AbmcsAnswer& answer, uint64_t* reference) {
    const auto& f = answer.fields;
    return answer.status == 0 && f.size() == 11 && f[0] == "00" && f[2] == kCode &&
           f[3] == "000000001000" && ReadReference(f[4], reference);
}

class Load : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start());
        const std::string port = std::to_string(sim_.Port());
        folder_.Write("mis.ini",
                      "[MISINFO]\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1\nMIS_SERVER_PORT=" + port +
                          "\nTIME_OUT=5\n[WAINFO]\nMISMODE=0\nQRSERVERPORT=" + port + "\n");
    }

    // One payment; false unless it was approved, and its reference number in *reference.
    // The simulator forgets the payment at once, so that only the library's memory grows.
    bool Pay(uint64_t* reference, std::string* response) {
        const AbmcsAnswer answer = CallAbmcs(kRequest);
        sim_.ClearExchanges();
        sim_.ResetBank();
        *response = answer.response;
        return IsApproval(answer, reference);
    }

    // The usage once the simulator has let go of the last connection: until then its
    // thread holds a handle on Windows.
    ProcessUsage IdleUsage() {
        ProcessUsage usage;
        EXPECT_TRUE(sim_.WaitUntilIdle(kIdleWaitMs)) << "the simulator holds a connection";
        EXPECT_TRUE(MeasureProcessUsage(&usage));
        return usage;
    }

    TestFolder folder_;
    gateway_sim::Simulator sim_{0};
};

TEST_F(Load, ManyPaymentsStayApprovedRecordedAndFlat) {
    const long payments = PaymentsToRun();
    ASSERT_GT(payments, 0) << "TAVIN_LOAD_PAYMENTS must be a positive number";
    const long warmUp = payments / 2 < kWarmUpPayments ? payments / 2 : kWarmUpPayments;

    // Filled in place, so that nothing of the test itself grows between the measurements.
    std::vector<uint64_t> references(static_cast<size_t>(payments));
    long failures = 0;
    std::string firstFailure;
    ProcessUsage afterWarmUp;
    std::chrono::steady_clock::duration paying{};
    for (long i = 0; i < payments; ++i) {
        if (i == warmUp) afterWarmUp = IdleUsage();
        std::string response;
        const auto start = std::chrono::steady_clock::now();
        const bool approved = Pay(&references[static_cast<size_t>(i)], &response);
        paying += std::chrono::steady_clock::now() - start;
        if (!approved && failures++ == 0) {
            firstFailure = "payment " + std::to_string(i + 1) + ": " + response;
        }
    }
    const double seconds = std::chrono::duration<double>(paying).count();
    const ProcessUsage atEnd = IdleUsage();

    printf("%ld payments in %.1f s (%.2f ms each)\nafter %ld payments -> after %ld:\n%s", payments,
           seconds, 1000.0 * seconds / static_cast<double>(payments), warmUp, payments,
           DescribeUsageGrowth(afterWarmUp, atEnd).c_str());
    fflush(stdout);

    EXPECT_EQ(failures, 0) << firstFailure;
    std::sort(references.begin(), references.end());
    EXPECT_EQ(std::adjacent_find(references.begin(), references.end()), references.end())
        << "reference numbers repeat";

    // One history line per payment, each naming its own reference.
    const auto history = Lines(DailyFilesText(folder_, "QmxTransHistory."));
    EXPECT_EQ(history.size(), static_cast<size_t>(payments));
    std::set<uint64_t> recorded;
    for (const std::string& line : history) {
        const auto fields = SplitFields(line);
        uint64_t reference = 0;
        if (fields.size() == 6 && fields[4] == "10.00" && ReadReference(fields[5], &reference) &&
            std::binary_search(references.begin(), references.end(), reference))
            recorded.insert(reference);
    }
    EXPECT_EQ(recorded.size(), static_cast<size_t>(payments)) << "lines without their payment";

    EXPECT_EQ(DailyFilesText(folder_, "TavinInterfaceLog.").find(kCode), std::string::npos);

    EXPECT_LT(atEnd.residentBytes - afterWarmUp.residentBytes,
              kResidentGrowthBound + kSanitizerGrowthPerPayment * (payments - warmUp));
    EXPECT_LE(atEnd.handles, afterWarmUp.handles + HandlesOpenedOnceLazily())
        << ProcessHandleKind() << " leak";
}

// The host's many threads call at once, round after round: one call runs and the others are
// refused while it does. Every call leaves its lines in the log, each whole: the running
// call's lines and the refused ones' never cut or write over each other.
TEST_F(Load, CallsAtOnceFromManyThreadsLeaveEveryLineWhole) {
    constexpr size_t kThreads = 16;
    constexpr size_t kRounds = 40;
    std::vector<AbmcsAnswer> answers(kThreads * kRounds);
    for (size_t round = 0; round < kRounds; ++round) {
        std::atomic<size_t> ready{0};
        std::vector<std::thread> threads;
        for (size_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&ready, &answers, round, t] {
                ++ready;
                while (ready < kThreads) std::this_thread::yield();
                answers[round * kThreads + t] = CallAbmcs(kRequest);
            });
        }
        for (std::thread& thread : threads) thread.join();
        sim_.ClearExchanges();
        sim_.ResetBank();
    }

    std::set<uint64_t> approved;
    size_t refused = 0;
    for (const AbmcsAnswer& answer : answers) {
        uint64_t reference = 0;
        if (IsApproval(answer, &reference)) {
            approved.insert(reference);
        } else if (answer.status == -1 && answer.fields.size() == 11 &&
                   answer.fields[8] == "交易进行中，请稍后") {
            ++refused;
        } else {
            ADD_FAILURE() << "neither approved nor refused: " << answer.response;
        }
    }
    // The turn is never given to two calls at once, nor left unused by all of a round.
    EXPECT_GE(approved.size(), kRounds);
    EXPECT_GT(refused, 0u) << "no call came while another ran";
    EXPECT_EQ(Lines(DailyFilesText(folder_, "QmxTransHistory.")).size(), approved.size());

    const std::regex head(R"(\[\d\d:\d\d:\d\d\] \[)");
    // The request's JSON text goes on over lines of its own, one member to a line; the
    // history line is logged with its own line end, which leaves an empty one.
    const std::regex goesOn(R"((\t"\w+":\t".*",?|\}\]?)?)");
    std::set<uint64_t> answeredInTheLog;
    size_t refusedInTheLog = 0, cut = 0;
    std::string firstCut;
    for (const std::string& line : Lines(DailyFilesText(folder_, "TavinInterfaceLog."))) {
        // A whole line has one time stamp, at its start, or goes on with the JSON text.
        const std::sregex_iterator stamp(line.begin(), line.end(), head), none;
        const bool whole = stamp == none ? std::regex_match(line, goesOn)
                                         : stamp->position() == 0 && std::next(stamp) == none;
        if (!whole) {
            if (cut++ == 0) firstCut = line;
            continue;
        }
        const size_t response = line.find("]<-- 00|");
        uint64_t reference = 0;
        if (response != std::string::npos) {
            const auto fields = SplitFields(line.substr(response + 5));
            if (fields.size() == 11 && ReadReference(fields[4], &reference))
                answeredInTheLog.insert(reference);
        }
        if (line.find("]another call is running, this one is refused: <-- FN|") !=
            std::string::npos)
            ++refusedInTheLog;
    }
    EXPECT_EQ(cut, 0u) << "lines cut or written over, the first: " << firstCut;
    EXPECT_EQ(answeredInTheLog, approved) << "approved payments without their response line";
    EXPECT_EQ(refusedInTheLog, refused) << "refused calls without their line";
}

}  // namespace

#if defined(TAVIN_LOAD_UNDER_ASAN)
// Every freed block waits in AddressSanitizer's quarantine before it is reused, 256 MiB of
// them by default: resident memory would climb by that much whatever the library does.
// 4 MiB still hold the blocks of the last few payments for use-after-free reports, and
// the warm-up fills them. ASAN_OPTIONS, when set, still has the last word.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=4";
}
#endif

// The kill loop: payments through mis-host with the pending journal on, each host killed at
// a moment drawn from a seed, the next host left to settle what the killed one left behind;
// then every payment's fate at the gateway against what its host was told. A measuring tool
// (./run killloop), not a test: its status says whether the library lost a payment
// (soak::IsLoss).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gateway_sim/gateway_sim.h"
#include "soak/gateway_watch.h"
#include "soak/host_call.h"
#include "soak/kill_plan.h"
#include "soak/payment_outcome.h"
#include "soak/soak_options.h"
#include "soak/soak_report.h"
#include "support/test_folder.h"

namespace fs = std::filesystem;

namespace {

using soak::Clock;

constexpr int kLossFound = 1;
constexpr int kWrongCommandLine = 2;
constexpr int kCannotStart = 3;

// A call that reaches no gateway but settles whatever entry is left first.
constexpr char kLocalAck[] = "L|0|OP1|||C1||||";

// Each payment has a payment code of its own, by which the gateway's records name it.
std::string AuthCodeOf(int index) {
    char code[24];
    snprintf(code, sizeof code, "2870%014d", index);
    return code;
}

std::string PaymentRequest(int index) {
    char order[16];
    snprintf(order, sizeof order, "KL%06d", index);
    return std::string("1|1250|OP1||") + order + "|C1|SHOP1|" + AuthCodeOf(index) + "|1|";
}

void WriteSettings(const TestFolder& folder, uint16_t port, int delayMs) {
    const std::string p = std::to_string(port);
    // Time enough for the gateway's pause, so that every answer that goes out is read.
    const std::string timeOut = std::to_string(delayMs / 1000 + 3);
    folder.Write("mis.ini",
                 "[MISINFO]\nPENDINGJOURNAL=1\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1"
                 "\nMIS_SERVER_PORT=" +
                     p + "\nTIME_OUT=" + timeOut + "\n[WAINFO]\nMISMODE=0\nQRSERVERPORT=" + p +
                     "\n");
}

// What this machine takes for the phases of a payment: the median of the calls so far, so
// that one slow start (the first under Wine) does not widen the windows for long.
class PhaseLearner {
public:
    void Learn(const soak::HostCall& call, soak::PhaseTimes* times) {
        if (call.toArrivalMs >= 0) times->toArrivalMs = Median(&toArrival_, call.toArrivalMs);
        if (call.tailMs >= 0) times->tailMs = Median(&tail_, call.tailMs);
    }

private:
    static double Median(std::vector<double>* samples, double sample) {
        samples->insert(std::upper_bound(samples->begin(), samples->end(), sample), sample);
        return (*samples)[samples->size() / 2];
    }
    std::vector<double> toArrival_, tail_;
};

class KillLoop {
public:
    explicit KillLoop(const soak::SoakOptions& options) : options_(options), simulator_(0) {}

    int Run();

private:
    bool SetUp();
    // The local acknowledgement, never killed: true when the host answered it "00".
    bool Acknowledge(int index, soak::HostCall* call);
    void Payment(int index);
    int Finish(int lastIndex, double seconds);

    const soak::SoakOptions options_;
    TestFolder folder_;
    gateway_sim::Simulator simulator_;
    std::unique_ptr<soak::GatewayWatch> watch_;
    soak::HostSetup setup_;
    soak::PhaseTimes times_;
    PhaseLearner learner_;
    soak::KillPlanner planner_{options_.seed};
    std::vector<soak::PaymentRecord> records_;
    int damagedEntries_ = 0;
};

bool KillLoop::SetUp() {
    if (!simulator_.Start()) {
        fprintf(stderr, "kill_loop: the gateway simulator cannot listen\n");
        return false;
    }
    watch_ = std::make_unique<soak::GatewayWatch>(&simulator_, options_.delayMs);
    setup_.misHost = TAVIN_MIS_HOST;
    setup_.folder = folder_.Path();
    setup_.library = folder_.File(TAVIN_LIBRARY_NAME);
    setup_.runs = folder_.File("runs");
    std::error_code error;
    fs::copy_file(TAVIN_LIBRARY_PATH, setup_.library, error);
    fs::create_directories(setup_.runs, error);
    if (error) {
        fprintf(stderr, "kill_loop: cannot set up %s: %s\n", setup_.folder.c_str(),
                error.message().c_str());
        return false;
    }
    WriteSettings(folder_, simulator_.Port(), options_.delayMs);
    times_.waitMs = options_.delayMs;
    return true;
}

bool KillLoop::Acknowledge(int index, soak::HostCall* call) {
    *call = soak::RunHostCall(setup_, index, kLocalAck, "", soak::KillPlan{}, times_, *watch_);
    simulator_.WaitUntilIdle(30000);
    damagedEntries_ += soak::ReadCallLog(call->log).damagedEntries;
    std::string code;
    return soak::ReadHostResponse(call->output, &code) && code == "00";
}

void KillLoop::Payment(int index) {
    soak::PaymentRecord record;
    record.index = index;
    record.plan = planner_.Next();
    record.payment.authCode = AuthCodeOf(index);
    record.call = soak::RunHostCall(setup_, index, PaymentRequest(index), record.payment.authCode,
                                    record.plan, times_, *watch_);
    // A connection still held by the gateway's pause ends before the next host starts, so
    // that each host's requests arrive alone.
    simulator_.WaitUntilIdle(30000);
    record.payment.responsePrinted =
        soak::ReadHostResponse(record.call.output, &record.payment.respCode);
    record.payment.log = soak::ReadCallLog(record.call.log);
    damagedEntries_ += record.payment.log.damagedEntries;
    learner_.Learn(record.call, &times_);
    records_.push_back(record);
}

int KillLoop::Finish(int lastIndex, double seconds) {
    // The last payment's entry, if its host was killed, is settled by one more call.
    soak::HostCall last;
    if (!Acknowledge(lastIndex + 1, &last))
        printf("the last call (local acknowledgement) was not answered 00: see its log\n");
    simulator_.Stop();
    const std::vector<soak::GatewayArrival> arrivals = watch_->Arrivals();
    for (soak::PaymentRecord& record : records_)
        record.outcome = soak::Classify(record.payment, arrivals);
    soak::LoopSummary summary;
    summary.seed = options_.seed;
    summary.count = options_.count;
    summary.seconds = seconds;
    summary.damagedEntries = damagedEntries_;
    summary.notApproved = watch_->PaymentsNotApproved();
    summary.entryLeft = folder_.Exists("PENDING");
    summary.times = times_;
    const int lost = soak::PrintReport(records_, summary);
    if (!options_.keep.empty()) {
        std::error_code error;
        fs::copy(folder_.Path(), options_.keep, fs::copy_options::recursive, error);
        if (error) {
            printf("\nthe test folder was not copied to %s: %s\n", options_.keep.c_str(),
                   error.message().c_str());
        } else {
            printf("\nthe test folder is kept in %s (runs/: each call's output and log)\n",
                   options_.keep.c_str());
        }
    }
    return lost > 0 ? kLossFound : 0;
}

int KillLoop::Run() {
    if (!SetUp()) return kCannotStart;
    printf("kill loop: seed %u, up to %d payments or %d s, the gateway pauses %d ms\n",
           options_.seed, options_.count, options_.seconds, options_.delayMs);
    printf("folder: %s\n", setup_.folder.c_str());
    fflush(stdout);
    // The first call shows that the host runs and answers, and how long a call takes before
    // anything is sent: the first window for kills before the request.
    soak::HostCall first;
    const Clock::time_point started = Clock::now();
    if (!Acknowledge(0, &first)) {
        fprintf(stderr, "kill_loop: mis-host did not answer the local acknowledgement:\n%s\n",
                first.output.c_str());
        return kCannotStart;
    }
    times_.toArrivalMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    const Clock::time_point loopStart = Clock::now();
    const Clock::time_point until = loopStart + std::chrono::seconds(options_.seconds);
    int index = 0;
    while (index < options_.count && Clock::now() < until) {
        Payment(++index);
        if (index % 50 == 0) {
            printf("%d payments\n", index);
            fflush(stdout);
        }
    }
    return Finish(index, std::chrono::duration<double>(Clock::now() - loopStart).count());
}

}  // namespace

int main(int argc, char** argv) {
    soak::SoakOptions options;
    std::string error;
    if (!soak::ParseSoakOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "kill_loop: %s\n%s", error.c_str(), soak::kSoakUsage);
        return kWrongCommandLine;
    }
    if (options.help) {
        printf("%s", soak::kSoakUsage);
        return 0;
    }
    if (!options.keep.empty() && fs::exists(options.keep)) {
        fprintf(stderr, "kill_loop: %s exists already\n", options.keep.c_str());
        return kWrongCommandLine;
    }
    return KillLoop(options).Run();
}

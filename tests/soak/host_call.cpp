#include "soak/host_call.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/child_process.h"

namespace soak {

namespace fs = std::filesystem;

namespace {

// Far beyond a payment, a reversal before it and their time-outs: a host still running then
// waits for something that will never come.
constexpr auto kCallBound = std::chrono::seconds(120);
// The loop looks whether the host has ended this often; the gateway wakes it at once.
constexpr auto kPollStep = std::chrono::milliseconds(1);
// A tail learnt on a fast machine may be shorter than the kill itself takes.
constexpr double kShortestTailMs = 3;
// Kills drawn after the reply reach a little past the host's usual end, so that its very
// last moments are drawn as often as the others.
constexpr double kTailReach = 1.25;

double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

Clock::time_point After(Clock::time_point from, double ms) {
    return from + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double, std::milli>(ms));
}

// How far the payment has come at the gateway.
struct Progress {
    bool arrived = false;
    bool answered = false;
    Clock::time_point arrivedAt, answeredAt;
};

Progress ProgressOf(const GatewayWatch& watch, const std::string& authCode) {
    Progress progress;
    if (authCode.empty()) return progress;
    progress.arrived = watch.PaymentArrived(authCode, &progress.arrivedAt);
    progress.answered = watch.PaymentAnswered(authCode, &progress.answeredAt);
    return progress;
}

// The moment the plan kills at; false while its phase has not begun, or when it never kills.
bool KillMoment(const KillPlan& plan, const PhaseTimes& times, Clock::time_point start,
                const Progress& progress, Clock::time_point* at) {
    switch (plan.phase) {
        case KillPhase::kBeforeRequest:
            *at = After(start, plan.fraction * times.toArrivalMs);
            return true;
        case KillPhase::kWaiting:
            if (!progress.arrived) return false;
            *at = After(progress.arrivedAt, plan.fraction * times.waitMs);
            return true;
        case KillPhase::kAfterReply:
            if (!progress.answered) return false;
            *at = After(progress.answeredAt,
                        plan.fraction * std::max(kTailReach * times.tailMs, kShortestTailMs));
            return true;
        case KillPhase::kNever: return false;
    }
    return false;
}

// Where the payment was when the host died, and how long after that phase began.
void NoteKill(const Progress& progress, Clock::time_point start, Clock::time_point now,
              HostCall* call) {
    call->killed = true;
    if (progress.answered) {
        call->killedIn = KillPhase::kAfterReply;
        call->killedAfterMs = MsBetween(progress.answeredAt, now);
    } else if (progress.arrived) {
        call->killedIn = KillPhase::kWaiting;
        call->killedAfterMs = MsBetween(progress.arrivedAt, now);
    } else {
        call->killedIn = KillPhase::kBeforeRequest;
        call->killedAfterMs = MsBetween(start, now);
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string Numbered(int index) {
    char name[16];
    snprintf(name, sizeof name, "%04d", index);
    return name;
}

// Moves the library's log out of its folder, so that the next call's log starts empty; a
// call across midnight wrote into two days' files.
std::string TakeCallLog(const HostSetup& setup, int index) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(setup.folder) / "log", error)) {
        if (entry.path().filename().string().rfind("TavinInterfaceLog.", 0) == 0)
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::string log;
    for (const fs::path& file : files) {
        log += ReadFile(file);
        fs::remove(file, error);
    }
    std::ofstream(fs::path(setup.runs) / (Numbered(index) + ".log"), std::ios::binary) << log;
    return log;
}

}  // namespace

HostCall RunHostCall(const HostSetup& setup, int index, const std::string& request,
                     const std::string& authCode, const KillPlan& plan, const PhaseTimes& times,
                     const GatewayWatch& watch) {
    const fs::path output = fs::path(setup.runs) / (Numbered(index) + ".out");
    HostCall call;
    const Clock::time_point start = Clock::now();
    ChildProcess host =
        ChildProcess::Start({setup.misHost, "--lib", setup.library, request}, output.string());
    Clock::time_point ended = start;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (!host.Running()) {
            ended = now;
            break;
        }
        const uint64_t seen = watch.Changes();
        const Progress progress = ProgressOf(watch, authCode);
        Clock::time_point killAt;
        const bool planned = KillMoment(plan, times, start, progress, &killAt);
        if (planned && now >= killAt) {
            host.Kill();
            NoteKill(progress, start, now, &call);
            break;
        }
        if (now - start > kCallBound) {
            host.Kill();
            call.hung = true;
            break;
        }
        Clock::time_point next = now + kPollStep;
        if (planned && killAt < next) next = killAt;
        watch.WaitForChange(seen, next);
    }
    host.Wait();

    const Progress progress = ProgressOf(watch, authCode);
    if (progress.arrived) call.toArrivalMs = MsBetween(start, progress.arrivedAt);
    if (progress.answered && !call.killed && !call.hung)
        call.tailMs = MsBetween(progress.answeredAt, ended);
    call.output = ReadFile(output);
    call.log = TakeCallLog(setup, index);
    return call;
}

const char* PhaseName(KillPhase phase) {
    switch (phase) {
        case KillPhase::kBeforeRequest: return "before the request";
        case KillPhase::kWaiting: return "waiting for the gateway";
        case KillPhase::kAfterReply: return "after the reply";
        case KillPhase::kNever: return "not killed";
    }
    return "";
}

}  // namespace soak

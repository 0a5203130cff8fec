// One call of mis-host in the kill loop's folder: started, killed as its plan says (or left
// to end), and what it left behind: its output, the library's log of the call, and where in
// the payment the kill came.
#pragma once

#include <string>

#include "soak/gateway_watch.h"
#include "soak/kill_plan.h"

namespace soak {

// The library, mis-host and the folder both live in.
struct HostSetup {
    std::string misHost;
    std::string library;
    std::string folder;  // the library's folder, with its log folder
    std::string runs;    // each call's output and log are kept here
};

// How long the phases of a payment take on this machine, learnt from the calls so far: the
// windows in which a kill is drawn.
struct PhaseTimes {
    double toArrivalMs = 100;  // host start to its payment's arrival
    double waitMs = 300;       // the gateway's pause
    double tailMs = 20;        // the answer's going out to the host's end
};

struct HostCall {
    bool killed = false;
    bool hung = false;  // did not end within the bound, killed for it
    KillPhase killedIn = KillPhase::kNever;
    double killedAfterMs = 0;  // after the start of the phase it was killed in
    double toArrivalMs = -1;   // measured, -1 when the payment never arrived
    double tailMs = -1;        // measured, -1 unless answered and left to end
    std::string output;        // what the host printed
    std::string log;           // the library's log lines of this call
};

// Runs request (whose payment code is authCode; "" for a call that is no payment) as call
// number `index`, killed as the plan says.
HostCall RunHostCall(const HostSetup& setup, int index, const std::string& request,
                     const std::string& authCode, const KillPlan& plan, const PhaseTimes& times,
                     const GatewayWatch& watch);

const char* PhaseName(KillPhase phase);

}  // namespace soak

// The kill loop's table: what became of the payments, how often and where the hosts were
// killed, and each payment lost with what its call left behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soak/host_call.h"
#include "soak/kill_plan.h"
#include "soak/payment_outcome.h"

namespace soak {

struct PaymentRecord {
    int index = 0;
    KillPlan plan;
    HostCall call;
    PaymentCall payment;
    Outcome outcome = Outcome::kNeverTaken;
};

struct LoopSummary {
    uint32_t seed = 0;
    int count = 0;           // payments asked for
    double seconds = 0;      // the loop's time
    int damagedEntries = 0;  // in every call's log, the last call's too
    int notApproved = 0;     // payments the gateway declined
    bool entryLeft = false;  // PENDING still there after the last call
    PhaseTimes times;        // as learnt by the end
};

// Prints the report; the number of payments the library lost (IsLoss), which leaves out
// those lost after it had answered.
int PrintReport(const std::vector<PaymentRecord>& records, const LoopSummary& summary);

}  // namespace soak

#include "soak/kill_plan.h"

namespace soak {

KillPlan KillPlanner::Next() {
    // Most kills go just after the reply, the one window where a payment can still be
    // lost once the journal works; some hosts are never killed, so the loop also sees
    // payments that end as they should.
    static const KillPhase kPhases[] = {KillPhase::kBeforeRequest, KillPhase::kWaiting,
                                        KillPhase::kAfterReply, KillPhase::kNever};
    std::discrete_distribution<int> phase({20, 25, 40, 15});
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    KillPlan plan;
    plan.phase = kPhases[phase(random_)];
    plan.fraction = fraction(random_);
    return plan;
}

}  // namespace soak

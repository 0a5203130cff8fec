// When the kill loop kills a host: a moment drawn from a fixed seed, relative to what the
// payment has reached, so that the same seed draws the same plan on a fast machine and under
// Wine.
#pragma once

#include <cstdint>
#include <random>

namespace soak {

enum class KillPhase {
    kBeforeRequest,  // from the host's start, before its payment can have reached the gateway
    kWaiting,        // after the payment arrived, while the gateway holds its answer
    kAfterReply,     // after the answer went out: the library prints, writes history, answers
    kNever,          // the host runs to its end
};

struct KillPlan {
    KillPhase phase = KillPhase::kNever;
    double fraction = 0;  // where in its phase's window, 0 to 1
};

class KillPlanner {
public:
    explicit KillPlanner(uint32_t seed) : random_(seed) {}
    KillPlan Next();

private:
    std::mt19937 random_;
};

}  // namespace soak

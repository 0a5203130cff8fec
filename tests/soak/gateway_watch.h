// The kill loop's view of the in-process simulator: every request that arrived whole (so
// that the bank acted on it), when each payment arrived and when its answer went out, and a
// delay before every answer, so that a host can be killed while it waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gateway_sim/gateway_sim.h"
#include "soak/payment_outcome.h"

namespace soak {

using Clock = std::chrono::steady_clock;

class GatewayWatch {
public:
    // Delays every answer of `simulator` by delayMs from now on.
    GatewayWatch(gateway_sim::Simulator* simulator, int delayMs);
    ~GatewayWatch();
    GatewayWatch(const GatewayWatch&) = delete;
    GatewayWatch& operator=(const GatewayWatch&) = delete;

    // When the payment with this payment code arrived whole / when its "00" went out; false
    // while it has not.
    bool PaymentArrived(const std::string& authCode, Clock::time_point* at) const;
    bool PaymentAnswered(const std::string& authCode, Clock::time_point* at) const;

    // Changes() counts arrivals and answers; WaitForChange returns once it is past `seen`,
    // or at `until`, so that a kill after an answer is timed from the answer itself.
    uint64_t Changes() const;
    void WaitForChange(uint64_t seen, Clock::time_point until) const;

    std::vector<GatewayArrival> Arrivals() const;
    // Payments that the gateway answered otherwise than "00" (none in bank mode).
    int PaymentsNotApproved() const;

private:
    static void OnArrival(const gateway_sim::Exchange& exchange, void* context);
    static void OnAnswer(const gateway_sim::Exchange& exchange, void* context);
    void QueueDelay();

    gateway_sim::Simulator* simulator_;
    const int delayMs_;
    mutable std::mutex lock_;  // guards everything below; the simulator's threads call in
    mutable std::condition_variable changed_;
    uint64_t changes_ = 0;
    std::vector<GatewayArrival> arrivals_;
    std::map<std::string, Clock::time_point> arrived_;
    std::map<std::string, Clock::time_point> answered_;
    int notApproved_ = 0;
};

}  // namespace soak

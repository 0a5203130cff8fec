/*
 * Records what the simulator reports through two static callbacks and keeps one delay fault queued
 * ahead of the next request. Each callback takes its timestamp before locking, updates the shared
 * records and the change counter together under one mutex, then wakes waiters. A polling caller
 * reads the counter first, looks up the payment it cares about, and then waits with that counter
 * value.
 */
#include "soak/gateway_watch.h"

namespace soak {

namespace {
constexpr int kPayment = 1;
}

GatewayWatch::GatewayWatch(gateway_sim::Simulator* simulator, int delayMs)
    : simulator_(simulator), delayMs_(delayMs) {
    // A fault is used up by each request that arrives whole, and each such arrival queues
    // the next: one delay waits for every request, whatever the order of the requests (a
    // reversal of what an earlier host left, then the payment) and however many a killed
    // host got out.
    QueueDelay();
    simulator_->SetArrivalListener(&GatewayWatch::OnArrival, this);
    simulator_->SetExchangeListener(&GatewayWatch::OnAnswer, this);
}

GatewayWatch::~GatewayWatch() {
    // The simulator holds a raw pointer to this object, so both listeners are cleared before the
    // members go away.
    simulator_->SetArrivalListener(nullptr, nullptr);
    simulator_->SetExchangeListener(nullptr, nullptr);
}

void GatewayWatch::QueueDelay() {
    gateway_sim::Fault delay;
    delay.kind = gateway_sim::FaultKind::kDelay;
    delay.delayMs = delayMs_;
    simulator_->QueueFault(delay);
}

void GatewayWatch::OnArrival(const gateway_sim::Exchange& exchange, void* context) {
    auto* watch = static_cast<GatewayWatch*>(context);
    const Clock::time_point now = Clock::now();
    // Queued before lock_ is taken, so the simulator is not called with the mutex held.
    watch->QueueDelay();
    const std::string code = AuthCodeOf(exchange.request);
    {
        const std::lock_guard<std::mutex> hold(watch->lock_);
        watch->arrivals_.push_back({exchange.transType, code});
        // emplace keeps the first time when the same code arrives again, while arrivals_ gets an
        // entry for each arrival.
        if (exchange.transType == kPayment) watch->arrived_.emplace(code, now);
        ++watch->changes_;
    }
    watch->changed_.notify_all();
}

void GatewayWatch::OnAnswer(const gateway_sim::Exchange& exchange, void* context) {
    // Other request types and payments with an empty response code change nothing here and wake
    // nobody.
    if (exchange.transType != kPayment || exchange.respCode.empty()) return;
    auto* watch = static_cast<GatewayWatch*>(context);
    const Clock::time_point now = Clock::now();
    {
        const std::lock_guard<std::mutex> hold(watch->lock_);
        if (exchange.respCode == "00") {
            watch->answered_.emplace(AuthCodeOf(exchange.request), now);
        } else {
            ++watch->notApproved_;
        }
        ++watch->changes_;
    }
    watch->changed_.notify_all();
}

uint64_t GatewayWatch::Changes() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return changes_;
}

void GatewayWatch::WaitForChange(uint64_t seen, Clock::time_point until) const {
    std::unique_lock<std::mutex> hold(lock_);
    // Comparing with seen closes the gap before the wait: if seen is 4 and an arrival has already
    // made the counter 5, this returns at once.
    changed_.wait_until(hold, until, [&] { return changes_ != seen; });
}

// When the result is false, *at is left untouched.
bool GatewayWatch::PaymentArrived(const std::string& authCode, Clock::time_point* at) const {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = arrived_.find(authCode);
    if (found == arrived_.end()) return false;
    *at = found->second;
    return true;
}

bool GatewayWatch::PaymentAnswered(const std::string& authCode, Clock::time_point* at) const {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = answered_.find(authCode);
    if (found == answered_.end()) return false;
    *at = found->second;
    return true;
}

std::vector<GatewayArrival> GatewayWatch::Arrivals() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return arrivals_;
}

int GatewayWatch::PaymentsNotApproved() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return notApproved_;
}

}  // namespace soak

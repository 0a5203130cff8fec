// One connection of the gateway protocol: one request in, one answer (or a fault) out.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "gateway_sim/gateway_sim.h"
#include "gateway_sim/channel.h"

namespace gateway_sim {

// What the simulator decided for a request that arrived whole.
struct Plan {
    Fault fault;
    std::string respCode;  // of the text below
    std::string text;      // the bank's answer, or the scripted reply for kReply
    std::string second;    // kTwoFrames: the answer sent behind the first
};

// The simulator's side of a connection; every call may come from any connection's thread.
class ExchangeDesk {
public:
    virtual ~ExchangeDesk() = default;
    // Records what arrived and returns its id; for a whole request also takes the next fault
    // and the answer into *plan.
    virtual uint64_t Arrived(const Exchange& arrived, bool whole, Plan* plan) = 0;
    // Completes the record with what went out and tells the listener.
    virtual void Answered(uint64_t id, const std::string& respCode, const std::string& reply) = 0;
};

// Serves one accepted connection to its end and closes (or resets) it.
void ServeConnection(Channel& channel, int mode, ExchangeDesk* desk, const std::atomic<bool>& stop);

}  // namespace gateway_sim

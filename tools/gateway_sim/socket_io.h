// Waits on a connection that never block for long, so that a stop request is seen at once
// and a peer that holds its connection open holds only its own thread.
#pragma once

#include <atomic>
#include <string>

#include "gateway_sim/channel.h"

namespace gateway_sim {

// Granularity of every wait: how long Stop() may take to be noticed.
constexpr unsigned kWaitSliceMs = 20;

// Appends until *into has grown by count bytes; false when the peer closed, went silent
// for idleMs or a stop was asked for first.
bool ReceiveBytes(Channel& channel, size_t count, unsigned idleMs, const std::atomic<bool>& stop,
                  std::string* into);

// False when the peer refused part of it.
bool SendAll(Channel& channel, const std::string& bytes);

// One send per byte, gapMs apart (0: back to back); false when the peer refused one or a
// stop was asked for first.
bool SendByteByByte(Channel& channel, const std::string& bytes, unsigned gapMs,
                    const std::atomic<bool>& stop);

// Keeps the connection open, reading and dropping whatever comes, until the peer closes it
// or a stop is asked for.
void HoldOpen(Channel& channel, const std::atomic<bool>& stop);

// Sleeps; false when cut short by a stop.
bool SleepUnlessStopped(unsigned ms, const std::atomic<bool>& stop);

}  // namespace gateway_sim

/*
 * Moves bytes over a Channel while watching a stop flag that the caller owns. Reads and sleeps are
 * cut into slices of kWaitSliceMs with the flag tested between them, whereas SendAll takes no flag
 * and runs until its bytes are accepted or a send fails. Nothing here closes the channel; that
 * stays with the caller.
 */
#include "gateway_sim/socket_io.h"

#include <algorithm>

#include "platform/clock.h"

namespace gateway_sim {

bool ReceiveBytes(Channel& channel, size_t count, unsigned idleMs, const std::atomic<bool>& stop,
                  std::string* into) {
    char buffer[4096];
    uint64_t lastData = PlatformFileTimeMs();
    while (count > 0) {
        if (stop) return false;
        if (!channel.WaitReadable(kWaitSliceMs)) {
            // The limit is on silence, not on the whole read: lastData moves with each arrival, so
            // a slow but steady peer is not cut off.
            if (PlatformFileTimeMs() - lastData >= idleMs) return false;
            continue;
        }
        // Capped at count, so that bytes beyond it stay in the channel for the next read.
        const long got = channel.Receive(buffer, std::min(count, sizeof buffer));
        if (got <= 0) return false;
        into->append(buffer, static_cast<size_t>(got));
        count -= static_cast<size_t>(got);
        lastData = PlatformFileTimeMs();
    }
    return true;
}

bool SendAll(Channel& channel, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const long accepted = channel.Send(bytes.data() + sent, bytes.size() - sent);
        if (accepted <= 0) return false;
        sent += static_cast<size_t>(accepted);
    }
    return true;
}

bool SendByteByByte(Channel& channel, const std::string& bytes, unsigned gapMs,
                    const std::atomic<bool>& stop) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && gapMs > 0 && !SleepUnlessStopped(gapMs, stop)) return false;
        if (stop || channel.Send(&bytes[i], 1) != 1) return false;
    }
    return true;
}

void HoldOpen(Channel& channel, const std::atomic<bool>& stop) {
    char buffer[512];
    while (!stop) {
        if (!channel.WaitReadable(kWaitSliceMs)) continue;
        // Pending bytes have to be read off before the peer's close shows up as 0.
        if (channel.Receive(buffer, sizeof buffer) <= 0) return;
    }
}

bool SleepUnlessStopped(unsigned ms, const std::atomic<bool>& stop) {
    for (unsigned slept = 0; slept < ms; slept += kWaitSliceMs) {
        if (stop) return false;
        // With slices of 20, a sleep of 50 ms runs as 20, 20 and 10.
        PlatformSleepMs(std::min(kWaitSliceMs, ms - slept));
    }
    return !stop;
}

}  // namespace gateway_sim

#include "gateway_sim/socket_io.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/server_socket.h"

namespace gateway_sim {

bool ReceiveBytes(SocketHandle socket, size_t count, unsigned idleMs, const std::atomic<bool>& stop,
                  std::string* into) {
    char buffer[4096];
    uint64_t lastData = PlatformFileTimeMs();
    while (count > 0) {
        if (stop) return false;
        if (!PlatformSocketWaitReadable(socket, kWaitSliceMs)) {
            if (PlatformFileTimeMs() - lastData >= idleMs) return false;
            continue;
        }
        const long got = PlatformSocketReceive(socket, buffer, std::min(count, sizeof buffer));
        if (got <= 0) return false;
        into->append(buffer, static_cast<size_t>(got));
        count -= static_cast<size_t>(got);
        lastData = PlatformFileTimeMs();
    }
    return true;
}

bool SendAll(SocketHandle socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const long accepted = PlatformSocketSend(socket, bytes.data() + sent, bytes.size() - sent);
        if (accepted <= 0) return false;
        sent += static_cast<size_t>(accepted);
    }
    return true;
}

bool SendByteByByte(SocketHandle socket, const std::string& bytes, unsigned gapMs,
                    const std::atomic<bool>& stop) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && gapMs > 0 && !SleepUnlessStopped(gapMs, stop)) return false;
        if (stop || PlatformSocketSend(socket, &bytes[i], 1) != 1) return false;
    }
    return true;
}

void HoldOpen(SocketHandle socket, const std::atomic<bool>& stop) {
    char buffer[512];
    while (!stop) {
        if (!PlatformSocketWaitReadable(socket, kWaitSliceMs)) continue;
        if (PlatformSocketReceive(socket, buffer, sizeof buffer) <= 0) return;
    }
}

bool SleepUnlessStopped(unsigned ms, const std::atomic<bool>& stop) {
    for (unsigned slept = 0; slept < ms; slept += kWaitSliceMs) {
        if (stop) return false;
        PlatformSleepMs(std::min(kWaitSliceMs, ms - slept));
    }
    return !stop;
}

}  // namespace gateway_sim

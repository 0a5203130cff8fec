// Close targets without a window system: a counter of close messages.
#include <atomic>

#include "platform/close_target.h"

namespace {
struct CloseCounter {
    std::atomic<int> count{0};
};
}  // namespace

bool PlatformPostClose(WindowHandle window) {
    if (window == nullptr) return false;
    static_cast<CloseCounter*>(window)->count++;
    return true;
}

WindowHandle PlatformCreateCloseTarget() {
    return new CloseCounter;
}

int PlatformTakeCloseMessages(WindowHandle window) {
    return static_cast<CloseCounter*>(window)->count.exchange(0);
}

void PlatformDestroyCloseTarget(WindowHandle window) {
    delete static_cast<CloseCounter*>(window);
}

// The work runs on the caller's thread without a window; a close target stands in for the
// dialog and takes the work's close message.
#include "ui/progress_dialog.h"

#include "core/log.h"
#include "platform/platform.h"

unsigned RunExchangeWithProgress(const char* text, ProgressWork work) {
    WRITE_LOG("progress dialog not available, exchange runs silently [%s]", text);
    WindowHandle target = PlatformCreateCloseTarget();
    if (target == nullptr) return work(nullptr);
    const unsigned result = work(&target);
    PlatformTakeCloseMessages(target);
    PlatformDestroyCloseTarget(target);
    return result;
}

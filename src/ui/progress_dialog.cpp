// The work runs on the caller's thread without a window; a close target stands in for the
// dialog and takes the work's close message.
#include "ui/progress_dialog.h"

#include "core/log.h"
#include "platform/platform.h"

void RunExchangeWithProgress(const char* text, ProgressWork work) {
    WRITE_LOG("progress dialog not available, exchange runs silently [%s]", text);
    WindowHandle target = PlatformCreateCloseTarget();
    if (target == nullptr) {
        work(nullptr);
        return;
    }
    work(&target);
    PlatformTakeCloseMessages(target);
    PlatformDestroyCloseTarget(target);
}

#include "ui/progress_work.h"

#include <exception>

#include "core/log.h"
#include "platform/close_target.h"

namespace {

// The log needs memory, which may be what ran out.
void LogWorkThrew(const char* what) noexcept {
    try {
        WRITE_LOG("progress: the work threw [%s] and ends there", what);
    } catch (...) {
        // The dialog still closes.
    }
}

}  // namespace

unsigned RunProgressWork(ProgressWork work, void* job, void* notify) {
    try {
        return work(job, notify);
    } catch (const std::exception& error) {
        LogWorkThrew(error.what());
    } catch (...) {
        LogWorkThrew("not a std::exception");
    }
    // Only the work's close request ends the dialog; a second one does no harm.
    if (notify != nullptr) PlatformPostClose(*static_cast<WindowHandle*>(notify));
    return kProgressWorkThrew;
}

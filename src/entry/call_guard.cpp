#include "entry/call_guard.h"

#include <atomic>
#include <cstring>

#include "core/clock_text.h"
#include "core/host_strings.h"
#include "core/log.h"
#include "core/module_path.h"
#include "platform/files.h"

namespace {

constexpr char kCallRefusedText[] = "交易进行中，请稍后";
constexpr int kStatusRefused = -1;
// A call of another process on the folder is waited for this long.
constexpr unsigned kFolderTurnWaitMs = 5000;

// Taken with acquire and given back with release, so the next call sees all that the last
// one wrote, whichever thread it comes from.
std::atomic<bool> g_callRunning{false};

}  // namespace

CallTurn::CallTurn() : taken_(!g_callRunning.exchange(true, std::memory_order_acquire)) {}

CallTurn::~CallTurn() {
    if (taken_) g_callRunning.store(false, std::memory_order_release);
}

FolderTurn::FolderTurn(const char* folder) {
    char path[kPathMax];
    if (!FormatFilePath(path, sizeof path, folder, "ABMCS.lock")) {
        WRITE_LOG("call lock beside [%s]: no path can be formed", folder);
        return;
    }
    switch (PlatformTakeFileLock(path, kFolderTurnWaitMs, &lock_)) {
        case FileLockResult::kTaken: break;
        case FileLockResult::kBusy: taken_ = false; break;
        case FileLockResult::kNoLockFile:
            WRITE_LOG("call lock %s cannot be made: calls of other processes are not kept apart",
                      path);
            break;
    }
}

FolderTurn::~FolderTurn() {
    PlatformReleaseFileLock(lock_);
}

int AnswerCallRefused(char* response) {
    // A record of its own: the process-wide one and the settings belong to the running call.
    char date[8 + 1];
    char time[6 + 1];
    GetDateAndTime(date, time);
    const char* const fields[] = {
        "FN", "000000", "", "000000000000", "", "****", date, time, kCallRefusedText, "", ""};
    char out[kResponseMaxChars + 1] = "";
    for (const char* field : fields) AppendField(out, sizeof out, field);
    memcpy(response, out, strlen(out) + 1);

    try {
        WRITE_LOG_ASIDE("another call is running, this one is refused: <-- %s", out);
    } catch (...) {
        // The answer stands without its line.
    }
    return kStatusRefused;
}

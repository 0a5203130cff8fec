// The progress dialog on the controlling terminal: one line, a spinner and the message,
// while the work runs on its own thread. Keys typed meanwhile go nowhere, as the dialog
// swallows them. Like the dialog's modal run, the call returns only after the worker thread
// has ended, so the caller reads a record that the worker no longer writes.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "core/log.h"
#include "platform/close_target.h"
#include "platform/terminal.h"
#include "platform/text_encoding.h"
#include "ui/progress_dialog.h"
#include "ui/progress_work.h"

namespace {

// The pace of the dialog's animation, whose frames last 100 ms each.
constexpr auto kFrameTime = std::chrono::milliseconds(100);
constexpr char kFrames[] = {'|', '/', '-', '\\'};
// Back to the line's start and erase it.
constexpr char kClearLine[] = "\r\x1b[K";

struct TerminalCloser {
    void operator()(Terminal* terminal) const { PlatformTerminalClose(terminal); }
};
using TerminalPtr = std::unique_ptr<Terminal, TerminalCloser>;

// What the worker thread hands back, and when.
struct WorkerEnd {
    std::mutex lock;
    std::condition_variable signal;
    bool ended = false;
    unsigned result = 0;

    void Set(unsigned workResult) {
        {
            const std::lock_guard<std::mutex> hold(lock);
            result = workResult;
            ended = true;
        }
        signal.notify_all();
    }
    // True when the worker has ended within one frame.
    bool WaitOneFrame() {
        std::unique_lock<std::mutex> hold(lock);
        return signal.wait_for(hold, kFrameTime, [this] { return ended; });
    }
};

// Spins until the worker asks for the close or ends, whichever comes first; the line then
// goes, as the dialog's window goes at its close request.
void Spin(Terminal* terminal, const std::string& text, WindowHandle notify, WorkerEnd* worker) {
    for (size_t frame = 0;; ++frame) {
        const std::string line = std::string("\r") + kFrames[frame % sizeof kFrames] + " " + text;
        PlatformTerminalWrite(terminal, line.data(), line.size());
        if (worker->WaitOneFrame()) break;
        if (notify != nullptr && PlatformTakeCloseMessages(notify) > 0) break;
    }
    PlatformTerminalWrite(terminal, kClearLine, sizeof kClearLine - 1);
}

// In the terminal's character set, as the prompts and the message boxes.
std::string Shown(const char* gbk) {
    char shown[512];
    const size_t length = PlatformGbkToTerminalText(gbk, shown, sizeof shown);
    return std::string(shown, length);
}

}  // namespace

unsigned RunExchangeWithProgress(const char* text, ProgressWork work, void* job) {
    char why[192] = "";
    const TerminalPtr terminal(PlatformTerminalOpen(why, sizeof why));
    if (terminal == nullptr) {
        WRITE_LOG("no terminal for the progress line [%s], exchange runs silently [%s]", why, text);
    }
    WindowHandle notify = PlatformCreateCloseTarget();
    WorkerEnd end;
    std::thread worker;
    try {
        worker = std::thread(
            [&end, &notify, work, job] { end.Set(RunProgressWork(work, job, &notify)); });
    } catch (const std::system_error& error) {
        // No thread: the work runs here; its close request lands in the counter, so nothing
        // waits for a close that cannot come.
        WRITE_LOG("progress: no worker thread (%s), the exchange runs on the caller's",
                  error.what());
        end.Set(RunProgressWork(work, job, &notify));
    }
    if (terminal != nullptr) Spin(terminal.get(), Shown(text), notify, &end);
    if (worker.joinable()) worker.join();
    if (notify != nullptr) {
        PlatformTakeCloseMessages(notify);
        PlatformDestroyCloseTarget(notify);
    }
    return end.result;
}

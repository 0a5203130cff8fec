// The test programs' seams: what the setters put in place is what ActiveSeams() answers.
#include "platform/test_hooks.h"

namespace {
// Lives as long as the program, so a value set by one test stays for the next until its setter is
// called again.
PlatformSeams g_seams;
}  // namespace

// Never nullptr here, even with nothing set, so a caller has to check the member it wants as well.
const PlatformSeams* ActiveSeams() {
    return &g_seams;
}

// Only the pointer is kept, so the string must outlive its use.
void PlatformSetModuleFilePathForTest(const char* path) {
    g_seams.moduleFilePath = path;
}

void PlatformSetMessageBoxHook(MessageBoxHook hook) {
    g_seams.messageBox = hook;
}

void PlatformSetSocketsStartupErrorForTest(int error) {
    g_seams.socketsStartupError = error;
}

// 0 is a cut too: with 10 set, DurableWriteLength(64) gives 10 and DurableWriteLength(4) gives 4.
void PlatformSetDurableWriteCutForTest(long bytes) {
    g_seams.durableWriteCut = bytes;
}

void PlatformSetTerminalPathForTest(const char* path) {
    g_seams.terminalPath = path;
}

void PlatformSetSleepForTest(SleepHook hook) {
    g_seams.sleep = hook;
}

void PlatformSetExchangeHookForTest(ExchangeHook hook) {
    g_seams.exchange = hook;
}

void PlatformSetCallEndedHookForTest(CallEndedHook hook) {
    g_seams.callEnded = hook;
}

// Sets both hooks at once: passing nullptr for one drops whatever was there before.
void PlatformSetLogFileHooksForTest(LogFileHook opened, LogFileHook written) {
    g_seams.logOpened = opened;
    g_seams.logWritten = written;
}

void PlatformSetLocalTimeForTest(ClockHook hook) {
    g_seams.localTime = hook;
}

void PlatformSetWindowMessageHookForTest(WindowMessageHook hook) {
    g_seams.windowMessage = hook;
}

// The folder stays the caller's: nothing here frees it.
void PlatformSetFolderForTest(FolderSeam* folder) {
    g_seams.folder = folder;
}

/*
 * Starts, kills and awaits a child through a Win32 process handle. Start joins the quoted
 * arguments into one command line and keeps the process handle in handle_, which Wait closes and
 * sets to 0; a move passes it on. After Kill a further Wait returns the untouched status_, -1.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace {
// One argument as the C runtime of the child splits its command line back.
std::string Quoted(const std::string& arg) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: there they are doubled and one more escapes
        // the quote, so one backslash and a quote become three backslashes and a quote. Before
        // other characters they stay as they are.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows, so trailing backslashes are doubled to keep them from escaping
    // it.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}
}  // namespace

ChildProcess ChildProcess::Start(const std::vector<std::string>& argv,
                                 const std::string& stdoutPath) {
    std::string line;
    for (const std::string& arg : argv) line += (line.empty() ? "" : " ") + Quoted(arg);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    HANDLE output = INVALID_HANDLE_VALUE;
    if (!stdoutPath.empty()) {
        // The one handle made inheritable here; the test's sockets are made not inheritable
        // where they are opened.
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        output = CreateFileA(stdoutPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(output, INVALID_HANDLE_VALUE) << "cannot make " << stdoutPath;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
    }
    const BOOL inherit = output != INVALID_HANDLE_VALUE ? TRUE : FALSE;
    PROCESS_INFORMATION info{};
    // CreateProcessA may write into the command line, hence the pointer into a string of its own.
    const bool started = CreateProcessA(argv[0].c_str(), &line[0], nullptr, nullptr, inherit,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info) != 0;
    // Read before CloseHandle, which could overwrite the error.
    const DWORD error = GetLastError();
    // The child has its own inherited copy, so the parent's can go.
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    EXPECT_TRUE(started) << "cannot start " << argv[0] << ": error " << error;
    ChildProcess child;
    if (started) {
        CloseHandle(info.hThread);
        child.handle_ = reinterpret_cast<intptr_t>(info.hProcess);
    }
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : handle_(other.handle_), status_(other.status_) {
    other.handle_ = 0;
}

ChildProcess::~ChildProcess() {
    Kill();
}

void ChildProcess::Kill() {
    if (handle_ == 0) return;
    TerminateProcess(reinterpret_cast<HANDLE>(handle_), 9);
    Wait();
}

int ChildProcess::Wait() {
    if (handle_ == 0) return status_;
    const HANDLE process = reinterpret_cast<HANDLE>(handle_);
    handle_ = 0;
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return static_cast<int>(code);
}

bool ChildProcess::Running() {
    // A wait of 0 ms only polls. The handle stays open after the child ends, so Wait can still
    // fetch the exit code.
    return handle_ != 0 &&
           WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), 0) == WAIT_TIMEOUT;
}

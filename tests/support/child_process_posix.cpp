/*
 * Starts, kills and reaps a child through posix_spawn and waitpid. handle_ holds the pid only
 * while the child is unreaped: Wait, Running and a move set it to 0, and from then on Wait answers
 * from status_.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/child_process.h"

ChildProcess ChildProcess::Start(const std::vector<std::string>& argv,
                                 const std::string& stdoutPath) {
    std::vector<char*> args;
    // posix_spawn wants mutable pointers; these point into argv's strings, and the list must end
    // with a null.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0) << "cannot start " << argv[0];
    ChildProcess child;
    child.handle_ = error == 0 ? pid : 0;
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
    // An unreaped child keeps its pid, so the signal cannot reach another process that was given
    // the same number.
    kill(static_cast<pid_t>(handle_), SIGKILL);
    Wait();
}

namespace {
int ExitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

int ChildProcess::Wait() {
    if (handle_ == 0) return status_;
    int status = 0;
    const pid_t pid = static_cast<pid_t>(handle_);
    // Cleared before waiting, so that a second Wait or the destructor does not wait for a reaped
    // pid.
    handle_ = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ExitStatus(status);
}

bool ChildProcess::Running() {
    if (handle_ == 0) return false;
    int status = 0;
    // WNOHANG makes waitpid return 0 at once while the child still runs.
    const pid_t ended = waitpid(static_cast<pid_t>(handle_), &status, WNOHANG);
    if (ended == 0 || (ended < 0 && errno == EINTR)) return true;
    // Reaped here, so Wait has nothing left to wait for.
    handle_ = 0;
    status_ = ended > 0 ? ExitStatus(status) : -1;
    return false;
}

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/child_process.h"

ChildProcess ChildProcess::Start(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0) << "cannot start " << argv[0];
    ChildProcess child;
    child.handle_ = error == 0 ? pid : 0;
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : handle_(other.handle_) {
    other.handle_ = 0;
}

ChildProcess::~ChildProcess() {
    Kill();
}

void ChildProcess::Kill() {
    if (handle_ == 0) return;
    kill(static_cast<pid_t>(handle_), SIGKILL);
    Wait();
}

int ChildProcess::Wait() {
    if (handle_ == 0) return -1;
    int status = 0;
    const pid_t pid = static_cast<pid_t>(handle_);
    handle_ = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program started by a test, which the test can kill without warning (as a crash or a
// cashier's kill would end it) or wait for. Its output goes nowhere.
#pragma once

#include <cstdint>

#include <string>
#include <vector>

class ChildProcess {
public:
    // argv[0] is the program's path. A child that could not be started fails the test.
    static ChildProcess Start(const std::vector<std::string>& argv);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();  // kills a child still running

    void Kill();  // at once, nothing of the child runs after
    int Wait();   // its exit status; -1 when it was killed or could not start

private:
    ChildProcess() = default;
    intptr_t handle_ = 0;  // the process id, or the process handle
};

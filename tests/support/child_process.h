// A program started by a test, which the test can kill without warning (as a crash or a
// cashier's kill would end it) or wait for. Its output goes nowhere, or its standard output
// into a file.
#pragma once

#include <cstdint>

#include <string>
#include <vector>

class ChildProcess {
public:
    // argv[0] is the program's path. A child that could not be started fails the test.
    // With stdoutPath, its standard output goes into that file (made, or emptied first).
    static ChildProcess Start(const std::vector<std::string>& argv,
                              const std::string& stdoutPath = "");
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();  // kills a child still running

    void Kill();     // at once, nothing of the child runs after
    int Wait();      // its exit status; -1 when it was killed or could not start
    bool Running();  // without waiting; once false, Wait returns at once

private:
    ChildProcess() = default;
    intptr_t handle_ = 0;  // the process id, or the process handle
    int status_ = -1;      // of a child that Running found ended (and reaped)
};

// What the test process holds from the system, for tests that look for leaks over many
// calls: resident memory and the count of open descriptors (Windows: kernel handles).
#pragma once

#include <cstdint>
#include <string>

struct ProcessUsage {
    int64_t residentBytes = 0;  // resident set natively, working set on Windows
    int64_t handles = 0;        // open descriptors natively, kernel handles on Windows
};

// False when the system would not say; *usage is then left alone.
bool MeasureProcessUsage(ProcessUsage* usage);

// Handles that a lock shared between threads takes at its first contention and keeps for
// as long as it lives: 1 on Windows, where MinGW's mutexes make their event then; 0 where
// a mutex holds no descriptor.
int64_t HandlesPerContendedLock();

// What `handles` counts on this system, for reports: "descriptors" or "handles".
const char* ProcessHandleKind();

// Two report lines, one for memory and one for handles: both measurements and the growth.
std::string DescribeUsageGrowth(const ProcessUsage& before, const ProcessUsage& after);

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

// Handles that the system's runtime may open once, the first time some thread needs one,
// and keep for the process's life: on Windows an event (seen under Wine in about one run
// of three, at any point of a long run); 0 natively. Not a leak: a leak grows with calls.
int64_t HandlesOpenedOnceLazily();

// What `handles` counts on this system, for reports: "descriptors" or "handles".
const char* ProcessHandleKind();

// Two report lines, one for memory and one for handles: both measurements and the growth.
std::string DescribeUsageGrowth(const ProcessUsage& before, const ProcessUsage& after);

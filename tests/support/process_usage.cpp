#include "support/process_usage.h"

#include <cinttypes>
#include <cstdio>

std::string DescribeUsageGrowth(const ProcessUsage& before, const ProcessUsage& after) {
    constexpr double kMiB = 1024.0 * 1024.0;
    char text[256];
    snprintf(text, sizeof text,
             "resident memory: %.2f MiB -> %.2f MiB, growth %+.2f MiB\n"
             "open %s: %" PRId64 " -> %" PRId64 ", growth %+" PRId64 "\n",
             before.residentBytes / kMiB, after.residentBytes / kMiB,
             (after.residentBytes - before.residentBytes) / kMiB, ProcessHandleKind(),
             before.handles, after.handles, after.handles - before.handles);
    return text;
}

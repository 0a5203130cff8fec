/*
 * Formats two measurements and their difference as text.
 */
#include "support/process_usage.h"

#include <cinttypes>
#include <cstdio>

namespace {
double Mebibytes(int64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}
}  // namespace

std::string DescribeUsageGrowth(const ProcessUsage& before, const ProcessUsage& after) {
    // The plus flag gives growth a sign either way: from 3 MiB down to 2.5 MiB prints "-0.50 MiB",
    // and no change prints "+0.00 MiB".
    char text[256];
    snprintf(text, sizeof text,
             "resident memory: %.2f MiB -> %.2f MiB, growth %+.2f MiB\n"
             "open %s: %" PRId64 " -> %" PRId64 ", growth %+" PRId64 "\n",
             Mebibytes(before.residentBytes), Mebibytes(after.residentBytes),
             Mebibytes(after.residentBytes - before.residentBytes), ProcessHandleKind(),
             before.handles, after.handles, after.handles - before.handles);
    return text;
}

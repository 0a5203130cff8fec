/*
 * Measures the process's memory and open descriptors from Linux's /proc/self.
 */
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/process_usage.h"

namespace {
// The second number of statm is the resident set, in pages.
bool ResidentBytes(int64_t* bytes) {
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr) return false;
    long long size = 0;
    long long resident = 0;
    // The first number is read only to reach the second. 2500 resident pages of 4096 bytes would
    // give 10240000 bytes.
    const bool read = fscanf(statm, "%lld %lld", &size, &resident) == 2;
    fclose(statm);
    if (!read) return false;
    *bytes = static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
    return true;
}

// Entries of /proc/self/fd, without ".", ".." and the descriptor that reads the folder.
bool OpenDescriptors(int64_t* count) {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return false;
    // opendir holds a descriptor of its own, which is listed too and would make the count one too
    // high.
    const int own = dirfd(dir);
    const std::string ownName = std::to_string(own);
    int64_t n = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != ownName) ++n;
    }
    closedir(dir);
    *count = n;
    return true;
}
}  // namespace

bool MeasureProcessUsage(ProcessUsage* usage) {
    // Filled locally first, since the memory reading may succeed and the descriptor count then
    // fail.
    ProcessUsage measured;
    if (!ResidentBytes(&measured.residentBytes) || !OpenDescriptors(&measured.handles))
        return false;
    *usage = measured;
    return true;
}

int64_t HandlesOpenedOnceLazily() {
    return 0;
}

const char* ProcessHandleKind() {
    return "descriptors";
}

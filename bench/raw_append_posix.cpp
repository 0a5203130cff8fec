#include <fcntl.h>
#include <unistd.h>

#include "bench_setup.h"

namespace {

// One open of the file with `flags`, one write of each of the `count` texts at `writes` (none
// copied), one close.
bool WriteThrough(const std::string& path, int flags, const std::string* writes, size_t count) {
    const int fd = open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = true;
    for (const std::string* bytes = writes; bytes < writes + count; ++bytes) {
        written = write(fd, bytes->data(), bytes->size()) == static_cast<ssize_t>(bytes->size()) &&
                  written;
    }
    close(fd);
    return written;
}

}  // namespace

bool RawAppend(const std::string& path, const std::string& bytes) {
    return WriteThrough(path, O_APPEND, &bytes, 1);
}

bool RawReplace(const std::string& path, const std::string& bytes) {
    return WriteThrough(path, O_TRUNC, &bytes, 1);
}

bool RawAppendWrites(const std::string& path, const std::vector<std::string>& writes) {
    return WriteThrough(path, O_APPEND, writes.data(), writes.size());
}

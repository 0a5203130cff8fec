#include <fcntl.h>
#include <unistd.h>

#include "bench_setup.h"

bool RawAppend(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return written;
}

bool RawReplace(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return written;
}

bool RawAppendWrites(const std::string& path, const std::vector<std::string>& writes) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = true;
    for (const std::string& bytes : writes) {
        written =
            write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && written;
    }
    close(fd);
    return written;
}

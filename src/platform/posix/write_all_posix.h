// The write of the POSIX files, the serial port and the terminal: a write may take fewer
// bytes than asked (a signal came, a pipe or a device took what it had room for), so the
// rest goes out after it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

// Writes all the bytes to the descriptor, across signals; false when the system refused a
// write or took nothing.
inline bool WriteAll(int fd, const void* bytes, size_t size) {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t now = write(fd, next, size);
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) return false;
        next += now;
        size -= static_cast<size_t>(now);
    }
    return true;
}

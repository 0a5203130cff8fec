// A C stdio file that closes itself on every way out of a scope.
#pragma once

#include <cstdio>

#include "platform/files.h"

class ScopedFile {
public:
    ScopedFile() : file_(nullptr) {}
    ScopedFile(const char* path, const char* mode) : file_(PlatformOpenStream(path, mode)) {}
    ~ScopedFile() {
        if (file_ != nullptr) fclose(file_);
    }
    ScopedFile(ScopedFile&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    ScopedFile& operator=(ScopedFile&&) = delete;

    explicit operator bool() const { return file_ != nullptr; }
    FILE* Get() const { return file_; }

    // Closes the file now; false when a write into it failed or its last bytes could not
    // be written out: the file does not hold what was written. The flush is asked for on
    // its own: not every C runtime's fclose reports the failure of its own flush.
    bool Close() {
        if (file_ == nullptr) return false;
        const bool flushed = fflush(file_) == 0 && ferror(file_) == 0;
        const bool closed = fclose(file_) == 0;
        file_ = nullptr;
        return flushed && closed;
    }

private:
    FILE* file_;
};

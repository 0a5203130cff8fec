// A C stdio file that closes itself on every way out of a scope.
#pragma once

#include <cstdio>

class ScopedFile {
public:
    ScopedFile() : file_(nullptr) {}
    ScopedFile(const char* path, const char* mode) : file_(fopen(path, mode)) {}
    ~ScopedFile() {
        if (file_ != nullptr) fclose(file_);
    }
    ScopedFile(ScopedFile&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    ScopedFile& operator=(ScopedFile&&) = delete;

    explicit operator bool() const { return file_ != nullptr; }
    FILE* Get() const { return file_; }

private:
    FILE* file_;
};

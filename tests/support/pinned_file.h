// A file that nobody can remove or replace while a test holds it, as when a virus scanner
// holds it open or an administrator has write-protected it: on POSIX the file is made
// immutable (which needs that right: Pin says false without it), on Windows it is held
// open without delete sharing.
#pragma once

#include <cstdint>
#include <string>

class PinnedFile {
public:
    PinnedFile() = default;
    ~PinnedFile() { Release(); }
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;

    bool Pin(const std::string& path);
    void Release();

private:
    std::string path_;
    intptr_t handle_ = -1;
};

#include <windows.h>

#include "bench_setup.h"

namespace {

// One open of the file as `access` and `disposition` say, one write of each of the `count`
// texts at `writes` (none copied), one close.
bool WriteThrough(const std::string& path, DWORD access, DWORD disposition,
                  const std::string* writes, size_t count) {
    HANDLE file = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (const std::string* bytes = writes; bytes < writes + count; ++bytes) {
        DWORD written = 0;
        ok = WriteFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &written, nullptr) &&
             written == bytes->size() && ok;
    }
    CloseHandle(file);
    return ok;
}

}  // namespace

bool RawAppend(const std::string& path, const std::string& bytes) {
    return WriteThrough(path, FILE_APPEND_DATA, OPEN_ALWAYS, &bytes, 1);
}

bool RawReplace(const std::string& path, const std::string& bytes) {
    return WriteThrough(path, GENERIC_WRITE, CREATE_ALWAYS, &bytes, 1);
}

bool RawAppendWrites(const std::string& path, const std::vector<std::string>& writes) {
    return WriteThrough(path, FILE_APPEND_DATA, OPEN_ALWAYS, writes.data(), writes.size());
}

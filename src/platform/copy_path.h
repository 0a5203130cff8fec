// What both systems' module path functions share: a path copied whole or not at all.
#pragma once

#include <cstddef>
#include <cstdio>

// The whole path into out, or false (out empty) when it does not fit: a cut path would name
// another file.
inline bool CopyPath(const char* path, char* out, size_t size) {
    if (size == 0) return false;
    const int length = snprintf(out, size, "%s", path);
    if (length >= 0 && static_cast<size_t>(length) < size) return true;
    out[0] = '\0';
    return false;
}

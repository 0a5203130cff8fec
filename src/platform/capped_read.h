// What both systems' file reads share: a file read to its end or to one byte past a limit,
// which shows a file that grew, or that has no size (a pipe), too big.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

// Appends what `readBlock(buffer, ask)` gives (bytes read, 0 at the end, -1 on an error)
// until the end or one byte past `maxSize`: the bytes read, or -1 on an error.
template <typename ReadBlock>
long long ReadCapped(ReadBlock readBlock, size_t maxSize, std::string* content) {
    uint64_t got = 0;
    char block[8192];
    while (got <= maxSize) {
        const uint64_t left = maxSize - got;
        const size_t ask = left < sizeof block ? static_cast<size_t>(left) + 1 : sizeof block;
        const long now = readBlock(block, ask);
        if (now < 0) return -1;
        if (now == 0) break;
        content->append(block, static_cast<size_t>(now));
        got += static_cast<uint64_t>(now);
    }
    return static_cast<long long>(got);
}

// PlatformReadFile's answer once `known` (the size the system told, 0 for none) and `got`
// bytes are in: a file too big leaves *content empty.
inline FileRead CappedReadResult(uint64_t known, uint64_t got, size_t maxSize, std::string* content,
                                 uint64_t* size) {
    const bool tooBig = known > maxSize || got > maxSize;
    if (size != nullptr) *size = known > maxSize ? known : got;
    if (!tooBig) return FileRead::kRead;
    content->clear();
    return FileRead::kTooBig;
}

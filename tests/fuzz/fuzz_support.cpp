/*
 * Gives the fuzz targets their input splitting, reference number parsing and in-memory output
 * streams. The parsers work on plain strings and keep no state. The streams share a map from
 * OpenTextStream to TakeStreamText, which must be called once per stream to release its buffer.
 */
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

void FuzzFail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: must hold, does not: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

// Bytes 'A', 0, 0, 'B' give "A", "" and "B"; a trailing NUL adds an empty last part.
std::vector<std::string> SplitAtNul(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    return parts;
}

std::string TextUpToNul(const uint8_t* data, size_t size) {
    const uint8_t* end = std::find(data, data + size, uint8_t{0});
    return std::string(data, end);
}

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

double LeadingDecimal(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    size_t end = start;
    // strchr also finds the terminator of the set, so a NUL in the text needs the separate test.
    // Stopping at other characters keeps strtod from reading "0x1F" as 31: it sees only "0".
    while (end < text.size() && std::strchr("0123456789+-.eE", text[end]) != nullptr &&
           text[end] != '\0') {
        ++end;
    }
    const std::string number = text.substr(start, end - start);
    return std::strtod(number.c_str(), nullptr);
}

int LeadingInt(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // strtoll saturates at its own limits first, so 99999999999 and far longer numbers alike end
    // as INT_MAX.
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value)));
}

bool GbkBoundaryAt(const std::string& text, size_t at) {
    size_t p = 0;
    while (p < at) {
        const unsigned char lead = static_cast<unsigned char>(text[p]);
        // For bytes 0x81 0x40 the walk goes from 0 to 2, so 1 is no boundary and 2 is. A lead byte
        // at the end or before a NUL counts as a single byte.
        p += lead >= 0x81 && lead <= 0xFE && p + 1 < text.size() && text[p + 1] != '\0' ? 2 : 1;
    }
    return p == at;
}

namespace {
// The buffers of the streams OpenTextStream opened, by stream, till TakeStreamText.
struct StreamBuffer {
    char* data = nullptr;
    size_t size = 0;
};
// open_memstream keeps the addresses of data and size, so each buffer lives on the heap, where
// moving its owner into the map leaves it in place.
std::map<FILE*, std::unique_ptr<StreamBuffer>> g_streamBuffers;
}  // namespace

FILE* OpenTextStream() {
    auto buffer = std::make_unique<StreamBuffer>();
    FILE* stream = open_memstream(&buffer->data, &buffer->size);
    if (stream != nullptr) g_streamBuffers[stream] = std::move(buffer);
    return stream;
}

std::string TakeStreamText(FILE* stream) {
    const auto it = g_streamBuffers.find(stream);
    fclose(stream);
    if (it == g_streamBuffers.end()) return "";
    // Read only after fclose, which flushes the stream and settles both pointer and size; the
    // block is then the caller's to free.
    std::string text(it->second->data, it->second->size);
    free(it->second->data);
    g_streamBuffers.erase(it);
    return text;
}

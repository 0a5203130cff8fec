#include "core/disk_text.h"

#include <cstring>
#include <string>

#include "platform/files.h"

void AppendTextForDisk(std::string* out, const char* text, size_t length) {
    // Where a line ends in "\n" alone, the text is its own form on disk.
    if (kTextLineEnd[0] == '\n' && kTextLineEnd[1] == '\0') {
        out->append(text, length);
        return;
    }
    const char* end = text + length;
    while (text < end) {
        const char* lineEnd = static_cast<const char*>(memchr(text, '\n', end - text));
        if (lineEnd == nullptr) {
            out->append(text, end);
            return;
        }
        out->append(text, lineEnd);
        *out += kTextLineEnd;
        text = lineEnd + 1;
    }
}

std::string TextFromDisk(const std::string& bytes) {
    const size_t endLength = strlen(kTextLineEnd);
    std::string text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        // compare clips at the end of bytes, so a partial line end there is copied as ordinary
        // bytes.
        if (bytes.compare(at, endLength, kTextLineEnd) == 0) {
            text += '\n';
            at += endLength;
        } else {
            text += bytes[at++];
        }
    }
    return text;
}

/*
 * Filters GBK text so that a stray lead byte cannot swallow the separator, quote or line end
 * behind it. The two copy functions share CopyKept, which steps by whole characters and asks Kept
 * about each; GatewayText walks on its own because JSON allows fewer second bytes.
 */
#include "core/gbk_text.h"

#include <cstring>
#include <string>

void RemoveSpaces(char* text) {
    char* to = text;
    // Going byte by byte is enough here: GBK second bytes start at 0x40, so a space is never half
    // a character.
    for (const char* from = text; *from != '\0'; ++from) {
        if (*from != ' ') *to++ = *from;
    }
    *to = '\0';
}

size_t GbkCharLength(const char* p) {
    if (*p == '\0') return 0;
    const unsigned char lead = static_cast<unsigned char>(*p);
    return lead >= 0x81 && lead <= 0xFE && p[1] != '\0' ? 2 : 1;
}

namespace {
bool IsGbkLead(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

// A JSON escape doubles the backslash, and its first half would complete the character.
bool CompletesInJson(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E && byte != '\\') || (byte >= 0x80 && byte <= 0xFE);
}
}  // namespace

std::string GatewayText(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char byte = static_cast<unsigned char>(*p);
        if (!IsGbkLead(byte)) {
            out += *p;
        } else if (CompletesInJson(static_cast<unsigned char>(p[1]))) {
            // The terminating NUL does not complete a character either, so p never steps past it.
            // When only the lead byte is dropped, the byte after it is examined afresh: 0x81
            // followed by a quote leaves the quote.
            out.append(p, 2);
            ++p;
        }
    }
    return out;
}

namespace {
// What ends the text it stands in for its reader: a control byte always, a bar in a field.
bool Breaks(unsigned char byte, bool barBreaks) {
    return byte < 0x20 || (barBreaks && byte == '|');
}

bool Kept(const char* p, size_t length, bool barBreaks, bool dropSpaces) {
    const unsigned char first = static_cast<unsigned char>(p[0]);
    if (length == 2) return !Breaks(static_cast<unsigned char>(p[1]), barBreaks);
    if (first >= 0x81 && first <= 0xFE) return false;  // a lead byte without its second
    return !Breaks(first, barBreaks) && !(dropSpaces && first == ' ');
}

size_t CopyKept(char* out, size_t size, const char* text, bool barBreaks, bool dropSpaces) {
    if (size == 0) return 0;
    size_t used = 0;
    for (const char* p = text; *p != '\0';) {
        const size_t length = GbkCharLength(p);
        if (Kept(p, length, barBreaks, dropSpaces)) {
            // Keeps one byte for the NUL and stops before a character that would not fit whole:
            // with size 4 and two bytes used, a double-byte character ends the copy.
            if (used + length >= size) break;
            memcpy(out + used, p, length);
            used += length;
        }
        p += length;
    }
    out[used] = '\0';
    return used;
}
}  // namespace

size_t CopyFieldText(char* out, size_t size, const char* text, bool dropSpaces) {
    return CopyKept(out, size, text, true, dropSpaces);
}

size_t CopyLineText(char* out, size_t size, const char* text) {
    return CopyKept(out, size, text, false, false);
}

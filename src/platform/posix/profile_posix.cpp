// INI reads for POSIX, following the rules of the Windows profile functions so that a
// settings file means the same on both systems:
//  - "[name]" opens a section (blanks inside the brackets do not count); names of sections
//    and keys match without regard to case;
//  - "key=value": blanks around the key and the value do not count;
//  - the first section of a name is the one searched, and in it the first key of a name;
//  - a value enclosed in a pair of matching quotes (' or ") loses them;
//  - a missing file, section or key, or a key line without '=', gives the default; a key
//    with an empty value gives an empty text;
//  - integers are the leading number of the text: blanks and a sign allowed, decimal unless
//    it starts with 0x (hexadecimal), 0o (octal) or 0b (binary), lower case only; no
//    digits gives 0, an empty text the default; it wraps like a 32-bit unsigned count.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool ReadFile(const char* path, std::string* content) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return false;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) content->append(chunk, got);
    fclose(file);
    if (content->compare(0, 3, "\xEF\xBB\xBF") == 0) content->erase(0, 3);
    return true;
}

// Finds the raw value of section/key; false when the section or the key is missing or
// the key's line has no '='.
bool FindValue(const std::string& content, const char* section, const char* key,
               std::string* value) {
    bool sectionSeen = false;
    bool inSection = false;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string line = Trim(content.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) continue;
        if (line[0] == '[') {
            size_t close = line.rfind(']');
            if (close != std::string::npos) {
                // Only the first section of a name is searched.
                if (inSection) return false;
                // Blanks inside the brackets do not count: "[ MISINFO ]" is MISINFO.
                std::string name = Trim(line.substr(1, close - 1));
                inSection = !sectionSeen && strcasecmp(name.c_str(), section) == 0;
                sectionSeen = sectionSeen || inSection;
                continue;
            }
        }
        if (!inSection) continue;
        size_t equals = line.find('=');
        std::string name = Trim(line.substr(0, equals));
        if (strcasecmp(name.c_str(), key) != 0) continue;
        if (equals == std::string::npos) return false;
        *value = Trim(line.substr(equals + 1));
        return true;
    }
    return false;
}

std::string StripQuotes(const std::string& value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Value of a digit in bases up to 16; 99 for anything else.
unsigned DigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 99;
}

}  // namespace

size_t PlatformProfileString(const char* section, const char* key, const char* def, char* out,
                             size_t size, const char* path) {
    if (size == 0) return 0;
    std::string content;
    std::string value;
    if (ReadFile(path, &content) && FindValue(content, section, key, &value)) {
        value = StripQuotes(value);
    } else {
        value = Trim(def != nullptr ? def : "");
    }
    size_t length = value.size() < size - 1 ? value.size() : size - 1;
    memcpy(out, value.data(), length);
    out[length] = '\0';
    return length;
}

int PlatformProfileInt(const char* section, const char* key, int def, const char* path) {
    // The system reads integers through a 30-character buffer.
    char text[30];
    if (PlatformProfileString(section, key, "", text, sizeof text, path) == 0) return def;
    const char* p = text;
    while (*p != '\0' && static_cast<unsigned char>(*p) <= ' ') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    unsigned base = 10;
    // Only the lower-case prefixes count, as in the system's reader.
    if (p[0] == '0' && p[1] == 'x') base = 16;
    if (p[0] == '0' && p[1] == 'o') base = 8;
    if (p[0] == '0' && p[1] == 'b') base = 2;
    if (base != 10) p += 2;
    uint32_t total = 0;
    for (unsigned digit; (digit = DigitValue(*p)) < base; ++p) total = total * base + digit;
    if (negative) total = 0u - total;
    return static_cast<int>(total);
}

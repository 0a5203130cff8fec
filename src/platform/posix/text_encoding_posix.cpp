// GBK text for terminals, through iconv.
#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text_encoding.h"

namespace {

// The character set part of a locale name ("zh_CN.GBK@euro" gives "gbk"), lower case
// without dashes or underscores.
std::string CodesetOf(const char* locale) {
    const char* dot = strchr(locale, '.');
    std::string codeset;
    for (const char* c = dot != nullptr ? dot + 1 : ""; *c != '\0' && *c != '@'; ++c) {
        if (*c != '-' && *c != '_') codeset.push_back(static_cast<char>(tolower(*c)));
    }
    return codeset;
}

bool TerminalIsGbk() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* locale = getenv(name);
        if (locale == nullptr || locale[0] == '\0') continue;
        const std::string codeset = CodesetOf(locale);
        return codeset == "gbk" || codeset == "gb2312" || codeset == "gb18030" ||
               codeset == "cp936" || codeset == "euccn";
    }
    return false;
}

}  // namespace

size_t PlatformGbkToTerminalText(const char* gbk, char* out, size_t size) {
    if (size == 0) return 0;
    if (!TerminalIsGbk()) return PlatformGbkToUtf8(gbk, out, size);
    snprintf(out, size, "%s", gbk);
    return strlen(out);
}

size_t PlatformGbkToUtf8(const char* gbk, char* out, size_t size) {
    if (size == 0) return 0;
    iconv_t converter = iconv_open("UTF-8", "GBK");
    size_t written = 0;
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        snprintf(out, size, "%s", gbk);
        return strlen(out);
    }
    char* in = const_cast<char*>(gbk);
    size_t inLeft = strlen(gbk);
    char* to = out;
    size_t outLeft = size - 1;
    while (inLeft > 0 && outLeft > 0) {
        if (iconv(converter, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1)) break;
        // A bad byte right where the buffer is full: the room left is the terminator's.
        if (errno == E2BIG || outLeft == 0) break;
        // A byte that starts no GBK character: show it as '?' and go on after it.
        *to++ = '?';
        --outLeft;
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    written = static_cast<size_t>(to - out);
    out[written] = '\0';
    return written;
}

#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "host_system.h"

namespace {
bool LocaleIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && strcmp(codeset, "UTF-8") == 0;
}
}  // namespace

void StartTerminalText() {
    // The character type only: the system's messages stay in their untranslated ASCII.
    setlocale(LC_CTYPE, "");
}

bool ArgumentsAreUtf8() {
    return LocaleIsUtf8();
}

bool InputIsUtf8() {
    return LocaleIsUtf8();
}

// The words are the bytes typed; nothing converts them on the way.
bool ArgumentIsWhole(size_t /*word*/, const std::string& /*received*/, std::string* /*why*/) {
    return true;
}

std::string LibraryPathFor(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    return "./" + name;
}

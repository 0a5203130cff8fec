// The system's conversion of our GBK text for terminals.
#pragma once

#include <cstddef>

// GBK text as UTF-8, for terminals; bytes that are no GBK come out as '?'. Returns the
// length written (cut to size - 1).
size_t PlatformGbkToUtf8(const char* gbk, char* out, size_t size);

// GBK text in the character set of the terminal the environment names for the programs
// started there (LC_ALL, else LC_CTYPE, else LANG, as a terminal's shell sets them): as it
// is on a GBK terminal, else UTF-8, as above. The host's own locale is left alone. Returns
// the length written (cut to size - 1). POSIX only: the terminal prompts and the message
// box that stands in for a window.
size_t PlatformGbkToTerminalText(const char* gbk, char* out, size_t size);

// How both systems' TLS clients read the files a handshake is made of (the CA file, the
// till's certificate with its key), so that a file that cannot be used is told in the same
// words on both.
#pragma once

#include <cstddef>
#include <string>

// A CA file of every public root is a few hundred kilobytes; a file far bigger is a wrong
// path (a log, a device that never ends), which would be read into memory on every exchange.
constexpr size_t kTlsFileMaxBytes = 1048576;

// Reads the whole file into *bytes; false with *bytes empty and the reason in *reason, as the
// system's C library words it (strerror) or "larger than 1 MB" for more than
// kTlsFileMaxBytes.
bool TlsReadFile(const char* path, std::string* bytes, std::string* reason);

// The two framings of the gateway protocol.
//   requests: mode 0 "%06d" text length, text; mode 1 two bytes big-endian (text length + 2),
//             "HQ", text
//   replies:  mode 0 "%06d" text length, text; mode 1 two bytes big-endian text length, text
#pragma once

#include <cstddef>
#include <string>

namespace gateway_sim {

// Largest request the simulator reads; the till's own buffer holds 4096 bytes.
constexpr size_t kMaxRequestBytes = 65535;

size_t RequestHeaderSize(int mode);

// The count of bytes that follow a request header (for mode 1 the "HQ" marker included);
// false when the header is not one the till can send.
bool RequestFollowingBytes(int mode, const std::string& header, size_t* count);

// The request text from the bytes behind the header; false when the mode-1 marker is
// missing.
bool RequestText(int mode, const std::string& following, std::string* text);

// A reply header announcing `announced` bytes (at most 999999 in mode 0, 65535 in mode 1).
std::string ReplyHeader(int mode, size_t announced);

std::string ReplyFrame(int mode, const std::string& text);

}  // namespace gateway_sim

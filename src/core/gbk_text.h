// Copies of GBK text that keep what its reader takes as one field, one printed line or one
// JSON value of the gateway, and never split a character.
#pragma once

#include <cstddef>
#include <string>

// Removes every space character (0x20) in place.
void RemoveSpaces(char* text);

// Bytes of the GBK character at p: 2 for a lead byte (0x81 to 0xFE) with a byte after
// it, else 1 (0 at the terminating NUL).
size_t GbkCharLength(const char* p);

// Copies text into out (size bytes, always NUL-terminated) keeping only what may stand
// inside one field of a '|'-separated line: no '|' and no byte below 0x20. A double-byte
// character that holds one goes whole, and so does a lead byte with nothing after it (the
// reader would take the separator as its second byte). Characters are never split; with
// dropSpaces the spaces go too. Returns the length of the copy.
size_t CopyFieldText(char* out, size_t size, const char* text, bool dropSpaces);

// The same for a value in one printed line: no byte below 0x20 (a receipt printer takes
// them as commands, a line end would start a line of its own) and no lead byte that a
// control byte or the end would complete; bars and blanks stay. Returns the length.
size_t CopyLineText(char* out, size_t size, const char* text);

// A value for a JSON string of the gateway's request, which the gateway may decode as GBK
// before it parses the JSON: a lead byte (0x81 to 0xFE) stays only with a second byte that
// makes a character with it and that the JSON carries as it is (0x40 to 0x7E but the
// backslash, 0x80 to 0xFE); any other lead byte goes. Left in, the decoder would take the
// quote or the backslash of an escape (or the byte behind a blank that the request loses)
// as its second byte. Every other byte stays.
std::string GatewayText(const char* text);

// Numbers read from the start of a text, as the host's and the gateway's fields carry them.
#pragma once

// Value of the leading decimal integer as C's atoi reads it: white space skipped, an
// optional sign, digits; a value beyond the int range is held at its limit. 0 when there
// are no digits.
int ReadLeadingInt(const char* text);

// The `size` bytes that `text` writes as 2 x `size` hex digits (either case), with colons
// or blanks between them allowed, as tools print a certificate's digest; false when it
// writes anything else or another number of digits.
bool ReadHexDigest(const char* text, unsigned char* bytes, unsigned size);

// Numbers read from the start of a text, as the host's and the gateway's fields carry them.
#pragma once

// The blanks of C's readers in the C locale (isspace there): space, tab, line feed, carriage
// return, vertical tab and form feed. Every reader of the library's texts, and the trimming
// of a settings line, skips these and no others, whatever locale the host has set.
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Value of the leading decimal integer as C's atoi reads it: white space skipped, an
// optional sign, digits; a value beyond the int range is held at its limit. 0 when there
// are no digits.
int ReadLeadingInt(const char* text);

// The value of a hex digit of either case ('7' 7, 'b' and 'B' 11), -1 for any other
// character.
int HexDigitValue(char c);

// The `size` bytes that `text` writes as 2 x `size` hex digits (either case), with colons
// or blanks between them allowed, as tools print a certificate's digest; false when it
// writes anything else or another number of digits.
bool ReadHexDigest(const char* text, unsigned char* bytes, unsigned size);

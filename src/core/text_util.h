// Small text helpers shared by the request and response strings, the log and the history.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

// Removes every space character (0x20) in place.
void RemoveSpaces(char* text);

// Value of the longest leading part of text that reads as a decimal number: blanks
// skipped, optional sign, digits, optional fraction and exponent; 0 when there is none.
// Hexadecimal, "inf" and "nan" do not count as numbers here.
double ReadLeadingNumber(const char* text);

// Value of the leading decimal integer as C's atoi reads it: white space skipped, an
// optional sign, digits; a value beyond the int range is held at its limit. 0 when there
// are no digits.
int ReadLeadingInt(const char* text);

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

// The one rounding of money: whole cents of an amount in yuan, the amount times 100 rounded
// to the nearest whole number, a half to the even one (as printf's "%.f" rounds the product:
// 0.125 yuan is 12 cents), never a negative zero. Every amount that the library shows in
// cents or in yuan with two decimals (to the host, the gateway, on a receipt, the settlement,
// the PIN pad's slip, in the history) is these cents.
double YuanToCents(double yuan);

// The amount in yuan of those whole cents, for the texts in yuan with two decimals: "%.2f"
// of it shows exactly the cents of YuanToCents. An amount too large to count in cents is
// given back as it is.
double RoundToCents(double yuan);

// A value for a JSON string of the gateway's request, which the gateway may decode as GBK
// before it parses the JSON: a lead byte (0x81 to 0xFE) stays only with a second byte that
// makes a character with it and that the JSON carries as it is (0x40 to 0x7E but the
// backslash, 0x80 to 0xFE); any other lead byte goes. Left in, the decoder would take the
// quote or the backslash of an escape (or the byte behind a blank that the request loses)
// as its second byte. Every other byte stays.
std::string GatewayText(const char* text);

// Amount in yuan as twelve digits of cents ("%012.f" of YuanToCents). An amount that does
// not fit the twelve characters gives twelve zeros and false.
bool FormatCents12(double yuan, char (&out)[13]);

// Whether an amount in yuan fits the twelve characters of a response amount.
bool FitsCents12(double yuan);

// Current local time by a strftime format ("%Y%m%d", "%H%M%S", "%j").
void GetTimeString(char* buffer, size_t size, const char* format);

// 20 characters: day of year, date, time, and the last three digits of the system time
// counted in milliseconds since 1601.
void MakeSerialNo(char (&buffer)[21]);

// Copy of text in which every occurrence of secret, overlapping ones included, shows only
// its first and last four characters (the rest as '*'); a secret of eight characters or
// fewer is starred whole. The copy is cut to size - 1 bytes.
void MaskSecret(const char* text, const char* secret, char* out, size_t size);

// The printf-formatted text, whole and NUL-terminated, however long; `args` is left as it
// was given.
std::vector<char> FormatText(const char* format, va_list args);

// Appends the text as the library's text files hold it on disk: each "\n" as the system's
// text line end (kTextLineEnd), every other byte unchanged.
void AppendTextForDisk(std::string* out, const char* text, size_t length);

// The text of a file's bytes as AppendTextForDisk wrote them: each kTextLineEnd back to
// "\n", every other byte unchanged.
std::string TextFromDisk(const std::string& bytes);

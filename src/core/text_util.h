// Small text helpers shared by the request and response strings, the log and the history.
#pragma once

#include <cstddef>

// Removes every space character (0x20) in place.
void RemoveSpaces(char* text);

// Value of the longest leading part of text that reads as a decimal number: blanks
// skipped, optional sign, digits, optional fraction and exponent; 0 when there is none.
// Hexadecimal, "inf" and "nan" do not count as numbers here.
double ReadLeadingNumber(const char* text);

// Value of the leading decimal digits (after an optional sign), clamped to +-1000000000.
int ReadLeadingInt(const char* text);

// Amount in yuan as twelve digits of cents ("%012.f"). An amount that does not fit the
// twelve characters gives twelve zeros and false.
bool FormatCents12(double yuan, char (&out)[13]);

// Whether an amount in yuan fits the twelve characters of a response amount.
bool FitsCents12(double yuan);

// Current local time by a strftime format ("%Y%m%d", "%H%M%S", "%j").
void GetTimeString(char* buffer, size_t size, const char* format);

// 20 characters: day of year, date, time, and the last three digits of the system time
// counted in milliseconds since 1601.
void MakeSerialNo(char (&buffer)[21]);

// Copy of text in which every occurrence of secret shows only its first and last four
// characters (the rest as '*'); a secret of eight characters or fewer is starred whole.
// The copy is cut to size - 1 bytes.
void MaskSecret(const char* text, const char* secret, char* out, size_t size);

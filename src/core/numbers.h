// Numbers read from the start of a text, as the host's and the gateway's fields carry them.
#pragma once

// Value of the longest leading part of text that reads as a decimal number: blanks
// skipped, optional sign, digits, optional fraction and exponent; 0 when there is none.
// Hexadecimal, "inf" and "nan" do not count as numbers here.
double ReadLeadingNumber(const char* text);

// Value of the leading decimal integer as C's atoi reads it: white space skipped, an
// optional sign, digits; a value beyond the int range is held at its limit. 0 when there
// are no digits.
int ReadLeadingInt(const char* text);

// Numbers read from the start of a text, as the host's and the gateway's fields carry them.
#pragma once

// Value of the leading decimal integer as C's atoi reads it: white space skipped, an
// optional sign, digits; a value beyond the int range is held at its limit. 0 when there
// are no digits.
int ReadLeadingInt(const char* text);

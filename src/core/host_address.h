// The two forms a gateway address of the settings may take. Each is told from the other by
// its text alone, so that no text is read as an address it does not write out.
#pragma once

// Four decimal numbers of 0 to 255 with a dot between each, written as they are meant:
// no leading zeros (the system's reader takes "010" as octal 8), no blanks, nothing else.
bool IsDottedIpv4(const char* text);

// A host name for the system's resolver: labels of letters, digits and '-' (neither first
// nor last in a label), 1 to 63 characters each, joined by dots, at most 253 characters;
// the last label starts with a letter, so that no name can be taken for a number.
bool IsHostName(const char* text);

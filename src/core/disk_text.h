// Text as the library's text files hold it on disk, with the system's line ends.
#pragma once

#include <cstddef>
#include <string>

// Appends the text as the library's text files hold it on disk: each "\n" as the system's
// text line end (kTextLineEnd), every other byte unchanged.
void AppendTextForDisk(std::string* out, const char* text, size_t length);

// The text of a file's bytes as AppendTextForDisk wrote them: each kTextLineEnd back to
// "\n", every other byte unchanged.
std::string TextFromDisk(const std::string& bytes);

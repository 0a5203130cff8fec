// Data kept at rest that only this system account may read: on Windows the system's data
// protection for the current user (a copy of the bytes on another machine or under another
// account cannot be turned back); on POSIX the bytes stay as they are, and the file that
// holds them is readable by its owner only (PlatformReplaceFileDurably).
#pragma once

#include <string>

// The protected form of `plain`; false when the system refused.
bool PlatformProtectData(const std::string& plain, std::string* sealed);

// The plain bytes back; false when they cannot be (altered, or sealed for another user or
// machine).
bool PlatformUnprotectData(const std::string& sealed, std::string* plain);

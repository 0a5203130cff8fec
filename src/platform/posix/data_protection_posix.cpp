#include "platform/data_protection.h"

// The file's mode (0600) is the protection here: the bytes go as they are.
bool PlatformProtectData(const std::string& plain, std::string* sealed) {
    *sealed = plain;
    return true;
}

bool PlatformUnprotectData(const std::string& sealed, std::string* plain) {
    *plain = sealed;
    return true;
}

// The port names of the settings as Win32 device names: COMn by its device path, PRN by
// its name.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/port_devices.h"

namespace {

// "COM" and a port number, as the cashier names the port ("COM12", "com3").
bool IsComPortName(const char* name) {
    if (strncasecmp(name, "COM", 3) != 0 || name[3] < '1' || name[3] > '9') return false;
    for (const char* p = name + 4; *p != '\0'; ++p) {
        if (isdigit(static_cast<unsigned char>(*p)) == 0) return false;
    }
    return true;
}

}  // namespace

const char* const kDeviceMapSection = nullptr;

// The bare names COM1 to COM9 are DOS device names; COM10 and above, where USB serial
// adapters usually land, open only as device paths ("\\.\COM12"), which serve every port.
void PlatformDevicePath(const char* name, const char*, char* out, size_t size) {
    snprintf(out, size, IsComPortName(name) ? "\\\\.\\%s" : "%s", name);
}

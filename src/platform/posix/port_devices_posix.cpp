// The port names of the settings as POSIX device paths.
#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "platform/port_devices.h"

const char* const kDeviceMapSection = "PosixDevices";

void PlatformDevicePath(const char* name, const char* mapped, char* out, size_t size) {
    if (mapped != nullptr) {
        snprintf(out, size, "%s", mapped);
    } else if (strcasecmp(name, "PRN") == 0) {
        snprintf(out, size, "/dev/lp0");
    } else if (strncasecmp(name, "COM", 3) == 0 && atoi(name + 3) > 0) {
        snprintf(out, size, "/dev/ttyS%d", atoi(name + 3) - 1);
    } else {
        snprintf(out, size, "%s", name);
    }
}

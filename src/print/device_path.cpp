#include "print/device_path.h"

#include <string>

#include "core/module_path.h"
#include "core/profile.h"
#include "platform/platform.h"

void DevicePathFor(const char* portName, char* out, size_t size) {
    std::string mapped;
    bool found = false;
    if (kDeviceMapSection != nullptr) {
        char settings[300];
        FormatModuleFilePath(settings, sizeof settings, "mis.ini");
        ParsedProfile profile;
        profile.Load(settings);
        found = profile.Find(kDeviceMapSection, portName, &mapped);
    }
    PlatformDevicePath(portName, found ? mapped.c_str() : nullptr, out, size);
}

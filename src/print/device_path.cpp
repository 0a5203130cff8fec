#include "print/device_path.h"

#include <string>

#include "core/settings.h"
#include "platform/platform.h"

void DevicePathFor(const char* portName, char* out, size_t size) {
    std::string mapped;
    const bool found = MappedDevice(portName, &mapped);
    PlatformDevicePath(portName, found ? mapped.c_str() : nullptr, out, size);
}

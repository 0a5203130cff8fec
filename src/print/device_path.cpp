/*
 * Turns a port name into a device path, handing PlatformDevicePath the mapped name, or null when
 * the settings have none.
 */
#include "print/device_path.h"

#include <string>

#include "core/log.h"
#include "core/settings.h"
#include "platform/port_devices.h"

void DevicePathFor(const char* portName, char* out, size_t size) {
    std::string mapped;
    const bool found = MappedDevice(portName, &mapped);
    // A cut device name would open another device.
    if (found && mapped.size() >= size) {
        WRITE_LOG("device of %s in [%s] is longer than %u characters: not opened", portName,
                  kDeviceMapSection, static_cast<unsigned>(size - 1));
        // The function returns nothing, so an empty path is what shows the failure.
        if (size > 0) out[0] = '\0';
        return;
    }
    PlatformDevicePath(portName, found ? mapped.c_str() : nullptr, out, size);
}

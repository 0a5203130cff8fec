// The device behind a port name of the settings ("COM2", "PRN") on this system: the one the
// settings file in use maps it to, else the system's own (PlatformDevicePath).
#pragma once

#include <cstddef>

void DevicePathFor(const char* portName, char* out, size_t size);

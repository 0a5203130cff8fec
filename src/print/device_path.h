// The device behind a port name of the settings ("COM2", "PRN") on this system.
#pragma once

#include <cstddef>

void DevicePathFor(const char* portName, char* out, size_t size);

// Serial devices, opened for writing; the device behind a port name of the settings is
// port_devices.h's.
#pragma once

#include <cstddef>
#include <cstdint>

using SerialHandle = intptr_t;
constexpr SerialHandle kInvalidSerial = -1;

// Opens a serial device for synchronous writing: the baud rate, 8 data bits, no parity,
// 1 stop bit, DTR on, the total read time-out; bytes go out unchanged. Settings the device
// refuses are left as they are (a plain file opens too). kInvalidSerial when it cannot be
// opened.
SerialHandle PlatformSerialOpen(const char* path, unsigned baudRate, unsigned readTimeoutMs);
// Writes the whole block; false when the system reports a failure or wrote only part of it.
bool PlatformSerialWrite(SerialHandle port, const void* bytes, size_t size);
void PlatformSerialClose(SerialHandle port);

// The devices behind the port names of the settings: the serial ports (COMn) and the
// printer port (PRN).
#pragma once

#include <cstddef>

// The section of the settings file that names the device behind a port name on this system
// (COM2=/dev/ttyUSB0, PRN=/dev/usb/lp0): "PosixDevices" on POSIX, nullptr on Windows, which
// has names of its own for them.
extern const char* const kDeviceMapSection;

// The device that a port name of the settings ("COM2", "PRN") stands for. Windows opens
// COMn by its device path "\\.\COMn" (COM10 and above have no other) and any other name as
// it is. POSIX takes `mapped`, the value of the name in kDeviceMapSection (nullptr when the
// settings name none), else /dev/ttyS<n-1> for COMn and /dev/lp0 for PRN.
void PlatformDevicePath(const char* name, const char* mapped, char* out, size_t size);

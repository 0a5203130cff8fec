// Serial devices on Win32: COMn by its device path, PRN by its name.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/port_devices.h"
#include "platform/serial_port.h"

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

// Share mode 0 keeps the port exclusive: a second open fails until PlatformSerialClose.
SerialHandle PlatformSerialOpen(const char* path, unsigned baudRate, unsigned readTimeoutMs) {
    HANDLE port =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return kInvalidSerial;
    // Whatever the device refuses stays as it is; the writes still go out.
    COMMPROP properties{};
    GetCommProperties(port, &properties);
    DCB state{};
    state.DCBlength = sizeof state;
    // The present settings are read first, so that the fields not set below, such as flow control,
    // keep the device's values.
    GetCommState(port, &state);
    state.BaudRate = baudRate;
    state.fDtrControl = DTR_CONTROL_ENABLE;
    state.ByteSize = 8;
    state.Parity = NOPARITY;
    state.StopBits = ONESTOPBIT;
    SetCommState(port, &state);
    COMMTIMEOUTS timeouts{};
    GetCommTimeouts(port, &timeouts);
    // Only the constant part of the read timeout changes. The driver's interval and per-byte
    // values stay and still take part in how long a read waits.
    timeouts.ReadTotalTimeoutConstant = readTimeoutMs;
    SetCommTimeouts(port, &timeouts);
    return reinterpret_cast<SerialHandle>(port);
}

bool PlatformSerialWrite(SerialHandle port, const void* bytes, size_t size) {
    DWORD written = 0;
    // A port whose write time-out ran out, or a file that took no more, reports success
    // with fewer bytes written: the printer did not get the block.
    return WriteFile(reinterpret_cast<HANDLE>(port), bytes, static_cast<DWORD>(size), &written,
                     nullptr) != FALSE &&
           written == size;
}

void PlatformSerialClose(SerialHandle port) {
    if (port != kInvalidSerial) CloseHandle(reinterpret_cast<HANDLE>(port));
}

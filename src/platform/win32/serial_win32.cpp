// Serial devices on Win32: COMn and PRN are opened by their names.
#include <windows.h>

#include <cstdio>

#include "platform/port_devices.h"
#include "platform/serial_port.h"

const char* const kDeviceMapSection = nullptr;

// The name itself is what CreateFileA opens, so the second parameter is not needed here. A name
// that does not fit is cut to size.
void PlatformDevicePath(const char* name, const char*, char* out, size_t size) {
    snprintf(out, size, "%s", name);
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

// The result is that of WriteFile. The count is taken because WriteFile demands a place for it
// when no OVERLAPPED is given.
bool PlatformSerialWrite(SerialHandle port, const void* bytes, size_t size) {
    DWORD written = 0;
    return WriteFile(reinterpret_cast<HANDLE>(port), bytes, static_cast<DWORD>(size), &written,
                     nullptr) != FALSE;
}

void PlatformSerialClose(SerialHandle port) {
    if (port != kInvalidSerial) CloseHandle(reinterpret_cast<HANDLE>(port));
}

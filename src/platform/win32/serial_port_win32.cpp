// Serial devices on Win32.
#include <windows.h>

#include "platform/serial_port.h"

SerialHandle PlatformSerialOpen(const char* path, unsigned baudRate, unsigned readTimeoutMs) {
    HANDLE port =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return kInvalidSerial;
    // Whatever the device refuses stays as it is; the writes still go out.
    COMMPROP properties{};
    GetCommProperties(port, &properties);
    DCB state{};
    state.DCBlength = sizeof state;
    GetCommState(port, &state);
    state.BaudRate = baudRate;
    state.fDtrControl = DTR_CONTROL_ENABLE;
    state.ByteSize = 8;
    state.Parity = NOPARITY;
    state.StopBits = ONESTOPBIT;
    SetCommState(port, &state);
    COMMTIMEOUTS timeouts{};
    GetCommTimeouts(port, &timeouts);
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

#include "print/serial_printer.h"

#include <cstring>

#include "core/log.h"
#include "platform/files.h"
#include "platform/serial_port.h"
#include "print/device_path.h"

namespace {
// The one port of the process; the receipt path opens and closes it around every copy.
SerialHandle g_hCom = kInvalidSerial;
}  // namespace

int OpenCom(const char* portName, int baudRate, int readTimeoutSeconds) {
    // No name (a setting that did not fit, a device map too long) is no device to try.
    if (portName[0] == '\0') return -1;
    char device[kPathMax];
    DevicePathFor(portName, device, sizeof device);
    if (device[0] == '\0') return -1;
    const unsigned timeoutMs =
        readTimeoutSeconds > 0 ? static_cast<unsigned>(readTimeoutSeconds) * 1000u : 0u;
    g_hCom = PlatformSerialOpen(device, static_cast<unsigned>(baudRate), timeoutMs);
    return g_hCom == kInvalidSerial ? -1 : 0;
}

int WriteCom(const void* bytes, size_t length) {
    if (g_hCom == kInvalidSerial || !PlatformSerialWrite(g_hCom, bytes, length)) {
        WRITE_LOG("Send Fail");
        return -1;
    }
    return 0;
}

int WriteComStr(const char* text) {
    if (g_hCom == kInvalidSerial) return -1;
    return PlatformSerialWrite(g_hCom, text, strlen(text)) ? 0 : -1;
}

void CloseCom() {
    if (g_hCom == kInvalidSerial) return;
    PlatformSerialClose(g_hCom);
    g_hCom = kInvalidSerial;
}

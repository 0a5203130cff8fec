// What the receipt and the settlement share: the print files, the copies by g_iPrintType,
// the output devices by g_iPrintFlag and the printer port.
#pragma once

#include <cstddef>

// g_iPrintFlag.
enum PrintDevice {
    kDeviceSerialPrinter = 1,
    kDevicePinpad = 2,
    kDevicePrinterPort = 3,
    kDeviceDefaultPrinter = 4,
};

// Copies written into a print file: 3 for g_iPrintType 1, 2 for 2 to 5, else 1.
int PrintFileCopies();

// Size of a file in bytes (0 when it does not exist): where this call's output begins.
long FileSizeOf(const char* path);

// Sends the print file's bytes from `from` on, unchanged, to the printer port (the device
// of "PRN"). No command interpreter is involved.
void SendToPrinterPort(const char* path, long from);

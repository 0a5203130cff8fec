// What the receipt and the settlement share: the print files, the copies by iPrintType,
// the output devices by iPrintFlag and the printer port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/scoped_file.h"

// MisSettings::iPrintFlag.
enum PrintDevice {
    kDeviceSerialPrinter = 1,
    kDevicePinpad = 2,
    kDevicePrinterPort = 3,
    kDeviceDefaultPrinter = 4,
};

// Copies written into a print file: 3 for iPrintType 1, 2 for 2 to 5, else 1.
int PrintFileCopies(int printType);

// The print files are binary files whose lines end as the system's text files do: their
// line ends are made here and nowhere else, so that the byte offsets below are offsets in
// what was written. Writes the text to a print file opened in binary mode, each "\n" as
// the system's text line end.
void PutPrintText(FILE* file, const char* text);
void PrintFormatted(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Size of a file in bytes (0 when it does not exist): where this call's output begins. The
// offsets in print files are 64-bit: an appended one may pass 2 GB.
int64_t FileSizeOf(const char* path);

// The print file's bytes from `from` on, as they are on disk; false when the file cannot be
// opened or positioned there.
bool ReadPrintFileFrom(const char* path, int64_t from, std::string* bytes);

// Sends the print file's bytes from `from` on, unchanged, to the printer port (the device
// of "PRN"). No command interpreter is involved.
void SendToPrinterPort(const char* path, int64_t from);

// Closes a print file that has been written; false (logged as the print file failing) when
// a write or the close failed: what it holds is cut short, and no device may get it.
bool ClosePrintFile(ScopedFile* file);

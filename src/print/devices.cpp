/*
 * Turns text into the bytes of a binary print file and carries those bytes on to the printer port.
 * PutPrintText and PrintFormatted write while the file is open; ClosePrintFile must follow before
 * SendToPrinterPort, which opens the file again by its path. Nothing is kept between calls.
 */
#include "print/devices.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/disk_text.h"
#include "core/format_text.h"
#include "core/log.h"
#include "core/scoped_file.h"
#include "core/settings.h"
#include "platform/files.h"
#include "print/device_path.h"

int PrintFileCopies(int printType) {
    if (printType == 1) return 3;
    return printType >= 2 && printType <= 5 ? 2 : 1;
}

void PutPrintText(FILE* file, const char* text) {
    // The result of the write is not looked at here: a failure shows when ClosePrintFile closes
    // the stream.
    std::string bytes;
    AppendTextForDisk(&bytes, text, strlen(text));
    fwrite(bytes.data(), 1, bytes.size(), file);
}

void PrintFormatted(FILE* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::vector<char> text = FormatText(format, args);
    va_end(args);
    PutPrintText(file, text.data());
}

int64_t FileSizeOf(const char* path) {
    const int64_t size = PlatformFileSize(path);
    return size > 0 ? size : 0;
}

bool ReadPrintFileFrom(const char* path, int64_t from, std::string* bytes) {
    bytes->clear();
    const ScopedFile file(path, "rb");
    if (!file || !PlatformSeekFile(file.Get(), from)) return false;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file.Get())) > 0) bytes->append(block, got);
    // Starting exactly at the end of the file gives true with no bytes.
    return true;
}

void SendToPrinterPort(const char* path, int64_t from) {
    std::string bytes;
    // Read whole before the port is opened, so that an unreadable file leaves the port untouched.
    if (!ReadPrintFileFrom(path, from, &bytes)) {
        WRITE_LOG("print file [%s] cannot be read, nothing sent to the printer port", path);
        return;
    }
    char device[kPathMax];
    DevicePathFor("PRN", device, sizeof device);
    const ScopedFile port(device, "ab");
    if (!port) {
        WRITE_LOG("printer port [%s] cannot be opened", device);
        return;
    }
    if (fwrite(bytes.data(), 1, bytes.size(), port.Get()) != bytes.size()) {
        WRITE_LOG("printer port [%s]: write failed", device);
    }
}

bool ClosePrintFile(ScopedFile* file) {
    if (file->Close()) return true;
    WRITE_LOG("写Print.txt出错！");
    return false;
}

#include "print/devices.h"

#include <cstdio>
#include <vector>

#include "core/log.h"
#include "core/scoped_file.h"
#include "core/settings.h"
#include "platform/platform.h"
#include "print/device_path.h"

int PrintFileCopies() {
    if (g_iPrintType == 1) return 3;
    return g_iPrintType >= 2 && g_iPrintType <= 5 ? 2 : 1;
}

long FileSizeOf(const char* path) {
    const ScopedFile file(path, "rb");
    if (!file || fseek(file.Get(), 0, SEEK_END) != 0) return 0;
    const long size = ftell(file.Get());
    return size > 0 ? size : 0;
}

void SendToPrinterPort(const char* path, long from) {
    std::vector<char> bytes;
    {
        const ScopedFile file(path, "rb");
        if (!file || fseek(file.Get(), from, SEEK_SET) != 0) {
            WRITE_LOG("print file [%s] cannot be read, nothing sent to the printer port", path);
            return;
        }
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, file.Get())) > 0) {
            bytes.insert(bytes.end(), block, block + got);
        }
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

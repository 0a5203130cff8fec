// The hand-over to the PIN pad library, which lies beside this library and talks to the
// PIN pad over its serial port.
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/module_path.h"
#include "core/operator_message.h"
#include "core/settings.h"
#include "pinpad/pin_print.h"
#include "pinpad/pinpad_frame.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/libraries.h"
#include "platform/message_box.h"

namespace {

using TavinComEntry = int(TAVIN_PINPAD_CALL*)(const char* port, int baudRate, int reserved,
                                              unsigned char* buffer, int* length);

constexpr int kDefaultPinpadBaud = 115200;

// The library and, while it is loaded, the resources looked up in it; both given back on
// every way out.
class PinpadLibrary {
public:
    // An empty path (one that could not be formed) loads nothing.
    explicit PinpadLibrary(const char* path)
        : library_(path[0] != '\0' ? PlatformLoadLibraryAt(path) : nullptr) {
        if (library_ != nullptr) previousResources_ = PlatformSetResourceModule(library_);
    }
    ~PinpadLibrary() {
        if (library_ == nullptr) return;
        PlatformSetResourceModule(previousResources_);
        PlatformFreeLibrary(library_);
    }
    PinpadLibrary(const PinpadLibrary&) = delete;
    PinpadLibrary& operator=(const PinpadLibrary&) = delete;

    bool Loaded() const { return library_ != nullptr; }
    TavinComEntry Entry() const {
        return reinterpret_cast<TavinComEntry>(PlatformLibrarySymbol(library_, "TavinCom"));
    }

private:
    void* library_;
    void* previousResources_ = nullptr;
};

}  // namespace

int getPin_pax(PinPrintRecord* print, const MisSettings& settings, const char* folder) {
    WRITE_LOG("Proc getPin_pax Start...");
    WRITE_LOG("TransType = [%d]", print->TransType);
    WRITE_LOG("打印中请稍候...");
    unsigned char buffer[kPinpadBufferSize] = {0};
    const int frameLength =
        FramePinpadMessage(print->Message, print->MessageLength, buffer, sizeof buffer);
    if (frameLength < 0) {
        WRITE_LOG("print message of %d bytes does not fit the PIN pad buffer",
                  print->MessageLength);
        return -1;
    }
    WRITE_LOG("SendToPinpad:");
    WRITE_LOG_HEX(buffer, frameLength);

    // A port name of the file that did not fit names no port: the PIN pad library would
    // take whatever it makes of an empty one.
    if (settings.PINPAD_COM[0] == '\0') {
        WRITE_LOG("PINPAD_COM names no port: nothing is sent to the PIN pad");
        WRITE_LOG("getPin_pax End Err...");
        return -1;
    }
    char path[kPathMax];
    if (!FormatFilePath(path, sizeof path, folder, kPinpadLibraryFileName)) {
        WRITE_LOG("%s beside [%s]: no path can be formed", kPinpadLibraryFileName, folder);
    }
    int result = 0;
    int length = frameLength;
    {
        const PinpadLibrary library(path);
        if (!library.Loaded()) {
            ShowMessageBox("加载动态库TavinCom.dll失败!", kMessageBoxCaption, kMbOk);
            return -1;
        }
        const TavinComEntry entry = library.Entry();
        if (entry == nullptr) {
            ShowMessageBox("动态库无此函数!", kMessageBoxCaption, kMbOk);
            return -1;
        }
        WRITE_LOG("AAAAAA");
        const int baud =
            settings.PINPAD_BRAD_RATE == 0 ? kDefaultPinpadBaud : settings.PINPAD_BRAD_RATE;
        result = entry(settings.PINPAD_COM, baud, 0, buffer, &length);
        if (result != 0) {
            WRITE_LOG("getPin_pax End Err...");
            return result;
        }
    }
    // What the library left cannot be longer than its buffer.
    if (length < 0) length = 0;
    if (length > static_cast<int>(sizeof buffer)) length = static_cast<int>(sizeof buffer);
    WRITE_LOG("nLength = [%d]", length);
    WRITE_LOG_HEX(buffer, length);
    PlatformSleepMs(500);
    WRITE_LOG("getPin_pax End OK...");
    return 0;
}

#include "print/print.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/disk_text.h"
#include "core/log.h"
#include "core/operator_message.h"
#include "core/scoped_file.h"
#include "core/settings.h"
#include "pinpad/pin_print.h"
#include "platform/clock.h"
#include "platform/default_printer.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "print/devices.h"
#include "print/receipt.h"
#include "print/serial_printer.h"

namespace {

constexpr unsigned kCopyPauseMs = 3000;

// Writes the copies; *from is where this call's bytes begin in the file. -1 (logged) when
// the file cannot be opened or its writes fail: a file cut short is printed nowhere.
int WriteReceiptCopies(const PrintCall& call, const char* path, int64_t* from) {
    const bool append = call.settings.APPEND_BILL == 1;
    *from = append ? FileSizeOf(path) : 0;
    ScopedFile file(path, append ? "ab" : "wb");
    if (!file) {
        WRITE_LOG("写Print.txt出错！");
        return -1;
    }
    // The copies are alike: the receipt is formatted once and written as often as asked.
    const std::string receipt = ReceiptFileText(call);
    for (int copy = 0; copy < PrintFileCopies(call.settings.iPrintType); ++copy) {
        fwrite(receipt.data(), 1, receipt.size(), file.Get());
        PutPrintText(file.Get(), call.settings.CUTPAPER);
        PutPrintText(file.Get(), "\n");
    }
    return ClosePrintFile(&file) ? 0 : -1;
}

// The lines as a text-mode read into 256 bytes hands them over: at most 255 bytes each, the
// line end back to "\n".
void PrintLines(DefaultPrinter* printer, const std::string& bytes) {
    constexpr size_t kLineMax = 255;
    const std::string text = TextFromDisk(bytes);
    int index = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const size_t line = (end == std::string::npos ? text.size() : end + 1) - at;
        // A 600-byte line goes out as pieces of 255, 255 and 90 bytes, each with its own index. As
        // at is below the size, length is at least 1 and the loop moves on.
        const size_t length = line < kLineMax ? line : kLineMax;
        PlatformPrinterTextLine(printer, index++, text.data() + at, length);
        at += length;
    }
}

void SerialLine(const char* line, void*) {
    WriteComStr(line);
}

void PrintSerialCopies(const PrintCall& call) {
    auto copyThenPause = [&call](int copyKind) {
        ComPrintReceipt(call, copyKind);
        PlatformSleepMs(kCopyPauseMs);
    };
    switch (call.settings.iPrintType) {
        case 2:
        case 4: copyThenPause(kMerchantCopy); break;
        case 3:
            copyThenPause(kBankCopy);
            copyThenPause(kMerchantCopy);
            break;
        default: break;
    }
    ComPrintReceipt(call, kCardholderCopy);
}

// The receipt's print file; false (logged) when the path cannot be formed whole.
bool ReceiptFilePath(const MisSettings& settings, char (&path)[kPathMax]) {
    if (FormatPrintFilePath(settings, path, sizeof path, settings.PRTPRINT)) return true;
    WRITE_LOG("print file [%s] in [%s]: path too long, nothing printed", settings.PRTPRINT,
              settings.PRINTFILEPATH);
    return false;
}

}  // namespace

int PrintTrans(const PrintCall& call) {
    WRITE_LOG("开始打印！！！");
    char path[kPathMax];
    if (!ReceiptFilePath(call.settings, path)) return 0;
    WRITE_LOG("PrintFile[%s]", path);
    int64_t from = 0;
    const bool written = WriteReceiptCopies(call, path, &from) == 0;

    switch (call.settings.iPrintFlag) {
        case kDeviceSerialPrinter: PrintSerialCopies(call); break;
        case kDevicePinpad: PinpadPrint(&call.record, call.settings, call.folder); break;
        case kDevicePrinterPort:
            // Only what this call wrote: an appended print file holds the day's receipts.
            if (written) SendToPrinterPort(path, from);
            break;
        case kDeviceDefaultPrinter:
            WRITE_LOG("PrintFile[%s]", path);
            GdiPrintFile(path, written ? from : FileSizeOf(path));
            break;
        default: break;
    }
    return 0;
}

int ComPrintReceipt(const PrintCall& call, int copyKind) {
    CloseCom();
    const MisSettings& settings = call.settings;
    // A baud rate of 0 would leave the line unusable.
    const int baud = settings.QRPRINT_BRAD_RATE == 0 ? 1200 : settings.QRPRINT_BRAD_RATE;
    if (OpenCom(settings.QRPRINT_COM, baud, 30) != 0) {
        WRITE_LOG("串口初始化错误");
        return -1;
    }
    static const unsigned char kInitialise[] = {0x1B, 0x40};
    static const unsigned char kNormalMode[] = {0x1B, 0x21, 0x00};
    static const unsigned char kFeed16[] = {0x1B, 0x4A, 0x10};
    for (int i = 0; i < 3; ++i) WriteCom(kInitialise, sizeof kInitialise);
    WriteCom(kNormalMode, sizeof kNormalMode);
    WriteCom(kFeed16, sizeof kFeed16);
    FormatSerialReceipt(call, copyKind, SerialLine, nullptr);
    WriteComStr("\x1B\x6D");
    CloseCom();
    return 0;
}

int GdiPrintFile(const char* path, int64_t from) {
    PrinterOpenResult opened = kPrinterNone;
    DefaultPrinter* printer = PlatformDefaultPrinterOpen(&opened);
    if (opened == kPrinterNone) {
        WRITE_LOG("no default printer, nothing printed");
        return 0;
    }
    if (opened == kPrinterCannotOpen) {
        ShowMessageBox("没有默认打印机,或者没有安装打印机!", kMessageBoxCaption, kMbOk);
        return 0;
    }
    if (!PlatformPrinterStartDocument(printer, "printer")) {
        PlatformPrinterClose(printer);
        return 0;
    }
    std::string bytes;
    if (!ReadPrintFileFrom(path, from, &bytes)) {
        ShowMessageBox("打开打印文件失败", kMessageBoxCaption, kMbOk);
    } else {
        PrintLines(printer, bytes);
    }
    char why[256] = "";
    if (!PlatformPrinterEndDocument(printer, why, sizeof why)) {
        WRITE_LOG("default printer: nothing printed, %s", why);
    }
    PlatformPrinterClose(printer);
    return 0;
}

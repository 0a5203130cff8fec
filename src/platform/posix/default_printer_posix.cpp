// The default printer through CUPS: the default destination, one text job of UTF-8 (the
// print file is GBK).
#include <cups/cups.h>

#include <string>

#include "platform/default_printer.h"
#include "platform/text_encoding.h"

// Gathers a print job's lines in memory and hands them to CUPS as one document. Opening finds the
// destination, starting creates the job, each line is converted and appended, ending sends the
// whole text under the job's id, and closing frees the destination and the object. The calls need
// that order, since each relies on what the earlier ones left in the struct.
struct DefaultPrinter {
    cups_dest_t* dest = nullptr;
    int job = 0;
    std::string text;
};

DefaultPrinter* PlatformDefaultPrinterOpen(PrinterOpenResult* result) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (dest == nullptr) {
        *result = kPrinterNone;
        return nullptr;
    }
    // The scheduler must know the destination it named as its default.
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (info == nullptr) {
        // No printer object owns the destination yet, so this path frees it itself.
        cupsFreeDests(1, dest);
        *result = kPrinterCannotOpen;
        return nullptr;
    }
    cupsFreeDestInfo(info);
    *result = kPrinterOpened;
    auto* printer = new DefaultPrinter;
    printer->dest = dest;
    return printer;
}

bool PlatformPrinterStartDocument(DefaultPrinter* printer, const char* name) {
    printer->job = cupsCreateJob(CUPS_HTTP_DEFAULT, printer->dest->name, name, 0, nullptr);
    return printer->job > 0;
}

void PlatformPrinterTextLine(DefaultPrinter* printer, int, const char* text, size_t length) {
    const std::string gbk(text, length);
    // Two GBK bytes become at most three in UTF-8: 10 bytes get 15 plus 4 spare, with room for the
    // terminator that the resize then drops.
    std::string utf8(gbk.size() * 3 / 2 + 4, '\0');
    utf8.resize(PlatformGbkToUtf8(gbk.c_str(), &utf8[0], utf8.size()));
    printer->text += utf8;
}

void PlatformPrinterEndDocument(DefaultPrinter* printer) {
    const char* name = printer->dest->name;
    // The final 1 marks the job's last document.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name, printer->job, "printer", CUPS_FORMAT_TEXT, 1) !=
        HTTP_STATUS_CONTINUE) {
        return;
    }
    cupsWriteRequestData(CUPS_HTTP_DEFAULT, printer->text.data(), printer->text.size());
    cupsFinishDocument(CUPS_HTTP_DEFAULT, name);
}

void PlatformPrinterClose(DefaultPrinter* printer) {
    if (printer == nullptr) return;
    cupsFreeDests(1, printer->dest);
    delete printer;
}

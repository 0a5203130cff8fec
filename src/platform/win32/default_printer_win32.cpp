// The default printer through GDI: the profile's "device" entry names it, pages of text
// lines in "Courier New" (GB2312 character set), sized for the printer's resolution.
#include <windows.h>

#include <cstdio>
#include <memory>

#include "platform/default_printer.h"
#include "platform/printer_layout.h"
#include "platform/win32/win32_handles.h"

namespace {
// The next token between commas, as strtok gives it (empty tokens are skipped).
const char* NextToken(char** cursor) {
    char* p = *cursor;
    while (*p == ',') ++p;
    if (*p == '\0') return nullptr;
    char* token = p;
    while (*p != '\0' && *p != ',') ++p;
    if (*p == ',') *p++ = '\0';
    *cursor = p;
    return token;
}
}  // namespace

struct DefaultPrinter {
    explicit DefaultPrinter(HDC created) : dc(created) {}
    // Destroyed in reverse: the font leaves the context before both are deleted.
    ScopedCreatedDc dc;
    ScopedGdiObject<HFONT> font;
    std::unique_ptr<ScopedSelectObject> selected;
    PrinterLayout layout{};
    int page = 0;
    bool pageRefused = false;  // an EndPage or StartPage between two pages failed
};

DefaultPrinter* PlatformDefaultPrinterOpen(PrinterOpenResult* result) {
    char entry[80];
    GetProfileStringA("windows", "device", ",,,", entry, sizeof entry);
    // "device name,driver,port": all three must be there.
    char* cursor = entry;
    const char* device = NextToken(&cursor);
    const char* driver = NextToken(&cursor);
    const char* port = NextToken(&cursor);
    if (device == nullptr || driver == nullptr || port == nullptr) {
        *result = kPrinterNone;
        return nullptr;
    }
    HDC dc = CreateDCA(driver, device, port, nullptr);
    if (dc == nullptr) {
        *result = kPrinterCannotOpen;
        return nullptr;
    }
    *result = kPrinterOpened;
    return new DefaultPrinter(dc);
}

bool PlatformPrinterStartDocument(DefaultPrinter* printer, const char* name) {
    const HDC dc = printer->dc.Get();
    printer->layout =
        DefaultPrinterLayout(GetDeviceCaps(dc, LOGPIXELSY), GetDeviceCaps(dc, VERTRES));
    printer->font.Reset(CreateFontA(printer->layout.fontHeight, printer->layout.fontWidth, 0, 0,
                                    500, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                    "Courier New"));
    DOCINFOA document{};
    document.cbSize = sizeof document;
    document.lpszDocName = name;
    if (StartDocA(dc, &document) <= 0) return false;
    printer->selected = std::make_unique<ScopedSelectObject>(dc, printer->font.Get());
    StartPage(dc);
    SaveDC(dc);
    printer->page = 0;
    return true;
}

namespace {
void NextPage(DefaultPrinter* printer) {
    const HDC dc = printer->dc.Get();
    RestoreDC(dc, -1);
    if (EndPage(dc) <= 0 || StartPage(dc) <= 0) printer->pageRefused = true;
    // Drivers that reset the context at a new page (as Windows 9x did) lose the font there.
    SelectObject(dc, printer->font.Get());
    SaveDC(dc);
    ++printer->page;
}
}  // namespace

void PlatformPrinterTextLine(DefaultPrinter* printer, int index, const char* text, size_t length) {
    const PrinterLinePlace place = PlacePrinterLine(printer->layout, index);
    while (printer->page < place.page) NextPage(printer);
    TextOutA(printer->dc.Get(), printer->layout.left, place.y, text,
             static_cast<int>(PrinterLineDrawnLength(text, length)));
}

bool PlatformPrinterEndDocument(DefaultPrinter* printer, char* why, size_t whySize) {
    const HDC dc = printer->dc.Get();
    RestoreDC(dc, -1);
    const bool pageEnded = EndPage(dc) > 0;
    const bool documentEnded = EndDoc(dc) > 0;
    if (printer->pageRefused || !pageEnded || !documentEnded) {
        snprintf(why, whySize, "the printer refused %s",
                 documentEnded ? "a page" : "the end of the document");
        return false;
    }
    return true;
}

void PlatformPrinterClose(DefaultPrinter* printer) {
    delete printer;
}

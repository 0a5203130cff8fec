#include "platform/printer_layout.h"

namespace {

constexpr int kDesignDotsPerInch = 203;

// A size of the 203-dpi design in dots of the printer, to the nearest dot (exact at 203),
// and never below one dot: a line pitch of 0 would put every line in one place.
int Scaled(int designDots, int dotsPerInch) {
    const long long dots = static_cast<long long>(designDots) * dotsPerInch;
    const auto scaled = static_cast<int>((dots + kDesignDotsPerInch / 2) / kDesignDotsPerInch);
    return scaled > 0 ? scaled : 1;
}

}  // namespace

PrinterLayout DefaultPrinterLayout(int dotsPerInch, int printableHeight) {
    const int dpi = dotsPerInch > 0 ? dotsPerInch : kDesignDotsPerInch;
    PrinterLayout layout{};
    layout.fontHeight = Scaled(25, dpi);
    layout.fontWidth = Scaled(11, dpi);
    layout.left = Scaled(5, dpi);
    layout.top = Scaled(10, dpi);
    layout.pitch = Scaled(25, dpi);
    if (printableHeight > 0) {
        const int fit = (printableHeight - layout.top) / layout.pitch;
        layout.linesPerPage = fit > 0 ? fit : 1;
    }
    return layout;
}

PrinterLinePlace PlacePrinterLine(const PrinterLayout& layout, int index) {
    if (layout.linesPerPage <= 0) return {0, layout.top + layout.pitch * index};
    return {index / layout.linesPerPage, layout.top + layout.pitch * (index % layout.linesPerPage)};
}

size_t PrinterLineDrawnLength(const char* text, size_t length) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    return length;
}

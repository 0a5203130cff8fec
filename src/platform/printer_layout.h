// Where the default printer's lines go. The sizes were chosen for a receipt printer of 203
// dots per inch, where the font is about 3 mm high; a printer of another resolution gets
// them scaled, so that the receipt comes out the same size on paper (an office printer of
// 600 dpi would otherwise print it at 1 mm). A line that would not fit the printable height
// goes to the top of a new page instead of running off the paper.
#pragma once

#include <cstddef>

struct PrinterLayout {
    int fontHeight;
    int fontWidth;
    int left;          // x of every line
    int top;           // y of the first line of a page
    int pitch;         // from one line to the next, the height of a line as well
    int linesPerPage;  // 0: the height is not known, every line goes on the first page
};

// The layout for a printer of `dotsPerInch` vertically (LOGPIXELSY) whose printable height
// is `printableHeight` dots (VERTRES). A resolution the printer does not give (0 or less)
// is taken as 203 dpi; a page lower than one line still takes one line.
PrinterLayout DefaultPrinterLayout(int dotsPerInch, int printableHeight);

struct PrinterLinePlace {
    int page;  // 0 for the first page
    int y;
};

// Where the index-th line of the document (0 for the first) is drawn.
PrinterLinePlace PlacePrinterLine(const PrinterLayout& layout, int index);

// The length of a line as drawn: without the CR and LF at its end, which a font would draw
// as glyphs of their own (boxes on most printers).
size_t PrinterLineDrawnLength(const char* text, size_t length);

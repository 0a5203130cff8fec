// The default printer's layout: the receipt printer's sizes at 203 dpi, the same size on
// paper at other resolutions, and a new page where a line would not fit.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/printer_layout.h"

namespace {

struct ResolutionRow {
    const char* name;
    int dotsPerInch;
    int fontHeight, fontWidth, left, top, pitch;
};

const ResolutionRow kResolutions[] = {
    // The receipt printer the sizes were made for: they stay exactly as they are.
    {"receipt printer", 203, 25, 11, 5, 10, 25},
    // Office printers: 25 dots at 203 dpi are 3.1 mm; 74 at 600 dpi and 37 at 300 are too.
    {"600 dpi", 600, 74, 33, 15, 30, 74},
    {"300 dpi", 300, 37, 16, 7, 15, 37},
    {"1200 dpi", 1200, 148, 65, 30, 59, 148},
    // A printer that gives no resolution (GetDeviceCaps answers 0) is taken as 203 dpi.
    {"no resolution", 0, 25, 11, 5, 10, 25},
    {"negative resolution", -600, 25, 11, 5, 10, 25},
    // So coarse that the sizes round to nothing: one dot each, never a pitch of 0.
    {"1 dpi", 1, 1, 1, 1, 1, 1},
};

TEST(PrinterLayoutTest, SizesFollowTheVerticalResolution) {
    for (const ResolutionRow& row : kResolutions) {
        SCOPED_TRACE(row.name);
        const PrinterLayout layout = DefaultPrinterLayout(row.dotsPerInch, 0);
        EXPECT_EQ(layout.fontHeight, row.fontHeight);
        EXPECT_EQ(layout.fontWidth, row.fontWidth);
        EXPECT_EQ(layout.left, row.left);
        EXPECT_EQ(layout.top, row.top);
        EXPECT_EQ(layout.pitch, row.pitch);
    }
}

struct PlaceRow {
    const char* name;
    int dotsPerInch;
    int printableHeight;
    int index;
    int page, y;
};

const PlaceRow kPlaces[] = {
    // 100 mm of paper at 203 dpi: 797 dots, 31 lines of 25 below the first 10.
    {"first line", 203, 797, 0, 0, 10},
    {"last line of the page", 203, 797, 30, 0, 760},
    {"first line of page 2", 203, 797, 31, 1, 10},
    {"first line of page 3", 203, 797, 62, 2, 10},
    // Exactly one more dot fits nothing more; 25 more fit one more line.
    {"one dot more", 203, 798, 31, 1, 10},
    {"one line more", 203, 810, 31, 0, 785},
    // The same paper at 600 dpi: 2358 dots, 31 lines of 74 below the first 30.
    {"600 dpi, last line of the page", 600, 2358, 30, 0, 2250},
    {"600 dpi, first line of page 2", 600, 2358, 31, 1, 30},
    // Lower than one line: still one line a page, never a page without any.
    {"page lower than a line", 203, 20, 0, 0, 10},
    {"page lower than a line, next", 203, 20, 1, 1, 10},
    // A height the printer does not give: every line on the first page.
    {"height unknown", 203, 0, 100, 0, 2510},
};

TEST(PrinterLayoutTest, LinesGoToTheNextPageWhenTheyWouldNotFit) {
    for (const PlaceRow& row : kPlaces) {
        SCOPED_TRACE(row.name);
        const PrinterLayout layout = DefaultPrinterLayout(row.dotsPerInch, row.printableHeight);
        const PrinterLinePlace place = PlacePrinterLine(layout, row.index);
        EXPECT_EQ(place.page, row.page);
        EXPECT_EQ(place.y, row.y);
        // Whatever the page, a line drawn there ends within the printable height.
        if (row.printableHeight >= layout.top + layout.pitch) {
            EXPECT_LE(place.y + layout.pitch, row.printableHeight);
        }
    }
}

struct LineEndRow {
    const char* name;
    const char* text;
    size_t drawn;
};

const LineEndRow kLineEnds[] = {
    {"LF", "RMB 12.50\n", 9},
    {"CR LF", "RMB 12.50\r\n", 9},
    {"no line end (cut at 255 bytes)", "RMB 12.50", 9},
    {"empty line", "\n", 0},
    {"empty", "", 0},
    // Only the line end goes: a CR inside the line is the file's own.
    {"CR inside", "A\rB\n", 3},
    {"GBK text", "\xc9\xcc\xbb\xa7\r\n", 4},
};

TEST(PrinterLayoutTest, LineEndsAreNotDrawn) {
    for (const LineEndRow& row : kLineEnds) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PrinterLineDrawnLength(row.text, strlen(row.text)), row.drawn);
    }
}

}  // namespace

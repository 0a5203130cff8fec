// One text document on the system's default printer: Windows draws it with GDI, page after
// page as printer_layout.h places the lines; POSIX sends it as one text job to the CUPS
// default destination.
#pragma once

#include <cstddef>

struct DefaultPrinter;

enum PrinterOpenResult {
    kPrinterNone,        // no default printer is set up
    kPrinterCannotOpen,  // a default is named but cannot be opened
    kPrinterOpened,
};

DefaultPrinter* PlatformDefaultPrinterOpen(PrinterOpenResult* result);
// Starts the document (and its first page); false when the printer refuses it.
bool PlatformPrinterStartDocument(DefaultPrinter* printer, const char* name);
// The index-th line of the document, as read from the print file (line end included).
void PlatformPrinterTextLine(DefaultPrinter* printer, int index, const char* text, size_t length);
// Ends the page and the document: the job goes to the printer. False when the printer did
// not take it, with the reason in `why`; a job that did not get its document is cancelled
// rather than left open at the print system.
bool PlatformPrinterEndDocument(DefaultPrinter* printer, char* why, size_t whySize);
void PlatformPrinterClose(DefaultPrinter* printer);

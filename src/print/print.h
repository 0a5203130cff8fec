// Receipt printing after a successful transaction: the print file, then the device that
// the settings choose (iPrintFlag), copies by iPrintType.
#pragma once

#include <cstdint>

#include "print/print_call.h"

// Writes the receipt copies into the print file (appended with APPEND_BILL 1, else
// rewritten), each followed by CUTPAPER and a line end, then drives the device: a print
// file that cannot be opened or written whole is logged, and none of it goes to the printer
// port or the default printer. Returns 0 whatever happened: the host's answer never
// depends on printing.
int PrintTrans(const PrintCall& call);

// One copy on the serial receipt printer; 0, or -1 when the port cannot be opened.
int ComPrintReceipt(const PrintCall& call, int copyKind);

// Prints the text file from byte `from` on, on the default printer, one page; returns 0.
int GdiPrintFile(const char* path, int64_t from = 0);

#include "print/settle.h"

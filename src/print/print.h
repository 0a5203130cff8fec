// Receipt and settlement printing.
#pragma once

#include "core/trans_record.h"

// Prints the receipt of the record on the configured device; returns 0.
int PrintTrans(TransQrRecord* rec);

// Writes and prints the settlement summary; 0, or -1 when the print file cannot be opened.
int PrintSettle(TransQrRecord* rec);

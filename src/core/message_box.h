// Operator message boxes. The text also goes to the log, so that support staff see what
// the cashier was told.
#pragma once

// Caption of every message box the library shows.
constexpr char kMessageBoxCaption[] = "Tavininterfaceqr";

int ShowMessageBox(const char* text, const char* caption, unsigned kind);

// Operator message boxes. The text also goes to the log, so that support staff see what
// the cashier was told; every box of the library but the one saying that the log cannot be
// written comes through here.
#pragma once

#include "platform/message_box.h"

// Caption of every message box the library shows.
constexpr char kMessageBoxCaption[] = "Tavininterfaceqr";

// Logs the text, then shows the box: owned by `owner` (a window of the calling thread, such
// as the dialog that asks) or, without one, modal to the calling thread.
int ShowMessageBox(const char* text, const char* caption, unsigned kind,
                   WindowHandle owner = nullptr);

// What printing gets of the call it prints for.
#pragma once

#include "core/print_list.h"
#include "core/settings.h"
#include "core/trans_record.h"

// The call's settings, its record, the reply's print entry (a receipt takes the spaces out
// of its cashier id, so that every copy prints the same) and the library's folder, where
// the PIN pad's library lies.
struct PrintCall {
    const MisSettings& settings;
    const TransQrRecord& record;
    PrintEntry& entry;
    const char* folder;
};

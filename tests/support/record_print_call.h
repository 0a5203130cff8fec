// The print call of the process's record, settings, print list and library folder, as the
// library's call ending makes it for the tests that fill those.
#pragma once

#include "core/module_path.h"
#include "core/print_list.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "print/print_call.h"

inline PrintCall CallOfTheRecord() {
    return PrintCall{g_Settings, TransQr, PrintList.Entries[0], g_szModulePath};
}

// The same for another record.
inline PrintCall CallOf(const TransQrRecord& record) {
    return PrintCall{g_Settings, record, PrintList.Entries[0], g_szModulePath};
}

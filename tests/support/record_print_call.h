// The print call of the process's record, settings, print list and library folder, as the
// library's call ending makes it for the tests that fill those.
#pragma once

#include "core/module_path.h"
#include "core/print_list.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "print/print_call.h"
#include "support/test_call.h"

inline PrintCall CallOfTheRecord() {
    return PrintCall{TestSettings(), TestRecord(), TestPrintList().Entries[0], TestLibraryFolder()};
}

// The same for another record.
inline PrintCall CallOf(const TransQrRecord& record) {
    return PrintCall{TestSettings(), record, TestPrintList().Entries[0], TestLibraryFolder()};
}

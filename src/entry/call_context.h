// What one call of Abmcs owns, from its start to its return: Abmcs makes it, and every
// layer below gets the part it needs as an argument.
#pragma once

#include <string>

#include "core/module_path.h"
#include "core/print_list.h"
#include "core/settings.h"
#include "core/trans_record.h"

struct CallContext {
    // The settings, read once at the call's start.
    MisSettings settings;
    // The call's transaction record.
    TransQrRecord TransQr;
    // The reply's print entry, which the receipt prints.
    PrintListData PrintList;
    // Whether the pending-reversal marker may be deleted at the end of the call.
    int iDelTransFlag;
    // The library's folder, without a trailing separator: the settings, the log, the
    // marker, the journal and the print files are beside it (or where the settings say).
    char folder[kPathMax];
    // Whether the journal holds an entry of this call's own transaction, and its check; and
    // an entry an earlier call left that this call's follow-ups could not settle, which a
    // reprint the gateway answers settles at the call's end.
    bool journalled;
    std::string ownCheck;
    bool leftOpen;
    std::string leftCheck;
};

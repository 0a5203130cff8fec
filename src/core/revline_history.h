// The pending-reversal marker REVLINE beside the library and the daily history file
// log/QmxTransHistory.YYYYMMDD.
#pragma once

#include "core/trans_record.h"

// -1 when the marker file exists, 0 otherwise.
int RevLineExists();

// Deletes the marker when g_iDelTransFlag is 1 (a missing file is no error; one that
// cannot be deleted is logged); returns 0.
int DeleteRevLine();

// Appends the record's history line.
void WriteTransHistory(const TransQrRecord* rec);

// Appends the history line of an answered transaction whose type gets one: every type but
// a query, a reprint, a local acknowledgement and a settlement.
void WriteHistoryLineOfType(const TransQrRecord* rec);

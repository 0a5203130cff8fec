// The pending-reversal marker REVLINE beside the library and the daily history file
// log/QmxTransHistory.YYYYMMDD.
#pragma once

#include "core/trans_record.h"

// Each beside the library in `folder`.
// -1 when the marker file exists, 0 otherwise.
int RevLineExists(const char* folder);

// Deletes the marker when the call's iDelTransFlag is 1 (a missing file is no error; one
// that cannot be deleted is logged); returns 0.
int DeleteRevLine(const char* folder, int iDelTransFlag);

// Appends the record's history line.
void WriteTransHistory(const TransQrRecord* rec, const char* folder);

// Appends the history line of an answered transaction whose type gets one (the type table's
// writesHistory).
void WriteHistoryLineOfType(const TransQrRecord* rec, const char* folder);

// The pending-transaction journal PENDING beside the library (setting PENDINGJOURNAL=1):
// what a reversal or a refund status query needs of a payment or a refund whose outcome is
// not known yet, so that a later call (of this process or of the next one) can settle it.
#pragma once

#include <cstddef>

#include "core/trans_record.h"

enum class PendingRead {
    kNone,     // no entry
    kEntry,    // a whole entry, in *rec
    kDamaged,  // a file that is no whole entry (cut, altered, unreadable)
};

// Writes the record's entry; a crash at any instant leaves the old state or the whole
// entry. False when it could not be written (logged).
bool WritePendingEntry(const TransQrRecord* rec);

// Reads the entry into *rec (cleared first).
PendingRead ReadPendingEntry(TransQrRecord* rec);

// Removes the entry; true when none is left.
bool RemovePendingEntry();

// Moves a damaged entry aside as PENDING.damaged.YYYYMMDDHHMMSS; the new path in movedTo.
// False when it could not be moved (then it is deleted, so it can never block the till).
bool MovePendingEntryAside(char* movedTo, size_t size);

// The entry's text and its reading, apart from the file.
size_t FormatPendingEntry(const TransQrRecord* rec, char* out, size_t size);
bool ParsePendingEntry(const char* text, size_t length, TransQrRecord* rec);

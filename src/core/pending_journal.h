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

// Reads the entry into *rec (cleared first). Anything but a plain file of an entry's size
// is damaged, and is read without waiting: a named pipe in its place cannot hold a call.
PendingRead ReadPendingEntry(TransQrRecord* rec);

// How the settlement of an entry was kept.
enum class PendingSettle {
    kRemoved,   // the entry is gone
    kMarked,    // it stays on the disk, and the note PENDING.settled beside it says settled
    kInMemory,  // neither could be done: only this process knows that it is settled
};

// The entry written for `rec` is settled: it is removed, tried a few times, and when it
// stays (a scanner holds it, the file is write-protected) its settlement is noted where
// every later call looks, so that none acts on it again. Logs what it did.
PendingSettle SettlePendingEntry(const TransQrRecord& rec);

// Whether the entry read for `rec` was settled by an earlier call that could not remove it.
bool PendingEntryIsSettled(const TransQrRecord& rec);

// Removes a settlement note that no entry on the disk needs any more.
void ForgetSettlementNote();

enum class PendingAside { kMoved, kDeleted, kStays };
// Moves a damaged entry aside as PENDING.damaged.YYYYMMDDHHMMSS, the new path in movedTo;
// when it cannot be moved it is deleted, so that it can never block the till.
PendingAside MovePendingEntryAside(char* movedTo, size_t size);

// The entry's text and its reading, apart from the file.
size_t FormatPendingEntry(const TransQrRecord* rec, char* out, size_t size);
bool ParsePendingEntry(const char* text, size_t length, TransQrRecord* rec);

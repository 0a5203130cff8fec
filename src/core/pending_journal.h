// The pending-transaction journal PENDING beside the library, in the `folder` each function
// gets (setting PENDINGJOURNAL=1):
// what a reversal or a refund status query needs of a payment or a refund whose outcome is
// not known yet, so that a later call (of this process or of the next one) can settle it.
#pragma once

#include <cstddef>
#include <string>

#include "core/trans_record.h"

enum class PendingRead {
    kNone,     // no entry
    kEntry,    // a whole entry, in *rec, held by this call
    kBusy,     // an entry that a call still running holds: not this call's to act on
    kDamaged,  // a file that is no whole entry (cut, altered, unreadable; logged which)
};

// Writes the record's entry and holds it until ReleasePendingEntry; a crash at any instant
// leaves the old state or the whole entry. *check names the entry for its settlement note.
// False when it could not be written (logged).
bool WritePendingEntry(const char* folder, const TransQrRecord* rec, std::string* check);

// Takes the hold on the entry and reads it into *rec (cleared first), its check into
// *check. Anything but a plain file of an entry's size is damaged, and is read without
// waiting: a named pipe in its place cannot hold a call. An entry whose writer's call still
// runs is busy, whatever else says otherwise: that call may yet answer its host.
PendingRead ReadPendingEntry(const char* folder, TransQrRecord* rec, std::string* check);

// Lets go of the entry this call holds (at its end, or before it acts on another).
void ReleasePendingEntry();

// How the settlement of an entry was kept.
enum class PendingSettle {
    kRemoved,   // the entry is gone
    kMarked,    // it stays on the disk, and the note PENDING.settled beside it says settled
    kInMemory,  // neither could be done: only this process knows that it is settled
};

// The entry of that check is settled: it is removed, tried a few times, and when it stays
// (a scanner holds it, the file is write-protected) its settlement is noted where every
// later call looks, so that none acts on it again. Logs what it did.
PendingSettle SettlePendingEntry(const char* folder, const std::string& check);

// What the settlement note says of the entry of that check.
enum class PendingNote {
    kNone,        // there is no note
    kThisEntry,   // its call settled it and could not remove it: not to be acted on
    kOtherEntry,  // a whole note of another entry: it says nothing of this one
    kDamaged,     // a note that cannot be read or was altered: it may have been this
                  // entry's, so it is no licence to act on it (logged what is wrong)
};
PendingNote ReadSettlementNote(const char* folder, const std::string& check);

// Removes a settlement note that no entry on the disk needs any more.
void ForgetSettlementNote(const char* folder);

enum class PendingAside { kMoved, kDeleted, kStays };
// Moves the entry aside as PENDING.damaged.YYYYMMDDHHMMSS, the new path in movedTo; when it
// cannot be moved it is deleted, so that it can never block the till for good.
PendingAside MovePendingEntryAside(const char* folder, char* movedTo, size_t size);

// The entry's text and its reading, apart from the file.
size_t FormatPendingEntry(const TransQrRecord* rec, char* out, size_t size);
bool ParsePendingEntry(const char* text, size_t length, TransQrRecord* rec);

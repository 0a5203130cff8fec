// A file that one call holds for itself from its write or its read to the call's end: no
// other holder can take it meanwhile, in this process or another, and the hold goes with
// its holder, even one that was killed. Plain readers are not kept out: a copy for support
// can be made while the file is held. POSIX holds it with an flock on the file's open
// description, Windows by keeping it open without the write sharing that a holder asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using HeldFile = intptr_t;
constexpr HeldFile kNoHeldFile = -1;

// Replaces the file durably, as PlatformReplaceFileDurably does (through "<path>.tmp",
// flushed, renamed over it), held from before the rename on: no other holder ever sees the
// new file unheld. False when it cannot be written: nothing is held then.
bool PlatformReplaceAndHoldFile(const char* path, const void* data, size_t size, HeldFile* held);

enum class HeldFileRead {
    kRead,        // held, and read whole
    kMissing,     // no such file
    kBusy,        // another holder has it
    kUnreadable,  // it cannot be opened or read
    kNotRegular,  // a folder, a link, a device or a pipe
    kTooLarge,    // more than `most` bytes
};

// Takes the hold on the file and reads it whole (at most `most` bytes). The file stays held
// only when it was read (kRead).
HeldFileRead PlatformHoldAndReadFile(const char* path, std::string* content, size_t most,
                                     HeldFile* held);

// Deletes the held file and lets go of it; false when it could not be deleted: it is still
// held then.
bool PlatformDeleteHeldFile(const char* path, HeldFile* held);

// Moves the held file to `to` and lets go of it; false when it could not be moved: it is
// still held then.
bool PlatformMoveHeldFile(const char* path, const char* to, HeldFile* held);

// Lets go of the file; it stays as it is.
void PlatformReleaseHeldFile(HeldFile* held);

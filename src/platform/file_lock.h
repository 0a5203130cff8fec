// A lock that processes take turns on: one file, locked whole by one holder at a time, so
// that two host programs on one library folder run their calls one after the other.
#pragma once

#include <cstdint>

using FileLockHandle = intptr_t;
constexpr FileLockHandle kNoFileLock = -1;

enum class FileLockResult {
    kTaken,       // held until PlatformReleaseFileLock
    kBusy,        // another holder kept it for the whole wait
    kNoLockFile,  // the file cannot be made or opened: nothing to take turns on
};

// Opens (making it when needed) and locks the file, waiting at most `waitMs` for the holder
// before it gives up. The lock is the system's: it goes when its holder ends, even killed.
// Every account that may use the file's folder can take it (POSIX makes the file readable
// by all: the lock needs no more).
FileLockResult PlatformTakeFileLock(const char* path, unsigned waitMs, FileLockHandle* lock);
void PlatformReleaseFileLock(FileLockHandle lock);

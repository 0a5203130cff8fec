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
//
// The file is opened once and kept open for the takes that follow on the same path, each of
// which then costs no open. It stays the file that the other processes lock: Windows keeps
// it open without delete sharing, so it cannot be deleted or renamed while the process
// lives; POSIX checks after each take that the path still names it, and opens the file
// that stands there now when not. A take while this process already holds the kept file
// opens a file of its own, so it waits for the holder as another process would.
FileLockResult PlatformTakeFileLock(const char* path, unsigned waitMs, FileLockHandle* lock);
void PlatformReleaseFileLock(FileLockHandle lock);

// Closes the kept lock file when no take holds it, so that its folder can be removed; so
// does the library's unload.
void PlatformCloseKeptFileLocks();

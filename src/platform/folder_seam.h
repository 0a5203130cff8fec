// Files kept by a test in place of the disk: while one is set (PlatformSeams::folder), every
// file call of the platform layer (files.h, held_file.h, file_lock.h and the streams of
// PlatformOpenStream) goes to it and none to the system, so that a whole call of the
// library touches no disk. The fuzz targets set one and empty it for every input.
//
// The POSIX implementation honours it. The Windows one does not: it always does the real
// thing, whatever is set.
//
// Each member means what the platform function of the same name says, on the folder's own
// files. The handles it gives out are its own, and every handle goes to it while it is set:
// set it, and take it away, between calls, while the library holds nothing of the disk
// open. Whatever the library keeps open across calls is then the folder's too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/held_file.h"
#include "platform/seams.h"

class FolderSeam {
public:
    virtual ~FolderSeam() = default;

    virtual bool FileExists(const char* path) = 0;
    virtual FileStamp Stamp(const char* path) = 0;
    virtual int64_t FileSize(const char* path) = 0;
    virtual bool DirectoryExists(const char* path) = 0;
    virtual bool MakeDirectory(const char* path) = 0;
    virtual bool RemoveFile(const char* path) = 0;
    virtual bool Rename(const char* from, const char* to) = 0;

    virtual FileRead Read(const char* path, size_t maxSize, std::string* content,
                          uint64_t* size) = 0;
    virtual SmallFileRead ReadSmall(const char* path, std::string* content, size_t most) = 0;

    virtual AppendFile OpenAppend(const char* path) = 0;
    virtual bool WriteAppend(AppendFile file, const void* bytes, size_t size) = 0;
    virtual void CloseAppend(AppendFile file) = 0;

    // The durable replacement; with `held`, the new file is held as well.
    virtual bool Replace(const char* path, const void* data, size_t size, HeldFile* held) = 0;
    virtual HeldFileRead HoldAndRead(const char* path, std::string* content, size_t most,
                                     HeldFile* held) = 0;
    virtual bool RemoveHeld(const char* path, HeldFile* held) = 0;
    virtual bool MoveHeld(const char* path, const char* to, HeldFile* held) = 0;
    virtual void ReleaseHeld(HeldFile* held) = 0;

    virtual FileLockResult TakeLock(const char* path, unsigned waitMs, FileLockHandle* lock) = 0;
    virtual void ReleaseLock(FileLockHandle lock) = 0;

    // A C stream on the file, opened as fopen's `mode` says; nullptr when it cannot be.
    virtual FILE* OpenStream(const char* path, const char* mode) = 0;
};

// The folder set in place of the disk, or nullptr: the real thing.
inline FolderSeam* SeamFolder() {
    const PlatformSeams* seams = ActiveSeams();
    return seams != nullptr ? seams->folder : nullptr;
}

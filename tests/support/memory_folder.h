// A library folder held in memory (POSIX only): while it lives, the module path points into
// it and every file call of the platform layer goes to it instead of the disk
// (platform/folder_seam.h), so that a call of the library touches no disk at all. It does
// what the POSIX calls do on a local disk, as far as the library can tell: a missing folder
// is not made by an open, a replacement goes through "<path>.tmp" (and is cut short as
// PlatformSetDurableWriteCutForTest says), a held or locked file is busy for every other
// holder, an open file stays open when it is renamed or deleted, a file's stamp
// (PlatformFileStamp) changes with each of its writes. A lock that is busy is
// reported busy at once: in one process nobody would let go while the caller waits.
//
// Every path is its own: the folder's files are those below Path(); other paths (devices,
// the system's folders) name files of the same memory, in folders that exist only where
// they lead to Path().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/folder_seam.h"

class MemoryFolder final : public FolderSeam {
public:
    explicit MemoryFolder(const std::string& path = "/memory/library");
    ~MemoryFolder() override;
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const;  // path of a file in the folder

    // Files in the folder by their name relative to it ("log/x" for one in log/).
    void Write(const std::string& name, const std::string& content);
    bool Exists(const std::string& name);
    std::string Content(const std::string& name);  // "" when absent
    void Remove(const std::string& name);
    // Every file below the folder's subfolder, concatenated in name order; they are removed.
    std::string TakeFilesBelow(const std::string& subfolder);
    // Back to the empty folder: no file, no subfolder, nothing open, held or locked. A file
    // named in keep stays as it is, its stamp too, as a file the library only reads would.
    void Clear(const std::string& keep = std::string());
    // Its last write is moved this many seconds back, as a file written long ago has it.
    void DateBack(const std::string& name, unsigned seconds);

    bool FileExists(const char* path) override;
    FileStamp Stamp(const char* path) override;
    int64_t FileSize(const char* path) override;
    bool DirectoryExists(const char* path) override;
    bool MakeDirectory(const char* path) override;
    bool RemoveFile(const char* path) override;
    bool Rename(const char* from, const char* to) override;
    FileRead Read(const char* path, size_t maxSize, std::string* content, uint64_t* size) override;
    SmallFileRead ReadSmall(const char* path, std::string* content, size_t most) override;
    AppendFile OpenAppend(const char* path) override;
    bool WriteAppend(AppendFile file, const void* bytes, size_t size) override;
    void CloseAppend(AppendFile file) override;
    bool Replace(const char* path, const void* data, size_t size, HeldFile* held) override;
    HeldFileRead HoldAndRead(const char* path, std::string* content, size_t most,
                             HeldFile* held) override;
    bool RemoveHeld(const char* path, HeldFile* held) override;
    bool MoveHeld(const char* path, const char* to, HeldFile* held) override;
    void ReleaseHeld(HeldFile* held) override;
    FileLockResult TakeLock(const char* path, unsigned waitMs, FileLockHandle* lock) override;
    void ReleaseLock(FileLockHandle lock) override;
    FILE* OpenStream(const char* path, const char* mode) override;

    // A file's bytes, its last write and whether some holder has it (held or locked), shared
    // with whatever has it open.
    struct Node {
        std::string bytes;
        uint64_t writtenTicks = 0;
        bool taken = false;
    };
    struct Stream;

private:
    enum class Kind { kAppend, kHeld, kLock };
    struct Handle {
        Kind kind;
        std::shared_ptr<Node> node;
    };

    // Paths as keys: no doubled separator, none at the end.
    static std::string Key(const char* path);
    bool IsDirectory(const std::string& key) const;
    bool ParentIsDirectory(const std::string& key) const;
    std::shared_ptr<Node> Find(const std::string& key) const;
    intptr_t Give(Kind kind, std::shared_ptr<Node> node);
    Handle* Lookup(intptr_t handle, Kind kind);
    bool RenameLocked(const std::string& from, const std::string& to);
    // The file was written now: its last write is the clock's, in the ticks of FileStamp, and
    // later than any other write, so that two writes never leave the same stamp.
    void Written(Node* node);
    std::shared_ptr<Node> NewNode();

    std::string path_;
    std::string moduleFile_;
    std::recursive_mutex lock_;               // the exchange worker logs beside the call's thread
    std::set<std::string> fixedDirectories_;  // Path() and the folders above it
    std::set<std::string> directories_;
    std::map<std::string, std::shared_ptr<Node>> files_;
    std::map<intptr_t, Handle> handles_;
    intptr_t nextHandle_;
    uint64_t lastWrittenTicks_ = 0;  // not reset by Clear: a new file never takes an old stamp
};

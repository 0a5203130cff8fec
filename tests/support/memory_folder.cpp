/*
 * Answers the platform layer's file calls from memory: a set of folder keys and a map from file
 * key to a shared node with the bytes, the stamp and a taken flag. A path is normalised by Key
 * before it is looked up. Names, handles and C streams point to the same node, so renaming or
 * deleting a name leaves whoever has the file open with its bytes. The constructor puts the object
 * in place of the disk and the destructor takes it out again, so streams have to be closed before
 * it goes. The lock is recursive because methods that hold it call others that take it.
 */
#include "support/memory_folder.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "core/module_path.h"
#include "platform/clock.h"
#include "platform/test_hooks.h"

namespace {

// Far from the descriptors the system gives out, so that a handle of the disk handed here
// (or one of ours to the disk) is never taken for another file.
constexpr intptr_t kFirstHandle = 0x40000000;

// Works on the text alone: "/memory/library" gives "/memory", "/memory" gives "/", and "library"
// gives ".". "/" is its own parent, so a walk upwards has to stop there itself.
std::string ParentOf(const std::string& key) {
    const size_t slash = key.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : key.substr(0, slash);
}

}  // namespace

// A C stream's view of a file: where it reads and writes, and what fopen's mode allows.
struct MemoryFolder::Stream {
    // Not owned: the folder has to outlive the stream, whose functions take its lock.
    MemoryFolder* folder;
    // Shared with the map, so the stream goes on working after its file is renamed, deleted or
    // cleared away.
    std::shared_ptr<Node> node;
    off64_t at = 0;
    bool reads = false;
    bool writes = false;
    bool appends = false;

    // Called by the C library with no lock of the folder held, so it takes the lock itself. 0
    // means the end of the file.
    static ssize_t ReadSome(void* cookie, char* buffer, size_t size) {
        auto* stream = static_cast<Stream*>(cookie);
        if (!stream->reads) return -1;
        const std::lock_guard<std::recursive_mutex> hold(stream->folder->lock_);
        const std::string& bytes = stream->node->bytes;
        // The position can lie behind the end, after a seek or when another opener has emptied the
        // file; the subtraction below would wrap around then.
        if (stream->at >= static_cast<off64_t>(bytes.size())) return 0;
        // At position 5 of 8 bytes, a request for 4096 gets 3.
        const size_t got = std::min(size, bytes.size() - static_cast<size_t>(stream->at));
        bytes.copy(buffer, got, static_cast<size_t>(stream->at));
        stream->at += static_cast<off64_t>(got);
        return static_cast<ssize_t>(got);
    }
    static ssize_t WriteSome(void* cookie, const char* buffer, size_t size) {
        auto* stream = static_cast<Stream*>(cookie);
        if (!stream->writes) return -1;
        const std::lock_guard<std::recursive_mutex> hold(stream->folder->lock_);
        std::string& bytes = stream->node->bytes;
        // Looked up anew for each write, so that two appending streams add behind each other's
        // bytes instead of over them, wherever a seek has left the position.
        if (stream->appends) stream->at = static_cast<off64_t>(bytes.size());
        const auto at = static_cast<size_t>(stream->at);
        // A write behind the end fills the gap with zero bytes, as on a disk: 3 bytes at position
        // 10 of a 4-byte file make it 13 long, with zeros at 4 to 9. A write inside the file
        // leaves the bytes behind it alone.
        if (bytes.size() < at + size) bytes.resize(at + size);
        bytes.replace(at, size, buffer, size);
        stream->at += static_cast<off64_t>(size);
        stream->folder->Written(stream->node.get());
        return static_cast<ssize_t>(size);
    }
    // *offset comes in relative to whence and goes out as the new position from the start: -4 from
    // the end of 10 bytes gives 6. With SEEK_SET the base stays 0.
    static int Seek(void* cookie, off64_t* offset, int whence) {
        auto* stream = static_cast<Stream*>(cookie);
        const std::lock_guard<std::recursive_mutex> hold(stream->folder->lock_);
        off64_t base = 0;
        if (whence == SEEK_CUR) base = stream->at;
        if (whence == SEEK_END) base = static_cast<off64_t>(stream->node->bytes.size());
        // A place before the start is refused and the position stays; one behind the end is
        // allowed, and WriteSome fills the gap.
        if (base + *offset < 0) return -1;
        stream->at = base + *offset;
        *offset = stream->at;
        return 0;
    }
    // fclose has flushed its buffer through WriteSome before this runs, so only the view is left
    // to free; the node lives on while a name or a handle has it.
    static int Close(void* cookie) {
        delete static_cast<Stream*>(cookie);
        return 0;
    }
};

MemoryFolder::MemoryFolder(const std::string& path) : path_(Key(path.c_str())) {
    // For "/memory/library" this enters "/memory/library", "/memory" and "/"; a relative path ends
    // at ".". Without the folders above, ParentIsDirectory would fail for the folder itself.
    for (std::string folder = path_;; folder = ParentOf(folder)) {
        fixedDirectories_.insert(folder);
        if (folder == "/" || folder == ".") break;
    }
    // Needs fixedDirectories_ complete, since it copies them, and gives nextHandle_ its first
    // value.
    Clear();
    moduleFile_ = File("tavininterfaceqr.dll");
    PlatformSetModuleFilePathForTest(moduleFile_.c_str());
    // Last, when the maps are ready to answer calls.
    PlatformSetFolderForTest(this);
}

// The platform layer lets go of the object first, while its members still exist.
MemoryFolder::~MemoryFolder() {
    PlatformSetFolderForTest(nullptr);
    PlatformSetModuleFilePathForTest(nullptr);
}

std::string MemoryFolder::File(const std::string& name) const {
    return path_ + "/" + name;
}

// Changes an existing node in place, so whoever has the file open sees the new content. Neither a
// parent folder nor a hold on the file is asked about, unlike in the calls the library makes.
void MemoryFolder::Write(const std::string& name, const std::string& content) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::string key = Key(File(name).c_str());
    std::shared_ptr<Node>& node = files_[key];
    if (node == nullptr) node = NewNode();
    node->bytes = content;
    Written(node.get());
}

bool MemoryFolder::Exists(const std::string& name) {
    return FileExists(File(name).c_str());
}

std::string MemoryFolder::Content(const std::string& name) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::shared_ptr<Node> node = Find(Key(File(name).c_str()));
    return node != nullptr ? node->bytes : std::string();
}

void MemoryFolder::Remove(const std::string& name) {
    RemoveFile(File(name).c_str());
}

std::string MemoryFolder::TakeFilesBelow(const std::string& subfolder) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    // The closing slash keeps neighbours out: "log" takes "log/a" but not "log2/a" or "log.txt".
    const std::string prefix = Key(File(subfolder).c_str()) + "/";
    std::string content;
    // The map is sorted, so the keys with this prefix stand together from lower_bound on, and the
    // loop ends at the first without it. The order is by bytes: "log/10" comes before "log/9". The
    // subfolder itself stays.
    for (auto it = files_.lower_bound(prefix);
         it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        content += it->second->bytes;
        it = files_.erase(it);
    }
    return content;
}

// Handles given out before are void afterwards. Streams still open keep their nodes, but these no
// longer have a name here.
void MemoryFolder::Clear(const std::string& keep) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    directories_ = fixedDirectories_;
    const std::string keptKey = keep.empty() ? std::string() : Key(File(keep).c_str());
    // Fetched before the map is emptied; the shared pointer keeps the node alive in between.
    const std::shared_ptr<Node> kept = keep.empty() ? nullptr : Find(keptKey);
    files_.clear();
    // directories_ is already reset here, so a kept file in a subfolder, such as "log/x", goes
    // with its subfolder.
    if (kept != nullptr && ParentIsDirectory(keptKey)) {
        // Its holder's handle is dropped below, so nobody could release it any more.
        kept->taken = false;
        files_[keptKey] = kept;
    }
    handles_.clear();
    // Numbers start over, so a handle kept from before could match a new one; callers must forget
    // theirs.
    nextHandle_ = kFirstHandle;
}

// A missing file is passed over. lastWrittenTicks_ stays, so the file's next write still gets a
// stamp later than all before.
void MemoryFolder::DateBack(const std::string& name, unsigned seconds) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    constexpr uint64_t kTicksPerSecond = 10000000;
    if (const std::shared_ptr<Node> node = Find(Key(File(name).c_str()))) {
        const uint64_t back = uint64_t{seconds} * kTicksPerSecond;
        // Stops at 0, as the unsigned difference would otherwise wrap to a date far ahead. 60
        // seconds are 600000000 ticks.
        node->writtenTicks = node->writtenTicks > back ? node->writtenTicks - back : 0;
    }
}

// "/memory//library/log/" becomes "/memory/library/log", and "/" stays. "." and ".." are not
// resolved, so such a path is a key of its own. path must not be null.
std::string MemoryFolder::Key(const char* path) {
    std::string key;
    key.reserve(strlen(path));
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '/' && !key.empty() && key.back() == '/') continue;
        key += *c;
    }
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

bool MemoryFolder::IsDirectory(const std::string& key) const {
    return directories_.count(key) != 0;
}

bool MemoryFolder::ParentIsDirectory(const std::string& key) const {
    return IsDirectory(ParentOf(key));
}

// Null for a folder as well as for a missing file: folders have no node.
std::shared_ptr<MemoryFolder::Node> MemoryFolder::Find(const std::string& key) const {
    const auto it = files_.find(key);
    return it != files_.end() ? it->second : nullptr;
}

// The kinds share one run of numbers, so a number names one handle until Clear. The taken flag is
// the caller's to set, before or after.
intptr_t MemoryFolder::Give(Kind kind, std::shared_ptr<Node> node) {
    const intptr_t handle = nextHandle_++;
    handles_[handle] = Handle{kind, std::move(node)};
    return handle;
}

// Null for an unknown handle and for one of another kind, so a lock passed as an append file does
// nothing. The pointer holds until the entry is erased.
MemoryFolder::Handle* MemoryFolder::Lookup(intptr_t handle, Kind kind) {
    const auto it = handles_.find(handle);
    return it != handles_.end() && it->second.kind == kind ? &it->second : nullptr;
}

// The node has its stamp but no name yet; the caller enters it in files_.
std::shared_ptr<MemoryFolder::Node> MemoryFolder::NewNode() {
    auto node = std::make_shared<Node>();
    Written(node.get());
    return node;
}

void MemoryFolder::Written(Node* node) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    constexpr uint64_t kTicksPerMs = 10000;
    const uint64_t now = PlatformFileTimeMs() * kTicksPerMs;
    // A millisecond is 10000 ticks, so writes within one would tie: with the last at 500000 and
    // the clock there too, the new one gets 500001. The same step covers a clock that was set
    // back.
    lastWrittenTicks_ = now > lastWrittenTicks_ ? now : lastWrittenTicks_ + 1;
    node->writtenTicks = lastWrittenTicks_;
}

FileStamp MemoryFolder::Stamp(const char* path) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::string key = Key(path);
    FileStamp stamp;
    // A folder exists, but its size and ticks stay as FileStamp starts them.
    stamp.exists = IsDirectory(key);
    if (const std::shared_ptr<Node> node = Find(key)) {
        stamp.exists = true;
        stamp.size = node->bytes.size();
        stamp.writtenTicks = node->writtenTicks;
    }
    return stamp;
}

bool MemoryFolder::FileExists(const char* path) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::string key = Key(path);
    return files_.count(key) != 0 || IsDirectory(key);
}

// 0 for a folder, -1 for a missing file.
int64_t MemoryFolder::FileSize(const char* path) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::string key = Key(path);
    if (IsDirectory(key)) return 0;
    const std::shared_ptr<Node> node = Find(key);
    return node != nullptr ? static_cast<int64_t>(node->bytes.size()) : -1;
}

bool MemoryFolder::DirectoryExists(const char* path) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    return IsDirectory(Key(path));
}

// Makes one level, as mkdir does: "log/a" fails until "log" is there. A folder already present
// counts as made; a file of that name makes it fail.
bool MemoryFolder::MakeDirectory(const char* path) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::string key = Key(path);
    if (IsDirectory(key)) return true;
    if (files_.count(key) != 0 || !ParentIsDirectory(key)) return false;
    directories_.insert(key);
    return true;
}

bool MemoryFolder::RemoveFile(const char* path) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::string key = Key(path);
    // A folder is no file to delete; a missing file is gone already.
    if (IsDirectory(key)) return false;
    // Only the name goes. Holders keep the old node, and a file made later under this path gets a
    // fresh one that is not taken.
    files_.erase(key);
    return true;
}

// The caller holds the lock. The node moves rather than being copied, so its stamp, its hold and
// its open handles go with it. A folder cannot be moved, having no node; a file already at the new
// name loses that name.
bool MemoryFolder::RenameLocked(const std::string& from, const std::string& to) {
    const std::shared_ptr<Node> node = Find(from);
    if (node == nullptr || IsDirectory(to) || !ParentIsDirectory(to)) return false;
    // Without this the erase below would delete the file just renamed to itself.
    if (from == to) return true;
    files_[to] = node;
    files_.erase(from);
    return true;
}

bool MemoryFolder::Rename(const char* from, const char* to) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    return RenameLocked(Key(from), Key(to));
}

// A file of exactly maxSize bytes is read. A larger one leaves the content empty but still reports
// its size; a missing one leaves *size alone.
FileRead MemoryFolder::Read(const char* path, size_t maxSize, std::string* content,
                            uint64_t* size) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    content->clear();
    const std::string key = Key(path);
    // A folder opens for reading and reads as nothing.
    uint64_t known = 0;
    if (!IsDirectory(key)) {
        const std::shared_ptr<Node> node = Find(key);
        if (node == nullptr) return FileRead::kNotOpened;
        known = node->bytes.size();
        if (known <= maxSize) *content = node->bytes;
    }
    if (size != nullptr) *size = known;
    if (known <= maxSize) return FileRead::kRead;
    return FileRead::kTooBig;
}

// Tells a folder from a missing file, where Read takes a folder as empty. A failure leaves the
// content empty.
SmallFileRead MemoryFolder::ReadSmall(const char* path, std::string* content, size_t most) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    content->clear();
    const std::string key = Key(path);
    if (IsDirectory(key)) return SmallFileRead::kNotRegular;
    const std::shared_ptr<Node> node = Find(key);
    if (node == nullptr) return SmallFileRead::kMissing;
    if (node->bytes.size() > most) return SmallFileRead::kTooLarge;
    *content = node->bytes;
    return SmallFileRead::kRead;
}

AppendFile MemoryFolder::OpenAppend(const char* path) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::string key = Key(path);
    // Checked before files_[key], which would leave an empty entry behind a refusal.
    if (IsDirectory(key) || !ParentIsDirectory(key)) return kNoAppendFile;
    std::shared_ptr<Node>& node = files_[key];
    if (node == nullptr) node = NewNode();
    return Give(Kind::kAppend, node);
}

// Writes to the node and not to a path, so a log renamed while open goes on growing under its new
// name. False once the handle is closed or cleared.
bool MemoryFolder::WriteAppend(AppendFile file, const void* bytes, size_t size) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    Handle* handle = Lookup(file, Kind::kAppend);
    if (handle == nullptr) return false;
    // A log grows by lines: room for a call's lines at once, not a reallocation every few.
    constexpr size_t kFirstRoom = 16384;
    std::string& content = handle->node->bytes;
    if (content.capacity() < kFirstRoom) content.reserve(kFirstRoom);
    content.append(static_cast<const char*>(bytes), size);
    Written(handle->node.get());
    return true;
}

void MemoryFolder::CloseAppend(AppendFile file) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    // The check of the kind keeps a wrong handle from erasing a hold or lock whose file would then
    // stay taken.
    if (Lookup(file, Kind::kAppend) != nullptr) handles_.erase(file);
}

// The target keeps its old content until the rename. A target that is held is replaced all the
// same: its holder stays with the old node.
bool MemoryFolder::Replace(const char* path, const void* data, size_t size, HeldFile* held) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    if (held != nullptr) *held = kNoHeldFile;
    const std::string key = Key(path);
    const std::string temporary = key + ".tmp";
    if (IsDirectory(temporary) || !ParentIsDirectory(key)) return false;
    // A new node, so that streams open on the old file keep reading the old bytes.
    const std::shared_ptr<Node> node = NewNode();
    // How much of the data gets written. If it is 40 of 100 bytes, the ".tmp" file is left with
    // 40, the target is untouched and the call returns false.
    const size_t length = DurableWriteLength(size);
    node->bytes.assign(static_cast<const char*>(data), length);
    Written(node.get());
    files_[temporary] = node;
    // The power went here: the temporary file stays as it is.
    if (length < size) return false;
    // Fails when the target is a folder, which was not checked above; the temporary file is then
    // cleaned up.
    if (!RenameLocked(temporary, key)) {
        files_.erase(temporary);
        return false;
    }
    if (held != nullptr) {
        // Still under the lock that covered the rename, so no other holder can get in between.
        node->taken = true;
        *held = Give(Kind::kHeld, node);
    }
    return true;
}

HeldFileRead MemoryFolder::HoldAndRead(const char* path, std::string* content, size_t most,
                                       HeldFile* held) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    *held = kNoHeldFile;
    content->clear();
    const std::string key = Key(path);
    if (IsDirectory(key)) return HeldFileRead::kNotRegular;
    const std::shared_ptr<Node> node = Find(key);
    if (node == nullptr) return HeldFileRead::kMissing;
    // Asked before the size, so a held file is busy even when it is too large. The flag is set
    // only after the last refusal, so a failed call leaves nothing held.
    if (node->taken) return HeldFileRead::kBusy;
    if (node->bytes.size() > most) return HeldFileRead::kTooLarge;
    *content = node->bytes;
    node->taken = true;
    *held = Give(Kind::kHeld, node);
    return HeldFileRead::kRead;
}

// If the path is a folder the call fails and the hold stays with the caller. A file already gone
// counts as removed, and the hold is released.
bool MemoryFolder::RemoveHeld(const char* path, HeldFile* held) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!RemoveFile(path)) return false;
    ReleaseHeld(held);
    return true;
}

// If the move fails the hold stays; otherwise the file is free under its new name.
bool MemoryFolder::MoveHeld(const char* path, const char* to, HeldFile* held) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!RenameLocked(Key(path), Key(to))) return false;
    ReleaseHeld(held);
    return true;
}

void MemoryFolder::ReleaseHeld(HeldFile* held) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    if (*held == kNoHeldFile) return;
    // After Clear the handle is unknown: nothing is freed then, but the caller's variable is still
    // reset.
    if (Handle* handle = Lookup(*held, Kind::kHeld)) {
        handle->node->taken = false;
        handles_.erase(*held);
    }
    *held = kNoHeldFile;
}

// Makes the lock file when it is missing. The flag is the one HoldAndRead uses, so a held file is
// busy for a lock and a locked one for a hold.
FileLockResult MemoryFolder::TakeLock(const char* path, unsigned /*waitMs*/, FileLockHandle* lock) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    *lock = kNoFileLock;
    const std::string key = Key(path);
    if (IsDirectory(key) || !ParentIsDirectory(key)) return FileLockResult::kNoLockFile;
    std::shared_ptr<Node>& node = files_[key];
    if (node == nullptr) node = NewNode();
    if (node->taken) return FileLockResult::kBusy;
    node->taken = true;
    *lock = Give(Kind::kLock, node);
    return FileLockResult::kTaken;
}

// The lock file stays, free for the next taker. An unknown handle does nothing.
void MemoryFolder::ReleaseLock(FileLockHandle lock) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    if (Handle* handle = Lookup(lock, Kind::kLock)) {
        handle->node->taken = false;
        handles_.erase(lock);
    }
}

// "r" needs the file to exist; "w" and "a" make it if its folder exists. "w" also empties it, and
// "a" keeps its bytes.
FILE* MemoryFolder::OpenStream(const char* path, const char* mode) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::string key = Key(path);
    // A folder opens no stream here, in any mode.
    if (IsDirectory(key) || mode[0] == '\0' || strchr("rwa", mode[0]) == nullptr) return nullptr;
    const bool update = strchr(mode, '+') != nullptr;
    std::shared_ptr<Node> node = Find(key);
    if (mode[0] == 'r') {
        if (node == nullptr) return nullptr;
    } else {
        if (!ParentIsDirectory(key)) return nullptr;
        if (node == nullptr) {
            node = NewNode();
            files_[key] = node;
        }
        if (mode[0] == 'w') {
            // Emptied in place: another stream open on the file finds it empty too, as with a
            // truncated file on disk.
            node->bytes.clear();
            Written(node.get());
        }
    }
    // The FILE owns this from fopencookie on and frees it through Close.
    auto* stream = new Stream{this, node};
    // "+" adds the missing direction: "r+" can write, "w+" and "a+" can read. Reading starts at
    // position 0 even for "a+".
    stream->reads = mode[0] == 'r' || update;
    stream->writes = mode[0] != 'r' || update;
    stream->appends = mode[0] == 'a';
    const cookie_io_functions_t functions = {&Stream::ReadSome, &Stream::WriteSome, &Stream::Seek,
                                             &Stream::Close};
    FILE* file = fopencookie(stream, mode, functions);
    // With no FILE, Close would never run.
    if (file == nullptr) delete stream;
    return file;
}

// The bookkeeping of the lock file that a process keeps open from call to call (file_lock.h),
// the same on every system: one kept file, free, being taken, or held by a call. A take while
// a call of this process takes or holds the kept file opens a file of its own and closes it
// again at its release, as every take did before the file was kept; a take on another path,
// or on a kept file that the system says is no longer this process's, opens it afresh.
//
// `File` is the system's open lock file, closed when made by default:
//   bool Open(const char* path);        opens (makes) the file
//   bool Serves(const char* path);      whether this open file is still the one for path
//   FileLockResult Take(const char* path, unsigned waitMs);
//                                       locks it, opening it again where its name now names
//                                       another file
//   void Unlock();
//   void Close();                       closes it without a word to the lock
//   FileLockHandle Handle() const;
//   static void CloseHandle(FileLockHandle lock);
#pragma once

#include <mutex>

#include "platform/file_lock.h"

template <typename File>
class KeptLockFile {
public:
    KeptLockFile() = default;
    KeptLockFile(const KeptLockFile&) = delete;
    KeptLockFile& operator=(const KeptLockFile&) = delete;
    // As the library is unloaded (or the process ends), the kept file goes with it.
    ~KeptLockFile() { Close(); }

    FileLockResult Take(const char* path, unsigned waitMs, FileLockHandle* lock) {
        *lock = kNoFileLock;
        File file;
        bool keep = false;
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            if (use_ == Use::kFree) {
                keep = true;
                use_ = Use::kTaking;
                if (!kept_.Serves(path)) kept_.Close();
                file = kept_;
            }
        }
        FileLockResult result = FileLockResult::kNoLockFile;
        if (file.Handle() != kNoFileLock || file.Open(path)) result = file.Take(path, waitMs);
        if (result == FileLockResult::kTaken) *lock = file.Handle();
        if (!keep) {
            if (result != FileLockResult::kTaken) file.Close();
            return result;
        }
        // The kept file stays open for the next call, taken or not.
        const std::lock_guard<std::mutex> hold(mutex_);
        kept_ = file;
        use_ = result == FileLockResult::kTaken ? Use::kHeld : Use::kFree;
        return result;
    }

    void Release(FileLockHandle lock) {
        if (lock == kNoFileLock) return;
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            if (use_ == Use::kHeld && lock == kept_.Handle()) {
                kept_.Unlock();
                use_ = Use::kFree;
                return;
            }
        }
        File::CloseHandle(lock);  // a file of its own: the lock goes with it
    }

    // Closes the kept file when no call takes or holds it.
    void Close() {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (use_ == Use::kFree) kept_.Close();
    }

private:
    enum class Use { kFree, kTaking, kHeld };
    std::mutex mutex_;
    File kept_;
    Use use_ = Use::kFree;
};

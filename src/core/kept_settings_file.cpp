#include "core/kept_settings_file.h"

#include "platform/clock.h"

namespace {

constexpr uint64_t kTicksPerMs = 10000;
constexpr uint64_t kStampGranularityTicks = 2000 * kTicksPerMs;

}  // namespace

FileRead KeptSettingsFile::Load(const char* path) {
    // The moment of the read, taken before the stamp: a write after it is after the read.
    const uint64_t readAt = PlatformFileTimeMs() * kTicksPerMs;
    const FileStamp stamp = PlatformFileStamp(path);
    if (parsed_ && stampTrusted_ && stamp == stamp_) return read_;

    std::string content;
    size_ = 0;
    // A file that is not there is not opened.
    read_ = stamp.exists ? PlatformReadFile(path, kProfileMaxBytes, &content, &size_)
                         : FileRead::kNotOpened;
    if (!parsed_ || content != bytes_) {
        bytes_.swap(content);
        profile_.Parse(bytes_);
        parsed_ = true;
        ++parses_;
    }
    stamp_ = stamp;
    // One that is there and could not be opened may be let in without a write (its access
    // rights changed): it is tried again.
    const bool opened = !stamp.exists || read_ != FileRead::kNotOpened;
    stampTrusted_ = opened && stamp.writtenTicks + kStampGranularityTicks <= readAt;
    return read_;
}

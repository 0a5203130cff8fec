// A settings file as the last call read it, with its parse: nearly every call finds the very
// file of the one before, and takes the parse as it was instead of opening the file.
//
// The file's stamp (its size and last write, one attribute query of the system) says whether
// it is the same. A file system keeps those times only to its own granularity (two seconds on
// FAT), so a stamp whose last write lies that close to the moment of the read proves nothing:
// such a file is read again at the next load, and a change made just after a read is never
// missed. A file that appears, goes, or changes its size or last write is read afresh.
#pragma once

#include <cstdint>
#include <string>

#include "core/profile.h"
#include "platform/files.h"

class KeptSettingsFile {
public:
    // The file as it is on disk now: kRead, kNotOpened (not there, or not to be opened) or
    // kTooBig (more than kProfileMaxBytes, Size() says how many); every lookup of a file
    // that was not read gives its default.
    FileRead Load(const char* path);
    const ParsedProfile& Profile() const { return profile_; }
    uint64_t Size() const { return size_; }
    // Counts the parses this file has had: the same count, the same parse.
    uint64_t Parses() const { return parses_; }

private:
    bool parsed_ = false;
    FileStamp stamp_;
    bool stampTrusted_ = false;  // an unchanged stamp means unchanged bytes
    FileRead read_ = FileRead::kNotOpened;
    uint64_t size_ = 0;
    std::string bytes_;
    ParsedProfile profile_;
    uint64_t parses_ = 0;
};

// What the durable replacement of a file (files.h) and the replacement that holds the new
// file (held_file.h) share: one write through the file's temporary twin, so that both leave
// either the old file or the whole new one whenever the power goes, and the share mode of a
// holder.
#pragma once

#include <windows.h>

#include <cstddef>

// A holder opens the file for writing and lets others read and rename or delete it, never
// write: a second holder, who asks for writing too, is refused while the first has it open.
constexpr DWORD kHolderShare = FILE_SHARE_READ | FILE_SHARE_DELETE;

// Writes the bytes to "<path>.tmp", flushes it to the disk and moves it over `path`; false
// when a step failed, the old file then stands. With `keep`, the temporary file is opened as
// a holder opens it and stays open under its new name, its handle in *keep.
bool ReplaceDurably(const char* path, const void* data, size_t size, HANDLE* keep);

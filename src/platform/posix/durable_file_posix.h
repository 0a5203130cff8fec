// What the durable replacement of a file (files.h) and the replacement that holds the new
// file (held_file.h) share: one write through the file's temporary twin, so that both leave
// either the old file or the whole new one whenever the power goes.
#pragma once

#include <cstddef>

// Writes the bytes to "<path>.tmp" (made afresh, for its owner's eyes only), flushes it to
// the disk and renames it over `path`; false when a step failed, the old file then stands.
// With `keep`, the temporary file is locked before its first byte and stays open (and
// locked) under its new name, its descriptor in *keep.
bool ReplaceDurably(const char* path, const void* data, size_t size, int* keep);

// What the log shows of a secret that a logged text holds.
#pragma once

#include <cstddef>

// Copy of text in which every occurrence of secret, overlapping ones included, shows only
// its first and last four characters (the rest as '*'); a secret of eight characters or
// fewer is starred whole. The copy is cut to size - 1 bytes.
void MaskSecret(const char* text, const char* secret, char* out, size_t size);

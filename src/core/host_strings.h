// The host's request string and the library's response string ('|'-terminated fields).
#pragma once

#include <cstddef>

#include "core/settings.h"
#include "core/trans_record.h"

// Limits of the request string.
constexpr size_t kRequestMaxChars = 1023;
constexpr size_t kRequestFieldMaxChars = 128;

// Longest response, without the terminating NUL (both layouts' extras and an 11-character
// channel number).
constexpr size_t kResponseMaxChars = 321;

// Reads the request into the cleared record and checks it: 0, -16 (amount zero) or -10
// (unsupported type).
int UnpackTransIn(const char* request, TransQrRecord* rec);

// 0 when TransType is the code of a type (1 to 12), -1 otherwise.
int CheckTransType(const TransQrRecord* rec);

// Applies the result-code table to the record, writes the response into the host's buffer
// (at most kResponseMaxChars + 1 bytes) and returns 0. No field holds a '|' or a control
// byte (see CopyFieldText). The history line is the caller's (WriteHistoryLineOfType).
int PackTransOut(char* response, TransQrRecord* rec, int resultCode, const MisSettings& settings);

// Appends value without its spaces, '|' and control bytes, then '|', to the NUL-terminated
// response in a buffer of `size` bytes; never writes past it.
void AppendField(char* response, size_t size, const char* value);

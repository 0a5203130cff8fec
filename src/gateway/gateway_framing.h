// The gateway's two framings (MISMODE), as plain functions over bytes; no sockets here.
//   0: the body's length as six ASCII digits ("%06d"), then the body.
//   1: a request starts with (length + 2) in two bytes, big-endian, then "HQ"; a reply
//      starts with its body length in two bytes, big-endian, and has no marker.
#pragma once

#include <cstddef>

enum GatewayFraming { kFramingDigits = 0, kFramingBinary = 1 };

bool IsKnownFraming(int mode);

// Writes header and request into frame (frameSize bytes), NUL-terminated behind the frame.
// Returns the frame's length, or -1 when it does not fit with its NUL.
int FrameRequest(int mode, const char* request, int length, char* frame, size_t frameSize);

// Bytes of a reply header: 6 or 2.
int ReplyHeaderSize(int mode);

// The body length a reply header announces: the leading decimal number of the six
// characters (0 when there is none), or the two bytes read big-endian.
int ReplyBodyLength(int mode, const char* header);

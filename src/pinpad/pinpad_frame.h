// The frame around a print message: STX, the length as four BCD digits, the message,
// ETX and the LRC (exclusive-or of every byte from the length through ETX).
#pragma once

#include <cstddef>

// The frame into `frame` (`size` bytes); its length, or -1 when it does not fit or the
// message is longer than four digits can say.
int FramePinpadMessage(const unsigned char* message, int length, unsigned char* frame, size_t size);

/*
 * Builds the frame in the caller's buffer, checking the size before writing anything.
 */
#include "pinpad/pinpad_frame.h"

#include <cstring>

#include "pinpad/iso8583.h"

int FramePinpadMessage(const unsigned char* message, int length, unsigned char* frame,
                       size_t size) {
    constexpr int kOverhead = 5;  // STX, two length bytes, ETX, LRC
    // The sign test must come first: -1 cast to size_t plus 5 wraps to 4 and would pass as
    // fitting.
    if (length < 0 || length > 9999 || static_cast<size_t>(length) + kOverhead > size) return -1;
    frame[0] = 0x02;
    DecimalToBcd(frame + 1, length, 2);
    memcpy(frame + 3, message, static_cast<size_t>(length));
    frame[3 + length] = 0x03;
    unsigned char lrc = 0;
    // Starts at 1 to leave out STX; an empty message gives 0x03.
    for (int i = 1; i <= 3 + length; ++i) lrc ^= frame[i];
    frame[4 + length] = lrc;
    return length + kOverhead;
}

#include "gateway/gateway_framing.h"

#include <cstdio>
#include <cstring>

#include "core/format_text.h"
#include "core/numbers.h"

bool IsKnownFraming(int mode) {
    return mode == kFramingDigits || mode == kFramingBinary;
}

int FrameRequest(int mode, const char* request, int length, char* frame, size_t frameSize) {
    const int header = mode == kFramingDigits ? 6 : 4;
    if (length < 0 || static_cast<size_t>(length) + static_cast<size_t>(header) + 1 > frameSize) {
        return -1;
    }
    if (mode == kFramingDigits) {
        FormatField(frame, frameSize, "%06d", length);
    } else {
        frame[0] = static_cast<char>(((length + 2) >> 8) & 0xFF);
        frame[1] = static_cast<char>((length + 2) & 0xFF);
        frame[2] = 'H';
        frame[3] = 'Q';
    }
    memcpy(frame + header, request, static_cast<size_t>(length));
    frame[header + length] = '\0';
    return header + length;
}

int ReplyHeaderSize(int mode) {
    return mode == kFramingDigits ? 6 : 2;
}

int ReplyBodyLength(int mode, const char* header) {
    if (mode == kFramingDigits) return ReadLeadingInt(header);
    return static_cast<unsigned char>(header[0]) * 256 + static_cast<unsigned char>(header[1]);
}

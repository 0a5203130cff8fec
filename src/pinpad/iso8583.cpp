/*
 * Builds a message from fields that callers first place in the process-wide table g_Iso8583.
 * Iso8583SetField copies a value into an entry; pack8583 then walks the bitmap, writes prefix and
 * data of each named field, and empties the table on every way out. The fields must therefore be
 * set anew for each message, and one message be built at a time.
 */
#include "pinpad/iso8583.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/numbers.h"

namespace {

// A character that is no hex digit counts with its own code ('G' is 0x47): what the PIN pad
// has always been sent for such a text.
unsigned char Nibble(char c) {
    const int value = HexDigitValue(c);
    return static_cast<unsigned char>(value < 0 ? c : value);
}

// The length prefix: `bytes` bytes of zero-filled decimal digits in BCD.
void WritePrefix(unsigned char* out, int length, int bytes) {
    DecimalToBcd(out, length, bytes);
}

int PrefixBytes(int16_t prefix) {
    // Two digits go into a byte: one or two digits need one byte, three digits need two.
    return prefix == kFixed ? 0 : (prefix + 1) / 2;
}

int ByteLength(const Iso8583Field& field) {
    // An odd digit count takes a whole byte for its last half: 11 digits are 6 bytes.
    return field.bcd != 0 ? (field.length + 1) / 2 : field.length;
}

}  // namespace

// Works from the last byte back: 143 in 2 bytes gives 43, then 01. Digits beyond the room are lost
// at the front, so 12345 in 2 bytes becomes 23 45.
void DecimalToBcd(unsigned char* out, int value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        const int low = value % 10;
        value /= 10;
        const int high = value % 10;
        value /= 10;
        out[i] = static_cast<unsigned char>(high << 4 | low);
    }
}

void AsciiToBcdLeft(unsigned char* out, const char* text, int count) {
    if (count <= 0) return;
    // An odd count reads as if a "0" stood in front of the text.
    const bool odd = count % 2 != 0;
    const int digits = count + (odd ? 1 : 0);
    const auto digitAt = [&](int at) -> char {
        if (!odd) return text[at];
        return at == 0 ? '0' : text[at - 1];
    };
    for (int i = 0; i < digits; i += 2) {
        // A non-hex character is wider than half a byte and spills into its neighbour: "1G" is 10
        // OR 47 hex, giving 57.
        out[i / 2] = static_cast<unsigned char>((Nibble(digitAt(i)) << 4) | Nibble(digitAt(i + 1)));
    }
}

bool Iso8583SetField(int field, const void* value, int length) {
    if (field < 1 || field > kIso8583Fields || length < 0 || length > Iso8583MaxLength(field)) {
        return false;
    }
    Iso8583Field& entry = g_Iso8583[field - 1];
    if (entry.inUse != 0) free(entry.data);
    // Overwrites the table's length with the value's, which is why the limit above comes from
    // Iso8583MaxLength and not from the entry.
    entry.length = static_cast<int16_t>(length);
    const size_t bytes = static_cast<size_t>(ByteLength(entry));
    // The extra byte keeps a field of length 0 from asking for an empty block; it gets real data,
    // which pack8583 demands of each field in the bitmap.
    entry.data = static_cast<unsigned char*>(calloc(static_cast<size_t>(length) + 1, 1));
    if (entry.data == nullptr) {
        entry.inUse = 0;
        return false;
    }
    if (bytes > 0) memcpy(entry.data, value, bytes);
    entry.inUse = 1;
    return true;
}

void Iso8583Release() {
    for (Iso8583Field& entry : g_Iso8583) {
        if (entry.inUse != 0) free(entry.data);
        entry.data = nullptr;
        entry.inUse = 0;
    }
}

int pack8583(const char* messageType, const unsigned char bitmap[8], unsigned char* out,
             size_t size) {
    // Two bytes of message type and eight of bitmap are written without further checks.
    if (size < 10) {
        Iso8583Release();
        return kPackTooLong;
    }
    AsciiToBcdLeft(out, messageType, 4);
    memcpy(out + 2, bitmap, 8);
    size_t at = 10;
    for (int field = 1; field <= kIso8583Fields; ++field) {
        // Field 1 is the top bit of the first byte; field 11 is in byte 1, bit 5.
        const int byte = (field - 1) / 8;
        const int bit = 7 - (field - 1) % 8;
        if ((bitmap[byte] >> bit & 1) == 0) continue;
        Iso8583Field& entry = g_Iso8583[field - 1];
        // A field named in the bitmap but never set has nothing to pack from.
        if (entry.inUse == 0 || entry.data == nullptr) {
            WRITE_LOG("pack8583 [F%03d] is in the bitmap but holds no data, message refused",
                      field);
            Iso8583Release();
            return kPackFieldWithoutData;
        }
        const int prefixBytes = PrefixBytes(entry.prefix);
        entry.byteLength = static_cast<int16_t>(ByteLength(entry));
        // Checked before the prefix is written, so nothing lands beyond `size`.
        if (at + static_cast<size_t>(prefixBytes + entry.byteLength) > size) {
            WRITE_LOG("pack8583 [F%03d] does not fit the message buffer, message refused", field);
            Iso8583Release();
            return kPackTooLong;
        }
        // The prefix tells the length in the field's own units, digits for BCD, while the data
        // advances by bytes.
        if (prefixBytes > 0) WritePrefix(out + at, entry.length, prefixBytes);
        at += static_cast<size_t>(prefixBytes);
        memcpy(out + at, entry.data, static_cast<size_t>(entry.byteLength));
        WRITE_LOG("pack8583 [F%03d][L%03d][%s]", field, entry.length, entry.name);
        WRITE_LOG_HEX(out + at, entry.byteLength);
        at += static_cast<size_t>(entry.byteLength);
    }
    Iso8583Release();
    return static_cast<int>(at);
}

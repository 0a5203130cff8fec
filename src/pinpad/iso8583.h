// ISO 8583:1987 messages as the PIN pad reads them: a process-wide table of the 64 data
// elements, the packer that turns a message type, a primary bitmap and the fields set in
// the table into the message bytes, and the digit-to-BCD conversions.
#pragma once

#include <cstddef>
#include <cstdint>

// How a field's length travels in front of it.
enum Iso8583Prefix : int16_t {
    kFixed = 0,   // no prefix: the table's length is the field's length
    kLVar = 1,    // one byte, two BCD digits
    kLLVar = 2,   // one byte, two BCD digits
    kLLLVar = 3,  // two bytes, four BCD digits
};

struct Iso8583Field {
    int16_t inUse;        // 1 while the entry owns data set by a caller
    char name[37];        // the data element's name, space-padded to 36
    int16_t length;       // fixed length or maximum; the caller sets the value's length
    int16_t bcd;          // 1: packed BCD, the length counted in digits
    int16_t prefix;       // an Iso8583Prefix
    int16_t byteLength;   // value bytes packed, worked out by the packer
    unsigned char* data;  // length + 1 bytes owned by the entry while inUse
};

// Entry n - 1 describes data element n.
constexpr int kIso8583Fields = 64;
extern Iso8583Field g_Iso8583[kIso8583Fields];

// Largest length a field may be set to: its table length (the standard's definition).
int Iso8583MaxLength(int field);

// Sets field `field` (1 to 64) to `length` units (digits for BCD fields, else bytes) of
// `value` (for BCD fields the packed bytes, (length + 1) / 2 of them). false, with the
// field left unset, when the length is negative or beyond the field's maximum.
bool Iso8583SetField(int field, const void* value, int length);

// Frees the data of every field in use and clears the flags. Safe to call again.
void Iso8583Release();

// Results of pack8583 besides the message length.
enum Iso8583PackResult {
    kPackFieldWithoutData = -1,  // a bit is set for a field that holds no data
    kPackTooLong = -2,           // the message would not fit the output buffer
};

// Packs the message into `out` (`size` bytes): message type (four digits, BCD), the
// eight bitmap bytes, then every field whose bit is set, in order. Returns the message
// length (at least 10), or an Iso8583PackResult; releases the fields either way.
int pack8583(const char* messageType, const unsigned char bitmap[8], unsigned char* out,
             size_t size);

// Digit text to packed BCD, two characters to a byte, high half first ("0"-"9" 0-9,
// "a"-"f"/"A"-"F" 10-15, anything else its own code): `count` characters filled with "0"
// to an even count on the left ("123" -> 01 23).
void AsciiToBcdLeft(unsigned char* out, const char* text, int count);
// A non-negative number as 2 x `bytes` zero-filled decimal digits in BCD (143, 2 -> 01 43).
void DecimalToBcd(unsigned char* out, int value, int bytes);

// The 64 data elements of ISO 8583:1987 as the PIN pad packs them: number, name, length
// (maximum for variable fields), BCD flag and length prefix, one row per element.
#include <cstdio>
#include <cstring>

#include "pinpad/iso8583.h"

namespace {

// The constant definition of one data element, from which both the working entries in g_Iso8583
// and the length limits are taken. A row is found by its position, element n at index n - 1, and
// not by `number`, so rows must stay in order and without gaps; a row moved or left out would give
// the elements behind it another element's format.
struct Row {
    int number;
    const char* name;
    // Counted in digits where `bcd` is 1, else in bytes: the 19 of element 2 allows 19 digits,
    // which take 10 bytes.
    int16_t length;
    int16_t bcd;
    // Decides how many bytes of length pack8583 writes before the value; a kFixed element gets
    // none, so the reader has to know its length beforehand.
    Iso8583Prefix prefix;
};

// clang-format off
const Row kTable[kIso8583Fields] = {
    { 1, "BIT MAP,EXTENDED",                        8, 0, kFixed},
    { 2, "PRIMARY ACCOUNT NUMBER",                 19, 1, kLLVar},
    { 3, "PROCESSING CODE",                         6, 1, kFixed},
    { 4, "AMOUNT, TRANSACTION",                    12, 1, kFixed},
    { 5, "AMOUNT, SETTLEMENT",                     12, 0, kFixed},
    { 6, "AMOUNT, CARDHOLDER BILLING",             12, 0, kFixed},
    { 7, "TRANSACTION DATE AND TIME",              10, 0, kFixed},
    { 8, "AMOUNT, CARDHOLDER BILLING FEE",          8, 0, kFixed},
    { 9, "CONVERSION RATE,SETTLEMENT",              8, 0, kFixed},
    {10, "CONVERSION RATE,CARDHOLDER BILLING",      8, 0, kFixed},
    {11, "SYSTEM TRACE AUDIT NUMBER",               6, 1, kFixed},
    {12, "TIME, LOCAL TRANSACTION",                 6, 1, kFixed},
    {13, "DATE, LOCAL TRANSACTION",                 4, 1, kFixed},
    {14, "DATE, EXPIRATION",                        4, 1, kFixed},
    {15, "DATE, SETTLEMENT",                        4, 0, kFixed},
    {16, "DATE, CONVERSION",                        4, 0, kFixed},
    {17, "DATE, CAPTURE",                           4, 0, kFixed},
    {18, "MERCHANT'S TYPE",                         4, 0, kFixed},
    {19, "ACQUIRING INSTITUTION COUNTRY CODE",      3, 0, kFixed},
    {20, "PRIM. ACCNT. NO. EXT.,COUNTRY CODE",      3, 0, kFixed},
    {21, "FORWARDING INSTITUTION COUNTRY CODE",     3, 0, kFixed},
    {22, "POINT OF SERVICE ENTRY MODE",             3, 1, kFixed},
    {23, "CARD SEQUENCE NUMBER",                    3, 1, kFixed},
    {24, "NETWORK INTERNATIONAL IDENTIFIER",        3, 1, kFixed},
    {25, "POINT OF SERVICE CONDITION CODE",         2, 1, kFixed},
    {26, "POINT OF SERVICE PIN CAPTURE CODE",       2, 0, kFixed},
    {27, "AUTH IDENTIFICATION RESPONSE LENGTH",     1, 0, kFixed},
    {28, "AMOUNT,TRANSACTION FEE",                  9, 1, kLVar},
    {29, "AMOUNT,SETTLEMENT FEE",                   9, 1, kLVar},
    {30, "AMOUNT,TRANSACTION PROCESSING FEE",       9, 1, kLVar},
    {31, "AMOUNT,SETTLEMENT PROCESSING FEE",        9, 1, kLVar},
    {32, "ACOUIRING INSTITUTION ID. CODE",         11, 1, kLLVar},
    {33, "FORWARDING INSTITUTION ID. CODE",        11, 1, kLLVar},
    {34, "PRIMARY ACCOUNT NUMBER,EXTENDED",        28, 1, kLLVar},
    {35, "TRACK 2 DATA",                           37, 1, kLLVar},
    {36, "TRACK 3 DATA",                          104, 1, kLLLVar},
    {37, "RETRIEVAL REFERENCE NUMBER",             12, 0, kFixed},
    {38, "AUTH. IDENTIFICATION RESPONSE",           6, 0, kFixed},
    {39, "RESPONSE CODE",                           2, 0, kFixed},
    {40, "SERVICE RESTRICTION CODE",                3, 0, kFixed},
    {41, "CARD ACCEPTOR TERMINAL ID.",              8, 0, kFixed},
    {42, "CARD ACCEPTOR IDENTIFICATION CODE",      15, 0, kFixed},
    {43, "CARD ACCEPTOR NAME/LOCATION",            40, 0, kFixed},
    {44, "ADDITIONAL RESPONSE DATA",               25, 1, kLLVar},
    {45, "TRACK 1 DATA",                           76, 1, kLLVar},
    {46, "ADDITIONAL DATA --- ISO",               999, 1, kLLLVar},
    {47, "ADDITIONAL DATA --- NATIONAL",          999, 1, kLLLVar},
    {48, "ADDITIONAL DATA --- PRIVATE",           999, 0, kLLLVar},
    {49, "CURRENCY CODE,TRANSACTION",               3, 0, kFixed},
    {50, "CURRENCY CODE,SETTLEMENT",                3, 0, kFixed},
    {51, "CURRENCY CODE,CARDHOLDER BILLING",        3, 0, kFixed},
    {52, "PERSONAL IDENTIFICATION NUMBER DATA",     8, 0, kFixed},
    {53, "SECURITY RELATED CONTROL INFORMATION",   16, 0, kFixed},
    {54, "ADDITIONAL AMOUNTS",                    120, 0, kLLLVar},
    {55, "RESERVED ISO",                          999, 0, kLLLVar},
    {56, "RESERVED ISO",                          999, 0, kLLLVar},
    {57, "RESERVED NATIONAL",                     999, 0, kLLLVar},
    {58, "RESERVED NATIONAL",                     999, 0, kLLLVar},
    {59, "RESERVED NATIONAL",                     999, 0, kLLLVar},
    {60, "RESERVED --- PRIVATE",                  999, 0, kLLLVar},
    {61, "RESERVED --- PRIVATE",                  999, 0, kLLLVar},
    {62, "RESERVED --- PRIVATE",                  999, 0, kLLLVar},
    {63, "RESERVED --- PRIVATE",                  999, 0, kLLLVar},
    {64, "MESSAGE AUTHENTICATION CODE FIELD",       8, 0, kFixed},
};
// clang-format on

Iso8583Field FromRow(const Row& row) {
    // The braces zero every member, so the entry starts with no data and inUse 0. Iso8583SetField
    // relies on that: it frees the old block only when inUse is set, and the first call must find
    // nothing to free.
    Iso8583Field field{};
    // 36 characters and the terminator fill the 37 bytes of `name` exactly; a longer name would be
    // cut at 36.
    snprintf(field.name, sizeof field.name, "%-36s", row.name);
    // Only a starting value: Iso8583SetField replaces it with the length of the value it stores.
    field.length = row.length;
    field.bcd = row.bcd;
    field.prefix = row.prefix;
    return field;
}

// Builds all 64 entries in its constructor, so that they can be copied into the global table in
// one step.
struct Table {
    Table() {
        for (int i = 0; i < kIso8583Fields; ++i) fields[i] = FromRow(kTable[i]);
    }
    Iso8583Field fields[kIso8583Fields];
};

}  // namespace

// Writable and shared by the whole process, unlike kTable. As a global it starts zeroed and gets
// its names, lengths and formats from the initialiser below.
Iso8583Field g_Iso8583[kIso8583Fields];

namespace {
// Fills the table before anything can use it.
const bool g_tableReady = [] {
    const Table table;
    // A plain byte copy is enough because the entries hold no data blocks yet: each `data` is
    // null, so no two entries come to own the same memory.
    memcpy(g_Iso8583, table.fields, sizeof g_Iso8583);
    // The value only gives g_tableReady something to be initialised with; the work is the copy
    // before it.
    return true;
}();
}  // namespace

// Reads kTable and not g_Iso8583, whose lengths change with each value set: after a 5-digit value
// in element 2 the entry says 5, while the limit is still 19. A number outside 1 to 64 gives 0.
int Iso8583MaxLength(int field) {
    return field >= 1 && field <= kIso8583Fields ? kTable[field - 1].length : 0;
}

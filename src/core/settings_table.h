// The settings the library reads, one row each in the order ReadConfig reads them: the
// section and key, what the value may be, its default, and what a value that does not fit
// gives instead. A value is never cut or wrapped into one that fits: it counts as not
// fitting, and the log says so with the key, the value read and what is used.
#pragma once

#include <cstddef>

class ParsedProfile;
struct MisSettings;

enum class SettingKind {
    kText,     // at most `high` bytes
    kNumber,   // the leading number of the text (the system's rule), `low` to `high`
    kAddress,  // at most `high` bytes: a dotted IPv4 address or a host name
    kDigest,   // at most `high` bytes: empty, or `low` bytes in hex digits (colons or blanks
               // between them allowed)
};

// What a value that does not fit gives: too long, out of the range, or, where a number is
// needed, a text without one.
enum class Misfit {
    kDefault,         // the default, as if the key were missing
    kNoGateway,       // no gateway: every exchange is refused before a byte goes out; a
                      // number keeps the value read where an int holds it (-1 where not),
                      // a text is emptied
    kNoTls,           // with TLS=1 no exchange goes out (the text is emptied)
    kNoPort,          // no port name: the device cannot be opened, nothing goes to it
    kNoPrintDevice,   // 0: the print file only, no device
    kRefuseSettings,  // no settings at all: the call is refused as for a path too long
};

// Which file the key comes from, and whether it is read at all.
enum class SettingWhen {
    kAlways,          // the file in use: mis_c.ini when it exists, else mis.ini
    kFromMisIni,      // always mis.ini
    kMisMode0,        // only when MISMODE is 0
    kMisMode1,        // only when MISMODE is 1
    kPrintFlagUnset,  // only when QRPRINTFLAG gave -1
    kPrintTypeUnset,  // only when QRPRINT_TYPE gave -1
};

// Where a value goes: a field of MisSettings.
struct SettingField {
    size_t offset;  // in MisSettings
    size_t size;    // of the text field; sizeof(int) for a number
};

struct SettingRow {
    const char* section;
    const char* key;
    SettingKind kind;
    long long low;   // a number's least value; 0 for texts
    long long high;  // a number's greatest value, a text's length in bytes
    // The default of a text and of a number; a key in defaultFrom instead takes the value
    // read for that key, an earlier row.
    const char* defaultText;
    int defaultNumber;
    const char* defaultFrom;
    Misfit misfit;
    SettingWhen when;
    SettingField field;
    // How the log words a number below the range, where it says more than "out of range"
    // (TIME_OUT of 0 is no time-out); nullptr: the usual words.
    const char* belowRange;
    const char* unit;  // after a number in the log (" s"); "" for none
};

extern const SettingRow kSettingRows[];
extern const size_t kSettingRowCount;

// Reads the row's key from ini into its field of s (or its global) when the row is read at
// all (`when`, by the settings read before it); a value that does not fit is logged with
// what it gives, and sets *misfit when asked for. False when that is no settings at all
// (Misfit::kRefuseSettings).
bool ReadSettingRow(const SettingRow& row, const ParsedProfile& ini, MisSettings& s,
                    bool* misfit = nullptr);

// Copies the row's field of `from` into `to` (a global stays as it is).
void CopySettingRow(const SettingRow& row, const MisSettings& from, MisSettings& to);

// The gateway's port, a TCP port.
constexpr int kPortLow = 1;
constexpr int kPortHigh = 65535;

#include "core/settings_table.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/gbk_text.h"
#include "core/host_address.h"
#include "core/log.h"
#include "core/profile.h"
#include "core/settings.h"
#include "core/numbers.h"
#include "platform/files.h"
#include "platform/tls_client.h"

namespace {

constexpr char kMisInfo[] = "MISINFO";
constexpr char kWaInfo[] = "WAINFO";
constexpr char kPrintInfo[] = "PRINTINFO";
constexpr char kParameterAssign[] = "Parameter Assign";

// Numbers whose every value means something (0 off, any other on; or read without effect):
// only a text without a number, or one beyond an int, does not fit.
constexpr long long kIntLow = INT_MIN;
constexpr long long kIntHigh = INT_MAX;

// The longest serial port name: COM1 to COM256 and far beyond, or a name of the system's own.
constexpr long long kPortNameMax = 31;
// Up to 3,000,000 baud and more for USB serial adapters; 0 stands for each device's own
// default.
constexpr long long kBaudHigh = 4000000;
// An hour: longer than any gateway takes to answer, and its milliseconds, as every wait is
// counted, stay far inside an int.
constexpr long long kTimeOutHigh = 3600;
// Enough paper fed out to tear off a receipt at any printer; a number far beyond it would
// keep the host's thread writing blank lines.
constexpr long long kBlankLinesHigh = 30;
// Each refund status query may wait TIME_OUT; the host can query on later itself.
constexpr long long kRefundChecksHigh = 10;

#define FIELD(member)                                              \
    SettingField {                                                 \
        offsetof(MisSettings, member), sizeof(MisSettings::member) \
    }

constexpr SettingRow Text(const char* section, const char* key, SettingField field,
                          long long length, const char* def, Misfit misfit = Misfit::kDefault,
                          SettingWhen when = SettingWhen::kAlways) {
    return {section, key, SettingKind::kText, 0, length, def, 0, nullptr, misfit, when, field,
            nullptr, ""};
}

constexpr SettingRow Address(const char* section, const char* key, SettingField field,
                             long long length, const char* def, Misfit misfit) {
    SettingRow row = Text(section, key, field, length, def, misfit);
    row.kind = SettingKind::kAddress;
    return row;
}

// A digest of `bytes` bytes in hex digits, as a certificate's fingerprint is written.
constexpr SettingRow Digest(const char* section, const char* key, SettingField field,
                            long long length, long long bytes) {
    SettingRow row = Text(section, key, field, length, "", Misfit::kNoTls);
    row.kind = SettingKind::kDigest;
    row.low = bytes;
    return row;
}

// The till's own certificate: a file on POSIX, a thumbprint in the system's store on
// Windows.
constexpr SettingRow ClientCertificate(const char* section, const char* key, SettingField field) {
    return kTlsClientCertificateByThumbprint
               ? Digest(section, key, field, kPathMax - 1, kTlsThumbprintSize)
               : Text(section, key, field, kPathMax - 1, "", Misfit::kNoTls);
}

constexpr SettingRow Number(const char* section, const char* key, SettingField field, long long low,
                            long long high, int def, Misfit misfit = Misfit::kDefault,
                            SettingWhen when = SettingWhen::kAlways) {
    return {
        section, key, SettingKind::kNumber, low, high, nullptr, def, nullptr, misfit, when, field,
        nullptr, ""};
}

constexpr SettingRow DefaultFrom(SettingRow row, const char* key) {
    row.defaultFrom = key;
    return row;
}

constexpr SettingRow BelowRange(SettingRow row, const char* words, const char* unit) {
    row.belowRange = words;
    row.unit = unit;
    return row;
}

}  // namespace

// The order is the order of reading: a key whose default is another's value follows it,
// and a key read only for a value of another follows that.
constexpr SettingRow kSettingRows[] = {
    Text(kMisInfo, "COUNTER_NO", FIELD(COUNTER_NO), 16, "999", Misfit::kDefault,
         SettingWhen::kFromMisIni),
    Number(kWaInfo, "MISMODE", FIELD(MISMODE), 0, 1, 0, Misfit::kNoGateway),
    Address(kMisInfo, "MIS_SERVER_IP", FIELD(MIS_SERVER_IP), 253, "0.0.0.0", Misfit::kNoGateway),
    Number(kWaInfo, "QRSERVERPORT", FIELD(ServerPort), kPortLow, kPortHigh, 5005,
           Misfit::kNoGateway, SettingWhen::kMisMode0),
    Number(kMisInfo, "MIS_SERVER_PORT", FIELD(ServerPort), kPortLow, kPortHigh, 5005,
           Misfit::kNoGateway, SettingWhen::kMisMode1),
    Text(kPrintInfo, "CUTPAPER", FIELD(CUTPAPER), 256, ""),
    BelowRange(Number(kMisInfo, "TIME_OUT", FIELD(TIME_OUT), 1, kTimeOutHigh, 60),
               "read is no time-out", " s"),
    Text(kMisInfo, "PINPAD_COM", FIELD(PINPAD_COM), kPortNameMax, "COM1", Misfit::kNoPort),
    Number(kMisInfo, "PINPAD_BRAD_RATE", FIELD(PINPAD_BRAD_RATE), 0, kBaudHigh, 115200),
    Number(kMisInfo, "EENDBLACKNUM", FIELD(EENDBLACKNUM), 0, kBlankLinesHigh, 5),
    Number(kMisInfo, "COUNTER_FLAG", FIELD(COUNTER_FLAG), 0, 2, 0),
    Number(kMisInfo, "KORVEL", FIELD(KORVEL), kIntLow, kIntHigh, 0),
    Text(kParameterAssign, "PRINT_COM", FIELD(PRINT_COM), kPortNameMax, "COM2", Misfit::kNoPort),
    DefaultFrom(Text(kParameterAssign, "QRPRINT_COM", FIELD(QRPRINT_COM), kPortNameMax, nullptr,
                     Misfit::kNoPort),
                "PRINT_COM"),
    Number(kParameterAssign, "PRINT_BRAD_RATE", FIELD(PRINT_BRAD_RATE), 0, kBaudHigh, 9600),
    DefaultFrom(
        Number(kParameterAssign, "QRPRINT_BRAD_RATE", FIELD(QRPRINT_BRAD_RATE), 0, kBaudHigh, 0),
        "PRINT_BRAD_RATE"),
    Number(kParameterAssign, "QRPRINTFLAG", FIELD(iPrintFlag), -1, 4, -1, Misfit::kNoPrintDevice),
    Number(kParameterAssign, "PRINTFLAG", FIELD(iPrintFlag), 0, 4, 0, Misfit::kNoPrintDevice,
           SettingWhen::kPrintFlagUnset),
    Number(kMisInfo, "THREADFLAG", FIELD(THREADFLAG), kIntLow, kIntHigh, 0),
    Number(kMisInfo, "REFUNDCHK", FIELD(REFUNDCHK), 0, kRefundChecksHigh, 3),
    Number(kMisInfo, "SILENCERUN", FIELD(SILENCERUN), kIntLow, kIntHigh, 0),
    Number(kWaInfo, "QUREYTIMES", FIELD(QUREYTIMES), kIntLow, kIntHigh, 30),
    Number(kWaInfo, "INTERVAL", FIELD(INTERVAL), kIntLow, kIntHigh, 2),
    Text(kWaInfo, "PRINTFILEPATH", FIELD(PRINTFILEPATH), kPathMax - 1, "", Misfit::kRefuseSettings),
    Number(kWaInfo, "SERVERFLAG", FIELD(SERVERFLAG), kIntLow, kIntHigh, 0),
    Number(kWaInfo, "PACKOUTFLAG", FIELD(PACKOUTFLAG), kIntLow, kIntHigh, 0),
    Number(kPrintInfo, "PRINT_EN", FIELD(PRINT_EN), kIntLow, kIntHigh, 0),
    Text(kPrintInfo, "MRCHNAME", FIELD(MRCHNAME), 256, ""),
    Number(kPrintInfo, "PRINT_MRCHNAME", FIELD(PRINT_MRCHNAME), kIntLow, kIntHigh, 0),
    Number(kPrintInfo, "QRPRINT_TYPE", FIELD(iPrintType), -1, 5, -1),
    Number(kPrintInfo, "PRINT_TYPE", FIELD(iPrintType), 0, 5, 0, Misfit::kDefault,
           SettingWhen::kPrintTypeUnset),
    Text(kPrintInfo, "PRTPRINT", FIELD(PRTPRINT), 255, "Print.txt", Misfit::kRefuseSettings),
    Text(kPrintInfo, "PRTSETTLE", FIELD(PRTSETTLE), 255, "Settle.txt", Misfit::kRefuseSettings),
    Text(kWaInfo, "MRCHID", FIELD(MRCHID), 15, ""),
    Text(kWaInfo, "TERMID", FIELD(TERMID), 8, ""),
    Number(kPrintInfo, "APPEND_BILL", FIELD(APPEND_BILL), 0, 1, 0),
    Number(kMisInfo, "PENDINGJOURNAL", FIELD(PENDINGJOURNAL), 0, 1, 0),
    Number(kMisInfo, "TLS", FIELD(TLS), 0, 1, 0),
    Text(kMisInfo, "TLS_CA_FILE", FIELD(TLS_CA_FILE), kPathMax - 1, "", Misfit::kNoTls),
    Text(kMisInfo, "TLS_SERVER_NAME", FIELD(TLS_SERVER_NAME), 255, "", Misfit::kNoTls),
    Digest(kMisInfo, "TLS_PIN_SHA256", FIELD(TLS_PIN_SHA256), 127, 32),
    ClientCertificate(kMisInfo, "TLS_CLIENT_CERT", FIELD(TLS_CLIENT_CERT)),
};

const size_t kSettingRowCount = sizeof kSettingRows / sizeof kSettingRows[0];

namespace {

// Every text's longest value and its terminator fit its field, every number is an int,
// and every number's default lies in its range.
constexpr bool RowsFitTheirFields() {
    for (const SettingRow& row : kSettingRows) {
        if (row.kind == SettingKind::kNumber) {
            if (row.field.size != sizeof(int)) return false;
            if (row.defaultFrom == nullptr &&
                (row.defaultNumber < row.low || row.defaultNumber > row.high)) {
                return false;
            }
        } else if (row.high < 0 || static_cast<unsigned long long>(row.high) + 1 > row.field.size) {
            return false;
        }
    }
    return true;
}
static_assert(RowsFitTheirFields(), "a row of the settings does not fit its field");

char* FieldText(MisSettings& s, const SettingField& field) {
    return reinterpret_cast<char*>(&s) + field.offset;
}

int FieldNumber(const MisSettings& s, const SettingField& field) {
    int value = 0;
    memcpy(&value, reinterpret_cast<const char*>(&s) + field.offset, sizeof value);
    return value;
}

void SetFieldNumber(MisSettings& s, const SettingField& field, int value) {
    memcpy(reinterpret_cast<char*>(&s) + field.offset, &value, sizeof value);
}

// The row of an earlier key, whose value is another row's default.
const SettingRow& RowOf(const char* key) {
    for (size_t i = 0; i < kSettingRowCount; ++i) {
        if (strcmp(kSettingRows[i].key, key) == 0) return kSettingRows[i];
    }
    return kSettingRows[0];  // the table names only its own keys
}

// A value as a log line shows it: whole up to a length that a line can bear, else its
// start, never split inside a character, and its length.
std::string Shown(const std::string& value) {
    constexpr size_t kShownMax = 64;
    if (value.size() <= kShownMax) return value;
    size_t end = 0;
    while (end < value.size()) {
        const size_t next = end + (GbkCharLength(value.c_str() + end) == 2 ? 2 : 1);
        if (next > kShownMax) break;
        end = next;
    }
    return value.substr(0, end) + "... (" + std::to_string(value.size()) + " characters)";
}

// What a value that does not fit gives, as the log words it.
std::string UsedInstead(const SettingRow& row, const std::string& defaultShown) {
    switch (row.misfit) {
        case Misfit::kDefault: return defaultShown + " used";
        case Misfit::kNoGateway: return "none used: nothing is sent to the gateway";
        case Misfit::kNoTls: return "none used: with TLS=1 nothing is sent to the gateway";
        case Misfit::kNoPort: return "no port used: nothing is sent to that device";
        case Misfit::kNoPrintDevice: return "0 used: the print file only, no device";
        case Misfit::kRefuseSettings: break;
    }
    return "settings refused";
}

// A text or an address; false when its misfit refuses the settings.
bool ReadTextSetting(const ParsedProfile& ini, const SettingRow& row, MisSettings& s,
                     bool* misfit) {
    char* field = FieldText(s, row.field);
    const char* def =
        row.defaultFrom != nullptr ? FieldText(s, RowOf(row.defaultFrom).field) : row.defaultText;
    const std::string fallback = def;
    std::string value;
    if (!ini.Find(row.section, row.key, &value)) value = fallback;
    const size_t high = static_cast<size_t>(row.high);
    std::string why;
    if (value.size() > high) {
        if (row.misfit == Misfit::kRefuseSettings) {
            *misfit = true;
            WRITE_LOG("%s of %u characters is longer than %u: settings refused", row.key,
                      static_cast<unsigned>(value.size()), static_cast<unsigned>(high));
            field[0] = '\0';
            return false;
        }
        why = "is longer than " + std::to_string(high) + " characters";
    } else if (row.kind == SettingKind::kAddress &&
               (value.find('\0') != std::string::npos ||
                (!IsDottedIpv4(value.c_str()) && !IsHostName(value.c_str())))) {
        why = "is neither a dotted IPv4 address nor a host name";
    } else if (row.kind == SettingKind::kDigest && !value.empty()) {
        std::vector<unsigned char> bytes(static_cast<size_t>(row.low));
        if (value.find('\0') != std::string::npos ||
            !ReadHexDigest(value.c_str(), bytes.data(), static_cast<unsigned>(row.low)))
            why = "is not " + std::to_string(2 * row.low) + " hex digits";
    }
    if (why.empty()) {
        memcpy(field, value.data(), value.size());
        field[value.size()] = '\0';
        return true;
    }
    *misfit = true;
    WRITE_LOG("%s[%s] %s: %s", row.key, Shown(value).c_str(), why.c_str(),
              UsedInstead(row, "[" + fallback + "]").c_str());
    const std::string used = row.misfit == Misfit::kDefault ? fallback : std::string();
    memcpy(field, used.c_str(), used.size() + 1);
    if (row.misfit == Misfit::kNoTls) s.TlsSettingRefused = true;
    return true;
}

void ReadNumberSetting(const ParsedProfile& ini, const SettingRow& row, MisSettings& s,
                       bool* misfit) {
    const int def = row.defaultFrom != nullptr ? FieldNumber(s, RowOf(row.defaultFrom).field)
                                               : row.defaultNumber;
    const ProfileNumber number = ini.Number(row.section, row.key);
    // What the system's reader gives is used wherever it is the number the text writes.
    const bool exact = number.hasNumber && number.exact == number.value;
    if (!number.given || (exact && number.exact >= row.low && number.exact <= row.high)) {
        SetFieldNumber(s, row.field, number.given ? number.value : def);
        return;
    }
    int used = def;
    if (row.misfit == Misfit::kNoGateway) used = exact ? number.value : -1;
    if (row.misfit == Misfit::kNoPrintDevice) used = 0;
    std::string why;
    if (!number.hasNumber) {
        why = "holds no number";
    } else if (row.belowRange != nullptr && number.exact < row.low) {
        why = row.belowRange;
    } else {
        why = "is out of range " + std::to_string(row.low) + " to " + std::to_string(row.high) +
              row.unit;
    }
    *misfit = true;
    WRITE_LOG("%s[%s] %s: %s", row.key, Shown(number.text).c_str(), why.c_str(),
              UsedInstead(row, std::to_string(def) + row.unit).c_str());
    SetFieldNumber(s, row.field, used);
}

bool RowIsRead(const SettingRow& row, const MisSettings& s) {
    switch (row.when) {
        case SettingWhen::kMisMode0: return s.MISMODE == 0;
        case SettingWhen::kMisMode1: return s.MISMODE == 1;
        case SettingWhen::kPrintFlagUnset: return s.iPrintFlag == -1;
        case SettingWhen::kPrintTypeUnset: return s.iPrintType == -1;
        case SettingWhen::kAlways:
        case SettingWhen::kFromMisIni: break;
    }
    return true;
}

}  // namespace

bool ReadSettingRow(const SettingRow& row, const ParsedProfile& ini, MisSettings& s, bool* misfit) {
    bool ignored = false;
    if (misfit == nullptr) misfit = &ignored;
    if (!RowIsRead(row, s)) return true;
    if (row.kind != SettingKind::kNumber) return ReadTextSetting(ini, row, s, misfit);
    ReadNumberSetting(ini, row, s, misfit);
    return true;
}

void CopySettingRow(const SettingRow& row, const MisSettings& from, MisSettings& to) {
    memcpy(reinterpret_cast<char*>(&to) + row.field.offset,
           reinterpret_cast<const char*>(&from) + row.field.offset, row.field.size);
}

#include "core/pending_journal.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cents.h"
#include "core/clock_text.h"
#include "core/log.h"
#include "core/module_path.h"
#include "platform/clock.h"
#include "platform/data_protection.h"
#include "platform/files.h"

// An entry is lines of "name=value" between a first line naming the format and a last line
// holding a check sum of everything before it, so that an entry cut or altered anywhere is
// known as damaged and never read as data:
//   PENDING 1
//   TransType=1
//   ...
//   check=89abcdef
// Values keep their GBK bytes; bytes below 0x20, '%' and DEL are written as %XX.

namespace {

constexpr char kFirstLine[] = "PENDING 1";
constexpr char kCheckName[] = "check=";
constexpr size_t kLongestEntry = 4096;

struct TextField {
    const char* name;
    size_t offset;
    size_t size;
};

#define TEXT_FIELD(name) \
    { #name, offsetof(TransQrRecord, name), sizeof(TransQrRecord::name) }

// Every field the request of a payment, a reversal, a refund or a refund status query is
// built from, and the ones the history line shows.
const TextField kTextFields[] = {
    TEXT_FIELD(TransDate),    TEXT_FIELD(TransTime),  TEXT_FIELD(TerminalSerialNo),
    TEXT_FIELD(TraceNo),      TEXT_FIELD(VoucherNo),  TEXT_FIELD(BatchNo),
    TEXT_FIELD(OrigRrn),      TEXT_FIELD(Rrn),        TEXT_FIELD(MerchantCode),
    TEXT_FIELD(TerminalCode), TEXT_FIELD(ShopId),     TEXT_FIELD(AmountText),
    TEXT_FIELD(CountNo),      TEXT_FIELD(OperId),     TEXT_FIELD(CashierId),
    TEXT_FIELD(AuthCode),     TEXT_FIELD(OrderId),    TEXT_FIELD(OrigOrderId),
    TEXT_FIELD(PayVoucher),   TEXT_FIELD(MerCountId),
};

#undef TEXT_FIELD

char* FieldOf(TransQrRecord* rec, const TextField& field) {
    return reinterpret_cast<char*>(rec) + field.offset;
}
const char* FieldOf(const TransQrRecord* rec, const TextField& field) {
    return reinterpret_cast<const char*>(rec) + field.offset;
}

uint32_t CheckSum(const char* text, size_t length) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(text[i]);
        hash *= 16777619u;
    }
    return hash;
}

void AppendEscaped(std::string* out, const char* value) {
    for (const char* p = value; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '%' || c == 0x7F) {
            char escaped[4];
            snprintf(escaped, sizeof escaped, "%%%02X", c);
            *out += escaped;
        } else {
            *out += static_cast<char>(c);
        }
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value unescaped into a field of `size` bytes; false when it is not one we wrote.
bool Unescape(const std::string& value, char* field, size_t size) {
    std::string plain;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            plain += value[i];
            continue;
        }
        if (i + 2 >= value.size()) return false;
        const int high = HexValue(value[i + 1]);
        const int low = HexValue(value[i + 2]);
        if (high < 0 || low < 0) return false;
        plain += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (plain.size() >= size || plain.find('\0') != std::string::npos) return false;
    memcpy(field, plain.c_str(), plain.size() + 1);
    return true;
}

bool ReadInt(const std::string& value, int* out) {
    if (value.empty() || value.size() > 10) return false;
    char* end = nullptr;
    const long number = strtol(value.c_str(), &end, 10);
    if (*end != '\0' || number < -1000000 || number > 1000000) return false;
    *out = static_cast<int>(number);
    return true;
}

// Yuan, the whole text a number: two decimals as this library writes them, or the
// seventeen digits that builds holding the amount as a double wrote (read exactly and
// rounded to the cent, as those builds rounded it before it went anywhere).
bool ReadAmount(const std::string& value, int64_t* out) {
    if (value.empty() || value.size() > 40) return false;
    const char* end = nullptr;
    int64_t cents = 0;
    if (ReadLeadingCents(value.c_str(), 2, CentsRounding::kHalfEven, &cents, &end) !=
            CentsRead::kRead ||
        *end != '\0' || !(cents >= 0 && cents < 100000000000000)) {
        return false;
    }
    *out = cents;
    return true;
}

bool ReadMember(const std::string& name, const std::string& value, TransQrRecord* rec) {
    if (name == "TransType") return ReadInt(value, &rec->TransType);
    if (name == "ChannelNo") return ReadInt(value, &rec->ChannelNo);
    if (name == "OrigTransType") return ReadInt(value, &rec->OrigTransType);
    if (name == "Amount") return ReadAmount(value, &rec->Amount);
    for (const TextField& field : kTextFields) {
        if (name == field.name) return Unescape(value, FieldOf(rec, field), field.size);
    }
    return false;
}

// False (logged) when the journal's path cannot be formed.
bool PendingPath(char (&path)[kPathMax]) {
    if (FormatModuleFilePath(path, sizeof path, "PENDING")) return true;
    WRITE_LOG("pending journal beside [%s]: no path can be formed", g_szModulePath);
    return false;
}

constexpr int kRemoveAttempts = 3;
constexpr unsigned kRemovePauseMs = 100;

// An entry settled in this process whose settlement could not be kept on the disk.
std::string g_settledHere;

bool SettlementNotePath(char (&path)[kPathMax]) {
    return FormatModuleFilePath(path, sizeof path, "PENDING.settled");
}

// The note that says an entry is settled names it by its check line, which covers every
// member, the date and time of the transaction among them.
std::string SettlementNote(const TransQrRecord& rec) {
    char text[kLongestEntry];
    const size_t length = FormatPendingEntry(&rec, text, sizeof text);
    const std::string entry(text, length);
    const size_t check = entry.rfind(kCheckName);
    return "settled " + (check == std::string::npos ? entry : entry.substr(check));
}

}  // namespace

size_t FormatPendingEntry(const TransQrRecord* rec, char* out, size_t size) {
    std::string text = std::string(kFirstLine) + "\n";
    char number[64];
    snprintf(number, sizeof number, "TransType=%d\nChannelNo=%d\nOrigTransType=%d\n",
             rec->TransType, rec->ChannelNo, rec->OrigTransType);
    text += number;
    text += "Amount=" + YuanText(rec->Amount) + "\n";
    for (const TextField& field : kTextFields) {
        text += field.name;
        text += '=';
        AppendEscaped(&text, FieldOf(rec, field));
        text += '\n';
    }
    snprintf(number, sizeof number, "%s%08x\n", kCheckName,
             static_cast<unsigned>(CheckSum(text.data(), text.size())));
    text += number;
    if (text.size() >= size) return 0;
    memcpy(out, text.c_str(), text.size() + 1);
    return text.size();
}

bool ParsePendingEntry(const char* text, size_t length, TransQrRecord* rec) {
    memset(rec, 0, sizeof *rec);
    const std::string entry(text, length);
    // The check line is the last line, and the entry ends with its line end.
    if (entry.empty() || entry.back() != '\n') return false;
    const size_t checkAt = entry.rfind(kCheckName, entry.size() - 1);
    if (checkAt == std::string::npos || (checkAt > 0 && entry[checkAt - 1] != '\n')) return false;
    const std::string sum =
        entry.substr(checkAt + strlen(kCheckName), entry.size() - 1 - checkAt - strlen(kCheckName));
    char expected[16];
    snprintf(expected, sizeof expected, "%08x",
             static_cast<unsigned>(CheckSum(entry.data(), checkAt)));
    if (sum != expected) return false;
    const std::string body = entry.substr(0, checkAt);
    if (body.compare(0, strlen(kFirstLine) + 1, std::string(kFirstLine) + "\n") != 0) return false;
    size_t pos = strlen(kFirstLine) + 1;
    while (pos < body.size()) {
        const size_t end = body.find('\n', pos);
        if (end == std::string::npos) return false;
        const std::string line = body.substr(pos, end - pos);
        pos = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return false;
        if (!ReadMember(line.substr(0, equals), line.substr(equals + 1), rec)) return false;
    }
    return rec->TransType == kTransPayment || rec->TransType == kTransRefund;
}

bool WritePendingEntry(const TransQrRecord* rec) {
    char text[kLongestEntry];
    const size_t length = FormatPendingEntry(rec, text, sizeof text);
    char path[kPathMax];
    if (!PendingPath(path)) return false;
    // The entry holds the payment code: at rest it is sealed for this account.
    std::string sealed;
    if (length == 0 || !PlatformProtectData(std::string(text, length), &sealed) ||
        !PlatformReplaceFileDurably(path, sealed.data(), sealed.size())) {
        WRITE_LOG("pending journal: the entry could not be written to %s", path);
        return false;
    }
    return true;
}

PendingRead ReadPendingEntry(TransQrRecord* rec) {
    memset(rec, 0, sizeof *rec);
    char path[kPathMax];
    // An entry that cannot be looked for may be there: it counts as one that cannot be read.
    if (!PendingPath(path)) return PendingRead::kDamaged;
    std::string text;
    // Sealed, an entry takes some hundred bytes more.
    switch (PlatformReadSmallFile(path, &text, 2 * kLongestEntry)) {
        case SmallFileRead::kMissing: return PendingRead::kNone;
        case SmallFileRead::kRead: {
            std::string plain;
            if (!PlatformUnprotectData(text, &plain)) {
                WRITE_LOG("pending journal: %s cannot be unsealed for this account", path);
                return PendingRead::kDamaged;
            }
            return ParsePendingEntry(plain.data(), plain.size(), rec) ? PendingRead::kEntry
                                                                      : PendingRead::kDamaged;
        }
        case SmallFileRead::kNotRegular:
            WRITE_LOG("pending journal: %s is no plain file", path);
            return PendingRead::kDamaged;
        default: return PendingRead::kDamaged;
    }
}

PendingSettle SettlePendingEntry(const TransQrRecord& rec) {
    char path[kPathMax];
    char note[kPathMax];
    const std::string mark = SettlementNote(rec);
    if (PendingPath(path) && SettlementNotePath(note)) {
        for (int attempt = 1; attempt <= kRemoveAttempts; ++attempt) {
            if (PlatformDeleteFile(path)) {
                ForgetSettlementNote();
                return PendingSettle::kRemoved;
            }
            if (attempt < kRemoveAttempts) PlatformSleepMs(kRemovePauseMs);
        }
        g_settledHere = mark;
        if (PlatformReplaceFileDurably(note, mark.data(), mark.size())) {
            WRITE_LOG("pending journal: the entry %s could not be removed: marked settled in %s",
                      path, note);
            return PendingSettle::kMarked;
        }
        WRITE_LOG(
            "pending journal: the entry %s could neither be removed nor marked settled in %s: "
            "another host process may act on it again",
            path, note);
    }
    g_settledHere = mark;
    return PendingSettle::kInMemory;
}

bool PendingEntryIsSettled(const TransQrRecord& rec) {
    const std::string mark = SettlementNote(rec);
    if (mark == g_settledHere) return true;
    char note[kPathMax];
    std::string text;
    return SettlementNotePath(note) &&
           PlatformReadSmallFile(note, &text, kLongestEntry) == SmallFileRead::kRead &&
           text == mark;
}

void ForgetSettlementNote() {
    char note[kPathMax];
    if (!SettlementNotePath(note) || !PlatformFileExists(note)) return;
    if (PlatformDeleteFile(note)) return;
    // Harmless: a note names its entry by the entry's check, which no later entry shares.
    WRITE_LOG("pending journal: the settlement note %s could not be removed", note);
}

PendingAside MovePendingEntryAside(char* movedTo, size_t size) {
    char path[kPathMax];
    if (!PendingPath(path)) return PendingAside::kStays;
    char stamp[16];
    GetTimeString(stamp, sizeof stamp, "%Y%m%d%H%M%S");
    if (FormatPath(movedTo, size, "%s.damaged.%s", path, stamp) &&
        PlatformRenameFile(path, movedTo)) {
        return PendingAside::kMoved;
    }
    return PlatformDeleteFile(path) ? PendingAside::kDeleted : PendingAside::kStays;
}

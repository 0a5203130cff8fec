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
#include "core/numbers.h"
#include "platform/clock.h"
#include "platform/data_protection.h"
#include "platform/files.h"
#include "platform/held_file.h"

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

// The digits of an escape as AppendEscaped writes them, upper case: one in lower case is
// not one we wrote.
int HexValue(char c) {
    return c >= 'a' && c <= 'f' ? -1 : HexDigitValue(c);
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
bool PendingPath(const char* folder, char (&path)[kPathMax]) {
    if (FormatFilePath(path, sizeof path, folder, "PENDING")) return true;
    WRITE_LOG("pending journal beside [%s]: no path can be formed", folder);
    return false;
}

constexpr int kRemoveAttempts = 3;
constexpr unsigned kRemovePauseMs = 100;

// The entry this call holds: the one it wrote, or the one an earlier call left that it
// read. No other call, of this process or another, acts on it while it is held.
HeldFile g_held = kNoHeldFile;

// An entry settled in this process whose settlement could not be kept on the disk.
std::string g_settledHere;

bool SettlementNotePath(const char* folder, char (&path)[kPathMax]) {
    return FormatFilePath(path, sizeof path, folder, "PENDING.settled");
}

std::string Hex8(uint32_t value) {
    char text[9];
    snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

// The note that says an entry is settled names it by its check, which covers every member,
// the date and time of the transaction among them, and carries a check of its own: a note
// altered in any byte is told from one that names another entry.
//   settled check=89abcdef
//   note=01234567
constexpr char kNoteHead[] = "settled ";
constexpr char kNoteCheckName[] = "note=";

std::string SettlementNote(const std::string& check) {
    const std::string first = kNoteHead + std::string(kCheckName) + check + "\n";
    return first + kNoteCheckName + Hex8(CheckSum(first.data(), first.size())) + "\n";
}

// The check an entry's text ends with, "" when there is none.
std::string CheckOfText(const std::string& entry) {
    const size_t at = entry.rfind(kCheckName);
    if (at == std::string::npos) return "";
    const size_t from = at + strlen(kCheckName);
    const size_t end = entry.find('\n', from);
    return entry.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The entry's file: a first line with a check of the sealed bytes that follow, so that a
// file cut or altered is told from one sealed for another account.
//   PENDING sealed 1 89abcdef
//   <sealed entry>
// Earlier builds wrote the sealed entry alone; such a file is still read.
constexpr char kSealHead[] = "PENDING sealed 1 ";

std::string FileOfSealed(const std::string& sealed) {
    return kSealHead + Hex8(CheckSum(sealed.data(), sealed.size())) + "\n" + sealed;
}

// What is wrong with the entry's file, in the log's words.
constexpr char kWrongCheck[] = "its check does not match: cut or altered";
constexpr char kCannotUnseal[] = "it cannot be unsealed for this account";
constexpr char kOldCannotUnseal[] =
    "it cannot be unsealed (sealed by an earlier build: altered, or for another account)";

// The entry's text from its file; false with the reason when it cannot be had.
bool TextOfFile(const std::string& file, std::string* plain, const char** why) {
    const size_t head = strlen(kSealHead);
    if (file.compare(0, head, kSealHead) != 0) {
        *why = kOldCannotUnseal;
        return PlatformUnprotectData(file, plain);
    }
    *why = kWrongCheck;
    if (file.size() < head + 9 || file[head + 8] != '\n') return false;
    const std::string sealed = file.substr(head + 9);
    if (file.compare(head, 8, Hex8(CheckSum(sealed.data(), sealed.size()))) != 0) return false;
    *why = kCannotUnseal;
    return PlatformUnprotectData(sealed, plain);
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
    return TransTypeOf(rec->TransType).journal != Journalled::kNo;
}

bool WritePendingEntry(const char* folder, const TransQrRecord* rec, std::string* check) {
    check->clear();
    char text[kLongestEntry];
    const size_t length = FormatPendingEntry(rec, text, sizeof text);
    char path[kPathMax];
    if (!PendingPath(folder, path)) return false;
    ReleasePendingEntry();
    // The entry holds the payment code: at rest it is sealed for this account.
    std::string sealed;
    std::string file;
    if (length != 0 && PlatformProtectData(std::string(text, length), &sealed)) {
        file = FileOfSealed(sealed);
    }
    if (file.empty() || !PlatformReplaceAndHoldFile(path, file.data(), file.size(), &g_held)) {
        WRITE_LOG("pending journal: the entry could not be written to %s", path);
        return false;
    }
    *check = CheckOfText(std::string(text, length));
    return true;
}

PendingRead ReadPendingEntry(const char* folder, TransQrRecord* rec, std::string* check) {
    memset(rec, 0, sizeof *rec);
    check->clear();
    ReleasePendingEntry();
    char path[kPathMax];
    // An entry that cannot be looked for may be there: it counts as one that cannot be read.
    if (!PendingPath(folder, path)) return PendingRead::kDamaged;
    std::string file;
    // Sealed, an entry takes some hundred bytes more.
    switch (PlatformHoldAndReadFile(path, &file, 2 * kLongestEntry, &g_held)) {
        case HeldFileRead::kMissing: return PendingRead::kNone;
        case HeldFileRead::kBusy: return PendingRead::kBusy;
        case HeldFileRead::kRead: break;
        case HeldFileRead::kNotRegular:
            WRITE_LOG("pending journal: %s is no plain file", path);
            return PendingRead::kDamaged;
        case HeldFileRead::kTooLarge:
            WRITE_LOG("pending journal: %s is larger than any entry", path);
            return PendingRead::kDamaged;
        case HeldFileRead::kUnreadable:
            WRITE_LOG("pending journal: %s cannot be read", path);
            return PendingRead::kDamaged;
    }
    std::string plain;
    const char* why = nullptr;
    bool whole = TextOfFile(file, &plain, &why);
    if (whole && !ParsePendingEntry(plain.data(), plain.size(), rec)) {
        why = kWrongCheck;
        whole = false;
    }
    if (!whole) {
        WRITE_LOG("pending journal: the entry %s is damaged: %s", path, why);
        return PendingRead::kDamaged;
    }
    *check = CheckOfText(plain);
    return PendingRead::kEntry;
}

void ReleasePendingEntry() {
    PlatformReleaseHeldFile(&g_held);
}

PendingSettle SettlePendingEntry(const char* folder, const std::string& check) {
    char path[kPathMax];
    char note[kPathMax];
    const std::string mark = SettlementNote(check);
    if (PendingPath(folder, path) && SettlementNotePath(folder, note)) {
        for (int attempt = 1; attempt <= kRemoveAttempts; ++attempt) {
            // Removed while still held: no other call can take it up in between.
            const bool removed = g_held != kNoHeldFile ? PlatformDeleteHeldFile(path, &g_held)
                                                       : PlatformDeleteFile(path);
            if (removed) {
                ForgetSettlementNote(folder);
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

PendingNote ReadSettlementNote(const char* folder, const std::string& check) {
    const std::string mark = SettlementNote(check);
    if (mark == g_settledHere) return PendingNote::kThisEntry;
    char note[kPathMax];
    // A note that cannot be looked for may be there.
    if (!SettlementNotePath(folder, note)) return PendingNote::kDamaged;
    std::string text;
    switch (PlatformReadSmallFile(note, &text, kLongestEntry)) {
        case SmallFileRead::kMissing: return PendingNote::kNone;
        case SmallFileRead::kRead: break;
        case SmallFileRead::kNotRegular:
            WRITE_LOG("pending journal: the settlement note %s is no plain file", note);
            return PendingNote::kDamaged;
        case SmallFileRead::kTooLarge:
            WRITE_LOG("pending journal: the settlement note %s is larger than any note", note);
            return PendingNote::kDamaged;
        default:
            WRITE_LOG("pending journal: the settlement note %s cannot be read", note);
            return PendingNote::kDamaged;
    }
    if (text == mark) return PendingNote::kThisEntry;
    // A whole note of another entry is one whose removal failed before: it says nothing of
    // this one. Anything else was a note of some entry, this one perhaps.
    const size_t head = strlen(kNoteHead) + strlen(kCheckName);
    const bool whole = text.size() == mark.size() && text.compare(0, head, mark, 0, head) == 0 &&
                       text == SettlementNote(text.substr(head, 8));
    if (whole) return PendingNote::kOtherEntry;
    WRITE_LOG("pending journal: the settlement note %s is damaged: its check does not match", note);
    return PendingNote::kDamaged;
}

void ForgetSettlementNote(const char* folder) {
    char note[kPathMax];
    if (!SettlementNotePath(folder, note) || !PlatformFileExists(note)) return;
    if (PlatformDeleteFile(note)) return;
    // Harmless: a note names its entry by the entry's check, which no later entry shares.
    WRITE_LOG("pending journal: the settlement note %s could not be removed", note);
}

PendingAside MovePendingEntryAside(const char* folder, char* movedTo, size_t size) {
    char path[kPathMax];
    if (!PendingPath(folder, path)) return PendingAside::kStays;
    char stamp[16];
    GetTimeString(stamp, sizeof stamp, "%Y%m%d%H%M%S");
    // A name no earlier entry set aside has taken: a move onto it would replace that one.
    bool named = FormatPath(movedTo, size, "%s.damaged.%s", path, stamp);
    for (int again = 1; named && PlatformFileExists(movedTo) && again < 100; ++again) {
        named = FormatPath(movedTo, size, "%s.damaged.%s.%d", path, stamp, again);
    }
    named = named && !PlatformFileExists(movedTo);
    if (g_held != kNoHeldFile) {
        if (named && PlatformMoveHeldFile(path, movedTo, &g_held)) return PendingAside::kMoved;
        if (PlatformDeleteHeldFile(path, &g_held)) return PendingAside::kDeleted;
        ReleasePendingEntry();
        return PendingAside::kStays;
    }
    if (named && PlatformRenameFile(path, movedTo)) return PendingAside::kMoved;
    return PlatformDeleteFile(path) ? PendingAside::kDeleted : PendingAside::kStays;
}

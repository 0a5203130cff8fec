/*
 * Turns loosely written numbers, GBK text, money amounts and clock readings into the bounded forms
 * that records, logs and disk files need. No state is kept between calls; what the functions share
 * is their rules. The two field and line copies run through CopyKept, which steps by GbkCharLength
 * and lets Kept judge whole characters, so a second byte is never taken for a separator. The cents
 * functions all rest on YuanToCents, so a range check and the printed digits cannot round
 * differently.
 */
#include "core/text_util.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"

// The write position never passes the read position, so the text can be compacted in place.
void RemoveSpaces(char* text) {
    char* to = text;
    for (const char* from = text; *from != '\0'; ++from) {
        if (*from != ' ') *to++ = *from;
    }
    *to = '\0';
}

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

double ReadLeadingNumber(const char* text) {
    const char* p = text;
    while (IsBlank(*p)) ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    // Counts digits on both sides of the point: "5." and ".5" are numbers, while "-" or "." alone
    // gives 0.
    size_t digits = 0;
    while (IsDigit(*p)) ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) ++p, ++digits;
    }
    if (digits == 0) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        // An exponent counts only with a digit of its own; "12e+" stays 12 because p is left
        // before the 'e'.
        if (IsDigit(*q)) {
            while (IsDigit(*q)) ++q;
            p = q;
        }
    }
    // strtod reads exactly the part that was matched above, which is a plain decimal, however
    // many digits it has.
    const std::string number(start, static_cast<size_t>(p - start));
    return strtod(number.c_str(), nullptr);
}

int ReadLeadingInt(const char* text) {
    const char* p = text;
    while (IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Counted towards the limit of the sign read, so INT_MIN itself is reachable.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long value = 0;
    for (; IsDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        // Clamping at each digit keeps the next step, at most 2147483648 * 10 + 9, far inside long
        // long, however many digits follow.
        if (value > limit) value = limit;
    }
    return static_cast<int>(negative ? -value : value);
}

size_t GbkCharLength(const char* p) {
    if (*p == '\0') return 0;
    const unsigned char lead = static_cast<unsigned char>(*p);
    // The second byte is tested only for NUL, so a step of 2 cannot jump over the terminator.
    return lead >= 0x81 && lead <= 0xFE && p[1] != '\0' ? 2 : 1;
}

namespace {
bool IsGbkLead(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

// A JSON escape doubles the backslash, and its first half would complete the character.
bool CompletesInJson(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E && byte != '\\') || (byte >= 0x80 && byte <= 0xFE);
}
}  // namespace

std::string GatewayText(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char byte = static_cast<unsigned char>(*p);
        if (!IsGbkLead(byte)) {
            // After a dropped lead byte the byte behind it is judged afresh: 0x81 followed by a
            // quote leaves the quote. A lead byte at the very end meets the NUL and goes too.
            out += *p;
        } else if (CompletesInJson(static_cast<unsigned char>(p[1]))) {
            out.append(p, 2);
            ++p;
        }
    }
    return out;
}

namespace {
// What ends the text it stands in for its reader: a control byte always, a bar in a field.
bool Breaks(unsigned char byte, bool barBreaks) {
    return byte < 0x20 || (barBreaks && byte == '|');
}

bool Kept(const char* p, size_t length, bool barBreaks, bool dropSpaces) {
    const unsigned char first = static_cast<unsigned char>(p[0]);
    // Only the second byte needs the test, since a lead byte is at least 0x81.
    if (length == 2) return !Breaks(static_cast<unsigned char>(p[1]), barBreaks);
    if (first >= 0x81 && first <= 0xFE) return false;  // a lead byte without its second
    return !Breaks(first, barBreaks) && !(dropSpaces && first == ' ');
}

size_t CopyKept(char* out, size_t size, const char* text, bool barBreaks, bool dropSpaces) {
    if (size == 0) return 0;
    size_t used = 0;
    for (const char* p = text; *p != '\0';) {
        const size_t length = GbkCharLength(p);
        if (Kept(p, length, barBreaks, dropSpaces)) {
            // Keeps one byte for the NUL. It stops instead of trying shorter characters further
            // on, so the copy is an unbroken beginning of the filtered text: with size 4 and 2
            // bytes used, a double-byte character ends it.
            if (used + length >= size) break;
            memcpy(out + used, p, length);
            used += length;
        }
        p += length;
    }
    out[used] = '\0';
    return used;
}
}  // namespace

size_t CopyFieldText(char* out, size_t size, const char* text, bool dropSpaces) {
    return CopyKept(out, size, text, true, dropSpaces);
}

size_t CopyLineText(char* out, size_t size, const char* text) {
    return CopyKept(out, size, text, false, false);
}

// Rounding absorbs binary error in the product: 0.29 * 100 falls just below 29, and cutting it off
// would lose a cent.
double YuanToCents(double yuan) {
    // Plus zero: a tiny negative difference would print as "-00000000000" or "-0.00".
    return std::nearbyint(yuan * 100.0) + 0.0;
}

double RoundToCents(double yuan) {
    const double cents = YuanToCents(yuan);
    return std::isfinite(cents) ? cents / 100.0 : yuan;
}

bool FitsCents12(double yuan) {
    const double cents = YuanToCents(yuan);
    // The limits differ because a minus sign takes one of the twelve characters, leaving eleven
    // digits. Infinity and NaN fail the first test.
    return std::isfinite(cents) && cents >= -99999999999.0 && cents <= 999999999999.0;
}

bool FormatCents12(double yuan, char (&out)[13]) {
    if (!FitsCents12(yuan)) {
        memcpy(out, "000000000000", sizeof out);
        return false;
    }
    snprintf(out, sizeof out, "%012.f", YuanToCents(yuan));
    return true;
}

void GetTimeString(char* buffer, size_t size, const char* format) {
    LocalTime now;
    PlatformLocalTime(&now);
    tm local{};
    local.tm_year = now.year - 1900;
    local.tm_mon = now.month - 1;
    local.tm_mday = now.day;
    local.tm_hour = now.hour;
    local.tm_min = now.minute;
    local.tm_sec = now.second;
    local.tm_wday = now.dayOfWeek;
    local.tm_yday = now.dayOfYear;
    local.tm_isdst = -1;
    if (size == 0) return;
    // strftime returns 0 when the result does not fit and leaves the buffer's contents
    // unspecified, so the caller gets an empty text.
    if (strftime(buffer, size, format, &local) == 0) buffer[0] = '\0';
}

void MakeSerialNo(char (&buffer)[21]) {
    // Three digits of day, eight of date and six of time make 17 characters plus NUL; the three
    // milliseconds digits bring the result to 20.
    char stamp[18];
    GetTimeString(stamp, sizeof stamp, "%j%Y%m%d%H%M%S");
    const unsigned milliseconds = static_cast<unsigned>(PlatformFileTimeMs() % 1000u);
    snprintf(buffer, sizeof buffer, "%s%03u", stamp, milliseconds);
}

void MaskSecret(const char* text, const char* secret, char* out, size_t size) {
    if (size == 0) return;
    const size_t length = strnlen(text, size - 1);
    memcpy(out, text, length);
    out[length] = '\0';
    const size_t secretLength = secret != nullptr ? strlen(secret) : 0;
    // strstr finds an empty secret at every position, so there is nothing meaningful to star.
    if (secretLength == 0) return;
    const size_t shown = secretLength > 8 ? 4 : 0;
    // Every occurrence, overlapping ones too: a code whose head repeats its tail can start
    // inside another's shown tail and would otherwise stay whole in the clear.
    for (const char* p = strstr(text, secret); p != nullptr; p = strstr(p + 1, secret)) {
        const size_t at = static_cast<size_t>(p - text);
        // The search runs over the full text, not the copy, so stars already written hide no later
        // match and a secret cut by the end is still starred as far as it shows. For a secret of
        // 10 characters, offsets 4 and 5 are starred.
        for (size_t i = at + shown; i < at + secretLength - shown && i < length; ++i) out[i] = '*';
    }
}

std::vector<char> FormatText(const char* format, va_list args) {
    // Most texts fit a first try; only a longer one is formatted a second time.
    std::vector<char> text(512, '\0');
    va_list first;
    // vsnprintf uses up the list it is given, so each pass works on its own copy of args.
    va_copy(first, args);
    const int length = vsnprintf(text.data(), text.size(), format, first);
    va_end(first);
    if (length < 0) {
        text.assign(1, '\0');
    } else if (static_cast<size_t>(length) >= text.size()) {
        text.assign(static_cast<size_t>(length) + 1, '\0');
        va_list second;
        va_copy(second, args);
        vsnprintf(text.data(), text.size(), format, second);
        va_end(second);
    }
    // A short text leaves the vector at 512 bytes, so its length is found by the NUL, not by
    // size().
    return text;
}

void AppendTextForDisk(std::string* out, const char* text, size_t length) {
    const char* end = text + length;
    while (text < end) {
        const char* lineEnd = static_cast<const char*>(memchr(text, '\n', end - text));
        if (lineEnd == nullptr) {
            // A last piece without '\n' gets no line end, so a line may be written in several
            // calls.
            out->append(text, end);
            return;
        }
        out->append(text, lineEnd);
        *out += kTextLineEnd;
        text = lineEnd + 1;
    }
}

std::string TextFromDisk(const std::string& bytes) {
    const size_t endLength = strlen(kTextLineEnd);
    std::string text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        // Near the end compare sees fewer bytes than a whole line end and reports a difference, so
        // a partial one is copied as it stands.
        if (bytes.compare(at, endLength, kTextLineEnd) == 0) {
            text += '\n';
            at += endLength;
        } else {
            text += bytes[at++];
        }
    }
    return text;
}

#include "core/profile.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/numbers.h"

namespace {

// The text between begin and end without the blanks at either side.
std::string Trimmed(const char* begin, const char* end) {
    while (begin < end && IsBlank(*begin)) ++begin;
    while (end > begin && IsBlank(end[-1])) --end;
    return std::string(begin, end);
}

// The name in ASCII lower case, as names of sections and keys are matched.
std::string Folded(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

// Value of a digit in bases up to 16; 99 for anything else.
unsigned DigitValue(char c) {
    const int value = HexDigitValue(c);
    return value < 0 ? 99 : static_cast<unsigned>(value);
}

// The leading number of a text, read as the system's profile reader reads it.
struct LeadingNumber {
    bool digits = false;  // a prefix, or at least one digit of the base
    bool negative = false;
    uint32_t wrapped = 0;    // the system's 32-bit count, sign applied
    uint64_t magnitude = 0;  // the digits' value, held at kMagnitudeMax
};

constexpr uint64_t kMagnitudeMax = uint64_t{1} << 62;
constexpr size_t kIntTextMax = 29;

// The number at the start of text's first `length` characters.
LeadingNumber ReadLeadingNumber(const char* text, size_t length) {
    LeadingNumber number;
    const char* p = text;
    const char* const end = text + length;
    const auto at = [&p, end](size_t i) { return p + i < end ? p[i] : '\0'; };
    while (p < end && *p != '\0' && static_cast<unsigned char>(*p) <= ' ') ++p;
    if (at(0) == '+' || at(0) == '-') number.negative = *p++ == '-';
    unsigned base = 10;
    // Only the lower-case prefixes count, as in the system's reader.
    if (at(0) == '0' && at(1) == 'x') base = 16;
    if (at(0) == '0' && at(1) == 'o') base = 8;
    if (at(0) == '0' && at(1) == 'b') base = 2;
    // A prefix is a number of its own ("0x" is 0), as the system's reader takes it.
    if (base != 10) {
        p += 2;
        number.digits = true;
    }
    for (unsigned digit; (digit = DigitValue(at(0))) < base; ++p) {
        number.digits = true;
        number.wrapped = number.wrapped * base + digit;
        number.magnitude = number.magnitude > (kMagnitudeMax - digit) / base
                               ? kMagnitudeMax
                               : number.magnitude * base + digit;
    }
    if (number.negative) number.wrapped = 0u - number.wrapped;
    return number;
}

}  // namespace

void ParsedProfile::Parse(const std::string& content) {
    sections_.clear();
    const char* pos = content.data();
    const char* const end = pos + content.size();
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) pos += 3;
    // Lines of a later section of a name already seen, or before any section, go nowhere.
    Section* current = nullptr;
    while (pos < end) {
        const char* lineEnd = static_cast<const char*>(memchr(pos, '\n', end - pos));
        if (lineEnd == nullptr) lineEnd = end;
        // The line without its blanks, in place: most lines are never copied whole.
        const char* first = pos;
        const char* last = lineEnd;
        pos = lineEnd + 1;
        while (first < last && IsBlank(*first)) ++first;
        while (last > first && IsBlank(last[-1])) --last;
        if (first == last) continue;
        if (*first == '[') {
            const char* close = last;
            while (close > first && close[-1] != ']') --close;
            if (close > first) {
                // Blanks inside the brackets do not count: "[ MISINFO ]" is MISINFO.
                const auto added = sections_.try_emplace(Folded(Trimmed(first + 1, close - 1)));
                current = added.second ? &added.first->second : nullptr;
                continue;
            }
        }
        if (current == nullptr) continue;
        const char* equals = static_cast<const char*>(memchr(first, '=', last - first));
        if (equals == nullptr) {
            current->try_emplace(Folded(std::string(first, last)), Entry{std::string(), false});
        } else {
            current->try_emplace(Folded(Trimmed(first, equals)),
                                 Entry{Trimmed(equals + 1, last), true});
        }
    }
}

namespace {

// A name to look up, folded as the names of the parse are: on the stack for any name a
// settings table asks for, on the heap only for a longer one.
class FoldedName {
public:
    explicit FoldedName(const char* name) {
        const size_t length = strlen(name);
        if (length > sizeof shortName_) {
            long_ = Folded(name);
            view_ = long_;
            return;
        }
        for (size_t i = 0; i < length; ++i) {
            const char c = name[i];
            shortName_[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        view_ = std::string_view(shortName_, length);
    }
    std::string_view View() const { return view_; }

private:
    char shortName_[64];
    std::string long_;
    std::string_view view_;
};

}  // namespace

bool ParsedProfile::Find(const char* section, const char* key, std::string* value) const {
    const auto s = sections_.find(FoldedName(section).View());
    if (s == sections_.end()) return false;
    const auto entry = s->second.find(FoldedName(key).View());
    if (entry == s->second.end() || !entry->second.hasEquals) return false;
    const std::string& text = entry->second.value;
    const bool quoted =
        text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0];
    if (quoted) {
        value->assign(text, 1, text.size() - 2);
    } else {
        *value = text;
    }
    return true;
}

size_t ParsedProfile::Text(const char* section, const char* key, const char* def, char* out,
                           size_t size) const {
    if (size == 0) return 0;
    std::string value;
    if (!Find(section, key, &value)) {
        const char* text = def != nullptr ? def : "";
        value = Trimmed(text, text + strlen(text));
    }
    const size_t length = value.size() < size - 1 ? value.size() : size - 1;
    memcpy(out, value.data(), length);
    out[length] = '\0';
    return length;
}

int ParsedProfile::Int(const char* section, const char* key, int def) const {
    const ProfileNumber number = Number(section, key);
    return number.given ? number.value : def;
}

ProfileNumber ParsedProfile::Number(const char* section, const char* key) const {
    ProfileNumber number;
    if (!Find(section, key, &number.text) || number.text.empty()) return number;
    number.given = true;
    // The system reads integers through a 30-character buffer: its number is that of the
    // text's first 29 characters, wrapped to 32 bits.
    const LeadingNumber whole = ReadLeadingNumber(number.text.c_str(), number.text.size());
    const LeadingNumber cut = ReadLeadingNumber(
        number.text.c_str(), number.text.size() < kIntTextMax ? number.text.size() : kIntTextMax);
    number.value = static_cast<int>(cut.wrapped);
    number.hasNumber = whole.digits;
    number.exact = whole.negative ? -static_cast<long long>(whole.magnitude)
                                  : static_cast<long long>(whole.magnitude);
    return number;
}

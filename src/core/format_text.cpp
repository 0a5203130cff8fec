#include "core/format_text.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// The library formats a few dozen texts a call (its log lines, the receipt), nearly all of
// them with no more than %s and %d. Those are formatted here, with exactly the bytes that
// vsnprintf gives, at a fraction of its cost; a format that asks for anything else is left
// to vsnprintf whole.

// A fixed buffer, its last byte kept for the NUL.
class BufferOut {
public:
    BufferOut(char* buffer, size_t size) : at_(buffer), end_(buffer + size - 1) {}
    bool Put(const char* text, size_t length) {
        if (length > static_cast<size_t>(end_ - at_)) return false;
        memcpy(at_, text, length);
        at_ += length;
        return true;
    }
    bool Repeat(char c, size_t count) {
        if (count > static_cast<size_t>(end_ - at_)) return false;
        memset(at_, c, count);
        at_ += count;
        return true;
    }
    char* At() const { return at_; }

private:
    char* at_;
    char* end_;
};

enum class LengthOf { kInt, kLong, kLongLong, kSize };

// The digits of an integer conversion, its sign apart.
struct Integer {
    bool negative = false;
    char digits[24];
    size_t length = 0;
};

template <typename Number>
void SetDigits(Integer* integer, Number value) {
    using Unsigned = std::make_unsigned_t<Number>;
    Unsigned magnitude = static_cast<Unsigned>(value);
    if constexpr (std::is_signed_v<Number>) {
        if (value < 0) {
            integer->negative = true;
            magnitude = static_cast<Unsigned>(0) - magnitude;
        }
    }
    const char* end =
        std::to_chars(integer->digits, integer->digits + sizeof integer->digits, magnitude).ptr;
    integer->length = static_cast<size_t>(end - integer->digits);
}

// `args` by its address: a va_list passed on by value is not advanced on every system.
Integer ReadInteger(char conversion, LengthOf length, va_list* args) {
    Integer integer;
    const bool isSigned = conversion != 'u';
    switch (length) {
        case LengthOf::kInt:
            if (isSigned)
                SetDigits(&integer, va_arg(*args, int));
            else
                SetDigits(&integer, va_arg(*args, unsigned));
            break;
        case LengthOf::kLong:
            if (isSigned)
                SetDigits(&integer, va_arg(*args, long));
            else
                SetDigits(&integer, va_arg(*args, unsigned long));
            break;
        case LengthOf::kLongLong:
            if (isSigned)
                SetDigits(&integer, va_arg(*args, long long));
            else
                SetDigits(&integer, va_arg(*args, unsigned long long));
            break;
        case LengthOf::kSize:
            if (isSigned)
                SetDigits(&integer, va_arg(*args, std::make_signed_t<size_t>));
            else
                SetDigits(&integer, va_arg(*args, size_t));
            break;
    }
    return integer;
}

// `text` in a field of `width`, blanks on the left, or on the right for '-'.
bool PutInField(BufferOut& out, const char* text, size_t length, size_t width, bool left) {
    const size_t pad = width > length ? width - length : 0;
    if (!left && !out.Repeat(' ', pad)) return false;
    if (!out.Put(text, length)) return false;
    return !left ? true : out.Repeat(' ', pad);
}

// The whole text into `out` when `format` holds only text, %%, and %s, %c, %d, %i, %u with
// the flags '-' and '0', a width, a precision for %s, and the lengths l, ll and z; false,
// with part of it in `out`, for any other format, or one that does not fit `out`.
bool FormatQuickly(BufferOut& out, const char* format, va_list* args) {
    constexpr size_t kWidestField = 4096;
    const char* p = format;
    for (;;) {
        const char* percent = strchr(p, '%');
        if (percent == nullptr) return out.Put(p, strlen(p));
        if (!out.Put(p, static_cast<size_t>(percent - p))) return false;
        p = percent + 1;
        bool left = false;
        bool zero = false;
        for (;; ++p) {
            if (*p == '-') {
                left = true;
            } else if (*p == '0') {
                zero = true;
            } else {
                break;
            }
        }
        size_t width = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            width = width * 10 + static_cast<size_t>(*p - '0');
            if (width > kWidestField) return false;
        }
        bool hasPrecision = false;
        size_t precision = 0;
        if (*p == '.') {
            hasPrecision = true;
            for (++p; *p >= '0' && *p <= '9'; ++p) {
                precision = precision * 10 + static_cast<size_t>(*p - '0');
                if (precision > kWidestField) return false;
            }
        }
        LengthOf length = LengthOf::kInt;
        if (*p == 'l') {
            length = *++p == 'l' ? (++p, LengthOf::kLongLong) : LengthOf::kLong;
        } else if (*p == 'z') {
            ++p;
            length = LengthOf::kSize;
        }
        const char conversion = *p++;
        const bool plain = !left && !zero && width == 0 && !hasPrecision;
        switch (conversion) {
            case '%':
                if (!plain || length != LengthOf::kInt || !out.Put("%", 1)) return false;
                break;
            case 's': {
                if (zero || length != LengthOf::kInt) return false;
                const char* text = va_arg(*args, const char*);
                if (text == nullptr) return false;
                const size_t size = hasPrecision ? strnlen(text, precision) : strlen(text);
                if (!PutInField(out, text, size, width, left)) return false;
                break;
            }
            case 'c': {
                if (zero || hasPrecision || length != LengthOf::kInt) return false;
                const char c = static_cast<char>(va_arg(*args, int));
                if (c == '\0' || !PutInField(out, &c, 1, width, left)) return false;
                break;
            }
            case 'd':
            case 'i':
            case 'u': {
                if (hasPrecision) return false;
                const Integer integer = ReadInteger(conversion, length, args);
                const size_t size = integer.length + (integer.negative ? 1 : 0);
                const size_t pad = width > size ? width - size : 0;
                if (!left && !zero && !out.Repeat(' ', pad)) return false;
                if (integer.negative && !out.Put("-", 1)) return false;
                if (!left && zero && !out.Repeat('0', pad)) return false;
                if (!out.Put(integer.digits, integer.length)) return false;
                if (left && !out.Repeat(' ', pad)) return false;
                break;
            }
            default: return false;
        }
    }
}

}  // namespace

const char* FormatTextInto(char* buffer, size_t size, std::vector<char>* longer, const char* format,
                           va_list args) {
    const int length = FormatFieldV(buffer, size, format, args);
    if (length < 0) {
        longer->assign(1, '\0');
        return longer->data();
    }
    if (static_cast<size_t>(length) < size) return buffer;
    // Only a text longer than the buffer is formatted a second time.
    longer->assign(static_cast<size_t>(length) + 1, '\0');
    FormatFieldV(longer->data(), longer->size(), format, args);
    return longer->data();
}

std::vector<char> FormatText(const char* format, va_list args) {
    char first[512];
    std::vector<char> longer;
    const char* text = FormatTextInto(first, sizeof first, &longer, format, args);
    if (text != first) return longer;
    return std::vector<char>(first, first + strlen(first) + 1);
}

int FormatFieldV(char* buffer, size_t size, const char* format, va_list args) {
    if (size > 0) {
        BufferOut out(buffer, size);
        va_list quick;
        va_copy(quick, args);
        const bool done = FormatQuickly(out, format, &quick);
        va_end(quick);
        if (done) {
            *out.At() = '\0';
            return static_cast<int>(out.At() - buffer);
        }
    }
    // A text that does not fit, or a format of other conversions: as the system cuts it.
    va_list once;
    va_copy(once, args);
    const int length = vsnprintf(buffer, size, format, once);
    va_end(once);
    return length;
}

int FormatField(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = FormatFieldV(buffer, size, format, args);
    va_end(args);
    return length;
}

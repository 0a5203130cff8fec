// The library's own formatting of its texts gives the bytes that vsnprintf gives, for every
// format: the conversions it does itself and those it leaves to vsnprintf.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/format_text.h"

namespace {

std::string Reference(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char text[8192];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Into a buffer of `size` bytes: one the text does not fit goes the long way.
std::string Into(size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vector<char> buffer(size);
    std::vector<char> longer;
    const std::string text = FormatTextInto(buffer.data(), buffer.size(), &longer, format, args);
    va_end(args);
    return text;
}

// FormatField against snprintf, into a buffer of `size` bytes: the same result, the same
// bytes, cut where snprintf cuts.
std::string Field(size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    std::vector<char> buffer(size + 1, '#');
    std::vector<char> reference(size + 1, '#');
    const int length = FormatFieldV(buffer.data(), size, format, args);
    const int want = vsnprintf(reference.data(), size, format, again);
    va_end(again);
    va_end(args);
    if (length != want || buffer != reference) {
        return "differs: " + std::to_string(length) + " against " + std::to_string(want);
    }
    return "as snprintf";
}

std::string Whole(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::vector<char> text = FormatText(format, args);
    va_end(args);
    return text.data();
}

#define EXPECT_AS_VSNPRINTF(...)                                                            \
    do {                                                                                    \
        SCOPED_TRACE(#__VA_ARGS__);                                                         \
        const std::string want = Reference(__VA_ARGS__);                                    \
        EXPECT_EQ(Whole(__VA_ARGS__), want);                                                \
        EXPECT_EQ(Into(4, __VA_ARGS__), want);                                              \
        EXPECT_EQ(Into(want.size() + 1, __VA_ARGS__), want);                                \
        for (size_t size : {size_t{0}, size_t{1}, size_t{5}, want.size(), want.size() + 1}) \
            EXPECT_EQ(Field(size, __VA_ARGS__), "as snprintf") << size;                     \
    } while (false)

TEST(FormatTextTest, EveryFormatGivesTheBytesOfVsnprintf) {
    const std::string gbk = "\xc4\xe3\xba\xc3 ok";
    const std::string longText(3000, 'x');
    // What the library formats itself.
    EXPECT_AS_VSNPRINTF("plain text, no conversion");
    EXPECT_AS_VSNPRINTF("");
    EXPECT_AS_VSNPRINTF("%s|%s|", "", gbk.c_str());
    EXPECT_AS_VSNPRINTF("[%5s][%-5s][%2s][%.2s][%8.3s][%-8.3s][%.0s]", "ab", "ab", "abcd", "abcd",
                        "abcd", "abcd", "abcd");
    EXPECT_AS_VSNPRINTF("%d %d %d %i", 0, -1, INT_MIN, INT_MAX);
    EXPECT_AS_VSNPRINTF("[%05d][%-6d][%6d][%02d][%-05d][%0-5d][%03d]", -42, -42, -42, 7, 7, 7,
                        12345);
    EXPECT_AS_VSNPRINTF("%u %u %4u", 0u, UINT_MAX, 5u);
    EXPECT_AS_VSNPRINTF("%ld %lu %ld", LONG_MIN, ULONG_MAX, 0L);
    EXPECT_AS_VSNPRINTF("%lld %llu %020lld", LLONG_MIN, ULLONG_MAX, -5LL);
    EXPECT_AS_VSNPRINTF("%zu %zd", SIZE_MAX, static_cast<std::make_signed_t<size_t>>(-3));
    EXPECT_AS_VSNPRINTF("[%c][%3c][%-3c]", 'a', 'b', 'c');
    EXPECT_AS_VSNPRINTF("%% 100%% %s%%", "x");
    EXPECT_AS_VSNPRINTF("%s:%d:%s", longText.c_str(), 1, longText.c_str());
    // What it leaves to vsnprintf, also after conversions of its own.
    EXPECT_AS_VSNPRINTF("%s %x %X %02x %#x", "a", 255u, 255u, 10u, 10u);
    EXPECT_AS_VSNPRINTF("%d %.2f %e", 1, 12.5, 0.25);
    EXPECT_AS_VSNPRINTF("%+d % d %.3d %*d", 5, 5, 5, 4, 5);
    EXPECT_AS_VSNPRINTF("%hd %hhu %p", 70000, 300, static_cast<void*>(nullptr));
    EXPECT_AS_VSNPRINTF("%05s|%c|", "ab", 'z');
}

// A %c of 0 ends the text there, as the C string that vsnprintf's text is.
TEST(FormatTextTest, ATextEndsAtItsFirstNul) {
    EXPECT_EQ(Whole("ab%cde", 0), "ab");
    EXPECT_EQ(Into(64, "ab%cde", 0), "ab");
}

}  // namespace

// The characters that every reader of the library's texts classes alike, byte by byte
// against the C library's own classes in the C locale, which the texts are read by whatever
// locale a host has set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <locale>

#include "core/numbers.h"

namespace {

TEST(NumbersTest, BlanksAndHexDigitsAreTheCLocales) {
    const std::locale& c = std::locale::classic();
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const char ch = static_cast<char>(byte);
        EXPECT_EQ(IsBlank(ch), std::isspace(ch, c));
        const char digit[2] = {ch, '\0'};
        const int value = std::isxdigit(ch, c) ? static_cast<int>(strtol(digit, nullptr, 16)) : -1;
        EXPECT_EQ(HexDigitValue(ch), value);
    }
}

}  // namespace

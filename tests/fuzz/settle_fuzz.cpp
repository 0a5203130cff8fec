// Fuzz target of the settlement summary: the input up to its first NUL is the reply's
// "settleinfo", stored in the record as the reply reader stores it. Must hold for any text:
// the figures are those of the first 24 whitespace-separated tokens (a count read from at
// most 6 characters, an amount from at most 12 and only when twelve digits of cents hold it;
// a missing token reads as 0); the summary
// has its fixed lines and no control byte; every row and subtotal prints the figures of
// its pairs, the grand total the payments less refunds and voids, all as finite numbers.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/cents.h"
#include "core/print_list.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "fuzz/fuzz_support.h"
#include "print/settle.h"
#include "support/record_print_call.h"
#include "support/test_call.h"

namespace {

constexpr int kEndBlankLines = 2;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The figures as the C library reads the tokens (the C locale's strtod, as the fuzz targets
// run): counts exactly, amounts in cents as doubles.
struct TokenFigures {
    int count[12];
    double cents[12];
};

TokenFigures FromTokens(const std::string& text) {
    TokenFigures figures{};
    size_t p = 0;
    for (int token = 0; token < 24; ++token) {
        while (p < text.size() && IsBlank(text[p])) ++p;
        const size_t start = p;
        while (p < text.size() && !IsBlank(text[p])) ++p;
        const std::string word = text.substr(start, p - start);
        if (token % 2 == 0) {
            figures.count[token / 2] = LeadingInt(word.substr(0, 6));
        } else {
            figures.cents[token / 2] = LeadingDecimal(word.substr(0, 12)) * 100;
        }
    }
    return figures;
}

// Whole cents within a cent of the double, or 0 where twelve digits of cents cannot hold it
// (either at the very edge, where the double cannot tell).
bool SameAmount(int64_t cents, double read) {
    const bool inside = read > -99999999998.0 && read < 999999999998.0;
    const bool outside = !(read > -100000000000.5 && read < 1000000000000.5);
    const bool close = std::fabs(static_cast<double>(cents) - read) <= 1.0;
    if (outside) return cents == 0;
    return inside ? close : cents == 0 || close;
}

bool SameFigures(const SettleFigures& a, const TokenFigures& b) {
    for (int i = 0; i < 12; ++i) {
        if (a.count[i] != b.count[i] || !SameAmount(a.amount[i], b.cents[i])) return false;
    }
    return true;
}

std::string Summary(TransQrRecord* rec) {
    FILE* stream = OpenTextStream();
    FUZZ_REQUIRE(stream != nullptr);
    FUZZ_REQUIRE(FormatSettle(CallOf(*rec), stream) == 0);
    return TakeStreamText(stream);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    FUZZ_REQUIRE(start == text.size());  // every line ends with its line end
    return lines;
}

// The count and the amount at the end of a figure line.
void CheckFigureLine(const std::string& line, int count, int64_t cents) {
    const size_t amountAt = line.find_last_of(' ') + 1;
    const std::string amountText = line.substr(amountAt);
    const size_t countEnd = line.find_last_not_of(' ', amountAt - 1) + 1;
    const size_t countAt = line.find_last_of(' ', countEnd - 1) + 1;
    char expected[400];
    snprintf(expected, sizeof expected, "%d", count);
    FUZZ_REQUIRE(line.substr(countAt, countEnd - countAt) == expected);
    const long long magnitude = cents < 0 ? -static_cast<long long>(cents) : cents;
    snprintf(expected, sizeof expected, "%s%lld.%02lld", cents < 0 ? "-" : "", magnitude / 100,
             magnitude % 100);
    FUZZ_REQUIRE(amountText == expected);
}

struct Sum {
    int count = 0;
    int64_t amount = 0;
};

Sum CheckGroup(const std::vector<std::string>& lines, size_t* at, const SettleFigures& figures,
               std::initializer_list<int> pairs) {
    Sum sum;
    for (const int pair : pairs) {
        CheckFigureLine(lines[(*at)++], figures.count[pair], figures.amount[pair]);
        sum.count += figures.count[pair];
        sum.amount += figures.amount[pair];
    }
    CheckFigureLine(lines[(*at)++], sum.count, sum.amount);
    ++*at;  // the separator
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestSettings().PRINT_EN = 1;
    TestSettings().EENDBLACKNUM = kEndBlankLines;
    CopyField(TestSettings().MRCHNAME, "FUZZ SHOP");
    memset(&TestPrintList(), 0, sizeof TestPrintList());
    TestPrintList().Count = 1;
    CopyField(TestPrintList().Entries[0].MerchantCode, "123456789012345");
    CopyField(TestPrintList().Entries[0].TerminalCode, "12345678");
    memset(&TestRecord(), 0, sizeof TestRecord());
    CopyField(TestRecord().SettleInfo, TextUpToNul(data, size).c_str());

    const std::string stored = TestRecord().SettleInfo;
    const std::unique_ptr<char[]> exact(new char[stored.size() + 1]);
    memcpy(exact.get(), stored.c_str(), stored.size() + 1);
    const SettleFigures figures = ReadSettleInfo(exact.get());
    FUZZ_REQUIRE(SameFigures(figures, FromTokens(stored)));

    const std::vector<std::string> lines = Lines(Summary(&TestRecord()));
    for (const std::string& line : lines) {
        for (const char c : line) FUZZ_REQUIRE(static_cast<unsigned char>(c) >= 0x20);
    }
    // Bank names, separator, three labelled numbers, date, time, column heads, separator.
    constexpr size_t kHead = 3 + 3 * 2 + 4;
    constexpr size_t kFigures = (4 + 1 + 1) * 2 + (1 + 1 + 1) + 1;
    FUZZ_REQUIRE(lines.size() == kHead + kFigures + kEndBlankLines + 1);
    size_t at = kHead;
    const Sum paid = CheckGroup(lines, &at, figures, {3, 0, 6, 9});
    const Sum refunded = CheckGroup(lines, &at, figures, {5, 2, 8, 11});
    const Sum voided = CheckGroup(lines, &at, figures, {4});
    CheckFigureLine(lines[at], paid.count + refunded.count + voided.count,
                    paid.amount - refunded.amount - voided.amount);
    return 0;
}

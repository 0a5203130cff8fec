// Receipt and settlement texts, byte for byte, against the golden files in
// tests/print/golden. The golden files were written by hand from the receipt and
// settlement layouts and converted with `iconv -f UTF-8 -t GBK`; they hold LF line ends.
// The file forms are compared as the library writes them into a binary print file (with the
// system's text line end, CR LF on Windows), the serial form as the raw lines handed to the
// printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "core/print_list.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "print/receipt.h"
#include "platform/files.h"
#include "print/settle.h"
#include "support/money_rows.h"
#include "support/test_folder.h"
#include "support/record_print_call.h"
#include "support/test_call.h"

#ifndef TAVIN_GOLDEN_DIR
#error "TAVIN_GOLDEN_DIR must name the folder of the golden files"
#endif

namespace {

#ifdef _WIN32
const char kTextLineEnd[] = "\r\n";
#else
const char kTextLineEnd[] = "\n";
#endif

// A serial printer line, "\n" included, fits in a buffer of 99 bytes.
constexpr size_t kMaxSerialLine = 98;

// ---- comparing texts ------------------------------------------------------------------

std::string ReadBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Golden(const std::string& name) {
    const std::string path = std::string(TAVIN_GOLDEN_DIR) + "/" + name;
    std::string text = ReadBinary(path);
    if (text.empty()) ADD_FAILURE() << "golden file missing or empty: " << path;
    return text;
}

// The text as a text-mode stream puts it into a file on this platform.
std::string AsTextFile(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += kTextLineEnd;
        } else {
            out += c;
        }
    }
    return out;
}

// Control bytes but "\n" spelled out, so a stray CR or NUL shows in a failure message.
std::string Visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c != '\n' && (byte < 0x20 || byte == 0x7f)) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// The line of text that holds byte `at`, line end left out.
std::string LineAround(const std::string& text, size_t at) {
    const size_t before = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
    const size_t from = before == std::string::npos ? 0 : before + 1;
    const size_t end = text.find('\n', from);
    return Visible(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
}

testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual) {
    if (expected == actual) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    const auto line =
        std::count(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
    return testing::AssertionFailure()
           << "first difference at byte " << at << " (line " << line << "); " << expected.size()
           << " bytes expected, " << actual.size() << " bytes written\n"
           << "expected line: [" << LineAround(expected, at) << "]\n"
           << "written line:  [" << LineAround(actual, at) << "]\n"
           << "--- expected ---\n"
           << Visible(expected) << "\n--- written ---\n"
           << Visible(actual) << "\n--- end ---";
}

// ---- transactions ---------------------------------------------------------------------

const char kShopName[] = "青松超市";
// 60 characters, 120 GBK bytes.
const char kLongShopName[] =
    "青松超市青松超市青松超市青松超市青松超市青松超市青松超市青松超市青松超市青松超市"
    "青松超市青松超市青松超市青松超市青松超市";

PrintEntry& Entry() {
    return TestPrintList().Entries[0];
}

// A payment of 90.00 on an order of 100.00, every optional item filled; the CashierId
// holds spaces that the receipt drops.
void Payment() {
    TestRecord().TransType = kTransPayment;
    TestPrintList().Count = 1;
    PrintEntry& e = Entry();
    e.TransType = kTransPayment;
    CopyField(TestSettings().MRCHNAME, kShopName);
    CopyField(e.TransName, "消费");
    CopyField(e.DateTime, "2024/01/02 03:04:05");
    CopyField(e.TraceNo, "000123");
    CopyField(e.VoucherNo, "000456");
    CopyField(e.BatchNo, "000001");
    CopyField(e.Rrn, "240102123456");
    CopyField(e.MerchantCode, "898310048160001");
    CopyField(e.TerminalCode, "10010001");
    CopyField(e.CountNo, "03");
    CopyField(e.OperId, "0012");
    CopyField(e.OrderId, "20240102030405123456");
    CopyField(e.CashierId, "12 34 56");
    e.Amount = 10000;
    e.PayAmount = 9000;
}

// A refund of 20.00 on that order of 100.00, of which 30.00 were refunded before.
void Refund() {
    Payment();
    TestRecord().TransType = kTransRefund;
    PrintEntry& e = Entry();
    e.TransType = kTransRefund;
    CopyField(e.TransName, "退款");
    CopyField(e.DateTime, "2024/01/02 04:05:06");
    CopyField(e.TraceNo, "000124");
    CopyField(e.VoucherNo, "000457");
    CopyField(e.Rrn, "240102123457");
    CopyField(e.OrderId, "R20240102040506000001");
    CopyField(e.OrigOrderId, "20240102030405123456");
    e.PayAmount = 2000;
    e.TotalAmount = 10000;
    e.RefundAmount = 3000;
}

// A void of that payment; the paid total and the refunded amount are not printed.
void Void() {
    Payment();
    TestRecord().TransType = kTransVoid;
    PrintEntry& e = Entry();
    e.TransType = kTransVoid;
    CopyField(e.TransName, "撤销");
    CopyField(e.DateTime, "2024/01/02 05:06:07");
    CopyField(e.TraceNo, "000125");
    CopyField(e.VoucherNo, "000458");
    CopyField(e.Rrn, "240102123458");
    CopyField(e.OrderId, "V20240102050607000002");
    CopyField(e.OrigOrderId, "20240102030405123456");
    e.TotalAmount = 10000;
    e.RefundAmount = 1000;
}

// A reprint (request type 9) of the refund: the entry keeps the refund's type.
void ReprintOfRefund() {
    Refund();
    TestRecord().TransType = kTransReprint;
    TestRecord().OrigTransType = kTransRefund;
}

void Settlement(const char* settleInfo) {
    TestRecord().TransType = kTransSettlement;
    TestPrintList().Count = 1;
    CopyField(TestSettings().MRCHNAME, kShopName);
    CopyField(Entry().MerchantCode, "898310048160001");
    CopyField(Entry().TerminalCode, "10010001");
    CopyField(TestRecord().SettleInfo, settleInfo);
}

// ---- fixture --------------------------------------------------------------------------

// One receipt copy into a print file, as the library writes each copy there.
int ReceiptCopy(const PrintCall& call, FILE* file) {
    const std::string copy = ReceiptFileText(call);
    return fwrite(copy.data(), 1, copy.size(), file) == copy.size() ? 0 : -1;
}

class PrintGoldenTest : public testing::Test {
protected:
    void SetUp() override {
        savedSettings_ = TestSettings();
        savedPrintType_ = TestSettings().iPrintType;
        savedPrintFlag_ = TestSettings().iPrintFlag;
        memset(&TestRecord(), 0, sizeof TestRecord());
        memset(&TestPrintList(), 0, sizeof TestPrintList());
        TestSettings().PRINT_EN = 0;
        CopyField(TestSettings().MRCHNAME, "");
        TestSettings().EENDBLACKNUM = 5;
        TestSettings().iPrintType = 0;
        TestSettings().iPrintFlag = 0;
        // Look-alike values outside the print entry: none of them may reach the text.
        CopyField(TestSettings().MRCHID, "SETTINGSMRCHID");
        CopyField(TestSettings().TERMID, "SETTTERM");
        CopyField(TestSettings().COUNTER_NO, "SETTINGSCOUNTER");
        CopyField(TestRecord().TransName, "RECORDNAME");
        CopyField(TestRecord().MerchantCode, "RECORDMERCHANT");
        CopyField(TestRecord().TerminalCode, "RECORDTM");
        CopyField(TestRecord().OrderId, "RECORDORDER");
        CopyField(TestRecord().OrigOrderId, "RECORDORIGORDER");
        CopyField(TestRecord().CashierId, "RECORDCASHIER");
        CopyField(TestRecord().OperId, "RECORDOPER");
        CopyField(TestRecord().CountNo, "RECORDCOUNT");
        CopyField(TestRecord().Rrn, "RECORDRRN");
        TestRecord().Amount = 77777;
        TestRecord().PayAmount = 66666;
        TestRecord().TotalAmount = 55555;
        TestRecord().RefundAmount = 44444;
    }
    void TearDown() override {
        TestSettings() = savedSettings_;
        TestSettings().iPrintType = savedPrintType_;
        TestSettings().iPrintFlag = savedPrintFlag_;
    }

    // `copies` copies written with `format` into one print file, read back as bytes.
    std::string WriteFile(int (*format)(const PrintCall&, FILE*), int copies = 1) {
        const std::string path = folder_.File("print.txt");
        FILE* file = fopen(path.c_str(), "wb");
        if (file == nullptr) {
            ADD_FAILURE() << "cannot open " << path;
            return "";
        }
        for (int i = 0; i < copies; ++i) EXPECT_EQ(format(CallOfTheRecord(), file), 0);
        fclose(file);
        return ReadBinary(path);
    }

    TestFolder folder_;

private:
    MisSettings savedSettings_{};
    int savedPrintType_ = 0;
    int savedPrintFlag_ = 0;
};

struct GoldenCase {
    const char* golden;
    void (*setup)();
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.golden;
}

std::string CaseName(const char* golden) {
    std::string name = golden;
    return name.substr(0, name.find('.'));
}

// ---- receipts, file form --------------------------------------------------------------

const GoldenCase kReceiptCases[] = {
    {"receipt_payment_discount_en.txt",
     [] {
         Payment();
         TestSettings().PRINT_EN = 1;
     }},
    {"receipt_payment_discount.txt", [] { Payment(); }},
    {"receipt_payment_no_discount.txt",
     [] {
         Payment();
         Entry().Amount = 2550;
         Entry().PayAmount = 2550;
         TestSettings().EENDBLACKNUM = 3;
     }},
    // Type 3; 10.01 - 10.00 falls a little short of 0.01 but is above 0.009.
    {"receipt_payment_one_fen_discount.txt",
     [] {
         Payment();
         TestRecord().TransType = kTransOrderByAmount;
         Entry().TransType = kTransOrderByAmount;
         Entry().Amount = 1001;
         Entry().PayAmount = 1000;
     }},
    {"receipt_end_blank_zero.txt",
     [] {
         Payment();
         TestSettings().EENDBLACKNUM = 0;
     }},
    {"receipt_refund_en.txt",
     [] {
         Refund();
         TestSettings().PRINT_EN = 1;
     }},
    {"receipt_void_en.txt",
     [] {
         Void();
         TestSettings().PRINT_EN = 1;
     }},
    {"receipt_reprint_refund.txt", [] { ReprintOfRefund(); }},
    // A query (request type 8) of a transaction of type 2: no amount line, and the
    // order-amount remarks with their discount.
    {"receipt_query_other_type_en.txt",
     [] {
         Payment();
         TestRecord().TransType = kTransQuery;
         TestRecord().OrigTransType = kTransReversal;
         Entry().TransType = kTransReversal;
         CopyField(Entry().TransName, "查询");
         Entry().Amount = 5000;
         Entry().PayAmount = 4500;
         TestSettings().PRINT_EN = 1;
     }},
    {"receipt_empty_optional_en.txt",
     [] {
         Payment();
         TestSettings().PRINT_EN = 1;
         CopyField(TestSettings().MRCHNAME, "");
         CopyField(Entry().OperId, "");
         CopyField(Entry().CountNo, "");
         CopyField(Entry().OrderId, "");
         CopyField(Entry().CashierId, "");
         CopyField(Entry().Rrn, "");
         Entry().Amount = 1234;
         Entry().PayAmount = 1234;
     }},
    // Type 6 takes the refund layout.
    {"receipt_cashier_spaces.txt",
     [] {
         Refund();
         TestRecord().TransType = kTransRefundQuery;
         Entry().TransType = kTransRefundQuery;
         CopyField(Entry().TransName, "退款查询");
         CopyField(Entry().CashierId, "      ");
         Entry().RefundAmount = 5000;
     }},
    // Type 4; amount texts longer than 13 characters and a merchant name of 120 bytes are
    // written whole.
    {"receipt_long_values.txt",
     [] {
         Payment();
         TestRecord().TransType = kTransOrderByOrderId;
         Entry().TransType = kTransOrderByOrderId;
         CopyField(TestSettings().MRCHNAME, kLongShopName);
         Entry().Amount = 999999999999;
         Entry().PayAmount = 999999999999;
     }},
};

class ReceiptFileTest : public PrintGoldenTest, public testing::WithParamInterface<GoldenCase> {};

TEST_P(ReceiptFileTest, MatchesGolden) {
    GetParam().setup();
    EXPECT_TRUE(SameBytes(AsTextFile(Golden(GetParam().golden)), WriteFile(ReceiptCopy)));
}

INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptFileTest, testing::ValuesIn(kReceiptCases),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return CaseName(info.param.golden);
                         });

// The spaces go from the print entry itself, so every later copy prints the same.
TEST_F(PrintGoldenTest, CashierIdLosesItsSpacesInThePrintEntry) {
    Payment();
    const std::string copy = AsTextFile(Golden("receipt_payment_discount.txt"));
    EXPECT_TRUE(SameBytes(copy + copy, WriteFile(ReceiptCopy, 2)));
    EXPECT_STREQ(Entry().CashierId, "123456");
}

// The payment above with control bytes in its values, and lead bytes that a control byte or
// the value's end would complete: the printer gets the clean payment's bytes, no commands
// and no line end taken as half a character.
void PaymentWithControlBytes() {
    Payment();
    PrintEntry& e = Entry();
    CopyField(TestSettings().MRCHNAME, (std::string("\x1b") + kShopName + "\x81").c_str());
    CopyField(e.TransName, "消\n费");
    CopyField(e.OrderId,
              "\x1d"
              "20240102030405123456\x81\n");
    CopyField(e.CashierId, "12 34 56\r");
    CopyField(e.OperId,
              "0\x07"
              "012");
    CopyField(e.CountNo, "\t03");
}

TEST_F(PrintGoldenTest, ReceiptValuesPrintWithoutControlBytes) {
    PaymentWithControlBytes();
    EXPECT_TRUE(
        SameBytes(AsTextFile(Golden("receipt_payment_discount.txt")), WriteFile(ReceiptCopy)));
}

// Every amount of the receipt shows the cents that the host's answer gives.
TEST_F(PrintGoldenTest, ReceiptAmountsRoundAsTheResponse) {
    for (const MoneyRow& row : kMoneyRows) {
        SCOPED_TRACE(row.name);
        Payment();
        Entry().Amount = row.cents;
        Entry().PayAmount = row.cents;
        const std::string text = WriteFile(ReceiptCopy);
        for (const char* label : {"实付金额:   RMB ", "订单金额:   RMB "}) {
            EXPECT_NE(text.find(label + std::string(row.twoDecimals) + kTextLineEnd),
                      std::string::npos)
                << label << "\n"
                << Visible(text);
        }
    }
}

// ---- receipts, serial form ------------------------------------------------------------

struct SerialCase {
    const char* golden;
    int copyKind;
    void (*setup)();
};

void PrintTo(const SerialCase& c, std::ostream* os) {
    *os << c.golden;
}

const SerialCase kSerialCases[] = {
    // The serial form ends with six blank lines whatever EENDBLACKNUM says.
    {"serial_bank_copy_en.txt", 0,
     [] {
         Payment();
         TestSettings().PRINT_EN = 1;
         TestSettings().EENDBLACKNUM = 2;
     }},
    {"serial_merchant_copy.txt", 1, [] { Payment(); }},
    {"serial_merchant_copy_print_type4.txt", 1,
     [] {
         Payment();
         TestSettings().iPrintType = 4;
     }},
    {"serial_cardholder_copy_reprint.txt", 2, [] { ReprintOfRefund(); }},
    // The merchant line would be 133 bytes; it is cut to 97 at a character boundary.
    {"serial_long_merchant_name.txt", 2,
     [] {
         Payment();
         CopyField(TestSettings().MRCHNAME, kLongShopName);
     }},
};

void CollectLine(const char* line, void* context) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(line);
}

class SerialReceiptTest : public PrintGoldenTest, public testing::WithParamInterface<SerialCase> {};

TEST_P(SerialReceiptTest, MatchesGolden) {
    GetParam().setup();
    std::vector<std::string> lines;
    FormatSerialReceipt(CallOfTheRecord(), GetParam().copyKind, CollectLine, &lines);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_FALSE(line.empty()) << "line " << i + 1;
        EXPECT_LE(line.size(), kMaxSerialLine) << "line " << i + 1;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "line " << i + 1 << ": [" << line << "]";
        text += line;
    }
    EXPECT_TRUE(SameBytes(Golden(GetParam().golden), text));
}

INSTANTIATE_TEST_SUITE_P(Receipts, SerialReceiptTest, testing::ValuesIn(kSerialCases),
                         [](const testing::TestParamInfo<SerialCase>& info) {
                             return CaseName(info.param.golden);
                         });

TEST_F(PrintGoldenTest, SerialReceiptValuesPrintWithoutControlBytes) {
    PaymentWithControlBytes();
    std::vector<std::string> lines;
    FormatSerialReceipt(CallOfTheRecord(), kMerchantCopy, CollectLine, &lines);
    std::string text;
    for (const std::string& line : lines) text += line;
    EXPECT_TRUE(SameBytes(Golden("serial_merchant_copy.txt"), text));
}

// ---- settlement summaries -------------------------------------------------------------

const char kDateLabel[] = "交易日期:   ";
const char kTimeLabel[] = "打印时间:   ";

// Cuts the value out of the line that starts with `label`, puts `placeholder` in its place
// and returns the value; false when there is no such line.
bool ReplaceLineValue(std::string& text, const std::string& label, const std::string& placeholder,
                      std::string* value) {
    size_t at = text.compare(0, label.size(), label) == 0 ? 0 : std::string::npos;
    if (at == std::string::npos) {
        const size_t found = text.find("\n" + label);
        if (found == std::string::npos) return false;
        at = found + 1;
    }
    const size_t from = at + label.size();
    const size_t end = text.find(kTextLineEnd, from);
    if (end == std::string::npos) return false;
    *value = text.substr(from, end - from);
    text.replace(from, end - from, placeholder);
    return true;
}

// Whether date ("%d/%02d/%02d") and time ("%d:%02d:%02d") are the local time of one second
// from `before` to `after`.
bool IsLocalTimeBetween(const std::string& date, const std::string& time, time_t before,
                        time_t after) {
    for (time_t t = before; t <= after; ++t) {
        const std::tm* local = std::localtime(&t);
        if (local == nullptr) return false;
        char d[32];
        char h[32];
        snprintf(d, sizeof d, "%d/%02d/%02d", local->tm_year + 1900, local->tm_mon + 1,
                 local->tm_mday);
        snprintf(h, sizeof h, "%d:%02d:%02d", local->tm_hour, local->tm_min, local->tm_sec);
        if (date == d && time == h) return true;
    }
    return false;
}

const GoldenCase kSettleCases[] = {
    {"settle_payments.txt",
     [] { Settlement("1 10.00 0 0 0 0 2 20.50 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"); }},
    // The payments above, one Alipay refund of 5.00 (pair 6) and one void of 2.00 (pair 5).
    {"settle_refund_void_en.txt",
     [] {
         Settlement("1 10.00 0 0 0 0 2 20.50 1 2.00 1 5.00 0 0 0 0 0 0 0 0 0 0 0 0");
         TestSettings().PRINT_EN = 1;
         TestSettings().EENDBLACKNUM = 1;
     }},
    // Every pair different; the unprinted pairs 2, 8 and 11 and the tokens after the 24th
    // are not counted anywhere. The grand total amount goes negative.
    {"settle_every_pair.txt",
     [] {
         Settlement(
             "1 1.10 9 9.99 2 2.20 3 3.30 4 4.40 5 5.50 6 6.60 9 9.99 7 7.70 8 8.80 9 9.99 "
             "10 11.00 99 99.99");
         TestSettings().EENDBLACKNUM = 0;
     }},
    // Five tokens: WeChat Pay refunds get a count of 2 and no amount.
    {"settle_short.txt", [] { Settlement("4 40.00 1 1.00 2"); }},
    // Long tokens are cut before reading ("0000012" -> 1, "00000000012.345" -> 12.00);
    // reading stops at the first character that does not fit ("7.5kg", "3rd", "12.3.4",
    // "2.9" as a count, "1,5"); no number reads as 0 ("abc", "N/A"). Tokens are separated
    // by any run of blanks, a tab among them.
    {"settle_malformed.txt",
     [] {
         Settlement(
             "  0000012 00000000012.345\tx y abc 7.5kg 3rd 12.3.4  2.9 1,5 N/A N/A "
             "0 0 0 0 0 0 0 0 0 0 0 0");
     }},
};

class SettleTest : public PrintGoldenTest, public testing::WithParamInterface<GoldenCase> {};

TEST_P(SettleTest, MatchesGolden) {
    GetParam().setup();
    const time_t before = time(nullptr);
    std::string written = WriteFile(FormatSettle);
    const time_t after = time(nullptr);

    std::string date;
    std::string clock;
    ASSERT_TRUE(ReplaceLineValue(written, kDateLabel, "DATE", &date)) << Visible(written);
    ASSERT_TRUE(ReplaceLineValue(written, kTimeLabel, "TIME", &clock)) << Visible(written);
    EXPECT_TRUE(IsLocalTimeBetween(date, clock, before, after))
        << "date [" << date << "] time [" << clock << "]";
    EXPECT_TRUE(SameBytes(AsTextFile(Golden(GetParam().golden)), written));
}

// The merchant name and numbers print without control bytes, as on the receipt.
TEST_F(PrintGoldenTest, SettlementValuesPrintWithoutControlBytes) {
    const auto summary = [this](const char* name, const char* merchant, const char* terminal) {
        Settlement("1 10.00 0 0 0 0 2 20.50");
        CopyField(TestSettings().MRCHNAME, name);
        CopyField(Entry().MerchantCode, merchant);
        CopyField(Entry().TerminalCode, terminal);
        std::string text = WriteFile(FormatSettle);
        std::string ignored;
        EXPECT_TRUE(ReplaceLineValue(text, kDateLabel, "DATE", &ignored));
        EXPECT_TRUE(ReplaceLineValue(text, kTimeLabel, "TIME", &ignored));
        return text;
    };
    EXPECT_TRUE(SameBytes(summary("@青松超市", "8983100481600", "1001"), summary("\x1b@青松超市\n",
                                                                                 "\x10"
                                                                                 "8983100481600",
                                                                                 "1001\x81\x1b")));
}

// A token of twelve characters with an exponent says more than any amount of the system:
// beyond twelve digits of cents it reads as 0, and the summary's sums stay finite.
TEST_F(PrintGoldenTest, SettlementAmountsBeyondTwelveDigitsOfCentsReadAsZero) {
    const struct {
        const char* text;
        int64_t amount;
    } rows[] = {
        {"1 999999999.99", 99999999999},
        {"1 -99999999.99", -9999999999},
        {"1 1e9", 100000000000},
        {"1 1e10", 0},
        {"1 1e999", 0},
        {"1 -1e308", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const SettleFigures figures = ReadSettleInfo(row.text);
        EXPECT_EQ(figures.count[0], 1);
        EXPECT_EQ(figures.amount[0], row.amount);
    }
}

// The figures, their subtotal and the grand total, rounded as the host's answer rounds.
TEST_F(PrintGoldenTest, SettlementAmountsRoundAsTheResponse) {
    for (const MoneyRow& row : kMoneyRows) {
        const char* token = row.yuan;
        if (strlen(token) > 12) continue;  // an amount token holds 12 characters
        SCOPED_TRACE(row.name);
        Settlement((std::string("1 ") + token).c_str());
        const std::string text = WriteFile(FormatSettle);
        char amount[16];
        snprintf(amount, sizeof amount, "%8s", row.twoDecimals);
        for (const char* label : {"微信支付", "小计    ", "合计    "}) {
            const std::string line = label + std::string("       1      ") + amount + kTextLineEnd;
            EXPECT_NE(text.find(line), std::string::npos) << line << Visible(text);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Settlement, SettleTest, testing::ValuesIn(kSettleCases),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return CaseName(info.param.golden);
                         });

}  // namespace

// Money does not depend on the host's locale. A host may set a locale whose decimal point is
// a comma before it calls us (a desktop program on Linux takes it from the environment, a
// Windows program may call setlocale), and every amount must still be read and written as
// in the C locale: the payment's request to the gateway, the host's answer, the receipt, the
// settlement, the history line, the PIN pad's frame, the journal's entry and the log carry
// the very same bytes either way.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "gateway_sim/gateway_sim.h"
#include "platform/libraries.h"
#include "platform/clock.h"
#include "platform/data_protection.h"
#include "platform/files.h"
#include "platform/test_hooks.h"
#include "support/abmcs_call.h"
#include "support/money_rows.h"
#include "support/test_folder.h"

namespace {

using gateway_sim::Fault;
using gateway_sim::FaultKind;

constexpr char kCode[] = "281234567890123456";

// A locale whose decimal point is a comma, for as long as it lives; the C locale after.
class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        // Names of a German locale as glibc and the Windows C runtime know them.
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "German", "de-DE"}) {
            if (setlocale(LC_ALL, name) != nullptr &&
                strcmp(localeconv()->decimal_point, ",") == 0) {
                name_ = name;
                return;
            }
        }
        setlocale(LC_ALL, "C");
    }
    ~DecimalCommaLocale() { setlocale(LC_ALL, "C"); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool Active() const { return name_ != nullptr; }

private:
    const char* name_ = nullptr;
};

// Today (the files are named by the day), at a time that stands still: the log's lines and
// the settlement's print time come out the same in every run.
LocalTime g_now;
void FixedNow(LocalTime* now) {
    *now = g_now;
}
void StopTheClock() {
    const std::time_t t = std::time(nullptr);
    const std::tm* today = std::localtime(&t);
    g_now = LocalTime{today->tm_year + 1900, today->tm_mon + 1, today->tm_mday, 10, 11, 12, 345,
                      today->tm_wday,        today->tm_yday};
}

// What one payment and one settlement left for everyone to see.
struct Transcript {
    std::string request;     // the payment's request as the gateway received it
    std::string journal;     // the journal's entry while the payment was at the gateway
    std::string response;    // the host's answer to the payment
    std::string receipt;     // Print.txt
    std::string pinpad;      // what the PIN pad's library was handed
    std::string history;     // the day's history file
    std::string settlement;  // Settle.txt
    std::string log;         // the day's log
};

class LocaleMoneyTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start());
        StopTheClock();
        PlatformSetLocalTimeForTest(&FixedNow);
        // The PIN pad's pause after each slip says nothing here.
        PlatformSetSleepForTest([](unsigned) {});
        std::filesystem::copy_file(TAVIN_PINPAD_DOUBLE, folder_.File(kPinpadLibraryFileName),
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string port = std::to_string(sim_.Port());
        folder_.Write("mis.ini",
                      "[MISINFO]\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1\nTIME_OUT=5\n"
                      "KORVEL=1\nPENDINGJOURNAL=1\nPINPAD_COM=COM3\n[WAINFO]\nMISMODE=0\n"
                      "QRSERVERPORT=" +
                          port + "\n[Parameter Assign]\nQRPRINTFLAG=2\n");
        sim_.SetArrivalListener(&LocaleMoneyTest::KeepJournal, this);
    }
    void TearDown() override {
        sim_.Stop();
        PlatformSetLocalTimeForTest(nullptr);
        PlatformSetSleepForTest(nullptr);
    }

    // On the simulator's thread, while the payment waits for its answer.
    static void KeepJournal(const gateway_sim::Exchange&, void* context) {
        auto* test = static_cast<LocaleMoneyTest*>(context);
        std::string file;
        if (PlatformReadSmallFile(test->folder_.File("PENDING").c_str(), &file, 65536) ==
            SmallFileRead::kRead) {
            // The sealed entry follows the file's first line.
            const size_t sealed = file.find('\n') + 1;
            PlatformUnprotectData(file.substr(sealed), &test->journal_);
        }
    }

    static std::string Reply(const MoneyRow& row) {
        const std::string yuan = row.yuan;
        return "{\"respcode\":\"00\",\"result\":\"ok\",\"channelno\":\"2\",\"transname\":\"pay\","
               "\"rrn\":\"123456789012\",\"orderid\":\"ORD1\",\"transdate\":\"20270102\","
               "\"transtime\":\"101112\",\"merchant_code\":\"898310048990001\","
               "\"terminal_code\":\"10000001\",\"qmxtraceno\":\"000011\","
               "\"amount\":\"" +
               yuan + "\",\"payamount\":\"" + yuan + "\",\"totalamount\":\"" + yuan +
               "\",\"refundamount\":\"" + yuan + "\"}";
    }

    Transcript Run(const MoneyRow& row) {
        for (const char* name : {"Print.txt", "Settle.txt", "calls.txt", "PENDING"}) {
            folder_.Remove(name);
        }
        folder_.Remove(folder_.TodayLogName());
        folder_.Remove(folder_.TodayHistoryName());
        sim_.ClearExchanges();
        journal_.clear();

        Transcript t;
        // Less than a cent is refused before the gateway is asked, and would leave the reply
        // to the settlement.
        if (row.cents >= 1) sim_.QueueFault(Fault{FaultKind::kRaw, 0, "", Reply(row)});
        t.response = CallAbmcs(std::string("1|") + row.hostCents + "|OP1|SERIAL0001|ORD1|C1|SHOP|" +
                               kCode + "|2|")
                         .response;
        const auto exchanges = sim_.Exchanges();
        if (!exchanges.empty()) t.request = exchanges[0].request;
        t.journal = journal_;
        t.receipt = folder_.ReadBinary("Print.txt");
        t.pinpad = folder_.ReadBinary("calls.txt");

        const std::string settleInfo = std::string("1 ") + row.yuan + " 2 " + row.yuan;
        sim_.QueueFault(Fault{FaultKind::kRaw, 0, "",
                              "{\"respcode\":\"00\",\"settleinfo\":\"" + settleInfo + "\"}"});
        CallAbmcs("S|0|OP1|SERIAL0001||C1|SHOP||2|");
        t.settlement = folder_.ReadBinary("Settle.txt");
        t.history = folder_.HistoryText();
        t.log = folder_.LogText();
        return t;
    }

    TestFolder folder_;
    gateway_sim::Simulator sim_{0};
    std::string journal_;
};

void ExpectSame(const Transcript& c, const Transcript& comma) {
    EXPECT_EQ(comma.request, c.request);
    EXPECT_EQ(comma.journal, c.journal);
    EXPECT_EQ(comma.response, c.response);
    EXPECT_EQ(comma.receipt, c.receipt);
    EXPECT_EQ(comma.pinpad, c.pinpad);
    EXPECT_EQ(comma.history, c.history);
    EXPECT_EQ(comma.settlement, c.settlement);
    EXPECT_EQ(comma.log, c.log);
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every money row through every output, in the C locale and with the host in a locale whose
// decimal point is a comma: the same bytes, and in them the row's cents.
TEST_F(LocaleMoneyTest, EveryOutputIsTheSameInADecimalCommaLocale) {
    std::vector<Transcript> inC;
    for (const MoneyRow& row : kMoneyRows) inC.push_back(Run(row));

    for (size_t i = 0; i < inC.size(); ++i) {
        const MoneyRow& row = kMoneyRows[i];
        const Transcript& t = inC[i];
        SCOPED_TRACE(row.name);
        const std::vector<std::string> fields = SplitFields(t.response);
        ASSERT_GE(fields.size(), 4u) << t.response;
        if (row.cents < 1) {
            // Nothing to pay: refused before the gateway is asked.
            EXPECT_EQ(fields[0], "FN");
            EXPECT_TRUE(t.request.empty());
            continue;
        }
        EXPECT_EQ(fields[0], "00") << t.response;
        // The host's cents went to the gateway as yuan; the gateway's yuan came back to the
        // host, the receipt, the slip, the history and the settlement as the same cents.
        EXPECT_TRUE(Holds(t.request, std::string("\"amount\":\t\"") + row.twoDecimals + "\""))
            << t.request;
        EXPECT_TRUE(Holds(t.journal, std::string("Amount=") + row.twoDecimals + "\n")) << t.journal;
        EXPECT_EQ(fields[3], row.cents12);
        EXPECT_TRUE(Holds(t.receipt, std::string("RMB ") + row.twoDecimals)) << t.receipt;
        if (strlen(row.cents12) == 12 && row.cents12[0] != '-' &&
            strcmp(row.cents12, "000000000000") != 0) {
            EXPECT_TRUE(Holds(t.pinpad, "port=COM3")) << t.pinpad;
        }
        EXPECT_TRUE(Holds(t.history, std::string("|") + row.twoDecimals + "|")) << t.history;
        if (strlen(row.yuan) <= 12) {
            EXPECT_TRUE(Holds(t.settlement, row.twoDecimals)) << t.settlement;
        }
    }

    const DecimalCommaLocale comma;
    if (!comma.Active()) {
        GTEST_SKIP() << "no locale with a decimal comma here (./run setup installs de_DE.UTF-8)";
    }
    char text[16];
    snprintf(text, sizeof text, "%.2f", 12.5);
    ASSERT_STREQ(text, "12,50") << "the C library's own formatting follows the locale";
    for (size_t i = 0; i < inC.size(); ++i) {
        SCOPED_TRACE(kMoneyRows[i].name);
        ExpectSame(inC[i], Run(kMoneyRows[i]));
    }
}

// The host's own amount and the gateway's "12.50" of the everyday payment, with the host in
// a decimal-comma locale from the start.
TEST_F(LocaleMoneyTest, APaymentInADecimalCommaLocaleIsTheHostsAmount) {
    const DecimalCommaLocale comma;
    if (!comma.Active()) {
        GTEST_SKIP() << "no locale with a decimal comma here (./run setup installs de_DE.UTF-8)";
    }
    sim_.SetArrivalListener(nullptr, nullptr);
    const AbmcsAnswer answer =
        CallAbmcs(std::string("1|1250|OP1|SERIAL0001||C1|SHOP|") + kCode + "|2|");
    ASSERT_GE(answer.fields.size(), 4u) << answer.response;
    EXPECT_EQ(answer.fields[0], "00") << answer.response;
    EXPECT_EQ(answer.fields[3], "000000001250");
    const auto exchanges = sim_.Exchanges();
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_TRUE(Holds(exchanges[0].request, "\"amount\":\t\"12.50\"")) << exchanges[0].request;
    EXPECT_TRUE(Holds(folder_.ReadText("Print.txt"), "RMB 12.50"));
    EXPECT_TRUE(Holds(folder_.HistoryText(), "|12.50|"));
}

}  // namespace

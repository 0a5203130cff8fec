// The settings sample that ships with the library: read as the library reads it, it
// must give exactly the settings of no file at all, with either line end, but for the one
// key it sets on purpose: the journal, which a till should run with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>

#include "core/settings.h"
#include "core/print_list.h"
#include "core/trans_record.h"
#include "print/print.h"
#include "print/settle.h"
#include "support/test_folder.h"
#include "support/record_print_call.h"
#include "support/test_call.h"

namespace {

std::string ReadWhole(const char* path) {
    std::string content;
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return content;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
    fclose(file);
    return content;
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Every setting as "NAME=value" lines, so that a difference names its key. The record is
// cleared first: a port that is not read keeps whatever the previous call left.
std::string ReadSettings() {
    memset(&TestSettings(), 0, sizeof TestSettings());
    ReadTestSettings();
    const MisSettings& s = TestSettings();
    std::ostringstream out;
#define TAVIN_SETTING(field) out << #field "=" << s.field << "\n"
    TAVIN_SETTING(COUNTER_NO);
    TAVIN_SETTING(MISMODE);
    TAVIN_SETTING(MIS_SERVER_IP);
    TAVIN_SETTING(ServerPort);
    TAVIN_SETTING(CUTPAPER);
    TAVIN_SETTING(TIME_OUT);
    TAVIN_SETTING(PINPAD_COM);
    TAVIN_SETTING(PINPAD_BRAD_RATE);
    TAVIN_SETTING(EENDBLACKNUM);
    TAVIN_SETTING(COUNTER_FLAG);
    TAVIN_SETTING(KORVEL);
    TAVIN_SETTING(PRINT_COM);
    TAVIN_SETTING(QRPRINT_COM);
    TAVIN_SETTING(PRINT_BRAD_RATE);
    TAVIN_SETTING(QRPRINT_BRAD_RATE);
    TAVIN_SETTING(THREADFLAG);
    TAVIN_SETTING(REFUNDCHK);
    TAVIN_SETTING(SILENCERUN);
    TAVIN_SETTING(QUREYTIMES);
    TAVIN_SETTING(INTERVAL);
    TAVIN_SETTING(PRINTFILEPATH);
    TAVIN_SETTING(SERVERFLAG);
    TAVIN_SETTING(PACKOUTFLAG);
    TAVIN_SETTING(PRINT_EN);
    TAVIN_SETTING(MRCHNAME);
    TAVIN_SETTING(PRINT_MRCHNAME);
    TAVIN_SETTING(PRTPRINT);
    TAVIN_SETTING(PRTSETTLE);
    TAVIN_SETTING(MRCHID);
    TAVIN_SETTING(TERMID);
    TAVIN_SETTING(APPEND_BILL);
    TAVIN_SETTING(PENDINGJOURNAL);
    TAVIN_SETTING(TLS);
    TAVIN_SETTING(TLS_CA_FILE);
    TAVIN_SETTING(TLS_SERVER_NAME);
    TAVIN_SETTING(TLS_PIN_SHA256);
    TAVIN_SETTING(TLS_CLIENT_CERT);
#undef TAVIN_SETTING
    out << "g_iPrintFlag=" << TestSettings().iPrintFlag << "\n";
    out << "g_iPrintType=" << TestSettings().iPrintType << "\n";
    return out.str();
}

TEST(ShippedSampleTest, GivesExactlyTheDefaultsWithEitherLineEnd) {
    const std::string sample = ReadWhole(TAVIN_SAMPLE_INI);
    ASSERT_NE(sample.find("[MISINFO]"), std::string::npos) << "not read: " << TAVIN_SAMPLE_INI;
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {{"as in the source tree", sample}, {"with CR LF", WithCrLf(sample)}};

    TestFolder folder;
    std::string defaults = ReadSettings();
    const size_t journal = defaults.find("\nPENDINGJOURNAL=0\n");
    ASSERT_NE(journal, std::string::npos);
    defaults.replace(journal, strlen("\nPENDINGJOURNAL=0\n"), "\nPENDINGJOURNAL=1\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("mis.ini", c.content);
        EXPECT_EQ(ReadSettings(), defaults);
        folder.Remove("mis.ini");
    }
}

// The sample must be read at all: a value changed in it shows, or the comparison above
// could pass on a file the reader never sees.
TEST(ShippedSampleTest, AnEditedValueTakesEffect) {
    std::string sample = ReadWhole(TAVIN_SAMPLE_INI);
    const size_t at = sample.find("\nTIME_OUT=60");
    ASSERT_NE(at, std::string::npos);
    sample.replace(at, strlen("\nTIME_OUT=60"), "\nTIME_OUT=7");
    TestFolder folder;
    folder.Write("mis.ini", sample);
    ReadSettings();
    EXPECT_EQ(TestSettings().TIME_OUT, 7);
}

// Blank lines (" " or empty) that end a text, its last line end aside.
int TrailingBlankLines(const std::string& text) {
    int blank = 0;
    for (const std::string& line : Lines(text)) {
        blank = line.find_first_not_of(" \r") == std::string::npos ? blank + 1 : 0;
    }
    return blank;
}

// The sample is the integrator's account of EENDBLACKNUM: the number of blank lines it says
// a receipt copy and a settlement summary end with is what the print files hold.
TEST(ShippedSampleTest, BlankLinesAtTheEndAreWhatTheSampleSays) {
    const std::string sample = ReadWhole(TAVIN_SAMPLE_INI);
    std::smatch receipt;
    std::smatch summary;
    ASSERT_TRUE(std::regex_search(sample, receipt, std::regex("receipt copy ends with N\\+(\\d)")));
    ASSERT_TRUE(std::regex_search(sample, summary, std::regex("summary ends with N\\+(\\d)")));
    const int receiptExtra = std::stoi(receipt[1]);
    const int summaryExtra = std::stoi(summary[1]);

    TestFolder folder;
    for (int n : {0, 5, 30}) {
        SCOPED_TRACE("EENDBLACKNUM=" + std::to_string(n));
        std::string edited = sample;
        const size_t at = edited.find("\nEENDBLACKNUM=5");
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, strlen("\nEENDBLACKNUM=5"), "\nEENDBLACKNUM=" + std::to_string(n));
        folder.Write("mis.ini", edited);
        ReadSettings();
        ASSERT_EQ(TestSettings().EENDBLACKNUM, n);
        memset(&TestRecord(), 0, sizeof TestRecord());
        memset(&TestPrintList(), 0, sizeof TestPrintList());
        TestRecord().TransType = 1;
        TestPrintList().Entries[0].TransType = 1;
        TestPrintList().Count = 1;
        // The sample's receipts go to the print file only.
        ASSERT_EQ(TestSettings().iPrintFlag, 0);
        ASSERT_EQ(PrintTrans(CallOfTheRecord()), 0);
        EXPECT_EQ(TrailingBlankLines(folder.ReadBinary("Print.txt")), n + receiptExtra);
        TestRecord().TransType = 12;
        ASSERT_EQ(PrintSettle(CallOfTheRecord()), 0);
        EXPECT_EQ(TrailingBlankLines(folder.ReadBinary("Settle.txt")), n + summaryExtra);
    }
}

}  // namespace

// Settings from mis.ini and mis_c.ini.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/module_path.h"
#include "core/settings.h"
#include "core/settings_table.h"
#include "core/trans_record.h"
#include "platform/files.h"
#include "platform/test_hooks.h"
#include "platform/tls_client.h"
#include "support/test_folder.h"
#include "support/test_call.h"

namespace {

// Fixture for the settings tests. A test writes mis.ini or mis_c.ini into folder_, calls
// ReadConfig and then checks g_Settings, g_iPrintFlag and g_iPrintType, or the log that the call
// left in the same folder. These globals outlive the call, and the server port can even keep its
// value through the next one.
class SettingsTest : public testing::Test {
protected:
    TestFolder folder_;
};

TEST_F(SettingsTest, NoFilesGiveTheDefaults) {
    ASSERT_EQ(ReadTestSettings(), 0);
    const MisSettings& s = TestSettings();
    EXPECT_STREQ(s.COUNTER_NO, "999");
    EXPECT_EQ(s.MISMODE, 0);
    EXPECT_STREQ(s.MIS_SERVER_IP, "0.0.0.0");
    EXPECT_EQ(s.ServerPort, 5005);
    EXPECT_STREQ(s.CUTPAPER, "");
    EXPECT_EQ(s.TIME_OUT, 60);
    EXPECT_STREQ(s.PINPAD_COM, "COM1");
    EXPECT_EQ(s.PINPAD_BRAD_RATE, 115200);
    EXPECT_EQ(s.EENDBLACKNUM, 5);
    EXPECT_EQ(s.COUNTER_FLAG, 0);
    EXPECT_EQ(s.KORVEL, 0);
    EXPECT_STREQ(s.PRINT_COM, "COM2");
    EXPECT_STREQ(s.QRPRINT_COM, "COM2");
    EXPECT_EQ(s.PRINT_BRAD_RATE, 9600);
    EXPECT_EQ(s.QRPRINT_BRAD_RATE, 9600);
    EXPECT_EQ(TestSettings().iPrintFlag, 0);
    EXPECT_EQ(s.REFUNDCHK, 3);
    EXPECT_EQ(s.SILENCERUN, 0);
    EXPECT_EQ(s.QUREYTIMES, 30);
    EXPECT_EQ(s.INTERVAL, 2);
    EXPECT_STREQ(s.PRINTFILEPATH, TestLibraryFolder());
    EXPECT_EQ(s.PACKOUTFLAG, 0);
    EXPECT_EQ(s.PRINT_EN, 0);
    EXPECT_STREQ(s.MRCHNAME, "");
    EXPECT_EQ(TestSettings().iPrintType, 0);
    EXPECT_STREQ(s.PRTPRINT, "Print.txt");
    EXPECT_STREQ(s.PRTSETTLE, "Settle.txt");
    EXPECT_STREQ(s.MRCHID, "");
    EXPECT_STREQ(s.TERMID, "");
    EXPECT_EQ(s.APPEND_BILL, 0);
}

TEST_F(SettingsTest, EveryKeyIsReadFromItsSection) {
    folder_.Write("mis.ini",
                  "[MISINFO]\nCOUNTER_NO=12\nMIS_SERVER_IP=10.1.2.3\nTIME_OUT=9\n"
                  "PINPAD_COM=COM7\nPINPAD_BRAD_RATE=9600\nEENDBLACKNUM=2\nCOUNTER_FLAG=1\n"
                  "KORVEL=1\nREFUNDCHK=0\nSILENCERUN=1\n"
                  "[WAINFO]\nMISMODE=0\nQRSERVERPORT=6001\nQUREYTIMES=4\nINTERVAL=5\n"
                  "PRINTFILEPATH=prints\nPACKOUTFLAG=1\nMRCHID=M123\nTERMID=T9\n"
                  "[PRINTINFO]\nCUTPAPER=<cut>\nPRINT_EN=1\nMRCHNAME=商户\nQRPRINT_TYPE=3\n"
                  "PRTPRINT=p.txt\nPRTSETTLE=s.txt\nAPPEND_BILL=1\n"
                  "[Parameter Assign]\nPRINT_COM=COM3\nQRPRINT_COM=COM4\nPRINT_BRAD_RATE=19200\n"
                  "QRPRINT_BRAD_RATE=38400\nQRPRINTFLAG=2\n");
    ReadTestSettings();
    const MisSettings& s = TestSettings();
    EXPECT_STREQ(s.COUNTER_NO, "12");
    EXPECT_STREQ(s.MIS_SERVER_IP, "10.1.2.3");
    EXPECT_EQ(s.ServerPort, 6001);
    EXPECT_EQ(s.TIME_OUT, 9);
    EXPECT_STREQ(s.PINPAD_COM, "COM7");
    EXPECT_EQ(s.PINPAD_BRAD_RATE, 9600);
    EXPECT_EQ(s.EENDBLACKNUM, 2);
    EXPECT_EQ(s.COUNTER_FLAG, 1);
    EXPECT_EQ(s.KORVEL, 1);
    EXPECT_EQ(s.REFUNDCHK, 0);
    EXPECT_EQ(s.SILENCERUN, 1);
    EXPECT_EQ(s.QUREYTIMES, 4);
    EXPECT_EQ(s.INTERVAL, 5);
    EXPECT_STREQ(s.PRINTFILEPATH, "prints");
    EXPECT_EQ(s.PACKOUTFLAG, 1);
    EXPECT_STREQ(s.MRCHID, "M123");
    EXPECT_STREQ(s.TERMID, "T9");
    EXPECT_STREQ(s.CUTPAPER, "<cut>");
    EXPECT_EQ(s.PRINT_EN, 1);
    EXPECT_STREQ(s.MRCHNAME, "商户");
    EXPECT_EQ(TestSettings().iPrintType, 3);
    EXPECT_STREQ(s.PRTPRINT, "p.txt");
    EXPECT_STREQ(s.PRTSETTLE, "s.txt");
    EXPECT_EQ(s.APPEND_BILL, 1);
    EXPECT_STREQ(s.PRINT_COM, "COM3");
    EXPECT_STREQ(s.QRPRINT_COM, "COM4");
    EXPECT_EQ(s.PRINT_BRAD_RATE, 19200);
    EXPECT_EQ(s.QRPRINT_BRAD_RATE, 38400);
    EXPECT_EQ(TestSettings().iPrintFlag, 2);
}

TEST_F(SettingsTest, CounterNumberFromMisIniEverythingElseFromMisCIni) {
    folder_.Write("mis.ini", "[MISINFO]\nCOUNTER_NO=111\nTIME_OUT=5\n");
    folder_.Write("mis_c.ini", "[MISINFO]\nCOUNTER_NO=222\nREFUNDCHK=7\n");
    ReadTestSettings();
    EXPECT_STREQ(TestSettings().COUNTER_NO, "111");
    EXPECT_EQ(TestSettings().REFUNDCHK, 7);
    EXPECT_EQ(TestSettings().TIME_OUT, 60);  // only mis.ini has it, so it takes the default
}

// Every call reads the files afresh: a change between two calls counts at the second,
// even one that keeps the file's size, and so does a file that comes or goes.
TEST_F(SettingsTest, EachCallSeesTheFilesAsTheyAreNow) {
    struct Step {
        const char* misIni;  // nullptr: no such file
        const char* misCIni;
        const char* counter;
        int timeOut;
    };
    const Step steps[] = {
        {"[MISINFO]\nCOUNTER_NO=111\nTIME_OUT=5\n", nullptr, "111", 5},
        {"[MISINFO]\nCOUNTER_NO=111\nTIME_OUT=5\n", nullptr, "111", 5},  // the same bytes
        {"[MISINFO]\nCOUNTER_NO=112\nTIME_OUT=7\n", nullptr, "112", 7},  // the same size
        {"[MISINFO]\nCOUNTER_NO=112\nTIME_OUT=7\n", "[MISINFO]\nTIME_OUT=9\n", "112", 9},
        {"[MISINFO]\nCOUNTER_NO=112\nTIME_OUT=7\n", "[MISINFO]\nTIME_OUT=8\n", "112", 8},
        {"[MISINFO]\nCOUNTER_NO=112\nTIME_OUT=7\n", nullptr, "112", 7},
        {nullptr, nullptr, "999", 60},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.counter + std::string(" ") + std::to_string(step.timeOut));
        for (const auto& [name, text] :
             {std::pair<const char*, const char*>{"mis.ini", step.misIni},
              {"mis_c.ini", step.misCIni}}) {
            if (text != nullptr) {
                folder_.Write(name, text);
            } else {
                folder_.Remove(name);
            }
        }
        ASSERT_EQ(ReadTestSettings(), 0);
        EXPECT_STREQ(TestSettings().COUNTER_NO, step.counter);
        EXPECT_EQ(TestSettings().TIME_OUT, step.timeOut);
    }
}

// A file whose size and last write are as the last read found them keeps that read's parse,
// unless the write lies within two seconds of the read: a file system with coarse times
// (two seconds on FAT) leaves a change made just after a read with the stamp it had, so such
// a file is read again. The stamp is put back here as that file system would leave it.
TEST_F(SettingsTest, AChangeOfTheSameSizeAndStampIsSeenWhenItCameWithinTwoSeconds) {
    struct Row {
        const char* name;
        std::chrono::hours age;
        const char* counterAfter;
    };
    const Row rows[] = {
        {"written just before the read", std::chrono::hours(0), "222"},
        // Only a stamp well before the read proves the bytes unchanged.
        {"written an hour before the read", std::chrono::hours(1), "111"},
    };
    const std::string path = folder_.File("mis.ini");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        folder_.Write("mis.ini", "[MISINFO]\nCOUNTER_NO=111\n");
        const auto stamp = std::filesystem::last_write_time(path) - row.age;
        std::filesystem::last_write_time(path, stamp);
        ASSERT_EQ(ReadTestSettings(), 0);
        EXPECT_STREQ(TestSettings().COUNTER_NO, "111");
        folder_.Write("mis.ini", "[MISINFO]\nCOUNTER_NO=222\n");
        std::filesystem::last_write_time(path, stamp);
        ASSERT_EQ(ReadTestSettings(), 0);
        EXPECT_STREQ(TestSettings().COUNTER_NO, row.counterAfter);
    }
}

// A file of another folder is another file, even of the same size and the same time.
TEST_F(SettingsTest, AnotherFolderIsReadAfreshWhateverItsFilesStamps) {
    TestFolder other;  // the library's folder from here on
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    folder_.Write("mis.ini", "[MISINFO]\nCOUNTER_NO=111\n");
    other.Write("mis.ini", "[MISINFO]\nCOUNTER_NO=222\n");
    std::filesystem::last_write_time(folder_.File("mis.ini"), longAgo);
    std::filesystem::last_write_time(other.File("mis.ini"), longAgo);
    ASSERT_EQ(ReadTestSettings(), 0);
    EXPECT_STREQ(TestSettings().COUNTER_NO, "222");
    const std::string firstModule = folder_.File("tavininterfaceqr.dll");
    PlatformSetModuleFilePathForTest(firstModule.c_str());
    ASSERT_EQ(ReadTestSettings(), 0);
    EXPECT_STREQ(TestSettings().COUNTER_NO, "111");
}

// Unchanged files give the next call what they gave the last one, whatever the call changed
// in memory meanwhile, and the same log lines: a misfit says so again at every call.
TEST_F(SettingsTest, UnchangedFilesGiveEveryCallTheSameSettingsAndLines) {
    struct Row {
        const char* name;
        const char* misIni;
    };
    const Row rows[] = {
        {"every value fits",
         "[MISINFO]\nTIME_OUT=9\n[Parameter Assign]\nQRPRINTFLAG=-1\nPRINTFLAG=2\n"
         "[PRINTINFO]\nQRPRINT_TYPE=-1\nPRINT_TYPE=3\n"},
        {"a value misfits", "[MISINFO]\nTIME_OUT=abc\n[PRINTINFO]\nQRPRINT_TYPE=4\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        folder_.Write("mis.ini", row.misIni);
        std::filesystem::last_write_time(
            folder_.File("mis.ini"),
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        folder_.Remove(folder_.TodayLogName());
        ASSERT_EQ(ReadTestSettings(), 0);
        const MisSettings first = TestSettings();
        const int printFlag = TestSettings().iPrintFlag;
        const int printType = TestSettings().iPrintType;
        const std::string firstLines = folder_.LogText();
        TestSettings().TIME_OUT = 77;
        CopyField(TestSettings().PRINTFILEPATH, "elsewhere");
        TestSettings().iPrintFlag = 1;
        TestSettings().iPrintType = 1;
        folder_.Remove(folder_.TodayLogName());
        ASSERT_EQ(ReadTestSettings(), 0);
        for (size_t i = 0; i < kSettingRowCount; ++i) {
            const SettingField& field = kSettingRows[i].field;
            const char* now = reinterpret_cast<const char*>(&TestSettings()) + field.offset;
            const char* then = reinterpret_cast<const char*>(&first) + field.offset;
            if (kSettingRows[i].kind == SettingKind::kNumber) {
                EXPECT_EQ(memcmp(now, then, sizeof(int)), 0) << kSettingRows[i].key;
            } else {
                EXPECT_STREQ(now, then) << kSettingRows[i].key;
            }
        }
        EXPECT_EQ(TestSettings().iPrintFlag, printFlag);
        EXPECT_EQ(TestSettings().iPrintType, printType);
        // The lines bar their time stamps.
        const std::regex stamp(R"(\[\d\d:\d\d:\d\d\])");
        EXPECT_EQ(std::regex_replace(folder_.LogText(), stamp, ""),
                  std::regex_replace(firstLines, stamp, ""));
    }
}

TEST_F(SettingsTest, MissingMisCIniIsLoggedAndMisIniUsed) {
    folder_.Write("mis.ini", "[MISINFO]\nTIME_OUT=5\n");
    ReadTestSettings();
    EXPECT_EQ(TestSettings().TIME_OUT, 5);
    const std::string mis = folder_.File("mis.ini");
    const std::string misC = folder_.File("mis_c.ini");
    const std::string expected = "]配置文件路径[" + mis + "]\n" + "]配置文件路径[" + misC + "]\n" +
                                 "]" + misC + " not exist\n" + "]配置文件路径[" + mis + "]\n";
    std::string lines;
    for (const std::string& line : Lines(folder_.LogText())) {
        lines += line.substr(line.find(']', line.find(']') + 1)) + "\n";
    }
    EXPECT_NE(lines.find(expected), std::string::npos) << lines;
}

struct CombinedRow {
    const char* name;
    const char* assign;  // the [Parameter Assign] section
    const char* print;   // the [PRINTINFO] section
    int printFlag;
    int printType;
    const char* qrPrintCom;
    int qrBaudRate;
};

// The QR keys come first and the older keys step in when they are missing. For the flag and the
// type, -1 counts as missing but 0 is a real value: QRPRINTFLAG=0 wins over PRINTFLAG=3. A setting
// found under neither key ends at its default, as the 9600 and COM2 show.
const CombinedRow kCombinedRows[] = {
    {"fallback keys", "PRINTFLAG=3\nPRINT_COM=COM5\nPRINT_BRAD_RATE=4800\n", "PRINT_TYPE=2\n", 3, 2,
     "COM5", 4800},
    {"new keys win", "QRPRINTFLAG=0\nPRINTFLAG=3\nQRPRINT_COM=COM6\nPRINT_COM=COM5\n",
     "QRPRINT_TYPE=0\nPRINT_TYPE=2\n", 0, 0, "COM6", 9600},
    {"explicit -1 falls back", "QRPRINTFLAG=-1\nPRINTFLAG=4\n", "QRPRINT_TYPE=-1\nPRINT_TYPE=5\n",
     4, 5, "COM2", 9600},
};

TEST_F(SettingsTest, CombinedSettingsFallBackToTheOlderKeys) {
    for (const CombinedRow& row : kCombinedRows) {
        SCOPED_TRACE(row.name);
        folder_.Write("mis.ini", std::string("[Parameter Assign]\n") + row.assign +
                                     "[PRINTINFO]\n" + row.print);
        ReadTestSettings();
        EXPECT_EQ(TestSettings().iPrintFlag, row.printFlag);
        EXPECT_EQ(TestSettings().iPrintType, row.printType);
        EXPECT_STREQ(TestSettings().QRPRINT_COM, row.qrPrintCom);
        EXPECT_EQ(TestSettings().QRPRINT_BRAD_RATE, row.qrBaudRate);
    }
}

TEST_F(SettingsTest, PrintTypeIsLoggedBeforeAndAfterTheFallback) {
    folder_.Write("mis.ini", "[PRINTINFO]\nPRINT_TYPE=4\n");
    ReadTestSettings();
    const std::string log = folder_.LogText();
    const size_t first = log.find("]g_iPrintType:-1\n");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("]g_iPrintType:4\n", first), std::string::npos);
}

TEST_F(SettingsTest, PortKeyFollowsTheFraming) {
    const char* both = "[WAINFO]\nQRSERVERPORT=7000\n[MISINFO]\nMIS_SERVER_PORT=8000\n";
    folder_.Write("mis.ini", both);
    ReadTestSettings();
    EXPECT_EQ(TestSettings().ServerPort, 7000);

    folder_.Write("mis.ini",
                  "[WAINFO]\nMISMODE=1\nQRSERVERPORT=7000\nMIS_SERVER_PORT=9\n"
                  "[MISINFO]\nMIS_SERVER_PORT=8000\n");
    ReadTestSettings();
    EXPECT_EQ(TestSettings().ServerPort, 8000);

    // Another framing reads no port: the last one stays.
    folder_.Write("mis.ini", "[WAINFO]\nMISMODE=2\nQRSERVERPORT=1\n[MISINFO]\nMIS_SERVER_PORT=2\n");
    ReadTestSettings();
    EXPECT_EQ(TestSettings().MISMODE, 2);
    EXPECT_EQ(TestSettings().ServerPort, 8000);
}

// A value longer than its setting is never cut into one that fits: a counter number or a
// terminal number takes its default, an address names no gateway; the log says which.
TEST_F(SettingsTest, LongValuesAreNeverCut) {
    folder_.Write("mis.ini",
                  "[MISINFO]\nCOUNTER_NO=12345678901234567890\n"
                  "MIS_SERVER_IP=255.255.255.255.255\n[WAINFO]\nTERMID=123456789\n");
    ReadTestSettings();
    EXPECT_STREQ(TestSettings().COUNTER_NO, "999");
    EXPECT_STREQ(TestSettings().MIS_SERVER_IP, "");
    EXPECT_FALSE(GatewayAddressUsable(TestSettings()));
    EXPECT_STREQ(TestSettings().TERMID, "");
    const std::string log = folder_.LogText();
    for (const char* line :
         {"]COUNTER_NO[12345678901234567890] is longer than 16 characters: [999] used\n",
          "]MIS_SERVER_IP[255.255.255.255.255] is neither a dotted IPv4 address nor a host name: "
          "none used: nothing is sent to the gateway\n",
          "]TERMID[123456789] is longer than 8 characters: [] used\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
}

// A digest is one or no check: a value of another length or with another letter is refused
// with the settings, so that no call connects only to refuse it.
TEST_F(SettingsTest, DigestsMustBeDigests) {
    const std::string pin(64, 'A');
    const std::string thumbprint(40, 'b');
    const struct {
        const char* key;
        std::string value;
        bool fits;
    } rows[] = {
        {"TLS_PIN_SHA256", pin, true},
        {"TLS_PIN_SHA256", "ab:cd " + pin.substr(4), true},
        {"TLS_PIN_SHA256", pin.substr(1), false},
        {"TLS_PIN_SHA256", pin + "a", false},
        {"TLS_PIN_SHA256", pin.substr(1) + "g", false},
        {"TLS_PIN_SHA256", "", true},
        {"TLS_CLIENT_CERT", thumbprint, true},
        {"TLS_CLIENT_CERT", "01 23:" + thumbprint.substr(4), true},
        // A path on POSIX, never a thumbprint.
        {"TLS_CLIENT_CERT", "till.pem", !kTlsClientCertificateByThumbprint},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.key) + "=" + row.value);
        folder_.Remove(folder_.TodayLogName());
        folder_.Write("mis.ini",
                      "[MISINFO]\nTLS=1\n" + std::string(row.key) + "=" + row.value + "\n");
        ReadTestSettings();
        EXPECT_EQ(TestSettings().TlsSettingRefused, !row.fits);
        const std::string refusal = std::string(" is not ") +
                                    (strcmp(row.key, "TLS_PIN_SHA256") == 0 ? "64" : "40") +
                                    " hex digits: none used: with TLS=1 nothing is sent";
        const std::string log = folder_.LogText();
        EXPECT_EQ(log.find(std::string("]") + row.key + "[") != std::string::npos &&
                      log.find(refusal) != std::string::npos,
                  !row.fits)
            << folder_.LogText();
    }
}

TEST_F(SettingsTest, EmptyCounterNumberStaysEmpty) {
    folder_.Write("mis.ini", "[MISINFO]\nCOUNTER_NO=\n");
    ReadTestSettings();
    EXPECT_STREQ(TestSettings().COUNTER_NO, "");
}

// server is the middle part of the log line, from the address to the time-out. readFrom names the
// file that gave the settings other than the counter number, or mis.ini when there is no file at
// all.
struct InEffectRow {
    const char* name;
    const char* misIni;   // nullptr: no such file
    const char* misCIni;  // nullptr: no such file
    const char* server;   // as the line shows it
    const char* readFrom;
    bool notFound;  // "mis.ini not found: defaults used"
};

// With both files the time-out is the 3 of mis_c.ini and not the 9 of mis.ini, and the port comes
// from MIS_SERVER_PORT because MISMODE is 1. When mis_c.ini exists alone, the missing mis.ini gets
// no line about defaults, since settings were read after all.
const InEffectRow kInEffectRows[] = {
    {"no files", nullptr, nullptr, "server [0.0.0.0:5005] MISMODE[0] TIME_OUT[60]s", "mis.ini",
     true},
    {"mis.ini only", "[MISINFO]\nMIS_SERVER_IP=10.0.0.7\nTIME_OUT=9\n[WAINFO]\nQRSERVERPORT=6001\n",
     nullptr, "server [10.0.0.7:6001] MISMODE[0] TIME_OUT[9]s", "mis.ini", false},
    {"both files", "[MISINFO]\nTIME_OUT=9\n",
     "[MISINFO]\nMIS_SERVER_IP=10.0.0.8\nMIS_SERVER_PORT=7002\nTIME_OUT=3\n[WAINFO]\nMISMODE=1\n",
     "server [10.0.0.8:7002] MISMODE[1] TIME_OUT[3]s", "mis_c.ini", false},
    {"mis_c.ini only", nullptr, "[MISINFO]\nTIME_OUT=4\n",
     "server [0.0.0.0:5005] MISMODE[0] TIME_OUT[4]s", "mis_c.ini", false},
    // No time-out is no setting: the line shows what the connection will wait.
    {"time-out of 0", "[MISINFO]\nTIME_OUT=0\n", nullptr,
     "server [0.0.0.0:5005] MISMODE[0] TIME_OUT[60]s", "mis.ini", false},
    {"time-out below 0", "[MISINFO]\nTIME_OUT=-5\n", nullptr,
     "server [0.0.0.0:5005] MISMODE[0] TIME_OUT[60]s", "mis.ini", false},
};

TEST_F(SettingsTest, SettingsInEffectAreLoggedOnceWithTheirFile) {
    for (const InEffectRow& row : kInEffectRows) {
        SCOPED_TRACE(row.name);
        folder_.Remove("mis.ini");
        folder_.Remove("mis_c.ini");
        folder_.Remove(folder_.TodayLogName());
        if (row.misIni != nullptr) folder_.Write("mis.ini", row.misIni);
        if (row.misCIni != nullptr) folder_.Write("mis_c.ini", row.misCIni);
        ReadTestSettings();
        const std::string log = folder_.LogText();
        const std::string line = "]settings in effect: " + std::string(row.server) +
                                 ", read from [" + folder_.File(row.readFrom) + "]\n";
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find("]settings in effect: ", at + 1), std::string::npos) << "twice";
        EXPECT_EQ(log.find("]mis.ini not found: defaults used\n") != std::string::npos,
                  row.notFound)
            << log;
    }
}

// A settings file of exactly `size` bytes that says these settings at its start and the
// port at its very end, so that a file read only in part shows.
std::string SettingsFileOfSize(const std::string& settings, size_t size) {
    const std::string head = settings + "[PADDING]\n";
    // The newline in front ends the line of x; without it the section header would be part of the
    // padding and the port would not be found.
    const std::string tail = "\n[WAINFO]\nQRSERVERPORT=6001\n";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// A settings file beyond 1 MB is not read at all: it counts as one that cannot be read,
// with a line of its own in place of the one a missing file gets.
TEST_F(SettingsTest, SettingsFileBeyondTheLimitIsNotRead) {
    constexpr size_t kLimit = 1048576;
    struct Row {
        const char* name;
        size_t misIni;   // size in bytes; 0: no such file
        size_t misCIni;  // size in bytes; 0: no such file
        const char* counterNo;
        int timeOut;
        int port;
        const char* readFrom;
        bool misIniTooBig, misCIniTooBig;
        bool misCIniMissing;   // "<mis_c.ini> not exist"
        bool defaultsNotRead;  // "mis.ini not read: defaults used"
    };
    const Row rows[] = {
        {"mis.ini at the limit", kLimit, 0, "12", 5, 6001, "mis.ini", false, false, true, false},
        {"mis.ini one byte over", kLimit + 1, 0, "999", 60, 5005, "mis.ini", true, false, true,
         true},
        {"mis_c.ini at the limit", 300, kLimit, "12", 7, 6001, "mis_c.ini", false, false, false,
         false},
        {"mis_c.ini one byte over", 300, kLimit + 1, "12", 5, 6001, "mis.ini", false, true, false,
         false},
        {"mis.ini over, mis_c.ini read", kLimit + 1, 300, "999", 7, 6001, "mis_c.ini", true, false,
         false, false},
        {"both over", kLimit + 1, kLimit + 1, "999", 60, 5005, "mis.ini", true, true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        folder_.Remove("mis.ini");
        folder_.Remove("mis_c.ini");
        folder_.Remove(folder_.TodayLogName());
        if (row.misIni != 0)
            folder_.Write("mis.ini",
                          SettingsFileOfSize("[MISINFO]\nCOUNTER_NO=12\nTIME_OUT=5\n", row.misIni));
        if (row.misCIni != 0)
            folder_.Write("mis_c.ini", SettingsFileOfSize("[MISINFO]\nTIME_OUT=7\n", row.misCIni));
        ASSERT_EQ(ReadTestSettings(), 0);
        EXPECT_STREQ(TestSettings().COUNTER_NO, row.counterNo);
        EXPECT_EQ(TestSettings().TIME_OUT, row.timeOut);
        EXPECT_EQ(TestSettings().ServerPort, row.port);

        const std::string log = folder_.LogText();
        const auto logged = [&log](const std::string& line) {
            return log.find("]" + line + "\n") != std::string::npos;
        };
        const auto tooBigLine = [this](const char* name, size_t size) {
            return "settings file [" + folder_.File(name) + "] of " + std::to_string(size) +
                   " bytes is larger than 1048576 bytes: not read";
        };
        EXPECT_EQ(logged(tooBigLine("mis.ini", row.misIni)), row.misIniTooBig) << log;
        EXPECT_EQ(logged(tooBigLine("mis_c.ini", row.misCIni)), row.misCIniTooBig) << log;
        EXPECT_EQ(logged(folder_.File("mis_c.ini") + " not exist"), row.misCIniMissing) << log;
        EXPECT_EQ(logged("mis.ini not read: defaults used"), row.defaultsNotRead) << log;
        EXPECT_FALSE(logged("mis.ini not found: defaults used")) << log;
        EXPECT_NE(log.find(", read from [" + folder_.File(row.readFrom) + "]\n"), std::string::npos)
            << log;
    }
}

// However many sections a file has, only the first of a name is read, and in it the first
// key of a name.
TEST_F(SettingsTest, ManySectionsStillGiveTheFirstOfEachName) {
    std::string file = "[WAINFO]\nQRSERVERPORT=6001\n";
    char header[32];
    for (unsigned i = 0; i < 80000; ++i) {
        snprintf(header, sizeof header, "[S%x]\n", i);
        file += header;
        // Every fourth a section of an earlier name again, in other letters.
        if (i % 4 == 3) {
            snprintf(header, sizeof header, "[s%X]\nK=1\n", i / 2);
            file += header;
        }
        if (i == 40000) file += "[WaInfo]\nQRSERVERPORT=1\nINTERVAL=9\n";
    }
    file += "[MISINFO]\nTIME_OUT=9\nTIME_OUT=8\nCOUNTER_NO=12\n";
    file += "[ misinfo ]\nTIME_OUT=1\nREFUNDCHK=0\n";
    ASSERT_LE(file.size(), 1048576u);
    folder_.Write("mis.ini", file);
    ASSERT_EQ(ReadTestSettings(), 0);
    EXPECT_EQ(TestSettings().ServerPort, 6001);
    EXPECT_EQ(TestSettings().INTERVAL, 2);
    EXPECT_EQ(TestSettings().TIME_OUT, 9);
    EXPECT_STREQ(TestSettings().COUNTER_NO, "12");
    EXPECT_EQ(TestSettings().REFUNDCHK, 3);
}

// The print files' folder may be as long as a path leaves room for their names in it; a
// longer one would put them in another folder, so the settings are refused.
TEST_F(SettingsTest, PrintFolderMustLeaveRoomForThePrintFiles) {
    const size_t room = kPathMax - 1 - strlen("/Settle.txt");  // the longer of the two names
    struct Row {
        const char* name;
        size_t length;
        const char* refusal;  // nullptr: read
    };
    for (const Row& row : {Row{"as long as Settle.txt allows", room, nullptr},
                           Row{"one more", room + 1, "]print file [Settle.txt] in ["},
                           Row{"longer than a path", kPathMax, "]PRINTFILEPATH of "}}) {
        SCOPED_TRACE(row.name);
        folder_.Remove(folder_.TodayLogName());
        const std::string folder(row.length, 'p');
        folder_.Write("mis.ini", "[WAINFO]\nPRINTFILEPATH=" + folder + "\n");
        EXPECT_EQ(ReadTestSettings(), row.refusal == nullptr ? 0 : -1);
        const std::string log = folder_.LogText();
        if (row.refusal == nullptr) {
            EXPECT_EQ(TestSettings().PRINTFILEPATH, folder);
        } else {
            EXPECT_NE(log.find(row.refusal), std::string::npos) << log;
            EXPECT_EQ(log.find("]settings in effect: "), std::string::npos);
        }
    }
}

// ---- every key at its limits ----

// What a value that does not fit gives, as the rest of the library sees it.
enum class Gives {
    kDefault,    // the default
    kNoGateway,  // no address or port: a number keeps the value read (an int), else -1
    kNoTls,      // emptied, and TLS refused
    kNoPort,     // an empty port name
    kNoDevice,   // device 0, the print file only
    kRefused,    // ReadConfig refuses the settings
};

struct LimitRow {
    const char* section;
    const char* key;
    const char* more;  // further lines that the key needs to be read at all
    bool number;
    long long low, high;  // a number's range; a text's longest length in high
    std::string (*read)();
    const char* def;  // the default as read() gives it
    Gives gives;
    const char* atLow = nullptr;  // what read() gives for `low`, when not low itself
};

#define NUMBER_OF(expr) [] { return std::to_string(expr); }
#define TEXT_OF(expr) [] { return std::string(expr); }

constexpr long long kIntMin = INT_MIN;
constexpr long long kIntMax = INT_MAX;

// The limits as the settings are documented (package/mis.ini), written out here rather than
// taken from the library's table, so that a changed limit shows.
const LimitRow kLimitRows[] = {
    {"MISINFO", "COUNTER_NO", "", false, 0, 16, TEXT_OF(TestSettings().COUNTER_NO), "999",
     Gives::kDefault},
    {"WAINFO", "MISMODE", "", true, 0, 1, NUMBER_OF(TestSettings().MISMODE), "0",
     Gives::kNoGateway},
    {"MISINFO", "MIS_SERVER_IP", "", false, 0, 253, TEXT_OF(TestSettings().MIS_SERVER_IP),
     "0.0.0.0", Gives::kNoGateway},
    {"WAINFO", "QRSERVERPORT", "", true, 1, 65535, NUMBER_OF(TestSettings().ServerPort), "5005",
     Gives::kNoGateway},
    {"MISINFO", "MIS_SERVER_PORT", "[WAINFO]\nMISMODE=1\n", true, 1, 65535,
     NUMBER_OF(TestSettings().ServerPort), "5005", Gives::kNoGateway},
    {"PRINTINFO", "CUTPAPER", "", false, 0, 256, TEXT_OF(TestSettings().CUTPAPER), "",
     Gives::kDefault},
    {"MISINFO", "TIME_OUT", "", true, 1, 3600, NUMBER_OF(TestSettings().TIME_OUT), "60",
     Gives::kDefault},
    {"MISINFO", "PINPAD_COM", "", false, 0, 31, TEXT_OF(TestSettings().PINPAD_COM), "COM1",
     Gives::kNoPort},
    {"MISINFO", "PINPAD_BRAD_RATE", "", true, 0, 4000000,
     NUMBER_OF(TestSettings().PINPAD_BRAD_RATE), "115200", Gives::kDefault},
    {"MISINFO", "EENDBLACKNUM", "", true, 0, 30, NUMBER_OF(TestSettings().EENDBLACKNUM), "5",
     Gives::kDefault},
    {"MISINFO", "COUNTER_FLAG", "", true, 0, 2, NUMBER_OF(TestSettings().COUNTER_FLAG), "0",
     Gives::kDefault},
    {"MISINFO", "KORVEL", "", true, kIntMin, kIntMax, NUMBER_OF(TestSettings().KORVEL), "0",
     Gives::kDefault},
    {"Parameter Assign", "PRINT_COM", "", false, 0, 31, TEXT_OF(TestSettings().PRINT_COM), "COM2",
     Gives::kNoPort},
    {"Parameter Assign", "QRPRINT_COM", "", false, 0, 31, TEXT_OF(TestSettings().QRPRINT_COM),
     "COM2", Gives::kNoPort},
    {"Parameter Assign", "PRINT_BRAD_RATE", "", true, 0, 4000000,
     NUMBER_OF(TestSettings().PRINT_BRAD_RATE), "9600", Gives::kDefault},
    {"Parameter Assign", "QRPRINT_BRAD_RATE", "", true, 0, 4000000,
     NUMBER_OF(TestSettings().QRPRINT_BRAD_RATE), "9600", Gives::kDefault},
    // -1 hands over to PRINTFLAG; a value that does not fit does not.
    {"Parameter Assign", "QRPRINTFLAG", "PRINTFLAG=3\n", true, -1, 4,
     NUMBER_OF(TestSettings().iPrintFlag), "0", Gives::kNoDevice, "3"},
    {"Parameter Assign", "PRINTFLAG", "", true, 0, 4, NUMBER_OF(TestSettings().iPrintFlag), "0",
     Gives::kNoDevice},
    {"MISINFO", "THREADFLAG", "", true, kIntMin, kIntMax, NUMBER_OF(TestSettings().THREADFLAG), "0",
     Gives::kDefault},
    {"MISINFO", "REFUNDCHK", "", true, 0, 10, NUMBER_OF(TestSettings().REFUNDCHK), "3",
     Gives::kDefault},
    {"MISINFO", "SILENCERUN", "", true, kIntMin, kIntMax, NUMBER_OF(TestSettings().SILENCERUN), "0",
     Gives::kDefault},
    {"WAINFO", "QUREYTIMES", "", true, kIntMin, kIntMax, NUMBER_OF(TestSettings().QUREYTIMES), "30",
     Gives::kDefault},
    {"WAINFO", "INTERVAL", "", true, kIntMin, kIntMax, NUMBER_OF(TestSettings().INTERVAL), "2",
     Gives::kDefault},
    // As long as a path: whether the print files' paths still fit is a check of its own
    // (PrintFolderMustLeaveRoomForThePrintFiles).
    {"WAINFO", "PRINTFILEPATH", "", false, 0, static_cast<long long>(kPathMax - 1),
     TEXT_OF(TestSettings().PRINTFILEPATH), "", Gives::kRefused},
    {"WAINFO", "SERVERFLAG", "", true, kIntMin, kIntMax, NUMBER_OF(TestSettings().SERVERFLAG), "0",
     Gives::kDefault},
    {"WAINFO", "PACKOUTFLAG", "", true, kIntMin, kIntMax, NUMBER_OF(TestSettings().PACKOUTFLAG),
     "0", Gives::kDefault},
    {"PRINTINFO", "PRINT_EN", "", true, kIntMin, kIntMax, NUMBER_OF(TestSettings().PRINT_EN), "0",
     Gives::kDefault},
    {"PRINTINFO", "MRCHNAME", "", false, 0, 256, TEXT_OF(TestSettings().MRCHNAME), "",
     Gives::kDefault},
    {"PRINTINFO", "PRINT_MRCHNAME", "", true, kIntMin, kIntMax,
     NUMBER_OF(TestSettings().PRINT_MRCHNAME), "0", Gives::kDefault},
    // Its default, -1, hands over to PRINT_TYPE.
    {"PRINTINFO", "QRPRINT_TYPE", "PRINT_TYPE=4\n", true, -1, 5,
     NUMBER_OF(TestSettings().iPrintType), "4", Gives::kDefault, "4"},
    {"PRINTINFO", "PRINT_TYPE", "", true, 0, 5, NUMBER_OF(TestSettings().iPrintType), "0",
     Gives::kDefault},
    {"PRINTINFO", "PRTPRINT", "", false, 0, 255, TEXT_OF(TestSettings().PRTPRINT), "Print.txt",
     Gives::kRefused},
    {"PRINTINFO", "PRTSETTLE", "", false, 0, 255, TEXT_OF(TestSettings().PRTSETTLE), "Settle.txt",
     Gives::kRefused},
    {"WAINFO", "MRCHID", "", false, 0, 15, TEXT_OF(TestSettings().MRCHID), "", Gives::kDefault},
    {"WAINFO", "TERMID", "", false, 0, 8, TEXT_OF(TestSettings().TERMID), "", Gives::kDefault},
    {"PRINTINFO", "APPEND_BILL", "", true, 0, 1, NUMBER_OF(TestSettings().APPEND_BILL), "0",
     Gives::kDefault},
    {"MISINFO", "PENDINGJOURNAL", "", true, 0, 1, NUMBER_OF(TestSettings().PENDINGJOURNAL), "0",
     Gives::kDefault},
    {"MISINFO", "TLS", "", true, 0, 1, NUMBER_OF(TestSettings().TLS), "0", Gives::kDefault},
    {"MISINFO", "TLS_CA_FILE", "", false, 0, static_cast<long long>(kPathMax - 1),
     TEXT_OF(TestSettings().TLS_CA_FILE), "", Gives::kNoTls},
    {"MISINFO", "TLS_SERVER_NAME", "", false, 0, 255, TEXT_OF(TestSettings().TLS_SERVER_NAME), "",
     Gives::kNoTls},
    {"MISINFO", "TLS_PIN_SHA256", "", false, 0, 127, TEXT_OF(TestSettings().TLS_PIN_SHA256), "",
     Gives::kNoTls},
    {"MISINFO", "TLS_CLIENT_CERT", "", false, 0, static_cast<long long>(kPathMax - 1),
     TEXT_OF(TestSettings().TLS_CLIENT_CERT), "", Gives::kNoTls},
};

// A host name of exactly `length` characters: labels of up to 63 letters.
std::string HostNameOfLength(size_t length) {
    std::string name;
    while (name.size() < length) {
        if (!name.empty()) name += '.';
        name += std::string(std::min<size_t>(63, length - name.size()), 'h');
    }
    // A label never ends with a dot: the last one takes what a dot would have left over.
    if (name.back() == '.') name.back() = 'h';
    return name;
}

// The value of `length` characters that the row's kind allows.
std::string TextOfLength(const LimitRow& row, size_t length) {
    if (strcmp(row.key, "MIS_SERVER_IP") == 0) return HostNameOfLength(length);
    // A digest's hex digits, then the colons that may stand between them.
    size_t digits = strcmp(row.key, "TLS_PIN_SHA256") == 0 ? 64 : 0;
    if (strcmp(row.key, "TLS_CLIENT_CERT") == 0 && kTlsClientCertificateByThumbprint) digits = 40;
    if (digits > 0 && length >= digits)
        return std::string(digits, 'a') + std::string(length - digits, ':');
    return std::string(length, 'p');
}

struct LimitCase {
    std::string value;
    bool fits;
    std::string expected;  // what read() gives
};

// What the value that does not fit gives: the default or what the row's refusal leaves.
std::string Misfit(const LimitRow& row, const std::string& value) {
    switch (row.gives) {
        case Gives::kDefault: return row.def;
        case Gives::kNoDevice: return "0";
        case Gives::kNoGateway:
            if (!row.number) return "";
            // The number read, where an int holds it, so that the refusal names it.
            try {
                size_t used = 0;
                const long long number = std::stoll(value, &used);
                if (used == value.size() && number >= kIntMin && number <= kIntMax) return value;
            } catch (const std::exception&) {
            }
            return "-1";
        case Gives::kNoTls:
        case Gives::kNoPort: return "";
        case Gives::kRefused: break;
    }
    return "";
}

std::vector<LimitCase> CasesOf(const LimitRow& row) {
    if (!row.number) {
        const std::string longest = TextOfLength(row, static_cast<size_t>(row.high));
        const std::string tooLong = TextOfLength(row, static_cast<size_t>(row.high) + 1);
        return {{longest, true, longest}, {tooLong, false, Misfit(row, tooLong)}};
    }
    const std::string low = std::to_string(row.low);
    const std::string atLow = row.atLow != nullptr ? row.atLow : low;
    const std::string high = std::to_string(row.high);
    const std::string below = std::to_string(row.low - 1);
    const std::string above = std::to_string(row.high + 1);
    return {
        {low, true, atLow},
        {high, true, high},
        {below, false, Misfit(row, below)},
        {above, false, Misfit(row, above)},
        // The system's rule: the leading number of the text counts.
        {low + "s", true, atLow},
        {high + " lines", true, high},
        // No number at all.
        {"abc", false, Misfit(row, "abc")},
    };
}

// One line of the log for each value that does not fit, naming the key and the value (its
// start when it is long), and none for a value that fits.
void ExpectLoggedWhenItDoesNotFit(const std::string& log, const LimitRow& row, const LimitCase& c) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(log)) {
        const size_t at = line.find(std::string("]") + row.key);
        if (at == std::string::npos) continue;
        const char next = line[at + 1 + strlen(row.key)];
        if (next == '[' || (next == ' ' && row.gives == Gives::kRefused)) lines.push_back(line);
    }
    if (c.fits) {
        EXPECT_TRUE(lines.empty()) << lines.front();
        return;
    }
    ASSERT_EQ(lines.size(), 1u) << log;
    if (row.gives == Gives::kRefused) {
        EXPECT_NE(lines[0].find(std::string(row.key) + " of " + std::to_string(c.value.size()) +
                                " characters is longer than " + std::to_string(row.high) +
                                ": settings refused"),
                  std::string::npos)
            << lines[0];
        return;
    }
    EXPECT_NE(lines[0].find(std::string(row.key) + "[" + c.value.substr(0, 64)), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(" used"), std::string::npos) << lines[0];
}

TEST_F(SettingsTest, EveryKeyAtItsLimitsAndOnePast) {
    for (const LimitRow& row : kLimitRows) {
        for (const LimitCase& c : CasesOf(row)) {
            SCOPED_TRACE(std::string(row.key) + "=" + c.value.substr(0, 40));
            folder_.Remove(folder_.TodayLogName());
            folder_.Write("mis.ini", std::string("[") + row.section + "]\n" + row.key + "=" +
                                         c.value + "\n" + row.more);
            const int read = ReadTestSettings();
            // Settings refused are not used at all: no value of theirs counts.
            if (c.fits || row.gives != Gives::kRefused) {
                EXPECT_EQ(row.read(), c.expected);
            }
            const std::string log = folder_.LogText();
            ExpectLoggedWhenItDoesNotFit(log, row, c);
            if (row.gives != Gives::kRefused) {
                EXPECT_EQ(read, 0) << log;
            } else if (!c.fits) {
                EXPECT_EQ(read, -1);
            }
            if (row.gives == Gives::kNoGateway && !c.fits && strcmp(row.key, "MISMODE") != 0) {
                EXPECT_FALSE(GatewayAddressUsable(TestSettings()));
            }
            if (row.gives == Gives::kNoTls) {
                EXPECT_EQ(TestSettings().TlsSettingRefused, !c.fits);
            }
        }
    }
}

// The limits above hold a row for every key that the library reads, and none besides.
TEST_F(SettingsTest, TheLimitsCoverEveryKeyOfTheTable) {
    std::set<std::string> tested;
    for (const LimitRow& row : kLimitRows) tested.insert(std::string(row.section) + "|" + row.key);
    std::set<std::string> read;
    for (size_t i = 0; i < kSettingRowCount; ++i)
        read.insert(std::string(kSettingRows[i].section) + "|" + kSettingRows[i].key);
    EXPECT_EQ(tested, read);
}

// The values that the sound reading exists for: each is the number or the name written,
// or no value at all, never one that wrapped or was cut into another.
TEST_F(SettingsTest, ValuesThatWrappedOrWereCutBefore) {
    folder_.Write("mis.ini",
                  "[MISINFO]\nPINPAD_COM=COM12\nTIME_OUT=4294968\nEENDBLACKNUM=2000000000\n"
                  "KORVEL=4294967297\nREFUNDCHK=0b11111111111111111111111111111111111\n"
                  "[WAINFO]\nQRSERVERPORT=70000\n"
                  "[Parameter Assign]\nQRPRINT_COM=COM10\nQRPRINTFLAG=4294967297\n"
                  "[PRINTINFO]\nMRCHNAME=" +
                      std::string(300, 'M') + "\nCUTPAPER=\"0x1b\"\n");
    ASSERT_EQ(ReadTestSettings(), 0);
    const MisSettings& s = TestSettings();
    EXPECT_STREQ(s.PINPAD_COM, "COM12");
    EXPECT_STREQ(s.QRPRINT_COM, "COM10");
    EXPECT_EQ(s.TIME_OUT, 60);
    EXPECT_EQ(ReceiveTimeOutSeconds(s), 60);
    EXPECT_EQ(s.EENDBLACKNUM, 5);
    EXPECT_EQ(s.KORVEL, 0);
    EXPECT_EQ(s.REFUNDCHK, 3);
    EXPECT_EQ(s.ServerPort, 70000);
    EXPECT_FALSE(GatewayAddressUsable(s));
    EXPECT_EQ(TestSettings().iPrintFlag, 0);
    EXPECT_STREQ(s.MRCHNAME, "");
    EXPECT_STREQ(s.CUTPAPER, "0x1b");
    const std::string log = folder_.LogText();
    for (const std::string& line : {
             std::string("]TIME_OUT[4294968] is out of range 1 to 3600 s: 60 s used\n"),
             std::string("]EENDBLACKNUM[2000000000] is out of range 0 to 30: 5 used\n"),
             std::string("]KORVEL[4294967297] is out of range -2147483648 to 2147483647: 0 used\n"),
             std::string("]REFUNDCHK[0b11111111111111111111111111111111111] is out of range 0 to "
                         "10: 3 used\n"),
             std::string("]QRSERVERPORT[70000] is out of range 1 to 65535: none used: nothing is "
                         "sent to the gateway\n"),
             std::string("]QRPRINTFLAG[4294967297] is out of range -1 to 4: 0 used: the print file "
                         "only, no device\n"),
             "]MRCHNAME[" + std::string(64, 'M') +
                 "... (300 characters)] is longer than 256 characters: [] used\n",
             std::string("settings in effect: server [0.0.0.0:70000] MISMODE[0] TIME_OUT[60]s"),
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
}

// A time-out of 0 or below has always been no time-out, and the log still says so.
TEST_F(SettingsTest, TimeOutOfZeroOrBelowIsNoTimeOut) {
    for (const char* value : {"0", "-5", "-99999999999"}) {
        SCOPED_TRACE(value);
        folder_.Remove(folder_.TodayLogName());
        folder_.Write("mis.ini", std::string("[MISINFO]\nTIME_OUT=") + value + "\n");
        ReadTestSettings();
        EXPECT_EQ(TestSettings().TIME_OUT, 60);
        EXPECT_NE(folder_.LogText().find(std::string("]TIME_OUT[") + value +
                                         "] read is no time-out: 60 s used\n"),
                  std::string::npos)
            << folder_.LogText();
    }
}

// The gateway's address is a dotted IPv4 address written as it is meant, or a host name;
// anything else names no gateway (the system's reader would take "010" as octal, "10.1.2"
// as 10.1.0.2).
TEST_F(SettingsTest, GatewayAddressIsADottedAddressOrAHostName) {
    struct Row {
        std::string address;
        bool usable;
    };
    const Row rows[] = {
        {"10.1.2.3", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"localhost", true},
        {"gateway.bank-1.example", true},
        {"GATEWAY.Example", true},
        {HostNameOfLength(253), true},
        {"10.1.2", false},
        {"1.2.3.4.5", false},
        {"256.0.0.1", false},
        {"010.0.0.1", false},
        {"1..2.3", false},
        {"1.2.3.4a", false},
        {"\" 1.2.3.4\"", false},  // the quotes go, the blank stays
        {"127.0.0.1 ;gateway", false},
        {"-gateway.example", false},
        {"gateway-.example", false},
        {"gateway..example", false},
        {"gateway.example.", false},
        {"gate_way.example", false},
        {"::1", false},
        {"gateway." + std::string(64, 'h') + ".example", false},
        {HostNameOfLength(254), false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        folder_.Write("mis.ini", "[MISINFO]\nMIS_SERVER_IP=" + row.address + "\n");
        ReadTestSettings();
        EXPECT_EQ(GatewayAddressUsable(TestSettings()), row.usable);
        if (row.usable) {
            EXPECT_EQ(TestSettings().MIS_SERVER_IP, row.address);
        }
    }
}

}  // namespace

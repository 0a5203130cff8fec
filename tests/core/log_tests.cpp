// The daily log file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/trans_record.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/test_hooks.h"
#include "support/test_folder.h"

namespace {

class LogTest : public testing::Test {
protected:
    void SetUp() override {
        RecordedMessageBoxes::Clear();
        BeginLogCall();
    }
    void TearDown() override { EndLogCall(); }
    // A call of its own, on a day's file that it makes afresh.
    void NewCallOnAFreshFile() {
        EndLogCall();
        folder_.Remove(folder_.TodayLogName());
        BeginLogCall();
    }
    TestFolder folder_;
};

TEST_F(LogTest, FirstLineMakesTheFolderAndTheDaysFile) {
    ASSERT_FALSE(folder_.Exists("log"));
    EXPECT_EQ(WriteLog("x.cpp", 1, "hello"), 0);
    EXPECT_TRUE(folder_.Exists(folder_.TodayLogName()));
}

// The first lines ever, from many threads at once, the running call's and refused calls'
// among them: one of them makes the log folder, and every line lands, however the making
// and the others' opens fall.
TEST_F(LogTest, FirstLinesOfManyThreadsAtOnceAllLand) {
    constexpr int kThreads = 16;
    for (int round = 0; round < 20; ++round) {
        NewCallOnAFreshFile();
        std::filesystem::remove_all(folder_.File("log"));
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&ready, t] {
                ++ready;
                while (ready < kThreads) std::this_thread::yield();
                if (t == 0) {
                    WriteLog("driver.cpp", 1, "the running call");
                } else {
                    WRITE_LOG_ASIDE("refused %d", t);
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        ASSERT_EQ(Lines(folder_.LogText()).size(), static_cast<size_t>(kThreads))
            << "round " << round << ":\n"
            << folder_.LogText();
    }
}

struct HeadRow {
    const char* name;
    const char* source;
    int line;
    const char* head;  // what stands between the time and the message
};

const HeadRow kHeadRows[] = {
    {"plain name", "driver.cpp", 42, "[driver.cpp        -  42]"},
    {"POSIX folders", "/src/core/host_strings.cpp", 7, "[host_strings.cpp  -   7]"},
    {"Windows folders", "C:\\src\\entry\\abmcs.cpp", 1234, "[abmcs.cpp         -1234]"},
    {"mixed separators", "src\\core/log.cpp", 3, "[log.cpp           -   3]"},
    {"five-digit line widens the head", "a.cpp", 12345, "[a.cpp             -12345]"},
    {"long name is not cut", "a_very_long_source_name.cpp", 1,
     "[a_very_long_source_name.cpp-   1]"},
    {"separator first", "\\x.cpp", 5, "[x.cpp             -   5]"},
};

TEST_F(LogTest, LineHeadCarriesTimeSourceNameAndLine) {
    for (const HeadRow& row : kHeadRows) {
        SCOPED_TRACE(row.name);
        NewCallOnAFreshFile();
        WriteLog(row.source, row.line, "msg %d|%s", 5, "x");
        const std::string expected = std::string(row.head) + "msg 5|x";
        const auto lines = Lines(folder_.LogText());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[\d\d:\d\d:\d\d\] .*)"))) << lines[0];
        EXPECT_EQ(lines[0].substr(11), expected);
    }
}

TEST_F(LogTest, MacroPassesTheCallersFileAndLine) {
    const int line = __LINE__ + 1;
    WRITE_LOG("from %s", "here");
    const auto lines = Lines(folder_.LogText());
    ASSERT_EQ(lines.size(), 1u);
    char head[64];
    snprintf(head, sizeof head, "[%-18s-%4d]from here", "log_tests.cpp", line);
    EXPECT_EQ(lines[0].substr(11), head);
}

TEST_F(LogTest, HexDumpWritesEveryByteAsTwoLowerCaseDigitsAndABlank) {
    const unsigned char bytes[] = {0x00, 0xAB, 0x10};
    EXPECT_EQ(WriteLogHex("a.cpp", 9, bytes, 3), 0);
    const auto lines = Lines(folder_.LogText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(11), "[a.cpp             -   9]00 ab 10 ");
}

TEST_F(LogTest, HexDumpOfNothingWritesNothing) {
    const unsigned char bytes[] = {0x01};
    EXPECT_EQ(WriteLogHex("a.cpp", 9, nullptr, 3), 0);
    EXPECT_EQ(WRITE_LOG_HEX(bytes, 0), 0);
    EXPECT_EQ(folder_.LogText(), "");
}

TEST_F(LogTest, MessageEndingInALineEndLeavesAnEmptyLine) {
    WriteLog("a.cpp", 1, "one\n");
    WriteLog("a.cpp", 2, "two");
    const auto lines = Lines(folder_.LogText());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "");
}

TEST_F(LogTest, GbkTextIsWrittenUnchanged) {
    WriteLog("a.cpp", 1, "%s", "交易成功");
    EXPECT_EQ(Lines(folder_.LogText())[0].substr(11 + 25), "\xBD\xBB\xD2\xD7\xB3\xC9\xB9\xA6");
}

TEST_F(LogTest, LinesEndWithTheSystemsTextLineEnd) {
    WriteLog("a.cpp", 1, "x");
    FILE* file = fopen(folder_.File(folder_.TodayLogName()).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char raw[128] = {0};
    const size_t got = fread(raw, 1, sizeof raw - 1, file);
    fclose(file);
    const std::string text(raw, got);
    const std::string end = kPathSep == '\\' ? "x\r\n" : "x\n";  // Windows text mode: CR LF
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

// The bytes on disk, every line end included, as a text-mode stream of this system writes
// them: line ends inside the message too, and a CR before one is kept.
TEST_F(LogTest, LineOnDiskIsByteForByteTheTextModeLine) {
    WriteLog("a.cpp", 7, "one\ntwo\r\n%s", "three");
    const std::string text = folder_.ReadBinary(folder_.TodayLogName());
    const std::string end = kPathSep == '\\' ? "\r\n" : "\n";
    ASSERT_GT(text.size(), 11u);
    EXPECT_EQ(text.substr(11),
              "[a.cpp             -   7]one" + end + "two\r" + end + "three" + end);
}

TEST_F(LogTest, HexDumpOnDiskEndsWithTheTextModeLineEnd) {
    const unsigned char bytes[] = {0x0A, 0xFF};
    WriteLogHex("a.cpp", 9, bytes, 2);
    const std::string text = folder_.ReadBinary(folder_.TodayLogName());
    const std::string end = kPathSep == '\\' ? "\r\n" : "\n";
    ASSERT_GT(text.size(), 11u);
    EXPECT_EQ(text.substr(11), "[a.cpp             -   9]0a ff " + end);
}

struct SecretRow {
    const char* name;
    const char* secret;
    const char* message;
    const char* logged;
};

const SecretRow kSecretRows[] = {
    {"payment code", "281234567890123456", "code 281234567890123456 and again 281234567890123456",
     "code 2812**********3456 and again 2812**********3456"},
    {"also without its blanks", "2812 3456 7890 1234 56",
     "json:281234567890123456|2812 3456 7890 1234 56",
     "json:2812**********3456|2812**************4 56"},
    // A code whose head repeats its tail, written so that a second occurrence starts in the
    // first one's shown tail.
    {"overlapping occurrences", "281200000000002812", "x28120000000000281200000000002812y",
     "x2812**********2812**********2812y"},
    {"short text is no payment code", "1234567", "1234567", "1234567"},
    {"exactly eight is starred whole", "12345678", "x12345678", "x********"},
    {"empty ends the masking", "", "281234567890123456", "281234567890123456"},
};

TEST_F(LogTest, RegisteredPaymentCodeIsMaskedInEveryLine) {
    for (const SecretRow& row : kSecretRows) {
        SCOPED_TRACE(row.name);
        NewCallOnAFreshFile();
        SetLogSecret(row.secret);
        WriteLog("a.cpp", 1, "%s", row.message);
        SetLogSecret("");
        EXPECT_EQ(Lines(folder_.LogText()).at(0).substr(11 + 25), row.logged);
    }
}

// However long its JSON form: fifty control bytes escape to 300 characters.
TEST_F(LogTest, LongEscapedFormOfThePaymentCodeIsMaskedToo) {
    const std::string code(50, '\x16');
    std::string escaped;
    for (size_t i = 0; i < code.size(); ++i) escaped += "\\u0016";
    SetLogSecret(code.c_str());
    WriteLog("a.cpp", 1, "%s", escaped.c_str());
    SetLogSecret("");
    EXPECT_EQ(Lines(folder_.LogText()).at(0).substr(11 + 25),
              "\\u00" + std::string(escaped.size() - 8, '*') + "0016");
}

TEST_F(LogTest, FolderThatCannotBeMadeIsToldAndTheLineLost) {
    // A plain file where the log folder should be.
    folder_.Write("log", "not a folder");
    EXPECT_EQ(WriteLog("a.cpp", 1, "lost"), -1);
    ASSERT_EQ(RecordedMessageBoxes::Texts().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes::Texts()[0], "不能创建log目录");
}

TEST_F(LogTest, ABrokenLogIsToldOncePerCall) {
    folder_.Write("log", "not a folder");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(WriteLog("a.cpp", 1, "lost %d", i), -1);
    EXPECT_EQ(RecordedMessageBoxes::Texts().size(), 1u);
    BeginLogCall();
    EXPECT_EQ(WriteLog("a.cpp", 1, "lost again"), -1);
    EXPECT_EQ(RecordedMessageBoxes::Texts().size(), 2u);
    // Every line still tries: the folder that can be made again takes the next line.
    folder_.Remove("log");
    EXPECT_EQ(WriteLog("a.cpp", 1, "kept"), 0);
    EXPECT_NE(folder_.LogText().find("]kept\n"), std::string::npos);
}

TEST_F(LogTest, FileThatCannotBeOpenedIsToldAndTheLineLost) {
    // A folder where the day's file should be.
    ASSERT_EQ(WriteLog("a.cpp", 1, "first"), 0);
    NewCallOnAFreshFile();
    ASSERT_TRUE(PlatformCreateDirectory(folder_.File(folder_.TodayLogName()).c_str()));
    EXPECT_EQ(WriteLog("a.cpp", 1, "lost"), -1);
    ASSERT_EQ(RecordedMessageBoxes::Texts().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes::Texts()[0], "打开流水日志文件错");
}

// What the log writer opened and wrote, as its seam tells it.
std::vector<std::string> g_opened;
std::vector<std::string> g_written;
void KeepOpen(const char* path, size_t size) {
    g_opened.emplace_back(path, size);
}
void KeepWrite(const char* bytes, size_t size) {
    g_written.emplace_back(bytes, size);
}

class LogFileOfACall : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        g_opened.clear();
        g_written.clear();
        PlatformSetLogFileHooksForTest(&KeepOpen, &KeepWrite);
    }
    void TearDown() override {
        PlatformSetLogFileHooksForTest(nullptr, nullptr);
        LogTest::TearDown();
    }
};

// The lines of a call, every kind the writer has, the worker thread's and a refused call's
// among them.
void WriteSequence(int variant) {
    const unsigned char bytes[] = {0x00, 0x7F, 0xFF};
    WriteLog("driver.cpp", 10, "start %d", variant);
    WriteLog("a.cpp", 11, "one\ntwo\r\n%s", "three");
    WriteLogHex("a.cpp", 12, bytes, 3);
    WRITE_LOG_HEX(bytes, 0);
    WriteLog("a.cpp", 13, "%s", "交易成功");
    std::thread worker([] { WriteLog("exchange.cpp", 14, "from the worker"); });
    worker.join();
    std::thread refused([] { WRITE_LOG_ASIDE("another call is running, this one is refused"); });
    refused.join();
    SetLogSecret("281234567890123456");
    WriteLog("a.cpp", 15, "code 281234567890123456");
    SetLogSecret("");
    WriteLog("a.cpp", 16, "end\n");
}

std::string WithoutTimes(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(\[\d\d:\d\d:\d\d\] \[)"), "[hh:mm:ss] [");
}

// The file a call leaves is the one that one open-append-close per line leaves, as every
// line outside a call is still written: the same bytes, in the same order, and the call's
// lines all went through one open while the refused call's line opened the file aside.
TEST_F(LogFileOfACall, HoldsByteForByteWhatOneAppendPerLineWrites) {
    EndLogCall();
    WriteSequence(1);
    const std::string perLine = folder_.ReadBinary(folder_.TodayLogName());
    const size_t perLineOpens = g_opened.size();
    NewCallOnAFreshFile();
    g_opened.clear();
    g_written.clear();
    WriteSequence(1);
    EndLogCall();
    const std::string ofTheCall = folder_.ReadBinary(folder_.TodayLogName());

    EXPECT_EQ(perLineOpens, 9u);  // every line that writes, and the empty dump
    ASSERT_EQ(g_opened.size(), 2u);
    EXPECT_EQ(g_opened[0], folder_.File(folder_.TodayLogName()));
    EXPECT_EQ(g_opened[1], g_opened[0]);  // the refused call's line
    EXPECT_EQ(WithoutTimes(ofTheCall), WithoutTimes(perLine));
    // Replayed one append per line, the writes give the very file, time stamps included.
    folder_.Remove(folder_.TodayLogName());
    for (const std::string& line : g_written) {
        ASSERT_TRUE(PlatformAppendFile(folder_.File(folder_.TodayLogName()).c_str(), line.data(),
                                       line.size()));
    }
    EXPECT_EQ(folder_.ReadBinary(folder_.TodayLogName()), ofTheCall);
    EXPECT_EQ(g_written.size(), 8u);
}

TEST_F(LogFileOfACall, IsOpenedOncePerCallAndAgainForTheNext) {
    for (int call = 0; call < 3; ++call) {
        for (int i = 0; i < 20; ++i) WriteLog("a.cpp", i, "line %d of call %d", i, call);
        EndLogCall();
        BeginLogCall();
    }
    EXPECT_EQ(g_opened.size(), 3u);
    EXPECT_EQ(g_written.size(), 60u);
    EXPECT_EQ(Lines(folder_.LogText()).size(), 60u);
    // Outside a call every line opens the file for itself.
    EndLogCall();
    WriteLog("a.cpp", 1, "alone");
    WriteLog("a.cpp", 2, "alone");
    EXPECT_EQ(g_opened.size(), 5u);
}

// A line is on disk when WriteLog returns, not at the end of the call: another reader sees
// it while the call still holds the file.
TEST_F(LogFileOfACall, EachLineIsInTheFileAsSoonAsItIsLogged) {
    for (int i = 0; i < 3; ++i) {
        WriteLog("a.cpp", 1, "line %d", i);
        EXPECT_EQ(Lines(folder_.LogText()).size(), static_cast<size_t>(i + 1));
    }
}

// The clock a test turns: the day ends during a call.
LocalTime g_now;
void FakeNow(LocalTime* now) {
    *now = g_now;
}
void SetNow(int year, int month, int day, int hour, int minute, int second) {
    g_now = LocalTime{};
    g_now.year = year;
    g_now.month = month;
    g_now.day = day;
    g_now.hour = hour;
    g_now.minute = minute;
    g_now.second = second;
}

// The call's lines stay together in the file it began in, each with the time it was
// logged; the next call writes to the new day's file.
TEST_F(LogFileOfACall, ADayThatTurnsDuringTheCallKeepsItsLinesInTheDayItBeganIn) {
    EndLogCall();
    PlatformSetLocalTimeForTest(&FakeNow);
    SetNow(2026, 12, 31, 23, 59, 59);
    BeginLogCall();
    WriteLog("driver.cpp", 1, "before midnight");
    SetNow(2027, 1, 1, 0, 0, 0);
    WriteLog("driver.cpp", 2, "after midnight");
    EndLogCall();
    BeginLogCall();
    SetNow(2027, 1, 1, 0, 0, 1);
    WriteLog("driver.cpp", 3, "the next call");
    EndLogCall();
    PlatformSetLocalTimeForTest(nullptr);
    BeginLogCall();

    const std::string nl = kPathSep == '\\' ? "\r\n" : "\n";
    EXPECT_EQ(folder_.ReadBinary("log/TavinInterfaceLog.20261231.txt"),
              "[23:59:59] [driver.cpp        -   1]before midnight" + nl +
                  "[00:00:00] [driver.cpp        -   2]after midnight" + nl);
    EXPECT_EQ(folder_.ReadBinary("log/TavinInterfaceLog.20270101.txt"),
              "[00:00:01] [driver.cpp        -   3]the next call" + nl);
    EXPECT_EQ(g_opened.size(), 2u);
}

}  // namespace

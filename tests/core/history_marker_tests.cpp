// The history file and the pending-reversal marker.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/log.h"
#include "core/revline_history.h"
#include "core/trans_record.h"
#include "platform/files.h"
#include "support/money_rows.h"
#include "support/test_folder.h"
#include "support/test_call.h"

namespace {

class HistoryTest : public testing::Test {
protected:
    void SetUp() override {
        WRITE_LOG("the log folder exists before any history line");
        memset(&rec_, 0, sizeof rec_);
        CopyField(rec_.TransDate, "20240102");
        CopyField(rec_.TransTime, "030405");
        CopyField(rec_.OrderId, "ORD1");
        CopyField(rec_.OrigOrderId, "ORIG1");
        CopyField(rec_.TransName, "消费");
        CopyField(rec_.AmountText, "12345");
        CopyField(rec_.Rrn, "123456789012");
    }
    std::string LineAfter(void (*change)(TransQrRecord&)) {
        folder_.Remove(folder_.TodayHistoryName());
        TransQrRecord rec = rec_;
        change(rec);
        WriteTransHistory(&rec, TestLibraryFolder());
        return folder_.HistoryText();
    }
    TestFolder folder_;
    TransQrRecord rec_;
};

TEST_F(HistoryTest, SuccessfulLineCarriesTheReference) {
    EXPECT_EQ(LineAfter([](TransQrRecord& r) { CopyField(r.RespCode, "00"); }),
              "2024/01/02 03:04:05|ORD1|ORIG1|消费|123.45|123456789012|\n");
}

TEST_F(HistoryTest, LineOnDiskEndsWithTheTextModeLineEnd) {
    CopyField(rec_.RespCode, "00");
    folder_.Remove(folder_.TodayHistoryName());
    WriteTransHistory(&rec_, TestLibraryFolder());
    const std::string end = kPathSep == '\\' ? "\r\n" : "\n";
    EXPECT_EQ(folder_.ReadBinary(folder_.TodayHistoryName()),
              "2024/01/02 03:04:05|ORD1|ORIG1|消费|123.45|123456789012|" + end);
}

struct LineRow {
    const char* name;
    void (*change)(TransQrRecord&);
    const char* line;
};

const LineRow kLineRows[] = {
    {"failure", [](TransQrRecord& r) { CopyField(r.RespCode, "FN"); },
     "2024/01/02 03:04:05|ORD1|ORIG1|消费|123.45|交易失败|\n"},
    {"code must be exactly 00", [](TransQrRecord& r) { CopyField(r.RespCode, "0"); },
     "2024/01/02 03:04:05|ORD1|ORIG1|消费|123.45|交易失败|\n"},
    {"time of another length",
     [](TransQrRecord& r) {
         CopyField(r.RespCode, "00");
         CopyField(r.TransTime, "0304");
     },
     "2024/01/02 |ORD1|ORIG1|消费|123.45|123456789012|\n"},
    {"date of another length",
     [](TransQrRecord& r) {
         CopyField(r.RespCode, "00");
         CopyField(r.TransDate, "240102");
     },
     " 03:04:05|ORD1|ORIG1|消费|123.45|123456789012|\n"},
    {"host's amount, not the gateway's",
     [](TransQrRecord& r) {
         CopyField(r.RespCode, "00");
         r.Amount = 9900;
         CopyField(r.AmountText, "1");
     },
     "2024/01/02 03:04:05|ORD1|ORIG1|消费|0.01|123456789012|\n"},
    // What came from the gateway can add neither a field nor a line.
    {"bars and line ends from the gateway",
     [](TransQrRecord& r) {
         CopyField(r.RespCode, "00");
         CopyField(r.TransName, "消|费\r\n");
         CopyField(r.Rrn, "1234|56789\t0");
         CopyField(r.OrigOrderId, "OR\x81|IG1");
         CopyField(r.TransDate, "2024|102");
     },
     "2024/1/02 03:04:05|ORD1|ORIG1|消费|123.45|1234567890|\n"},
};

TEST_F(HistoryTest, LineFieldsFollowTheRecord) {
    for (const LineRow& row : kLineRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LineAfter(row.change), row.line);
    }
}

// The host's amount in yuan with two decimals, rounded as the response rounds it.
TEST_F(HistoryTest, AmountRoundsAsTheResponse) {
    for (const MoneyRow& row : kMoneyRows) {
        SCOPED_TRACE(row.name);
        // Set on the fixture's record before the call, since LineAfter copies that record.
        // RespCode stays empty, hence the failure mark in each expected line.
        CopyField(rec_.AmountText, row.hostCents);
        EXPECT_EQ(
            LineAfter([](TransQrRecord&) {}),
            std::string("2024/01/02 03:04:05|ORD1|ORIG1|消费|") + row.twoDecimals + "|交易失败|\n");
    }
}

TEST_F(HistoryTest, LinesAccumulateAndAreLoggedToo) {
    WriteTransHistory(&rec_, TestLibraryFolder());
    WriteTransHistory(&rec_, TestLibraryFolder());
    EXPECT_EQ(Lines(folder_.HistoryText()).size(), 2u);
    EXPECT_NE(folder_.LogText().find("]2024/01/02 03:04:05|ORD1|ORIG1|消费|123.45|交易失败|\n\n"),
              std::string::npos);
}

TEST_F(HistoryTest, FileThatCannotBeOpenedCostsOnlyItsLine) {
    WriteTransHistory(&rec_, TestLibraryFolder());
    folder_.Remove(folder_.TodayHistoryName());
    std::filesystem::create_directory(folder_.File(folder_.TodayHistoryName()));
    WriteTransHistory(&rec_, TestLibraryFolder());
    EXPECT_NE(folder_.LogText().find("]写QmxTransHistory.txt出错！\n"), std::string::npos);
}

class MarkerTest : public testing::Test {
protected:
    TestFolder folder_;
};

TEST_F(MarkerTest, ExistsOnlyWhileTheFileIsThere) {
    EXPECT_EQ(RevLineExists(TestLibraryFolder()), 0);
    folder_.Write("REVLINE", "");
    EXPECT_EQ(RevLineExists(TestLibraryFolder()), -1);
}

TEST_F(MarkerTest, DeletedOnlyWhenTheFlagSaysSo) {
    folder_.Write("REVLINE", "x");
    EXPECT_EQ(DeleteRevLine(TestLibraryFolder(), 0), 0);
    EXPECT_TRUE(folder_.Exists("REVLINE"));
    EXPECT_EQ(DeleteRevLine(TestLibraryFolder(), 1), 0);
    EXPECT_FALSE(folder_.Exists("REVLINE"));
    EXPECT_EQ(DeleteRevLine(TestLibraryFolder(), 1), 0);  // a missing marker is no error
}

// A marker that stays blocks every call but the reprint: the log says why it stayed.
TEST_F(MarkerTest, MarkerThatCannotBeDeletedIsLogged) {
    // A folder of that name, with something in it, cannot be deleted as a file.
    std::filesystem::create_directory(folder_.File("REVLINE"));
    folder_.Write("REVLINE" + std::string(1, kPathSep) + "inside", "x");
    EXPECT_EQ(DeleteRevLine(TestLibraryFolder(), 1), 0);
    EXPECT_EQ(RevLineExists(TestLibraryFolder()), -1);
    EXPECT_NE(folder_.LogText().find("]REVLINE [" + folder_.File("REVLINE") +
                                     "] cannot be deleted: calls but the reprint stay refused\n"),
              std::string::npos)
        << folder_.LogText();
}

}  // namespace

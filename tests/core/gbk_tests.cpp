// System texts reach the host as GBK. The expected bytes were produced independently of
// this code base, with `iconv -f UTF-8 -t GBK`.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "abmcs.h"
#include "core/host_strings.h"
#include "core/revline_history.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "support/test_folder.h"
#include "support/test_call.h"

namespace {

// Packs a zeroed record for each result code in a table and compares field 8 of the split response
// with fixed GBK bytes, then looks for the failure mark in the history file. The expected bytes
// are hex escapes, so they do not depend on the encoding this source is compiled in.
struct GbkRow {
    int code;
    const char* gbk;
};

// A hex escape swallows each hex digit after it, so the closing digit 0 of the -16 text has to be
// \x30; a plain 0 after \xaa would join that escape.
const GbkRow kRows[] = {
    {-1, "\xbd\xbb\xd2\xd7\xc8\xa1\xcf\xfb"},                          // 交易取消
    {-2, "\xb3\xf5\xca\xbc\xbb\xaf\xcd\xa8\xd1\xb6\xb4\xed\xce\xf3"},  // 初始化通讯错误
    {-3, "\xc1\xac\xbd\xd3\xd2\xf8\xd0\xd0\xd6\xa7\xb8\xb6\xcd\xf8\xb9\xd8\xb4\xed\xce\xf3"},
    {-10, "\xb2\xbb\xd6\xa7\xb3\xd6\xb5\xc4\xbd\xbb\xd2\xd7\xc0\xe0\xd0\xcd"},  // 不支持的交易类型
    {-16, "\xb4\xab\xc8\xeb\xbd\xf0\xb6\xee\xce\xaa\x30"},                      // 传入金额为0
    {-19, "\xb6\xa9\xb5\xa5\xbd\xab\xd7\xd4\xb6\xaf\xb9\xd8\xb1\xd5"},  // 订单将自动关闭
    {-20,
     "\xc4\xa9\xb1\xca\xbd\xbb\xd2\xd7\xce\xb4\xcd\xea\xb3\xc9\xc7\xeb\xd6\xd8\xd3\xa1"
     "\xc4\xa9\xb1\xca"},  // 末笔交易未完成请重印末笔
};

TEST(GbkTest, ResponseMessagesAreGbkBytes) {
    TestFolder folder;
    TestSettings().PACKOUTFLAG = 0;
    TestSettings().KORVEL = 0;
    for (const GbkRow& row : kRows) {
        SCOPED_TRACE(row.code);
        TransQrRecord rec{};
        rec.TransType = 8;
        char out[ABMCS_RESPONSE_BUFFER_SIZE];
        PackTransOut(out, &rec, row.code, TestSettings());
        EXPECT_EQ(SplitFields(out)[8], row.gbk);
    }
}

TEST(GbkTest, HistoryFailureMarkIsGbk) {
    TestFolder folder;
    TransQrRecord rec{};
    rec.TransType = 1;
    char out[ABMCS_RESPONSE_BUFFER_SIZE];
    PackTransOut(out, &rec, -1, TestSettings());
    WriteHistoryLineOfType(&rec, TestLibraryFolder());
    EXPECT_NE(folder.HistoryText().find("|\xbd\xbb\xd2\xd7\xca\xa7\xb0\xdc|"),  // 交易失败
              std::string::npos);
}

}  // namespace

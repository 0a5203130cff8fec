#include "core/revline_history.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/cents.h"
#include "core/clock_text.h"
#include "core/disk_text.h"
#include "core/format_text.h"
#include "core/gbk_text.h"
#include "core/log.h"
#include "core/module_path.h"
#include "core/numbers.h"
#include "platform/files.h"

namespace {
// False (logged) when the marker's path cannot be formed.
bool RevLinePath(const char* folder, char (&path)[kPathMax]) {
    if (FormatFilePath(path, sizeof path, folder, "REVLINE")) return true;
    WRITE_LOG("REVLINE beside [%s]: no path can be formed", folder);
    return false;
}
}  // namespace

int RevLineExists(const char* folder) {
    char path[kPathMax];
    // A marker that cannot be looked for may be there: nothing new may start.
    if (!RevLinePath(folder, path)) return -1;
    return PlatformFileExists(path) ? -1 : 0;
}

int DeleteRevLine(const char* folder, int iDelTransFlag) {
    if (iDelTransFlag == 1) {
        char path[kPathMax];
        // A marker that stays refuses the calls that follow: the log says why.
        // Looked for first: the call that wrote none finds none, and an attribute query costs
        // less than the open that a deletion tries.
        if (RevLinePath(folder, path) && PlatformFileExists(path) && !PlatformDeleteFile(path)) {
            WRITE_LOG("REVLINE [%s] cannot be deleted: calls but the reprint stay refused", path);
        }
    }
    return 0;
}

namespace {
// One value of the history line without '|' and control bytes; the record's longest text
// field fits.
struct HistoryText {
    explicit HistoryText(const char* value) { CopyFieldText(text, sizeof text, value, false); }
    char text[sizeof TransQrRecord::OrderId];
};
}  // namespace

#define HISTORY_LINE_FORMAT "%s %s|%s|%s|%s|%s|%s|\n"

void WriteTransHistory(const TransQrRecord* rec, const char* moduleFolder) {
    char folder[kPathMax];
    char today[9];
    GetTimeString(today, sizeof today, "%Y%m%d");
    char path[kPathMax];
    if (!FormatLogFolderOf(moduleFolder, folder, sizeof folder) ||
        !FormatPath(path, sizeof path, "%sQmxTransHistory.%s", folder, today)) {
        WRITE_LOG("写QmxTransHistory.txt出错！");
        return;
    }

    char date[11] = "";
    if (strlen(rec->TransDate) == 8) {
        FormatField(date, sizeof date, "%.4s/%.2s/%.2s", rec->TransDate, rec->TransDate + 4,
                    rec->TransDate + 6);
    }
    char time[9] = "";
    if (strlen(rec->TransTime) == 6) {
        FormatField(time, sizeof time, "%.2s:%.2s:%.2s", rec->TransTime, rec->TransTime + 2,
                    rec->TransTime + 4);
    }
    // The host's own amount; one beyond any amount reads as none.
    int64_t cents = 0;
    ReadLeadingCents(rec->AmountText, 0, CentsRounding::kHalfEven, &cents);
    const std::string amount = YuanText(cents);
    const char* outcome = strcmp(rec->RespCode, "00") == 0 ? rec->Rrn : "交易失败";

    // Date, time, names and numbers may come from the gateway: none of them may add a
    // field or a line.
    HistoryText cleanDate(date), cleanTime(time), orderId(rec->OrderId),
        origOrderId(rec->OrigOrderId), transName(rec->TransName), cleanOutcome(outcome);

    char text[sizeof HistoryText::text * 7 + 16];
    FormatField(text, sizeof text, HISTORY_LINE_FORMAT, cleanDate.text, cleanTime.text,
                orderId.text, origOrderId.text, transName.text, amount.c_str(), cleanOutcome.text);
    // One open, one write, one close, with the line end a text-mode file has on this system.
    std::string line;
    AppendTextForDisk(&line, text, strlen(text));
    if (!PlatformAppendFile(path, line.data(), line.size())) {
        WRITE_LOG("写QmxTransHistory.txt出错！");
        return;
    }
    // The line as formatted above: its buffer holds the longest one whole.
    WRITE_LOG("%s", text);
}

void WriteHistoryLineOfType(const TransQrRecord* rec, const char* folder) {
    if (TransTypeOf(rec->TransType).writesHistory) WriteTransHistory(rec, folder);
}

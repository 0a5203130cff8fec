#include "core/host_strings.h"

#include <cstdio>
#include <cstring>

#include "core/cents.h"
#include "core/format_text.h"
#include "core/gbk_text.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/result_codes.h"
#include "core/settings.h"

namespace {

struct ResultCodeRow {
    ResultCode code;
    const char* respCode;
    const char* respMsg;
};

// A result code without a row leaves RespCode and RespMsg as they already stand in the record.
const ResultCodeRow kResultCodes[] = {
    {kResultCancelled, "FN", "交易取消"},
    {kResultCommSetupFailed, "FN", "初始化通讯错误"},
    {kResultConnectFailed, "FN", "连接银行支付网关错误"},
    {kResultReplyTimedOut, "FN", "接收银行返回超时"},
    {kResultConfigUnreadable, "FN", "读初始文件mis.ini出错"},
    {kResultPinpadInitFailed, "FN", "密码键盘初始化错误"},
    {kResultPinpadTimedOut, "FN", "密码键盘超时错误"},
    {kResultPinpadModeFailed, "FN", "设置密码键盘工作模式出错"},
    {kResultUnsupportedType, "FN", "不支持的交易类型"},
    {kResultPinpadDataFailed, "FN", "创建密码键盘数据出错"},
    {kResultPinpadReplyMalformed, "FN", "密码键盘返回数据格式错"},
    {kResultPinpadCheckFailed, "FN", "密码键盘校验出错"},
    {kResultEmvUnreadable, "FN", "解析EMV信息出错"},
    {kResultWrongPin, "FN", "密码错误"},
    {kResultZeroAmount, "FN", "传入金额为0"},
    {kResultReplyMalformed, "30", "接收微信报文格式错"},
    {kResultSystemError, "FN", "系统错误"},
    {kResultOrderWillClose, "FN", "订单将自动关闭"},
    {kResultLastTransUnfinished, "FN", "末笔交易未完成请重印末笔"},
    {kResultChannelMismatch, "FN", "渠道号与授权号不匹配"},
};

// Field 0: "1".."7" read as the leading number ("12" is the settlement); the letters and
// the crossed "8" (reprint) and "9" (query) name their codes; anything else is 0.
int TransTypeFromField(const char* field) {
    if (const int lettered = TransTypeOfLetter(field[0])) return lettered;
    if (field[0] >= '1' && field[0] <= '7') return ReadLeadingInt(field);
    return 0;
}

// The host's amount in cents, rounded to whole cents; one that twelve digits cannot hold
// reads as 0 (logged), as does a text without a number.
int64_t AmountFromField(const char* field) {
    int64_t cents = 0;
    const CentsRead read = ReadLeadingCents(field, 0, CentsRounding::kHalfEven, &cents);
    if (read == CentsRead::kTooLarge || !FitsCents12(cents)) {
        WRITE_LOG("金额超出12位[%s]", field);
        return 0;
    }
    return cents;
}

// Less than one whole cent: nothing to pay. Fractions of a cent do not make one.
bool BelowOneCent(const char* field) {
    int64_t cents = 0;
    ReadLeadingCents(field, 0, CentsRounding::kTowardZero, &cents);
    return cents < 1;
}

void StoreField(TransQrRecord* rec, int index, const char* field, size_t length) {
    switch (index) {
        case 0: rec->TransType = TransTypeFromField(field); break;
        case 1:
            CopyField(rec->AmountText, field);
            rec->Amount = AmountFromField(field);
            break;
        case 2: CopyField(rec->OperId, field); break;
        case 3: CopyField(rec->TerminalSerialNo, field); break;
        case 4:
            // The length alone decides what this field is: exactly 12 characters go to Rrn, any
            // other length to OrderId. ReferenceField later prefers Rrn.
            if (length == 12) {
                CopyField(rec->Rrn, field);
            } else {
                CopyField(rec->OrderId, field);
            }
            break;
        case 5:
            CopyField(rec->CountNo, field);
            CopyField(rec->MerCountId, field);
            break;
        case 6: CopyField(rec->ShopId, field); break;
        case 7: CopyField(rec->AuthCode, field); break;
        case 8:
            // Only the first character counts; outside '1' to '4' the record's channel stays as it
            // was.
            if (field[0] >= '1' && field[0] <= '4') rec->ChannelNo = field[0] - '0';
            break;
        default: break;
    }
}

// The 12-character reference: the head of Rrn, else the tail of a long enough OrderId.
void ReferenceField(const TransQrRecord* rec, char (&out)[13]) {
    // Stays empty when Rrn is empty and OrderId is shorter than 12. A 20-character OrderId gives
    // its characters 9 to 20.
    out[0] = '\0';
    if (rec->Rrn[0] != '\0') {
        CopyField(out, rec->Rrn, 12);
    } else if (strlen(rec->OrderId) >= 12) {
        CopyField(out, rec->OrderId + strlen(rec->OrderId) - 12);
    }
}

void AppendCents(char* response, size_t size, int64_t cents) {
    char text[13];
    if (!FormatCents12(cents, text)) WRITE_LOG("金额超出12位[%s]", YuanText(cents, 6).c_str());
    AppendField(response, size, text);
}

// Appends value, then '|'; nothing in it can end the field early or pass a control byte
// to the host (see CopyFieldText).
void AppendCleaned(char* response, size_t size, const char* value, bool dropSpaces) {
    size_t used = strlen(response);
    if (used + 1 >= size) return;
    // The copy gets one byte less than is left, which reserves room for the bar. With size 10 and
    // 4 used it may take 5 bytes, NUL included; the bar then lands at index 8 at the latest and
    // the final NUL at 9.
    used += CopyFieldText(response + used, size - used - 1, value, dropSpaces);
    response[used++] = '|';
    response[used] = '\0';
}

void AppendRaw(char* response, size_t size, const char* text) {
    size_t used = strlen(response);
    if (used + 1 >= size) return;
    FormatField(response + used, size - used, "%s", text);
}

}  // namespace

int CheckTransType(const TransQrRecord* rec) {
    return IsTransType(rec->TransType) ? 0 : -1;
}

int UnpackTransIn(const char* request, TransQrRecord* rec) {
    if (request == nullptr) request = "";
    char copy[kRequestMaxChars + 1];
    CopyText(copy, sizeof copy, request, kRequestMaxChars);

    // A field counts only when a '|' ends it.
    char paymentCode[kRequestFieldMaxChars + 1] = "";
    int index = 0;
    bool belowOneCent = true;
    const char* start = copy;
    // Walked by GBK characters: the second byte of a double-byte character may be 0x7C.
    for (const char* p = copy; *p != '\0'; p += GbkCharLength(p)) {
        if (*p != '|') continue;
        char field[kRequestFieldMaxChars + 1];
        CopyText(field, sizeof field, start, static_cast<size_t>(p - start));
        if (index == 7) CopyField(paymentCode, field);
        if (index == 1) belowOneCent = BelowOneCent(field);
        StoreField(rec, index++, field, strlen(field));
        start = p + 1;
    }

    SetLogSecret(paymentCode);
    WRITE_LOG("-->%s", request);
    SetLogSecret(rec->AuthCode);

    // A negative amount is no amount either: it would go to the gateway as one.
    if (TransTypeOf(rec->TransType).needsAmount && (belowOneCent || rec->Amount < 1)) {
        WRITE_LOG("输入金额不能为0！");
        return kResultZeroAmount;
    }
    WRITE_LOG("交易类型[%d]", rec->TransType);
    if (CheckTransType(rec) != 0) {
        WRITE_LOG("不支持的交易类型！");
        return kResultUnsupportedType;
    }
    return 0;
}

void AppendField(char* response, size_t size, const char* value) {
    AppendCleaned(response, size, value, true);
}

int PackTransOut(char* response, TransQrRecord* rec, int resultCode, const MisSettings& settings) {
    WRITE_LOG("begin PackTransOut");
    char reference[13];
    ReferenceField(rec, reference);

    for (const ResultCodeRow& row : kResultCodes) {
        if (row.code == resultCode) {
            CopyField(rec->RespCode, row.respCode);
            CopyField(rec->RespMsg, row.respMsg);
            break;
        }
    }

    char out[kResponseMaxChars + 1] = "";
    const size_t size = sizeof out;
    char channel[16];
    FormatField(channel, sizeof channel, "%d", rec->ChannelNo);
    const bool withChannel = settings.PACKOUTFLAG != 0;
    if (withChannel) {
        AppendRaw(out, size, channel);
        AppendRaw(out, size, "|");
        AppendField(out, size, rec->RespCode);
    } else {
        AppendCleaned(out, size, rec->RespCode, false);
    }
    AppendField(out, size, "000000");
    AppendField(out, size, rec->AuthCode);
    AppendCents(out, size, rec->Amount);
    AppendField(out, size, withChannel ? rec->OrderId : reference);
    AppendField(out, size, "****");
    AppendField(out, size, rec->TransDate);
    AppendField(out, size, rec->TransTime);
    AppendField(out, size, rec->RespMsg);
    AppendField(out, size, rec->MerchantCode);
    AppendField(out, size, rec->TerminalCode);
    if (withChannel) AppendField(out, size, reference);
    if (settings.KORVEL != 0) {
        AppendField(out, size, channel);
        AppendField(out, size, rec->OrderId);
        AppendCents(out, size, rec->Amount);
        AppendCents(out, size, rec->PayAmount);
        AppendCents(out, size, rec->Amount - rec->PayAmount);
    }
    memcpy(response, out, strlen(out) + 1);

    WRITE_LOG("<-- %s", out);
    return 0;
}

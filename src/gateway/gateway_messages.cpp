#include "gateway/gateway_messages.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/cents.h"
#include "core/format_text.h"
#include "core/gbk_text.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/print_list.h"
#include "core/settings.h"
#include "gateway/gateway_connection.h"

namespace {

// Every member goes through here: no value may hold a lead byte that a gateway decoding the
// request as GBK would pair with the JSON around it.
void AddString(cJSON* object, const char* key, const char* value) {
    // cJSON_CreateString copies the text, so the temporary from GatewayText may end with this
    // statement; the object owns the new item and frees it with itself.
    cJSON_AddItemToObject(object, key, cJSON_CreateString(GatewayText(value).c_str()));
}

void AddIfSet(cJSON* object, const char* key, const char* value) {
    if (value[0] != '\0') AddString(object, key, value);
}

// The first non-empty of the candidates, under its own key.
void AddFirstSet(cJSON* object, std::initializer_list<std::pair<const char*, const char*>> refs) {
    // The order of the list is the priority: a refund with both OrigOrderId and PayVoucher set
    // sends only the order id. When all candidates are empty, no member is added.
    for (const auto& ref : refs) {
        if (ref.second[0] != '\0') {
            AddString(object, ref.first, ref.second);
            return;
        }
    }
}

void AddTypeMembers(cJSON* object, const TransQrRecord* rec) {
    const std::string yuan = YuanText(rec->Amount);
    const char* amount = yuan.c_str();
    switch (TransTypeOf(rec->TransType).members) {
        case GatewayMembers::kAmountAndCode:
            AddString(object, "amount", amount);
            AddString(object, "auth_code", rec->AuthCode);
            break;
        case GatewayMembers::kAmount: AddString(object, "amount", amount); break;
        case GatewayMembers::kAmountAndOrderId:
            AddString(object, "amount", amount);
            AddString(object, "orderid", rec->OrderId);
            break;
        case GatewayMembers::kRefund:
            AddString(object, "amount", amount);
            AddFirstSet(object, {{"orderid", rec->OrigOrderId}, {"payvoucher", rec->PayVoucher}});
            AddIfSet(object, "rrn", rec->Rrn);
            break;
        case GatewayMembers::kRefundQuery:
            AddFirstSet(object, {{"orderid", rec->OrigOrderId}, {"payvoucher", rec->PayVoucher}});
            AddIfSet(object, "rrn", rec->OrigRrn);
            break;
        case GatewayMembers::kQuery:
            AddIfSet(object, "rrn", rec->OrigRrn);
            AddIfSet(object, "orderid", rec->OrigOrderId);
            break;
        case GatewayMembers::kVoid:
            AddString(object, "amount", amount);
            AddFirstSet(object, {{"orderid", rec->OrigOrderId},
                                 {"qmxvoucherno", rec->VoucherNo},
                                 {"rrn", rec->Rrn},
                                 {"rrn", rec->OrigRrn}});
            break;
        case GatewayMembers::kNone: break;
    }
}

// The reply member as text, or nullptr when it is absent or not a JSON string.
const char* Member(const cJSON* reply, const char* key) {
    // The result points into the parsed tree and is valid only until cJSON_Delete. A bare JSON
    // number is not a string, so "amount": 12.5 without quotes around the value counts as absent.
    const cJSON* item = cJSON_GetObjectItem(reply, key);
    return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : nullptr;
}

// Taking the field as an array reference keeps its size known to the compiler. An absent member
// leaves the field as the request had it.
template <size_t N>
void ReadText(const cJSON* reply, const char* key, char (&field)[N]) {
    if (const char* value = Member(reply, key)) CopyField(field, value);
}

void ReadInt(const cJSON* reply, const char* key, int* field) {
    if (const char* value = Member(reply, key)) *field = ReadLeadingInt(value);
}

// Yuan as the gateway writes them, into whole cents. A number beyond any amount ("1e999")
// counts as no amount, as a text without digits does.
void ReadAmount(const cJSON* reply, const char* key, int64_t* field) {
    const char* value = Member(reply, key);
    if (value == nullptr) return;
    if (ReadLeadingCents(value, 2, CentsRounding::kHalfEven, field) == CentsRead::kTooLarge) {
        WRITE_LOG("金额超出范围[%s]:[%s]", key, value);
        *field = 0;
    }
}

void ReadReply(const cJSON* reply, TransQrRecord* rec) {
    ReadInt(reply, "channelno", &rec->ChannelNo);
    ReadInt(reply, "origtranstype", &rec->OrigTransType);
    ReadText(reply, "respcode", rec->RespCode);
    ReadText(reply, "result", rec->RespMsg);
    ReadText(reply, "transname", rec->TransName);
    ReadText(reply, "qmxtraceno", rec->TraceNo);
    ReadText(reply, "qmxbatchno", rec->BatchNo);
    ReadText(reply, "qmxvoucherno", rec->VoucherNo);
    ReadText(reply, "rrn", rec->Rrn);
    ReadText(reply, "merchant_code", rec->MerchantCode);
    ReadText(reply, "terminal_code", rec->TerminalCode);
    ReadText(reply, "orderid", rec->OrderId);
    ReadText(reply, "origorderid", rec->OrigOrderId);
    ReadText(reply, "refundorderid", rec->RefundOrderId);
    ReadText(reply, "url", rec->Url);
    ReadText(reply, "transdate", rec->TransDate);
    ReadText(reply, "transtime", rec->TransTime);
    ReadAmount(reply, "amount", &rec->Amount);
    ReadAmount(reply, "payamount", &rec->PayAmount);
    ReadAmount(reply, "totalamount", &rec->TotalAmount);
    ReadAmount(reply, "refundamount", &rec->RefundAmount);
    ReadText(reply, "settleinfo", rec->SettleInfo);
    ReadText(reply, "cashierid", rec->CashierId);
    ReadText(reply, "countno", rec->CountNo);
}

// Copies characters from..from+count-1 of text (those that exist) to field+at.
void PlaceChars(char* field, size_t at, const char* text, size_t from, size_t count) {
    // Writes no terminating NUL; the caller must have zeroed the field. A text shorter than the
    // range asked for simply gives fewer characters.
    const size_t length = strlen(text);
    for (size_t i = 0; i < count && from + i < length; ++i) field[at + i] = text[from + i];
}

// YYYY/MM/DD HH:MM:SS from the reply's date and time; separators follow the text so far,
// so an empty date and time leave only "// ::".
void BuildDateTime(const TransQrRecord* rec, char (&field)[31]) {
    // The zeroes end the string after each piece, which strncat below needs to find where the
    // separator goes.
    memset(field, 0, sizeof field);
    struct Step {
        const char* text;
        size_t from, count, at;
        const char* separator;
    };
    // With "20240131" and "093005" the pieces land at 0, 5, 8, 11, 14 and 17, each just behind the
    // previous separator, and give "2024/01/31 09:30:05".
    const Step steps[] = {
        {rec->TransDate, 0, 4, 0, "/"},  {rec->TransDate, 4, 2, 5, "/"},
        {rec->TransDate, 6, 2, 8, " "},  {rec->TransTime, 0, 2, 11, ":"},
        {rec->TransTime, 2, 2, 14, ":"}, {rec->TransTime, 4, 2, 17, ""},
    };
    for (const Step& step : steps) {
        PlaceChars(field, step.at, step.text, step.from, step.count);
        strncat(field, step.separator, sizeof field - strlen(field) - 1);
    }
}

void AppendPrintEntry(const TransQrRecord* rec, PrintListData* printList) {
    if (printList->Count >= kPrintListSize) return;
    PrintEntry& entry = printList->Entries[printList->Count++];
    entry.TransType = TransTypeOf(rec->TransType).ofAnEarlier ? rec->OrigTransType : rec->TransType;
    CopyField(entry.TransName, rec->TransName);
    BuildDateTime(rec, entry.DateTime);
    CopyField(entry.TraceNo, rec->TraceNo);
    CopyField(entry.VoucherNo, rec->VoucherNo);
    CopyField(entry.BatchNo, rec->BatchNo);
    CopyField(entry.Rrn, rec->Rrn);
    CopyField(entry.MerchantCode, rec->MerchantCode);
    CopyField(entry.TerminalCode, rec->TerminalCode);
    CopyField(entry.CountNo, rec->CountNo);
    CopyField(entry.OperId, rec->OperId);
    CopyField(entry.OrderId, rec->OrderId);
    CopyField(entry.OrigOrderId, rec->OrigOrderId);
    entry.Amount = rec->Amount;
    entry.PayAmount = rec->PayAmount;
    entry.RefundAmount = rec->RefundAmount;
    entry.TotalAmount = rec->TotalAmount;
    CopyField(entry.CashierId, rec->CashierId);
}

int RecordUnreadable(TransQrRecord* rec) {
    CopyField(rec->RespCode, "30");
    CopyField(rec->RespMsg, "接收微信报文格式不正确");
    return kUnpackUnreadable;
}

}  // namespace

int PackXML(const TransQrRecord* rec, const MisSettings& settings, char* text) {
    cJSON* object = cJSON_CreateObject();
    char number[16];
    FormatField(number, sizeof number, "%d", rec->ChannelNo);
    AddString(object, "channelno", number);
    FormatField(number, sizeof number, "%d", rec->TransType);
    AddString(object, "transtype", number);
    AddIfSet(object, "countno", rec->CountNo);
    AddIfSet(object, "operid", rec->OperId);
    if (settings.MRCHID[0] != '\0') AddString(object, "merchant_code", rec->MerchantCode);
    if (settings.TERMID[0] != '\0') AddString(object, "terminal_code", rec->TerminalCode);
    AddIfSet(object, "terminal_serialno", rec->TerminalSerialNo);
    AddIfSet(object, "shopid", rec->ShopId);
    AddIfSet(object, "mercountid", rec->MerCountId);
    AddIfSet(object, "cashierid", rec->CashierId);
    AddTypeMembers(object, rec);

    // Printed into the request's own buffer, as cJSON_Print would print it; cJSON asks for
    // a few bytes more than it writes, so one that leaves no room for them is printed again
    // the usual way, and cut.
    constexpr int kPrintSlack = 5;
    if (!cJSON_PrintPreallocated(object, text, kSendBufferSize - kPrintSlack, 1)) {
        char* printed = cJSON_Print(object);
        CopyText(text, kSendBufferSize, printed != nullptr ? printed : "", kSendBufferSize);
        cJSON_free(printed);
    }
    cJSON_Delete(object);
    RemoveSpaces(text);
    WRITE_LOG("PackXML Successed");
    return static_cast<int>(strlen(text));
}

int UnpackXML(TransQrRecord* rec, const char* reply, PrintListData* printList) {
    memset(printList, 0, sizeof *printList);
    WRITE_LOG("UnpackJSON Start!!");
    cJSON* parsed = cJSON_Parse(reply);
    if (parsed == nullptr || !cJSON_IsObject(parsed)) {
        cJSON_Delete(parsed);
        WRITE_LOG("recv buf is not json format");
        return RecordUnreadable(rec);
    }
    // Without its code a reply says nothing of the outcome; cut to the field, an unknown
    // "000" would read as success.
    const char* code = Member(parsed, "respcode");
    if (code == nullptr || strlen(code) != sizeof rec->RespCode - 1) {
        WRITE_LOG("reply without a two-character respcode [%s]", code != nullptr ? code : "");
        cJSON_Delete(parsed);
        return RecordUnreadable(rec);
    }
    ReadReply(parsed, rec);
    cJSON_Delete(parsed);

    const bool approved = strncmp(rec->RespCode, "00", 2) == 0;
    // An approved payment on channel 4 goes to the driver as "RB": no receipt, and the
    // host hears the gateway's own text.
    if (approved && rec->TransType == kTransPayment && rec->ChannelNo == 4) {
        CopyField(rec->RespCode, "RB");
    } else if (approved) {
        AppendPrintEntry(rec, printList);
    }
    WRITE_LOG("UnpackXML Successed");
    return kUnpackOk;
}

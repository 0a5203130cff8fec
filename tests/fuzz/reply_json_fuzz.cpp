// Fuzz target of the gateway reply reader: byte 0 sets the request's transaction type and
// channel, the rest is the reply as the connection hands it over (cut to what the receive
// buffer holds, up to its first NUL, without CR, LF and TAB). Must hold for any reply: the
// result is 0 exactly for a JSON object with a two-character "respcode" string and -17
// otherwise; an unreadable reply changes only
// the response code and text; a readable one changes exactly the fields whose members it
// carries as strings, each field terminated inside its size and cut only between
// characters; the print list holds one entry, the record's, after an approved reply and
// none otherwise.
#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/print_list.h"
#include "core/trans_record.h"
#include "fuzz/fuzz_support.h"
#include "gateway/gateway_connection.h"
#include "gateway/gateway_messages.h"
#include "support/memory_folder.h"
#include "support/test_call.h"

namespace {

struct TextMember {
    const char* key;
    size_t offset;
    size_t size;
};

#define TEXT_MEMBER(key, field) \
    { key, offsetof(TransQrRecord, field), sizeof(TransQrRecord::field) }

const TextMember kTextMembers[] = {
    TEXT_MEMBER("respcode", RespCode),
    TEXT_MEMBER("result", RespMsg),
    TEXT_MEMBER("transname", TransName),
    TEXT_MEMBER("qmxtraceno", TraceNo),
    TEXT_MEMBER("qmxbatchno", BatchNo),
    TEXT_MEMBER("qmxvoucherno", VoucherNo),
    TEXT_MEMBER("rrn", Rrn),
    TEXT_MEMBER("merchant_code", MerchantCode),
    TEXT_MEMBER("terminal_code", TerminalCode),
    TEXT_MEMBER("orderid", OrderId),
    TEXT_MEMBER("origorderid", OrigOrderId),
    TEXT_MEMBER("refundorderid", RefundOrderId),
    TEXT_MEMBER("url", Url),
    TEXT_MEMBER("transdate", TransDate),
    TEXT_MEMBER("transtime", TransTime),
    TEXT_MEMBER("settleinfo", SettleInfo),
    TEXT_MEMBER("cashierid", CashierId),
    TEXT_MEMBER("countno", CountNo),
};

// Fields that no reply member writes.
const TextMember kOtherTexts[] = {
    TEXT_MEMBER("", TerminalSerialNo), TEXT_MEMBER("", OrigRrn),    TEXT_MEMBER("", ShopId),
    TEXT_MEMBER("", AmountText),       TEXT_MEMBER("", OperId),     TEXT_MEMBER("", AuthCode),
    TEXT_MEMBER("", PayVoucher),       TEXT_MEMBER("", MerCountId),
};

struct AmountMember {
    const char* key;
    int64_t TransQrRecord::*field;
};

const AmountMember kAmountMembers[] = {
    {"amount", &TransQrRecord::Amount},
    {"payamount", &TransQrRecord::PayAmount},
    {"totalamount", &TransQrRecord::TotalAmount},
    {"refundamount", &TransQrRecord::RefundAmount},
};

const char* FieldOf(const TransQrRecord& rec, const TextMember& member) {
    return reinterpret_cast<const char*>(&rec) + member.offset;
}

// The request's record before the reply: every text field filled, so that a field the
// reply leaves alone is told from one it empties.
TransQrRecord RequestRecord(unsigned char knob) {
    TransQrRecord rec;
    memset(&rec, 0, sizeof rec);
    const auto fill = [&rec](const TextMember& member) {
        memset(reinterpret_cast<char*>(&rec) + member.offset, 'q', member.size - 1);
    };
    for (const TextMember& member : kTextMembers) fill(member);
    for (const TextMember& member : kOtherTexts) fill(member);
    rec.TransType = knob % 13;
    rec.ChannelNo = knob / 13 % 6;
    rec.OrigTransType = 77;
    rec.Amount = rec.PayAmount = rec.TotalAmount = rec.RefundAmount = -725;
    return rec;
}

// The member's text, or nullptr when the reply has none as a string.
const char* StringMember(const cJSON* reply, const char* key) {
    const cJSON* item = cJSON_GetObjectItem(reply, key);
    return cJSON_IsString(item) ? item->valuestring : nullptr;
}

// A field read from a text: terminated inside its size, the text itself or, when it does not
// fit, as much of it as fits without splitting a character.
void CheckTextField(const char* field, size_t size, const char* value) {
    const size_t length = strnlen(field, size);
    FUZZ_REQUIRE(length < size);
    const std::string text = value;
    FUZZ_REQUIRE(text.compare(0, length, field, length) == 0);
    if (text.size() <= size - 1) {
        FUZZ_REQUIRE(length == text.size());
    } else {
        FUZZ_REQUIRE(length + 2 >= size && GbkBoundaryAt(text, length));
    }
}

bool SameAmount(int64_t a, int64_t b) {
    return a == b;
}

// Whole cents of a text, against the same text read as a double by the C library (the C
// locale's, as the fuzz targets run): within a cent of it, or 0 beyond eighteen digits.
bool CentsOfYuan(int64_t cents, const char* value) {
    const double read = LeadingDecimal(value) * 100;
    if (!(std::fabs(read) < 1.0000001e18)) return cents == 0;
    if (std::fabs(read) > 0.9999999e18 && cents == 0) return true;
    return std::fabs(static_cast<double>(cents) - read) <= std::max(1.0, std::fabs(read) * 1e-15);
}

void CheckOthersUnchanged(const TransQrRecord& before, const TransQrRecord& after) {
    for (const TextMember& field : kOtherTexts) {
        FUZZ_REQUIRE(strcmp(FieldOf(after, field), FieldOf(before, field)) == 0);
    }
    FUZZ_REQUIRE(after.TransType == before.TransType);
}

void CheckUnreadable(const TransQrRecord& before, const TransQrRecord& after) {
    FUZZ_REQUIRE(strcmp(after.RespCode, "30") == 0);
    FUZZ_REQUIRE(strcmp(after.RespMsg, "接收微信报文格式不正确") == 0);
    for (const TextMember& member : kTextMembers) {
        if (member.offset == offsetof(TransQrRecord, RespCode)) continue;
        if (member.offset == offsetof(TransQrRecord, RespMsg)) continue;
        FUZZ_REQUIRE(strcmp(FieldOf(after, member), FieldOf(before, member)) == 0);
    }
    for (const AmountMember& member : kAmountMembers) {
        FUZZ_REQUIRE(SameAmount(after.*member.field, before.*member.field));
    }
    FUZZ_REQUIRE(after.ChannelNo == before.ChannelNo &&
                 after.OrigTransType == before.OrigTransType);
    CheckOthersUnchanged(before, after);
    FUZZ_REQUIRE(TestPrintList().Count == 0);
}

void CheckPrintEntry(const TransQrRecord& rec) {
    const PrintEntry& entry = TestPrintList().Entries[0];
    const bool earlier = rec.TransType == kTransQuery || rec.TransType == kTransReprint;
    FUZZ_REQUIRE(entry.TransType == (earlier ? rec.OrigTransType : rec.TransType));
    FUZZ_REQUIRE(strcmp(entry.TransName, rec.TransName) == 0);
    FUZZ_REQUIRE(strcmp(entry.TraceNo, rec.TraceNo) == 0);
    FUZZ_REQUIRE(strcmp(entry.Rrn, rec.Rrn) == 0);
    FUZZ_REQUIRE(strcmp(entry.OrderId, rec.OrderId) == 0);
    FUZZ_REQUIRE(strcmp(entry.OrigOrderId, rec.OrigOrderId) == 0);
    FUZZ_REQUIRE(strcmp(entry.CashierId, rec.CashierId) == 0);
    FUZZ_REQUIRE(SameAmount(entry.Amount, rec.Amount) &&
                 SameAmount(entry.PayAmount, rec.PayAmount));
    FUZZ_REQUIRE(strnlen(entry.DateTime, sizeof entry.DateTime) <= 19);
    if (strlen(rec.TransDate) >= 8 && strlen(rec.TransTime) >= 6) {
        char expected[32];
        snprintf(expected, sizeof expected, "%.4s/%.2s/%.2s %.2s:%.2s:%.2s", rec.TransDate,
                 rec.TransDate + 4, rec.TransDate + 6, rec.TransTime, rec.TransTime + 2,
                 rec.TransTime + 4);
        FUZZ_REQUIRE(strcmp(entry.DateTime, expected) == 0);
    }
}

void CheckReadable(const cJSON* reply, const TransQrRecord& before, const TransQrRecord& after) {
    CheckOthersUnchanged(before, after);
    for (const TextMember& member : kTextMembers) {
        const char* value = StringMember(reply, member.key);
        const char* field = FieldOf(after, member);
        if (value == nullptr) {
            // The response code may also be held back as "RB" (below).
            FUZZ_REQUIRE(strcmp(field, FieldOf(before, member)) == 0 ||
                         strcmp(member.key, "respcode") == 0);
        } else if (strcmp(member.key, "respcode") != 0) {
            CheckTextField(field, member.size, value);
        }
    }
    for (const AmountMember& member : kAmountMembers) {
        const char* value = StringMember(reply, member.key);
        if (value == nullptr) {
            FUZZ_REQUIRE(SameAmount(after.*member.field, before.*member.field));
            continue;
        }
        FUZZ_REQUIRE(CentsOfYuan(after.*member.field, value));
    }
    const char* channel = StringMember(reply, "channelno");
    FUZZ_REQUIRE(after.ChannelNo == (channel != nullptr ? LeadingInt(channel) : before.ChannelNo));
    const char* earlier = StringMember(reply, "origtranstype");
    FUZZ_REQUIRE(after.OrigTransType ==
                 (earlier != nullptr ? LeadingInt(earlier) : before.OrigTransType));

    // A readable reply always carries its two-character code.
    const char* code = StringMember(reply, "respcode");
    const bool approved = strcmp(code, "00") == 0;
    const bool heldBack = approved && after.TransType == kTransPayment && after.ChannelNo == 4;
    FUZZ_REQUIRE(strcmp(after.RespCode, heldBack ? "RB" : code) == 0);
    FUZZ_REQUIRE(TestPrintList().Count == (approved && !heldBack ? 1 : 0));
    if (TestPrintList().Count == 1) CheckPrintEntry(after);
    for (int i = TestPrintList().Count; i < kPrintListSize; ++i) {
        const PrintEntry& unused = TestPrintList().Entries[i];
        FUZZ_REQUIRE(unused.TransType == 0 && unused.TransName[0] == '\0');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFolder folder;  // the reader logs
    if (size == 0) return 0;
    // What the receive buffer can hold, read as text, without line breaks and tabs.
    std::string text = TextUpToNul(data + 1, std::min<size_t>(size - 1, kReplyBufferSize - 1));
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char c) { return c == '\r' || c == '\n' || c == '\t'; }),
               text.end());
    const std::unique_ptr<char[]> reply(new char[text.size() + 1]);
    memcpy(reply.get(), text.c_str(), text.size() + 1);

    const TransQrRecord before = RequestRecord(data[0]);
    memcpy(&TestRecord(), &before, sizeof TestRecord());
    // A print list left from an earlier reply.
    TestPrintList().Count = 1;
    TestPrintList().Entries[0].TransType = 99;
    const int result = UnpackXML(&TestRecord(), reply.get(), &TestPrintList());
    folder.TakeFilesBelow("log");

    cJSON* parsed = cJSON_Parse(text.c_str());
    const bool object = parsed != nullptr && cJSON_IsObject(parsed);
    const char* code = object ? StringMember(parsed, "respcode") : nullptr;
    const bool readable = code != nullptr && strlen(code) == 2;
    FUZZ_REQUIRE(result == (readable ? kUnpackOk : kUnpackUnreadable));
    if (readable) {
        CheckReadable(parsed, before, TestRecord());
    } else {
        CheckUnreadable(before, TestRecord());
    }
    cJSON_Delete(parsed);
    return 0;
}

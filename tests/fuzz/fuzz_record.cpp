/*
 * Turns the parts of one fuzz input into a transaction as it stands after an approved reply. The
 * request side goes straight into the shared test record and settings; the reply side is built as
 * JSON, printed and handed to UnpackXML, which fills the same record and the print list. Record,
 * settings and list are shared state, so each build replaces what the last one left there.
 */
#include "fuzz/fuzz_record.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstring>

#include "core/print_list.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "gateway/gateway_messages.h"
#include "support/test_call.h"

// The position decides which part feeds a member: "amount" at index 12 takes part 17, so an
// insertion shifts the meaning of existing inputs. The null pointer ends the loop that walks the
// table.
const char* const kFuzzReplyMembers[] = {
    "origtranstype", "transname",     "qmxtraceno",    "qmxbatchno", "qmxvoucherno",
    "rrn",           "merchant_code", "terminal_code", "orderid",    "origorderid",
    "transdate",     "transtime",     "amount",        "payamount",  "totalamount",
    "refundamount",  "cashierid",     "countno",       nullptr};

namespace {
constexpr size_t kFirstMember = 5;

const std::string* Part(const std::vector<std::string>& parts, size_t index) {
    return index < parts.size() ? &parts[index] : nullptr;
}
}  // namespace

// Needs at least one part, which SplitAtNul always supplies, even for empty input.
unsigned char FuzzKnob(const std::vector<std::string>& parts, size_t index) {
    return index < parts[0].size() ? static_cast<unsigned char>(parts[0][index]) : 0;
}

bool BuildFinishedTransaction(const std::vector<std::string>& parts) {
    memset(&TestRecord(), 0, sizeof TestRecord());
    TestRecord().TransType = FuzzKnob(parts, 0) % 13;
    TestRecord().ChannelNo = FuzzKnob(parts, 1) % 6;
    // What the driver puts in before the first exchange.
    CopyField(TestRecord().TransDate, "20240102");
    CopyField(TestRecord().TransTime, "030405");
    if (const std::string* operatorId = Part(parts, 1)) {
        CopyField(TestRecord().OperId, operatorId->c_str());
    }
    if (const std::string* counter = Part(parts, 2))
        CopyField(TestRecord().CountNo, counter->c_str());
    if (const std::string* serial = Part(parts, 3)) {
        CopyField(TestRecord().TerminalSerialNo, serial->c_str());
    }
    // The memset of the record does not reach the settings, so a name from an earlier input would
    // otherwise stay when part 4 is missing.
    TestSettings().MRCHNAME[0] = '\0';
    if (const std::string* name = Part(parts, 4)) {
        // The settings reader takes a value from one line of the file.
        std::string value = *name;
        value.erase(std::remove(value.begin(), value.end(), '\n'), value.end());
        CopyField(TestSettings().MRCHNAME, value.c_str());
    }

    cJSON* reply = cJSON_CreateObject();
    cJSON_AddItemToObject(reply, "respcode", cJSON_CreateString("00"));
    // A missing part omits its member, while an empty part adds it with an empty string.
    for (size_t i = 0; kFuzzReplyMembers[i] != nullptr; ++i) {
        if (const std::string* value = Part(parts, kFirstMember + i)) {
            cJSON_AddItemToObject(reply, kFuzzReplyMembers[i], cJSON_CreateString(value->c_str()));
        }
    }
    // Printed without line breaks or tabs, as the connection hands a reply over.
    char* text = cJSON_PrintUnformatted(reply);
    cJSON_Delete(reply);
    const bool read =
        text != nullptr && UnpackXML(&TestRecord(), text, &TestPrintList()) == kUnpackOk;
    cJSON_free(text);
    return read && TestPrintList().Count == 1;
}

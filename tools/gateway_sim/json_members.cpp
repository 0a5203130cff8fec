/*
 * Turns the JSON text of a request into a map of strings, and a second such map into the JSON text
 * of a reply. Parse fills the request's map, Echo copies chosen members from it into the reply's
 * map, and Text prints that map with the members of kReplyOrder in front and the others behind.
 * The cJSON trees live only inside Parse and Text, so both classes hold nothing but their maps.
 */
#include "gateway_sim/json_members.h"

#include <cjson/cJSON.h>

#include <cstdlib>

namespace gateway_sim {

namespace {
// The till's reader walks its members in this order; the same order here keeps replies
// easy to compare with its log.
const char* const kReplyOrder[] = {
    "channelno",   "origtranstype", "respcode",     "result",        "transname",     "qmxtraceno",
    "qmxbatchno",  "qmxvoucherno",  "rrn",          "merchant_code", "terminal_code", "orderid",
    "origorderid", "refundorderid", "url",          "transdate",     "transtime",     "amount",
    "payamount",   "totalamount",   "refundamount", "settleinfo",    "cashierid",     "countno",
};

// The object takes ownership of the new string item, so deleting the object in Text frees it too.
void AddString(cJSON* object, const std::string& key, const std::string& value) {
    cJSON_AddItemToObject(object, key.c_str(), cJSON_CreateString(value.c_str()));
}
}  // namespace

bool RequestMembers::Parse(const std::string& text) {
    members_.clear();
    cJSON* root = cJSON_Parse(text.c_str());
    if (root == nullptr) return false;
    const bool isObject = cJSON_IsObject(root);
    // Valid JSON that is not an object, such as an array, skips the loop but still reaches
    // cJSON_Delete.
    for (const cJSON* item = isObject ? root->child : nullptr; item != nullptr; item = item->next) {
        // A repeated key keeps its first value, as a lookup by name would find.
        if (cJSON_IsString(item) && item->string != nullptr)
            members_.emplace(item->string, item->valuestring);
    }
    cJSON_Delete(root);
    return isObject;
}

std::string RequestMembers::Get(const std::string& key) const {
    const auto found = members_.find(key);
    return found == members_.end() ? std::string() : found->second;
}

int RequestMembers::Number(const std::string& key) const {
    const std::string text = Get(key);
    // Six digits at most always fit an int: "000012" gives 12, while "1234567" and "-1" give 0. A
    // caller cannot tell a member of "0" from an absent one.
    if (text.empty() || text.size() > 6) return 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
    }
    return atoi(text.c_str());
}

void ReplyMembers::Echo(const RequestMembers& request, const std::string& key) {
    if (request.Has(key)) Set(key, request.Get(key));
}

std::string ReplyMembers::Get(const std::string& key) const {
    const auto found = members_.find(key);
    return found == members_.end() ? std::string() : found->second;
}

std::string ReplyMembers::Text() const {
    cJSON* object = cJSON_CreateObject();
    // Printed members are erased from this copy, so what is left for the second loop are the names
    // outside kReplyOrder, in the map's sorted order.
    std::map<std::string, std::string> rest = members_;
    for (const char* key : kReplyOrder) {
        const auto found = rest.find(key);
        if (found == rest.end()) continue;
        AddString(object, found->first, found->second);
        rest.erase(found);
    }
    for (const auto& member : rest) AddString(object, member.first, member.second);
    char* printed = cJSON_PrintUnformatted(object);
    std::string text = printed != nullptr ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(object);
    return text;
}

}  // namespace gateway_sim

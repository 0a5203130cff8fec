/*
 * Fills a reply from the parsed request and the scripted code and text, then prints it.
 */
#include "gateway_sim/scripted_reply.h"

#include "gateway_sim/common_members.h"
#include "gateway_sim/json_members.h"

namespace gateway_sim {

std::string ScriptedReply(const std::string& requestText, const std::string& respCode,
                          const std::string& result) {
    RequestMembers request;
    request.Parse(requestText);
    ReplyMembers reply;
    AddCommonMembers(request, &reply);
    // Set after the common members, so the scripted code and text win over any value already
    // there.
    reply.Set("respcode", respCode);
    reply.Set("result", result);
    for (const char* key : {"amount", "orderid", "rrn", "qmxvoucherno"}) reply.Echo(request, key);
    return reply.Text();
}

}  // namespace gateway_sim

/*
 * Writes clock readings as fixed-width digits and fills a reply with them, the merchant and
 * terminal constants and members echoed from the request.
 */
#include "gateway_sim/common_members.h"

#include <cstdio>

#include "gateway_sim/gateway_sim.h"

namespace gateway_sim {

std::string DateText(const LocalTime& time) {
    char text[32];
    // Zero padding keeps each field's place: year 2024, month 3, day 5 gives 20240305.
    snprintf(text, sizeof text, "%04d%02d%02d", time.year, time.month, time.day);
    return text;
}

std::string TimeText(const LocalTime& time) {
    char text[32];
    snprintf(text, sizeof text, "%02d%02d%02d", time.hour, time.minute, time.second);
    return text;
}

void AddCommonMembers(const RequestMembers& request, ReplyMembers* reply) {
    LocalTime now;
    // One reading serves both members, so date and time cannot straddle midnight.
    PlatformLocalTime(&now);
    reply->Echo(request, "channelno");
    reply->Set("merchant_code", kMerchantCode);
    reply->Set("terminal_code", kTerminalCode);
    reply->Set("transdate", DateText(now));
    reply->Set("transtime", TimeText(now));
    reply->Echo(request, "cashierid");
    reply->Echo(request, "countno");
}

}  // namespace gateway_sim

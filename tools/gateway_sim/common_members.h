// What every answer of the gateway carries, whatever the request was.
#pragma once

#include <string>

#include "gateway_sim/json_members.h"
#include "platform/clock.h"

namespace gateway_sim {

std::string DateText(const LocalTime& time);  // YYYYMMDD
std::string TimeText(const LocalTime& time);  // HHMMSS

// The channel, cashier and counter of the request back; our merchant and terminal; the
// date and time of now.
void AddCommonMembers(const RequestMembers& request, ReplyMembers* reply);

}  // namespace gateway_sim

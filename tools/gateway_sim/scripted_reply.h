// The answer of a kReply fault.
#pragma once

#include <string>

namespace gateway_sim {

// The given code and text with the members that any answer to the request carries, and
// its amount and references back; the bank is not asked.
std::string ScriptedReply(const std::string& requestText, const std::string& respCode,
                          const std::string& result);

}  // namespace gateway_sim

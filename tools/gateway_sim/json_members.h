// The gateway's messages are JSON objects whose members are all strings (GBK text).
#pragma once

#include <map>
#include <string>

namespace gateway_sim {

// A request as the bank reads it: members that are not strings count as absent, as the
// gateway accepts strings only.
class RequestMembers {
public:
    // False when the text is not a JSON object.
    bool Parse(const std::string& text);
    // The member's text, "" when absent.
    std::string Get(const std::string& key) const;
    bool Has(const std::string& key) const { return members_.count(key) != 0; }
    // A member of decimal digits only as a number, 0 otherwise ("transtype", "channelno").
    int Number(const std::string& key) const;

private:
    std::map<std::string, std::string> members_;
};

// A reply under construction; printed in the order in which the till reads the members.
class ReplyMembers {
public:
    void Set(const std::string& key, const std::string& value) { members_[key] = value; }
    // Copies a request member when the request has it.
    void Echo(const RequestMembers& request, const std::string& key);
    std::string Get(const std::string& key) const;
    // Compact JSON text.
    std::string Text() const;

private:
    std::map<std::string, std::string> members_;
};

}  // namespace gateway_sim

// Calls Abmcs as a host would, with a response buffer of the documented size plus a
// guard zone that must stay untouched.
#pragma once

#include <string>
#include <vector>

struct AbmcsAnswer {
    int status = 0;
    std::string response;
    std::vector<std::string> fields;
};

AbmcsAnswer CallAbmcs(const std::string& request);

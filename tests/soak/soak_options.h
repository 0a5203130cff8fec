// The kill loop's command line.
#pragma once

#include <cstdint>
#include <string>

namespace soak {

struct SoakOptions {
    int count = 400;    // payments at most
    int seconds = 600;  // no payment starts after this
    uint32_t seed = 1;  // of the kill plan
    int delayMs = 300;  // the gateway's pause before each answer
    std::string keep;   // folder to copy the test folder into at the end ("": none)
    bool help = false;
};

extern const char kSoakUsage[];

// False with the reason when a word is unknown or a value is missing or out of range.
bool ParseSoakOptions(int argc, char** argv, SoakOptions* options, std::string* error);

}  // namespace soak

#include "soak/soak_options.h"

#include <cerrno>
#include <cstdlib>

namespace soak {

const char kSoakUsage[] =
    "usage: kill_loop [--count N] [--seconds S] [--seed N] [--delay-ms MS] [--keep DIR]\n"
    "  Payments through mis-host with the pending journal on, each host killed at a moment\n"
    "  drawn from the seed (before its request, while the gateway holds the answer, just\n"
    "  after the answer, or not at all); then what became of each payment at the gateway.\n"
    "  --count N     payments at most (default 400)\n"
    "  --seconds S   no payment starts after S seconds (default 600)\n"
    "  --seed N      of the kill plan (default 1)\n"
    "  --delay-ms MS the gateway's pause before each answer (default 300)\n"
    "  --keep DIR    copy the test folder (library, log and host output of every run) into\n"
    "                DIR, which must not exist yet\n"
    "  Exit status: 0 the library lost no payment, 1 it lost one: told 00 and reversed, told\n"
    "  00 and never taken, or taken and neither told nor reversed before the library had\n"
    "  answered; 2 a wrong command line, 3 the loop could not start. Payments taken whose\n"
    "  host was killed after the library had answered are counted and listed apart: only\n"
    "  the host could have recorded that answer, and they leave the status at 0.\n";

namespace {

// A whole number from minimum to maximum, nothing else in the word.
bool ReadNumber(const char* text, long long minimum, long long maximum, long long* value) {
    // strtoll would itself skip leading spaces and accept a sign, so " 5" and "+5" are refused
    // here.
    if (text == nullptr || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    // strtoll reports overflow through errno and does not clear it on success, so an old error
    // would spoil a good number.
    errno = 0;
    const long long read = strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || read < minimum || read > maximum) return false;
    *value = read;
    return true;
}

}  // namespace

bool ParseSoakOptions(int argc, char** argv, SoakOptions* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            // Parsing goes on, so a wrong word after --help still fails.
            options->help = true;
            continue;
        }
        // Null when the option is the last word; ReadNumber and the --keep branch both refuse it.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long number = 0;
        bool read = true;
        if (word == "--count") {
            read = ReadNumber(value, 1, 1000000, &number);
            options->count = static_cast<int>(number);
        } else if (word == "--seconds") {
            read = ReadNumber(value, 1, 7LL * 86400, &number);
            options->seconds = static_cast<int>(number);
        } else if (word == "--seed") {
            // The upper limit keeps the cast below from cutting off bits of the seed.
            read = ReadNumber(value, 0, UINT32_MAX, &number);
            options->seed = static_cast<uint32_t>(number);
        } else if (word == "--delay-ms") {
            read = ReadNumber(value, 1, 60000, &number);
            options->delayMs = static_cast<int>(number);
        } else if (word == "--keep") {
            read = value != nullptr && *value != '\0';
            if (read) options->keep = value;
        } else {
            *error = "unknown word: " + word;
            return false;
        }
        if (!read) {
            *error = word + " needs " + (word == "--keep" ? "a folder" : "a whole number") +
                     (value != nullptr ? std::string(", not: ") + value : std::string());
            return false;
        }
        // Steps over the value just read; --help takes none and has already continued.
        ++i;
    }
    return true;
}

}  // namespace soak

// wan_till: a till that makes silent payments one after the other through the library as it
// is shipped (loaded by path, as a host loads it) and prints how long each whole Abmcs call
// took. The library reads its settings from its own folder, so the caller prepares that
// folder: the gateway, the link to it and TLS are all in its mis.ini. scripts/wan_bench.py
// runs it across a slow link and a quick one and turns the difference into round trips.
//
//   wan_till LIBRARY CALLS
//
// One line per call: "call N: MICROSECONDS us, returned STATUS, response CODE". Exit status
// 0 when every payment was answered "00", 1 when one was not, 2 when the library cannot be
// loaded or the command line is wrong.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "abmcs.h"
#include "platform/libraries.h"

namespace {

// A silent payment as the bench programs make it: channel 1, 10.00, a payment code.
constexpr char kRequest[] = "1|1000|OP1|||C1|SHOP1|281234567890123456|1|";

// The response code: the first field.
std::string CodeOf(const char* response) {
    const char* bar = strchr(response, '|');
    return bar == nullptr ? std::string(response) : std::string(response, bar);
}

}  // namespace

int main(int argc, char** argv) {
    const long calls = argc == 3 ? strtol(argv[2], nullptr, 10) : 0;
    if (calls <= 0) {
        fprintf(stderr, "usage: wan_till LIBRARY CALLS\n");
        return 2;
    }
    void* library = PlatformLoadLibraryAt(argv[1]);
    if (library == nullptr) {
        char reason[512] = {0};
        PlatformLibraryErrorText(argv[1], reason, sizeof reason);
        fprintf(stderr, "wan_till: cannot load %s: %s\n", argv[1], reason);
        return 2;
    }
    auto abmcs = reinterpret_cast<AbmcsProc>(PlatformLibrarySymbol(library, "Abmcs"));
    if (abmcs == nullptr) {
        fprintf(stderr, "wan_till: %s exports no Abmcs\n", argv[1]);
        PlatformFreeLibrary(library);
        return 2;
    }
    bool allApproved = true;
    for (long i = 1; i <= calls; ++i) {
        char response[ABMCS_RESPONSE_BUFFER_SIZE + 1] = {0};
        const auto start = std::chrono::steady_clock::now();
        const int status = abmcs(kRequest, response);
        const auto took = std::chrono::steady_clock::now() - start;
        const std::string code = CodeOf(response);
        allApproved = allApproved && status == 0 && code == "00";
        printf("call %ld: %lld us, returned %d, response %s\n", i,
               static_cast<long long>(
                   std::chrono::duration_cast<std::chrono::microseconds>(took).count()),
               status, code.c_str());
        fflush(stdout);
    }
    PlatformFreeLibrary(library);
    return allApproved ? 0 : 1;
}

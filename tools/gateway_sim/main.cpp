// gateway-sim: the stand-in gateway for integrators. One line per exchange on standard
// output; runs until a line "quit" on standard input, or until it is killed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "gateway_sim/gateway_sim.h"
#include "platform/platform.h"

namespace {

struct Options {
    long port = -1;
    int mode = -1;
    std::string script;
    std::string address = "127.0.0.1";
};

void Usage() {
    fprintf(stderr,
            "usage: gateway-sim --port P --mode 0|1 [--script FILE] [--address A]\n"
            "  listens on 127.0.0.1 unless --address says otherwise; port 0 takes a free one\n");
}

bool ReadOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        char* end = nullptr;
        if (strcmp(name, "--port") == 0) {
            options->port = strtol(value, &end, 10);
            if (*end != '\0' || options->port < 0 || options->port > 65535) return false;
        } else if (strcmp(name, "--mode") == 0) {
            if (strcmp(value, "0") != 0 && strcmp(value, "1") != 0) return false;
            options->mode = value[0] - '0';
        } else if (strcmp(name, "--script") == 0) {
            options->script = value;
        } else if (strcmp(name, "--address") == 0) {
            options->address = value;
        } else {
            return false;
        }
    }
    return options->port >= 0 && options->mode >= 0;
}

bool LoadScript(const std::string& path, gateway_sim::Simulator* simulator) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fprintf(stderr, "gateway-sim: cannot read %s\n", path.c_str());
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<gateway_sim::Fault> faults;
    int badLine = 0;
    if (!gateway_sim::ParseFaultScript(text.str(), &faults, &badLine)) {
        fprintf(stderr, "gateway-sim: %s line %d: not a fault\n", path.c_str(), badLine);
        return false;
    }
    for (const auto& fault : faults) simulator->QueueFault(fault);
    return true;
}

// The response code comes from the far side or a script; the line stays plain ASCII.
std::string Printable(const std::string& code) {
    if (code.empty()) return "-";
    std::string shown;
    for (char c : code) shown += (c > ' ' && c < 0x7F) ? c : '?';
    return shown;
}

void PrintExchange(const gateway_sim::Exchange& exchange, void*) {
    static std::mutex printing;
    std::lock_guard<std::mutex> lock(printing);
    LocalTime now;
    PlatformLocalTime(&now);
    printf("%02d:%02d:%02d %d %s\n", now.hour, now.minute, now.second, exchange.transType,
           Printable(exchange.respCode).c_str());
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ReadOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }
    gateway_sim::Simulator simulator(options.mode);
    if (!options.script.empty() && !LoadScript(options.script, &simulator)) return 2;
    simulator.SetExchangeListener(PrintExchange, nullptr);
    if (!simulator.Start(static_cast<uint16_t>(options.port), options.address.c_str())) {
        fprintf(stderr, "gateway-sim: cannot listen on %s:%ld\n", options.address.c_str(),
                options.port);
        return 1;
    }
    printf("gateway-sim listening on %s:%u, mode %d\n", options.address.c_str(),
           static_cast<unsigned>(simulator.Port()), options.mode);
    fflush(stdout);
    // Started in the background, standard input is often empty from the start; that is no
    // reason to end.
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit" || line == "quit\r") {
            simulator.Stop();
            return 0;
        }
    }
    for (;;) PlatformSleepMs(60 * 1000);
}

// gateway-sim: the stand-in gateway for integrators. One line per exchange on standard
// output; runs until a line "quit" on standard input, or until it is killed.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "gateway_sim/exchange_line.h"
#include "gateway_sim/gateway_sim.h"
#include "gateway_sim/script_file.h"
#include "gateway_sim/sim_options.h"
#include "platform/clock.h"
#include "platform/server_socket.h"
#include "platform/socket.h"
#include "platform/text_encoding.h"

namespace {

const char kHelp[] =
    "usage: gateway-sim --port P --mode 0|1 [--script FILE] [--address A]\n"
    "                   [--tls CERT KEY [--tls-client-ca FILE] [--tls-max-version 1.2|1.3]\n"
    "                    [--tls-renegotiate]]\n"
    "\n"
    "A stand-in for the bank's payment gateway: it keeps the day's orders and answers\n"
    "like the gateway, or fails on purpose as a script of faults says.\n"
    "\n"
    "  --port P       the TCP port; 0 takes a free one (the first line says which)\n"
    "  --mode 0|1     the framing of every message, as MISMODE in mis.ini:\n"
    "                   0: six ASCII digits of length, then the JSON body\n"
    "                   1: two bytes of length, big-endian, then the body; requests\n"
    "                      carry \"HQ\" between the length and the body\n"
    "  --script FILE  faults for the next requests, one a line, in order; requests\n"
    "                 beyond the script get bank answers. Lines starting with # are\n"
    "                 comments. UTF-8 texts are sent as GBK. The words:\n"
    "                   bank               a bank answer\n"
    "                   delay MS           the bank answer after MS milliseconds\n"
    "                   never-answer       read the request, keep the line open, say nothing\n"
    "                   close              read the request, close without an answer\n"
    "                   reset              read the request, reset the connection\n"
    "                   header-only        a length header and no body\n"
    "                   short-body         fewer body bytes than the header announces\n"
    "                   not-json           a framed body that is not JSON\n"
    "                   oversized          a header announcing 5000 bytes\n"
    "                   reply CODE [TEXT]  answer the response code CODE with TEXT\n"
    "                   raw [BODY]         exactly BODY, framed (none: a header of 0)\n"
    "                   drip [MS]          the answer one byte every MS ms (default 10)\n"
    "                   segments           the answer in 1-byte sends back to back\n"
    "                   close-after N      the first N bytes of the answer, then close\n"
    "                   length-above K     a header announcing K bytes more than sent\n"
    "                   length-below K     a header announcing K bytes fewer than sent\n"
    "                   wrong-header       the answer framed in the other mode\n"
    "                   two-frames         the answer and a second one (code 96) at once\n"
    "  --address A    the dotted IPv4 address to listen on (default 127.0.0.1)\n"
    "  --tls CERT KEY every connection over TLS (1.2 or later), with the certificate\n"
    "                 chain CERT (PEM, the server's first) and its key KEY (PEM); the\n"
    "                 framings and faults stay the same inside it (close sends\n"
    "                 close_notify, reset does not). Not available on Windows.\n"
    "  --tls-client-ca FILE\n"
    "                 ask every client for its certificate and refuse a client\n"
    "                 without one, or with one that no CA in FILE (PEM) issued, in\n"
    "                 the handshake; the exchange line names the certificate's\n"
    "                 subject (\"client CN=...\"). For tills that prove who they are.\n"
    "  --tls-max-version 1.2|1.3\n"
    "                 the highest TLS version offered (default 1.3): 1.2 stands in for\n"
    "                 a gateway, or a till, that knows no later version\n"
    "  --tls-renegotiate\n"
    "                 a test aid: after reading each request and before answering,\n"
    "                 ask the client for a new handshake (secure renegotiation), and\n"
    "                 answer once it is done, as gateways do that ask for a client\n"
    "                 certificate only then; a client that refuses gets no answer.\n"
    "                 TLS 1.2 only (TLS 1.3 has no renegotiation)\n"
    "\n"
    "Each exchange prints the time, the host's transaction code and the gateway's\n"
    "transtype (\"host 9 gateway 8\" is a query) and the response code. A line \"quit\" on\n"
    "standard input ends the program. Exit status 2: a wrong command line or script, or\n"
    "TLS files it cannot use (or --tls where there is none); 1: it cannot listen.\n";

// The simulator calls its listener outside its own lock, so several connection threads can be here
// at once. The mutex covers the reading of the clock as well as the printing, which keeps each
// line whole and the times in the order of the lines.
void PrintExchange(const gateway_sim::Exchange& exchange, void*) {
    static std::mutex printing;
    std::lock_guard<std::mutex> lock(printing);
    LocalTime now;
    PlatformLocalTime(&now);
    printf("%s\n", gateway_sim::ExchangeLine(exchange, now).c_str());
    // Standard output to a pipe or file is buffered in blocks; without the flush a reader there
    // would see exchanges late.
    fflush(stdout);
}

// The socket error that a port in use gives on this system, found by trying it: a second
// listener on the port of a first.
int PortInUseError(const char* address) {
    uint16_t port = 0;
    const SocketHandle first = PlatformTcpListen(address, 0, &port);
    if (first == kInvalidSocket) return 0;
    const SocketHandle second = PlatformTcpListen(address, port, nullptr);
    // Read before the sockets are closed, as closing one may replace the last error.
    const int error = second == kInvalidSocket ? PlatformSocketLastError() : 0;
    if (second != kInvalidSocket) PlatformSocketClose(second);
    PlatformSocketClose(first);
    return error;
}

// Has to run straight after the failed Start, as it relies on the last socket error still being
// the one from listening.
void ExplainListenFailure(const gateway_sim::Options& options) {
    const int error = PlatformSocketLastError();
    char text[256] = {0};
    // The text is fetched before PortInUseError runs, because the trial there makes socket calls
    // of its own and changes the last error.
    PlatformSocketErrorText(text, sizeof text);
    // Without the test for 0, a missing error code would match a trial that learned nothing and be
    // reported as a port in use.
    if (error != 0 && error == PortInUseError(options.address.c_str())) {
        fprintf(stderr, "gateway-sim: port %ld is in use\n", options.port);
        return;
    }
    // Room for three UTF-8 bytes for each GBK byte: 768 for the 256 of text.
    std::vector<char> shown(sizeof text * 3);
    PlatformGbkToUtf8(text, shown.data(), shown.size());
    fprintf(stderr, "gateway-sim: cannot listen on %s:%ld: %s\n", options.address.c_str(),
            options.port, shown.data());
}

}  // namespace

int main(int argc, char** argv) {
    gateway_sim::Options options;
    std::string error;
    if (!gateway_sim::ReadOptions(std::vector<std::string>(argv + 1, argv + argc), &options,
                                  &error)) {
        fprintf(stderr, "gateway-sim: %s\n(gateway-sim --help tells more)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        printf("%s", kHelp);
        return 0;
    }
    gateway_sim::Simulator simulator(options.mode);
    if (!options.script.empty()) {
        std::vector<gateway_sim::Fault> faults;
        if (!gateway_sim::LoadFaultScript(options.script, &faults, &error)) {
            fprintf(stderr, "gateway-sim: %s\n", error.c_str());
            return 2;
        }
        for (const auto& fault : faults) simulator.QueueFault(fault);
    }
    gateway_sim::TlsSettings tls;
    tls.clientCaFile = options.tlsClientCa;
    tls.maxVersion = options.tlsMaxVersion;
    tls.renegotiate = options.tlsRenegotiate;
    if (!options.tlsCert.empty() &&
        !simulator.UseTls(options.tlsCert, options.tlsKey, tls, &error)) {
        fprintf(stderr, "gateway-sim: %s\n", error.c_str());
        return 2;
    }
    simulator.SetExchangeListener(PrintExchange, nullptr);
    if (!simulator.Start(static_cast<uint16_t>(options.port), options.address.c_str())) {
        ExplainListenFailure(options);
        return 1;
    }
    printf("gateway-sim listening on %s:%u, mode %d%s\n", options.address.c_str(),
           static_cast<unsigned>(simulator.Port()), options.mode,
           options.tlsCert.empty() ? "" : ", TLS");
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

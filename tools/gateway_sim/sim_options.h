// The command line of the gateway-sim program.
#pragma once

#include <string>
#include <vector>

namespace gateway_sim {

struct Options {
    long port = -1;
    int mode = -1;
    std::string script;
    std::string address = "127.0.0.1";
    std::string tlsCert;  // both set: TLS with this certificate chain and key
    std::string tlsKey;
    // With --tls only: what the TLS server asks of its clients.
    std::string tlsClientCa;  // --tls-client-ca FILE
    int tlsMaxVersion = 0;    // --tls-max-version 1.2 (12) or 1.3 (0)
    bool tlsRenegotiate = false;
    bool help = false;
};

// Reads the words after the program's name. False with what is wrong in *error ("unknown
// option --prot", "--port needs a value"); --help ends the reading with options->help set.
bool ReadOptions(const std::vector<std::string>& words, Options* options, std::string* error);

// Four decimal numbers from 0 to 255 with dots between them and nothing else. Leading zeros
// are refused: the system would read "010" as octal 8.
bool IsDottedIpv4(const std::string& text);

}  // namespace gateway_sim

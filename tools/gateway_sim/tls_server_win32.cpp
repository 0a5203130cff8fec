#include "gateway_sim/tls_server.h"

namespace gateway_sim {

// The system's TLS serves the library as a client only; the simulator ships no crypto of
// its own, so a TLS gateway on Windows is the native build's or a real one.
std::unique_ptr<TlsServer> LoadTlsServer(const std::string&, const std::string&, const TlsSettings&,
                                         std::string* error) {
    *error = "TLS is not available on this system (the simulator serves TLS on Linux only)";
    return nullptr;
}

}  // namespace gateway_sim

/*
 * Provides a loopback port on which connects are refused, by binding a socket and never listening
 * on it.
 */
#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "platform/socket.h"
#include "support/test_folder.h"

namespace {

// Bound, never listening, never closed: the port stays refused for the process's life.
uint16_t BindHeldPort() {
    PlatformSocketsStartup();
    const auto held = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname then reports.
    address.sin_port = 0;
    if (bind(held, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 0;
    socklen_t length = sizeof address;
    if (getsockname(held, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

}  // namespace

uint16_t ClosedLoopbackPort() {
    // Bound on the first call only; later calls return the same port, or the same 0 if binding
    // failed.
    static const uint16_t port = BindHeldPort();
    return port;
}

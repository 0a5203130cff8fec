// Windows Sockets, server side.
#include <winsock2.h>
#include <windows.h>

#include "platform/server_socket.h"

namespace {
SOCKET AsSocket(SocketHandle socket) {
    return static_cast<SOCKET>(socket);
}

sockaddr_in Address(const char* dottedIp, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(dottedIp);
    return address;
}
}  // namespace

SocketHandle PlatformTcpListen(const char* dottedIp, uint16_t port, uint16_t* boundPort) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return kInvalidSocket;
    sockaddr_in address = Address(dottedIp, port);
    int length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(s);
        return kInvalidSocket;
    }
    if (boundPort != nullptr) *boundPort = ntohs(address.sin_port);
    return static_cast<SocketHandle>(s);
}

bool PlatformSocketWaitReadable(SocketHandle socket, unsigned milliseconds) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(AsSocket(socket), &readable);
    timeval timeout{static_cast<long>(milliseconds / 1000),
                    static_cast<long>(milliseconds % 1000) * 1000};
    return select(0, &readable, nullptr, nullptr, &timeout) > 0;
}

SocketHandle PlatformSocketAccept(SocketHandle listener) {
    const SOCKET s = accept(AsSocket(listener), nullptr, nullptr);
    return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s);
}

// Windows Sockets, server side.
#include <winsock2.h>
#include <windows.h>

#include "platform/server_socket.h"
#include "platform/win32/socket_util_win32.h"

SocketHandle PlatformTcpListen(const char* dottedIp, uint16_t port, uint16_t* boundPort) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return kInvalidSocket;
    NotInherited(s);
    sockaddr_in address = Address(dottedIp, port);
    int length = sizeof address;
    // getsockname has to come after bind: for port 0 the system picks a free port, and only then
    // does address hold it. At most about 16 connections wait for their accept.
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(s);
        return kInvalidSocket;
    }
    if (boundPort != nullptr) *boundPort = ntohs(address.sin_port);
    return static_cast<SocketHandle>(s);
}

// False stands for a timeout as well as for an error. A listener becomes readable when a
// connection waits for PlatformSocketAccept.
bool PlatformSocketWaitReadable(SocketHandle socket, unsigned milliseconds) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(AsSocket(socket), &readable);
    // 1500 ms become 1 s and 500000 microseconds.
    timeval timeout{static_cast<long>(milliseconds / 1000),
                    static_cast<long>(milliseconds % 1000) * 1000};
    return select(0, &readable, nullptr, nullptr, &timeout) > 0;
}

// Waits while no connection is pending. A failed accept comes out as kInvalidSocket through
// NotInherited.
SocketHandle PlatformSocketAccept(SocketHandle listener) {
    return NotInherited(accept(AsSocket(listener), nullptr, nullptr));
}

// What the two Windows socket files share: the handle's type and an IPv4 address.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "platform/socket.h"

inline SOCKET AsSocket(SocketHandle socket) {
    return static_cast<SOCKET>(socket);
}

// Every socket stays out of the programs that the host starts, as every file of the library
// does: a child must not hold the gateway's connection (or a port) open after the library
// closed it. A socket whose flag cannot be cleared still works.
inline SocketHandle NotInherited(SOCKET s) {
    if (s == INVALID_SOCKET) return kInvalidSocket;
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<SocketHandle>(s);
}

inline sockaddr_in Address(const char* dottedIp, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(dottedIp);
    return address;
}

// Windows Sockets.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/win32/socket_util_win32.h"

SocketHandle PlatformTcpSocket() {
    return NotInherited(socket(AF_INET, SOCK_STREAM, 0));
}

bool PlatformSocketConnect(SocketHandle socket, const char* dottedIp, uint16_t port) {
    sockaddr_in address = Address(dottedIp, port);
    if (address.sin_addr.s_addr == INADDR_NONE) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    return connect(AsSocket(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

long PlatformSocketSend(SocketHandle socket, const void* data, size_t size) {
    const int sent =
        send(AsSocket(socket), static_cast<const char*>(data), static_cast<int>(size), 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

bool PlatformSocketSetReceiveTimeout(SocketHandle socket, unsigned milliseconds) {
    const DWORD timeout = milliseconds;
    return setsockopt(AsSocket(socket), SOL_SOCKET, SO_RCVTIMEO,
                      reinterpret_cast<const char*>(&timeout), sizeof timeout) == 0;
}

long PlatformSocketReceive(SocketHandle socket, void* buffer, size_t size) {
    const int got = recv(AsSocket(socket), static_cast<char*>(buffer), static_cast<int>(size), 0);
    return got == SOCKET_ERROR ? -1 : got;
}

void PlatformSocketClose(SocketHandle socket) {
    if (socket != kInvalidSocket) closesocket(AsSocket(socket));
}

void PlatformSocketAbort(SocketHandle socket) {
    if (socket == kInvalidSocket) return;
    linger reset{};
    reset.l_onoff = 1;
    reset.l_linger = 0;
    setsockopt(AsSocket(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
               sizeof reset);
    closesocket(AsSocket(socket));
}

bool PlatformSocketSetNoDelay(SocketHandle socket) {
    const BOOL on = TRUE;
    return setsockopt(AsSocket(socket), IPPROTO_TCP, TCP_NODELAY,
                      reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

int PlatformSocketLastError() {
    return WSAGetLastError();
}

bool PlatformSocketLastWasTimeout() {
    return WSAGetLastError() == WSAETIMEDOUT;
}

void PlatformSocketErrorText(char* out, size_t size) {
    if (size == 0) return;
    const int error = WSAGetLastError();
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, out, static_cast<DWORD>(size), nullptr);
    if (length == 0) {
        snprintf(out, size, "error %d", error);
        return;
    }
    // The system's texts end in a line break, which would split the log line.
    for (DWORD i = length; i > 0 && (out[i - 1] == '\r' || out[i - 1] == '\n'); --i)
        out[i - 1] = '\0';
}

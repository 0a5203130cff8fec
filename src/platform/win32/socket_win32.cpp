// Windows Sockets.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>

#include "platform/seams.h"
#include "platform/socket.h"
#include "platform/win32/socket_util_win32.h"

int PlatformSocketsStartup() {
    const PlatformSeams* seams = ActiveSeams();
    if (seams != nullptr && seams->socketsStartupError != 0) return seams->socketsStartupError;
    // Each successful WSAStartup needs its WSACleanup; the library keeps one for the life
    // of the process, so start only once.
    static bool started = false;
    if (started) return 0;
    WSADATA data;
    int error = WSAStartup(MAKEWORD(2, 2), &data);
    if (error == 0) started = true;
    return error;
}

SocketHandle PlatformTcpSocket() {
    return NotInherited(socket(AF_INET, SOCK_STREAM, 0));
}

namespace {
// Waits for the connect in progress for the time given; then takes its end.
ConnectResult AwaitConnect(SOCKET s, unsigned milliseconds) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    // Windows reports a failed connect in the exception set, not among the writable sockets.
    // Without this set a refused connection would pass for a timeout.
    FD_SET(s, &failed);
    timeval timeout{static_cast<long>(milliseconds / 1000),
                    static_cast<long>(milliseconds % 1000) * 1000};
    const int ready = select(0, nullptr, &writable, &failed, &timeout);
    if (ready == SOCKET_ERROR) return kConnectFailed;
    if (ready == 0) {
        // A timeout of select leaves no error code, so one is set for PlatformSocketLastWasTimeout
        // and the error text.
        WSASetLastError(WSAETIMEDOUT);
        return kConnectTimedOut;
    }
    if (!FD_ISSET(s, &failed)) return kConnectOk;
    int error = 0;
    int length = sizeof error;
    // SO_ERROR holds the reason of the failed connect, which select does not report. Should it be
    // 0, a refused connection is assumed, so that a failure never comes with the error code 0.
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    WSASetLastError(error != 0 ? error : WSAECONNREFUSED);
    return kConnectFailed;
}
}  // namespace

ConnectResult PlatformSocketConnect(SocketHandle socket, const char* dottedIp, uint16_t port,
                                    unsigned milliseconds) {
    sockaddr_in address = Address(dottedIp, port);
    if (address.sin_addr.s_addr == INADDR_NONE) {
        WSASetLastError(WSAEINVAL);
        return kConnectFailed;
    }
    // A blocking connect would wait as long as the system likes: about 21 s on Windows, and
    // minutes under Wine, for a peer that drops the connection request, as a full accept
    // queue does.
    const SOCKET s = AsSocket(socket);
    u_long nonBlocking = 1;
    // Non-blocking for the connect only. connect then returns at once with WSAEWOULDBLOCK while
    // the attempt goes on, and AwaitConnect limits the wait; any other error is final.
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return kConnectFailed;
    ConnectResult result = kConnectOk;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        result =
            WSAGetLastError() == WSAEWOULDBLOCK ? AwaitConnect(s, milliseconds) : kConnectFailed;
    }
    // Kept across the next ioctlsocket, which may change the error that the caller is about to
    // read.
    const int error = WSAGetLastError();
    u_long blocking = 0;
    // The later sends and receives count on a blocking socket, so a connection that cannot be
    // switched back is given up as failed, with the error of ioctlsocket. The socket is not closed
    // on any failure here; that is left to the caller.
    if (ioctlsocket(s, FIONBIO, &blocking) != 0 && result == kConnectOk) return kConnectFailed;
    WSASetLastError(error);
    return result;
}

bool PlatformResolveIpv4(const char* hostName, char* dotted, size_t size, char* why,
                         size_t whySize) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(hostName, nullptr, &hints, &found);
    if (error != 0 || found == nullptr) {
        WSASetLastError(error != 0 ? error : WSAHOST_NOT_FOUND);
        PlatformSocketErrorText(why, whySize);
        if (found != nullptr) freeaddrinfo(found);
        return false;
    }
    // By its bytes: inet_ntop is newer than the systems the DLL runs on.
    const auto* bytes = reinterpret_cast<const unsigned char*>(
        &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr);
    snprintf(dotted, size, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    freeaddrinfo(found);
    return true;
}

long PlatformSocketSend(SocketHandle socket, const void* data, size_t size) {
    const int sent =
        send(AsSocket(socket), static_cast<const char*>(data), static_cast<int>(size), 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

// Winsock takes this timeout as a DWORD of milliseconds, not as a timeval, and 0 means to wait
// without end. A receive that runs out of time returns -1, and PlatformSocketLastWasTimeout then
// tells it from other errors.
bool PlatformSocketSetReceiveTimeout(SocketHandle socket, unsigned milliseconds) {
    const DWORD timeout = milliseconds;
    return setsockopt(AsSocket(socket), SOL_SOCKET, SO_RCVTIMEO,
                      reinterpret_cast<const char*>(&timeout), sizeof timeout) == 0;
}

// For a buffer with room, 0 means that the peer has closed its side in order; only -1 is an error.
long PlatformSocketReceive(SocketHandle socket, void* buffer, size_t size) {
    const int got = recv(AsSocket(socket), static_cast<char*>(buffer), static_cast<int>(size), 0);
    return got == SOCKET_ERROR ? -1 : got;
}

void PlatformSocketClose(SocketHandle socket) {
    if (socket != kInvalidSocket) closesocket(AsSocket(socket));
}

void PlatformSocketAbort(SocketHandle socket) {
    if (socket == kInvalidSocket) return;
    // Lingering switched on with a time of 0 makes closesocket discard unsent data and reset the
    // connection, where PlatformSocketClose ends it in order.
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

// Winsock keeps the error per thread, so it has to be read on the thread that failed and before
// its next socket call.
int PlatformSocketLastError() {
    return WSAGetLastError();
}

bool PlatformSocketLastWasTimeout() {
    return WSAGetLastError() == WSAETIMEDOUT;
}

void PlatformSocketErrorText(char* out, size_t size) {
    if (size == 0) return;
    const int error = WSAGetLastError();
    // Returns 0 when the code has no text or the text does not fit into out; the bare number is
    // then written instead.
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

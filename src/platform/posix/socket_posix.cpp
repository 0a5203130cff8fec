// POSIX sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {
int AsFd(SocketHandle socket) {
    return static_cast<int>(socket);
}
}  // namespace

SocketHandle PlatformTcpSocket() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    return fd < 0 ? kInvalidSocket : fd;
}

bool PlatformSocketConnect(SocketHandle socket, const char* dottedIp, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(dottedIp);
    if (address.sin_addr.s_addr == INADDR_NONE) {
        errno = EINVAL;
        return false;
    }
    return connect(AsFd(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// MSG_NOSIGNAL: a gateway that closes early gives EPIPE, never SIGPIPE, so the host's own
// signal dispositions stay as the host set them.
long PlatformSocketSend(SocketHandle socket, const void* data, size_t size) {
    return static_cast<long>(send(AsFd(socket), data, size, MSG_NOSIGNAL));
}

bool PlatformSocketSetReceiveTimeout(SocketHandle socket, unsigned milliseconds) {
    timeval timeout{};
    timeout.tv_sec = milliseconds / 1000;
    timeout.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    return setsockopt(AsFd(socket), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0;
}

long PlatformSocketReceive(SocketHandle socket, void* buffer, size_t size) {
    ssize_t got;
    do {
        got = recv(AsFd(socket), buffer, size, 0);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<long>(got);
}

void PlatformSocketClose(SocketHandle socket) {
    if (socket != kInvalidSocket) close(AsFd(socket));
}

int PlatformSocketLastError() {
    return errno;
}

void PlatformSocketErrorText(char* out, size_t size) {
    if (size > 0) snprintf(out, size, "%s", strerror(errno));
}

SocketHandle PlatformTcpListen(const char* dottedIp, uint16_t port, uint16_t* boundPort) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return kInvalidSocket;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(dottedIp);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return kInvalidSocket;
    }
    if (boundPort != nullptr) *boundPort = ntohs(address.sin_port);
    return fd;
}

bool PlatformSocketWaitReadable(SocketHandle socket, unsigned milliseconds) {
    pollfd entry{AsFd(socket), POLLIN, 0};
    return poll(&entry, 1, static_cast<int>(milliseconds)) > 0;
}

SocketHandle PlatformSocketAccept(SocketHandle listener) {
    const int fd = accept(AsFd(listener), nullptr, nullptr);
    return fd < 0 ? kInvalidSocket : fd;
}

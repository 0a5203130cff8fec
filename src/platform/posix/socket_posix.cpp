// POSIX sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/seams.h"
#include "platform/socket.h"

namespace {
int AsFd(SocketHandle socket) {
    return static_cast<int>(socket);
}
}  // namespace

int PlatformSocketsStartup() {
    const PlatformSeams* seams = ActiveSeams();
    return seams != nullptr ? seams->socketsStartupError : 0;
}

// Every socket is closed on exec, as every file of the library is: a program that the host
// starts must not hold the gateway's connection (or a port) open after the library closed it.
SocketHandle PlatformTcpSocket() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd < 0 ? kInvalidSocket : fd;
}

namespace {
long long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for the connect in progress until the deadline, across signals; then takes its end.
ConnectResult AwaitConnect(int fd, long long deadline) {
    for (;;) {
        const long long left = deadline - NowMs();
        if (left <= 0) {
            errno = ETIMEDOUT;
            return kConnectTimedOut;
        }
        pollfd writable{fd, POLLOUT, 0};
        const int ready = poll(&writable, 1, static_cast<int>(left < INT_MAX ? left : INT_MAX));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return kConnectFailed;
        if (ready == 0) continue;  // the deadline is checked above
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return kConnectFailed;
        errno = error;
        return error == 0 ? kConnectOk : kConnectFailed;
    }
}
}  // namespace

ConnectResult PlatformSocketConnect(SocketHandle socket, const char* dottedIp, uint16_t port,
                                    unsigned milliseconds) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(dottedIp);
    if (address.sin_addr.s_addr == INADDR_NONE) {
        errno = EINVAL;
        return kConnectFailed;
    }
    const long long deadline = NowMs() + milliseconds;
    // A blocking connect would wait as long as the system likes: minutes for a peer that
    // drops the connection request, as a full accept queue does.
    const int fd = AsFd(socket);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return kConnectFailed;
    ConnectResult result = kConnectOk;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        result = errno == EINPROGRESS ? AwaitConnect(fd, deadline) : kConnectFailed;
    }
    const int error = errno;
    if (fcntl(fd, F_SETFL, flags) != 0 && result == kConnectOk) return kConnectFailed;
    errno = error;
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
        snprintf(why, whySize, "%s", error == EAI_SYSTEM ? strerror(errno) : gai_strerror(error));
        if (found != nullptr) freeaddrinfo(found);
        return false;
    }
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool written =
        inet_ntop(AF_INET, &address->sin_addr, dotted, static_cast<socklen_t>(size)) != nullptr;
    freeaddrinfo(found);
    if (!written) snprintf(why, whySize, "%s", strerror(errno));
    return written;
}

// MSG_NOSIGNAL: a gateway that closes early gives EPIPE, never SIGPIPE, so the host's own
// signal dispositions stay as the host set them.
// The whole block, across signals and partial writes; the bytes sent, or -1.
long PlatformSocketSend(SocketHandle socket, const void* data, size_t size) {
    const char* next = static_cast<const char*>(data);
    size_t sent = 0;
    while (sent < size) {
        const ssize_t now = send(AsFd(socket), next + sent, size - sent, MSG_NOSIGNAL);
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) return sent > 0 ? static_cast<long>(sent) : -1;
        sent += static_cast<size_t>(now);
    }
    return static_cast<long>(sent);
}

bool PlatformSocketSetReceiveTimeout(SocketHandle socket, unsigned milliseconds) {
    timeval timeout{};
    timeout.tv_sec = milliseconds / 1000;
    timeout.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    return setsockopt(AsFd(socket), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0;
}

namespace {
// The socket's receive time-out in milliseconds; -1 for none.
long long ReceiveTimeoutMs(int fd) {
    timeval timeout{};
    socklen_t length = sizeof timeout;
    if (getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length) != 0) return -1;
    const long long ms = static_cast<long long>(timeout.tv_sec) * 1000 + timeout.tv_usec / 1000;
    return ms > 0 ? ms : -1;
}
}  // namespace

// Ends within the socket's receive time-out counted from the call, whatever signals
// arrive: every wait after an interruption gets only the time that is left.
long PlatformSocketReceive(SocketHandle socket, void* buffer, size_t size) {
    const int fd = AsFd(socket);
    const long long timeout = ReceiveTimeoutMs(fd);
    const long long deadline = timeout < 0 ? -1 : NowMs() + timeout;
    for (;;) {
        int wait = -1;
        if (deadline >= 0) {
            const long long left = deadline - NowMs();
            if (left <= 0) {
                errno = EAGAIN;
                return -1;
            }
            wait = static_cast<int>(left);
        }
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return -1;
        if (ready == 0) {
            errno = EAGAIN;
            return -1;
        }
        const ssize_t got = recv(fd, buffer, size, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return got < 0 ? -1 : static_cast<long>(got);
    }
}

void PlatformSocketClose(SocketHandle socket) {
    if (socket != kInvalidSocket) close(AsFd(socket));
}

void PlatformSocketAbort(SocketHandle socket) {
    if (socket == kInvalidSocket) return;
    const linger reset{1, 0};
    setsockopt(AsFd(socket), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(AsFd(socket));
}

bool PlatformSocketSetNoDelay(SocketHandle socket) {
    const int on = 1;
    return setsockopt(AsFd(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

int PlatformSocketLastError() {
    return errno;
}

bool PlatformSocketLastWasTimeout() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

void PlatformSocketErrorText(char* out, size_t size) {
    if (size > 0) snprintf(out, size, "%s", strerror(errno));
}

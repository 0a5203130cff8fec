// POSIX server sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/server_socket.h"

namespace {
int AsFd(SocketHandle socket) {
    return static_cast<int>(socket);
}
}  // namespace

// With port 0 the system picks a free port; getsockname overwrites address with the real one,
// which boundPort then receives in host order.
SocketHandle PlatformTcpListen(const char* dottedIp, uint16_t port, uint16_t* boundPort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kInvalidSocket;
    const int on = 1;
    // Lets a restarted listener bind while old connections on the port are still in TIME_WAIT.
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

// False covers both a time-out (0) and a failed or interrupted poll (-1), so the caller cannot
// tell them apart.
bool PlatformSocketWaitReadable(SocketHandle socket, unsigned milliseconds) {
    pollfd entry{AsFd(socket), POLLIN, 0};
    return poll(&entry, 1, static_cast<int>(milliseconds)) > 0;
}

SocketHandle PlatformSocketAccept(SocketHandle listener) {
    // An accepted socket does not inherit close-on-exec from the listener, so it is asked for
    // again.
    const int fd = accept4(AsFd(listener), nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? kInvalidSocket : fd;
}

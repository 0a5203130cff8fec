/*
 * Fills the accept queue of a loopback listener with the test's own connections, using Winsock.
 * The constructor opens clients until one connect is still pending after 500 ms, which sets full_;
 * clients_ keeps them open, and so the queue occupied, until the destructor. Received accepts what
 * was queued and collects its bytes.
 */
#include <winsock2.h>

#include "support/full_queue_port.h"

namespace {

enum class Probe { kMade, kRefused, kWaiting };

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A connect of its own, so that the queue is filled whatever the library's connect does.
Probe Connect(SOCKET s, uint16_t port, long waitMs) {
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    const sockaddr_in address = Loopback(port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return Probe::kMade;
    }
    // A non-blocking connect under way reports WSAEWOULDBLOCK here; other errors count as refused.
    if (WSAGetLastError() != WSAEWOULDBLOCK) return Probe::kRefused;
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    // Winsock reports a failed connect in the exception set and a made one in the write set, so
    // both are watched.
    FD_SET(s, &failed);
    // Split into seconds and microseconds: 500 ms gives 0 and 500000.
    timeval timeout{waitMs / 1000, (waitMs % 1000) * 1000};
    if (select(0, nullptr, &writable, &failed, &timeout) <= 0) return Probe::kWaiting;
    return FD_ISSET(s, &failed) ? Probe::kRefused : Probe::kMade;
}

}  // namespace

FullQueuePort::FullQueuePort() {
    WSADATA data;
    // Balanced by WSACleanup in the destructor, which comes after the sockets are closed.
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    listener_ = static_cast<intptr_t>(listener);
    sockaddr_in address = Loopback(0);
    int length = sizeof address;
    // A backlog of 0 leaves the smallest queue the system keeps.
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 0) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
    // At most 64 attempts; if all of them connect, full_ stays false.
    for (int i = 0; i < 64; ++i) {
        const SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
        clients_.push_back(static_cast<intptr_t>(client));
        const Probe probe = Connect(client, port_, 500);
        if (probe == Probe::kRefused) return;
        if (probe == Probe::kWaiting) {
            full_ = true;
            return;
        }
    }
}

FullQueuePort::~FullQueuePort() {
    for (const intptr_t client : clients_) closesocket(static_cast<SOCKET>(client));
    closesocket(static_cast<SOCKET>(listener_));
    WSACleanup();
}

std::string FullQueuePort::Received() {
    const SOCKET listener = static_cast<SOCKET>(listener_);
    u_long nonBlocking = 1;
    // Makes accept fail on an empty queue instead of blocking, which ends the loop.
    ioctlsocket(listener, FIONBIO, &nonBlocking);
    std::string received;
    for (SOCKET peer; (peer = accept(listener, nullptr, nullptr)) != INVALID_SOCKET;) {
        for (;;) {
            // select overwrites the set, so it is filled anew for each round.
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(peer, &readable);
            timeval wait{0, 200 * 1000};
            // The clients remain open, so 200 ms without data counts as the end.
            if (select(0, &readable, nullptr, nullptr, &wait) <= 0) break;
            char buffer[4096];
            const int got = recv(peer, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            received.append(buffer, static_cast<size_t>(got));
        }
        closesocket(peer);
    }
    return received;
}

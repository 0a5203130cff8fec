/*
 * Fills the accept queue of a loopback listener with the test's own connections. The constructor
 * opens clients until one connect is left waiting, which sets full_; the clients stay open in
 * clients_ until the destructor, because they are what occupies the queue. Received then drains
 * the queue to show what was sent.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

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
Probe Connect(int fd, uint16_t port, int waitMs) {
    // Non-blocking, so that poll and not the system's long connect timeout limits the wait.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const sockaddr_in address = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return Probe::kMade;
    }
    if (errno != EINPROGRESS) return Probe::kRefused;
    pollfd writable{fd, POLLOUT, 0};
    // Nothing within waitMs means the request got no answer, the sign of a full queue.
    if (poll(&writable, 1, waitMs) <= 0) return Probe::kWaiting;
    int error = 0;
    socklen_t length = sizeof error;
    // A socket also turns writable when its connect fails; SO_ERROR tells the two apart.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error == 0 ? Probe::kMade : Probe::kRefused;
}

}  // namespace

FullQueuePort::FullQueuePort() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    listener_ = listener;
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    // A backlog of 0 leaves the smallest queue the system keeps.
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 0) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
    // The limit ends the loop if the queue never fills; full_ then stays false.
    for (int i = 0; i < 64; ++i) {
        const int client = socket(AF_INET, SOCK_STREAM, 0);
        clients_.push_back(client);
        const Probe probe = Connect(client, port_, 500);
        if (probe == Probe::kRefused) return;
        if (probe == Probe::kWaiting) {
            full_ = true;
            return;
        }
    }
}

FullQueuePort::~FullQueuePort() {
    for (const intptr_t client : clients_) close(static_cast<int>(client));
    close(static_cast<int>(listener_));
}

std::string FullQueuePort::Received() {
    const int listener = static_cast<int>(listener_);
    // With a non-blocking listener, accept fails once the queue is empty, which ends the loop
    // below.
    fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
    std::string received;
    for (int peer; (peer = accept(listener, nullptr, nullptr)) >= 0;) {
        pollfd readable{peer, POLLIN, 0};
        char buffer[4096];
        // The clients are still open, so the end of their data shows only as 200 ms of silence.
        while (poll(&readable, 1, 200) > 0) {
            const ssize_t got = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) break;
            received.append(buffer, static_cast<size_t>(got));
        }
        close(peer);
    }
    return received;
}

// Client sockets: IPv4 stream connections to the gateway (the listening side is
// server_socket.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Starts the system's sockets (once per process on Windows); 0 or the system's error.
int PlatformSocketsStartup();

using SocketHandle = intptr_t;
constexpr SocketHandle kInvalidSocket = -1;

// An IPv4 stream socket, or kInvalidSocket.
SocketHandle PlatformTcpSocket();
enum ConnectResult { kConnectOk, kConnectFailed, kConnectTimedOut };
// Connects to a dotted-decimal IPv4 address (no host names are resolved), waiting at most
// `milliseconds` for the peer to complete it, whatever signals arrive. A refusal fails at
// once; a connection still not made when the time is up is given up (kConnectTimedOut).
// The socket blocks again afterwards; the system's error tells why a connect failed.
ConnectResult PlatformSocketConnect(SocketHandle socket, const char* dottedIp, uint16_t port,
                                    unsigned milliseconds);
// The first IPv4 address that the system's resolver (hosts file, DNS) finds for a host
// name, dotted, into `dotted`; false, with the resolver's reason in `why`, when it finds
// none. Sockets must be started. It waits as long as the system's resolver is set to.
bool PlatformResolveIpv4(const char* hostName, char* dotted, size_t size, char* why,
                         size_t whySize);
// Sends the whole block (on POSIX across signals and partial writes): the bytes sent, or -1
// when none could be.
long PlatformSocketSend(SocketHandle socket, const void* data, size_t size);
// Time-out of every later receive call on its own; false on failure.
bool PlatformSocketSetReceiveTimeout(SocketHandle socket, unsigned milliseconds);
// One receive: the bytes received, 0 when the peer closed, -1 on error or time-out; it ends
// within the receive time-out counted from the call, whatever signals arrive.
long PlatformSocketReceive(SocketHandle socket, void* buffer, size_t size);
void PlatformSocketClose(SocketHandle socket);
// Closes with a linger time of 0, so that the peer sees a reset instead of an orderly end.
void PlatformSocketAbort(SocketHandle socket);
// Lets every later send go out at once, however small (no coalescing); false on failure.
bool PlatformSocketSetNoDelay(SocketHandle socket);
// The system's number and text of the last socket error of this thread.
int PlatformSocketLastError();
void PlatformSocketErrorText(char* out, size_t size);
// Whether the last failed receive of this thread ran out of its receive time-out.
bool PlatformSocketLastWasTimeout();

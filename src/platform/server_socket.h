// The server side of the sockets: listening and accepting. Only the gateway simulator and
// the tests that stand in for a gateway need them; the library itself only connects, and
// links none of this.
#pragma once

#include <cstdint>

#include "platform/socket.h"

// A socket listening on a dotted IPv4 address and port (0: any free port, written back to
// *boundPort), or kInvalidSocket.
SocketHandle PlatformTcpListen(const char* dottedIp, uint16_t port, uint16_t* boundPort);
// True when the socket can be read (or accepted from) within the time.
bool PlatformSocketWaitReadable(SocketHandle socket, unsigned milliseconds);
SocketHandle PlatformSocketAccept(SocketHandle listener);

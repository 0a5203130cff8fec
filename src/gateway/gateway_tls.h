// The gateway connection over TLS (setting TLS=1): the check the settings ask for, and the
// handshake before anything of the request goes out.
#pragma once

#include <cstddef>

#include "gateway/gateway_transport.h"

// The 32 bytes of a TLS_PIN_SHA256 value (64 hex digits, colons allowed); false when it is
// none.
bool ReadPin(const char* text, unsigned char (&pin)[32]);

// Makes the connection to `address` (the dotted address connected to) and `port` a TLS one
// as the settings say, within `milliseconds`; false (logged) when a check or the handshake
// failed, or a TLS setting did not fit: nothing may be sent.
bool SecureTheConnection(GatewayTransport& transport, const char* address, int port,
                         unsigned milliseconds);

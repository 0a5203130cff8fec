// The gateway connection over TLS (setting TLS=1): the settings' TLS setup, the handshake
// and the policy's judgement before anything of the request goes out.
#pragma once

#include "core/settings.h"

#include "gateway/gateway_transport.h"

// Whether the TLS settings can be used at all; false (logged) when one did not fit: no
// connection may then be made.
bool TlsSettingsUsable(const MisSettings& settings, const char* address, int port);

// Makes the connection to `address` (the dotted address connected to) and `port` a TLS one
// as the settings say (their files relative to the library's `folder`), within
// `milliseconds`; false (logged) when the handshake failed, the
// till's certificate cannot be used or the server failed a check: nothing may be sent. A
// renegotiation later in the exchange is judged the same way.
bool SecureTheConnection(GatewayTransport& transport, const MisSettings& settings,
                         const char* folder, const char* address, int port, unsigned milliseconds);

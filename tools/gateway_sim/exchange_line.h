// The one line that the gateway-sim program prints for each exchange.
#pragma once

#include <string>

#include "gateway_sim/gateway_sim.h"
#include "platform/clock.h"

namespace gateway_sim {

// The code that the host wrote in its request for a gateway "transtype": the host's 8 and 9
// are crossed, and 10 to 12 are letters. The host's code itself never reaches the gateway,
// so a host that wrote 10 for a void shows as V. "-" for a transtype that no host sends.
std::string HostTransCode(int gatewayTransType);

// "14:03:27 host 9 gateway 8 00": the time, both codes and the response code; over TLS with
// a client certificate followed by "client " and its subject ("client CN=till-0001,O=Shop").
std::string ExchangeLine(const Exchange& exchange, const LocalTime& now);

}  // namespace gateway_sim

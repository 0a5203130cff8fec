#include "gateway_sim/exchange_line.h"

#include <cstdio>

namespace gateway_sim {

namespace {
// The response code comes from the far side or a script; the line stays plain ASCII.
std::string Printable(const std::string& code) {
    if (code.empty()) return "-";
    std::string shown;
    // Spaces, control characters and bytes from 0x7F up become '?', whether char is signed or not:
    // "0 0" shows as 0?0.
    for (char c : code) shown += (c > ' ' && c < 0x7F) ? c : '?';
    return shown;
}
}  // namespace

std::string HostTransCode(int gatewayTransType) {
    switch (gatewayTransType) {
        case 8: return "9";
        case 9: return "8";
        case 10: return "V";
        case 11: return "L";
        case 12: return "S";
        default:
            if (gatewayTransType >= 1 && gatewayTransType <= 7)
                return std::to_string(gatewayTransType);
            return "-";
    }
}

std::string ExchangeLine(const Exchange& exchange, const LocalTime& now) {
    char line[128];
    snprintf(line, sizeof line, "%02d:%02d:%02d host %s gateway %d %s", now.hour, now.minute,
             now.second, HostTransCode(exchange.transType).c_str(), exchange.transType,
             Printable(exchange.respCode).c_str());
    if (exchange.clientSubject.empty()) return line;
    // Last on the line, as a subject has blanks of its own.
    std::string subject;
    for (char c : exchange.clientSubject) subject += (c >= ' ' && c < 0x7F) ? c : '?';
    return std::string(line) + " client " + subject;
}

}  // namespace gateway_sim

// What both systems' TLS clients say alike: the names of the alerts.
#include <string>

#include "platform/tls_client.h"

const char* TlsAlertName(int alert) {
    switch (alert) {
        case 0: return "close notify";
        case 10: return "unexpected message";
        case 20: return "bad record mac";
        case 22: return "record overflow";
        case 40: return "handshake failure";
        case 42: return "bad certificate";
        case 43: return "unsupported certificate";
        case 44: return "certificate revoked";
        case 45: return "certificate expired";
        case 46: return "certificate unknown";
        case 47: return "illegal parameter";
        case 48: return "unknown CA";
        case 49: return "access denied";
        case 50: return "decode error";
        case 51: return "decrypt error";
        case 70: return "protocol version";
        case 71: return "insufficient security";
        case 80: return "internal error";
        case 86: return "inappropriate fallback";
        case 90: return "user canceled";
        case 100: return "no renegotiation";
        case 109: return "missing extension";
        case 110: return "unsupported extension";
        case 112: return "unrecognized name";
        case 116: return "certificate required";
        case 120: return "no application protocol";
        default: return "unknown";
    }
}

std::string TlsAlertWords(int alert) {
    return std::string("the server sent the alert ") + TlsAlertName(alert) + " (" +
           std::to_string(alert) + ")";
}

#include "gateway/gateway_tls.h"

#include <cstring>

#include "core/log.h"
#include "core/module_path.h"
#include "core/settings.h"
#include "platform/files.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ReadPin(const char* text, unsigned char (&pin)[32]) {
    size_t digits = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ':') continue;
        const int value = HexDigit(*p);
        if (value < 0 || digits >= 64) return false;
        pin[digits / 2] =
            static_cast<unsigned char>(digits % 2 == 0 ? value << 4 : pin[digits / 2] | value);
        ++digits;
    }
    return digits == 64;
}

bool SecureTheConnection(GatewayTransport& transport, const char* address, int port,
                         unsigned milliseconds) {
    const MisSettings& s = g_Settings;
    if (s.TlsSettingRefused) {
        WRITE_LOG(
            "TLS with [%s:%d] failed: a TLS_ setting did not fit (the settings lines say "
            "which): nothing is sent",
            address, port);
        return false;
    }
    TlsCheck check;
    char caFile[kPathMax] = "";
    if (s.TLS_CA_FILE[0] != '\0') {
        const bool placed = PlatformIsAbsolutePath(s.TLS_CA_FILE)
                                ? FormatPath(caFile, sizeof caFile, "%s", s.TLS_CA_FILE)
                                : FormatModuleFilePath(caFile, sizeof caFile, s.TLS_CA_FILE);
        if (!placed) {
            WRITE_LOG("TLS_CA_FILE [%s] beside [%s]: no path can be formed: nothing is sent",
                      s.TLS_CA_FILE, g_szModulePath);
            return false;
        }
        check.caFile = caFile;
    }
    unsigned char pin[32];
    if (s.TLS_PIN_SHA256[0] != '\0') {
        if (!ReadPin(s.TLS_PIN_SHA256, pin)) {
            WRITE_LOG("TLS_PIN_SHA256 [%s] is not 64 hex digits: nothing is sent",
                      s.TLS_PIN_SHA256);
            return false;
        }
        check.pinSha256 = pin;
    }
    check.serverName = s.TLS_SERVER_NAME;
    check.ipAddress = address;
    char why[512] = "";
    const TlsStart started = transport.StartTls(check, milliseconds, why, sizeof why);
    if (started != TlsStart::kOk) {
        WRITE_LOG("TLS with [%s:%d] failed: %s: nothing is sent", address, port, why);
        return false;
    }
    WRITE_LOG("TLS with [%s:%d] OK: %s", address, port, why);
    return true;
}

/*
 * Turns the TLS settings into a handshake set-up, runs the handshake on an already connected
 * transport and has the policy judge the server it reached. Settings that did not fit stop
 * everything first; then paths and digests are formed, TLS is started and the peer is checked, and
 * just a pass makes SecureTheConnection return true. What the checks compare with is kept in one
 * shared Judge, because the transport calls back with it when a renegotiation happens during a
 * later receive.
 */
#include "gateway/gateway_tls.h"

#include <cstdio>
#include <memory>
#include <string>

#include "core/host_address.h"
#include "core/log.h"
#include "core/module_path.h"
#include "core/numbers.h"
#include "core/settings.h"
#include "gateway/tls_policy.h"
#include "platform/files.h"

namespace {

// A file setting as a path: absolute, or relative to the library's folder.
bool PlaceFile(const char* folder, const char* key, const char* value, char (&path)[kPathMax]) {
    const bool placed = PlatformIsAbsolutePath(value)
                            ? FormatPath(path, sizeof path, "%s", value)
                            : FormatFilePath(path, sizeof path, folder, value);
    if (!placed)
        WRITE_LOG("%s [%s] beside [%s]: no path can be formed: nothing is sent", key, value,
                  folder);
    return placed;
}

// What the exchange's handshakes are judged by: the first and every renegotiation.
struct Judge {
    // Holds bare pointers, two of them into pin and address below, so a Judge must be filled in
    // place and not copied: a copy would still point into the first one.
    TlsCheck check;
    unsigned char pin[32];
    std::string address;
    std::string where;  // "ip:port"
};

// Runs the policy and logs its verdict. TlsServerPasses fills `why` in both cases, so a success is
// logged with the certificate's subject and hash too.
bool Judged(const Judge& judge, const TlsPeer& peer, bool renegotiated) {
    char why[768] = "";
    const bool passed = TlsServerPasses(peer, judge.check, why, sizeof why);
    const char* when = renegotiated ? " after a renegotiation" : "";
    if (!passed) {
        WRITE_LOG("TLS with [%s] failed%s: %s: %s", judge.where.c_str(), when, why,
                  renegotiated ? "the reply is not read" : "nothing is sent");
    } else {
        WRITE_LOG("TLS with [%s] OK%s%s: %s", judge.where.c_str(), when,
                  peer.resumed ? " (session resumed)" : "", why);
    }
    return passed;
}

}  // namespace

bool TlsSettingsUsable(const MisSettings& settings, const char* address, int port) {
    if (!settings.TlsSettingRefused) return true;
    WRITE_LOG(
        "TLS with [%s:%d] failed: a TLS_ setting did not fit (the settings lines say which): "
        "nothing is sent",
        address, port);
    return false;
}

bool SecureTheConnection(GatewayTransport& transport, const MisSettings& settings,
                         const char* folder, const char* address, int port, unsigned milliseconds) {
    const MisSettings& s = settings;
    if (!TlsSettingsUsable(s, address, port)) return false;
    TlsSetup setup;
    // Declared at function level so that the path still exists when StartTls works with the
    // set-up.
    char caFile[kPathMax] = "";
    if (s.TLS_CA_FILE[0] != '\0') {
        if (!PlaceFile(folder, "TLS_CA_FILE", s.TLS_CA_FILE, caFile)) return false;
        setup.caFile = caFile;
    }
    char clientFile[kPathMax] = "";
    unsigned char thumbprint[kTlsThumbprintSize];
    if (s.TLS_CLIENT_CERT[0] != '\0') {
        if (kTlsClientCertificateByThumbprint) {
            // The settings let only a thumbprint through.
            if (!ReadHexDigest(s.TLS_CLIENT_CERT, thumbprint, sizeof thumbprint)) return false;
            setup.clientThumbprint = thumbprint;
        } else {
            if (!PlaceFile(folder, "TLS_CLIENT_CERT", s.TLS_CLIENT_CERT, clientFile)) return false;
            setup.clientCertificateFile = clientFile;
        }
    }
    // Shared, because the callback handed to the transport outlives this function. The server name
    // is still a pointer into `settings`, which therefore has to outlive the receives.
    auto judge = std::make_shared<Judge>();
    judge->where = std::string(address) + ":" + std::to_string(port);
    if (s.TLS_PIN_SHA256[0] != '\0') {
        // The settings let only 64 hex digits through.
        if (!ReadHexDigest(s.TLS_PIN_SHA256, judge->pin, sizeof judge->pin)) return false;
        judge->check.pinSha256 = judge->pin;
    }
    judge->check.serverName = s.TLS_SERVER_NAME;
    judge->address = address;
    judge->check.ipAddress = judge->address.c_str();
    // A name indication names a host, never an address (RFC 6066).
    const bool named = s.TLS_SERVER_NAME[0] != '\0' && !IsDottedIpv4(s.TLS_SERVER_NAME);
    setup.sniName = named ? s.TLS_SERVER_NAME : nullptr;
    setup.peer = judge->where.c_str();

    char why[768] = "";
    TlsPeer peer;
    const TlsStart started = transport.StartTls(setup, milliseconds, &peer, why, sizeof why);
    if (started != TlsStart::kOk) {
        WRITE_LOG("TLS with [%s] failed: %s: nothing is sent", judge->where.c_str(), why);
        return false;
    }
    if (!Judged(*judge, peer, false)) {
        // Ended as failed, which also makes the transport refuse each later send and receive.
        transport.EndTls(false);
        return false;
    }
    transport.JudgeRenegotiations(
        [judge](const TlsPeer& renegotiated) { return Judged(*judge, renegotiated, true); });
    return true;
}

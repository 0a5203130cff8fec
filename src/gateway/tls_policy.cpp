/*
 * Judges a server from the facts in TlsPeer and the expectations in TlsCheck, without touching the
 * connection. TlsServerPasses takes the checks in a fixed order and stops at the first failure, so
 * `why` holds one reason; Refuse words the failures that concern a certificate. NameMatches picks
 * between address and DNS comparison and leaves the wildcard rules to TlsNameCovers. The judgement
 * of alerts stands apart and needs no peer.
 */
#include "gateway/tls_policy.h"

#include <cstdio>
#include <cstring>

#include "core/host_address.h"
#include "platform/hex_text.h"

namespace {

// Changes ASCII letters by hand, so the result does not depend on the process's locale and other
// bytes stay as they are.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Returns false so that a check can refuse and return in one statement. An empty detail leaves out
// the brackets.
bool Refuse(const TlsPeer& peer, const char* check, const char* what, const std::string& detail,
            char* why, size_t whySize) {
    const std::string bracket = detail.empty() ? std::string() : " (" + detail + ")";
    snprintf(why, whySize, "%s (%s): %s%s, %s", kTlsRefused, check, what, bracket.c_str(),
             TlsDescribed(peer).c_str());
    return false;
}

const char* DatesWrong(TlsDates dates) {
    switch (dates) {
        case TlsDates::kExpired: return kTlsExpired;
        case TlsDates::kNotYetValid: return kTlsNotYetValid;
        case TlsDates::kWithin: break;
    }
    // Reached when the certificate's own dates are fine although the chain was reported out of
    // date: the fault then lies with another certificate of the chain.
    return kTlsChainOutOfDates;
}

bool NameMatches(const TlsPeer& peer, const char* name) {
    // An address is compared as text with the certificate's addresses alone; DNS names and the
    // common name do not count for it.
    if (IsDottedIpv4(name)) {
        for (const std::string& address : peer.ipv4Addresses) {
            if (address == name) return true;
        }
        return false;
    }
    // The common name stands in only for a certificate without DNS names.
    if (peer.dnsNames.empty()) return TlsNameCovers(peer.commonName, name);
    for (const std::string& pattern : peer.dnsNames) {
        if (TlsNameCovers(pattern, name)) return true;
    }
    return false;
}

bool HasText(const char* text) {
    return text != nullptr && text[0] != '\0';
}

}  // namespace

std::string TlsDescribed(const TlsPeer& peer) {
    std::string text = "subject [" + peer.subject + "] SHA-256 [";
    if (peer.hashed) {
        AppendHex(&text, peer.sha256, sizeof peer.sha256);
    } else {
        text += "unknown";
    }
    return text + "]";
}

bool TlsNameCovers(const std::string& pattern, const std::string& name) {
    const std::string p = Lower(pattern);
    const std::string n = Lower(name);
    // A NUL inside the pattern would make it read shorter as a C string than it is, so such a name
    // covers nothing.
    if (p.empty() || n.empty() || p.find('\0') != std::string::npos) return false;
    // Without a leading "*." the whole names must be equal, and a star elsewhere, as in
    // "w*.example.com", covers nothing.
    if (p.compare(0, 2, "*.") != 0) return p.find('*') == std::string::npos && p == n;
    const std::string parent = p.substr(1);  // ".example.com"
    // The search starts behind the first dot: ".com" has no second one and is rejected,
    // ".example.com" has.
    if (parent.find('*') != std::string::npos || parent.find('.', 1) == std::string::npos)
        return false;
    // "till.example.com" leaves ".example.com" from its first dot and matches; "a.b.example.com"
    // leaves ".b.example.com" and does not. An empty first label is rejected too.
    const size_t dot = n.find('.');
    return dot != std::string::npos && dot > 0 && n.compare(dot, std::string::npos, parent) == 0;
}

bool TlsServerPasses(const TlsPeer& peer, const TlsCheck& check, char* why, size_t whySize) {
    // TLS 1.3 has no renegotiation, so the demand is made for 1.2 alone.
    if (peer.version == 12 && !peer.secureRenegotiation) {
        snprintf(why, whySize, "%s", kTlsInsecureRenegotiation);
        return false;
    }
    if (!peer.hasCertificate) {
        snprintf(why, whySize, "%s (%s): %s", kTlsRefused, kTlsCheckChain, kTlsNoCertificate);
        return false;
    }
    switch (peer.chain) {
        case TlsChain::kTrusted: break;
        case TlsChain::kUntrusted:
            return Refuse(peer, kTlsCheckChain, kTlsNoTrustedChain, peer.chainDetail, why, whySize);
        case TlsChain::kNotForServers:
            return Refuse(peer, kTlsCheckChain, kTlsNotForServers, peer.chainDetail, why, whySize);
        case TlsChain::kIssuerNotCa:
            return Refuse(peer, kTlsCheckChain, kTlsIssuerNotCa, peer.chainDetail, why, whySize);
        case TlsChain::kOutOfDates:
            return Refuse(peer, kTlsCheckDates, DatesWrong(peer.dates), peer.chainDetail, why,
                          whySize);
    }
    // A resumed session carries the verdict of its first handshake: today's date is the
    // certificate's own.
    if (peer.dates != TlsDates::kWithin)
        return Refuse(peer, kTlsCheckDates, DatesWrong(peer.dates), "", why, whySize);
    const bool byName = HasText(check.serverName);
    const char* name = byName ? check.serverName : check.ipAddress;
    // With neither a name nor an address to compare, the server is refused; the check is not
    // skipped.
    if (!HasText(name) || !NameMatches(peer, name)) {
        const bool byAddress = !byName || IsDottedIpv4(check.serverName);
        return Refuse(peer, kTlsCheckName, byAddress ? kTlsIpMismatch : kTlsNameMismatch, "", why,
                      whySize);
    }
    // The pin comes on top of chain, dates and name and replaces none of them. A hash that could
    // not be computed counts as a failure.
    if (check.pinSha256 != nullptr) {
        if (!peer.hashed) return Refuse(peer, kTlsCheckPin, kTlsNoHash, "", why, whySize);
        if (memcmp(peer.sha256, check.pinSha256, sizeof peer.sha256) != 0)
            return Refuse(peer, kTlsCheckPin, kTlsPinMismatch, "", why, whySize);
    }
    snprintf(why, whySize, "%s", TlsDescribed(peer).c_str());
    return true;
}

bool TlsAlertRefusesHandshake(int alert) {
    switch (alert) {
        case 40:   // handshake_failure
        case 42:   // bad_certificate
        case 43:   // unsupported_certificate
        case 44:   // certificate_revoked
        case 45:   // certificate_expired
        case 46:   // certificate_unknown
        case 48:   // unknown_ca
        case 49:   // access_denied
        case 51:   // decrypt_error: the till's signature does not verify
        case 116:  // certificate_required
            return true;
        // Other alerts, such as internal_error (80), do not show that the handshake was refused,
        // so the request may have been taken.
        default: return false;
    }
}

// The server certificate's checks through the system's chain functions (crypt32).
#include "platform/win32/tls_win32_versions.h"

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/tls_certificate_win32.h"

namespace {
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr size_t kSha256Size = 32;

bool ReadWholeFile(const char* path, std::string* content) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return false;
    char chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) content->append(chunk, got);
    const bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

bool AddEncoded(HCERTSTORE store, const BYTE* der, DWORD size) {
    return CertAddEncodedCertificateToStore(store, kEncoding, der, size,
                                            CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
}

// Every "BEGIN CERTIFICATE" block of a PEM text; the number added.
int AddPemCertificates(HCERTSTORE store, const std::string& pem) {
    static const char kBegin[] = "-----BEGIN CERTIFICATE-----";
    static const char kEnd[] = "-----END CERTIFICATE-----";
    int added = 0;
    size_t at = 0;
    while ((at = pem.find(kBegin, at)) != std::string::npos) {
        const size_t end = pem.find(kEnd, at);
        if (end == std::string::npos) break;
        const size_t blockEnd = end + sizeof kEnd - 1;
        const DWORD length = static_cast<DWORD>(blockEnd - at);
        DWORD size = 0;
        if (CryptStringToBinaryA(pem.data() + at, length, CRYPT_STRING_BASE64HEADER, nullptr, &size,
                                 nullptr, nullptr)) {
            std::vector<BYTE> der(size);
            if (CryptStringToBinaryA(pem.data() + at, length, CRYPT_STRING_BASE64HEADER, der.data(),
                                     &size, nullptr, nullptr) &&
                AddEncoded(store, der.data(), size))
                ++added;
        }
        at = blockEnd;
    }
    return added;
}

// The configuration's size as Windows 7 defined it, the one Wine accepts: MinGW's
// structure carries a later field, and Wine refuses a size it does not know.
constexpr DWORD kEngineConfigSize = static_cast<DWORD>(
    offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveTrustedPeople) + sizeof(HCERTSTORE));

void Hex(const BYTE* bytes, size_t size, char* out) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
    }
    out[2 * size] = '\0';
}

// What names the certificate in the log: its subject and SHA-256.
struct Identity {
    char subject[256] = "";
    BYTE sha256[kSha256Size] = {};
    bool hashed = false;
    char sha256Hex[2 * kSha256Size + 1] = "";
};

void Identify(PCCERT_CONTEXT certificate, Identity* identity) {
    CertNameToStrA(kEncoding, &certificate->pCertInfo->Subject, CERT_X500_NAME_STR,
                   identity->subject, sizeof identity->subject);
    DWORD size = sizeof identity->sha256;
    // Looked up when used: imported, it would keep the library from loading on a system
    // older than Vista even with TLS off.
    using HashCertificate = BOOL(WINAPI*)(LPCWSTR, DWORD, void*, const BYTE*, DWORD, BYTE*, DWORD*);
    static const auto hash = reinterpret_cast<HashCertificate>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("crypt32.dll"), "CryptHashCertificate2")));
    identity->hashed = hash != nullptr &&
                       hash(L"SHA256", 0, nullptr, certificate->pbCertEncoded,
                            certificate->cbCertEncoded, identity->sha256, &size) &&
                       size == kSha256Size;
    if (identity->hashed)
        Hex(identity->sha256, kSha256Size, identity->sha256Hex);
    else
        snprintf(identity->sha256Hex, sizeof identity->sha256Hex, "unknown");
}

// "subject [...] SHA-256 [...]", as the log names the certificate on every system.
void Describe(const Identity& identity, char* out, size_t size) {
    snprintf(out, size, "subject [%s] SHA-256 [%s]", identity.subject, identity.sha256Hex);
}

// The failed check, what is wrong and, when the system gave one, its code for it.
bool Refuse(const Identity& identity, const char* check, const char* what, const char* detail,
            char* why, size_t whySize) {
    char described[sizeof identity.subject + sizeof identity.sha256Hex + 32];
    Describe(identity, described, sizeof described);
    const bool detailed = detail != nullptr && detail[0] != '\0';
    snprintf(why, whySize, "%s (%s): %s%s%s%s, %s", kTlsRefused, check, what, detailed ? " (" : "",
             detailed ? detail : "", detailed ? ")" : "", described);
    return false;
}

// Wine's SSL policy does not compare an IP address with the certificate's IP addresses, so
// the address is matched here, on every system alike.
bool CarriesIpAddress(PCCERT_CONTEXT certificate, const char* dottedIp) {
    const unsigned long wanted = inet_addr(dottedIp);
    if (wanted == INADDR_NONE) return false;
    const CERT_INFO* info = certificate->pCertInfo;
    const CERT_EXTENSION* extension =
        CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
    if (extension == nullptr) return false;
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(kEncoding, X509_ALTERNATE_NAME, extension->Value.pbData,
                             extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                             &size))
        return false;
    bool found = false;
    for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
                entry.IPAddress.cbData == sizeof wanted &&
                memcmp(entry.IPAddress.pbData, &wanted, sizeof wanted) == 0;
    }
    LocalFree(names);
    return found;
}

std::wstring Wide(const char* text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// The SSL policy for a server: with a name, the name check as the system makes it.
DWORD SslPolicyError(PCCERT_CHAIN_CONTEXT chain, const char* serverName) {
    std::wstring name = serverName != nullptr ? Wide(serverName) : std::wstring();
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = name.empty() ? nullptr : &name[0];
    CERT_CHAIN_POLICY_PARA para{};
    para.cbSize = sizeof para;
    para.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &para, &status))
        return GetLastError() != 0 ? GetLastError() : static_cast<DWORD>(-1);
    return status.dwError;
}

const char* DatesReason(PCCERT_CONTEXT certificate) {
    const LONG leaf = CertVerifyTimeValidity(nullptr, certificate->pCertInfo);
    if (leaf > 0) return kTlsExpired;
    if (leaf < 0) return kTlsNotYetValid;
    return kTlsChainOutOfDates;
}

bool HasText(const char* text) {
    return text != nullptr && text[0] != '\0';
}
}  // namespace

bool TlsLoadTrust(const TlsCheck& check, TlsTrust* trust, char* why, size_t whySize) {
    if (!HasText(check.caFile)) return true;
    std::string content;
    if (!ReadWholeFile(check.caFile, &content)) {
        snprintf(why, whySize, "the CA file [%s] cannot be read", check.caFile);
        return false;
    }
    trust->roots = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (trust->roots == nullptr) {
        snprintf(why, whySize, "no certificate store (error %lu)", GetLastError());
        return false;
    }
    const bool pem = content.find("-----BEGIN") != std::string::npos;
    const int added = pem ? AddPemCertificates(trust->roots, content)
                          : AddEncoded(trust->roots, reinterpret_cast<const BYTE*>(content.data()),
                                       static_cast<DWORD>(content.size()));
    if (added == 0) {
        snprintf(why, whySize, "the CA file [%s] holds no certificate", check.caFile);
        return false;
    }
    CERT_CHAIN_ENGINE_CONFIG config{};
    config.cbSize = kEngineConfigSize;
    config.hExclusiveRoot = trust->roots;
    if (!CertCreateCertificateChainEngine(&config, &trust->engine)) {
        trust->engine = nullptr;
        snprintf(why, whySize, "no chain engine for the CA file (error %lu)", GetLastError());
        return false;
    }
    return true;
}

void TlsFreeTrust(TlsTrust* trust) {
    if (trust->engine != nullptr) CertFreeCertificateChainEngine(trust->engine);
    if (trust->roots != nullptr) CertCloseStore(trust->roots, 0);
    *trust = TlsTrust();
}

bool TlsCheckCertificate(PCCERT_CONTEXT certificate, const TlsCheck& check, const TlsTrust& trust,
                         char* why, size_t whySize) {
    Identity identity;
    Identify(certificate, &identity);
    // The pin and the log both rest on the SHA-256.
    if (!identity.hashed)
        return Refuse(identity, kTlsCheckPin, "its SHA-256 cannot be computed", nullptr, why,
                      whySize);

    static char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
    char* usages[] = {serverAuth};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The server's own intermediate certificates come in the certificate's store.
    if (!CertGetCertificateChain(trust.engine, certificate, nullptr, certificate->hCertStore, &para,
                                 0, nullptr, &chain)) {
        char detail[64];
        snprintf(detail, sizeof detail, "no chain can be built, error %lu", GetLastError());
        return Refuse(identity, kTlsCheckChain, kTlsNoTrustedChain, detail, why, whySize);
    }

    // A chain to another CA shows only here (as a partial chain or an untrusted root): the
    // SSL policy below passes it.
    const DWORD status = chain->TrustStatus.dwErrorStatus;
    const DWORD dates = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_NOT_TIME_NESTED;
    bool ok = true;
    char detail[64];
    if ((status & ~dates) != 0) {
        snprintf(detail, sizeof detail, "trust status 0x%lx", status);
        ok = Refuse(identity, kTlsCheckChain, kTlsNoTrustedChain, detail, why, whySize);
    } else if ((status & CERT_TRUST_IS_NOT_TIME_VALID) != 0) {
        snprintf(detail, sizeof detail, "trust status 0x%lx", status);
        ok = Refuse(identity, kTlsCheckDates, DatesReason(certificate), detail, why, whySize);
    } else {
        // Any refusal of the SSL policy but the name's is one of the chain's (its usage, a
        // test root, ...): the chain status above lets some of them pass.
        const DWORD policy =
            SslPolicyError(chain, HasText(check.serverName) ? check.serverName : nullptr);
        snprintf(detail, sizeof detail, "policy error 0x%lx", policy);
        if (policy == static_cast<DWORD>(CERT_E_CN_NO_MATCH)) {
            ok = Refuse(identity, kTlsCheckName, kTlsNameMismatch, detail, why, whySize);
        } else if (policy != 0) {
            ok = Refuse(identity, kTlsCheckChain, kTlsNoTrustedChain, detail, why, whySize);
        } else if (!HasText(check.serverName) &&
                   (!HasText(check.ipAddress) || !CarriesIpAddress(certificate, check.ipAddress))) {
            ok = Refuse(identity, kTlsCheckName, kTlsIpMismatch, nullptr, why, whySize);
        }
    }
    CertFreeCertificateChain(chain);
    if (ok && check.pinSha256 != nullptr &&
        memcmp(identity.sha256, check.pinSha256, kSha256Size) != 0)
        ok = Refuse(identity, kTlsCheckPin, kTlsPinMismatch, nullptr, why, whySize);
    // Whom the handshake reached, for the log.
    if (ok) Describe(identity, why, whySize);
    return ok;
}

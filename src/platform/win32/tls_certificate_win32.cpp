// The certificates of the TLS client through the system's functions (crypt32).
#include "platform/win32/tls_win32_versions.h"

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hex_text.h"
#include "platform/tls_files.h"
#include "platform/win32/tls_certificate_win32.h"

namespace {
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// CERT_STORE_ADD_REPLACE_EXISTING lets a certificate that is already in the store succeed again
// instead of failing as a duplicate. No context is asked for, so there is none to free.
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
        // A block without its end line stops the search; the certificates added before it stay.
        if (end == std::string::npos) break;
        // The 1 taken off is the terminator that sizeof counts, so the block ends right behind the
        // last dash.
        const size_t blockEnd = end + sizeof kEnd - 1;
        const DWORD length = static_cast<DWORD>(blockEnd - at);
        DWORD size = 0;
        // The first call only asks for the size, the second decodes. A block that cannot be
        // decoded, or is no certificate, is passed over and not counted; the search goes on behind
        // it.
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

std::shared_ptr<const TlsTrust> MakeTrust(const std::string& content, const char* caFile, char* why,
                                          size_t whySize) {
    auto trust = std::make_shared<TlsTrust>();
    trust->roots = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (trust->roots == nullptr) {
        snprintf(why, whySize, "no certificate store (error %lu)", GetLastError());
        return nullptr;
    }
    const bool pem = content.find("-----BEGIN") != std::string::npos;
    const int added = pem ? AddPemCertificates(trust->roots, content)
                          : AddEncoded(trust->roots, reinterpret_cast<const BYTE*>(content.data()),
                                       static_cast<DWORD>(content.size()));
    if (added == 0) {
        snprintf(why, whySize, "the CA file [%s] holds no certificate", caFile);
        return nullptr;
    }
    CERT_CHAIN_ENGINE_CONFIG config{};
    config.cbSize = kEngineConfigSize;
    config.hExclusiveRoot = trust->roots;
    if (!CertCreateCertificateChainEngine(&config, &trust->engine)) {
        trust->engine = nullptr;
        snprintf(why, whySize, "no chain engine for the CA file (error %lu)", GetLastError());
        return nullptr;
    }
    return trust;
}

// The trust of the last CA file, and the bytes it was made of.
std::mutex g_trustLock;
std::string g_trustFile;
std::string g_trustBytes;
std::shared_ptr<const TlsTrust> g_trust;

bool Sha256(PCCERT_CONTEXT certificate, unsigned char (&digest)[32]) {
    DWORD size = sizeof digest;
    // Looked up when used: imported, it would keep the library from loading on a system
    // older than Vista even with TLS off.
    using HashCertificate = BOOL(WINAPI*)(LPCWSTR, DWORD, void*, const BYTE*, DWORD, BYTE*, DWORD*);
    static const auto hash = reinterpret_cast<HashCertificate>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("crypt32.dll"), "CryptHashCertificate2")));
    return hash != nullptr &&
           hash(L"SHA256", 0, nullptr, certificate->pbCertEncoded, certificate->cbCertEncoded,
                digest, &size) &&
           size == sizeof digest;
}

std::string Narrow(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], length, nullptr, nullptr);
    text.resize(static_cast<size_t>(length - 1));
    return text;
}

// The subjectAltName's DNS names and IPv4 addresses.
void AltNames(PCCERT_CONTEXT certificate, TlsPeer* peer) {
    const CERT_INFO* info = certificate->pCertInfo;
    const CERT_EXTENSION* extension =
        CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
    if (extension == nullptr) return;
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(kEncoding, X509_ALTERNATE_NAME, extension->Value.pbData,
                             extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                             &size))
        return;
    for (DWORD i = 0; i < names->cAltEntry; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && entry.pwszDNSName != nullptr) {
            peer->dnsNames.push_back(Narrow(entry.pwszDNSName));
        } else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
                   entry.IPAddress.cbData == 4) {
            const BYTE* a = entry.IPAddress.pbData;
            char dotted[16];
            snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
            peer->ipv4Addresses.push_back(dotted);
        }
    }
    LocalFree(names);
}

std::string CommonName(PCCERT_CONTEXT certificate) {
    static char commonName[] = szOID_COMMON_NAME;
    const DWORD length =
        CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, commonName, nullptr, 0);
    if (length <= 1) return std::string();
    std::wstring wide(length, L'\0');
    CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, commonName, &wide[0], length);
    return Narrow(wide.c_str());
}

// The SSL policy for a server, without a name: the names are the gateway's to compare.
DWORD SslPolicyError(PCCERT_CHAIN_CONTEXT chain) {
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    CERT_CHAIN_POLICY_PARA para{};
    para.cbSize = sizeof para;
    para.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &para, &status))
        return GetLastError() != 0 ? GetLastError() : static_cast<DWORD>(-1);
    return status.dwError;
}

std::string Code(const char* what, DWORD code) {
    char text[48];
    snprintf(text, sizeof text, "%s 0x%lx", what, code);
    return text;
}

// The chain's verdict. An untrusted chain is told first, whatever else is wrong with it,
// as OpenSSL does (it builds the chain before it looks at purposes and dates).
void ChainVerdict(PCCERT_CONTEXT certificate, const TlsTrust* trust, TlsPeer* peer) {
    static char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
    char* usages[] = {serverAuth};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The server's own intermediate certificates come in the certificate's store.
    if (!CertGetCertificateChain(trust != nullptr ? trust->engine : nullptr, certificate, nullptr,
                                 certificate->hCertStore, &para, 0, nullptr, &chain)) {
        peer->chain = TlsChain::kUntrusted;
        peer->chainDetail = Code("no chain can be built, error", GetLastError());
        return;
    }
    const DWORD status = chain->TrustStatus.dwErrorStatus;
    const DWORD dates = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_NOT_TIME_NESTED;
    const DWORD judged =
        dates | CERT_TRUST_IS_NOT_VALID_FOR_USAGE | CERT_TRUST_INVALID_BASIC_CONSTRAINTS;
    peer->chainDetail = Code("trust status", status);
    if ((status & ~judged) != 0) {
        peer->chain = TlsChain::kUntrusted;
    } else if ((status & CERT_TRUST_INVALID_BASIC_CONSTRAINTS) != 0) {
        // Before the usage, as OpenSSL ranks them: an issuer that is no CA is mostly no
        // server's either.
        peer->chain = TlsChain::kIssuerNotCa;
    } else if ((status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) != 0) {
        peer->chain = TlsChain::kNotForServers;
    } else if ((status & CERT_TRUST_IS_NOT_TIME_VALID) != 0) {
        peer->chain = TlsChain::kOutOfDates;
    } else {
        // The chain's status lets some refusals of the SSL policy pass (its usage, a test
        // root, ...).
        const DWORD policy = SslPolicyError(chain);
        peer->chainDetail = policy != 0 ? Code("policy error", policy) : std::string();
        if (policy == 0)
            peer->chain = TlsChain::kTrusted;
        else if (policy == static_cast<DWORD>(CERT_E_WRONG_USAGE))
            peer->chain = TlsChain::kNotForServers;
        else if (policy == static_cast<DWORD>(CERT_E_EXPIRED))
            peer->chain = TlsChain::kOutOfDates;
        else
            peer->chain = TlsChain::kUntrusted;
    }
    CertFreeCertificateChain(chain);
}

bool HasText(const char* text) {
    return text != nullptr && text[0] != '\0';
}

HCERTSTORE OpenMy(DWORD location) {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                         location | CERT_STORE_OPEN_EXISTING_FLAG | CERT_STORE_READONLY_FLAG,
                         L"MY");
}
}  // namespace

TlsTrust::~TlsTrust() {
    if (engine != nullptr) CertFreeCertificateChainEngine(engine);
    if (roots != nullptr) CertCloseStore(roots, 0);
}

bool TlsTrustFor(const char* caFile, std::shared_ptr<const TlsTrust>* trust, char* why,
                 size_t whySize) {
    trust->reset();
    if (!HasText(caFile)) return true;
    std::string content;
    std::string reason;
    if (!TlsReadFile(caFile, &content, &reason)) {
        snprintf(why, whySize, "the CA file [%s] cannot be read (%s)", caFile, reason.c_str());
        return false;
    }
    const std::lock_guard<std::mutex> hold(g_trustLock);
    if (g_trust == nullptr || g_trustFile != caFile || g_trustBytes != content) {
        std::shared_ptr<const TlsTrust> made = MakeTrust(content, caFile, why, whySize);
        if (made == nullptr) return false;
        g_trust = made;
        g_trustFile = caFile;
        g_trustBytes.swap(content);
    }
    *trust = g_trust;
    return true;
}

void TlsForgetTrust() {
    const std::lock_guard<std::mutex> hold(g_trustLock);
    g_trust.reset();
    g_trustFile.clear();
    g_trustBytes.clear();
}

void TlsCertificateFacts(PCCERT_CONTEXT certificate, const TlsTrust* trust, TlsPeer* peer) {
    peer->hasCertificate = true;
    char subject[256] = "";
    CertNameToStrA(kEncoding, &certificate->pCertInfo->Subject, CERT_X500_NAME_STR, subject,
                   sizeof subject);
    peer->subject = subject;
    peer->hashed = Sha256(certificate, peer->sha256);
    const LONG leaf = CertVerifyTimeValidity(nullptr, certificate->pCertInfo);
    peer->dates = leaf > 0   ? TlsDates::kExpired
                  : leaf < 0 ? TlsDates::kNotYetValid
                             : TlsDates::kWithin;
    AltNames(certificate, peer);
    peer->commonName = CommonName(certificate);
    ChainVerdict(certificate, trust, peer);
}

TlsStart TlsFindClientCertificate(const unsigned char* thumbprint, PCCERT_CONTEXT* found, char* why,
                                  size_t whySize) {
    *found = nullptr;
    std::string hex;
    AppendHex(&hex, thumbprint, kTlsThumbprintSize);
    CRYPT_HASH_BLOB hash{static_cast<DWORD>(kTlsThumbprintSize),
                         const_cast<BYTE*>(static_cast<const BYTE*>(thumbprint))};
    for (const DWORD location : {CERT_SYSTEM_STORE_CURRENT_USER, CERT_SYSTEM_STORE_LOCAL_MACHINE}) {
        HCERTSTORE store = OpenMy(location);
        if (store == nullptr) continue;
        // The context keeps the store open as long as it lives.
        *found =
            CertFindCertificateInStore(store, kEncoding, 0, CERT_FIND_SHA1_HASH, &hash, nullptr);
        CertCloseStore(store, 0);
        if (*found != nullptr) break;
    }
    if (*found == nullptr) {
        snprintf(why, whySize,
                 "the till's certificate [%s] is in neither store MY (current user, local "
                 "machine)",
                 hex.c_str());
        return TlsStart::kClientCertificateUnusable;
    }
    // Asked now, before a byte goes out: SChannel would only find out in the handshake.
    // Cached with the certificate's context, so there is no handle to free here; never a
    // prompt, the till is unattended.
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
    DWORD keySpec = 0;
    BOOL callerFrees = FALSE;
    if (!CryptAcquireCertificatePrivateKey(*found,
                                           CRYPT_ACQUIRE_CACHE_FLAG | CRYPT_ACQUIRE_SILENT_FLAG |
                                               CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG,
                                           nullptr, &key, &keySpec, &callerFrees)) {
        const DWORD error = GetLastError();
        CertFreeCertificateContext(*found);
        *found = nullptr;
        snprintf(why, whySize, "the till's certificate [%s] has no private key (error 0x%lx)",
                 hex.c_str(), error);
        return TlsStart::kClientCertificateUnusable;
    }
    if (callerFrees && keySpec != CERT_NCRYPT_KEY_SPEC) CryptReleaseContext(key, 0);
    return TlsStart::kOk;
}

#include "support/cert_store_win32.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

namespace {
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

bool ReadFile(const std::string& path, std::vector<BYTE>* bytes) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    BYTE chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + got);
    fclose(file);
    return !bytes->empty();
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

HCERTSTORE OpenMy() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"MY");
}

// Deletes the key container that the certificate's key properties name, if any.
void DeleteKey(PCCERT_CONTEXT certificate) {
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
        return;
    std::vector<BYTE> bytes(size);
    if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, bytes.data(),
                                           &size))
        return;
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(bytes.data());
    HCRYPTPROV provider = 0;
    CryptAcquireContextW(&provider, info->pwszContainerName, info->pwszProvName, info->dwProvType,
                         CRYPT_DELETEKEYSET | (info->dwFlags & CRYPT_MACHINE_KEYSET));
}

std::string Code(const char* what) {
    char text[96];
    snprintf(text, sizeof text, "%s (error 0x%lx)", what, GetLastError());
    return text;
}
}  // namespace

StoreCertificate::StoreCertificate(const std::string& pfxPath, const std::string& password,
                                   bool withKey) {
    std::vector<BYTE> pfx;
    if (!ReadFile(pfxPath, &pfx)) {
        error_ = "cannot read " + pfxPath;
        return;
    }
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(pfx.size()), pfx.data()};
    const std::wstring secret = Wide(password);
    HCERTSTORE imported =
        PFXImportCertStore(&blob, secret.c_str(), CRYPT_EXPORTABLE | CRYPT_USER_KEYSET);
    if (imported == nullptr) {
        error_ = Code("PFXImportCertStore failed");
        return;
    }
    PCCERT_CONTEXT certificate = CertEnumCertificatesInStore(imported, nullptr);
    HCERTSTORE my = certificate != nullptr ? OpenMy() : nullptr;
    if (certificate == nullptr) {
        error_ = "the PKCS#12 file holds no certificate";
    } else if (my == nullptr) {
        error_ = Code("the store MY cannot be opened");
    } else {
        DWORD size = sizeof thumbprint_;
        CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, thumbprint_, &size);
        BOOL added = FALSE;
        if (withKey) {
            added = CertAddCertificateContextToStore(my, certificate,
                                                     CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        } else {
            // The import made a key container all the same: gone, and the certificate
            // goes in from its bytes alone, with no key properties.
            DeleteKey(certificate);
            added = CertAddEncodedCertificateToStore(my, kEncoding, certificate->pbCertEncoded,
                                                     certificate->cbCertEncoded,
                                                     CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        }
        installed_ = added != FALSE;
        if (!installed_) error_ = Code("the certificate cannot be added to MY");
    }
    if (my != nullptr) CertCloseStore(my, 0);
    if (certificate != nullptr) CertFreeCertificateContext(certificate);
    CertCloseStore(imported, 0);
}

StoreCertificate::~StoreCertificate() {
    if (!installed_) return;
    HCERTSTORE my = OpenMy();
    if (my == nullptr) return;
    CRYPT_HASH_BLOB hash{sizeof thumbprint_, thumbprint_};
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(my, kEncoding, 0, CERT_FIND_SHA1_HASH, &hash, nullptr);
    if (found != nullptr) {
        DeleteKey(found);
        CertDeleteCertificateFromStore(found);  // frees the context too
    }
    CertCloseStore(my, 0);
}

std::string StoreCertificate::ThumbprintHex() const {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : thumbprint_) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    return hex;
}

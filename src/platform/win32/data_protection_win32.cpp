#include <windows.h>
// After windows.h.
#include <wincrypt.h>

#include "platform/data_protection.h"

namespace {

// The current user's scope, not the machine's: the journal is read by the next host
// program of the same till account, and no other account of the machine may read the
// payment code in it.
constexpr DWORD kFlags = CRYPTPROTECT_UI_FORBIDDEN;

bool Transform(const std::string& in, std::string* out, bool protect) {
    DATA_BLOB input{static_cast<DWORD>(in.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(in.data()))};
    DATA_BLOB output{0, nullptr};
    const BOOL done =
        protect ? CryptProtectData(&input, L"PENDING", nullptr, nullptr, nullptr, kFlags, &output)
                : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, kFlags, &output);
    if (!done) return false;
    out->assign(reinterpret_cast<const char*>(output.pbData), output.cbData);
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    return true;
}

}  // namespace

bool PlatformProtectData(const std::string& plain, std::string* sealed) {
    return Transform(plain, sealed, true);
}

bool PlatformUnprotectData(const std::string& sealed, std::string* plain) {
    return Transform(sealed, plain, false);
}

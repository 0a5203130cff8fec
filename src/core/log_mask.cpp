#include "core/log_mask.h"

#include <cstring>

void MaskSecret(const char* text, const char* secret, char* out, size_t size) {
    if (size == 0) return;
    const size_t length = strnlen(text, size - 1);
    memcpy(out, text, length);
    out[length] = '\0';
    const size_t secretLength = secret != nullptr ? strlen(secret) : 0;
    if (secretLength == 0) return;
    const size_t shown = secretLength > 8 ? 4 : 0;
    // Every occurrence, overlapping ones too: a code whose head repeats its tail can start
    // inside another's shown tail and would otherwise stay whole in the clear.
    for (const char* p = strstr(text, secret); p != nullptr; p = strstr(p + 1, secret)) {
        const size_t at = static_cast<size_t>(p - text);
        for (size_t i = at + shown; i < at + secretLength - shown && i < length; ++i) out[i] = '*';
    }
}

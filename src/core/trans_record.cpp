#include "core/trans_record.h"

#include <cstring>

void CopyText(char* field, size_t size, const char* text, size_t length) {
    if (size == 0) return;
    if (text == nullptr) text = "";
    const size_t room = size - 1;
    size_t kept = 0;
    while (kept < length && kept < room && text[kept] != '\0') {
        const unsigned char lead = static_cast<unsigned char>(text[kept]);
        if (lead >= 0x81 && lead <= 0xFE) {
            // A GBK pair goes whole or not at all.
            const bool pairInText = kept + 1 < length && text[kept + 1] != '\0';
            // With room for 5 bytes and 4 kept, a pair would need 6, so the field closes after 4.
            if (pairInText && kept + 1 >= room) break;
            kept += pairInText ? 2 : 1;
        } else {
            ++kept;
        }
    }
    // memmove, because text may overlap the field.
    memmove(field, text, kept);
    field[kept] = '\0';
}

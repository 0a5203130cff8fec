/*
 * Puts amounts in yuan on whole cents through one shared rounding, so the range check and the
 * printed digits cannot disagree.
 */
#include "core/cents.h"

#include <cmath>
#include <cstdio>
#include <cstring>

double YuanToCents(double yuan) {
    // Plus zero: a tiny negative difference would print as "-00000000000" or "-0.00".
    return std::nearbyint(yuan * 100.0) + 0.0;
}

double RoundToCents(double yuan) {
    const double cents = YuanToCents(yuan);
    return std::isfinite(cents) ? cents / 100.0 : yuan;
}

bool FitsCents12(double yuan) {
    const double cents = YuanToCents(yuan);
    // The negative bound has one digit fewer because the minus sign takes one of the twelve
    // characters.
    return std::isfinite(cents) && cents >= -99999999999.0 && cents <= 999999999999.0;
}

bool FormatCents12(double yuan, char (&out)[13]) {
    if (!FitsCents12(yuan)) {
        memcpy(out, "000000000000", sizeof out);
        return false;
    }
    snprintf(out, sizeof out, "%012.f", YuanToCents(yuan));
    return true;
}

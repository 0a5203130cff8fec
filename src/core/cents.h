// Amounts of money: the one rounding to cents and the twelve digits of a response amount.
#pragma once

// The one rounding of money: whole cents of an amount in yuan, the amount times 100 rounded
// to the nearest whole number, a half to the even one (as printf's "%.f" rounds the product:
// 0.125 yuan is 12 cents), never a negative zero. Every amount that the library shows in
// cents or in yuan with two decimals (to the host, the gateway, on a receipt, the settlement,
// the PIN pad's slip, in the history) is these cents.
double YuanToCents(double yuan);

// The amount in yuan of those whole cents, for the texts in yuan with two decimals: "%.2f"
// of it shows exactly the cents of YuanToCents. An amount too large to count in cents is
// given back as it is.
double RoundToCents(double yuan);

// Amount in yuan as twelve digits of cents ("%012.f" of YuanToCents). An amount that does
// not fit the twelve characters gives twelve zeros and false.
bool FormatCents12(double yuan, char (&out)[13]);

// Whether an amount in yuan fits the twelve characters of a response amount.
bool FitsCents12(double yuan);

// Amounts at the edges of rounding to whole cents, with the whole cents that the library
// holds for them. Every place that reads an amount (the host's cents, the gateway's yuan)
// must read exactly these cents, and every place that shows one in cents or in yuan with two
// decimals (the response, the gateway's request, the receipt, the settlement, the PIN pad's
// slip, the history, the journal) must show exactly these texts: one rule, the decimal
// value rounded to the nearest cent and a half to the even one. The rows where a double's
// "%.2f", or rounding a half away from zero, would give another cent are the ones that catch
// a second rule.
#pragma once

#include <cstdint>

struct MoneyRow {
    const char* name;
    const char* yuan;         // the amount as the gateway's reply would carry it
    const char* hostCents;    // the amount as the host's request field would carry it
    int64_t cents;            // what both read as
    const char* cents12;      // the response's twelve digits
    const char* twoDecimals;  // yuan with two decimals
};

inline const MoneyRow kMoneyRows[] = {
    // 12.5 cents: to the even 12 (a half away from zero would give 13).
    {"half a cent, exact in binary", "0.125", "12.5", 12, "000000000012", "0.12"},
    {"half a cent to the even cent above", "0.135", "13.5", 14, "000000000014", "0.14"},
    // As a double a little above 0.005 ("%.2f" of it gives 0.01).
    {"half of one cent", "0.005", "0.5", 0, "000000000000", "0.00"},
    // As a double a little below 0.015 ("%.2f": 0.01).
    {"one and a half cents", "0.015", "1.5", 2, "000000000002", "0.02"},
    // As a double a little above 12.345 ("%.2f": 12.35).
    {"half a cent behind whole yuan", "12.345", "1234.5", 1234, "000000001234", "12.34"},
    {"a billionth of a yuan", "1e-9", "0.0000001", 0, "000000000000", "0.00"},
    // Its six-decimal text "0.015000" would round to 2.
    {"just under one and a half cents", "0.0149996", "1.49996", 1, "000000000001", "0.01"},
    {"negative half cent", "-0.125", "-12.5", -12, "-00000000012", "-0.12"},
    {"largest", "9999999999.99", "999999999999", 999999999999, "999999999999", "9999999999.99"},
    // "%.2f" of the double gives 9999999999.99.
    {"half a cent at the twelve-digit limit", "9999999999.985", "999999999998.5", 999999999998,
     "999999999998", "9999999999.98"},
};

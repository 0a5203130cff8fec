// Amounts at the edges of rounding to whole cents, with the cents that the host's answer
// gives them. Every place that shows an amount in cents or in yuan with two decimals (the
// response, the gateway's request, the receipt, the settlement, the PIN pad's slip, the
// history) must show exactly these: one rule, the amount times 100 rounded to the nearest
// cent and a half to the even one. The rows where printf's "%.2f" of the amount itself, or
// rounding a half away from zero, would give another cent are the ones that catch a second
// rule.
#pragma once

struct MoneyRow {
    const char* name;
    double yuan;
    const char* hostCents;    // the amount as the host's request field would carry it
    const char* cents12;      // the response's twelve digits
    const char* twoDecimals;  // yuan with two decimals
};

inline const MoneyRow kMoneyRows[] = {
    // 12.5 exactly: to the even 12 (a half away from zero would give 13).
    {"half a cent, exact in binary", 0.125, "12.5", "000000000012", "0.12"},
    {"half a cent to the even cent above", 0.135, "13.5", "000000000014", "0.14"},
    // The double lies a little above 0.005 ("%.2f" of it gives 0.01); times 100 it is 0.5.
    {"half of one cent", 0.005, "0.5", "000000000000", "0.00"},
    // A little below 0.015 ("%.2f": 0.01); times 100 it is 1.5.
    {"one and a half cents", 0.015, "1.5", "000000000002", "0.02"},
    // A little above 12.345 ("%.2f": 12.35); times 100 it is 1234.5.
    {"half a cent behind whole yuan", 12.345, "1234.5", "000000001234", "12.34"},
    {"a billionth of a yuan", 1e-9, "0.0000001", "000000000000", "0.00"},
    // Its six-decimal text "0.015000" would round to 2.
    {"just under one and a half cents", 0.0149996, "1.49996", "000000000001", "0.01"},
    {"negative half cent", -0.125, "-12.5", "-00000000012", "-0.12"},
    {"largest", 9999999999.99, "999999999999", "999999999999", "9999999999.99"},
    // "%.2f" of the amount gives 9999999999.99.
    {"half a cent at the twelve-digit limit", 9999999999.985, "999999999998.5", "999999999998",
     "9999999999.98"},
};

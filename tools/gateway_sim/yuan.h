// Amounts travel as yuan text with two decimals ("12.50"); the bank keeps cents so that
// partial refunds add up exactly.
#pragma once

#include <string>

namespace gateway_sim {

// "12.50", "12.5" and "12" read as 1250 cents; anything else (signs, blanks, a third
// decimal, more than 12 digits of yuan) is refused.
bool ParseYuan(const std::string& text, long long* cents);

// Cents as "%.2f" yuan: 1250 -> "12.50".
std::string FormatYuan(long long cents);

}  // namespace gateway_sim

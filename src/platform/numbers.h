#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vornak {

// Decimal digits, after one space when not negative and after "-" when negative.
std::string NumberText(int64_t value);

// The number at the start of `text` after leading blanks (digits, one decimal point,
// a leading sign), read up to the first character that cannot continue it; 0 when
// there is none.
double LeadingNumber(std::string_view text);

// `value` with `decimals` digits after the point, in the C locale's form ("-inf" and "inf"
// for the infinities), for reports and tables.
std::string FixedText(double value, int decimals);

// Nearest integer, ties to even (the rounding of every float-to-integer conversion).
double RoundHalfEven(double value);

}  // namespace vornak

#include "platform/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <system_error>

namespace vornak {

std::string NumberText(int64_t value) { return (value < 0 ? "" : " ") + std::to_string(value); }

double LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      number += c;
    } else if (c == '.' && !point) {
      point = true;
      number += c;
    } else {
      break;
    }
  }
  if (!digits) return 0.0;
  // from_chars ignores the C locale, which Qt sets from the user's environment.
  const char* first = number.data();
  if (*first == '+') ++first;
  double value = 0.0;
  const auto result = std::from_chars(first, number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too many digits for a double: huge when the whole part has a non-zero digit
    // (so range checks refuse it), otherwise a vanishing fraction.
    const std::string_view digits(first, number.data() + number.size() - first);
    const auto whole = digits.substr(0, digits.find('.'));
    const bool huge = whole.find_first_of("123456789") != std::string_view::npos;
    const double magnitude = huge ? std::numeric_limits<double>::infinity() : 0.0;
    return number[0] == '-' ? -magnitude : magnitude;
  }
  return value;
}

double RoundHalfEven(double value) { return std::nearbyint(value); }

std::string FixedText(double value, int decimals) {
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace vornak

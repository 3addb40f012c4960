#pragma once
// The numbers of a picture's elements written straight into its text, as printf's "%d"
// and "%.1f" write them: a long song's picture has tens of thousands of notes, and
// printf's machinery was most of the time it took to write one.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace songkit {

inline void AppendInteger(std::string& text, std::int64_t value) {
  char digits[24];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, written.ptr);
}

// As "%.1f": the value rounded to tenths. Tenths are rounded in floating point only where
// the value lies clearly between two of them; near a tie, or for a value too large or
// below zero, printf itself decides.
inline void AppendTenths(std::string& text, double value) {
  constexpr double kLargest = 1e12;
  constexpr double kNearTie = 1e-6;
  const double tenths = value * 10;
  const double whole = std::floor(tenths);
  const double fraction = tenths - whole;
  if (!(value >= 0 && value < kLargest) || std::signbit(value) || std::fabs(fraction - 0.5) < kNearTie) {
    const int length = std::snprintf(nullptr, 0, "%.1f", value);
    if (length <= 0) return;
    const std::size_t at = text.size();
    text.resize(at + static_cast<std::size_t>(length) + 1);
    std::snprintf(text.data() + at, static_cast<std::size_t>(length) + 1, "%.1f", value);
    text.resize(at + static_cast<std::size_t>(length));
    return;
  }
  const auto rounded = static_cast<std::int64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  AppendInteger(text, rounded / 10);
  text += '.';
  text += static_cast<char>('0' + rounded % 10);
}

}  // namespace songkit

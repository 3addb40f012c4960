// The numbers of a picture written without printf, against printf itself: the pictures
// must stay byte for byte what they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "roll/svg_numbers.h"

namespace {

// The buffer must hold the longest value tested: 1e300 takes 301 digits, a point and one decimal.
// A shorter one would cut the text and fail the comparison.
std::string Printed(const char* format, double value) {
  char text[512];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Tenths(double value) {
  std::string text;
  songkit::AppendTenths(text, value);
  return text;
}

TEST(SvgNumbersTest, TenthsAreWhatPrintfWrites) {
  std::vector<double> values = {0.0, -0.0, 0.04, 0.05, 0.06, 0.25, 0.75, 1.25, 2.5, 9.95, 9.96, 99.95, -0.04, -1.25,
                                -7.5, 1e11, 1e12, 1e15, 1e300, std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()};
  // Exact ties and their neighbours, and the places of notes at every scale the roll draws.
  for (std::int32_t k = 0; k < 4000; ++k) {
    // Some of these are exact in binary and so true ties, as 0.25 is for k = 5; 0.15 is not. The
    // nearest doubles on either side must round away from the tie, each its own way.
    const double tie = k / 20.0;
    values.insert(values.end(), {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e9), k / 40.0, k / 3.0});
  }
  for (const double quarterWidth : {2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0, 24.0, 32.0, 48.0, 64.0, 96.0, 128.0}) {
    // With a quarter width of 16, tick 7 lies at 44 + 7 / 3, written 46.3.
    for (std::int32_t tick = 0; tick < 20000; tick += 7) values.push_back(44.0 + tick * (quarterWidth / 48.0));
  }
  std::mt19937_64 random(20261218);
  std::uniform_real_distribution<double> anywhere(0.0, 1e7);
  for (int i = 0; i < 200000; ++i) values.push_back(anywhere(random));
  // Texts are compared, not numbers, so NaN and the sign of -0.0 count too.
  for (const double value : values) EXPECT_EQ(Tenths(value), Printed("%.1f", value)) << value;
}

TEST(SvgNumbersTest, IntegersAreWhatPrintfWrites) {
  // The smallest 32-bit value has no positive counterpart in 32 bits, so its sign can't be dropped
  // at that width.
  for (const std::int64_t value : {std::int64_t{0}, std::int64_t{7}, std::int64_t{-7}, std::int64_t{1234567},
                                   std::int64_t{std::numeric_limits<std::int32_t>::min()},
                                   std::int64_t{std::numeric_limits<std::int32_t>::max()}}) {
    std::string text;
    songkit::AppendInteger(text, value);
    EXPECT_EQ(text, std::to_string(value));
  }
}

}  // namespace

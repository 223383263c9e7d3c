// Number texts: the shortest round-trip form of the files, fixed point with halves away from
// zero, and the parser for typed numbers.
#include "util/number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

TEST(Shortest, FileFormOfDoubles) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {45, "45.0"},
      {2400, "2400.0"},
      {0, "0.0"},
      {1.8, "1.8"},
      {0.1, "0.1"},
      {-12.5, "-12.5"},
      {1e20, "100000000000000000000.0"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-2.5e-9, "-2.5e-9"},
      {123.456, "123.456"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
  };
  for (const auto& c : cases) EXPECT_EQ(numfmt::shortest(c.value), c.text) << c.value;
}

TEST(Shortest, ReadsBackToTheSameDouble) {
  const double values[] = {0.1 + 0.2, 1.0 / 3, 2.0 / 3 * 1e-5, 98765.4321e10, 6.02214076e23};
  for (double v : values) {
    const std::string s = numfmt::shortest(v);
    double back = 0;
    std::from_chars(s.data(), s.data() + s.size(), back);
    EXPECT_EQ(back, v) << s;
  }
}

TEST(Fixed, HalvesOnTheBinaryValueRoundAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {2.675, 2, "2.67"},  // 2.67499999...
      {2.5, 3, "2.500"},
      {0.5, 0, "1"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {9.5, 0, "10"},
      {99.95, 1, "100.0"},
      {2400, 0, "2400"},
      {0.04, 4, "0.0400"},
      {29.166666, 2, "29.17"},
      {1.0, 25, "1.00000000000000000000"},  // more than 20 decimals are limited to 20
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numfmt::fixed(c.value, c.decimals), c.text) << c.value << " @" << c.decimals;
  }
}

// The number form of the architecture exports: whole numbers when within 0.005 of one, else two
// decimals rounded on the exact value, never "-0", and a value that is not finite as 0.
TEST(ShortNumber, WholeWithinFiveThousandthsElseTwoDecimals) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {12.004, "12"},
      {12.006, "12.01"},
      {-0.003, "0"},
      {-0.0, "0"},
      {0.5, "0.50"},
      {-3, "-3"},
      {-2.996, "-3"},
      {12.346, "12.35"},
      {-12.346, "-12.35"},
      {0.125, "0.13"},    // an exact tie, away from zero
      {-0.125, "-0.13"},  // likewise
      {2.675, "2.67"},    // 2.67499999...
      // Times 100 these round onto the half in doubles; the exact value lies on one side.
      {0.015, "0.01"},    // 0.0149999999...
      {0.025, "0.03"},    // 0.0250000000...14
      {-0.045, "-0.04"},  // 0.0449999999...
      {0.065, "0.07"},    // 0.0650000000...22
      {1189, "1189"},
      {-43.75, "-43.75"},
      {10.5, "10.50"},
      {1e15 + 0.5, "1000000000000000.50"},
      {1e20, "100000000000000000000"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(_n(c.value), QLatin1StringView(c.text)) << c.value;
  // Magnitudes no drawing has take the exponent form rather than hundreds of digits.
  EXPECT_EQ(_n(1e300), QLatin1StringView("1e+300"));
  EXPECT_EQ(_n(-1.7976931348623157e308), QLatin1StringView("-1.7976931348623157e+308"));
}

TEST(ParseNumber, AcceptsPlainDecimalsOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"1.5", 1.5},
      {"  -2 ", -2.0},
      {"+3", 3.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"2E-2", 0.02},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"1,5", std::nullopt},
      {"1e", std::nullopt},
      {"--1", std::nullopt},
      {"0x10", std::nullopt},
      {"1e400", std::nullopt},
      // Too small for a double is still a number: it reads as zero.
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
       0.0},
      {"1e-99999999999999999999", 0.0},
      {"1e99999999999999999999", std::nullopt},
      // 400 digits before the point and an exponent that takes one off: still far too large.
      {"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "e-1",
       std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {".", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(numfmt::parseNumber(c.text), c.value) << c.text;
}

TEST(TruncToInt, TowardZeroAndClampedForHostileValues) {
  EXPECT_EQ(numfmt::truncToInt(2.9), 2);
  EXPECT_EQ(numfmt::truncToInt(-1.5), -1);
  EXPECT_EQ(numfmt::truncToInt(1e300), std::numeric_limits<long long>::max());
  EXPECT_EQ(numfmt::truncToInt(-1e300), std::numeric_limits<long long>::min());
  EXPECT_EQ(numfmt::truncToInt(std::nan("")), 0);
}

}  // namespace

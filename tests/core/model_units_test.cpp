// Time and angle texts in the document's units and the reading of typed durations.
#include <gtest/gtest.h>

#include "model/units.h"

namespace {

UnitSettings unitsOf(TimeUnit unit, qint64 precision, PhaseUnit phase = PhaseUnit::deg) {
  return UnitSettings().copyWith({.timeUnit = unit, .phaseUnit = phase, .precision = precision});
}

TEST(UnitFormat, TimeTextsInTheDocumentUnit) {
  struct Case {
    TimeUnit unit;
    qint64 precision;
    double ms;
    const char* text;
  } cases[] = {
      {TimeUnit::s, -1, 2400, "2.400 s"},
      {TimeUnit::ms, -1, 2400, "2400 ms"},
      {TimeUnit::min, -1, 2400, "0.0400 min"},
      {TimeUnit::s, 1, 2400, "2.4 s"},
      {TimeUnit::s, 0, 2400, "2 s"},
      {TimeUnit::s, -7, 2400, "2.400 s"},  // any negative precision is automatic
      {TimeUnit::s, 2, 125, "0.13 s"},     // an exact half rounds away from zero
      {TimeUnit::s, 2, -125, "-0.13 s"},
      {TimeUnit::ms, 3, 2.5, "2.500 ms"},
      {TimeUnit::ms, -1, 0.5, "1 ms"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tfmt(unitsOf(c.unit, c.precision), c.ms), QString::fromUtf8(c.text)) << c.text;
  }
  // A hand-written file may ask for more decimals than can be shown: 20 at most.
  EXPECT_EQ(unitDecimals(unitsOf(TimeUnit::s, 1000000)), 20);
  EXPECT_EQ(tfmt(unitsOf(TimeUnit::ms, 99), 1), QStringLiteral("1.00000000000000000000 ms"));
  EXPECT_EQ(unitDecimals(unitsOf(TimeUnit::min, -1)), 4);
  EXPECT_EQ(timeValue(TimeUnit::min, 90000), 1.5);
}

TEST(UnitFormat, AngleTextsInDegreesOrPercent) {
  const UnitSettings deg = unitsOf(TimeUnit::s, -1, PhaseUnit::deg);
  const UnitSettings pct = unitsOf(TimeUnit::s, -1, PhaseUnit::percent);
  EXPECT_EQ(pfmt(deg, 105), QStringLiteral("105.0°"));
  EXPECT_EQ(pfmt(deg, 105, 0), QStringLiteral("105°"));
  EXPECT_EQ(pfmt(deg, 0.25, 1), QStringLiteral("0.3°"));
  EXPECT_EQ(pfmt(pct, 105), QStringLiteral("29.17%"));
  EXPECT_EQ(pfmt(pct, 105, 0), QStringLiteral("29.17%"));
  EXPECT_EQ(pfmt(pct, 360), QStringLiteral("100.00%"));
}

TEST(UnitFormat, AutomaticUnitThresholds) {
  struct Case {
    double ms;
    const char* text;
  } cases[] = {
      {50, "50.0 ms"},    {99.96, "100.0 ms"},   {100, "100 ms"},      {100.5, "101 ms"},
      {999.4, "999 ms"},  {999.6, "1000 ms"},    {1000, "1.000 s"},    {9999.4, "9.999 s"},
      {10000, "10.00 s"}, {59999, "60.00 s"},    {60000, "1.000 min"}, {-5, "-5.0 ms"},
      {0, "0.0 ms"},      {150000, "2.500 min"},
  };
  for (const Case& c : cases) EXPECT_EQ(tfmtAuto(c.ms), QString::fromUtf8(c.text)) << c.ms;
}

TEST(UnitParse, DurationsWithAndWithoutASuffix) {
  const UnitSettings s = unitsOf(TimeUnit::s, -1);
  struct Case {
    const char* text;
    std::optional<double> ms;
  } cases[] = {
      {"1.5", 1500},
      {"250ms", 250},
      {"  2 MIN  ", 120000},
      {"3 s", 3000},
      {"-2", -2000},
      {"+1e3ms", 1000},
      {".5 s", 500},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
      {"5 mins", std::nullopt},  // ends with s, and "5 min" is not a number
      {"ms", std::nullopt},
      {"1,5", std::nullopt},
      {"1.5.2", std::nullopt},
      {"0x10", std::nullopt},
      {"nan", std::nullopt},
      {"inf s", std::nullopt},
      {"1e400", std::nullopt},
      {"1e305 min", std::nullopt},  // finite as typed, infinite in ms
      {"1e-400", 0},                // too small for a double is still a number
      {"-1e-400 min", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseDuration(QString::fromUtf8(c.text), s), c.ms) << c.text;
  // Without a suffix the document's unit counts.
  EXPECT_EQ(parseDuration(QStringLiteral("2"), unitsOf(TimeUnit::ms, -1)), 2);
  EXPECT_EQ(parseDuration(QStringLiteral("2"), unitsOf(TimeUnit::min, -1)), 120000);
}

}  // namespace

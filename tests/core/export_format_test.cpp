// The number, colour and text forms of the SVG and drawio writers.
#include "export/export_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A half counts only if the double holds it exactly: 0.125 and 2.5 do, and become 0.13 and 3 where
// rounding to even would give 0.12 and 2. The values 1e21 and -3e22 come out in exponent form,
// ignoring the requested decimals.
TEST(ExportFormat, FixedPointRoundsExactHalvesAwayFromZero) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {36.9049, 1, "36.9"},   {422.16, 1, "422.2"},     {1824.0 / 1972, 4, "0.9249"},
      {0.125, 2, "0.13"},     {-0.125, 2, "-0.13"},     {2.675, 2, "2.67"},  // 2.67499…
      {2.5, 0, "3"},          {-2.5, 0, "-3"},          {1920, 1, "1920.0"},
      {8.333333, 2, "8.33"},  {99.95, 1, "100.0"},      {1e21, 1, "1e+21"},
      {-3e22, 2, "-3e+22"},   {std::nan(""), 1, "NaN"}, {inf, 2, "Infinity"},
      {-inf, 0, "-Infinity"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exportfmt::fixed(c.value, c.decimals), QString::fromLatin1(c.text))
        << c.value << " to " << c.decimals;
  }
}

// The text has just enough digits to read back as the same double, hence the 17 for 0.1 + 0.2.
// Exponent forms and NaN get no added point, and negative zero keeps its sign.
TEST(ExportFormat, ShortestKeepsAPointOnWholeNumbers) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{1, "1.0"},     {34, "34.0"},    {0.07, "0.07"}, {0.1 + 0.2, "0.30000000000000004"},
               {1e-7, "1e-7"}, {1e21, "1e+21"}, {-0.0, "-0.0"}, {std::nan(""), "NaN"}};
  for (const Case& c : cases) EXPECT_EQ(exportfmt::shortest(c.value), c.text) << c.value;
}

// The top byte of 0xAARRGGBB is cut off, so half-transparent black becomes plain #000000, padded
// to six digits.
TEST(ExportFormat, HexDropsTheAlpha) {
  EXPECT_EQ(_hex(0xFF0284C7), "#0284c7");
  EXPECT_EQ(_hex(0x00ABCDEF), "#abcdef");
  EXPECT_EQ(_hex(0x80000000), "#000000");
}

TEST(ExportFormat, EscapeReplacesMarkupAndDropsWhatXmlCannotCarry) {
  // Input is taken as plain text, so an entity already in it is escaped again. Apostrophes stay,
  // which suits attribute values written in double quotes. The control-code literal is split
  // because a hex escape would otherwise swallow the following a or b as a digit.
  struct Case {
    QString text;
    QString escaped;
  } cases[] = {
      {QStringLiteral("A&B <x>"), QStringLiteral("A&amp;B &lt;x&gt;")},
      {QStringLiteral("say \"hi\" 'there'"), QStringLiteral("say &quot;hi&quot; 'there'")},
      {QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
      // Tab, line feed and carriage return are XML; the other control codes are not.
      {QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd")},
      {QStringLiteral("\x01"
                      "a\x0B"
                      "b\x1F"),
       QStringLiteral("ab")},
      {QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("y"),
       QStringLiteral("xy")},
      // A surrogate is kept with its partner and dropped without it.
      {QString::fromUcs4(U"\U0001F600"), QString::fromUcs4(U"\U0001F600")},
      {QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b") + QChar(0xDE00),
       QStringLiteral("ab")},
      {QStringLiteral("工位 <一>"), QStringLiteral("工位 &lt;一&gt;")},
      {QString(), QString()},
  };
  for (const Case& c : cases) EXPECT_EQ(_esc(c.text), c.escaped) << c.text.toStdString();
}

}  // namespace

// Tests for the built-in symbol library: lookup, the layout of a symbol in a rectangle, the
// primitives that give no path, natural bounds and the records' JSON form.
#include "library/symbol_library.h"

#include <gtest/gtest.h>

#include <type_traits>

using geom::Rect;

namespace {

// A failing edge does not stop the check, so one run reports every edge that is off. Bounds
// measured from a built path are compared with a wider tolerance of 1e-6.
void expectRect(const Rect& got, const Rect& want, double tol = 1e-9) {
  EXPECT_NEAR(got.left, want.left, tol);
  EXPECT_NEAR(got.top, want.top, tol);
  EXPECT_NEAR(got.right, want.right, tol);
  EXPECT_NEAR(got.bottom, want.bottom, tol);
}

// Sets only the id and the primitives; the other members keep their defaults, which is enough for
// the layout and bounds functions tested below.
LibSymbol symbolOf(QList<SymPrim> prims) {
  LibSymbol s;
  s.id = QStringLiteral("test");
  s.prims = std::move(prims);
  return s;
}

SymPrim prim(SymPrimKind kind, QList<double> pts, double r = 0, QString label = {}) {
  return {kind, std::move(pts), r, std::move(label)};
}

}  // namespace

TEST(SymbolCache, FourteenSymbolsInLibraryOrderFoundById) {
  // decltype only inspects the type of the call, so handing out a copy or a mutable list breaks
  // the build instead of a test run.
  static_assert(std::is_same_v<decltype(SymbolCache::all()), const QList<LibSymbol>&>,
                "the library is handed out read-only");
  const QStringList ids{"qf-brk",    "fu-fuse",  "km-coil", "no-contact", "nc-contact",
                        "sb-no",     "hl-lamp",  "motor-m", "fr-thermal", "terminal",
                        "pe-ground", "resistor", "coil-ka", "dc-supply"};
  const QList<LibSymbol>& all = SymbolCache::all();
  // The loop indexes both lists with one counter, so a difference in size has to end the test
  // here.
  ASSERT_EQ(all.size(), ids.size());
  for (qsizetype i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(all[i].id, ids[i]);
    // Compares addresses: the lookup must point at the element inside the library's own list, not
    // at a copy with equal content.
    EXPECT_EQ(SymbolCache::byId(ids[i]), &all[i]) << ids[i].toStdString();
    EXPECT_FALSE(all[i].prims.isEmpty());
  }
  EXPECT_EQ(SymbolCache::byId(QStringLiteral("qf-brk"))->name, QStringLiteral("断路器 QF"));
  // An id that is not found gives a null pointer, and the match is exact, so callers must test the
  // result before using it.
  EXPECT_EQ(SymbolCache::byId(QString()), nullptr);
  EXPECT_EQ(SymbolCache::byId(QStringLiteral("QF")), nullptr);  // a tag, not an id
}

TEST(SymbolCache, PinsOfTheSpecialParts) {
  const LibSymbol* earth = SymbolCache::byId(QStringLiteral("pe-ground"));
  ASSERT_EQ(earth->pins.size(), 1);
  // Compares the whole pin: id, x, y and direction. A pin at y 0 carries "t" and one at y 100
  // carries "b", so position and direction have to be changed together.
  EXPECT_EQ(earth->pins[0], (SymPin{QStringLiteral("1"), 50, 0, QStringLiteral("t")}));
  const LibSymbol* supply = SymbolCache::byId(QStringLiteral("dc-supply"));
  ASSERT_EQ(supply->pins.size(), 2);
  EXPECT_EQ(supply->pins[0].id, QStringLiteral("+"));
  EXPECT_EQ(supply->pins[1], (SymPin{QStringLiteral("-"), 50, 100, QStringLiteral("b")}));
  EXPECT_EQ(SymbolCache::byId(QStringLiteral("coil-ka"))->pins[0].id, QStringLiteral("A1"));
}

TEST(SymbolLayout, BreakerStretchedIntoAWideBox) {
  const LibSymbol& breaker = *SymbolCache::byId(QStringLiteral("qf-brk"));
  // Twice as wide as the symbol's own 100 by 100 space and just as high, so x is stretched by 2
  // and y by 1. Unequal stretches show which of them each number is scaled by.
  const Rect box = Rect::fromLTRB(0, 0, 200, 100);
  const SymPrim& circle = breaker.prims[2];
  ASSERT_EQ(circle.kind, SymPrimKind::circle);
  // Centre (100, 66); radius 3.5 scaled by the mean of the two stretches, 1.5: 5.25.
  expectRect(symPrimPath(circle, box)->bounds(), Rect::fromLTRB(94.75, 60.75, 105.25, 71.25), 1e-6);
  // The primitives are picked by position, so reordering the breaker's list breaks these indexes;
  // the kind check that follows catches that before the numbers are compared.
  const SymPrim& label = breaker.prims[4];
  ASSERT_EQ(label.kind, SymPrimKind::text);
  // The label's anchor (72, 26) becomes (72 * 2, 26 * 1) = (144, 26).
  EXPECT_EQ(symPt(box, label.pts[0], label.pts[1]), (geom::Point{144, 26}));
  EXPECT_FALSE(symPrimPath(label, box));
}

TEST(SymbolLayout, PrimitivesWithTooFewNumbersHaveNoPath) {
  const Rect box = Rect::fromLTRB(0, 0, 100, 100);
  // A line and a rectangle need four numbers and a circle needs two for its centre. One short
  // gives no path at all, rather than a shape with zeros filled in.
  EXPECT_FALSE(symPrimPath(prim(SymPrimKind::line, {0, 0, 10}), box));
  EXPECT_FALSE(symPrimPath(prim(SymPrimKind::rect, {0, 0, 10}), box));
  EXPECT_FALSE(symPrimPath(prim(SymPrimKind::circle, {5}, 3), box));
  // A polyline uses whole pairs only: the odd number at the end is ignored.
  const auto poly = symPrimPath(prim(SymPrimKind::polyline, {0, 0, 10, 0, 10, 10, 99}), box);
  ASSERT_TRUE(poly);
  // Three whole pairs give three points and so two segments; 99 has no partner.
  EXPECT_EQ(poly->contours()[0].segments.size(), 2u);
  // An arc keeps its place on its circle but draws nothing.
  const auto arc = symPrimPath(prim(SymPrimKind::arc, {50, 50}, 10), box);
  ASSERT_TRUE(arc);
  EXPECT_TRUE(arc->isEmpty());
}

TEST(SymbolLayout, BuildSymbolPathLeavesTextOut) {
  const Rect box = Rect::fromLTRB(0, 0, 100, 100);
  const geom::Path motor = buildSymbolPath(*SymbolCache::byId(QStringLiteral("motor-m")), box);
  EXPECT_EQ(motor.contourCount(), 3u);  // two leads and the circle, nothing for the "M"
  // In a 100 by 100 box both stretches are 1, so these bounds read directly in the symbol's own
  // coordinates.
  expectRect(motor.bounds(), Rect::fromLTRB(26, 0, 74, 100), 1e-6);
  EXPECT_TRUE(
      buildSymbolPath(symbolOf({prim(SymPrimKind::text, {10, 10}, 0, QStringLiteral("X"))}), box)
          .isEmpty());
}

TEST(SymbolNaturalBounds, CoveredBoxAtLeast20GrownBy2) {
  struct Case {
    const char* what;
    LibSymbol symbol;
    Rect want;
  };
  // Each axis is widened about its centre to at least 20, then 2 is added on each side. The
  // vertical lead covers x 50 to 50, which becomes 40 to 60 and then 38 to 62, while y 0 to 100
  // only gets the margin. Text counts as its anchor point alone. With nothing usable the full 100
  // by 100 square comes back without a margin.
  const Case cases[] = {
      {"breaker", *SymbolCache::byId(QStringLiteral("qf-brk")), Rect::fromLTRB(44.5, -2, 74, 102)},
      {"earth", *SymbolCache::byId(QStringLiteral("pe-ground")), Rect::fromLTRB(28, -2, 72, 74)},
      {"one vertical lead", symbolOf({prim(SymPrimKind::line, {50, 0, 50, 100})}),
       Rect::fromLTRB(38, -2, 62, 102)},
      {"text anchor only", symbolOf({prim(SymPrimKind::text, {30, 40}, 0, QStringLiteral("T"))}),
       Rect::fromLTRB(18, 28, 42, 52)},
      {"arc counts its whole circle", symbolOf({prim(SymPrimKind::arc, {50, 50}, 15)}),
       Rect::fromLTRB(33, 33, 67, 67)},
      {"nothing usable", symbolOf({prim(SymPrimKind::rect, {1, 2, 3})}),
       Rect::fromLTRB(0, 0, 100, 100)},
  };
  for (const Case& c : cases) {
    // A failure is reported at a line inside expectRect, so the trace is what tells the cases
    // apart.
    SCOPED_TRACE(c.what);
    expectRect(symbolNaturalBounds(c.symbol), c.want);
  }
}

TEST(SymbolJson, OptionalMembersOnlyWhenSet) {
  const Json breaker = SymbolCache::byId(QStringLiteral("qf-brk"))->toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : breaker.items()) keys.push_back(k);
  // Checks the order as well as the names: the members stay in the order they were written, where
  // sorted keys would put "category" first.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "category", "tags", "prims", "pins"}));
  const Json& lead = breaker["prims"][0];
  EXPECT_EQ(lead["kind"], "line");
  EXPECT_FALSE(lead.contains("r"));
  EXPECT_FALSE(lead.contains("label"));
  EXPECT_EQ(breaker["prims"][2]["r"], 3.5);
  EXPECT_EQ(breaker["prims"][4]["label"], "QF");
  EXPECT_EQ(breaker["pins"][1], (Json{{"id", "2"}, {"x", 50.0}, {"y", 100.0}, {"dir", "b"}}));
  // This text carries the type's name in front, unlike the bare "line" in the record's "kind"; the
  // two forms are not interchangeable.
  EXPECT_EQ(symPrimKindText(SymPrimKind::polyline), QStringLiteral("SymPrimKind.polyline"));
}

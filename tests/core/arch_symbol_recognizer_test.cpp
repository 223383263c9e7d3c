// Tests for the symbol matcher: the acceptance limit and the runner-up margin, drawings with
// nothing to match, and the sampling helpers.
#include "arch/arch_symbol_recognizer.h"

#include <gtest/gtest.h>

#include <cmath>

using geom::Offset;
using geom::Point;
using geom::Rect;

namespace {

// Each contour of the path as a stroke of points at most 1 apart, its corners kept exactly.
QList<ArchPoints> strokesOf(const geom::Path& path) {
  QList<ArchPoints> out;
  for (const geom::Polyline& line : path.flatten(0.05)) {
    std::vector<Point> v = line.points;
    if (line.closed) v.push_back(v.front());
    ArchPoints stroke{v.front()};
    for (std::size_t i = 1; i < v.size(); ++i) {
      const int n = std::max(1, int(std::ceil(Offset::dist(v[i - 1], v[i]))));
      for (int k = 1; k <= n; ++k) stroke.append(geom::lerp(v[i - 1], v[i], double(k) / n));
    }
    out.append(stroke);
  }
  return out;
}

// The symbol drawn exactly as the library draws it, one stroke per contour.
QList<ArchPoints> drawn(const LibSymbol& s, const Rect& box) {
  return strokesOf(buildSymbolPath(s, box));
}

LibSymbol symbolOf(const QString& id, QList<SymPrim> prims) {
  LibSymbol s;
  s.id = id;
  s.prims = std::move(prims);
  return s;
}

}  // namespace

TEST(ArchSymbolMatch, ScoreAndMarginDecideAcceptance) {
  const struct {
    double best;
    std::optional<double> runnerUp;
    bool accepted;
  } cases[] = {
      {0.031, 0.036, false},                               // the runner-up within 0.008
      {0.031, 0.040, true},        {0.020, 0.020, false},  // two symbols scoring alike
      {0.060, std::nullopt, true}, {0.061, std::nullopt, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(arch::_acceptSymbolScore(c.best, c.runnerUp), c.accepted)
        << c.best << " against " << c.runnerUp.value_or(-1);
}

TEST(ArchSymbolMatch, NothingToMatchGivesNothing) {
  const QList<ArchPoints> symbol = drawn(SymbolCache::all().first(), Rect::fromLTWH(0, 0, 80, 80));
  EXPECT_FALSE(recognizeArchSymbol({}, SymbolCache::all()));
  EXPECT_FALSE(recognizeArchSymbol({{{10, 10}}}, SymbolCache::all()));
  EXPECT_FALSE(recognizeArchSymbol({{{10, 10}, {10, 10}}, {{20, 5}, {20, 5}}}, SymbolCache::all()));
  EXPECT_FALSE(recognizeArchSymbol(symbol, {}));
  // A symbol without outline (text only) is skipped, not matched.
  SymPrim text;
  text.kind = SymPrimKind::text;
  text.pts = {10, 10};
  text.label = QStringLiteral("QF");
  EXPECT_FALSE(recognizeArchSymbol(symbol, {symbolOf(QStringLiteral("t"), {text})}));
}

TEST(ArchSymbolMatch, SamplingHelpers) {
  // Even spacing with both ends; a single point or a point-sized stroke stays as it is.
  const ArchPoints r = arch::_resample({{0, 0}, {30, 0}, {30, 60}}, 10);
  ASSERT_EQ(r.size(), 10);
  EXPECT_EQ(r.first(), (Point{0, 0}));
  EXPECT_EQ(r.last(), (Point{30, 60}));
  for (qsizetype i = 1; i < r.size(); ++i) EXPECT_NEAR(Offset::dist(r[i - 1], r[i]), 10, 1e-9);
  EXPECT_EQ(arch::_resample({{5, 5}}, 10), (ArchPoints{{5, 5}}));
  EXPECT_EQ(arch::_resample({{5, 5}, {5, 5}}, 10), (ArchPoints{{5, 5}}));

  // Centred on the box and divided by its larger side.
  const arch::_Np n = arch::_Np::of({{10, 20}, {50, 20}, {30, 40}});
  EXPECT_EQ(n.scale, 40);
  EXPECT_EQ(n.points, (ArchPoints{{-0.5, -0.25}, {0.5, -0.25}, {0, 0.25}}));
  EXPECT_EQ(arch::_Np::of({{3, 3}, {3, 3}}).scale, 0);

  // Symmetric, and zero only for the same points.
  const ArchPoints a{{0, 0}, {1, 0}}, b{{0, 1}};
  EXPECT_DOUBLE_EQ(arch::_chamfer(a, b), arch::_chamfer(b, a));
  EXPECT_DOUBLE_EQ(arch::_chamfer(a, b), ((1 + std::sqrt(2.0)) / 2 + 1) / 2);
  EXPECT_EQ(arch::_chamfer(a, a), 0);

  // 128 intervals shared by length (the earth symbol's lines of 52, 40, 24 and 10 get 53, 41, 24
  // and 10), both ends of every contour included.
  const ArchPoints s = arch::_sampleSymbol(*SymbolCache::byId(QStringLiteral("pe-ground")));
  EXPECT_EQ(s.size(), 54 + 42 + 25 + 11);
  EXPECT_NEAR(s.first().x, 50, 1e-9);
  EXPECT_NEAR(s.first().y, 0, 1e-9);
  EXPECT_NEAR(s.last().x, 55, 1e-9);
  EXPECT_NEAR(s.last().y, 72, 1e-9);
}
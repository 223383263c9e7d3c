// Tests for the symbol matcher: exact copies of every library symbol, plain shapes that must not
// pass for symbols, missing and extra parts, the acceptance limit and the runner-up margin, symbols
// drawn alike, and the sampling helpers.
#include "arch/arch_symbol_recognizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "arch/arch_outlines.h"
#include "ink_generator.h"

using geom::Offset;
using geom::Point;
using geom::Rect;

namespace {

constexpr double kPi = std::numbers::pi;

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

QList<ArchPoints> drawnExcept(const LibSymbol& s, const Rect& box, int primitive) {
  LibSymbol less = s;
  less.prims.removeAt(primitive);
  return drawn(less, box);
}

// The first library symbol drawn exactly like `s`.
std::string firstAlike(const LibSymbol& s) {
  const ArchPoints mine = arch::_sampleSymbol(s);
  for (const LibSymbol& other : SymbolCache::all())
    if (arch::_sampleSymbol(other) == mine) return other.id.toStdString();
  return s.id.toStdString();
}

std::string matchId(const QList<ArchPoints>& strokes) {
  const auto m = recognizeArchSymbol(strokes, SymbolCache::all());
  return m ? m->symbol.id.toStdString() : "none";
}

// Drawings of each symbol by the generator's hand, every stroke given to the matcher at once:
// at least so many read as the symbol, at most so many as its near twin. Drawings whose
// description names one of `unless` (a way the hand drew a part), or none of `onlyIf`, are drawn
// again.
struct HandReads {
  const char* id;
  int drawings, atLeastRight;
  const char* notAs;
  int atMostNotAs;
  QStringList unless = {};
  QStringList onlyIf = {};
};
void expectHandDrawnReads(quint32 seed, std::initializer_list<HandReads> cases) {
  ink::InkGenerator gen(seed);
  for (const HandReads& c : cases) {
    const LibSymbol& s = *SymbolCache::byId(QString::fromLatin1(c.id));
    int right = 0, wrong = 0;
    for (int i = 0; i < c.drawings;) {
      const ink::InkDrawing d = gen.handDrawn(s);
      if (std::any_of(c.unless.begin(), c.unless.end(),
                      [&](const QString& u) { return d.sample.how.contains(u); }))
        continue;
      if (!c.onlyIf.isEmpty() &&
          std::none_of(c.onlyIf.begin(), c.onlyIf.end(),
                       [&](const QString& u) { return d.sample.how.contains(u); }))
        continue;
      ++i;
      const std::string got = matchId(d.sample.strokes);
      right += got == c.id;
      wrong += got == c.notAs;
    }
    EXPECT_GE(right, c.atLeastRight) << c.id;
    EXPECT_LE(wrong, c.atMostNotAs) << c.id;
  }
}

ArchPoints turned(ArchPoints pts, Point c, double degrees) {
  const double a = degrees * kPi / 180, cs = std::cos(a), sn = std::sin(a);
  for (Point& p : pts) {
    const Offset d = p - c;
    p = {c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs};
  }
  return pts;
}

SymPrim line(double x0, double y0, double x1, double y1) {
  SymPrim p;
  p.kind = SymPrimKind::line;
  p.pts = {x0, y0, x1, y1};
  return p;
}

LibSymbol symbolOf(const QString& id, QList<SymPrim> prims) {
  LibSymbol s;
  s.id = id;
  s.prims = std::move(prims);
  return s;
}

}  // namespace

TEST(ArchSymbolMatch, EveryLibrarySymbolDrawnExactlyIsItself) {
  // Any size and place; the two coils share one outline, and the first of them is the match.
  const Rect boxes[] = {Rect::fromLTWH(0, 0, 100, 100), Rect::fromLTWH(400, 250, 36, 36),
                        Rect::fromLTWH(-50, 700, 320, 320)};
  for (const LibSymbol& s : SymbolCache::all())
    for (const Rect& box : boxes) {
      const auto m = recognizeArchSymbol(drawn(s, box), SymbolCache::all());
      ASSERT_TRUE(m) << s.id.toStdString() << " in " << box.width();
      EXPECT_EQ(m->symbol.id.toStdString(), firstAlike(s)) << s.id.toStdString();
      EXPECT_LT(m->score, 0.01) << s.id.toStdString();
    }
  EXPECT_EQ(firstAlike(*SymbolCache::byId(QStringLiteral("coil-ka"))), "km-coil");
}

TEST(ArchSymbolMatch, AllOfASymbolInOneStrokeIsItToo) {
  // The pen runs from part to part without lifting.
  for (const LibSymbol& s : SymbolCache::all()) {
    ArchPoints one;
    for (const ArchPoints& part : drawn(s, Rect::fromLTWH(100, 100, 120, 120))) one += part;
    EXPECT_EQ(matchId({one}), firstAlike(s)) << s.id.toStdString();
  }
}

TEST(ArchSymbolMatch, PlainShapesAreNeverSymbols) {
  // Lines are what the leads of every symbol are made of, diamonds and ellipses come close to the
  // motor and the lamp; none of them is a symbol however it is sized, stretched or turned.
  QStringList accepted;
  int cases = 0;
  for (ArchShapeType type : {ArchShapeType::line, ArchShapeType::diamond, ArchShapeType::ellipse,
                             ArchShapeType::rect, ArchShapeType::triangle})
    for (double w : {20.0, 90.0, 400.0})
      for (double aspect : {0.0, 0.3, 0.5, 1.0, 2.0, 3.0})
        for (double degrees : {0.0, 3.0, 45.0, 90.0, 92.0}) {
          if (type != ArchShapeType::line && aspect == 0.0) continue;
          ArchShape s;
          s.type = type;
          s.rect = Rect::fromLTWH(100, 100, w, w * aspect);
          ArchPoints pts;
          for (const ArchPoints& c : strokesOf(archShapePath(s))) pts += c;
          ++cases;
          const QString id =
              QString::fromStdString(matchId({turned(pts, s.rect.center(), degrees)}));
          if (id != QStringLiteral("none"))
            accepted << QStringLiteral("%1 %2x%3 at %4° -> %5")
                            .arg(archShapeTypeName(type))
                            .arg(w)
                            .arg(w * aspect)
                            .arg(degrees)
                            .arg(id);
        }
  EXPECT_TRUE(accepted.isEmpty()) << accepted.size() << " of " << cases << ":\n"
                                  << accepted.join('\n').toStdString();
}

TEST(ArchSymbolMatch, EveryPartMustBeDrawnAndNothingElse) {
  const Rect box = Rect::fromLTWH(100, 100, 100, 100);
  // The normally-closed contact without its bar is a plain line.
  const LibSymbol& nc = *SymbolCache::byId(QStringLiteral("nc-contact"));
  EXPECT_EQ(matchId(drawnExcept(nc, box, 3)), "none");
  // The lamp without its cross is not the lamp.
  const LibSymbol& lamp = *SymbolCache::byId(QStringLiteral("hl-lamp"));
  LibSymbol bare = lamp;
  bare.prims.removeAt(2);
  bare.prims.removeAt(2);
  EXPECT_NE(matchId(drawn(bare, box)), "hl-lamp");
  // The earth symbol with a stroke beside it is no longer the earth symbol.
  QList<ArchPoints> extra = drawn(*SymbolCache::byId(QStringLiteral("pe-ground")), box);
  extra.append(drawn(symbolOf(QStringLiteral("x"), {line(80, 10, 80, 45)}), box).first());
  EXPECT_EQ(matchId(extra), "none");
}

TEST(ArchSymbolMatch, ScoreAndMarginDecideAcceptance) {
  const struct {
    double best;
    std::optional<double> runnerUp;
    bool accepted;
  } cases[] = {
      // Scores of the drawing against the symbols' parts each in its own place, what the moves
      // cost included: a runner-up within 5 % of the best refuses it.
      {0.031, 0.032, false},        //
      {0.031, 0.033, true},         //
      {0.010, 0.0104, false},       // the margin grows with the score
      {0.010, 0.0106, true},        // ...so close exact copies are told apart
      {0.020, 0.020, false},        // two different outlines scoring alike
      {0.060, std::nullopt, true},  // the acceptance limit
      {0.061, std::nullopt, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(arch::_acceptSymbolScore(c.best, c.runnerUp), c.accepted)
        << c.best << " against " << c.runnerUp.value_or(-1);
}

TEST(ArchSymbolMatch, SymbolsDrawnAlikeAreOneCandidateButMirrorImagesAreNot) {
  const SymPrim lead = line(50, 0, 50, 100);
  const LibSymbol right = symbolOf(QStringLiteral("right"), {lead, line(50, 50, 75, 50)});
  const LibSymbol left = symbolOf(QStringLiteral("left"), {lead, line(25, 50, 50, 50)});
  const LibSymbol rightAgain = symbolOf(QStringLiteral("right-again"), right.prims);
  const Rect box = Rect::fromLTWH(0, 0, 100, 100);

  // The same outline twice: the first of the two.
  auto m = recognizeArchSymbol(drawn(right, box), {rightAgain, left, right});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->symbol.id.toStdString(), "right-again");
  // A cross lies exactly between the two mirror images: refused.
  const LibSymbol cross = symbolOf(QStringLiteral("cross"), {lead, line(25, 50, 75, 50)});
  EXPECT_FALSE(recognizeArchSymbol(drawn(cross, box), {right, left}));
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

TEST(ArchSymbolMatch, ALargeLibraryIsMatchedAsWellAsTheBuiltInOne) {
  // A library of 120 symbols, met by the matcher for the first time: the built-in symbols under
  // ids of their own, then 106 zigzags of different heights that nothing here looks like. The
  // matcher prepares each symbol once and keeps what it prepared for the first symbols while it
  // adds the rest (the sanitizer build catches a match that reads a prepared symbol after the
  // storage it was in has moved).
  QList<LibSymbol> library;
  for (const LibSymbol& s : SymbolCache::all()) {
    LibSymbol own = s;
    own.id = QStringLiteral("large-") + s.id;
    library.append(own);
  }
  for (int i = 0; library.size() < 120; ++i) {
    SymPrim zig;
    zig.kind = SymPrimKind::polyline;
    for (int k = 0; k <= 6; ++k)
      zig.pts << k * 100.0 / 6 << ((k % 2) ? 45.0 - i * 0.4 : 55 + i * 0.4);
    library.append(symbolOf(QStringLiteral("zigzag-%1").arg(i), {zig}));
  }
  ASSERT_EQ(library.size(), 120);
  for (const LibSymbol& s : SymbolCache::all()) {
    const auto m = recognizeArchSymbol(drawn(s, Rect::fromLTWH(200, 200, 90, 90)), library);
    ASSERT_TRUE(m) << s.id.toStdString();
    EXPECT_EQ(m->symbol.id.toStdString(), "large-" + firstAlike(s)) << s.id.toStdString();
  }
}

namespace {

// A hand's move of one primitive: its own scale about its centre, then a shift, in the
// symbol's 0..100 units.
struct PartMove {
  int primitive;
  double scale;
  double dx, dy;
};

// The symbol drawn one stroke per primitive, each primitive moved as a hand moves it, plus any
// extra strokes (in 0..100 units), laid into `box`.
QList<ArchPoints> drawnByHand(const LibSymbol& s, const Rect& box, const QList<PartMove>& moves,
                              const QList<ArchPoints>& extra = {}) {
  QList<ArchPoints> out;
  const Rect unit = Rect::fromLTWH(0, 0, 100, 100);
  auto toBox = [&](Point p) {
    return Point{box.left + p.x / 100 * box.width(), box.top + p.y / 100 * box.height()};
  };
  for (int i = 0; i < int(s.prims.size()); ++i) {
    const auto path = symPrimPath(s.prims[i], unit);
    if (!path) continue;
    PartMove m{i, 1, 0, 0};
    for (const PartMove& k : moves)
      if (k.primitive == i) m = k;
    const Point c = path->bounds().center();
    for (ArchPoints stroke : strokesOf(*path)) {
      for (Point& p : stroke) p = toBox(c + (p - c) * m.scale + Offset{m.dx, m.dy});
      out.append(stroke);
    }
  }
  for (ArchPoints stroke : extra) {
    for (Point& p : stroke) p = toBox(p);
    out.append(stroke);
  }
  return out;
}

}  // namespace

TEST(ArchSymbolMatch, PartsAHandPutsOffTheirPlaceStillMakeTheSymbol) {
  // Each part a little off the library's place and size, as a hand draws it: a box taller and
  // lower, a circle that no longer meets its leads, leads longer, an earth's bars off their
  // places, the motor's letter written into its circle. Near twins stay apart: the contact
  // without the breaker's circle, the lamp's cross against the motor's letter, a resistor's box
  // against a terminal's.
  const Rect box = Rect::fromLTWH(300, 200, 140, 140);
  const ArchPoints letterM{{43, 60}, {43, 41}, {50, 53}, {57, 41}, {57, 60}};
  const struct {
    const char* id;
    QList<PartMove> moves;
    QList<ArchPoints> extra;
    const char* expected;
  } cases[] = {
      {"resistor", {{1, 1.2, 2, 5}, {0, 1.15, 0, -2}}, {}, "resistor"},
      {"terminal", {{1, 0.9, -2, 3}, {2, 1.2, 0, 4}}, {}, "terminal"},
      {"km-coil", {{1, 1.15, 3, -3}, {3, 0.85, 0, 2}}, {}, "km-coil"},
      {"hl-lamp", {{1, 0.85, 3, 2}, {2, 0.9, 2, 2}, {3, 0.9, 2, 2}}, {}, "hl-lamp"},
      {"motor-m", {{1, 1.1, -3, 2}}, {letterM}, "motor-m"},
      {"motor-m", {{1, 0.9, 2, 0}}, {}, "motor-m"},
      {"pe-ground", {{1, 1.15, -4, 3}, {2, 0.85, 3, 4}, {3, 1.2, -2, 2}}, {}, "pe-ground"},
      {"dc-supply", {{1, 1.1, 3, -2}, {2, 0.85, -2, 1}, {4, 1.2, 2, 2}}, {}, "dc-supply"},
      {"qf-brk", {{2, 1.3, 1, 1}, {3, 1.2, 0, 3}}, {}, "qf-brk"},
      {"no-contact", {{1, 1.15, 2, -2}, {2, 1.2, 0, 5}}, {}, "no-contact"},
      {"sb-no", {{0, 1.2, 3, -2}, {2, 0.9, 0, 2}}, {}, "sb-no"},
      {"nc-contact", {{3, 1.25, 3, -3}}, {}, "nc-contact"},
  };
  for (const auto& c : cases) {
    const LibSymbol& s = *SymbolCache::byId(QString::fromLatin1(c.id));
    EXPECT_EQ(matchId(drawnByHand(s, box, c.moves, c.extra)), c.expected) << c.id;
  }
}

TEST(ArchSymbolMatch, HooksWhereThePenLiftsOffDoNotTurnAShortPartAway) {
  // Small symbols, 50 pixels, on whole pixels, each stroke ending in a hook where the pen lifts
  // off: on a short part (the button's stem, a contact's middle lead) the hook and the pixels'
  // steps turn a good share of the part's ink, but the part still runs its way.
  const Rect box = Rect::fromLTWH(400, 300, 50, 50);
  auto hooked = [](QList<ArchPoints> strokes, double hook) {
    for (ArchPoints& stroke : strokes) {
      if (stroke.size() < 2) continue;
      const Offset along = stroke.last() - stroke[stroke.size() - 2];
      const Offset aside = Offset{-along.y, along.x} / std::max(along.distance(), 0.001);
      const Point end = stroke.last();
      for (int k = 1; k <= 4; ++k) stroke.append(end + aside * (hook * k / 4));
      for (Point& p : stroke) p = {std::round(p.x), std::round(p.y)};
    }
    return strokes;
  };
  const struct {
    const char* id;
    double hook;
  } cases[] = {{"sb-no", 3},      {"sb-no", 4},      {"nc-contact", 3},
               {"no-contact", 5}, {"fr-thermal", 5}, {"dc-supply", 5}};
  for (const auto& c : cases) {
    const LibSymbol& s = *SymbolCache::byId(QString::fromLatin1(c.id));
    EXPECT_EQ(matchId(hooked(drawnByHand(s, box, {}), c.hook)), c.id) << c.id << " " << c.hook;
  }
}

TEST(ArchSymbolMatch, AHandsSmallCircleOnTheLeadMakesTheBreakerNotTheContact) {
  // A breaker drawn by hand, its small circle a closed stroke of its own that lands on the lead
  // below the blade: a normally-open contact's lead runs there, but a stroke that closes on
  // itself is no bit of a line. Every stroke of each drawing given to the matcher at once; the
  // contacts themselves, drawn by the same hand, stay contacts.
  expectHandDrawnReads(2718, {
                                 {"qf-brk",
                                  60,
                                  50,
                                  "no-contact",
                                  3,
                                  {"circle as an arc", "circle on into its lead"}},
                                 {"no-contact", 30, 27, "qf-brk", 0},
                                 {"nc-contact", 30, 26, "qf-brk", 0},
                             });
}

TEST(ArchSymbolMatch, ABreakersSmallCircleIsInkThatGoesRoundIt) {
  // A normally open contact drawn by hand: the breaker's small circle, laid where the blade's
  // end and the lower lead's top come near each other, finds ink within its own size there,
  // but only on two or three sides of it. The contact is then no longer taken for the breaker,
  // nor refused for fitting it about as well; a breaker drawn by hand, circle and all, still is
  // one.
  expectHandDrawnReads(2718, {
                                 {"no-contact", 200, 191, "qf-brk", 2},
                                 {"qf-brk", 200, 172, "no-contact", 12},
                             });
}

TEST(ArchSymbolMatch, ABodysOwnSizeAndShapeTellAResistorFromATerminalAndACoil) {
  // A lead, a box and a lead, drawn by hand: the box 0.75 to 1.35 times its size, the leads 0.8 to
  // 1.3 times as long, each on its own. A resistor's small box is about a terminal's, but stays
  // taller than it is wide by a resistor's share; a coil's box is nearly square. Every stroke of
  // each drawing given to the matcher at once.
  expectHandDrawnReads(3141, {
                                 {"resistor", 80, 56, "terminal", 16},
                                 {"terminal", 80, 64, "resistor", 10},
                                 {"km-coil", 80, 65, "resistor", 10},
                             });
}

TEST(ArchSymbolMatch, AHookThatWidensASmallContactToOneSideStillMakesTheContact) {
  // A contact 50 pixels high is a fifth of that across, and the library centres it on its box: a
  // hook of a few pixels where the pen lifts off the lower lead, away from the blade, widens the
  // box to that side and puts the drawing's middle off the contact's. Each stroke on whole pixels.
  const Rect box = Rect::fromLTWH(400, 300, 50, 50);
  for (const double hook : {4.0, 5.0, 6.0, 7.0}) {
    for (const char* id : {"no-contact", "nc-contact"}) {
      const LibSymbol& s = *SymbolCache::byId(QString::fromLatin1(id));
      QList<ArchPoints> strokes = drawnByHand(s, box, {});
      // The lowest stroke's lowest end, hooked off to the left.
      qsizetype lowest = 0;
      for (qsizetype i = 0; i < strokes.size(); ++i)
        if (std::max(strokes[i].first().y, strokes[i].last().y) >
            std::max(strokes[lowest].first().y, strokes[lowest].last().y))
          lowest = i;
      ArchPoints& lead = strokes[lowest];
      if (lead.first().y > lead.last().y) std::reverse(lead.begin(), lead.end());
      const Point end = lead.last();
      for (int k = 1; k <= 4; ++k) lead.append(end + Offset{-hook * k / 4, -hook * k / 8});
      for (ArchPoints& stroke : strokes)
        for (Point& p : stroke) p = {std::round(p.x), std::round(p.y)};
      EXPECT_EQ(matchId(strokes), id) << id << " hook " << hook;
    }
  }
}

TEST(ArchSymbolMatch, BarsDrawnInOneZigZagAreBarsOfTheirOwn) {
  // An earth's bars, or a supply's plates, drawn without lifting the pen: back and forth, the pen
  // going down from the end of one bar to the near end of the next, or always from the left, back
  // across to the start of the next. The zig-zag is one stroke that goes round like a triangle,
  // but its straight runs are the bars.
  auto stroke = [](const Rect& box, std::initializer_list<Point> corners) {
    ArchPoints out;
    std::vector<Point> v;
    for (const Point& c : corners)
      v.push_back({box.left + c.x / 100 * box.width(), box.top + c.y / 100 * box.height()});
    out.append(v.front());
    for (std::size_t i = 1; i < v.size(); ++i) {
      const int n = std::max(1, int(std::ceil(Offset::dist(v[i - 1], v[i]))));
      for (int k = 1; k <= n; ++k) out.append(geom::lerp(v[i - 1], v[i], double(k) / n));
    }
    return out;
  };
  for (const double size : {60.0, 120.0, 240.0}) {
    const Rect box = Rect::fromLTWH(100, 100, size, size);
    const QList<QList<ArchPoints>> earths = {
        {stroke(box, {{50, 0}, {50, 52}}),
         stroke(box, {{30, 52}, {70, 52}, {62, 62}, {38, 62}, {45, 72}, {55, 72}})},
        {stroke(box, {{50, 0}, {50, 52}}),
         stroke(box, {{30, 52}, {70, 52}, {38, 62}, {62, 62}, {45, 72}, {55, 72}})},
        {stroke(box, {{30, 52}, {70, 52}, {62, 62}, {38, 62}, {45, 72}, {55, 72}}),
         stroke(box, {{50, 0}, {50, 52}})},
    };
    for (const QList<ArchPoints>& e : earths) EXPECT_EQ(matchId(e), "pe-ground") << size;
    const QList<ArchPoints> supply = {
        stroke(box, {{50, 0}, {50, 40}}),
        stroke(box, {{32, 40}, {68, 40}, {58, 50}, {42, 50}, {32, 60}, {68, 60}, {58, 70},
                     {42, 70}}),
        stroke(box, {{50, 70}, {50, 100}}),
    };
    EXPECT_EQ(matchId(supply), "dc-supply") << size;
  }
}

TEST(ArchSymbolMatch, AHandsBarsInOneZigZagMakeTheEarthAndTheSupply) {
  // The same by hand: the bars a little off their places and sizes, the pen shaking and leaning,
  // hooks where it comes down and lifts off.
  expectHandDrawnReads(4242, {
                                 {"pe-ground", 40, 32, "none", 8, {}, {"bars in one zig-zag"}},
                                 {"dc-supply", 40, 32, "none", 8, {}, {"plates in one zig-zag"}},
                             });
}

TEST(ArchSymbolMatch, AHandsMotorWithItsLetterIsAMotorAndALampWithItsCrossInOneStrokeALamp) {
  // A motor whose "M" is written into its circle, small or filling most of it, its middle
  // anywhere from halfway down to the baseline; a lamp whose cross is one zig-zag stroke, which
  // a letter never is: the letter's ink does not cross itself.
  expectHandDrawnReads(5353, {
                                 {"motor-m", 150, 134, "hl-lamp", 3, {}, {"with M"}},
                                 {"hl-lamp", 150, 144, "motor-m", 1, {}, {"cross in one stroke"}},
                             });
}

TEST(ArchSymbolMatch, EveryLibrarySymbolDrawnLeaningIsItself) {
  // A hand leans its drawing, the leads with it: every library symbol drawn leaning by up to 10°
  // either way.
  for (const LibSymbol& s : SymbolCache::all()) {
    for (const double lean : {-0.18, -0.1, 0.1, 0.18}) {
      QList<ArchPoints> strokes = drawn(s, Rect::fromLTWH(100, 100, 120, 120));
      for (ArchPoints& stroke : strokes)
        for (Point& p : stroke) p.x -= lean * (p.y - 160);
      EXPECT_EQ(matchId(strokes), firstAlike(s)) << s.id.toStdString() << " " << lean;
    }
  }
}

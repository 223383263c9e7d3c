// Routes kept between document values: after every kind of edit they are the routes of the new
// document, while a moved shape re-routes only the connectors near it; and routing a few
// connectors at once (a copy being edited among them) gives what routing each one gives.
#include "arch/arch_route_cache.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "arch/arch_routing.h"

using geom::Offset;
using geom::Point;
using geom::Rect;

namespace {

// Boxes and circles on a grid, each joined to a few neighbours, some at a border point, some
// with bend points, a few free ends.
ArchDoc gridDoc(int columns, int rows) {
  QRandomGenerator rng(11);
  ArchDoc d;
  for (int i = 0; i < columns * rows; ++i) {
    ArchShape s;
    s.id = QStringLiteral("S%1").arg(i + 1);
    s.type = i % 5 == 0 ? ArchShapeType::circle : ArchShapeType::rect;
    s.rect = Rect::fromLTWH((i % columns) * 150.0, (i / columns) * 110.0, 60 + rng.bounded(30),
                            40 + rng.bounded(20));
    d.shapes.append(s);
  }
  for (int k = 0; k < 3 * columns * rows; ++k) {
    const int i = static_cast<int>(rng.bounded(columns * rows));
    const int j = std::clamp(
        i + static_cast<int>(rng.bounded(5)) - 2 + columns * (static_cast<int>(rng.bounded(3)) - 1),
        0, columns * rows - 1);
    if (i == j) continue;
    ArchConnector c;
    c.id = QStringLiteral("C%1").arg(k + 1);
    c.fromId = d.shapes[i].id;
    c.from = rng.bounded(2) ? d.shapes[i].rect.center() : d.shapes[i].rect.topRight();
    if (k % 9 == 0) {
      c.to = d.shapes[j].rect.center() + Offset{40, 70};
    } else {
      c.toId = d.shapes[j].id;
      c.to = d.shapes[j].rect.center();
    }
    if (k % 7 == 0) c.mids = {{c.from.x + 50, c.from.y}, {c.from.x + 50, c.to.y}};
    d.connectors.append(c);
  }
  return d;
}

void expectSameRoutes(const QList<ArchConnGeometry>& got, const ArchDoc& doc, const char* step) {
  const QList<ArchConnGeometry> want = archConnectorGeometries(doc);
  ASSERT_EQ(got.size(), want.size()) << step;
  for (qsizetype i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].points, want[i].points) << step << ": connector " << i;
    EXPECT_EQ(got[i].labelPoint, want[i].labelPoint) << step << ": connector " << i;
  }
}

ArchDoc moved(const ArchDoc& d, qsizetype i, Offset by) {
  ArchDoc out = d;
  out.shapes[i] = out.shapes[i].translated(by);
  return out;
}

}  // namespace

TEST(ArchRouteCache, EveryEditGivesTheRoutesOfTheNewDocument) {
  ArchRouteCache cache;
  ArchDoc d = gridDoc(8, 6);
  expectSameRoutes(cache.routes(d), d, "first");
  EXPECT_EQ(cache.lastRouted(), d.connectors.size());

  d = moved(d, 20, {35, -18});
  expectSameRoutes(cache.routes(d), d, "a shape moved");
  EXPECT_GT(cache.lastRouted(), 0);
  EXPECT_LT(cache.lastRouted(), d.connectors.size() / 4);

  d = d.copyWith({.shapes = [&] {
    QList<ArchShape> s = d.shapes;
    s[7].type = ArchShapeType::ellipse;  // round now: its ends go to the poles
    return s;
  }()});
  expectSameRoutes(cache.routes(d), d, "a shape turned round");

  d = d.copyWith({.shapes = [&] {
    QList<ArchShape> s = d.shapes;
    s[9].type = ArchShapeType::symbol;
    s[9].symbolId = QStringLiteral("no-such-symbol");  // met on its box
    return s;
  }()});
  expectSameRoutes(cache.routes(d), d, "a symbol of no library entry");
  d = d.copyWith({.shapes = [&] {
    QList<ArchShape> s = d.shapes;
    s[9].symbolId = QStringLiteral("km-coil");  // met on its leads
    return s;
  }()});
  expectSameRoutes(cache.routes(d), d, "the symbol found in the library");

  d.connectors[3] =
      d.connectors[3].copyWith({.to = Point{900, 40}, .toId = std::optional<QString>{}});
  expectSameRoutes(cache.routes(d), d, "a connector detached");

  d.connectors[5] = d.connectors[5].copyWith({.mids = ArchPoints{{10, 500}, {400, 500}}});
  expectSameRoutes(cache.routes(d), d, "bend points");

  d.shapes[2].text = QStringLiteral("只改了标签");
  d.shapes[2].fill = 0xFF112233;
  expectSameRoutes(cache.routes(d), d, "a label and a fill");
  EXPECT_EQ(cache.lastRouted(), 0);

  ArchConnector drawn;
  drawn.id = QStringLiteral("C9000");
  drawn.fromId = d.shapes[12].id;
  drawn.from = d.shapes[12].rect.center();
  drawn.toId = d.shapes[13].id;
  drawn.to = d.shapes[13].rect.center();
  d.connectors.append(drawn);
  expectSameRoutes(cache.routes(d), d, "a connector drawn");
  EXPECT_LT(cache.lastRouted(), d.connectors.size() / 4);

  d = d.removeIds({d.shapes[10].id});
  expectSameRoutes(cache.routes(d), d, "a shape removed with its connectors");

  ArchShape extra;
  extra.id = QStringLiteral("S999");
  extra.rect = Rect::fromLTWH(-300, -300, 50, 50);
  d = d.replaceShape(extra);
  expectSameRoutes(cache.routes(d), d, "a shape added");

  // The same values in new lists, and a list changed in place by its owner after the cache
  // has seen it: the held copy keeps the cache from being fooled.
  ArchDoc copy = d;
  copy.shapes = QList<ArchShape>(d.shapes.begin(), d.shapes.end());
  expectSameRoutes(cache.routes(copy), copy, "equal lists");
  copy.shapes[0] = copy.shapes[0].translated({0, 25});
  expectSameRoutes(cache.routes(copy), copy, "changed in place");
}

TEST(ArchRouteCache, MovedShapeReroutesItsNeighboursOnly) {
  // A hub with three connectors; a connector from one of its neighbours to a far shape shares
  // that neighbour's side with the hub's connector, so its slot follows the hub.
  ArchDoc d;
  const auto box = [&](const char* id, Rect r) {
    ArchShape s;
    s.id = QString::fromLatin1(id);
    s.rect = r;
    d.shapes.append(s);
  };
  box("H", Rect::fromLTWH(0, 0, 100, 60));
  box("A", Rect::fromLTWH(300, -100, 60, 40));
  box("B", Rect::fromLTWH(300, 100, 60, 40));
  box("F", Rect::fromLTWH(700, 200, 60, 40));
  box("G", Rect::fromLTWH(700, 600, 60, 40));
  box("Z", Rect::fromLTWH(1200, 600, 60, 40));
  const auto link = [&](const char* id, const char* a, const char* b) {
    ArchConnector c;
    c.id = QString::fromLatin1(id);
    c.fromId = QString::fromLatin1(a);
    c.from = d.shapeById(c.fromId)->rect.center();
    c.toId = QString::fromLatin1(b);
    c.to = d.shapeById(c.toId)->rect.center();
    d.connectors.append(c);
  };
  link("C1", "H", "A");
  link("C2", "H", "B");
  link("C3", "A", "F");
  // Far from everything that moves (and enough of them that re-routing a few beats the batch).
  for (const char* id : {"C4", "C5", "C6", "C7", "C8", "C9", "C10", "C11", "C12", "C13"})
    link(id, "G", "Z");
  ArchRouteCache cache;
  cache.routes(d);
  const ArchDoc after = moved(d, 0, {0, 150});
  expectSameRoutes(cache.routes(after), after, "hub moved");
  EXPECT_EQ(cache.lastRouted(), 3);  // C1, C2 and C3 (through A), none of G to Z
}

TEST(ArchConnectorGeometriesOf, EachAsRoutedAloneWithOverrideAndEditedCopy) {
  const ArchDoc d = gridDoc(5, 4);
  const ArchShapeOverride override = [&](const ArchShape& s) {
    return s.id == d.shapes[6].id ? s.translated({22, 31}) : s;
  };
  QList<ArchConnector> which{d.connectors[0], d.connectors[7], d.connectors[12]};
  // A connector being edited: another end and bend points, routed among the stored ones.
  which.append(d.connectors[4].copyWith(
      {.to = Point{-50, 400}, .toId = std::optional<QString>{}, .mids = ArchPoints{{-50, 20}}}));
  for (const ArchConnector& c : d.connectors) {
    if ((c.fromId && *c.fromId == d.shapes[6].id) || (c.toId && *c.toId == d.shapes[6].id)) {
      which.append(c);
    }
  }
  const QList<ArchConnGeometry> got = archConnectorGeometriesOf(d, which, override);
  ASSERT_EQ(got.size(), which.size());
  for (qsizetype i = 0; i < which.size(); ++i) {
    EXPECT_EQ(got[i].points, archConnectorGeometry(d, which[i], override).points) << i;
  }
}

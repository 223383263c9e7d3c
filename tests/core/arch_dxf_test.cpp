// The architecture DXF: the file's frame, the layer table (cleaned, kept apart, coloured), the
// entities of each item type in y-up coordinates, sampled outlines, texts escaped into ASCII,
// visibility, and ezdxf reading every diagram back as the document holds it.
#include "export/arch_dxf.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineF>
#include <QPointF>
#include <limits>

#include "arch/arch_outlines.h"
#include "library/symbol_library.h"
#include "support/arch_export_docs.h"
#include "support/outside_readers.h"
#include "util/text_estimate.h"

namespace {

using arch_export_docs::layer;
using arch_export_docs::shape;
using geom::Rect;

struct Pair {
  int code;
  QString value;
  bool operator==(const Pair&) const = default;
};

// The group-code pairs of one entity, its "0 TYPE" first.
using Entity = QList<Pair>;

QList<Pair> pairsOf(const QString& dxf) {
  QStringList lines = dxf.split(QLatin1Char('\n'));
  EXPECT_EQ(lines.last(), QString()) << "the last line ends with a line feed";
  lines.removeLast();
  EXPECT_EQ(lines.size() % 2, 0);
  QList<Pair> pairs;
  for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
    bool ok = false;
    const int code = lines[i].toInt(&ok);
    EXPECT_TRUE(ok) << "group code " << lines[i].toStdString();
    pairs.append({code, lines[i + 1]});
  }
  return pairs;
}

// The entities section split at every group 0 (vertices and the sequence end on their own).
QList<Entity> entitiesOf(const QString& dxf) {
  const QList<Pair> pairs = pairsOf(dxf);
  const qsizetype start = pairs.indexOf(Pair{2, QStringLiteral("ENTITIES")});
  EXPECT_GE(start, 0);
  QList<Entity> out;
  for (qsizetype i = start + 1; i < pairs.size(); ++i) {
    if (pairs[i].code == 0 && pairs[i].value == QLatin1StringView("ENDSEC")) break;
    if (pairs[i].code == 0) out.append(Entity{});
    out.last().append(pairs[i]);
  }
  return out;
}

QString type(const Entity& e) { return e.first().value; }

QString value(const Entity& e, int code) {
  for (const Pair& p : e) {
    if (p.code == code) return p.value;
  }
  return QStringLiteral("<none>");
}

// The x, y of each VERTEX.
QList<std::pair<QString, QString>> vertices(const QList<Entity>& entities) {
  QList<std::pair<QString, QString>> out;
  for (const Entity& e : entities) {
    if (type(e) == QLatin1StringView("VERTEX")) out.append({value(e, 10), value(e, 20)});
  }
  return out;
}

QStringList types(const QList<Entity>& entities) {
  QStringList out;
  for (const Entity& e : entities) out.append(type(e));
  return out;
}

ArchDoc docOf(const QList<ArchShape>& shapes, const QList<ArchConnector>& connectors = {}) {
  ArchDoc d;
  d.shapes = shapes;
  d.connectors = connectors;
  return d;
}

QList<Entity> entitiesOf(const ArchShape& s) { return entitiesOf(buildArchDxf(docOf({s}))); }

TEST(ArchDxf, AnEmptyDocumentIsTheFrameAndItsOneLayer) {
  EXPECT_EQ(buildArchDxf(ArchDoc{}),
            QStringLiteral("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
                           "0\nSECTION\n2\nTABLES\n"
                           "0\nTABLE\n2\nLTYPE\n70\n2\n"
                           "0\nLTYPE\n2\nCONTINUOUS\n70\n0\n3\nSolid line\n72\n65\n73\n0\n40\n0\n"
                           "0\nLTYPE\n2\nDASHED\n70\n0\n3\n__ __ __ __\n72\n65\n73\n2\n40\n14\n"
                           "49\n8\n49\n-6\n"
                           "0\nENDTAB\n"
                           "0\nTABLE\n2\nLAYER\n70\n1\n"
                           "0\nLAYER\n2\n\\U+9ED8\\U+8BA4\\U+56FE\\U+5C42\n70\n0\n62\n4\n"
                           "6\nCONTINUOUS\n"
                           "0\nENDTAB\n"
                           "0\nTABLE\n2\nSTYLE\n70\n1\n"
                           "0\nSTYLE\n2\nYAHEI\n70\n0\n40\n0\n41\n1\n50\n0\n71\n0\n42\n12.50\n"
                           "3\nmsyh.ttc\n"
                           "0\nENDTAB\n0\nENDSEC\n"
                           "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n"
                           "0\nEOF\n"));
}

TEST(ArchDxf, LayersAreCleanedKeptApartAndGivenTheNearestColourIndex) {
  struct Case {
    QString name;
    ArchColor color;
    const char* written;
    const char* index;
  } cases[] = {
      {QStringLiteral("图层 1"), 0xFF7C8DA6, "\\U+56FE\\U+5C42_1", "8"},
      {QStringLiteral("A/B"), 0xFFFFFFFF, "A_B", "200"},
      {QStringLiteral("!?"), 0xFF000000, "__", "8"},
      {QString(), 0xFF4CC9F0, "LAYER", "4"},
      {QStringLiteral("图层/1"), 0xFF34D399, "\\U+56FE\\U+5C42_1_2", "3"},  // as the first, cleaned
      {QStringLiteral("LAYER"), 0xFFFFD166, "LAYER_2", "2"},
      {QStringLiteral("Ab-9_x"), 0xFFFF8A5C, "Ab-9_x", "30"},
      {QStringLiteral("电气"), 0xFFF472B6, "\\U+7535\\U+6C14", "6"},
      {QStringLiteral("x"), 0xFFA78BFA, "x", "200"},
      {QStringLiteral("y"), 0xFF38BDF8, "y", "5"},
      {QStringLiteral("z"), 0x0094A3B8, "z", "8"},  // alpha ignored
  };
  const auto n = static_cast<qsizetype>(std::size(cases));
  ArchDoc d;
  d.layers.clear();
  for (qsizetype i = 0; i < n; ++i) {
    d.layers.append(layer(QStringLiteral("L%1").arg(i), cases[i].name, cases[i].color, i != 2));
  }
  const QList<Pair> pairs = pairsOf(buildArchDxf(d));
  const qsizetype count = pairs.indexOf(Pair{70, QString::number(n)});
  ASSERT_GE(count, 0) << "the table counts every layer, hidden ones too";
  for (qsizetype i = 0; i < n; ++i) {
    const qsizetype at = count + 1 + i * 5;
    EXPECT_EQ(pairs.mid(at, 5), (QList<Pair>{{0, QStringLiteral("LAYER")},
                                             {2, QString::fromLatin1(cases[i].written)},
                                             {70, QStringLiteral("0")},
                                             {62, QString::fromLatin1(cases[i].index)},
                                             {6, QStringLiteral("CONTINUOUS")}}))
        << cases[i].name.toStdString();
  }
}

TEST(ArchDxf, ItemsGoOnTheLayerTheirIdFinds) {
  ArchDoc d;
  d.layers = {layer(QStringLiteral("L0"), QStringLiteral("a"), 0xFF4CC9F0),
              layer(QStringLiteral("L1"), QStringLiteral("b"), 0xFF4CC9F0),
              layer(QStringLiteral("L1"), QStringLiteral("c"), 0xFF4CC9F0)};
  d.shapes = {
      shape(QStringLiteral("S1"), ArchShapeType::circle, Rect::fromLTWH(0, 0, 10, 10),
            QStringLiteral("L1")),
      shape(QStringLiteral("S2"), ArchShapeType::circle, Rect::fromLTWH(0, 0, 10, 10),
            QStringLiteral("nowhere")),
      shape(QStringLiteral("S3"), ArchShapeType::circle, Rect::fromLTWH(0, 0, 10, 10), QString())};
  QStringList layers;
  for (const Entity& e : entitiesOf(buildArchDxf(d))) layers.append(value(e, 8));
  EXPECT_EQ(layers, (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("a")}));

  // Without any layer the table is empty and everything goes on the default layer.
  d.layers.clear();
  const QString dxf = buildArchDxf(d);
  EXPECT_TRUE(dxf.contains(QStringLiteral("\n2\nLAYER\n70\n0\n0\nENDTAB\n")));
  for (const Entity& e : entitiesOf(dxf)) {
    EXPECT_EQ(value(e, 8), QStringLiteral("\\U+9ED8\\U+8BA4\\U+56FE\\U+5C42"));
  }
}

TEST(ArchDxf, ARectangleIsAClosedPolylineWithYUp) {
  const QList<Entity> e =
      entitiesOf(shape(QStringLiteral("S1"), ArchShapeType::rect, Rect::fromLTRB(10, 20, 110, 70)));
  ASSERT_EQ(types(e), (QStringList{QStringLiteral("POLYLINE"), QStringLiteral("VERTEX"),
                                   QStringLiteral("VERTEX"), QStringLiteral("VERTEX"),
                                   QStringLiteral("VERTEX"), QStringLiteral("SEQEND")}));
  EXPECT_EQ(e[0], (Entity{{0, QStringLiteral("POLYLINE")},
                          {8, QStringLiteral("\\U+9ED8\\U+8BA4\\U+56FE\\U+5C42")},
                          {66, QStringLiteral("1")},
                          {70, QStringLiteral("1")}}));
  EXPECT_EQ(
      e[1].mid(2),
      (Entity{{10, QStringLiteral("10")}, {20, QStringLiteral("-20")}, {30, QStringLiteral("0")}}));
  EXPECT_EQ(vertices(e), (QList<std::pair<QString, QString>>{
                             {"10", "-20"}, {"110", "-20"}, {"110", "-70"}, {"10", "-70"}}));
  EXPECT_EQ(e[5].size(), 2) << "SEQEND and its layer";

  // Numbers in their short form: 0.003 and −0.004 are 0, 12.346 is 12.35.
  const QList<Entity> small = entitiesOf(
      shape(QStringLiteral("S1"), ArchShapeType::rect, Rect::fromLTRB(0.003, -0.004, 12.346, 5)));
  EXPECT_EQ(vertices(small), (QList<std::pair<QString, QString>>{
                                 {"0", "0"}, {"12.35", "0"}, {"12.35", "-5"}, {"0", "-5"}}));
}

TEST(ArchDxf, CirclesLinesAndArrowheads) {
  const QList<Entity> circle =
      entitiesOf(shape(QStringLiteral("S1"), ArchShapeType::circle, Rect::fromLTWH(0, 0, 40, 30)));
  ASSERT_EQ(circle.size(), 1);
  EXPECT_EQ(circle[0].mid(2), (Entity{{10, QStringLiteral("20")},
                                      {20, QStringLiteral("-15")},
                                      {30, QStringLiteral("0")},
                                      {40, QStringLiteral("20")}}));

  ArchShape line = shape(QStringLiteral("S1"), ArchShapeType::line, Rect::fromLTWH(0, 0, 0, 0));
  line.a = geom::Point{10, 20};
  line.b = geom::Point{110, 20};
  line.arrow = true;
  const QList<Entity> arrow = entitiesOf(line);
  ASSERT_EQ(types(arrow), (QStringList{QStringLiteral("LINE"), QStringLiteral("SOLID")}));
  EXPECT_EQ(arrow[0].mid(2), (Entity{{10, QStringLiteral("10")},
                                     {20, QStringLiteral("-20")},
                                     {30, QStringLiteral("0")},
                                     {11, QStringLiteral("110")},
                                     {21, QStringLiteral("-20")},
                                     {31, QStringLiteral("0")}}));
  // Tip, then the two base corners, the last repeated: 11 long, 11 wide.
  EXPECT_EQ(arrow[1].mid(2), (Entity{{10, QStringLiteral("110")},
                                     {20, QStringLiteral("-20")},
                                     {30, QStringLiteral("0")},
                                     {11, QStringLiteral("99")},
                                     {21, QStringLiteral("-25.50")},
                                     {31, QStringLiteral("0")},
                                     {12, QStringLiteral("99")},
                                     {22, QStringLiteral("-14.50")},
                                     {32, QStringLiteral("0")},
                                     {13, QStringLiteral("99")},
                                     {23, QStringLiteral("-14.50")},
                                     {33, QStringLiteral("0")}}));
  line.b = geom::Point{10.3, 20.4};
  EXPECT_EQ(types(entitiesOf(line)), QStringList{QStringLiteral("LINE")});
  // A missing end is the rectangle's corner.
  line.a.reset();
  line.rect = Rect::fromLTWH(1, 2, 3, 4);
  EXPECT_EQ(value(entitiesOf(line)[0], 10), QStringLiteral("1"));
  EXPECT_EQ(value(entitiesOf(line)[0], 20), QStringLiteral("-2"));
}

TEST(ArchDxf, OutlinesAreSampledEverySixUnits) {
  // A closed outline 600 long: 100 vertices, the repeated start left out.
  ArchShape square =
      shape(QStringLiteral("S1"), ArchShapeType::roundRect, Rect::fromLTWH(0, 0, 200, 100));
  const QList<Entity> sharp = entitiesOf(square);
  EXPECT_EQ(value(sharp[0], 70), QStringLiteral("1"));
  EXPECT_EQ(vertices(sharp).size(), 100);

  // An ellipse starts on its right end and stops one step before it.
  const ArchShape ellipse =
      shape(QStringLiteral("S1"), ArchShapeType::ellipse, Rect::fromLTWH(0, 0, 120, 60));
  const QList<Entity> e = entitiesOf(ellipse);
  EXPECT_EQ(value(e[0], 70), QStringLiteral("1"));
  const auto v = vertices(e);
  const double len = archShapePath(ellipse).computeMetrics().front().length();
  EXPECT_EQ(v.size(), static_cast<qsizetype>(std::ceil(len / 6)));
  EXPECT_EQ(v.first(), (std::pair<QString, QString>{"120", "-30"}));
  const double gap = std::hypot(v.last().first.toDouble() - 120, v.last().second.toDouble() + 30);
  EXPECT_GT(gap, 0.5);
  EXPECT_LE(gap, 6);

  // A cylinder's body and lid are one polyline through both; a small shape gets four steps.
  const QList<Entity> cylinder = entitiesOf(
      shape(QStringLiteral("S1"), ArchShapeType::cylinder, Rect::fromLTWH(0, 0, 100, 200)));
  EXPECT_EQ(types(cylinder).count(QStringLiteral("POLYLINE")), 1);
  const QList<Entity> tiny =
      entitiesOf(shape(QStringLiteral("S1"), ArchShapeType::diamond, Rect::fromLTWH(0, 0, 4, 4)));
  EXPECT_EQ(vertices(tiny).size(), 4) << "five samples, the last on the first";

  // Device shapes are their outline alone; a curve is sampled open, one of one point is nothing.
  const QList<Entity> server =
      entitiesOf(shape(QStringLiteral("S1"), ArchShapeType::server, Rect::fromLTWH(0, 0, 90, 120)));
  EXPECT_EQ(types(server).count(QStringLiteral("POLYLINE")), 1);
  EXPECT_EQ(types(server).count(QStringLiteral("LINE")), 0);
  ArchShape curve = shape(QStringLiteral("S1"), ArchShapeType::curve, Rect::fromLTWH(0, 0, 0, 0));
  curve.pts = {{0, 0}, {60, 0}, {120, 60}};
  const QList<Entity> open = entitiesOf(curve);
  EXPECT_EQ(value(open[0], 70), QStringLiteral("0"));
  EXPECT_EQ(vertices(open).last(), (std::pair<QString, QString>{"120", "-60"}));
  curve.pts = {{0, 0}};
  EXPECT_TRUE(entitiesOf(curve).isEmpty());
  ArchShape poly = curve;
  poly.type = ArchShapeType::polyline;
  EXPECT_TRUE(entitiesOf(poly).isEmpty());
}

TEST(ArchDxf, SymbolsAreOnePolylineForEachContour) {
  for (const LibSymbol& symbol : SymbolCache::all()) {
    ArchShape s = shape(QStringLiteral("S1"), ArchShapeType::symbol, Rect::fromLTWH(0, 0, 80, 60));
    s.symbolId = symbol.id;
    const std::vector<geom::ContourMetric> contours =
        buildSymbolPath(symbol, s.rect).computeMetrics();
    const QList<Entity> e = entitiesOf(s);
    QStringList closed;
    for (const Entity& x : e) {
      if (type(x) == QLatin1StringView("POLYLINE")) closed.append(value(x, 70));
    }
    QStringList expected;
    for (const geom::ContourMetric& m : contours) expected.append(m.isClosed() ? "1" : "0");
    EXPECT_EQ(closed, expected) << symbol.id.toStdString();
  }
  // Not in the library: its rounded frame.
  ArchShape unknown =
      shape(QStringLiteral("S1"), ArchShapeType::symbol, Rect::fromLTWH(0, 0, 80, 60));
  unknown.symbolId = QStringLiteral("nothing-like-it");
  const QList<Entity> e = entitiesOf(unknown);
  EXPECT_EQ(types(e).count(QStringLiteral("POLYLINE")), 1);
  EXPECT_EQ(value(e[0], 70), QStringLiteral("1"));
}

TEST(ArchDxf, TextsAreCentredLinesInAsciiEscapes) {
  // A text item 10 high takes the smallest height, 10: its two lines sit 12.5 apart.
  ArchShape title =
      shape(QStringLiteral("S1"), ArchShapeType::text, Rect::fromLTWH(50, 45, 100, 10));
  title.text = QStringLiteral("第一\n二");
  const QList<Entity> e = entitiesOf(title);
  ASSERT_EQ(types(e), (QStringList{QStringLiteral("TEXT"), QStringLiteral("TEXT")}));
  EXPECT_EQ(e[0].mid(1), (Entity{{8, QStringLiteral("\\U+9ED8\\U+8BA4\\U+56FE\\U+5C42")},
                                 {10, QStringLiteral("100")},
                                 {20, QStringLiteral("-43.75")},
                                 {30, QStringLiteral("0")},
                                 {40, QStringLiteral("10")},
                                 {1, QStringLiteral("\\U+7B2C\\U+4E00")},
                                 {7, QStringLiteral("YAHEI")},
                                 {72, QStringLiteral("1")},
                                 {73, QStringLiteral("2")},
                                 {11, QStringLiteral("100")},
                                 {21, QStringLiteral("-43.75")},
                                 {31, QStringLiteral("0")}}));
  EXPECT_EQ(value(e[1], 20), QStringLiteral("-56.25"));
  EXPECT_EQ(value(e[1], 1), QStringLiteral("\\U+4E8C"));

  // Other shapes' labels are 12.5 high and only a cloud's moves down; line breaks of either
  // kind never reach a value, nor does any byte outside printable ASCII.
  ArchShape cloud =
      shape(QStringLiteral("S1"), ArchShapeType::cloud, Rect::fromLTWH(0, 0, 200, 100));
  cloud.text = QStringLiteral("a\\U+1 \x07\tb\r") + QString::fromUcs4(U"\U0001F600") + QChar(0xE9);
  const Entity label = entitiesOf(buildArchDxf(docOf({cloud}))).last();
  ASSERT_EQ(type(label), QStringLiteral("TEXT"));
  EXPECT_EQ(value(label, 40), QStringLiteral("12.50"));
  EXPECT_EQ(value(label, 20), QStringLiteral("-62"));
  EXPECT_EQ(value(label, 1),
            QStringLiteral("a\\U+005CU+1 \\U+0007\\U+0009b \\U+D83D\\U+DE00\\U+00E9"));
  ArchShape server = cloud;
  server.type = ArchShapeType::server;
  server.text = QStringLiteral("x");
  EXPECT_EQ(value(entitiesOf(server).last(), 20), QStringLiteral("-50"));

  const QString dxf = buildArchDxf(arch_export_docs::hostile());
  for (const QChar c : dxf) {
    ASSERT_TRUE(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() < 0x7F))
        << "U+" << std::hex << int(c.unicode());
  }
}

TEST(ArchDxf, ConnectorsAreRouteHeadAndLabel) {
  ArchConnector c;
  c.from = {0, 0};
  c.to = {100, 0};
  c.label = QStringLiteral("AB");
  const QList<Entity> e = entitiesOf(buildArchDxf(docOf({}, {c})));
  EXPECT_EQ(types(e), (QStringList{QStringLiteral("POLYLINE"), QStringLiteral("VERTEX"),
                                   QStringLiteral("VERTEX"), QStringLiteral("SEQEND"),
                                   QStringLiteral("SOLID"), QStringLiteral("TEXT")}));
  EXPECT_EQ(value(e[0], 70), QStringLiteral("0"));
  EXPECT_EQ(value(e[4], 11), QStringLiteral("89"));
  EXPECT_EQ(value(e[5], 10), QStringLiteral("50"));
  EXPECT_EQ(value(e[5], 40), QStringLiteral("10.50"));

  // A last segment exactly 1 long carries a head, a shorter one none.
  c.to = {1, 0};
  c.label.clear();
  EXPECT_EQ(types(entitiesOf(buildArchDxf(docOf({}, {c})))).count(QStringLiteral("SOLID")), 1);
  c.to = {0.9, 0};
  EXPECT_EQ(types(entitiesOf(buildArchDxf(docOf({}, {c})))).count(QStringLiteral("SOLID")), 0);
  // A long route ending in a short jog: the last segment alone decides, so no head.
  c.to = {100, 0.5};
  c.mids = {{100, 0}};
  EXPECT_EQ(types(entitiesOf(buildArchDxf(docOf({}, {c})))).count(QStringLiteral("VERTEX")), 3);
  EXPECT_EQ(types(entitiesOf(buildArchDxf(docOf({}, {c})))).count(QStringLiteral("SOLID")), 0);
  c.mids.clear();
  c.to = {0.9, 0};

  // On a hidden layer it leaves nothing, not even its label; its layer is still in the table.
  ArchDoc d = docOf({}, {c});
  d.layers.append(layer(QStringLiteral("L1"), QStringLiteral("hidden"), 0xFF34D399, false));
  d.connectors[0].layerId = QStringLiteral("L1");
  d.connectors[0].label = QStringLiteral("看不见");
  const QString hidden = buildArchDxf(d);
  EXPECT_TRUE(entitiesOf(hidden).isEmpty());
  EXPECT_TRUE(hidden.contains(QStringLiteral("\n0\nLAYER\n2\nhidden\n70\n0\n62\n3\n")));
}

// What a CAD library makes of each diagram: read in its recovering mode, audited without an
// error, as R12, with our layers and colours, every entity we wrote, and the texts and layer
// names equal to the document's.
TEST(ArchDxf, EzdxfReadsEveryDiagramBackAsTheDocumentHoldsIt) {
  QList<std::pair<QString, ArchDoc>> docs = arch_export_docs::all();
  ArchDoc bare = arch_export_docs::hostile();
  bare.layers.clear();
  docs.append({QStringLiteral("without layers"), bare});
  QStringList dxfs;
  for (const auto& [name, d] : docs) dxfs.append(buildArchDxf(d));
  const QList<QJsonObject> read = outside_readers::dxfRead(dxfs);
  ASSERT_EQ(read.size(), docs.size());
  for (qsizetype k = 0; k < docs.size(); ++k) {
    const auto& [name, d] = docs[k];
    const QJsonObject& r = read[k];
    const std::string what = name.toStdString();
    EXPECT_EQ(r[QStringLiteral("problems")].toArray(), QJsonArray()) << what;
    EXPECT_EQ(r[QStringLiteral("version")].toString(), QStringLiteral("AC1009")) << what;

    // Our layers, in order; the reader may add its own layer "0" and others of that kind.
    QStringList layers;
    QList<int> colours;
    for (const QJsonValue& l : r[QStringLiteral("layers")].toArray()) {
      const QString layerName = outside_readers::fromUnits(l.toArray()[0]);
      if (layerName == QLatin1StringView("0") || layerName == QLatin1StringView("Defpoints"))
        continue;
      layers.append(layerName);
      colours.append(l.toArray()[1].toInt());
    }
    QStringList expectedLayers;
    for (const ArchLayer& l : d.layers) {
      QString cleaned = l.name;
      for (QChar& c : cleaned) {
        const char16_t u = c.unicode();
        if (!(u < 0x80 && (c.isLetterOrNumber() || u == u'_' || u == u'-')) &&
            !(u >= 0x4E00 && u <= 0x9FA5))
          c = QLatin1Char('_');
      }
      expectedLayers.append(cleaned.isEmpty() ? QStringLiteral("LAYER") : cleaned);
    }
    if (name == QLatin1StringView("hostile")) {
      // "图层 1", "图层/1" and "图层_1_2" fall together: the second takes the first free number.
      expectedLayers[1] = QStringLiteral("图层_1_3");
      EXPECT_EQ(colours, (QList<int>{4, 200, 8, 8, 6, 5})) << what;
    }
    EXPECT_EQ(layers, expectedLayers) << what;

    // Every entity of the file reached the reader.
    QHash<QString, int> written;
    for (const Entity& e : entitiesOf(dxfs[k])) {
      if (type(e) != QLatin1StringView("SEQEND")) ++written[type(e)];
    }
    const QJsonObject counts = r[QStringLiteral("counts")].toObject();
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
      EXPECT_EQ(counts[it.key()].toInt(), it.value()) << what << " " << it.key().toStdString();
    }
    EXPECT_EQ(counts.size(), written.size()) << what;

    // The texts as the document holds them, each line cut where the readers would draw it wider
    // than the canvas has room for (a connector's at 180, a shape's at its width less 12): the
    // connectors' labels, then the shapes' letters and labels.
    QStringList expectedTexts;
    const auto addLines = [&](const QString& text, double height, double room) {
      for (QString line : text.split(QLatin1Char('\n'))) {
        line.replace(QLatin1Char('\r'), QLatin1Char(' '));
        expectedTexts.append(textest::elided(line, height / 0.7, room));
      }
    };
    for (const ArchConnector& c : d.connectors) {
      if (d.isLayerVisible(c.layerId) && !c.label.isEmpty()) addLines(c.label, 10.5, 180);
    }
    for (const ArchShape& s : d.shapes) {
      if (!d.isLayerVisible(s.layerId)) continue;
      if (s.type == ArchShapeType::symbol) {
        if (const LibSymbol* symbol = SymbolCache::byId(s.symbolId)) {
          for (const SymPrim& prim : symbol->prims)
            if (prim.kind == SymPrimKind::text) expectedTexts.append(prim.label);
        }
      }
      if (s.text.isEmpty()) continue;
      if (s.type == ArchShapeType::text) {
        addLines(s.text, 1, std::numeric_limits<double>::infinity());
      } else {
        addLines(s.text, 12.5, std::max(s.rect.width() - 12, 24.0));
      }
    }
    QStringList texts;
    for (const QJsonValue& t : r[QStringLiteral("texts")].toArray())
      texts.append(outside_readers::fromUnits(t));
    EXPECT_EQ(texts, expectedTexts) << what;
  }
}

}  // namespace

namespace {

ArchConnector connector(const QString& id, geom::Point from, geom::Point to, const QString& label,
                        bool dashed) {
  ArchConnector c;
  c.id = id;
  c.from = from;
  c.to = to;
  c.label = label;
  c.dashed = dashed;
  return c;
}

// A diagram whose every text is Chinese, Latin or both, on one line and on several.
ArchDoc labelledDoc() {
  ArchShape server =
      shape(QStringLiteral("S1"), ArchShapeType::server, Rect::fromLTWH(0, 0, 120, 80));
  server.text = QStringLiteral("订单服务\nOrder API v2");
  ArchShape cloud =
      shape(QStringLiteral("S2"), ArchShapeType::cloud, Rect::fromLTWH(300, 0, 160, 90));
  cloud.text = QStringLiteral("云存储（对象）");
  ArchShape title =
      shape(QStringLiteral("S3"), ArchShapeType::text, Rect::fromLTWH(0, -80, 300, 30));
  title.text = QStringLiteral("电商平台 · 部署图");
  return docOf({server, cloud, title}, {connector(QStringLiteral("C1"), {120, 40}, {300, 45},
                                                  QStringLiteral("HTTPS 调用"), false),
                                        connector(QStringLiteral("C2"), {60, 80}, {380, 200},
                                                  QStringLiteral("虚线为无线链路"), true)});
}

}  // namespace

// Every text names one style, set in a TrueType face with Chinese glyphs: ezdxf knows the
// style's font file as that face, and the font the system takes for it covers every character.
TEST(ArchDxf, EveryTextIsSetInATrueTypeStyleThatCoversIt) {
  const QList<std::pair<QString, ArchDoc>> docs = {
      {QStringLiteral("labelled"), labelledDoc()},
      {QStringLiteral("showcase"), arch_export_docs::fixture("showcase.arch.json")},
      {QStringLiteral("canonical"), arch_export_docs::fixture("canonical.arch.json")},
  };
  QList<QByteArray> dxfs;
  for (const auto& [name, d] : docs) dxfs.append(buildArchDxfBytes(d));
  const QList<QJsonObject> look = outside_readers::dxfLook(dxfs);
  ASSERT_EQ(look.size(), docs.size());
  for (qsizetype k = 0; k < docs.size(); ++k) {
    const std::string name = docs[k].first.toStdString();
    EXPECT_TRUE(look[k][QStringLiteral("problems")].toArray().isEmpty())
        << name << ": "
        << QJsonDocument(look[k][QStringLiteral("problems")].toArray()).toJson().toStdString();
    const QJsonArray texts = look[k][QStringLiteral("texts")].toArray();
    EXPECT_FALSE(texts.isEmpty()) << name;
    for (const QJsonValue& v : texts) {
      const QJsonObject t = v.toObject();
      const std::string what =
          name + " text \"" + outside_readers::fromUnits(t[QStringLiteral("text")]).toStdString() +
          "\" in style " + t[QStringLiteral("style")].toString().toStdString() + " (" +
          t[QStringLiteral("font")].toString().toStdString() + ")";
      EXPECT_TRUE(t[QStringLiteral("styled")].toBool()) << what;
      EXPECT_EQ(t[QStringLiteral("family")].toString(), QStringLiteral("Microsoft YaHei")) << what;
      EXPECT_FALSE(t[QStringLiteral("file")].toString().isEmpty()) << what;
      EXPECT_EQ(outside_readers::fromUnits(t[QStringLiteral("missing")]), QString())
          << what << " resolved to " << t[QStringLiteral("file")].toString().toStdString();
    }
  }
}

// A dashed connector is drawn dashed, 8 on and 6 off as on the canvas; everything else keeps
// its layer's solid line.
TEST(ArchDxf, DashedConnectorsAreDrawnInADashedLineType) {
  const QList<QJsonObject> look = outside_readers::dxfLook({buildArchDxfBytes(labelledDoc())});
  ASSERT_EQ(look.size(), 1);
  EXPECT_TRUE(look[0][QStringLiteral("problems")].toArray().isEmpty());
  // The connectors come first, in document order, then the shapes' outlines.
  const QJsonArray lines = look[0][QStringLiteral("polylines")].toArray();
  ASSERT_GE(lines.size(), 4);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QJsonObject l = lines[i].toObject();
    if (i == 1) {
      EXPECT_EQ(l[QStringLiteral("linetype")].toString(), QStringLiteral("DASHED"));
      EXPECT_EQ(l[QStringLiteral("pattern")].toArray(), (QJsonArray{14, 8, -6}));
    } else {
      EXPECT_EQ(l[QStringLiteral("linetype")].toString().toUpper(), QStringLiteral("BYLAYER"))
          << "polyline " << i;
    }
  }
}

// The export command writes the builder's bytes as they are: the same file as the text.
TEST(ArchDxf, TheBytesAreTheText) {
  const ArchDoc d = arch_export_docs::hostile();
  EXPECT_EQ(buildArchDxfBytes(d), buildArchDxf(d).toLatin1());
}

// A wire from a box to a push button beside it, drawn side to side, as a CAD library reads the
// file: its last vertex is the end of one of the button's leads, where a pin is, not a point of
// the button's invisible square.
TEST(ArchDxf, AWireToASymbolEndsOnTheEndOfOneOfItsLeads) {
  ArchShape button =
      shape(QStringLiteral("S2"), ArchShapeType::symbol, Rect::fromLTWH(300, -20, 60, 100));
  button.symbolId = QStringLiteral("sb-no");
  ArchConnector wire;
  wire.id = QStringLiteral("C1");
  wire.fromId = QStringLiteral("S1");
  wire.toId = QStringLiteral("S2");
  wire.from = {100, 30};
  wire.to = {300, 30};
  const QString dxf = buildArchDxf(docOf(
      {shape(QStringLiteral("S1"), ArchShapeType::rect, Rect::fromLTWH(0, 0, 100, 60)), button},
      {wire}));
  static const char* kScript = R"PY(
import io, json, sys
from ezdxf import recover
out = []
for raw in sys.stdin.buffer.read().split(b'\0'):
    doc, auditor = recover.read(io.BytesIO(raw))
    lines = []
    for e in doc.modelspace():
        if e.dxftype() == 'POLYLINE':
            lines.append([[v.dxf.location.x, v.dxf.location.y] for v in e.vertices])
    out.append({'polylines': lines})
sys.stdout.write(json.dumps(out))
)PY";
  const QList<QJsonObject> read =
      outside_readers::dxfScript(kScript, {dxf.toUtf8()}, "ezdxf did not read the file: ");
  ASSERT_EQ(read.size(), 1);
  ASSERT_FALSE(read[0].contains(QStringLiteral("problems")))
      << read[0][QStringLiteral("problems")].toArray()[0].toString().toStdString();
  // The polylines as read: the wire, the box, then the button's contours.
  QList<QList<QPointF>> polylines;
  for (const QJsonValue& l : read[0][QStringLiteral("polylines")].toArray()) {
    QList<QPointF> points;
    for (const QJsonValue& v : l.toArray())
      points.append({v.toArray()[0].toDouble(), v.toArray()[1].toDouble()});
    polylines.append(points);
  }
  ASSERT_GE(polylines.size(), 3);
  const QList<QPointF> route = polylines.first();
  ASSERT_GE(route.size(), 2);
  const QPointF end = route.last();
  // The button's leads as the file has them: the ends of its contours.
  bool onALead = false;
  for (qsizetype i = 2; i < polylines.size(); ++i) {
    for (const QPointF& p : {polylines[i].first(), polylines[i].last()}) {
      if (QLineF(p, end).length() < 1e-6) onALead = true;
    }
  }
  EXPECT_TRUE(onALead) << "the wire ends at " << end.x() << ", " << end.y();
  // That end is a pin of the button, at the middle of its top or bottom.
  EXPECT_NEAR(end.x(), 330, 1e-6);
}

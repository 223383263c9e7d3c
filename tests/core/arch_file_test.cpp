// The *.arch.json text: exact layout of the empty document, optional keys, lenient colours and
// types, a canonical file that survives a read-write cycle byte for byte, and kind failures.
#include <gtest/gtest.h>

#include <QFile>

#include "arch/arch_models.h"
#include "util/app_error.h"

namespace {

Json parse(const char* text) { return json::parse(std::string(text)); }

std::string readFixture(const char* name) {
  QFile f(QStringLiteral(VELQUOR_FIXTURES_DIR "/") + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll().toStdString();
}

QStringList keys(const Json& obj) {
  QStringList out;
  for (auto it = obj.begin(); it != obj.end(); ++it) out << QString::fromStdString(it.key());
  return out;
}

TEST(ArchFile, EmptyDocumentText) {
  const char* expected = R"({
  "shapes": [],
  "strokes": [],
  "connectors": [],
  "zoom": 1.0,
  "pan": [
    0.0,
    0.0
  ],
  "gridSnap": true,
  "gridSize": 20.0,
  "layers": [
    {
      "id": "L0",
      "name": "默认图层",
      "c": "#ff4cc9f0"
    }
  ],
  "activeLayer": "L0",
  "sketch": {
    "points": [],
    "entities": [],
    "constraints": [],
    "dims": []
  }
})";
  EXPECT_EQ(ArchDoc().encode().toStdString(), expected);
  EXPECT_EQ(ArchDoc::fromJson(Json::object()), ArchDoc());
  EXPECT_EQ(ArchDoc::decode(std::string(expected)), ArchDoc());
}

TEST(ArchFile, CanonicalFileSurvivesReadAndWrite) {
  const std::string text = readFixture("canonical.arch.json");
  const ArchDoc d = ArchDoc::decode(text);
  EXPECT_EQ(d.encode().toStdString(), text);
  EXPECT_EQ(ArchDoc::decode(d.encode()), d);
  // The fixture really exercises the optional keys.
  ASSERT_GE(d.shapes.size(), 3);
  ASSERT_GE(d.connectors.size(), 2);
  EXPECT_TRUE(d.connectors[0].fromId.has_value());
  EXPECT_EQ(d.connectors[0].route, ArchRoute::ortho);
  EXPECT_FALSE(d.sketch.isEmpty());
}

TEST(ArchFile, RichDocumentRoundTrip) {
  ArchShape line;
  line.id = "S1";
  line.type = ArchShapeType::line;
  line.a = geom::Point{10.5, -3};
  line.b = geom::Point{1e-7, 1e20};
  line.arrow = true;
  line.fill = 0;
  line.text = "说明 \"引号\"\n第二行";
  line.layerId = "LY2";
  ArchShape tri;
  tri.id = "S2";
  tri.type = ArchShapeType::triangle;
  tri.dir = 3;
  tri.radius = 2.25;
  tri.pts = {{1, 2}, {3, 4}};
  tri.symbolId = "breaker";
  tri.rect = geom::Rect::fromLTRB(100, 50, 20, 10);  // negative size kept as read
  ArchConnector free;
  free.id = "C1";
  free.fromId = QString();  // an empty id is not the same as none
  free.from = {1, 2};
  free.to = {3, 4};
  free.dashed = true;
  free.mids = {{5, 6}};
  ArchStroke ink;
  ink.id = "K1";
  ink.pts = {{0.125, 0.25}};
  ArchLayer hidden{"LY2", "隐藏", 0x80112233, false, true};
  SketchDoc sketch;
  sketch.points = {{"P1", 1, 2, true}};
  sketch.entities = {{"E1", SketchKind::arc, "P1", "", "", 5, false}};
  sketch.constraints = {{"K1", SketchConsType::tangent, "E1", "P1", true}};
  sketch.dims = {{"D1", SketchDimType::angle, 90, "E1", ""}};
  ArchDoc d = ArchDoc().copyWith({.shapes = QList<ArchShape>{line, tri},
                                  .strokes = QList<ArchStroke>{ink},
                                  .connectors = QList<ArchConnector>{free},
                                  .zoom = 2.5,
                                  .panX = -12.5,
                                  .panY = 7,
                                  .gridSnap = false,
                                  .gridSize = 5,
                                  .layers = QList<ArchLayer>{ArchLayer::defaultLayer(), hidden},
                                  .activeLayerId = QString("LY9")});
  d.sketch = sketch;
  EXPECT_EQ(ArchDoc::decode(d.encode()), d);
}

TEST(ArchFile, OptionalKeysOnlyWhenNotDefault) {
  ArchShape s;
  s.id = "S1";
  EXPECT_EQ(keys(s.toJson()), (QStringList{"id", "t", "x", "y", "w", "h", "f", "s", "sw"}));

  ArchConnector c;
  c.id = "C1";
  EXPECT_EQ(keys(c.toJson()), (QStringList{"id", "fx", "fy", "tx", "ty", "c"}));
  c.route = ArchRoute::ortho;
  c.fromId = QString();
  EXPECT_EQ(keys(c.toJson()), (QStringList{"id", "fi", "fx", "fy", "tx", "ty", "c", "rt"}));
  EXPECT_EQ(c.toJson()["rt"], "ortho");

  ArchLayer l;
  EXPECT_EQ(keys(l.toJson()), (QStringList{"id", "name", "c"}));
  l.visible = false;
  l.locked = true;
  EXPECT_EQ(l.toJson()["vis"], false);
  EXPECT_EQ(l.toJson()["lok"], true);

  ArchStroke k;
  EXPECT_EQ(keys(k.toJson()), (QStringList{"id", "pts", "c", "w"}));
}

TEST(ArchFile, ReaderDefaultsAndLenientValues) {
  const ArchShape s = ArchShape::fromJson(parse(R"({"t": "hexagonal", "x": 5, "ay": 3, "bx": 1})"));
  EXPECT_EQ(s.id, "S?");
  EXPECT_EQ(s.type, ArchShapeType::rect);
  EXPECT_EQ(s.rect, geom::Rect::fromLTRB(5, 0, 105, 60));
  EXPECT_FALSE(s.a.has_value());  // "ay" alone sets nothing
  EXPECT_EQ(s.b, (geom::Point{1, 0}));
  EXPECT_EQ(s.fill, 0x264CC9F0u);
  EXPECT_EQ(ArchShape::fromJson(parse(R"({"t": 7, "dir": 2.9})")).dir, 2);
  EXPECT_EQ(ArchShape::fromJson(parse(R"({"t": 7})")).type, ArchShapeType::rect);
  EXPECT_EQ(ArchShape::fromJson(parse(R"({"pts": [1, 2, 3, 4, 5]})")).pts,
            (ArchPoints{{1, 2}, {3, 4}}));

  const ArchConnector c = ArchConnector::fromJson(parse(R"({"fi": "", "rt": "straight"})"));
  EXPECT_EQ(c.id, "C?");
  EXPECT_EQ(c.fromId, std::optional<QString>(QString()));
  EXPECT_FALSE(c.toId.has_value());
  EXPECT_EQ(c.route, ArchRoute::straight);
  EXPECT_EQ(c.color, 0xFF7C8DA6u);
  EXPECT_EQ(ArchConnector::fromJson(parse(R"({"rt": "Ortho"})")).route, ArchRoute::straight);

  const ArchDoc d = ArchDoc::fromJson(parse(R"({"pan": [5], "layers": [], "activeLayer": "LY4"})"));
  EXPECT_EQ(d.panX, 5);
  EXPECT_EQ(d.panY, 0);
  EXPECT_EQ(d.layers, QList<ArchLayer>{ArchLayer::defaultLayer()});
  EXPECT_EQ(d.activeLayerId, "LY4");
  EXPECT_EQ(d.activeLayer(), "L0");
  EXPECT_EQ(ArchDoc::fromJson(parse(R"({"pan": [null, 3]})")).panY, 3);

  const ArchDoc custom = ArchDoc::fromJson(parse(R"({"layers": [{"id": "LY1"}]})"));
  EXPECT_EQ(custom.layers.size(), 1);
  EXPECT_EQ(custom.layers[0].name, "图层");
}

TEST(ArchFile, ColourTexts) {
  struct Case {
    Json value;
    ArchColor expected;
  } cases[] = {
      {"#4cc9f0", 0xFF4CC9F0},    {"#264cc9f0", 0x264CC9F0},
      {"#ff4cc9f0", 0xFF4CC9F0},  {"#fff", 0xFF000FFF},
      {" ##00ff00 ", 0xFF00FF00}, {"#zzzzzz", 0x12345678},
      {"", 0x12345678},           {"#", 0x12345678},
      {12, 0x12345678},           {nullptr, 0x12345678},
      {"-1", 0x12345678},         {"#1234567890abcdef12", 0x90ABCDEF12 & 0xFFFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(archHexColor(c.value, 0x12345678), c.expected) << c.value;
  EXPECT_EQ(archHexColor(Json("#nothex")), 0xFF4CC9F0u);
  EXPECT_EQ(archColorHex(0x264CC9F0), "#264cc9f0");
  EXPECT_EQ(archColorHex(0), "#00000000");
}

TEST(ArchFile, ZoomFromAFileStaysInTheViewRange) {
  EXPECT_EQ(ArchDoc::fromJson(parse(R"({"zoom": 0})")).zoom, ArchDoc::kMinZoom);
  EXPECT_EQ(ArchDoc::fromJson(parse(R"({"zoom": -3})")).zoom, ArchDoc::kMinZoom);
  EXPECT_EQ(ArchDoc::fromJson(parse(R"({"zoom": 1e300})")).zoom, ArchDoc::kMaxZoom);
  EXPECT_EQ(ArchDoc::fromJson(parse(R"({"zoom": 2.5})")).zoom, 2.5);
}

TEST(ArchFile, NonFiniteValuesAreRefusedWhenWriting) {
  const ArchDoc d = ArchDoc().copyWith({.panX = std::numeric_limits<double>::infinity()});
  EXPECT_THROW(d.encode(), AppError);
  ArchShape s;
  s.rect = {0, 0, std::nan(""), 1};
  EXPECT_THROW(ArchDoc().replaceShape(s).encode(), AppError);
}

// Every case must fail as a whole, with a Chinese message, producing nothing.
TEST(ArchFile, WrongKindsFailTheWholeRead) {
  const char* cases[] = {
      R"([])",
      R"("text")",
      R"({"shapes": {}})",
      R"({"shapes": [1]})",
      R"({"shapes": [{"id": 5}]})",
      R"({"shapes": [{"x": "0"}]})",
      R"({"shapes": [{"w": true}]})",
      R"({"shapes": [{"dir": "1"}]})",
      R"({"shapes": [{"ax": []}]})",
      R"({"shapes": [{"arw": 1}]})",
      R"({"shapes": [{"txt": 1}]})",
      R"({"shapes": [{"pts": [1, "2"]}]})",
      R"({"shapes": [{"pts": [1, 2, null]}]})",
      R"({"shapes": [{"pts": {}}]})",
      R"({"shapes": [{"ly": false}]})",
      R"({"shapes": [{"sy": []}]})",
      R"({"strokes": [{"pts": [[1, 2]]}]})",
      R"({"strokes": [{"w": "2"}]})",
      R"({"strokes": "none"})",
      R"({"connectors": [{"fi": 3}]})",
      R"({"connectors": [{"ti": {}}]})",
      R"({"connectors": [{"lb": 1}]})",
      R"({"connectors": [{"rt": 1}]})",
      R"({"connectors": [{"dsh": "yes"}]})",
      R"({"connectors": [{"mid": 5}]})",
      R"({"connectors": [{"fx": "1"}]})",
      R"({"connectors": [[]]})",
      R"({"layers": [{"name": 1}]})",
      R"({"layers": [{"vis": 0}]})",
      R"({"layers": ["L0"]})",
      R"({"layers": {}})",
      R"({"zoom": "1"})",
      R"({"zoom": true})",
      R"({"pan": {"x": 1}})",
      R"({"pan": ["1", 2]})",
      R"({"gridSnap": "true"})",
      R"({"gridSize": []})",
      R"({"activeLayer": 0})",
      R"({"sketch": []})",
      R"({"sketch": {"points": [{"x": "1"}]}})",
      R"({"sketch": {"entities": [1]}})",
      R"({"sketch": {"constraints": [{"internal": 1}]}})",
      R"({"sketch": {"dims": {}}})",
      // Not JSON at all, or numbers beyond a double.
      R"({"shapes": [)",
      R"({"zoom": 1e400})",
      R"({"shapes": [{"x": -1e999}]})",
      "",
  };
  for (const char* text : cases) {
    try {
      ArchDoc::decode(std::string(text));
      ADD_FAILURE() << "read without error: " << text;
    } catch (const AppError& e) {
      EXPECT_FALSE(e.message().isEmpty());
      // A Chinese message, not a library's English text.
      EXPECT_TRUE(std::any_of(e.message().begin(), e.message().end(), [](QChar ch) {
        return ch.unicode() >= 0x4E00;
      })) << e.message().toStdString();
    }
  }
}

TEST(SketchDoc, ReaderDefaultsAndBounds) {
  const SketchDoc s = SketchDoc::fromJson(parse(
      R"({"points": [{"id": "P1"}, {"id": "P2", "x": 10, "y": 5}],
          "entities": [{"kind": "circle", "p1": "P2", "r": -20}, {"kind": "spline"}, {"p1": "P9"}],
          "constraints": [{"type": "coincident"}, {"type": "tangent"}, {}],
          "dims": [{"type": "radius"}, {"type": "Length"}]})"));
  EXPECT_EQ(s.entities[1].kind, SketchKind::line);
  EXPECT_TRUE(s.entities[1].ccw);
  EXPECT_EQ(s.constraints[0].type, SketchConsType::pointOnEntity);
  EXPECT_EQ(s.constraints[1].type, SketchConsType::tangent);
  EXPECT_EQ(s.constraints[2].type, SketchConsType::pointOnEntity);
  EXPECT_EQ(s.dims[0].type, SketchDimType::radius);
  EXPECT_EQ(s.dims[1].type, SketchDimType::length);
  // A negative radius spans the same box as its absolute value.
  EXPECT_EQ(s.contentBounds(), geom::Rect::fromLTRB(-10, -15, 30, 25));
  // Defaults filled in on reading are written back as keys.
  const Json back = s.toJson();
  EXPECT_EQ(keys(back["entities"][1]), (QStringList{"id", "kind", "p1", "p2", "p3", "r", "ccw"}));

  SketchDoc noPoints;
  noPoints.entities = {SketchEntity{}};
  EXPECT_FALSE(noPoints.isEmpty());
  EXPECT_FALSE(noPoints.contentBounds().has_value());
  EXPECT_EQ(sketchConsFrom("perpendicular"), SketchConsType::perpendicular);
  EXPECT_EQ(sketchConsFrom("x"), SketchConsType::pointOnEntity);

  // A document whose only content is its sketch is not empty and is bounded by it.
  ArchDoc d;
  d.sketch = s;
  EXPECT_FALSE(d.isEmpty());
  EXPECT_EQ(d.contentBounds(), geom::Rect::fromLTRB(-10, -15, 30, 25));
}

}  // namespace

// The *.arch.json text: exact layout of the empty document, optional keys, lenient colours and
// types, a canonical file that survives a read-write cycle byte for byte, and kind failures.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "arch/arch_models.h"
#include "model/models.h"
#include "util/app_error.h"

namespace {

// Gives the tree that the fromJson readers take. Cases that must go through the text reader call
// ArchDoc::decode on a string instead, so both ways in are exercised.
Json parse(const char* text) { return json::parse(std::string(text)); }

// The fixtures directory macro has to be a string literal, since it is joined to "/" inside
// QStringLiteral.
std::string readFixture(const char* name) {
  QFile f(QStringLiteral(VELQUOR_FIXTURES_DIR "/") + name);
  // EXPECT rather than ASSERT, because an ASSERT can only return from a void function. If the file
  // does not open, the failure is recorded and an empty string comes back, so the caller's
  // comparisons run on empty text. Without the Text flag the bytes arrive with their line endings
  // untouched.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll().toStdString();
}

// Where two long texts part, with a little of each around it, instead of both texts whole.
std::string firstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // Both texts ending at the same place means they are equal, and the empty result is what callers
  // compare with. If one text is only the start of the other, i stops at the shorter length and
  // that position is reported.
  if (i == a.size() && i == b.size()) return "";
  // Starts up to 40 bytes before the difference: for i = 100 the excerpt covers bytes 60 to 139.
  // Since from never exceeds i, and i never exceeds either length, substr cannot throw.
  const size_t from = i < 40 ? 0 : i - 40;
  return "at byte " + std::to_string(i) + ": …" + a.substr(from, 80) + "… against …" +
         b.substr(from, 80) + "…";
}

// Lists the names in iteration order, so comparing with a QStringList checks the order of the keys
// as well as their presence. The expected lists are not alphabetical, so they hold only while Json
// keeps insertion order.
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
  // Compares the whole text, which fixes the key order, the two-space indent, whole doubles
  // written as 1.0, Chinese characters left unescaped and no newline after the last brace.
  EXPECT_EQ(ArchDoc().encode().toStdString(), expected);
  // Missing keys must take the same values as a default-constructed document; a default changed in
  // only one of the two places breaks this.
  EXPECT_EQ(ArchDoc::fromJson(Json::object()), ArchDoc());
  EXPECT_EQ(ArchDoc::decode(std::string(expected)), ArchDoc());
}

TEST(ArchFile, CanonicalFileSurvivesReadAndWrite) {
  const std::string text = readFixture("canonical.arch.json");
  const ArchDoc d = ArchDoc::decode(text);
  // The comparison is by byte, so the fixture has to stay exactly as the writer would produce it.
  // Reformatting it by hand or converting its line endings makes this fail.
  EXPECT_EQ(d.encode().toStdString(), text);
  EXPECT_EQ(ArchDoc::decode(d.encode()), d);
  // The tree form holds exactly what the text holds.
  EXPECT_EQ(json::encode(d.toJson()), text);
  // The fixture really exercises the optional keys.
  ASSERT_GE(d.shapes.size(), 3);
  // ASSERT stops the test here when the list is too short, because connectors[0] is indexed just
  // below.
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
  // Magnitudes far from 1 in both directions, so the written digits and exponent have to bring
  // back exactly the same doubles.
  line.b = geom::Point{1e-7, 1e20};
  line.arrow = true;
  // Zero is a real colour value, written as "#00000000", and must not be taken for a missing fill,
  // which would read back as the default.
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
  // Left 100 and right 20 give a width of -80, top 50 and bottom 10 a height of -40. Swapping the
  // edges into order on either side of the cycle would break the equality below.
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
  // The active layer LY9 names neither of the two layers. The stored id must still survive as it
  // is, since the fallback to an existing layer belongs to activeLayer() and not to the file.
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
  // These nine keys are written even for a default shape. The byte-for-byte size test further down
  // builds its shapes with the same keys in the same order and depends on this list.
  EXPECT_EQ(keys(s.toJson()), (QStringList{"id", "t", "x", "y", "w", "h", "f", "s", "sw"}));

  ArchConnector c;
  c.id = "C1";
  EXPECT_EQ(keys(c.toJson()), (QStringList{"id", "fx", "fy", "tx", "ty", "c"}));
  c.route = ArchRoute::ortho;
  // An optional holding an empty string counts as set, so "fi" appears, in its fixed place right
  // after "id" and not at the end.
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
  // Left is 5 as given, top falls back to 0, and the default size of 100 by 60 puts the right edge
  // at 105 and the bottom at 60. An unknown type word becomes rect instead of failing the read.
  const ArchShape s = ArchShape::fromJson(parse(R"({"t": "hexagonal", "x": 5, "ay": 3, "bx": 1})"));
  EXPECT_EQ(s.id, "S?");
  EXPECT_EQ(s.type, ArchShapeType::rect);
  EXPECT_EQ(s.rect, geom::Rect::fromLTRB(5, 0, 105, 60));
  EXPECT_FALSE(s.a.has_value());  // "ay" alone sets nothing
  // The x member decides whether the point exists: "bx" alone gives a point with y = 0, while "ay"
  // without "ax" gives none.
  EXPECT_EQ(s.b, (geom::Point{1, 0}));
  EXPECT_EQ(s.fill, 0x264CC9F0u);
  // A fractional direction is cut to its whole part, 2.9 to 2, not rounded. A type of the wrong
  // kind is tolerated here, unlike a direction given as a string, which fails the read.
  EXPECT_EQ(ArchShape::fromJson(parse(R"({"t": 7, "dir": 2.9})")).dir, 2);
  EXPECT_EQ(ArchShape::fromJson(parse(R"({"t": 7})")).type, ArchShapeType::rect);
  // Points are stored as a flat list of x and y in turn. Five numbers make two pairs, and the
  // unpaired 5 is dropped.
  EXPECT_EQ(ArchShape::fromJson(parse(R"({"pts": [1, 2, 3, 4, 5]})")).pts,
            (ArchPoints{{1, 2}, {3, 4}}));

  const ArchConnector c = ArchConnector::fromJson(parse(R"({"fi": "", "rt": "straight"})"));
  EXPECT_EQ(c.id, "C?");
  EXPECT_EQ(c.fromId, std::optional<QString>(QString()));
  EXPECT_FALSE(c.toId.has_value());
  EXPECT_EQ(c.route, ArchRoute::straight);
  EXPECT_EQ(c.color, 0xFF7C8DA6u);
  // Route words are matched with their case, so "Ortho" is unknown and falls back to straight.
  EXPECT_EQ(ArchConnector::fromJson(parse(R"({"rt": "Ortho"})")).route, ArchRoute::straight);

  // A short "pan" fills the missing coordinate with 0, and an empty layer list is replaced by the
  // default layer. The active id is kept as read although no layer has it; activeLayer() then
  // answers with L0.
  const ArchDoc d = ArchDoc::fromJson(parse(R"({"pan": [5], "layers": [], "activeLayer": "LY4"})"));
  EXPECT_EQ(d.panX, 5);
  EXPECT_EQ(d.panY, 0);
  EXPECT_EQ(d.layers, QList<ArchLayer>{ArchLayer::defaultLayer()});
  EXPECT_EQ(d.activeLayerId, "LY4");
  EXPECT_EQ(d.activeLayer(), "L0");
  // A null inside "pan" is accepted and does not shift the next value, whereas a null inside "pts"
  // fails the read.
  EXPECT_EQ(ArchDoc::fromJson(parse(R"({"pan": [null, 3]})")).panY, 3);

  // The default layer is added only when the list would be empty. A layer without a name gets the
  // generic "图层", not the default layer's "默认图层".
  const ArchDoc custom = ArchDoc::fromJson(parse(R"({"layers": [{"id": "LY1"}]})"));
  EXPECT_EQ(custom.layers.size(), 1);
  EXPECT_EQ(custom.layers[0].name, "图层");
}

TEST(ArchFile, ColourTexts) {
  // Six digits or fewer are read as one number with full alpha added, so "#fff" is 0x000FFF and
  // becomes 0xFF000FFF, not white as in CSS. Of more than eight digits only the low 32 bits count:
  // the long text ends in abcdef12 and gives 0xABCDEF12. Surrounding spaces and repeated # signs
  // are dropped, and text without a usable number gives the fallback.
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
  // Alpha comes first, and the text has eight lower-case digits padded with zeros, so it reads
  // back to the same value.
  EXPECT_EQ(archColorHex(0x264CC9F0), "#264cc9f0");
  EXPECT_EQ(archColorHex(0), "#00000000");
}

TEST(ArchFile, ZoomFromAFileStaysInTheViewRange) {
  // Out-of-range zooms are clamped on reading instead of failing the file: 0 and -3 rise to the
  // minimum, 1e300 drops to the maximum, and 2.5 passes unchanged.
  EXPECT_EQ(ArchDoc::fromJson(parse(R"({"zoom": 0})")).zoom, ArchDoc::kMinZoom);
  EXPECT_EQ(ArchDoc::fromJson(parse(R"({"zoom": -3})")).zoom, ArchDoc::kMinZoom);
  EXPECT_EQ(ArchDoc::fromJson(parse(R"({"zoom": 1e300})")).zoom, ArchDoc::kMaxZoom);
  EXPECT_EQ(ArchDoc::fromJson(parse(R"({"zoom": 2.5})")).zoom, 2.5);
}

TEST(ArchFile, NonFiniteValuesAreRefusedWhenWriting) {
  // JSON has no notation for infinity or NaN, so writing has to stop with an error before such a
  // value is lost from the file.
  const ArchDoc d = ArchDoc().copyWith({.panX = std::numeric_limits<double>::infinity()});
  EXPECT_THROW(d.encode(), AppError);
  ArchShape s;
  s.rect = {0, 0, std::nan(""), 1};
  // The empty document holds no shape with this id, so the case relies on replaceShape adding a
  // shape it does not find; otherwise there would be no NaN to refuse.
  EXPECT_THROW(ArchDoc().replaceShape(s).encode(), AppError);
}

// A shape's right and bottom edges are its position plus its size. When that sum leaves the
// doubles, the file is refused as a whole with a message naming the member, also inside an older
// project file; a shape that fits, however large, still opens.
TEST(ArchFile, AShapeWhoseEdgesLeaveTheFiniteRangeIsRefused) {
  // The largest double is about 1.798e308, so 1e308 + 1e308 overflows, as does -1.5e308 - 1e308 on
  // the negative side. In the last two cases 1e300 looks tiny beside the maximum but is far above
  // its rounding step of about 2e292, so the sum still becomes infinite.
  const struct {
    const char* shape;
    const char* member;
  } refused[] = {
      {R"({"id": "S1", "x": 1e308, "w": 1e308})", "w"},
      {R"({"id": "S1", "y": -1.5e308, "h": -1e308})", "h"},
      {R"({"id": "S1", "x": 1.7976931348623157e308, "w": 1e300})", "w"},
      {R"({"id": "S1", "y": 1.7976931348623157e308, "h": 1e300})", "h"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.shape);
    const std::string doc = std::string(R"({"shapes": [)") + c.shape + "]}";
    try {
      ArchDoc::decode(doc);
      ADD_FAILURE() << "read without error";
    } catch (const AppError& e) {
      EXPECT_TRUE(e.message().contains(QStringLiteral("“形状”的“%1”").arg(c.member)))
          << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(QStringLiteral("超出范围"))) << e.message().toStdString();
    }
    const std::string legacy =
        std::string(R"({"schema": "zqv/1.2", "name": "旧", "arch": )") + doc + "}";
    EXPECT_THROW(Project::decode(legacy), AppError);
  }
  // Both sums stay finite: the right edge is -1e308 + 1.7e308 = 0.7e308 and the bottom is 1e308 -
  // 1e308 = 0. The size of the numbers alone is no reason to refuse a shape.
  const ArchDoc wide = ArchDoc::decode(
      std::string(R"({"shapes": [{"x": -1e308, "w": 1.7e308, "y": 1e308, "h": -1e308}]})"));
  EXPECT_EQ(wide.shapes[0].rect.left, -1e308);
  EXPECT_NO_THROW(wide.encode());
}

// Extreme numbers in every numeric member of every record: whatever the reader accepts, the
// writer writes (the document file, and the snapshot of a project holding it), and reading that
// back gives the same document.
TEST(ArchFile, EveryDocumentTheReaderAcceptsWritesBack) {
  // The last value is 2^53 + 1, which a double cannot hold, so it is already rounded to
  // 9007199254740992 here. The list also covers negative zero and the smallest subnormal.
  const double extremes[] = {0.0,
                             -0.0,
                             474.7,
                             -0.1,
                             1e308,
                             -1e308,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(),
                             1e-300,
                             9007199254740993.0};
  // A fixed seed repeats the same rounds on each run. The distribution's algorithm is left to the
  // standard library, so another library may draw other cases.
  std::mt19937 rng(29);
  auto pick = [&] {
    return extremes[std::uniform_int_distribution<size_t>(0, std::size(extremes) - 1)(rng)];
  };
  auto maybe = [&](Json& obj, const char* key) {
    // Leaves the key out about one time in three, so defaults get combined with extreme values,
    // such as a huge x with the default width.
    if (rng() % 3 != 0) obj[key] = pick();
  };
  auto points = [&](int n) {
    Json list = Json::array();
    for (int i = 0; i < 2 * n; ++i) list.push_back(pick());
    return list;
  };
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    Json shape = Json::object();
    for (const char* key : {"x", "y", "w", "h", "r", "ax", "ay", "bx", "by", "sw"})
      maybe(shape, key);
    shape["pts"] = points(2);
    Json connector = Json::object();
    for (const char* key : {"fx", "fy", "tx", "ty"}) maybe(connector, key);
    connector["mid"] = points(1);
    Json stroke = Json::object();
    stroke["pts"] = points(2);
    maybe(stroke, "w");
    Json doc = Json::object();
    doc["shapes"] = Json::array({shape});
    doc["strokes"] = Json::array({stroke});
    doc["connectors"] = Json::array({connector});
    maybe(doc, "zoom");
    doc["pan"] = points(1);
    maybe(doc, "gridSize");
    Json point = Json::object();
    maybe(point, "x");
    maybe(point, "y");
    Json entity = Json::object();
    maybe(entity, "r");
    Json dim = Json::object();
    maybe(dim, "value");
    doc["sketch"] = Json::object({{"points", Json::array({point})},
                                  {"entities", Json::array({entity})},
                                  {"dims", Json::array({dim})}});
    const std::string text = json::encode(doc);
    std::optional<ArchDoc> read;
    try {
      read = ArchDoc::decode(text);
    } catch (const AppError&) {
      // A refused document is a valid outcome here, for example when x and w add up to infinity.
      // Only accepted ones have to write back.
      continue;
    }
    ++accepted;
    SCOPED_TRACE(text);
    QString written;
    // ASSERT, because after a throw written would still be empty and decoding it would only add a
    // misleading second failure.
    ASSERT_NO_THROW(written = read->encode());
    EXPECT_EQ(ArchDoc::decode(written), *read);
    Project holder;
    holder.arch = *read;
    EXPECT_NO_THROW(holder.encode(true));
  }
  // Without this floor the test would pass even if the reader refused all 3000 rounds, since each
  // would be skipped.
  EXPECT_GT(accepted, 500) << "the cases must mostly be accepted to mean anything";
}

// A shape read and written without an edit keeps the very numbers of its file: its size is not
// computed again from its edges, which for one-decimal sizes would often change the last digit
// (474.7 would come back as 474.70000000000005). An edited shape writes its edges' difference.
TEST(ArchFile, AShapeReadAndWrittenWithoutAnEditKeepsItsSizeByteForByte) {
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> tenths(-30000, 30000);
  int changedByEdges = 0;
  Json shapes = Json::array();
  for (int i = 0; i < 400; ++i) {
    Json s = Json::object();
    s["id"] = "S" + std::to_string(i + 1);
    s["t"] = "rect";
    s["x"] = tenths(rng) / 10.0;
    s["y"] = tenths(rng) / 10.0;
    s["w"] = std::abs(tenths(rng)) / 10.0;
    s["h"] = std::abs(tenths(rng)) / 10.0;
    s["f"] = "#264cc9f0";
    s["s"] = "#ff4cc9f0";
    s["sw"] = 1.8;
    const double x = s["x"], w = s["w"];
    // Counts the widths that floating-point addition and subtraction do not return exactly. Only
    // these can reveal a writer that recomputes sizes from edges, hence the minimum asserted after
    // the loop.
    if ((x + w) - x != w) ++changedByEdges;
    shapes.push_back(s);
  }
  ASSERT_GT(changedByEdges, 100) << "the sample must hold sizes that the edges do not give back";
  // Starting from the default document's tree supplies the remaining keys in the writer's own
  // order and values, so any difference found below comes from the shapes.
  Json doc = ArchDoc().toJson();
  doc["shapes"] = shapes;
  const std::string text = json::encode(doc);
  const ArchDoc read = ArchDoc::decode(text);
  EXPECT_EQ(firstDifference(read.encode().toStdString(), text), "");
  EXPECT_EQ(firstDifference(json::encode(read.toJson()), text), "");
  // As the architecture part of a snapshot too.
  Project holder;
  holder.arch = read;
  // The snapshot nests the diagram under "project" and "arch". Parsing it and encoding that part
  // alone removes the extra indentation, so it can be compared with the stand-alone text.
  EXPECT_EQ(
      firstDifference(json::encode(json::parse(holder.encode(true))["project"]["arch"]), text), "");

  // Moved, a shape keeps its numbers too: a move changes no size. Resized, it writes what its
  // edges say; the others keep their numbers.
  ArchDoc moved = read.replaceShape(read.shapes[0].translated({0.1, 0}));
  Json back = json::parse(moved.encode());
  EXPECT_EQ(back["shapes"][0]["w"], shapes[0]["w"]);
  EXPECT_EQ(back["shapes"][0]["h"], shapes[0]["h"]);
  const geom::Rect was = moved.shapes[0].rect;
  // Only the right edge moves, so the width must now be the exact difference of the new edges, not
  // the old width plus 1.3.
  const geom::Rect r = geom::Rect::fromLTRB(was.left, was.top, was.right + 1.3, was.bottom);
  moved = moved.replaceShape(moved.shapes[0].copyWith({.rect = r}));
  back = json::parse(moved.encode());
  EXPECT_EQ(back["shapes"][0]["w"].get<double>(), r.right - r.left);
  EXPECT_TRUE(back["shapes"][1] == shapes[1]) << back["shapes"][1].dump();
  // Copies of an unedited shape (undo steps, other edits of the document) keep it too.
  const ArchDoc other = read.copyWith({.zoom = 2});
  EXPECT_TRUE(json::parse(other.encode())["shapes"] == shapes);
}

// Every case must fail as a whole, with a Chinese message, producing nothing.
TEST(ArchFile, WrongKindsFailTheWholeRead) {
  // Leniency covers unknown words and some odd values, not wrong kinds: the route "Ortho" falls
  // back, but a route of 1 fails. One bad member anywhere, however deep, refuses the whole
  // document, and so does empty text.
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

// A diagram's text is read in place and a tree by the same readers: the same diagram or the same
// message, a repeated key giving its last value.
TEST(ArchFile, ReadingTheTextGivesWhatReadingItsTreeGives) {
  // The prefix keeps a successful read from ever matching a failed one. Successful reads are
  // compared by their encoded text and failures by their exact message, so both routes must also
  // word errors alike.
  const auto outcome = [](const std::string& text, bool tree) {
    try {
      return "read: " +
             (tree ? ArchDoc::fromJson(json::parse(text)) : ArchDoc::decode(text)).encode().toStdString();
    } catch (const AppError& e) {
      return "error: " + e.message().toStdString();
    }
  };
  // Several cases put a wrong kind first and a good value last, or the reverse. Only the last
  // value may decide, so the text reader must not fail on a value that a later repeat of the key
  // replaces.
  const std::string cases[] = {
      R"({"zoom": "x", "zoom": 2, "pan": [3], "pan": [1, 2, "x"]})",
      R"({"shapes": [{"id": "S1", "f": 1, "f": "#ff0000", "x": 1, "x": 2, "pts": [1, 2, 3]}]})",
      R"({"shapes": [{"pts": [1, 2, "3"]}]})",
      R"({"shapes": [{"t": 5, "t": "ellipse", "dir": 1e30, "ax": 1, "ax": null}]})",
      R"({"connectors": [{"fi": "S1", "fi": null, "mid": [1, 2, 3, 4], "rt": "ortho"}]})",
      R"({"strokes": [{"pts": [], "c": "#12345678", "c": 5}], "strokes": [{"w": "2"}]})",
      R"({"layers": [], "layers": [{"id": "L1", "vis": false, "lok": true}], "activeLayer": "L1"})",
      R"({"sketch": {"points": [{"id": "P1", "x": "a", "x": 3}], "dims": []}})",
      R"({"sketch": [], "sketch": {}})",
      R"({"shapes": [{"x": 123456789012345678901234, "w": 1e308}]})",
      R"({"shapes": [{"x": 1.7e308, "w": 1.7e308}]})",
      R"({"gridSize": 1e400})",
      R"({"shapes": [[]]})",
      R"({"shapes": [{}], "shapes": 5})",
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(outcome(text, false), outcome(text, true)) << text;
  }
  // The earlier zoom "x" is replaced by 2 and the earlier pan [3] by the later list. That list's
  // third element is a string, yet it does no harm because only the first two are used.
  const ArchDoc d = ArchDoc::decode(std::string(cases[0]));
  EXPECT_EQ(d.zoom, 2);
  EXPECT_EQ(d.panX, 1);
  EXPECT_EQ(d.panY, 2);
}

TEST(SketchDoc, ReaderDefaultsAndBounds) {
  // The points lack coordinates, the entities use an unknown kind and a point id that does not
  // exist, and some types are unknown or missing. None of this fails the read; each gets a default
  // or is left as it stands.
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

  // Being empty and having bounds are separate questions: an entity without points is content, but
  // has no position to measure, so callers must handle missing bounds on a sketch that is not
  // empty.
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

// The architecture document's operations: layer fallbacks, ids, removal, copies and bounds.
#include "arch/arch_models.h"

#include <gtest/gtest.h>

namespace {

// The type stays at its default here, so tests that need another kind set it afterwards. A shape
// without a layer argument carries an empty layer id, which the lookups treat as visible and
// unlocked.
ArchShape box(const QString& id, geom::Rect r, const QString& layer = QString()) {
  ArchShape s;
  s.id = id;
  s.rect = r;
  s.layerId = layer;
  return s;
}

// An end given as std::nullopt is attached to nothing. Only the ids are filled in; the end points
// keep their defaults, so a test that measures a connector has to set from and to itself.
ArchConnector link(const QString& id, std::optional<QString> from, std::optional<QString> to) {
  ArchConnector c;
  c.id = id;
  c.fromId = from;
  c.toId = to;
  return c;
}

ArchLayer layer(const QString& id, bool visible, bool locked = false) {
  ArchLayer l;
  l.id = id;
  l.visible = visible;
  l.locked = locked;
  return l;
}

// Even an empty document has one layer and an area: with nothing to measure, contentBounds gives a
// fixed rectangle of 1189 by 841 instead of an empty one.
TEST(ArchDoc, EmptyDocument) {
  const ArchDoc d;
  EXPECT_TRUE(d.isEmpty());
  EXPECT_EQ(d.activeLayer(), "L0");
  EXPECT_TRUE(d.allIds().isEmpty());
  EXPECT_EQ(d.contentBounds(), geom::Rect::fromLTRB(0, 0, 1189, 841));
  ASSERT_EQ(d.layers.size(), 1);
  EXPECT_EQ(d.layers[0], ArchLayer::defaultLayer());
  EXPECT_EQ(d.layers[0].name, "默认图层");
  EXPECT_EQ(d.layers[0].color, 0xFF4CC9F0u);
}

TEST(ArchDoc, LayerLookupsFallBackAndNeverFail) {
  ArchDoc d = ArchDoc().copyWith(
      {.layers = QList<ArchLayer>{layer("L0", true), layer("LY2", false, true)}});
  // An unknown layer takes on the first layer's state.
  EXPECT_TRUE(d.isLayerVisible("LY9"));
  EXPECT_FALSE(d.isLayerLocked("LY9"));
  // LY2 is the reverse of L0 in both flags, so a lookup that wrongly fell back to the first layer
  // would fail both of these checks.
  EXPECT_FALSE(d.isLayerVisible("LY2"));
  EXPECT_TRUE(d.isLayerLocked("LY2"));
  // An empty id counts as visible and unlocked. The first layer here would give the same answer;
  // the test over many layers, whose first layer is hidden and locked, tells the two rules apart.
  EXPECT_TRUE(d.isLayerVisible(""));
  EXPECT_FALSE(d.isLayerLocked(""));

  // The stored active id is checked against the list when it is asked for: LY7 is not there and
  // gives way to L0, while LY2 is found and returned although it is hidden and locked.
  d = d.copyWith({.activeLayerId = QString("LY7")});
  EXPECT_EQ(d.activeLayer(), "L0");
  d = d.copyWith({.activeLayerId = QString("LY2")});
  EXPECT_EQ(d.activeLayer(), "LY2");

  // With no layers there is no first one to fall back to, so the default layer stands in. Even the
  // stored active id LY2 then yields L0.
  const ArchDoc none =
      ArchDoc().copyWith({.layers = QList<ArchLayer>{}, .activeLayerId = QString("LY2")});
  EXPECT_EQ(none.activeLayer(), "L0");
  EXPECT_EQ(none.layerById("X"), ArchLayer::defaultLayer());
  EXPECT_TRUE(none.isLayerVisible("LY2"));
  EXPECT_FALSE(none.isLayerLocked("LY2"));
}

// Past a handful of layers the lookups use an index: the same answers, the first of equal ids,
// and a changed list (shared or rebuilt, in place or through copies) answers for itself.
TEST(ArchDoc, LayerLookupsOverManyLayersAnswerForTheListAsItIsNow) {
  QList<ArchLayer> layers;
  // The two remainders give varied states: LY10 is visible (10 % 3 is 1) and locked (10 % 5 is 0).
  // LY0 is hidden and locked, the reverse of the default layer, so a fallback to the wrong one of
  // the two shows up.
  for (int i = 0; i < 500; ++i) layers.append(layer(QStringLiteral("LY%1").arg(i), i % 3 != 0, i % 5 == 0));
  // Its flags are the opposite of the first LY7's, so an index that let later entries overwrite
  // earlier ones would fail the LY7 row.
  layers.append(layer("LY7", false, true));  // a second LY7: the first one counts
  ArchDoc d = ArchDoc().copyWith({.layers = layers, .activeLayerId = QString("LY499")});
  const struct {
    QString id;
    bool visible;
    bool locked;
  } cases[] = {
      {"LY0", false, true},  {"LY1", true, false}, {"LY7", true, false}, {"LY10", true, true},
      {"LY498", false, false}, {"LY999", false, true} /* unknown: the first layer's state */,
      {"", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    EXPECT_EQ(d.isLayerVisible(c.id), c.visible);
    EXPECT_EQ(d.isLayerLocked(c.id), c.locked);
    // The empty id and LY999 name no layer in the list, so layerById cannot return a layer with
    // the id asked for.
    if (!c.id.isEmpty() && c.id != "LY999") {
      EXPECT_EQ(d.layerById(c.id).id, c.id);
    }
  }
  EXPECT_EQ(d.activeLayer(), "LY499");
  EXPECT_EQ(d.layerById("LY999").id, "LY0");

  // A copy whose list changes answers for the new list, the original still for its own, also
  // when they are asked in turn.
  ArchDoc shown = d;
  // The copy shares its list with d until this write, which detaches it. The lookups on d have
  // already run, so whatever index they built must not answer for the copy.
  shown.layers[0].visible = true;
  shown.layers[1].locked = true;
  // This drops the second LY7, so the two lists now differ in length as well as in flags.
  shown.layers.removeLast();
  // The second round asks the copy again after the original, which would expose an index kept from
  // whichever document was asked last.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(shown.isLayerVisible("LY0"));
    EXPECT_TRUE(shown.isLayerLocked("LY1"));
    EXPECT_TRUE(shown.isLayerVisible("LY999"));
    EXPECT_FALSE(d.isLayerVisible("LY0"));
    EXPECT_FALSE(d.isLayerLocked("LY1"));
  }
  // Changed in place while no other copy shares the list.
  ArchDoc alone = ArchDoc().copyWith({.layers = layers});
  // Asking before the change matters: it gives the lookup a chance to build its index, which must
  // not survive the write that follows.
  EXPECT_TRUE(alone.isLayerVisible("LY1"));
  alone.layers[1].visible = false;
  EXPECT_FALSE(alone.isLayerVisible("LY1"));
  // Changing an id moves the layer to another key while the length of the list stays the same, so
  // length alone cannot tell that an index is out of date.
  alone.layers[1].id = QStringLiteral("LZ1");
  EXPECT_EQ(alone.layerById("LZ1").id, "LZ1");
  // LY1 is now an unknown id and falls back to the first layer, LY0.
  EXPECT_EQ(alone.layerById("LY1").id, "LY0");
  alone = alone.copyWith({.activeLayerId = QString("LZ1")});
  EXPECT_EQ(alone.activeLayer(), "LZ1");
}

// Only ids with the same prefix take up a number: C3 does not block S3, and K2 plays no part for
// C. Gaps are filled first, so S1, S2 and S4 give S3, not S5.
TEST(ArchNewId, SmallestFreeNumberOverAllKinds) {
  struct Case {
    const char* prefix;
    QStringList ids;
    const char* expected;
  } cases[] = {
      {"S", {"S1", "S2", "S4", "C3"}, "S3"},
      {"S", {}, "S1"},
      {"T", {"S1", "T2"}, "T1"},
      {"C", {"C1", "K2", "C2"}, "C3"},
  };
  for (const auto& c : cases) EXPECT_EQ(archNewId(c.prefix, c.ids), c.expected) << c.prefix;
}

// The connectors cover the cases that removal has to tell apart: C1 and C2 join two shapes, C3 has
// one free end, and C4 starts at a stroke. S2 is an end of both C1 and C2.
class RemoveIds : public ::testing::Test {
 protected:
  void SetUp() override {
    ArchStroke k;
    k.id = "K1";
    doc = ArchDoc().copyWith({
        .shapes = QList<ArchShape>{box("S1", {0, 0, 10, 10}), box("S2", {20, 0, 30, 10}),
                                   box("S3", {40, 0, 50, 10})},
        .strokes = QList<ArchStroke>{k},
        .connectors =
            QList<ArchConnector>{link("C1", "S1", "S2"), link("C2", "S2", "S3"),
                                 link("C3", std::nullopt, "S3"), link("C4", "K1", std::nullopt)},
    });
  }
  // allIds lists shapes, then strokes, then connectors, each in list order. The expected lists in
  // these tests depend on that order.
  static QStringList ids(const ArchDoc& d) { return d.allIds(); }
  ArchDoc doc;
};

// One matching end is enough, whichever it is: S2 is the end of C1 and the start of C2, so both
// go. S3 takes C3 along although its other end is free.
TEST_F(RemoveIds, ShapeTakesItsConnectorsAlong) {
  EXPECT_EQ(ids(doc.removeIds({"S2"})), (QStringList{"S1", "S3", "K1", "C3", "C4"}));
  EXPECT_EQ(ids(doc.removeIds({"S3"})), (QStringList{"S1", "S2", "K1", "C1", "C4"}));
}

TEST_F(RemoveIds, ConnectorOrStrokeAloneAndUnknownIds) {
  EXPECT_EQ(ids(doc.removeIds({"C2"})), (QStringList{"S1", "S2", "S3", "K1", "C1", "C3", "C4"}));
  // C4's end names the stroke K1, which is not a shape: removing K1 keeps C4.
  EXPECT_EQ(ids(doc.removeIds({"K1"})), (QStringList{"S1", "S2", "S3", "C1", "C2", "C3", "C4"}));
  // Compares the whole document, not just its ids: an unknown id must leave every field equal.
  EXPECT_EQ(doc.removeIds({"nothing"}), doc);
}

// isSharedWith checks that both lists use the same storage, not merely equal contents. A copyWith
// that rebuilt its lists would still compare equal but would copy all items on a mere zoom change.
TEST_F(RemoveIds, UnchangedListsAreShared) {
  const ArchDoc next = doc.copyWith({.zoom = 2.0});
  EXPECT_TRUE(next.shapes.isSharedWith(doc.shapes));
  EXPECT_TRUE(next.connectors.isSharedWith(doc.connectors));
  EXPECT_EQ(doc.zoom, 1.0);
}

// The id decides: a known one keeps its place in the list, an unknown one goes to the end.
TEST(ArchDoc, ReplaceShapeInPlaceOrAppends) {
  ArchDoc d = ArchDoc().copyWith(
      {.shapes = QList<ArchShape>{box("S1", {0, 0, 1, 1}), box("S2", {0, 0, 1, 1})}});
  d = d.replaceShape(box("S1", {5, 5, 6, 6}));
  EXPECT_EQ(d.allIds(), (QStringList{"S1", "S2"}));
  EXPECT_EQ(d.shapes[0].rect, geom::Rect::fromLTRB(5, 5, 6, 6));
  d = d.replaceShape(box("S9", {0, 0, 1, 1}));
  EXPECT_EQ(d.allIds(), (QStringList{"S1", "S2", "S9"}));
  EXPECT_EQ(d.shapeById(std::nullopt), nullptr);
  // The pointer leads into the document's own list, not to a copy, so it must not be kept past a
  // change to that list.
  EXPECT_EQ(d.shapeById(QString("S2")), &d.shapes[1]);
}

TEST(ArchShape, BoundsAndTranslation) {
  ArchShape line;
  line.type = ArchShapeType::line;
  line.a = geom::Point{10, 10};
  line.b = geom::Point{50, 10};
  line.rect = {10, 10, 50, 10};
  // The rectangle of a level line has no height. A margin of 6 on each side gives it some: 10 to
  // 50 becomes 4 to 56, and y = 10 becomes 4 to 16.
  EXPECT_EQ(line.bounds(), geom::Rect::fromLTRB(4, 4, 56, 16));
  // The ends and the rectangle must move together, since both describe where the line is.
  const ArchShape moved = line.translated({5, -5});
  EXPECT_EQ(*moved.a, (geom::Point{15, 5}));
  EXPECT_EQ(*moved.b, (geom::Point{55, 5}));
  EXPECT_EQ(moved.rect, geom::Rect::fromLTRB(15, 5, 55, 5));

  ArchShape poly;
  poly.type = ArchShapeType::polyline;
  poly.pts = {{0, 0}, {10, 20}};
  poly.rect = {0, 0, 10, 20};
  EXPECT_EQ(poly.bounds(), geom::Rect::fromLTRB(-6, -6, 16, 26));
  EXPECT_EQ(poly.translated({1, 1}).pts, (ArchPoints{{1, 1}, {11, 21}}));

  // A plain box gets no margin, unlike the line and polyline above.
  const ArchShape plain = box("S1", {0, 0, 100, 60});
  EXPECT_EQ(plain.bounds(), plain.rect);
  EXPECT_EQ(plain.translated({1, 2}).rect, geom::Rect::fromLTRB(1, 2, 101, 62));
}

TEST(ArchShape, CopyWithKeepsFixedFieldsAndEnds) {
  ArchShape s = box("S1", {0, 0, 1, 1});
  s.type = ArchShapeType::line;
  s.a = geom::Point{1, 2};
  s.radius = 4;
  s.arrow = true;
  const ArchShape c = s.copyWith({.b = geom::Point{3, 4}, .text = QString("x")});
  EXPECT_EQ(*c.a, (geom::Point{1, 2}));  // an end left out is kept
  EXPECT_EQ(*c.b, (geom::Point{3, 4}));
  EXPECT_EQ(c.radius, 4);
  EXPECT_TRUE(c.arrow);
  EXPECT_EQ(c.text, "x");
}

// Leaving fromId out keeps the end attached, while passing an empty optional detaches it. Were the
// two confused, editing a label would cut the connector loose.
TEST(ArchConnector, CopyWithTellsOmittedFromNone) {
  const ArchConnector c = link("C1", "S1", "S2");
  EXPECT_EQ(c.copyWith({.label = QString("l")}).fromId, std::optional<QString>("S1"));
  const ArchConnector detached = c.copyWith({.fromId = std::optional<QString>{}});
  EXPECT_FALSE(detached.fromId.has_value());
  EXPECT_EQ(detached.toId, std::optional<QString>("S2"));
}

TEST(ArchDoc, ContentBoundsCountsVisibleItemsOnly) {
  // Without points its bounds are the zero rectangle at the origin, which pulls the left and top
  // of the result to 0.
  ArchStroke empty;
  empty.id = "K1";
  ArchConnector c = link("C1", "S1", std::nullopt);
  // These ends reach beyond S1 on every side, so the connector alone supplies the right and bottom
  // edges, 300 and 200.
  c.from = {100, 100};
  c.to = {300, 200};
  c.mids = {{900, 900}};  // bend points do not count
  ArchDoc d = ArchDoc().copyWith({
      .shapes = QList<ArchShape>{box("S1", {150, 150, 250, 180}),
                                 box("S2", {-500, -500, -400, -400}, "LY2")},
      .strokes = QList<ArchStroke>{empty},
      .connectors = QList<ArchConnector>{c},
      .layers = QList<ArchLayer>{layer("L0", true), layer("LY2", false)},
  });
  // The empty stroke counts as the zero rectangle, the hidden shape not at all.
  EXPECT_EQ(d.contentBounds(), geom::Rect::fromLTRB(0, 0, 300, 200));

  const ArchDoc hiddenOnly = ArchDoc().copyWith({
      .shapes = QList<ArchShape>{box("S2", {-500, -500, -400, -400}, "LY2")},
      .layers = QList<ArchLayer>{layer("L0", true), layer("LY2", false)},
  });
  // isEmpty counts items whether or not they show, while contentBounds looks at visible ones only.
  // A document can therefore have content and still fall back to the sheet.
  EXPECT_FALSE(hiddenOnly.isEmpty());
  EXPECT_EQ(hiddenOnly.contentBounds(), kArchSheet);
}

TEST(ArchHitTest, ShapesAndInk) {
  const ArchShape r = box("S1", {0, 0, 100, 60});
  // The box grows by 2 on each side, to -2 through 102. The left edge belongs to it and the right
  // edge does not.
  EXPECT_TRUE(r.hitTest({-2, 30}));
  EXPECT_TRUE(r.hitTest({101.9, 30}));
  EXPECT_FALSE(r.hitTest({102, 30}));

  ArchShape circle = box("S2", {0, 0, 100, 100});
  circle.type = ArchShapeType::circle;
  // Measured from the centre (50, 50) with radius 50, a distance of 54 hits and 55 misses. The
  // second argument of 50 does not widen the circle by that much.
  EXPECT_TRUE(circle.hitTest({104, 50}, 50));
  EXPECT_FALSE(circle.hitTest({105, 50}, 50));

  ArchShape line;
  line.type = ArchShapeType::line;
  line.strokeWidth = 2.4;
  EXPECT_FALSE(line.hitTest({0, 0}));  // no ends, never hit
  line.a = geom::Point{0, 0};
  line.b = geom::Point{100, 0};
  EXPECT_TRUE(line.hitTest({50, 10}));  // tolerance max(2.4 + 4, 8) + 2 = 10
  EXPECT_FALSE(line.hitTest({50, 10.01}));

  ArchStroke ink;
  ink.pts = {{0, 0}, {100, 0}};
  EXPECT_TRUE(ink.hitTest({50, 6.2}));  // max(2.2 + 4, 6)
  EXPECT_FALSE(ink.hitTest({50, 6.3}));
  ink.pts = {{0, 0}};
  // A single point is hit within 8, limit included, whatever the second argument says: 0 does not
  // shrink it and 100 does not widen it.
  EXPECT_TRUE(ink.hitTest({0, 8}, 0));
  EXPECT_FALSE(ink.hitTest({0, 8.1}, 100));
  EXPECT_FALSE(ArchStroke().hitTest({0, 0}));
}

TEST(ArchDistToSegment, ClampsAndHandlesZeroLength) {
  EXPECT_DOUBLE_EQ(archDistToSegment({5, 5}, {0, 0}, {10, 0}), 5);
  // The foot of the perpendicular would lie beyond the segment, so the nearest point is its end
  // (10, 0): offsets 3 and 4 give 5.
  EXPECT_DOUBLE_EQ(archDistToSegment({13, 4}, {0, 0}, {10, 0}), 5);
  // Both ends coincide, so there is no direction to project on and the distance to that point
  // counts.
  EXPECT_DOUBLE_EQ(archDistToSegment({3, 4}, {0, 0}, {0, 0}), 5);
}

TEST(ArchShapeType, NamesAndLabels) {
  EXPECT_EQ(archShapeTypeName(ArchShapeType::netSwitch), "netSwitch");
  EXPECT_EQ(archShapeTypeLabel(ArchShapeType::client), "客户端（PC）");
  EXPECT_EQ(archShapeTypeLabel(ArchShapeType::symbol), "图元");
  // The cast relies on the enumerators running from 0 to kArchShapeTypeCount - 1 without gaps. The
  // round trip also fails if two types share a name.
  for (int i = 0; i < kArchShapeTypeCount; ++i) {
    const auto t = static_cast<ArchShapeType>(i);
    EXPECT_EQ(archShapeTypeFromName(archShapeTypeName(t)), t);
  }
  // Names are matched with their case, and an unknown one gives no value instead of some default
  // type.
  EXPECT_FALSE(archShapeTypeFromName("Rect").has_value());
}

}  // namespace

// A controller holding a small architecture document, and builders for its items.
#pragma once

#include <gtest/gtest.h>

#include "controller_fixture.h"

// Tests build a document from the static builders, usually by changing what sample() returns, pass
// it to loadArch, act on the controller and read the result back through arch(), shape() and
// shapeIds(). The builders put items on L0 unless told otherwise and don't check that ids are
// unique or that a wire's ends exist.
class ArchControllerTest : public ControllerTest {
 protected:
  // Opens the document: clean, both histories empty, nothing selected, counting afresh.
  void loadArch(const ArchDoc& doc) {
    c.loadArchDoc(doc, QStringLiteral("/d/plan.arch.json"));
    // Zeroed after the load, so that notifications from loading itself are not counted.
    notified = 0;
  }

  // Takes width and height, not right and bottom: 200, 0, 100, 60 spans x 200 to 300.
  static ArchShape rect(const QString& id, double l, double t, double w, double h,
                        ArchShapeType type = ArchShapeType::rect) {
    ArchShape s;
    s.id = id;
    s.type = type;
    s.rect = geom::Rect::fromLTWH(l, t, w, h);
    s.layerId = QStringLiteral("L0");
    return s;
  }

  static ArchShape line(const QString& id, geom::Point a, geom::Point b) {
    ArchShape s;
    s.id = id;
    s.type = ArchShapeType::line;
    s.a = a;
    s.b = b;
    // The bounds must agree with the ends, so a test that changes a or b has to update this too.
    s.rect = geom::Rect::fromPoints(a, b);
    s.fill = 0;
    s.layerId = QStringLiteral("L0");
    return s;
  }

  static ArchStroke ink(const QString& id, const QString& layer = QStringLiteral("L0")) {
    ArchStroke k;
    k.id = id;
    k.pts = {{10, 10}, {40, 12}, {70, 30}};
    k.layerId = layer;
    return k;
  }

  // Ends are given by shape id alone; the from and to points keep their defaults.
  static ArchConnector wire(const QString& id, const QString& from, const QString& to) {
    ArchConnector w;
    w.id = id;
    w.fromId = from;
    w.toId = to;
    w.layerId = QStringLiteral("L0");
    return w;
  }

  static ArchLayer layer(const QString& id, const QString& name, ArchColor color = 0xFF34D399) {
    return ArchLayer{id, name, color, true, false};
  }

  // Three rectangles in a row, ink K1, a connector S1 -> S2, the layers L0 and LY2.
  static ArchDoc sample() {
    ArchDoc d;
    // Gaps of 100 separate the shapes, and S3 has no connector.
    d.shapes = {rect("S1", 0, 0, 100, 60), rect("S2", 200, 0, 100, 60),
                rect("S3", 400, 0, 100, 60)};
    d.strokes = {ink("K1")};
    d.connectors = {wire("C1", "S1", "S2")};
    d.layers = {ArchLayer::defaultLayer(), layer("LY2", QStringLiteral("图层 2"))};
    return d;
  }

  const ArchDoc& arch() const { return c.project().arch; }

  const ArchShape& shape(const QString& id) const {
    const ArchShape* s = arch().shapeById(id);
    EXPECT_NE(s, nullptr) << id.toStdString();
    // A failed EXPECT_NE does not stop the test, so a missing id yields this empty shape instead
    // of a null dereference.
    static const ArchShape none;
    return s ? *s : none;
  }

  // Ids come in document order, so comparing the list checks the order as well.
  QStringList shapeIds() const {
    QStringList ids;
    for (const ArchShape& s : arch().shapes) ids.append(s.id);
    return ids;
  }
};

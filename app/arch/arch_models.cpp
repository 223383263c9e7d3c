// Operations of the architecture document and its items: copies, lookups, ids, removal,
// bounds and the hit tests of shapes and ink.
#include "arch/arch_models.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Every item drawn, hit or exported asks for its layer, and a document may give each shape a
// layer of its own: past a handful of layers the lookups go through an index of the first
// position of each id. The index holds its own copy of the list, so while a document's list still
// shares that copy's data it cannot have changed (any write to a shared list copies it first).
// One index per thread: painters also run on the export's worker.
class LayerIndex {
 public:
  // QHash::insert overwrites an equal key, so ids A, B, A walked from position 2 down to 0 leave A
  // at 0, the layer a plain scan would find.
  explicit LayerIndex(const QList<ArchLayer>& layers) : layers_(layers) {
    first_.reserve(layers.size());
    // From the last, so that the first of equal ids is the one kept.
    for (qsizetype i = layers.size() - 1; i >= 0; --i) first_.insert(layers[i].id, i);
  }
  // Compares the data address and size, not the contents, so the check costs the same for any
  // list. An equal list with data of its own answers false, which only costs a rebuild.
  bool indexes(const QList<ArchLayer>& layers) const {
    return layers.constData() == layers_.constData() && layers.size() == layers_.size();
  }
  // The pointer leads into the data that the indexed list and layers_ share; use it before that
  // list is changed or dropped.
  const ArchLayer* find(const QString& id) const {
    const auto it = first_.constFind(id);
    return it == first_.cend() ? nullptr : &layers_[*it];
  }

 private:
  // Const, so that no access can detach it: a detached copy would have another address and
  // indexes() would stop recognising the document's list.
  const QList<ArchLayer> layers_;
  QHash<QString, qsizetype> first_;
};

// Lists of up to 15 layers are scanned, 16 and more are indexed; both ways give the first of equal
// ids.
constexpr qsizetype kIndexedLayers = 16;

// The first layer with the id, or null.
const ArchLayer* findLayer(const QList<ArchLayer>& layers, const QString& id) {
  if (layers.size() < kIndexedLayers) {
    for (const auto& l : layers) {
      if (l.id == id) return &l;
    }
    return nullptr;
  }
  thread_local std::unique_ptr<LayerIndex> index;
  // The thread keeps the index of one list only. Lookups that alternate between two long lists
  // rebuild it each time, and the last list's data stays alive until it is replaced or the thread
  // ends.
  if (!index || !index->indexes(layers)) index = std::make_unique<LayerIndex>(layers);
  return index->find(id);
}

struct TypeInfo {
  const char* name;
  const char* label;
};

// The position in the table is the enum's value: the functions below index by it and cast it back,
// so the order must follow ArchShapeType. The names are also what the JSON stores under "t"; a
// renamed one would make existing files read as rect.
const TypeInfo kTypes[kArchShapeTypeCount] = {
    {"rect", "矩形"},      {"roundRect", "圆角矩形"}, {"ellipse", "椭圆"},
    {"circle", "圆形"},    {"triangle", "三角形"},    {"diamond", "菱形"},
    {"cylinder", "圆柱"},  {"cloud", "云"},           {"hexagon", "六边形"},
    {"text", "文本"},      {"line", "直线"},          {"polyline", "折线"},
    {"curve", "曲线"},     {"server", "服务器"},      {"client", "客户端（PC）"},
    {"mobile", "移动端"},  {"firewall", "防火墙"},    {"netSwitch", "交换机"},
    {"queue", "消息队列"}, {"symbol", "图元"},
};

// Bounding box of a non-empty point list.
geom::Rect boxOf(const ArchPoints& pts) {
  // Seeded from the first point, not from zero, so that a drawing far from the origin does not get
  // a box stretched back to it.
  double l = pts.first().x, t = pts.first().y, r = l, b = t;
  for (const auto& p : pts) {
    l = std::min(l, p.x);
    t = std::min(t, p.y);
    r = std::max(r, p.x);
    b = std::max(b, p.y);
  }
  return geom::Rect::fromLTRB(l, t, r, b);
}

ArchPoints shiftedPoints(const ArchPoints& pts, geom::Offset d) {
  ArchPoints out;
  out.reserve(pts.size());
  for (const auto& p : pts) out.append(p + d);
  return out;
}

// The tolerance is inclusive. With fewer than two points there is no segment and the answer is
// false.
bool nearPolyline(const ArchPoints& pts, geom::Point p, double tolerance) {
  for (qsizetype i = 0; i + 1 < pts.size(); ++i) {
    if (archDistToSegment(p, pts[i], pts[i + 1]) <= tolerance) return true;
  }
  return false;
}

}  // namespace

QString archShapeTypeName(ArchShapeType t) {
  return QString::fromLatin1(kTypes[static_cast<int>(t)].name);
}

// The match is exact, case included. An unknown name gives nullopt, which the JSON reader turns
// into a rectangle.
std::optional<ArchShapeType> archShapeTypeFromName(const QString& name) {
  for (int i = 0; i < kArchShapeTypeCount; ++i) {
    if (name == QLatin1String(kTypes[i].name)) return static_cast<ArchShapeType>(i);
  }
  return std::nullopt;
}

QString archShapeTypeLabel(ArchShapeType t) {
  return QString::fromUtf8(kTypes[static_cast<int>(t)].label);
}

// ---- ArchShape -------------------------------------------------------------------------------

ArchShape ArchShape::copyWith(const Changes& c) const {
  ArchShape s = *this;
  if (c.type) s.type = *c.type;
  // fileSize is left alone: once the rectangle differs from the one it was recorded for, the
  // writer ignores it and uses the new width and height.
  if (c.rect) s.rect = *c.rect;
  if (c.a) s.a = *c.a;
  if (c.b) s.b = *c.b;
  if (c.fill) s.fill = *c.fill;
  if (c.stroke) s.stroke = *c.stroke;
  if (c.text) s.text = *c.text;
  if (c.pts) s.pts = *c.pts;
  if (c.layerId) s.layerId = *c.layerId;
  return s;
}

ArchShape ArchShape::translated(geom::Offset delta) const {
  ArchShape s = *this;
  // A line with both ends is moved by its ends, other shapes by their points if they have some;
  // the rectangle moves in either case.
  if (type == ArchShapeType::line && a && b) {
    s.a = *a + delta;
    s.b = *b + delta;
  } else if (!pts.isEmpty()) {
    s.pts = shiftedPoints(pts, delta);
  }
  s.rect = rect.shift(delta);
  // A move changes no size: the edges move, and right − left of the moved edges often differs
  // from the width in the last digit (474.7 at x 0 comes back as 474.70000000000005 at x 10.1).
  // The width and height are kept as they were, to be written as they were.
  const bool asRead = fileSize.set && fileSize.rect == rect;
  // Recorded against the moved rectangle, so that writeShape and the next move still find a match:
  // a width of 474.7 survives a whole series of moves.
  s.fileSize = {true, s.rect, asRead ? fileSize.w : rect.width(),
                asRead ? fileSize.h : rect.height()};
  return s;
}

// The drawn geometry comes before the rectangle. The margin of 6 also gives a level line, whose
// own box has no height, an area.
geom::Rect ArchShape::bounds() const {
  if (type == ArchShapeType::line && a && b) return geom::Rect::fromPoints(*a, *b).inflate(6);
  if (!pts.isEmpty()) return boxOf(pts).inflate(6);
  return rect;
}

bool ArchShape::hitTest(geom::Point p, double pad) const {
  switch (type) {
    case ArchShapeType::line:
    case ArchShapeType::polyline:
    case ArchShapeType::curve: {
      ArchPoints test;
      if (type == ArchShapeType::line) {
        // A line that lacks an end leaves the list empty and is not hit at all.
        if (a && b) test = {*a, *b};
      } else {
        test = pts;
      }
      if (test.size() < 2) return false;
      // Thin lines stay easy to pick: a stroke of 1.8 gives 5.8, raised to 8, while a stroke of 10
      // gives 14; pad comes on top.
      return nearPolyline(test, p, std::max(strokeWidth + 4, 8.0) + pad);
    }
    case ArchShapeType::ellipse:
    case ArchShapeType::circle: {
      const geom::Point c = rect.center();
      // Radii of at least 1 keep the divisions below from dividing by zero for a flat shape.
      const double rx = std::max(rect.width() / 2, 1.0);
      const double ry = std::max(rect.height() / 2, 1.0);
      const double dx = (p.x - c.x) / rx;
      const double dy = (p.y - c.y) / ry;
      // In units of the radii the outline lies at 1. The limit 1.18 reaches about 1.086 radii, so
      // a radius of 50 is hit up to about 54.3.
      return dx * dx + dy * dy <= 1.18;
    }
    default:
      // The remaining types are hit anywhere in their padded rectangle, so the empty corners of a
      // diamond count too.
      return rect.inflate(pad).contains(p);
  }
}

// ---- ArchConnector, ArchStroke, ArchLayer -----------------------------------------------------

ArchConnector ArchConnector::copyWith(const Changes& c) const {
  // What is not assigned below, such as dashed, color and route, comes over from this connector.
  ArchConnector n = *this;
  if (c.from) n.from = *c.from;
  if (c.fromId) n.fromId = *c.fromId;
  if (c.to) n.to = *c.to;
  if (c.toId) n.toId = *c.toId;
  if (c.label) n.label = *c.label;
  if (c.mids) n.mids = *c.mids;
  if (c.layerId) n.layerId = *c.layerId;
  return n;
}

ArchStroke ArchStroke::copyWith(const QString& newLayerId) const {
  ArchStroke s = *this;
  s.layerId = newLayerId;
  return s;
}

geom::Rect ArchStroke::bounds() const { return pts.isEmpty() ? geom::Rect::zero() : boxOf(pts); }

bool ArchStroke::hitTest(geom::Point p, double pad) const {
  if (pts.isEmpty()) return false;
  // A single dot has no segment to measure against, so a fixed distance of 8 applies, whatever the
  // width and pad.
  if (pts.size() == 1) return geom::Offset::dist(p, pts.first()) <= 8;
  // A width of 2.2 without pad is raised to 6; a width of 5 with a pad of 4 gives 9.
  return nearPolyline(pts, p, std::max(width + pad, 6.0));
}

ArchLayer ArchLayer::copyWith(const Changes& c) const {
  ArchLayer l = *this;
  if (c.name) l.name = *c.name;
  if (c.color) l.color = *c.color;
  if (c.visible) l.visible = *c.visible;
  if (c.locked) l.locked = *c.locked;
  return l;
}

// The id equals the one activeLayer() falls back to and the reader's default for "activeLayer".
ArchLayer ArchLayer::defaultLayer() {
  return ArchLayer{QStringLiteral("L0"), QStringLiteral("默认图层"), 0xFF4CC9F0, true, false};
}

// ---- ArchDoc ----------------------------------------------------------------------------------

ArchDoc ArchDoc::copyWith(const Changes& c) const {
  ArchDoc d = *this;
  if (c.shapes) d.shapes = *c.shapes;
  if (c.strokes) d.strokes = *c.strokes;
  if (c.connectors) d.connectors = *c.connectors;
  if (c.zoom) d.zoom = *c.zoom;
  if (c.panX) d.panX = *c.panX;
  if (c.panY) d.panY = *c.panY;
  if (c.gridSnap) d.gridSnap = *c.gridSnap;
  if (c.gridSize) d.gridSize = *c.gridSize;
  if (c.layers) d.layers = *c.layers;
  if (c.activeLayerId) d.activeLayerId = *c.activeLayerId;
  return d;
}

// A replaced shape keeps its place in the list; one with an unknown id is added at the end.
ArchDoc ArchDoc::replaceShape(const ArchShape& shape) const {
  QList<ArchShape> next;
  next.reserve(shapes.size() + 1);
  bool found = false;
  for (const auto& s : shapes) {
    if (s.id == shape.id) {
      next.append(shape);
      found = true;
    } else {
      next.append(s);
    }
  }
  if (!found) next.append(shape);
  return copyWith({.shapes = next});
}

// Shapes go first because the connector pass needs to know which were removed: a connector goes
// when its own id is listed or when either end was attached to a removed shape.
ArchDoc ArchDoc::removeIds(const QSet<QString>& ids) const {
  QList<ArchShape> keptShapes;
  QSet<QString> removedShapes;
  for (const auto& s : shapes) {
    if (ids.contains(s.id)) {
      removedShapes.insert(s.id);
    } else {
      keptShapes.append(s);
    }
  }
  QList<ArchStroke> keptStrokes;
  for (const auto& s : strokes) {
    if (!ids.contains(s.id)) keptStrokes.append(s);
  }
  QList<ArchConnector> keptConnectors;
  for (const auto& c : connectors) {
    if (ids.contains(c.id)) continue;
    if (c.fromId && removedShapes.contains(*c.fromId)) continue;
    if (c.toId && removedShapes.contains(*c.toId)) continue;
    keptConnectors.append(c);
  }
  return copyWith({.shapes = keptShapes, .strokes = keptStrokes, .connectors = keptConnectors});
}

// The stored id is taken from the file unchecked, so it counts only while a layer has it;
// otherwise the first layer is active.
QString ArchDoc::activeLayer() const {
  if (!activeLayerId.isEmpty() && findLayer(layers, activeLayerId)) return activeLayerId;
  return layers.isEmpty() ? QStringLiteral("L0") : layers.first().id;
}

// An unknown id resolves to the first layer, the same fallback as in isLayerVisible and
// isLayerLocked, so an item with a stale layer id is treated alike by all three.
ArchLayer ArchDoc::layerById(const QString& id) const {
  if (const ArchLayer* l = findLayer(layers, id)) return *l;
  return layers.isEmpty() ? ArchLayer::defaultLayer() : layers.first();
}

// The pointer leads into this document's list and is valid only as long as that list is unchanged.
const ArchShape* ArchDoc::shapeById(const std::optional<QString>& id) const {
  if (!id) return nullptr;
  for (const auto& s : shapes) {
    if (s.id == *id) return &s;
  }
  return nullptr;
}

const ArchConnector* ArchDoc::connectorById(const std::optional<QString>& id) const {
  if (!id) return nullptr;
  for (const auto& c : connectors) {
    if (c.id == *id) return &c;
  }
  return nullptr;
}

const ArchStroke* ArchDoc::strokeById(const QString& id) const {
  for (const auto& s : strokes) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

// An item without a layer is visible here and unlocked in isLayerLocked, whatever the first layer
// says.
bool ArchDoc::isLayerVisible(const QString& layerId) const {
  if (layerId.isEmpty()) return true;
  if (const ArchLayer* l = findLayer(layers, layerId)) return l->visible;
  return layers.isEmpty() || layers.first().visible;
}

bool ArchDoc::isLayerLocked(const QString& layerId) const {
  if (layerId.isEmpty()) return false;
  if (const ArchLayer* l = findLayer(layers, layerId)) return l->locked;
  return !layers.isEmpty() && layers.first().locked;
}

// Repeated ids are kept: archWithUniqueIds finds duplicates by comparing this list's length with
// that of its set.
QStringList ArchDoc::allIds() const {
  QStringList ids;
  ids.reserve(shapes.size() + strokes.size() + connectors.size());
  for (const auto& s : shapes) ids.append(s.id);
  for (const auto& s : strokes) ids.append(s.id);
  for (const auto& c : connectors) ids.append(c.id);
  return ids;
}

// Layers, zoom, pan and grid do not count as content.
bool ArchDoc::isEmpty() const {
  return shapes.isEmpty() && strokes.isEmpty() && connectors.isEmpty() && sketch.isEmpty();
}

geom::Rect ArchDoc::contentBounds() const {
  // Unset until something is included, so that the origin is not drawn into the box and an empty
  // result can be told apart and replaced by kArchSheet.
  std::optional<geom::Rect> acc;
  auto include = [&acc](const geom::Rect& r) { acc = acc ? acc->expandToInclude(r) : r; };
  for (const auto& s : shapes) {
    if (isLayerVisible(s.layerId)) include(s.bounds());
  }
  for (const auto& s : strokes) {
    if (isLayerVisible(s.layerId)) include(s.bounds());
  }
  for (const auto& c : connectors) {
    if (isLayerVisible(c.layerId)) include(geom::Rect::fromPoints(c.from, c.to));
  }
  if (auto sk = sketch.contentBounds()) include(*sk);
  return acc ? *acc : kArchSheet;
}

// ---- free functions ---------------------------------------------------------------------------

QString archNewId(const QString& prefix, const QStringList& ids) {
  // Gives the lowest free number from 1: with S1 and S3 taken, the prefix S yields S2.
  const QSet<QString> taken(ids.begin(), ids.end());
  for (long long n = 1;; ++n) {
    QString candidate = prefix + QString::number(n);
    if (!taken.contains(candidate)) return candidate;
  }
}

ArchDoc archWithUniqueIds(const ArchDoc& doc, QList<ArchRenamedId>* renamed) {
  const QStringList all = doc.allIds();
  // Without duplicates the document comes back as it is and renamed is not touched, so the caller
  // should pass an empty list.
  if (QSet<QString>(all.begin(), all.end()).size() == all.size()) return doc;
  // Starts with all ids, including those not yet visited: in S1, S1, S2 the second S1 becomes S3,
  // not S2, and the later S2 keeps its id.
  QStringList taken = all;
  QSet<QString> seen;
  QList<ArchRenamedId> changes;
  const auto unique = [&](QString& id, const QString& prefix) {
    // The first holder keeps its id, in the order shapes, strokes, connectors. Connector ends are
    // not rewritten, so they go on naming that first holder.
    if (!seen.contains(id)) {
      seen.insert(id);
      return;
    }
    const QString fresh = archNewId(prefix, taken);
    taken.append(fresh);
    seen.insert(fresh);
    // Must come before the assignment below, as id refers to the item's own field and would
    // already hold the new value.
    changes.append({id, fresh});
    id = fresh;
  };
  QList<ArchShape> shapes = doc.shapes;
  for (ArchShape& s : shapes) unique(s.id, QStringLiteral("S"));
  QList<ArchStroke> strokes = doc.strokes;
  for (ArchStroke& s : strokes) unique(s.id, QStringLiteral("K"));
  QList<ArchConnector> connectors = doc.connectors;
  for (ArchConnector& c : connectors) unique(c.id, QStringLiteral("C"));
  if (renamed) *renamed = changes;
  return doc.copyWith({.shapes = shapes, .strokes = strokes, .connectors = connectors});
}

double archDistToSegment(geom::Point p, geom::Point a, geom::Point b) {
  const geom::Offset d = b - a;
  const double len2 = d.x * d.x + d.y * d.y;
  geom::Point q = a;
  // A segment shorter than about 0.01 is treated as the point a, which also avoids dividing by
  // zero when both ends coincide.
  if (len2 > 0.0001) {
    // The projection of p as a fraction of the segment, held to its ends: for a (0,0), b (10,0)
    // and p (13,4) it is 1.3, cut to 1, so the distance is taken from b and is 5.
    const double t = std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2, 0.0, 1.0);
    q = a + d * t;
  }
  return geom::Offset::dist(p, q);
}

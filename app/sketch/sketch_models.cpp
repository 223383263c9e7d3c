// The sketch sub-document's names, bounds and JSON form.
#include "sketch/sketch_models.h"

#include <cmath>

namespace {

// The order must match SketchConsType, because sketchConsName indexes this table with the enum's
// value and sketchConsFrom casts the index back. The texts are what toJson stores, so rewording
// one makes documents that hold the old word read back as pointOnEntity.
constexpr const char* kConsNames[] = {"horizontal", "vertical",   "parallel", "perpendicular",
                                      "equal",      "concentric", "tangent",  "pointOnEntity"};
// Indexed by SketchDimType when writing, while SketchDim::fromJson compares with its own literals;
// a new or reworded name has to be entered in both places.
constexpr const char* kDimNames[] = {"length", "radius", "angle", "distance"};
// Indexed by SketchKind in declaration order; SketchEntity::fromJson spells the names again when
// reading.
constexpr const char* kKindNames[] = {"line", "circle", "arc"};

Json str(const QString& s) { return json::fromQString(s); }

}  // namespace

// The 8 is the length of kConsNames and must grow with it. "equal" is found at i = 4 and cast to
// SketchConsType::equal; the comparison is case-sensitive, so "Equal" takes the fallback.
SketchConsType sketchConsFrom(const QString& name) {
  for (int i = 0; i < 8; ++i) {
    if (name == QLatin1String(kConsNames[i])) return static_cast<SketchConsType>(i);
  }
  return SketchConsType::pointOnEntity;
}

// The value is used as an index unchecked, so it has to be a declared enumerator; the two
// functions below rely on the same.
QString sketchKindName(SketchKind k) {
  return QString::fromLatin1(kKindNames[static_cast<int>(k)]);
}
QString sketchConsName(SketchConsType t) {
  return QString::fromLatin1(kConsNames[static_cast<int>(t)]);
}
QString sketchDimName(SketchDimType t) {
  return QString::fromLatin1(kDimNames[static_cast<int>(t)]);
}

Json SketchPoint::toJson() const {
  return Json::object({{"id", str(id)}, {"x", x}, {"y", y}, {"fixed", fixed}});
}

SketchPoint SketchPoint::fromJson(const Json& j) {
  SketchPoint p;
  p.id = json::string(j, "id", QString(), "草图点");
  p.x = json::number(j, "x", 0, "草图点");
  p.y = json::number(j, "y", 0, "草图点");
  p.fixed = json::boolean(j, "fixed", false, "草图点");
  return p;
}

Json SketchEntity::toJson() const {
  // All fields are written whatever the kind, so a line carries its r and ccw too and a document
  // read back compares equal to the one written.
  return Json::object({{"id", str(id)},
                       {"kind", str(sketchKindName(kind))},
                       {"p1", str(p1)},
                       {"p2", str(p2)},
                       {"p3", str(p3)},
                       {"r", r},
                       {"ccw", ccw}});
}

SketchEntity SketchEntity::fromJson(const Json& j) {
  SketchEntity e;
  e.id = json::string(j, "id", QString(), "草图实体");
  const QString kind = json::string(j, "kind", QString(), "草图实体");
  // An absent or unfamiliar kind becomes a line, which contentBounds takes as having no extent
  // beyond its points.
  e.kind = kind == QLatin1String("circle") ? SketchKind::circle
           : kind == QLatin1String("arc")  ? SketchKind::arc
                                           : SketchKind::line;
  e.p1 = json::string(j, "p1", QString(), "草图实体");
  e.p2 = json::string(j, "p2", QString(), "草图实体");
  e.p3 = json::string(j, "p3", QString(), "草图实体");
  e.r = json::number(j, "r", 0, "草图实体");
  // The fallback is true, as in the struct's initialiser, unlike the other flags of the sketch,
  // which fall back to false.
  e.ccw = json::boolean(j, "ccw", true, "草图实体");
  return e;
}

Json SketchConstraint::toJson() const {
  return Json::object({{"id", str(id)},
                       {"type", str(sketchConsName(type))},
                       {"a", str(a)},
                       {"b", str(b)},
                       {"internal", internal}});
}

SketchConstraint SketchConstraint::fromJson(const Json& j) {
  SketchConstraint c;
  c.id = json::string(j, "id", QString(), "草图约束");
  c.type = sketchConsFrom(json::string(j, "type", QString(), "草图约束"));
  c.a = json::string(j, "a", QString(), "草图约束");
  c.b = json::string(j, "b", QString(), "草图约束");
  c.internal = json::boolean(j, "internal", false, "草图约束");
  return c;
}

Json SketchDim::toJson() const {
  return Json::object({{"id", str(id)},
                       {"type", str(sketchDimName(type))},
                       {"value", value},
                       {"a", str(a)},
                       {"b", str(b)}});
}

SketchDim SketchDim::fromJson(const Json& j) {
  SketchDim d;
  d.id = json::string(j, "id", QString(), "草图尺寸");
  const QString type = json::string(j, "type", QString(), "草图尺寸");
  // Text that matches none of the three becomes length, the struct's default type.
  d.type = type == QLatin1String("radius")     ? SketchDimType::radius
           : type == QLatin1String("angle")    ? SketchDimType::angle
           : type == QLatin1String("distance") ? SketchDimType::distance
                                               : SketchDimType::length;
  d.value = json::number(j, "value", 0, "草图尺寸");
  d.a = json::string(j, "a", QString(), "草图尺寸");
  d.b = json::string(j, "b", QString(), "草图尺寸");
  return d;
}

std::optional<geom::Rect> SketchDoc::contentBounds() const {
  if (points.isEmpty()) return std::nullopt;
  // Seeded from the first point rather than from 0, so a sketch far from the origin does not get a
  // box stretched to reach it.
  double l = points.first().x, t = points.first().y, r = l, b = t;
  auto include = [&](double x, double y) {
    l = std::min(l, x);
    t = std::min(t, y);
    r = std::max(r, x);
    b = std::max(b, y);
  };
  for (const auto& p : points) include(p.x, p.y);
  for (const auto& e : entities) {
    // A line lies between its end points, which the loop above has already taken in.
    if (e.kind == SketchKind::line) continue;
    for (const auto& p : points) {
      // The centre is looked up by id and the first match is used; an entity whose centre is not
      // among the points adds nothing.
      if (p.id != e.p1) continue;
      // Two opposite corners are enough for the whole circle: centre (10, 5) with r = 3 gives (7,
      // 2) and (13, 8). An arc counts as its full circle, so its box may be larger than the curve.
      include(p.x - e.r, p.y - e.r);
      include(p.x + e.r, p.y + e.r);
      break;
    }
  }
  return geom::Rect::fromLTRB(l, t, r, b);
}

namespace {

template <class T>
Json listJson(const QList<T>& items) {
  // Starting from an explicit array makes an empty list come out as [] rather than null.
  Json a = Json::array();
  for (const auto& it : items) a.push_back(it.toJson());
  return a;
}

template <class T>
QList<T> readList(const Json& j, const char* key) {
  QList<T> out;
  const Json* arr = json::array(j, key, "草图");
  // A null result leaves the list empty, so a sketch without this key still loads.
  if (!arr) return out;
  out.reserve(static_cast<qsizetype>(arr->size()));
  for (const auto& e : *arr) out.append(T::fromJson(json::elementObject(e, key, "草图")));
  return out;
}

}  // namespace

Json SketchDoc::toJson() const {
  return Json::object({{"points", listJson(points)},
                       {"entities", listJson(entities)},
                       {"constraints", listJson(constraints)},
                       {"dims", listJson(dims)}});
}

// The lists are filled into a local document, so an exception from one of them leaves the caller
// without a half-read sketch.
SketchDoc SketchDoc::fromJson(const Json& j) {
  SketchDoc d;
  d.points = readList<SketchPoint>(j, "points");
  d.entities = readList<SketchEntity>(j, "entities");
  d.constraints = readList<SketchConstraint>(j, "constraints");
  d.dims = readList<SketchDim>(j, "dims");
  return d;
}

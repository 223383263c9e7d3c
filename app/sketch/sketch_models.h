// The stored parametric sketch of an architecture document: points, entities over them,
// constraints and dimensions. Nothing edits or draws it; it is read and written back as it is.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "geom/rect.h"
#include "util/json_io.h"

enum class SketchKind { line, circle, arc };
enum class SketchConsType {
  horizontal,
  vertical,
  parallel,
  perpendicular,
  equal,
  concentric,
  tangent,
  pointOnEntity
};
enum class SketchDimType { length, radius, angle, distance };

// The constraint type of that name; pointOnEntity for any other text.
SketchConsType sketchConsFrom(const QString& name);
QString sketchKindName(SketchKind k);
QString sketchConsName(SketchConsType t);
QString sketchDimName(SketchDimType t);

struct SketchPoint {
  QString id;
  double x = 0;
  double y = 0;
  bool fixed = false;

  Json toJson() const;
  static SketchPoint fromJson(const Json& j);
  bool operator==(const SketchPoint&) const = default;
};

struct SketchEntity {
  QString id;
  SketchKind kind = SketchKind::line;
  QString p1;  // the centre for a circle or an arc
  QString p2;
  QString p3;
  double r = 0;
  bool ccw = true;

  Json toJson() const;
  static SketchEntity fromJson(const Json& j);
  bool operator==(const SketchEntity&) const = default;
};

struct SketchConstraint {
  QString id;
  SketchConsType type = SketchConsType::pointOnEntity;
  QString a;
  QString b;
  bool internal = false;

  Json toJson() const;
  static SketchConstraint fromJson(const Json& j);
  bool operator==(const SketchConstraint&) const = default;
};

struct SketchDim {
  QString id;
  SketchDimType type = SketchDimType::length;
  double value = 0;
  QString a;
  QString b;

  Json toJson() const;
  static SketchDim fromJson(const Json& j);
  bool operator==(const SketchDim&) const = default;
};

// Declared for the editor's snap list, which always stays empty.
struct SketchSnap {
  bool operator==(const SketchSnap&) const = default;
};

struct SketchDoc {
  QList<SketchPoint> points;
  QList<SketchEntity> entities;
  QList<SketchConstraint> constraints;
  QList<SketchDim> dims;

  bool isEmpty() const {
    return points.isEmpty() && entities.isEmpty() && constraints.isEmpty() && dims.isEmpty();
  }
  // The box of the points and of the circles and arcs centred on them; none without points.
  std::optional<geom::Rect> contentBounds() const;

  Json toJson() const;
  // Throws AppError on a value of the wrong JSON kind.
  static SketchDoc fromJson(const Json& j);
  bool operator==(const SketchDoc&) const = default;
};

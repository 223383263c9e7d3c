// The architecture document: shapes, ink strokes, connectors and layers as immutable values,
// their small operations (copies, lookups, ids, removal, bounds) and their JSON form.
// World units are millimetres of the A0 sheet, x to the right, y downwards.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "geom/offset.h"
#include "geom/path.h"
#include "geom/rect.h"
#include "sketch/sketch_models.h"
#include "util/json_io.h"

using ArchColor = quint32;  // ARGB, alpha in the top byte
using ArchPoints = QList<geom::Point>;

// The A0 sheet, also the content bounds of a document without visible content.
constexpr geom::Rect kArchSheet = geom::Rect::fromLTRB(0, 0, 1189, 841);

enum class ArchShapeType {
  rect,
  roundRect,
  ellipse,
  circle,
  triangle,
  diamond,
  cylinder,
  cloud,
  hexagon,
  text,
  line,
  polyline,
  curve,
  server,
  client,
  mobile,
  firewall,
  netSwitch,
  queue,
  symbol
};
constexpr int kArchShapeTypeCount = 20;

// The value name written to files ("rect", "roundRect", ... "symbol").
QString archShapeTypeName(ArchShapeType t);
// The type whose value name is `name`, or nothing.
std::optional<ArchShapeType> archShapeTypeFromName(const QString& name);
// The word the user interface uses for the type ("矩形", ..., "图元").
QString archShapeTypeLabel(ArchShapeType t);

enum class ArchRoute { straight, ortho };
enum class ArchTool { select, pen, connect, eraser };
enum class ArchAlign { left, hCenter, right, top, vCenter, bottom, distributeH, distributeV };

struct ArchShape {
  QString id;
  ArchShapeType type = ArchShapeType::rect;
  geom::Rect rect;
  double radius = 0;
  int dir = 0;  // triangle apex: 0 up, 1 right, 2 down, 3 left
  std::optional<geom::Point> a;
  std::optional<geom::Point> b;
  bool arrow = false;
  ArchColor fill = 0x264CC9F0;
  ArchColor stroke = 0xFF4CC9F0;
  double strokeWidth = 1.8;
  QString text;
  ArchPoints pts;
  QString layerId;
  QString symbolId;

  // The width and height exactly as a file gave them, with the rectangle they made. The
  // rectangle keeps edges, and its right − left often differs from the file's width in the
  // last digit (474.7 comes back as 474.70000000000005); while the rectangle is the one read,
  // the writer writes these numbers, so a document read and written without an edit is unchanged.
  // A move carries them along (it changes no size); any other edit of the rectangle leaves them
  // behind. They are how the shape was written, not part of its value: equality ignores them.
  struct FileSize {
    bool set = false;
    geom::Rect rect;
    double w = 0;
    double h = 0;
    bool operator==(const FileSize&) const { return true; }
  };
  FileSize fileSize;

  // Fields copyWith may replace; an end given as nothing keeps the current end.
  struct Changes {
    std::optional<ArchShapeType> type;
    std::optional<geom::Rect> rect;
    std::optional<geom::Point> a;
    std::optional<geom::Point> b;
    std::optional<ArchColor> fill;
    std::optional<ArchColor> stroke;
    std::optional<QString> text;
    std::optional<ArchPoints> pts;
    std::optional<QString> layerId;
  };
  ArchShape copyWith(const Changes& c) const;
  ArchShape translated(geom::Offset delta) const;
  // The box used for selection, snapping and content bounds (lines and point lists grow by 6).
  geom::Rect bounds() const;
  bool hitTest(geom::Point p, double pad = 2) const;

  Json toJson() const;
  static ArchShape fromJson(const Json& j);
  bool operator==(const ArchShape&) const = default;
};

struct ArchConnector {
  QString id;
  std::optional<QString> fromId;  // none: a free end
  geom::Point from;
  std::optional<QString> toId;
  geom::Point to;
  QString label;
  bool dashed = false;
  ArchColor color = 0xFF7C8DA6;
  ArchRoute route = ArchRoute::straight;
  ArchPoints mids;
  QString layerId;

  // fromId/toId: absent keeps the end; given as std::optional<QString>{} detaches it.
  struct Changes {
    std::optional<geom::Point> from;
    std::optional<std::optional<QString>> fromId;
    std::optional<geom::Point> to;
    std::optional<std::optional<QString>> toId;
    std::optional<QString> label;
    std::optional<ArchPoints> mids;
    std::optional<QString> layerId;
  };
  ArchConnector copyWith(const Changes& c) const;

  Json toJson() const;
  static ArchConnector fromJson(const Json& j);
  bool operator==(const ArchConnector&) const = default;
};

struct ArchStroke {
  QString id;
  ArchPoints pts;
  ArchColor color = 0xFF4CC9F0;
  double width = 2.2;
  QString layerId;

  ArchStroke copyWith(const QString& newLayerId) const;
  // The box of the ink points, not grown; the zero rectangle without points.
  geom::Rect bounds() const;
  bool hitTest(geom::Point p, double pad = 4) const;

  Json toJson() const;
  static ArchStroke fromJson(const Json& j);
  bool operator==(const ArchStroke&) const = default;
};

struct ArchLayer {
  QString id = QStringLiteral("L0");
  QString name = QStringLiteral("图层");
  ArchColor color = 0xFF4CC9F0;
  bool visible = true;
  bool locked = false;

  struct Changes {
    std::optional<QString> name;
    std::optional<ArchColor> color;
    std::optional<bool> visible;
    std::optional<bool> locked;
  };
  ArchLayer copyWith(const Changes& c) const;

  // "L0" "默认图层": the layer of the empty document and the last fallback of every lookup.
  static ArchLayer defaultLayer();

  Json toJson() const;
  static ArchLayer fromJson(const Json& j);
  bool operator==(const ArchLayer&) const = default;
};

// The computed route of one connector; never stored.
struct ArchConnGeometry {
  ArchPoints points;  // from the start end to the end end
  geom::Path path;    // the route with rounded corners
  geom::Point labelPoint;

  // The last route point (the origin for a route without points).
  geom::Point end() const { return points.isEmpty() ? geom::Point{} : points.last(); }
};

// One ink-to-shape conversion being animated by the editor.
struct ArchConversion {
  ArchPoints points;
  ArchShape shape;
  double startMs = 0;
  bool undo = true;
  QSet<QString> removeIds;
};

struct ArchDoc {
  QList<ArchShape> shapes;
  QList<ArchStroke> strokes;
  QList<ArchConnector> connectors;
  double zoom = 1.0;
  double panX = 0.0;
  double panY = 0.0;
  bool gridSnap = true;
  double gridSize = 20.0;
  QList<ArchLayer> layers{ArchLayer::defaultLayer()};
  QString activeLayerId = QStringLiteral("L0");
  SketchDoc sketch;

  // The view's zoom range; a zoom read from a file is brought into it.
  static constexpr double kMinZoom = 0.15;
  static constexpr double kMaxZoom = 4.0;

  struct Changes {
    std::optional<QList<ArchShape>> shapes;
    std::optional<QList<ArchStroke>> strokes;
    std::optional<QList<ArchConnector>> connectors;
    std::optional<double> zoom;
    std::optional<double> panX;
    std::optional<double> panY;
    std::optional<bool> gridSnap;
    std::optional<double> gridSize;
    std::optional<QList<ArchLayer>> layers;
    std::optional<QString> activeLayerId;
  };
  // Unchanged lists are shared with this value (QList is implicitly shared).
  ArchDoc copyWith(const Changes& c) const;
  ArchDoc replaceShape(const ArchShape& shape) const;
  // Without the items whose ids are in the set and the connectors attached to removed shapes.
  ArchDoc removeIds(const QSet<QString>& ids) const;

  QString activeLayer() const;
  ArchLayer layerById(const QString& id) const;
  const ArchShape* shapeById(const std::optional<QString>& id) const;
  const ArchConnector* connectorById(const std::optional<QString>& id) const;
  const ArchStroke* strokeById(const QString& id) const;
  bool isLayerVisible(const QString& layerId) const;
  bool isLayerLocked(const QString& layerId) const;
  // Shapes, then strokes, then connectors, in list order.
  QStringList allIds() const;
  bool isEmpty() const;
  geom::Rect contentBounds() const;

  Json toJson() const;
  // Throws AppError (Chinese message) on a value of the wrong kind; builds nothing partially.
  static ArchDoc fromJson(const Json& j);
  // The same from a parsed text's value, read in place (util/json_document.h).
  static ArchDoc fromParsed(const json::Element& j);
  // The whole text of an *.arch.json file.
  QString encode() const;
  // Writes the document object at the writer's current place (as toJson would give it).
  void write(json::TextWriter& w) const;
  // Throws AppError when the text is not JSON, not an object or holds a wrong kind.
  static ArchDoc decode(const QString& text);
  static ArchDoc decode(const std::string& utf8);

  bool operator==(const ArchDoc&) const = default;
};

// prefix + the smallest n >= 1 such that the joined text is not among the ids.
QString archNewId(const QString& prefix, const QStringList& ids);

// One item whose id another item already had.
struct ArchRenamedId {
  QString from;
  QString to;
};
// The document with every item's id unique: of the items sharing an id (shapes first, then
// strokes, then connectors, each in list order), the first keeps it and every later one gets a
// new id of its kind ("S", "K" or "C"). Connectors keep the ids they point at, so they stay on
// the item that kept the id. Nothing is dropped; `renamed` lists what was changed, in order.
ArchDoc archWithUniqueIds(const ArchDoc& doc, QList<ArchRenamedId>* renamed = nullptr);
// "#" and eight lower-case hexadecimal digits, alpha first.
QString archColorHex(ArchColor c);
// Reads a colour text; a value that is not a text or not hexadecimal gives the fallback.
ArchColor archHexColor(const Json& value, ArchColor fallback = 0xFF4CC9F0);
// Distance from p to the segment a-b (to a when the segment has no length).
double archDistToSegment(geom::Point p, geom::Point a, geom::Point b);

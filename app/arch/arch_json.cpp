// The JSON form of the architecture document (*.arch.json and the "arch" member of a project):
// short keys in a fixed order, optional keys only when they differ from their default.
#include <array>
#include <cmath>

#include "arch/arch_models.h"
#include "util/app_error.h"
#include "util/json_document.h"

namespace {

constexpr const char* kShape = "形状";
constexpr const char* kConnector = "连线";
constexpr const char* kStroke = "墨迹";
constexpr const char* kLayer = "图层";
constexpr const char* kDoc = "架构图";

template <class W>
void writePoints(W& w, const char* key, const ArchPoints& pts) {
  w.key(key);
  w.beginArray();
  for (const auto& p : pts) {
    w.value(p.x);
    w.value(p.y);
  }
  w.endArray();
}

// "#" and eight lower-case hexadecimal digits, alpha first, without building a QString: the
// writer calls this for every item of a drawing.
std::array<char, 9> colorText(ArchColor c) {
  static const char* kHex = "0123456789abcdef";
  std::array<char, 9> text{};
  text[0] = '#';
  for (int i = 0; i < 8; ++i) text[static_cast<size_t>(1 + i)] = kHex[(c >> (28 - 4 * i)) & 0xF];
  return text;
}

template <class W>
void writeColor(W& w, const char* key, ArchColor c) {
  const auto text = colorText(c);
  w.key(key);
  w.value(std::string_view(text.data(), text.size()));
}

template <class W>
void writeShape(W& w, const ArchShape& s) {
  w.beginObject();
  json::put(w, "id", s.id);
  json::put(w, "t", archShapeTypeName(s.type));
  json::put(w, "x", s.rect.left);
  json::put(w, "y", s.rect.top);
  // The file's own numbers while the rectangle is the one read (see ArchShape::fileSize).
  const bool asRead = s.fileSize.set && s.fileSize.rect == s.rect;
  json::put(w, "w", asRead ? s.fileSize.w : s.rect.width());
  json::put(w, "h", asRead ? s.fileSize.h : s.rect.height());
  if (s.radius != 0) json::put(w, "r", s.radius);
  if (s.dir != 0) {
    w.key("dir");
    w.value(s.dir);
  }
  if (s.a) {
    json::put(w, "ax", s.a->x);
    json::put(w, "ay", s.a->y);
  }
  if (s.b) {
    json::put(w, "bx", s.b->x);
    json::put(w, "by", s.b->y);
  }
  if (s.arrow) json::put(w, "arw", true);
  writeColor(w, "f", s.fill);
  writeColor(w, "s", s.stroke);
  json::put(w, "sw", s.strokeWidth);
  if (!s.text.isEmpty()) json::put(w, "txt", s.text);
  if (!s.pts.isEmpty()) writePoints(w, "pts", s.pts);
  if (!s.layerId.isEmpty()) json::put(w, "ly", s.layerId);
  if (!s.symbolId.isEmpty()) json::put(w, "sy", s.symbolId);
  w.endObject();
}

template <class W>
void writeConnector(W& w, const ArchConnector& c) {
  w.beginObject();
  json::put(w, "id", c.id);
  if (c.fromId) json::put(w, "fi", *c.fromId);
  json::put(w, "fx", c.from.x);
  json::put(w, "fy", c.from.y);
  if (c.toId) json::put(w, "ti", *c.toId);
  json::put(w, "tx", c.to.x);
  json::put(w, "ty", c.to.y);
  if (!c.label.isEmpty()) json::put(w, "lb", c.label);
  if (c.dashed) json::put(w, "dsh", true);
  writeColor(w, "c", c.color);
  if (c.route != ArchRoute::straight) json::put(w, "rt", QStringLiteral("ortho"));
  if (!c.mids.isEmpty()) writePoints(w, "mid", c.mids);
  if (!c.layerId.isEmpty()) json::put(w, "ly", c.layerId);
  w.endObject();
}

template <class W>
void writeStroke(W& w, const ArchStroke& s) {
  w.beginObject();
  json::put(w, "id", s.id);
  writePoints(w, "pts", s.pts);
  writeColor(w, "c", s.color);
  json::put(w, "w", s.width);
  if (!s.layerId.isEmpty()) json::put(w, "ly", s.layerId);
  w.endObject();
}

template <class W>
void writeLayer(W& w, const ArchLayer& l) {
  w.beginObject();
  json::put(w, "id", l.id);
  json::put(w, "name", l.name);
  writeColor(w, "c", l.color);
  if (!l.visible) json::put(w, "vis", false);
  if (l.locked) json::put(w, "lok", true);
  w.endObject();
}

template <class W>
void writeDoc(W& w, const ArchDoc& d) {
  w.beginObject();
  json::putList(w, "shapes", d.shapes, writeShape<W>);
  json::putList(w, "strokes", d.strokes, writeStroke<W>);
  json::putList(w, "connectors", d.connectors, writeConnector<W>);
  json::put(w, "zoom", d.zoom);
  w.key("pan");
  w.beginArray();
  w.value(d.panX);
  w.value(d.panY);
  w.endArray();
  json::put(w, "gridSnap", d.gridSnap);
  json::put(w, "gridSize", d.gridSize);
  json::putList(w, "layers", d.layers, writeLayer<W>);
  json::put(w, "activeLayer", d.activeLayerId);
  // The sketch is small and only ever read back as it was; its own tree is embedded.
  w.key("sketch");
  w.value(d.sketch.toJson());
  w.endObject();
}

template <class Fn>
Json tree(Fn fn) {
  json::TreeWriter w;
  fn(w);
  return w.take();
}

// A flat list x0, y0, x1, y1, ...; a trailing odd number is ignored.
template <class V>
ArchPoints readPoints(const V& obj, const char* key, const char* where) {
  ArchPoints out;
  const auto arr = json::array(obj, key, where);
  if (!arr) return out;
  out.reserve(static_cast<qsizetype>(arr->size() / 2));
  std::optional<double> x;
  for (const auto& e : *arr) {
    // The odd last element is still checked: a point list holds numbers only.
    const double v = json::numberValue(e, key, where);
    if (x) {
      out.append({*x, v});
      x.reset();
    } else {
      x = v;
    }
  }
  return out;
}

template <class V, class Read>
auto readList(const V& obj, const char* key, Read read) {
  QList<decltype(read(obj))> out;
  const auto arr = json::array(obj, key, kDoc);
  if (!arr) return out;
  out.reserve(static_cast<qsizetype>(arr->size()));
  for (const auto& e : *arr) out.append(read(json::elementObject(e, key, kDoc)));
  return out;
}

template <class V>
void requireObject(const V& j, const char* what) {
  if (!j.is_object()) {
    throw AppError(QStringLiteral("%1数据应为对象").arg(QString::fromUtf8(what)));
  }
}

// A colour text; one that is not hexadecimal gives the fallback.
ArchColor colorFromText(std::string_view value, ArchColor fallback) {
  QString text = json::toQString(value);
  text.remove(QLatin1Char('#'));
  text = text.trimmed();
  if (text.isEmpty()) return fallback;
  // Plain hexadecimal digits only; a longer text keeps its low bits, which are all we use.
  quint64 v = 0;
  for (QChar ch : text) {
    const int d = QStringLiteral("0123456789abcdef").indexOf(ch.toLower());
    if (d < 0) return fallback;
    v = (v << 4) | static_cast<quint64>(d);
  }
  if (text.size() > 6) return static_cast<ArchColor>(v & 0xFFFFFFFFu);
  return static_cast<ArchColor>((v & 0xFFFFFFu) | 0xFF000000u);
}

// A colour member; one that is absent or not a text gives the fallback as well.
template <class V>
ArchColor colorMember(const V& obj, const char* key, ArchColor fallback) {
  const auto v = json::findMember(obj, key);
  return v && v->is_string() ? colorFromText(json::textOf(*v), fallback) : fallback;
}

}  // namespace

// ---- colours ----------------------------------------------------------------------------------

QString archColorHex(ArchColor c) {
  const auto text = colorText(c);
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

ArchColor archHexColor(const Json& value, ArchColor fallback) {
  return value.is_string() ? colorFromText(json::textOf(value), fallback) : fallback;
}

// ---- records ----------------------------------------------------------------------------------

namespace {

template <class V>
ArchShape readShape(const V& j) {
  requireObject(j, kShape);
  ArchShape s;
  s.id = json::string(j, "id", QStringLiteral("S?"), kShape);
  // The type is lenient on purpose: an unknown or odd "t" is drawn as a plain rectangle.
  if (const auto t = json::member(j, "t"); t && t->is_string()) {
    s.type = archShapeTypeFromName(json::toQString(json::textOf(*t))).value_or(ArchShapeType::rect);
  }
  const double x = json::number(j, "x", 0, kShape);
  const double y = json::number(j, "y", 0, kShape);
  const double w = json::number(j, "w", 100, kShape);
  const double h = json::number(j, "h", 60, kShape);
  s.rect = geom::Rect::fromLTRB(x, y, x + w, y + h);
  // Every later edit, save and snapshot works from the edges: a shape whose edges leave the
  // doubles would open and then make the whole document impossible to save.
  const auto refuseUnless = [&](double edge, double size, const char* key, const char* along) {
    if (std::isfinite(edge) && std::isfinite(size)) return;
    throw AppError(QStringLiteral("“形状”的“%1”超出范围：%2 的“%3”与“%1”之和不是有限数")
                       .arg(QString::fromLatin1(key), s.id, QString::fromLatin1(along)));
  };
  refuseUnless(s.rect.right, s.rect.width(), "w", "x");
  refuseUnless(s.rect.bottom, s.rect.height(), "h", "y");
  s.fileSize = {true, s.rect, w, h};
  s.radius = json::number(j, "r", 0, kShape);
  const long long dir = json::integer(j, "dir", 0, kShape);
  s.dir = static_cast<int>(std::clamp<long long>(dir, INT32_MIN, INT32_MAX));
  const auto ax = json::optNumber(j, "ax", kShape);
  const double ay = json::number(j, "ay", 0, kShape);
  const auto bx = json::optNumber(j, "bx", kShape);
  const double by = json::number(j, "by", 0, kShape);
  if (ax) s.a = geom::Point{*ax, ay};
  if (bx) s.b = geom::Point{*bx, by};
  s.arrow = json::boolean(j, "arw", false, kShape);
  s.fill = colorMember(j, "f", 0x264CC9F0);
  s.stroke = colorMember(j, "s", 0xFF4CC9F0);
  s.strokeWidth = json::number(j, "sw", 1.8, kShape);
  s.text = json::string(j, "txt", QString(), kShape);
  s.pts = readPoints(j, "pts", kShape);
  s.layerId = json::string(j, "ly", QString(), kShape);
  s.symbolId = json::string(j, "sy", QString(), kShape);
  return s;
}

template <class V>
ArchConnector readConnector(const V& j) {
  requireObject(j, kConnector);
  ArchConnector c;
  c.id = json::string(j, "id", QStringLiteral("C?"), kConnector);
  c.fromId = json::optString(j, "fi", kConnector);
  c.from = {json::number(j, "fx", 0, kConnector), json::number(j, "fy", 0, kConnector)};
  c.toId = json::optString(j, "ti", kConnector);
  c.to = {json::number(j, "tx", 0, kConnector), json::number(j, "ty", 0, kConnector)};
  c.label = json::string(j, "lb", QString(), kConnector);
  c.dashed = json::boolean(j, "dsh", false, kConnector);
  c.color = colorMember(j, "c", 0xFF7C8DA6);
  c.route = json::string(j, "rt", QString(), kConnector) == QLatin1String("ortho")
                ? ArchRoute::ortho
                : ArchRoute::straight;
  c.mids = readPoints(j, "mid", kConnector);
  c.layerId = json::string(j, "ly", QString(), kConnector);
  return c;
}

template <class V>
ArchStroke readStroke(const V& j) {
  requireObject(j, kStroke);
  ArchStroke s;
  s.id = json::string(j, "id", QStringLiteral("K?"), kStroke);
  s.pts = readPoints(j, "pts", kStroke);
  s.color = colorMember(j, "c", 0xFF4CC9F0);
  s.width = json::number(j, "w", 2.2, kStroke);
  s.layerId = json::string(j, "ly", QString(), kStroke);
  return s;
}

template <class V>
ArchLayer readLayer(const V& j) {
  requireObject(j, kLayer);
  ArchLayer l;
  l.id = json::string(j, "id", QStringLiteral("L0"), kLayer);
  l.name = json::string(j, "name", QStringLiteral("图层"), kLayer);
  l.color = colorMember(j, "c", 0xFF4CC9F0);
  l.visible = json::boolean(j, "vis", true, kLayer);
  l.locked = json::boolean(j, "lok", false, kLayer);
  return l;
}

template <class V>
ArchDoc readDoc(const V& j) {
  requireObject(j, kDoc);
  ArchDoc d;
  d.shapes = readList(j, "shapes", readShape<V>);
  d.strokes = readList(j, "strokes", readStroke<V>);
  d.connectors = readList(j, "connectors", readConnector<V>);
  // The view divides by the zoom: a file never hands it one outside the range it can show.
  d.zoom = std::clamp(json::number(j, "zoom", 1, kDoc), ArchDoc::kMinZoom, ArchDoc::kMaxZoom);
  if (const auto pan = json::array(j, "pan", kDoc)) {
    // x then y; a missing or null coordinate is 0, elements past the second are not read.
    double* const coordinates[] = {&d.panX, &d.panY};
    size_t i = 0;
    for (const auto& e : *pan) {
      if (i == std::size(coordinates)) break;
      *coordinates[i++] = e.is_null() ? 0.0 : json::numberValue(e, "pan", kDoc);
    }
  }
  d.gridSnap = json::boolean(j, "gridSnap", true, kDoc);
  d.gridSize = json::number(j, "gridSize", 20, kDoc);
  QList<ArchLayer> layers = readList(j, "layers", readLayer<V>);
  if (!layers.isEmpty()) d.layers = layers;
  d.activeLayerId = json::string(j, "activeLayer", QStringLiteral("L0"), kDoc);
  // The sketch is small and read by its own tree reader.
  if (const auto sk = json::object(j, "sketch", kDoc)) d.sketch = SketchDoc::fromJson(json::treeOf(*sk));
  return d;
}

}  // namespace

Json ArchShape::toJson() const {
  return tree([this](json::TreeWriter& w) { writeShape(w, *this); });
}
ArchShape ArchShape::fromJson(const Json& j) { return readShape(j); }

Json ArchConnector::toJson() const {
  return tree([this](json::TreeWriter& w) { writeConnector(w, *this); });
}
ArchConnector ArchConnector::fromJson(const Json& j) { return readConnector(j); }

Json ArchStroke::toJson() const {
  return tree([this](json::TreeWriter& w) { writeStroke(w, *this); });
}
ArchStroke ArchStroke::fromJson(const Json& j) { return readStroke(j); }

Json ArchLayer::toJson() const {
  return tree([this](json::TreeWriter& w) { writeLayer(w, *this); });
}
ArchLayer ArchLayer::fromJson(const Json& j) { return readLayer(j); }

// ---- the document -----------------------------------------------------------------------------

Json ArchDoc::toJson() const {
  return tree([this](json::TreeWriter& w) { writeDoc(w, *this); });
}

ArchDoc ArchDoc::fromJson(const Json& j) { return readDoc(j); }

ArchDoc ArchDoc::fromParsed(const json::Element& j) { return readDoc(j); }

void ArchDoc::write(json::TextWriter& w) const { writeDoc(w, *this); }

QString ArchDoc::encode() const {
  // Written straight to text: large drawings would spend most of the time building a tree.
  json::TextWriter w;
  write(w);
  return json::toQString(w.take());
}

ArchDoc ArchDoc::decode(const std::string& utf8) {
  // Read from the parsed text in place, as a large drawing's tree would cost more than reading.
  const json::Document text(utf8);
  const json::Element j = text.root();
  if (!j.is_object()) throw AppError(QStringLiteral("文件内容不是 JSON 对象"));
  return readDoc(j);
}

ArchDoc ArchDoc::decode(const QString& text) { return decode(text.toStdString()); }

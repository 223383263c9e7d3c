// The JSON form of the architecture document (*.arch.json and the "arch" member of a project):
// short keys in a fixed order, optional keys only when they differ from their default.
#include <array>
#include <cmath>

#include "arch/arch_models.h"
#include "util/app_error.h"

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
ArchPoints readPoints(const Json& obj, const char* key, const char* where) {
  ArchPoints out;
  const Json* arr = json::array(obj, key, where);
  if (!arr) return out;
  const size_t n = arr->size();
  out.reserve(static_cast<qsizetype>(n / 2));
  for (size_t i = 0; i + 1 < n; i += 2) {
    out.append(
        {json::numberValue((*arr)[i], key, where), json::numberValue((*arr)[i + 1], key, where)});
  }
  // The odd last element is still checked: a point list holds numbers only.
  if (n % 2 == 1) json::numberValue((*arr)[n - 1], key, where);
  return out;
}

template <class T>
QList<T> readList(const Json& obj, const char* key) {
  QList<T> out;
  const Json* arr = json::array(obj, key, kDoc);
  if (!arr) return out;
  out.reserve(static_cast<qsizetype>(arr->size()));
  for (const auto& e : *arr) out.append(T::fromJson(json::elementObject(e, key, kDoc)));
  return out;
}

void requireObject(const Json& j, const char* what) {
  if (!j.is_object()) {
    throw AppError(QStringLiteral("%1数据应为对象").arg(QString::fromUtf8(what)));
  }
}

}  // namespace

// ---- colours ----------------------------------------------------------------------------------

QString archColorHex(ArchColor c) {
  const auto text = colorText(c);
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

ArchColor archHexColor(const Json& value, ArchColor fallback) {
  if (!value.is_string()) return fallback;
  QString text = json::toQString(value.get_ref<const std::string&>());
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

// ---- records ----------------------------------------------------------------------------------

Json ArchShape::toJson() const {
  return tree([this](json::TreeWriter& w) { writeShape(w, *this); });
}

ArchShape ArchShape::fromJson(const Json& j) {
  requireObject(j, kShape);
  ArchShape s;
  s.id = json::string(j, "id", QStringLiteral("S?"), kShape);
  // The type is lenient on purpose: an unknown or odd "t" is drawn as a plain rectangle.
  if (const Json* t = json::member(j, "t"); t && t->is_string()) {
    s.type = archShapeTypeFromName(json::toQString(t->get_ref<const std::string&>()))
                 .value_or(ArchShapeType::rect);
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
  s.fill = archHexColor(j.value("f", Json()), 0x264CC9F0);
  s.stroke = archHexColor(j.value("s", Json()), 0xFF4CC9F0);
  s.strokeWidth = json::number(j, "sw", 1.8, kShape);
  s.text = json::string(j, "txt", QString(), kShape);
  s.pts = readPoints(j, "pts", kShape);
  s.layerId = json::string(j, "ly", QString(), kShape);
  s.symbolId = json::string(j, "sy", QString(), kShape);
  return s;
}

Json ArchConnector::toJson() const {
  return tree([this](json::TreeWriter& w) { writeConnector(w, *this); });
}

ArchConnector ArchConnector::fromJson(const Json& j) {
  requireObject(j, kConnector);
  ArchConnector c;
  c.id = json::string(j, "id", QStringLiteral("C?"), kConnector);
  c.fromId = json::optString(j, "fi", kConnector);
  c.from = {json::number(j, "fx", 0, kConnector), json::number(j, "fy", 0, kConnector)};
  c.toId = json::optString(j, "ti", kConnector);
  c.to = {json::number(j, "tx", 0, kConnector), json::number(j, "ty", 0, kConnector)};
  c.label = json::string(j, "lb", QString(), kConnector);
  c.dashed = json::boolean(j, "dsh", false, kConnector);
  c.color = archHexColor(j.value("c", Json()), 0xFF7C8DA6);
  c.route = json::string(j, "rt", QString(), kConnector) == QLatin1String("ortho")
                ? ArchRoute::ortho
                : ArchRoute::straight;
  c.mids = readPoints(j, "mid", kConnector);
  c.layerId = json::string(j, "ly", QString(), kConnector);
  return c;
}

Json ArchStroke::toJson() const {
  return tree([this](json::TreeWriter& w) { writeStroke(w, *this); });
}

ArchStroke ArchStroke::fromJson(const Json& j) {
  requireObject(j, kStroke);
  ArchStroke s;
  s.id = json::string(j, "id", QStringLiteral("K?"), kStroke);
  s.pts = readPoints(j, "pts", kStroke);
  s.color = archHexColor(j.value("c", Json()), 0xFF4CC9F0);
  s.width = json::number(j, "w", 2.2, kStroke);
  s.layerId = json::string(j, "ly", QString(), kStroke);
  return s;
}

Json ArchLayer::toJson() const {
  return tree([this](json::TreeWriter& w) { writeLayer(w, *this); });
}

ArchLayer ArchLayer::fromJson(const Json& j) {
  requireObject(j, kLayer);
  ArchLayer l;
  l.id = json::string(j, "id", QStringLiteral("L0"), kLayer);
  l.name = json::string(j, "name", QStringLiteral("图层"), kLayer);
  l.color = archHexColor(j.value("c", Json()), 0xFF4CC9F0);
  l.visible = json::boolean(j, "vis", true, kLayer);
  l.locked = json::boolean(j, "lok", false, kLayer);
  return l;
}

// ---- the document -----------------------------------------------------------------------------

Json ArchDoc::toJson() const {
  return tree([this](json::TreeWriter& w) { writeDoc(w, *this); });
}

ArchDoc ArchDoc::fromJson(const Json& j) {
  requireObject(j, kDoc);
  ArchDoc d;
  d.shapes = readList<ArchShape>(j, "shapes");
  d.strokes = readList<ArchStroke>(j, "strokes");
  d.connectors = readList<ArchConnector>(j, "connectors");
  // The view divides by the zoom: a file never hands it one outside the range it can show.
  d.zoom = std::clamp(json::number(j, "zoom", 1, kDoc), kMinZoom, kMaxZoom);
  if (const Json* pan = json::array(j, "pan", kDoc)) {
    auto element = [pan](size_t i) {
      if (i >= pan->size() || (*pan)[i].is_null()) return 0.0;
      return json::numberValue((*pan)[i], "pan", kDoc);
    };
    d.panX = element(0);
    d.panY = element(1);
  }
  d.gridSnap = json::boolean(j, "gridSnap", true, kDoc);
  d.gridSize = json::number(j, "gridSize", 20, kDoc);
  QList<ArchLayer> layers = readList<ArchLayer>(j, "layers");
  if (!layers.isEmpty()) d.layers = layers;
  d.activeLayerId = json::string(j, "activeLayer", QStringLiteral("L0"), kDoc);
  if (const Json* sk = json::object(j, "sketch", kDoc)) d.sketch = SketchDoc::fromJson(*sk);
  return d;
}

void ArchDoc::write(json::TextWriter& w) const { writeDoc(w, *this); }

QString ArchDoc::encode() const {
  // Written straight to text: large drawings would spend most of the time building a tree.
  json::TextWriter w;
  write(w);
  return json::toQString(w.take());
}

ArchDoc ArchDoc::decode(const std::string& utf8) {
  const Json j = json::parse(utf8);
  if (!j.is_object()) throw AppError(QStringLiteral("文件内容不是 JSON 对象"));
  return fromJson(j);
}

ArchDoc ArchDoc::decode(const QString& text) { return decode(text.toStdString()); }

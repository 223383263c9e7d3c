// The fourteen built-in symbols as constant data, their lookup, and the mapping of their 0..100
// drawings into a rectangle.
#include "library/symbol_library.h"

#include <QHash>
#include <algorithm>
#include <initializer_list>

using geom::Path;
using geom::Point;
using geom::Rect;

namespace {

// The four numbers are two end points in the 0..100 box; the radius stays 0 and the label empty,
// which SymPrim::toJson then leaves out.
SymPrim line(double x0, double y0, double x1, double y1) {
  return {SymPrimKind::line, {x0, y0, x1, y1}, 0, {}};
}
// The list holds only the centre, so code reading a circle needs two numbers there and takes the
// size from the radius field.
SymPrim circle(double cx, double cy, double r) { return {SymPrimKind::circle, {cx, cy}, r, {}}; }
// The last two numbers are a width and a height, not the opposite corner, so rect(38, 32, 24, 36)
// ends at (62, 68).
SymPrim rect(double x, double y, double w, double h) {
  return {SymPrimKind::rect, {x, y, w, h}, 0, {}};
}
// Labels are narrow literals decoded as UTF-8, as are the Chinese names and tags below, so this
// source must stay UTF-8 encoded.
SymPrim text(const char* label, double x, double y) {
  return {SymPrimKind::text, {x, y}, 0, QString::fromUtf8(label)};
}

// Most symbols are two-terminal parts wired top to bottom.
QList<SymPin> topBottom(const char* top = "1", const char* bottom = "2") {
  // The pins sit at (50, 0) and (50, 100), where the symbols using this helper start and end their
  // leads. A drawing whose leads end elsewhere needs its own pin list, as pe-ground has with its
  // single pin.
  return {{QString::fromUtf8(top), 50, 0, QStringLiteral("t")},
          {QString::fromUtf8(bottom), 50, 100, QStringLiteral("b")}};
}

QStringList tags(std::initializer_list<const char*> words) {
  QStringList out;
  for (const char* w : words) out.append(QString::fromUtf8(w));
  return out;
}

// The initializer fills LibSymbol by position. Its first three fields are all strings, so
// reordering them in the struct would still compile and silently swap values.
LibSymbol symbol(const char* id, const char* name, const char* category, QStringList tagList,
                 QList<SymPrim> prims, QList<SymPin> pins) {
  return {QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(category),
          std::move(tagList),    std::move(prims),        std::move(pins)};
}

// The list order is the order all() hands out. An id must be unique, because a repeated one would
// hide the earlier symbol from byId, and it must stay stable, because shapes store it.
QList<LibSymbol> buildLibrary() {
  return {
      symbol("qf-brk", "断路器 QF", "开关电器", tags({"断路器", "空开", "QF", "开关"}),
             {line(50, 0, 50, 34), line(50, 34, 66, 56), circle(50, 66, 3.5), line(50, 70, 50, 100),
              text("QF", 72, 26)},
             topBottom()),
      symbol("fu-fuse", "熔断器 FU", "保护电器", tags({"熔断器", "保险", "FU"}),
             {line(50, 0, 50, 32), rect(38, 32, 24, 36), line(50, 32, 50, 68),
              line(50, 68, 50, 100), text("FU", 68, 26)},
             topBottom()),
      symbol("km-coil", "接触器线圈 KM", "开关电器", tags({"接触器", "线圈", "KM"}),
             {line(50, 0, 50, 30), rect(32, 30, 36, 40), text("KM", 40, 44), line(50, 70, 50, 100)},
             topBottom("A1", "A2")),
      symbol("no-contact", "常开触点", "开关电器", tags({"常开", "动合", "NO", "触点"}),
             {line(50, 0, 50, 40), line(50, 40, 68, 60), line(50, 60, 50, 100)}, topBottom()),
      symbol(
          "nc-contact", "常闭触点", "开关电器", tags({"常闭", "动断", "NC", "触点"}),
          {line(50, 0, 50, 40), line(50, 40, 50, 60), line(50, 60, 50, 100), line(40, 52, 60, 52)},
          topBottom()),
      symbol("sb-no", "按钮（常开）SB", "主令电器", tags({"按钮", "SB", "启动"}),
             {line(40, 26, 60, 26), line(50, 26, 50, 40), line(50, 40, 66, 58),
              line(50, 58, 50, 78), line(50, 78, 50, 100), line(50, 0, 50, 26), text("SB", 68, 30)},
             topBottom()),
      symbol("hl-lamp", "指示灯 HL", "指示器件", tags({"指示灯", "信号灯", "HL"}),
             {line(50, 0, 50, 28), circle(50, 50, 22), line(36, 36, 64, 64), line(64, 36, 36, 64),
              line(50, 72, 50, 100), text("HL", 72, 34)},
             topBottom()),
      symbol("motor-m", "电机 M", "负载", tags({"电机", "马达", "M"}),
             {line(50, 0, 50, 26), circle(50, 50, 24), text("M", 42, 42), line(50, 74, 50, 100)},
             topBottom()),
      symbol("fr-thermal", "热继电器 FR", "保护电器", tags({"热继电器", "过载", "FR"}),
             {line(50, 0, 50, 22), rect(40, 22, 20, 20), line(40, 42, 60, 22),
              line(50, 42, 50, 100), text("FR", 68, 24)},
             topBottom()),
      symbol("terminal", "端子 / 接线点", "连接器件", tags({"端子", "接线", "连接点"}),
             {line(50, 0, 50, 38), rect(40, 38, 20, 24), line(50, 62, 50, 100)}, topBottom()),
      symbol(
          "pe-ground", "接地 PE", "连接器件", tags({"接地", "地", "PE"}),
          {line(50, 0, 50, 52), line(30, 52, 70, 52), line(38, 62, 62, 62), line(45, 72, 55, 72)},
          {{QStringLiteral("1"), 50, 0, QStringLiteral("t")}}),
      symbol("resistor", "电阻 R", "无源元件", tags({"电阻", "R"}),
             {line(50, 0, 50, 34), rect(38, 34, 24, 32), line(50, 66, 50, 100), text("R", 70, 42)},
             topBottom()),
      symbol("coil-ka", "继电器线圈 KA", "开关电器", tags({"继电器", "线圈", "KA"}),
             {line(50, 0, 50, 30), rect(32, 30, 36, 40), text("KA", 40, 44), line(50, 70, 50, 100)},
             topBottom("A1", "A2")),
      symbol("dc-supply", "直流电源 DC", "电源", tags({"电源", "直流", "DC", "电池"}),
             {line(50, 0, 50, 40), line(32, 40, 68, 40), line(42, 50, 58, 50), line(32, 60, 68, 60),
              line(42, 70, 58, 70), line(50, 70, 50, 100)},
             topBottom("+", "-")),
  };
}

// The radius of a circle or arc primitive in the rectangle.
double scaledRadius(const SymPrim& prim, const Rect& r) {
  // The factor is the mean of the horizontal and vertical stretch. A radius of 22 in a 200 by 100
  // rectangle gives 0.22 * 300 / 2 = 33, between the 44 and 22 that the two axes would give alone.
  return prim.r / 100 * (r.width() + r.height()) / 2;
}

}  // namespace

QString symPrimKindName(SymPrimKind kind) {
  switch (kind) {
    case SymPrimKind::line:
      return QStringLiteral("line");
    case SymPrimKind::polyline:
      return QStringLiteral("polyline");
    case SymPrimKind::circle:
      return QStringLiteral("circle");
    case SymPrimKind::arc:
      return QStringLiteral("arc");
    case SymPrimKind::rect:
      return QStringLiteral("rect");
    case SymPrimKind::text:
      return QStringLiteral("text");
  }
  // Reached only by a value outside the enum, which gets an empty name. The switch has no default,
  // so compilers that check enum switches can report a kind added without a name.
  return {};
}

QString symPrimKindText(SymPrimKind kind) {
  return QStringLiteral("SymPrimKind.") + symPrimKindName(kind);
}

Json SymPrim::toJson() const {
  Json j = Json::object();
  j["kind"] = json::fromQString(symPrimKindName(kind));
  Json list = Json::array();
  for (double v : pts) list.push_back(v);
  j["pts"] = std::move(list);
  // Radius and label are written only when set, so a line carries just its kind and points, and a
  // missing "r" stands for 0.
  if (r != 0) j["r"] = r;
  if (!label.isEmpty()) j["label"] = json::fromQString(label);
  return j;
}

// Unlike a primitive's radius, zero coordinates are written too, so a pin record has all four
// keys.
Json SymPin::toJson() const {
  Json j = Json::object();
  j["id"] = json::fromQString(id);
  j["x"] = x;
  j["y"] = y;
  j["dir"] = json::fromQString(dir);
  return j;
}

Json LibSymbol::toJson() const {
  Json j = Json::object();
  j["id"] = json::fromQString(id);
  j["name"] = json::fromQString(name);
  j["category"] = json::fromQString(category);
  // Each list starts as an explicit array, so a symbol without tags, primitives or pins still
  // writes an empty array under its key.
  Json tagList = Json::array();
  for (const QString& t : tags) tagList.push_back(json::fromQString(t));
  j["tags"] = std::move(tagList);
  Json primList = Json::array();
  for (const SymPrim& p : prims) primList.push_back(p.toJson());
  j["prims"] = std::move(primList);
  Json pinList = Json::array();
  for (const SymPin& p : pins) pinList.push_back(p.toJson());
  j["pins"] = std::move(pinList);
  return j;
}

const QList<LibSymbol>& SymbolCache::all() {
  // Built once on the first call and const from then on, so its elements keep their addresses; the
  // index in byId relies on that.
  static const QList<LibSymbol> library = buildLibrary();
  return library;
}

const LibSymbol* SymbolCache::byId(const QString& id) {
  // The index stores pointers into the list of all(), not copies. Its initializer calls all()
  // first, so the list is finished earlier and, at program exit, destroyed later than the index.
  static const QHash<QString, const LibSymbol*> index = [] {
    QHash<QString, const LibSymbol*> map;
    for (const LibSymbol& s : all()) map.insert(s.id, &s);
    return map;
  }();
  return index.value(id, nullptr);
}

// Nothing is clamped, so coordinates outside 0..100 land outside the rectangle. With left 10, top
// 20, width 200 and height 50, the point (50, 34) maps to (110, 37).
Point symPt(const Rect& rect, double x, double y) {
  return {rect.left + x / 100 * rect.width(), rect.top + y / 100 * rect.height()};
}

std::optional<Path> symPrimPath(const SymPrim& prim, const Rect& rect) {
  const auto n = prim.pts.size();
  Path p;
  switch (prim.kind) {
    case SymPrimKind::line:
    case SymPrimKind::polyline:
      if (n < 4) return std::nullopt;
      p.moveTo(symPt(rect, prim.pts[0], prim.pts[1]));
      // The bound i + 1 < n drops an unpaired last number: five numbers draw one segment and the
      // fifth is ignored.
      for (qsizetype i = 2; i + 1 < n; i += 2) p.lineTo(symPt(rect, prim.pts[i], prim.pts[i + 1]));
      return p;
    case SymPrimKind::circle:
    case SymPrimKind::arc: {
      if (n < 2) return std::nullopt;
      // The centre follows each axis on its own while the radius uses the mean stretch, so a
      // circle meets the leads drawn to its edge exactly only in a square rectangle.
      const double rad = scaledRadius(prim, rect);
      const Rect oval = Rect::fromCenter(symPt(rect, prim.pts[0], prim.pts[1]), 2 * rad, 2 * rad);
      // No built-in symbol has an arc; one is kept on its circle from angle 0 with no sweep,
      // which draws nothing until arcs carry their angles.
      if (prim.kind == SymPrimKind::arc)
        p.addArc(oval, 0, 0);
      else
        p.addOval(oval);
      return p;
    }
    case SymPrimKind::rect: {
      if (n < 4) return std::nullopt;
      const Point tl = symPt(rect, prim.pts[0], prim.pts[1]);
      // Width and height are lengths, so they are scaled without the rectangle's origin; passing
      // them through symPt would wrongly add left and top.
      p.addRect(Rect::fromLTWH(tl.x, tl.y, prim.pts[2] / 100 * rect.width(),
                               prim.pts[3] / 100 * rect.height()));
      return p;
    }
    // A label has no outline here, so buildSymbolPath leaves it out and it has to be drawn
    // separately.
    case SymPrimKind::text:
      return std::nullopt;
  }
  return std::nullopt;
}

Path buildSymbolPath(const LibSymbol& symbol, const Rect& rect) {
  Path out;
  for (const SymPrim& prim : symbol.prims)
    if (const auto p = symPrimPath(prim, rect)) out.addPath(*p);
  return out;
}

Rect symbolNaturalBounds(const LibSymbol& symbol) {
  // Collects the extreme points in library units, before any layout. For qf-brk they span x from
  // 46.5, the circle's left edge, to 72, the label's anchor, and y from 0 to 100.
  QList<Point> pts;
  for (const SymPrim& prim : symbol.prims) {
    const auto n = prim.pts.size();
    switch (prim.kind) {
      case SymPrimKind::line:
      case SymPrimKind::polyline:
        for (qsizetype i = 0; i + 1 < n; i += 2) pts.append({prim.pts[i], prim.pts[i + 1]});
        break;
      case SymPrimKind::circle:
      case SymPrimKind::arc:
        if (n >= 2) {
          // Two opposite corners are enough for the bounding box. An arc counts with its whole
          // circle.
          pts.append({prim.pts[0] - prim.r, prim.pts[1] - prim.r});
          pts.append({prim.pts[0] + prim.r, prim.pts[1] + prim.r});
        }
        break;
      case SymPrimKind::rect:
        if (n >= 4) {
          pts.append({prim.pts[0], prim.pts[1]});
          pts.append({prim.pts[0] + prim.pts[2], prim.pts[1] + prim.pts[3]});
        }
        break;
      case SymPrimKind::text:
        // Only the anchor counts, as the label's drawn size is not known here; the text itself may
        // reach beyond the box.
        if (n >= 2) pts.append({prim.pts[0], prim.pts[1]});
        break;
    }
  }
  // With no points to measure, the full drawing box is returned as it is, without the margin added
  // below.
  if (pts.isEmpty()) return Rect::fromLTRB(0, 0, 100, 100);
  Rect box = Rect::boundingBox({pts.begin(), pts.end()});
  // A thin symbol (a single lead) still needs a box a user can see and hit.
  if (box.width() < 20) {
    // The centre is read before either edge moves, since it depends on both. For no-contact, x
    // runs from 50 to 68, so the centre 59 gives 49 to 69.
    const double cx = box.center().x;
    box.left = cx - 10;
    box.right = cx + 10;
  }
  if (box.height() < 20) {
    // The same widening for flat drawings. No built-in symbol needs it: the shortest, pe-ground,
    // runs from y 0 to 72.
    const double cy = box.center().y;
    box.top = cy - 10;
    box.bottom = cy + 10;
  }
  // The margin comes after the minimum size, so even a widened box gets it in full.
  return box.inflate(2);
}

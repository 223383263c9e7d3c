// The architecture DXF: header, the layer table, the entities of the visible items and the end;
// see arch_dxf.h.
#include "export/arch_dxf.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "arch/arch_outlines.h"
#include "arch/arch_placement.h"
#include "arch/arch_routing.h"
#include "library/symbol_library.h"
#include "util/number_format.h"
#include "util/text_estimate.h"

namespace {

using geom::Point;
using geom::Rect;

constexpr double kSampleStep = 6;
constexpr double kLinePitch = 1.25;

// CAD readers make a text's height the height of its capitals; the faces the style names have
// capitals some 0.72 of their em (a little less taken, so that a cut text surely fits).
constexpr double kCapRatio = 0.7;
// The capitals' share of the letters' ink box, as archSymbolLetterInk lays it out.
constexpr double kInkCap = 0.733 / 0.78;
// The colour index CAD programs draw in black on white and in white on black: the labels'.
constexpr int kForeground = 7;
// A connector label is cut as the canvas cuts it.
constexpr double kConnLabelWidth = 180;

// Every text is set in this style. Without one, readers set the texts in their own default
// font (AutoCAD's txt.shx and its stand-ins), which has no Chinese glyphs: every character
// came out as a box or a diamond although the text itself was intact. Microsoft YaHei, the
// face of the program's own canvas, is on every Windows machine since Windows 8 under this
// file name, which is how CAD programs there find a TrueType face.
constexpr const char* kTextStyle = "YAHEI";
constexpr const char* kTextFont = "msyh.ttc";

// Dashed connectors ("虚线为无线链路" is a common legend) in the dashes of the SVG and the
// canvas: 8 on, 6 off, in millimetres like everything else.
constexpr const char* kDashedLinetype = "DASHED";
constexpr double kDashOn = 8;
constexpr double kDashOff = 6;

struct AciEntry {
  ArchColor color;
  int index;
};
constexpr AciEntry kAciTable[] = {
    {0xFF4CC9F0, 4},   {0xFF34D399, 3}, {0xFFFFD166, 2}, {0xFFFF8A5C, 30}, {0xFFF472B6, 6},
    {0xFFA78BFA, 200}, {0xFF38BDF8, 5}, {0xFF94A3B8, 8}, {0xFF7C8DA6, 8},
};

// The colour indices of AutoCAD's palette by their red, green and blue: 1 to 9 as named, then
// 24 hues every 15° in five brightnesses, each fully and half saturated. The greys past 249 are
// left out (readers disagree on them); black and white are both 7, which CAD programs draw in
// the colour that shows on their background.
struct AciRgb {
  int index;
  int r, g, b;
};
std::vector<AciRgb> aciPalette() {
  std::vector<AciRgb> out = {{1, 255, 0, 0},     {2, 255, 255, 0},   {3, 0, 255, 0},
                             {4, 0, 255, 255},   {5, 0, 0, 255},     {6, 255, 0, 255},
                             {7, 255, 255, 255}, {7, 0, 0, 0},       {8, 128, 128, 128},
                             {9, 192, 192, 192}};
  constexpr double kBright[] = {1, 0.65, 0.5, 0.3, 0.15};
  for (int i = 10; i < 250; ++i) {
    const double hue = (i / 10 - 1) * 15.0 / 60.0;
    const double max = 255 * kBright[(i % 10) / 2];
    const double min = i % 2 == 1 ? max / 2 : 0;
    const int sector = static_cast<int>(hue) % 6;
    const double f = hue - std::floor(hue);
    const double up = min + (max - min) * f, down = max - (max - min) * f;
    const double rgb[6][3] = {{max, up, min},   {down, max, min}, {min, max, up},
                              {min, down, max}, {up, min, max},   {max, min, down}};
    const auto c = [](double v) { return static_cast<int>(std::floor(v)); };
    out.push_back({i, c(rgb[sector][0]), c(rgb[sector][1]), c(rgb[sector][2])});
  }
  return out;
}

// An item's own colour as the nearest index of the whole palette (R12 has no true colour),
// except the editor's pen colours, which keep the index their layers get from the table below.
int entityAci(ArchColor color) {
  for (const AciEntry& e : kAciTable) {
    if ((e.color & 0xFFFFFF) == (color & 0xFFFFFF)) return e.index;
  }
  static const std::vector<AciRgb> palette = aciPalette();
  const int r = static_cast<int>((color >> 16) & 0xFF), g = static_cast<int>((color >> 8) & 0xFF),
            b = static_cast<int>(color & 0xFF);
  int best = 7;
  long long bestDistance = -1;
  for (const AciRgb& e : palette) {
    const long long d = (r - e.r) * (r - e.r) + (g - e.g) * (g - e.g) + (b - e.b) * (b - e.b);
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = e.index;
    }
  }
  return best;
}

int _aci(ArchColor color) {
  const auto channel = [](ArchColor c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
  int best = kAciTable[0].index;
  long long bestDistance = -1;
  for (const AciEntry& e : kAciTable) {
    long long d = 0;
    for (int shift : {16, 8, 0}) {
      const long long diff = channel(color, shift) - channel(e.color, shift);
      d += diff * diff;
    }
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = e.index;
    }
  }
  return best;
}

// Every code unit other than an ASCII letter or digit, "_", "-" or an ideograph of
// U+4E00..U+9FA5 becomes "_"; nothing left is "LAYER".
QString _name(const QString& name) {
  QString out = name;
  for (QChar& ch : out) {
    const char16_t c = ch.unicode();
    const bool keep = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                      (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' ||
                      (c >= 0x4E00 && c <= 0x9FA5);
    if (!keep) ch = QLatin1Char('_');
  }
  return out.isEmpty() ? QStringLiteral("LAYER") : out;
}

// The value as the drawing carries it: printable ASCII as it is, every other UTF-16 unit as
// "\U+XXXX" (what CAD programs write themselves for characters outside the code page), and a
// backslash that would start such an escape as one too, so it reads back as itself.
void appendEscaped(std::string& out, const QString& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text.at(i).unicode();
    bool escape = c < 0x20 || c >= 0x7F;
    if (c == u'\\' && i + 2 < n && text.at(i + 2) == u'+') {
      const char16_t next = text.at(i + 1).unicode();
      escape = next == u'U' || next == u'u' || next == u'M' || next == u'm';
    }
    if (!escape) {
      out += static_cast<char>(c);
      continue;
    }
    out += "\\U+";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
  }
}

class ArchDxfWriter {
 public:
  explicit ArchDxfWriter(const ArchDoc& doc) : doc_(doc) { nameLayers(); }

  QByteArray build() {
    out_.reserve(kChunk + 4096);
    // A file of tens of megabytes grown by doubling is copied over and over: room for what
    // a diagram of ordinary shapes takes (an outline of some forty vertices, a label) is made
    // at once.
    qsizetype points = 0;
    for (const ArchStroke& s : doc_.strokes) points += s.pts.size();
    text_.reserve(8192 + doc_.shapes.size() * 2560 + doc_.connectors.size() * 640 + points * 64);
    pair(0, "SECTION");
    pair(2, "HEADER");
    pair(9, "$ACADVER");
    pair(1, "AC1009");
    pair(0, "ENDSEC");
    pair(0, "SECTION");
    pair(2, "TABLES");
    linetypes();
    pair(0, "TABLE");
    pair(2, "LAYER");
    pairInt(70, static_cast<long long>(doc_.layers.size()));
    for (qsizetype i = 0; i < doc_.layers.size(); ++i) {
      pair(0, "LAYER");
      pair(2, names_[static_cast<size_t>(i)]);
      pairInt(70, 0);
      pairInt(62, _aci(doc_.layers[i].color));
      pair(6, "CONTINUOUS");
    }
    pair(0, "ENDTAB");
    textStyles();
    pair(0, "ENDSEC");
    pair(0, "SECTION");
    pair(2, "ENTITIES");
    // Items thousands of sheets away are left out, as the pictures leave them out: a reader's
    // view of the whole drawing would show the rest as a dot.
    const QList<ArchConnGeometry> routes = archConnectorGeometries(doc_);
    for (qsizetype i = 0; i < doc_.connectors.size(); ++i) {
      const ArchConnector& c = doc_.connectors[i];
      if (doc_.isLayerVisible(c.layerId) && archRouteWithinReach(routes[i])) _connector(c, routes[i]);
      flushIfFull();
    }
    for (const ArchShape& s : doc_.shapes) {
      if (doc_.isLayerVisible(s.layerId) && archShapeWithinReach(s)) _shape(s);
      flushIfFull();
    }
    for (const ArchStroke& s : doc_.strokes) {
      if (doc_.isLayerVisible(s.layerId) && archStrokeWithinReach(s)) {
        ownColour(s.layerId, s.color);
        _polyline(_layerName(s.layerId), s.pts, false);
      }
      flushIfFull();
    }
    pair(0, "ENDSEC");
    pair(0, "EOF");
    flush();
    return std::move(text_);
  }

  // The line types come before the layers, which name one.
  void linetypes() {
    pair(0, "TABLE");
    pair(2, "LTYPE");
    pairInt(70, 2);
    pair(0, "LTYPE");
    pair(2, "CONTINUOUS");
    pairInt(70, 0);
    pair(3, "Solid line");
    pairInt(72, 65);
    pairInt(73, 0);
    pairNum(40, 0);
    pair(0, "LTYPE");
    pair(2, kDashedLinetype);
    pairInt(70, 0);
    pair(3, "__ __ __ __");
    pairInt(72, 65);
    pairInt(73, 2);
    pairNum(40, kDashOn + kDashOff);
    pairNum(49, kDashOn);
    pairNum(49, -kDashOff);
    pair(0, "ENDTAB");
  }

  void textStyles() {
    pair(0, "TABLE");
    pair(2, "STYLE");
    pairInt(70, 1);
    pair(0, "STYLE");
    pair(2, kTextStyle);
    pairInt(70, 0);
    pairNum(40, 0);  // no fixed height: each text has its own
    pairNum(41, 1);
    pairNum(50, 0);
    pairInt(71, 0);
    pairNum(42, 12.5);
    pair(3, kTextFont);
    pair(0, "ENDTAB");
  }

 private:
  // ---- layers ----------------------------------------------------------------------------------

  // Layers whose cleaned names fall together ("图层 1" and "图层/1") would merge into one CAD
  // layer; the later ones get "_2", "_3" ... after the first free number no other layer takes.
  void nameLayers() {
    QStringList cleaned;
    for (const ArchLayer& l : doc_.layers) cleaned.append(_name(l.name));
    const QSet<QString> all(cleaned.begin(), cleaned.end());
    QSet<QString> taken;
    for (qsizetype i = 0; i < cleaned.size(); ++i) {
      QString name = cleaned[i];
      if (taken.contains(name)) {
        for (int k = 2;; ++k) {
          const QString candidate = cleaned[i] + QLatin1Char('_') + QString::number(k);
          if (!all.contains(candidate) && !taken.contains(candidate)) {
            name = candidate;
            break;
          }
        }
      }
      taken.insert(name);
      std::string escaped;
      appendEscaped(escaped, name);
      names_.push_back(std::move(escaped));
      if (!firstById_.contains(doc_.layers[i].id)) firstById_.insert(doc_.layers[i].id, i);
    }
    std::string fallback;
    appendEscaped(fallback, _name(ArchLayer::defaultLayer().name));
    fallbackName_ = std::move(fallback);
  }

  // The colour index of the layer layerById finds, as the table writes it.
  int layerAci(const QString& layerId) const {
    if (doc_.layers.isEmpty()) return _aci(ArchLayer::defaultLayer().color);
    const auto it = firstById_.constFind(layerId);
    return _aci(doc_.layers[it == firstById_.constEnd() ? 0 : *it].color);
  }
  // The entities that follow carry the item's own colour where it is not their layer's (an
  // orange warning box on a green layer stays orange), else take their layer's.
  void ownColour(const QString& layerId, ArchColor color) {
    const int own = entityAci(color);
    colour_ = own == layerAci(layerId) ? 0 : own;
  }

  // The name of the layer layerById finds: the layer with that id, else the first one, else the
  // default layer.
  const std::string& _layerName(const QString& layerId) const {
    if (names_.empty()) return fallbackName_;
    const auto it = firstById_.constFind(layerId);
    return names_[static_cast<size_t>(it == firstById_.constEnd() ? 0 : *it)];
  }

  // ---- pairs -----------------------------------------------------------------------------------

  // The pairs are written into a small buffer that stays in the cache and is moved into the
  // file's bytes a chunk at a time: a large drawing runs to tens of megabytes, and a second
  // buffer of that size, grown by copying, cost more than writing it. The file is ASCII, so the
  // bytes are the file as it is written: no text is made of it on the way to the disk.
  static constexpr size_t kChunk = size_t{1} << 16;
  void flushIfFull() {
    if (out_.size() >= kChunk) flush();
  }
  void flush() {
    text_.append(out_.data(), static_cast<qsizetype>(out_.size()));
    out_.clear();
  }

  void code(int c) {
    char buffer[8];
    char* end = std::to_chars(buffer, buffer + sizeof buffer - 1, c).ptr;
    *end++ = '\n';
    out_.append(buffer, static_cast<size_t>(end - buffer));
  }
  void pair(int c, const char* value) {
    code(c);
    out_ += value;
    out_ += '\n';
  }
  void pair(int c, const std::string& value) {
    code(c);
    out_ += value;
    out_ += '\n';
  }
  void pairInt(int c, long long value) {
    code(c);
    char buffer[24];
    char* end = std::to_chars(buffer, buffer + sizeof buffer - 1, value).ptr;
    *end++ = '\n';
    out_.append(buffer, static_cast<size_t>(end - buffer));
  }
  void pairNum(int c, double value) {
    code(c);
    numfmt::appendShortNumber(out_, value);
    out_ += '\n';
  }
  // A world point as x, −y and z 0 under the codes 10 + k, 20 + k and 30 + k, put together
  // first and appended at once: most of the file is these six lines.
  void point(int k, Point p) {
    char buffer[128];
    char* o = buffer;
    const auto put = [&o](int c) {
      o = std::to_chars(o, o + 4, c).ptr;
      *o++ = '\n';
    };
    put(10 + k);
    o += numfmt::shortNumberTo(o, p.x);
    *o++ = '\n';
    put(20 + k);
    o += numfmt::shortNumberTo(o, -p.y);
    *o++ = '\n';
    put(30 + k);
    *o++ = '0';
    *o++ = '\n';
    out_.append(buffer, static_cast<size_t>(o - buffer));
  }

  // ---- entities --------------------------------------------------------------------------------

  void colour() {
    if (colour_ != 0) pairInt(62, colour_);
  }

  void _polyline(const std::string& layer, const ArchPoints& pts, bool closed,
                 bool dashed = false) {
    _polyline(layer, pts.constData(), pts.size(), closed, dashed);
  }
  // A dashed polyline names the dashed line type; everything else draws in its layer's.
  void _polyline(const std::string& layer, const Point* pts, qsizetype count, bool closed,
                 bool dashed = false) {
    if (count < 2) return;
    pair(0, "POLYLINE");
    pair(8, layer);
    colour();
    if (dashed) pair(6, kDashedLinetype);
    pair(66, "1");
    pair(70, closed ? "1" : "0");
    vertexHead_.assign("0\nVERTEX\n8\n");
    vertexHead_ += layer;
    vertexHead_ += '\n';
    for (qsizetype i = 0; i < count; ++i) {
      out_ += vertexHead_;
      point(0, pts[i]);
    }
    pair(0, "SEQEND");
    pair(8, layer);
  }

  void _line(const std::string& layer, Point a, Point b) {
    pair(0, "LINE");
    pair(8, layer);
    colour();
    point(0, a);
    point(1, b);
  }

  void _circle(const std::string& layer, Point centre, double radius) {
    pair(0, "CIRCLE");
    pair(8, layer);
    colour();
    point(0, centre);
    pairNum(40, radius);
  }

  void solid(const std::string& layer, const ArchTriangle& t) {
    pair(0, "SOLID");
    pair(8, layer);
    colour();
    point(0, t[0]);
    point(1, t[1]);
    point(2, t[2]);
    point(3, t[2]);
  }

  void _solidArrow(const std::string& layer, Point from, Point tip) {
    if (const auto head = archArrowHeadPoints(from, tip)) solid(layer, *head);
  }

  // How a TEXT lies on its alignment point (groups 72 and 73).
  enum class Align { centre, aboveCentre, leftMiddle, topLeft };

  void textEntity(const std::string& layer, const QString& line, Point at, double height,
                  Align align) {
    pair(0, "TEXT");
    pair(8, layer);
    colour();
    point(0, at);
    pairNum(40, height);
    code(1);
    appendEscaped(out_, line);
    out_ += '\n';
    pair(7, kTextStyle);
    switch (align) {
      case Align::centre:
        pair(72, "1");
        pair(73, "2");
        break;
      case Align::aboveCentre:
        pair(72, "1");
        pair(73, "1");
        break;
      case Align::leftMiddle:
        pair(72, "0");
        pair(73, "2");
        break;
      case Align::topLeft:
        pair(72, "0");
        pair(73, "3");
        break;
    }
    point(1, at);
  }

  // One TEXT a line, the block centred on the anchor, first line on top; each line cut with "…"
  // where it is wider than `maxWidth` as the readers draw it.
  void _text(const std::string& layer, const QString& text, Point anchor, double height,
             double maxWidth) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    const auto count = static_cast<double>(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const Point at{anchor.x, anchor.y - (count - 1) * kLinePitch * height / 2 +
                                   static_cast<double>(i) * kLinePitch * height};
      textEntity(layer, fitted(lines[i], height, maxWidth), at, height, Align::centre);
    }
  }

  // A connector's label beside its line, where no box hides the line behind it: above a level
  // segment (its lines stacked upwards from there), right of any other.
  void besideText(const std::string& layer, const QString& text, const ArchBesideLabel& at,
                  double height, double maxWidth) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    const auto count = static_cast<double>(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const double k = static_cast<double>(i);
      const Point p = at.leftAligned
                          ? Point{at.at.x, at.at.y - (count - 1) * kLinePitch * height / 2 +
                                               k * kLinePitch * height}
                          : Point{at.at.x, at.at.y - (count - 1 - k) * kLinePitch * height};
      textEntity(layer, fitted(lines[i], height, maxWidth), p, height,
                 at.leftAligned ? Align::leftMiddle : Align::aboveCentre);
    }
  }

  static QString fitted(QString line, double height, double maxWidth) {
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return textest::elided(line, height / kCapRatio, maxWidth);
  }

  // Every contour of the path into one polyline, at least four steps a contour.
  void _samplePath(const std::string& layer, const geom::Path& path, bool closed) {
    samples_.clear();
    for (const geom::ContourMetric& m : path.computeMetrics()) sample(m, 4);
    dropRepeatedStart();
    _polyline(layer, samples_.data(), static_cast<qsizetype>(samples_.size()), closed);
  }

  // One polyline a contour, closed where the contour is.
  void _samplePathEach(const std::string& layer, const geom::Path& path) {
    for (const geom::ContourMetric& m : path.computeMetrics()) {
      samples_.clear();
      sample(m, 2);
      dropRepeatedStart();
      _polyline(layer, samples_.data(), static_cast<qsizetype>(samples_.size()), m.isClosed());
    }
  }

  void sample(const geom::ContourMetric& m, double fewest) {
    const double len = m.length();
    const double steps = std::max(std::ceil(len / kSampleStep), fewest);
    // A contour too long to sample is no drawing anyone made; its ends still show where it is.
    const int n = std::isfinite(steps) && steps <= 1e6 ? static_cast<int>(steps) : 1;
    for (int i = 0; i <= n; ++i) samples_.push_back(m.positionAt(i * len / n));
  }

  // A closed outline's last sample lies on its first.
  void dropRepeatedStart() {
    if (samples_.size() >= 2 && Point::dist(samples_.front(), samples_.back()) < 0.5)
      samples_.pop_back();
  }

  void _connector(const ArchConnector& c, const ArchConnGeometry& g) {
    const std::string& layer = _layerName(c.layerId);
    ownColour(c.layerId, c.color);
    _polyline(layer, g.points, false, c.dashed);
    // The head is the one of the route's last segment, none when that segment is under 1.
    const qsizetype n = g.points.size();
    if (n >= 2) {
      if (const auto head = archArrowHeadPoints(g.points[n - 2], g.points[n - 1]))
        solid(layer, *head);
    }
    if (c.label.isEmpty()) return;
    colour_ = kForeground;
    besideText(layer, c.label, archConnectorLabelBeside(g.points, g.labelPoint), 10.5,
               kConnLabelWidth);
  }

  void _shape(const ArchShape& s) {
    const std::string& layer = _layerName(s.layerId);
    const Rect& r = s.rect;
    ownColour(s.layerId, s.stroke);
    switch (s.type) {
      case ArchShapeType::rect:
        _polyline(layer, {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}, true);
        break;
      case ArchShapeType::circle:
        _circle(layer, r.center(), r.width() / 2);
        break;
      case ArchShapeType::text:
        break;
      case ArchShapeType::line: {
        const Point a = s.a.value_or(r.topLeft()), b = s.b.value_or(r.bottomRight());
        _line(layer, a, b);
        if (s.arrow) _solidArrow(layer, a, b);
        break;
      }
      case ArchShapeType::polyline:
        _polyline(layer, s.pts, false);
        break;
      case ArchShapeType::curve:
        _samplePath(layer, archSplinePath(s.pts), false);
        break;
      case ArchShapeType::symbol: {
        const LibSymbol* symbol = s.symbolId.isEmpty() ? nullptr : SymbolCache::byId(s.symbolId);
        _samplePathEach(layer, symbol != nullptr ? buildSymbolPath(*symbol, r) : archShapePath(s));
        // Its letters (QF, KM ...) as the canvas draws them: the cap height of the letters'
        // ink, their top where the ink's top is.
        if (symbol != nullptr) {
          for (const ArchSymbolLetter& l : archSymbolLetters(s, *symbol)) {
            const geom::Rect ink = archSymbolLetterInk(l);
            textEntity(layer, l.text, {l.topLeft.x, ink.top}, ink.height() * kInkCap, Align::topLeft);
          }
        }
        break;
      }
      default:  // the closed outlines and the device shapes, by their outline alone
        _samplePath(layer, archShapePath(s), true);
        break;
    }
    if (s.text.isEmpty()) return;
    const bool isText = s.type == ArchShapeType::text;
    // As the canvas puts it: a line's label above the line rather than struck through by it.
    const Point anchor = archLabelAnchor(s);
    // Labels in the colour CAD programs draw text in on any background; a text item in its own.
    if (isText) {
      ownColour(s.layerId, s.stroke);
    } else {
      colour_ = kForeground;
    }
    _text(layer, s.text, anchor, isText ? std::clamp(0.72 * r.height(), 10.0, 120.0) : 12.5,
          isText ? std::numeric_limits<double>::infinity() : std::max(r.width() - 12, 24.0));
  }

  const ArchDoc& doc_;
  QByteArray text_;
  std::string out_;
  std::vector<std::string> names_;  // per layer, escaped
  QHash<QString, qsizetype> firstById_;
  std::string fallbackName_;
  std::vector<Point> samples_;
  std::string vertexHead_;  // "0 VERTEX 8 <layer>" of the polyline being written
  int colour_ = 0;          // the colour index of the entities being written, 0 for the layer's
};

}  // namespace

QByteArray buildArchDxfBytes(const ArchDoc& doc) { return ArchDxfWriter(doc).build(); }

QString buildArchDxf(const ArchDoc& doc) { return QString::fromLatin1(buildArchDxfBytes(doc)); }

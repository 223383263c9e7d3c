// Looking at what a painter drew: a paint device that records every text and shape with its
// pen, brush and transform, and the colour probes of rendered images.
#pragma once

#include <QColor>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "model/models.h"
#include "theme/tokens.h"
#include "ui/kit/theme.h"
#include "util/id_set.h"

namespace paint_probe {

// One text as the painter handed it to the device.
struct DrawnText {
  QString text;
  QPointF origin;  // start of the baseline, in the painter's coordinates
  QTransform transform;
  double width = 0;
  double ascent = 0;
  double descent = 0;
  QFont font;
  QColor color;

  // The middle of the laid-out line, on the device.
  QPointF centre() const {
    return transform.map(QPointF(origin.x() + width / 2, origin.y() + (descent - ascent) / 2));
  }
  // Device x of the line's two ends (for texts that are not turned).
  double left() const { return transform.map(origin).x(); }
  double right() const { return transform.map(QPointF(origin.x() + width, origin.y())).x(); }
  // How far the text is turned clockwise on screen, in [0, 360).
  double rotation() const {
    double a = std::atan2(transform.m12(), transform.m11()) * 180 / std::numbers::pi;
    a = std::fmod(a + 360, 360);
    return a > 359.9995 ? 0 : a;
  }
  double pixelSize() const { return font.pointSizeF() * 96 / 72; }
};

// One filled or stroked shape, mapped onto the device.
struct DrawnShape {
  QPainterPath path;
  QPen pen;
  QBrush brush;

  // Subpaths that draw something (a move followed by at least one more element).
  int subpaths() const {
    int n = 0;
    for (int i = 0; i + 1 < path.elementCount(); ++i) {
      if (path.elementAt(i).isMoveTo() && !path.elementAt(i + 1).isMoveTo()) ++n;
    }
    return n;
  }
  bool stroked() const { return pen.style() != Qt::NoPen; }
  bool filled() const { return brush.style() != Qt::NoBrush; }
};

class RecordingEngine : public QPaintEngine {
 public:
  RecordingEngine() : QPaintEngine(AllFeatures) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return User; }

  void updateState(const QPaintEngineState& state) override {
    if (state.state() & DirtyTransform) transform_ = state.transform();
    if (state.state() & DirtyPen) pen_ = state.pen();
    if (state.state() & DirtyBrush) brush_ = state.brush();
  }

  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    // The painter hands over one run of text per script; a run that goes on where the last one
    // ended belongs to the same string.
    if (!texts.empty()) {
      DrawnText& last = texts.back();
      if (last.transform == transform_ && std::abs(last.origin.y() - p.y()) < 1e-6 &&
          std::abs(last.origin.x() + last.width - p.x()) < 1e-3) {
        last.text += item.text();
        last.width += item.width();
        last.ascent = std::max<double>(last.ascent, item.ascent());
        last.descent = std::max<double>(last.descent, item.descent());
        return;
      }
    }
    texts.push_back({item.text(), p, transform_, item.width(), item.ascent(), item.descent(),
                     item.font(), pen_.color()});
  }

  void drawPath(const QPainterPath& path) override { record(path); }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
    if (mode != PolylineMode) path.closeSubpath();
    record(path);
  }
  void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
    QPolygonF polygon;
    for (int i = 0; i < count; ++i) polygon.append(points[i]);
    drawPolygon(polygon.constData(), count, mode);
  }
  void drawRects(const QRectF* rects, int count) override {
    for (int i = 0; i < count; ++i) {
      QPainterPath path;
      path.addRect(rects[i]);
      record(path);
    }
  }
  void drawLines(const QLineF* lines, int count) override {
    for (int i = 0; i < count; ++i) {
      QPainterPath path;
      path.moveTo(lines[i].p1());
      path.lineTo(lines[i].p2());
      record(path);
    }
  }
  void drawEllipse(const QRectF& r) override {
    QPainterPath path;
    path.addEllipse(r);
    record(path);
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

  std::vector<DrawnText> texts;
  std::vector<DrawnShape> shapes;

 private:
  void record(const QPainterPath& path) { shapes.push_back({transform_.map(path), pen_, brush_}); }

  QTransform transform_;
  QPen pen_;
  QBrush brush_;
};

// A device of a screen's size and density that keeps what is drawn on it as records.
class RecordingDevice : public QPaintDevice {
 public:
  explicit RecordingDevice(QSize size = {1920, 1080}) : size_(size) {}
  ~RecordingDevice() override = default;

  QPaintEngine* paintEngine() const override { return &engine_; }

  const std::vector<DrawnText>& texts() const { return engine_.texts; }
  const std::vector<DrawnShape>& shapes() const { return engine_.shapes; }
  QStringList strings() const {
    QStringList out;
    for (const DrawnText& t : engine_.texts) out.append(t.text);
    return out;
  }
  // The texts that read exactly `text`.
  std::vector<const DrawnText*> all(const QString& text) const {
    std::vector<const DrawnText*> out;
    for (const DrawnText& t : engine_.texts) {
      if (t.text == text) out.push_back(&t);
    }
    return out;
  }
  const DrawnText* find(const QString& text) const {
    const auto found = all(text);
    return found.empty() ? nullptr : found.front();
  }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmWidthMM:
        return size_.width() * 254 / 960;
      case PdmHeightMM:
        return size_.height() * 254 / 960;
      case PdmNumColors:
        return 0x7fffffff;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  QSize size_;
  mutable RecordingEngine engine_;
};

// Paints into a recording device; `paint` gets the painter.
template <typename Paint>
void record(RecordingDevice& device, Paint&& paint) {
  QPainter painter(&device);
  paint(painter);
}

// Paints onto an image of the canvas's size filled with the set's canvas colour.
template <typename Paint>
QImage renderImage(const Tokens& tokens, Paint&& paint, QSize size = {1920, 1080}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(toQColor(tokens.canvas));
  QPainter painter(&image);
  paint(painter);
  painter.end();
  return image;
}

// The pixel that holds the point.
inline QColor at(const QImage& image, QPointF p) {
  return image.pixelColor(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

// `top` laid over `under` by its alpha, as source-over painting does.
inline QColor over(const QColor& top, const QColor& under) {
  const double a = top.alphaF();
  return QColor::fromRgbF(static_cast<float>(top.redF() * a + under.redF() * (1 - a)),
                          static_cast<float>(top.greenF() * a + under.greenF() * (1 - a)),
                          static_cast<float>(top.blueF() * a + under.blueF() * (1 - a)));
}
inline QColor withAlpha(quint32 argb, double alpha) {
  QColor c = QColor::fromRgba(argb);
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

// The largest difference of the red, green and blue channels.
inline int distance(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue())});
}

// How well the pixel's departure from `under` points towards `colour`: 1 when the pixel is
// `colour` laid over `under` at some coverage, less the further it turns away. Tells the colour of
// an antialiased line whatever share of the pixel it covers.
inline double tint(const QColor& pixel, const QColor& under, const QColor& colour) {
  const double d[3] = {pixel.redF() - under.redF(), pixel.greenF() - under.greenF(),
                       pixel.blueF() - under.blueF()};
  const double c[3] = {colour.redF() - under.redF(), colour.greenF() - under.greenF(),
                       colour.blueF() - under.blueF()};
  const double dot = d[0] * c[0] + d[1] * c[1] + d[2] * c[2];
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) *
                     std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  return len > 0 ? dot / len : 0;
}

// Text positions come out in 1/64 of a pixel.
inline constexpr double kTextTol = 0.05;

// Test colours whose every slot the probes can tell apart: the dark set with the critical and
// selection colours made different from each other and from everything a chart shows.
inline Tokens probeTokens() {
  Tokens t = darkTokens;
  t.critical = 0xFFFF00FF;  // magenta
  t.accent = 0xFF00FFFF;    // cyan
  t.depFs = 0xFF00FF00;     // green
  t.depSs = 0xFFFFFF00;     // yellow
  t.danger = 0xFFFF0000;
  return t;
}

// A document with what a timing-view painter is given beside it, for the bar and the circular
// painter alike (same arguments, their own layout and drag state).
template <typename Painter, typename Layout, typename Drag>
struct PainterScene {
  Project project;
  IdSet criticalIds{};
  IdSet criticalDeps{};
  IdSet selectedIds{};
  Drag drag{};
  Tokens tokens = probeTokens();
  QSizeF size{1920, 1080};

  Layout layout() const { return Layout(project, {size.width(), size.height()}); }
  void paint(QPainter& p) const {
    Painter(project, tokens, criticalIds, criticalDeps, selectedIds, drag).paint(p, size);
  }
  QImage image() const {
    return renderImage(tokens, [this](QPainter& p) { paint(p); });
  }
  std::unique_ptr<RecordingDevice> recorded() const {
    auto device = std::make_unique<RecordingDevice>();
    record(*device, [this](QPainter& p) { paint(p); });
    return device;
  }
};

}  // namespace paint_probe

// Painting helpers shared by the timing-view painters and the picture exports: geometry into Qt
// types, cycle angles for Qt arcs, colours at an opacity, dashes measured along a path, the
// part of the chart a paint can reach, rectangle placement and one-line and wrapped texts.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLineF>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geom/offset.h"
#include "geom/path.h"
#include "geom/rect.h"
#include "model/models.h"

class QPainter;
class QPaintDevice;
class QSize;
class QTransform;

namespace render {

struct TextMask;

// The mask of a turned line made ahead of the frame that lays it (TextKit::prepareTurned), with
// what it was made for.
struct TurnedMask {
  std::shared_ptr<const TextMask> mask;
  double m11 = 0, m12 = 0;  // the turn and scale
  int x64 = 0, y64 = 0;     // the 64ths of a pixel of the text's centre
  int dpmX = 0, dpmY = 0;   // the image's dots per metre
};

// --- Geometry ------------------------------------------------------------------------------------

inline QPointF toQt(geom::Point p) { return {p.x, p.y}; }
inline geom::Point fromQt(QPointF p) { return {p.x(), p.y()}; }
// Edges kept as they are: a rectangle drawn from left to right whatever its sign.
inline QRectF toQt(const geom::Rect& r) { return QRectF(r.left, r.top, r.width(), r.height()); }
QPainterPath toQPainterPath(const geom::Path& path);
QPolygonF toQPolygon(const std::vector<geom::Point>& points);
// The closed outline of a rounded rectangle (its radius clamped to half the shorter side, as
// Qt's rounded rectangles do), each corner as `chords` straight pieces, first point repeated at
// the end. For small radii a few chords stay within a tenth of a pixel of the arc.
QPolygonF roundedRectOutline(const QRectF& rect, double radius, int chords = 3);

// Qt measures arc angles in degrees counter-clockwise from 3 o'clock; the cycle runs clockwise
// from 12 o'clock. A cycle angle a is the Qt angle 90 - a and a cycle sweep is negated.
constexpr double qtAngle(double cycleAngle) { return 90.0 - cycleAngle; }
constexpr double qtSweep(double cycleSweep) { return -cycleSweep; }

// Continues the path with the arc of radius r about c from cycle angle a0 to a1: clockwise when
// a1 >= a0, counter-clockwise otherwise, at most one whole turn. The path is joined to the arc's
// start with a line (a fresh path starts there) and ends exactly on the arc's end point.
void arcTo(QPainterPath& path, QPointF c, double r, double a0, double a1);
// The same arc on its own, starting with a move to its first point (the layout's arcPath).
QPainterPath arcPath(QPointF c, double r, double a0, double a1);

// The part of the chart, in the painter's current coordinates, that lands on its device (and
// inside its clip). Empty when the transform cannot be inverted: nothing can be seen then.
QRectF visibleArea(const QPainter& painter);
// The unit vector of the cycle angle a (degrees clockwise from 12 o'clock) on screen.
QPointF dialDirection(double a);
// Bounding box of the ring sector between radii rIn and rOut from cycle angle a0 to a1 (a0 <= a1).
QRectF sectorBounds(QPointF c, double rIn, double rOut, double a0, double a1);
// The same for a caller that knows the unit directions of a0 and a1 (cos and sin of a - 90°).
QRectF sectorBounds(QPointF c, double rIn, double rOut, double a0, double a1, QPointF u0,
                    QPointF u1);
// A solid, flat-ended pen of one colour and some width: one the line raster can fill the area of
// in its place.
inline bool flatSolidPen(const QPen& pen) {
  return pen.widthF() > 0 && pen.capStyle() == Qt::FlatCap && pen.style() == Qt::SolidLine &&
         pen.brush().style() == Qt::SolidPattern;
}

// Whether some point of the annulus between rIn and rOut about c lies in the rectangle.
bool annulusMeets(QPointF c, double rIn, double rOut, const QRectF& rect);

// Wide pens are offset along the whole path before anything is clipped, which for an arc of a
// large ring costs as much as drawing it though none of it shows. These add only the parts that
// lie in `area` (give it room for the pen's half width): the picture inside is the same, and
// pieces that meet inside `area` stay one subpath so their joins are kept.
// The arc of radius r about c from cycle angle a0 to a1 (clockwise when a1 >= a0, one turn at
// most), as arcTo draws it.
void addVisibleArc(QPainterPath& path, QPointF c, double r, double a0, double a1,
                   const QRectF& area);
void addVisibleLine(QPainterPath& path, QPointF a, QPointF b, const QRectF& area);
// The stretches of that arc in `area`, in its own direction, each as its first and last cycle
// angle along it.
std::vector<std::pair<double, double>> visibleArcs(QPointF c, double r, double a0, double a1,
                                                   const QRectF& area);
// The part of the segment from a to b in `area`, as addVisibleLine adds it; none when it misses.
std::optional<QLineF> visibleLine(QPointF a, QPointF b, const QRectF& area);
QPainterPath visiblePolyline(const QPolygonF& points, const QRectF& area);

// --- Colour --------------------------------------------------------------------------------------

// A colour at an opacity keeps its red, green and blue; its own alpha is replaced, not scaled.
QColor atOpacity(quint32 argb, double opacity);
inline QColor opaque(quint32 argb) { return atOpacity(argb, 1.0); }

// --- Texts of numbers ----------------------------------------------------------------------------

// A dependency's type as its chip and label show it: "FS", "FF", "SF", and for SS alone the lag
// in whole degrees, "SS+13°" (a negative lag keeps its sign: "SS+-10°").
QString depTypeText(DepType type, double offsetAngle);
// A ruler or tick time without its unit: whole milliseconds, or seconds and minutes to a tenth.
QString tickTimeText(TimeUnit unit, double ms);

// --- Dashes --------------------------------------------------------------------------------------

// No dashed line makes more dashes than this, however long a zoom or a hostile document makes it,
// so a paint always ends.
inline constexpr int kMaxDashes = 100000;

// Dashes measured in the path's own units: QPen dash patterns count pen widths and restart on
// every subpath, while these views give their dashes in chart pixels. Dash k covers the lengths
// [k * period, k * period + on] along the polyline, the last one cut at its end. Only dashes
// whose box meets `visible` (grown by `margin`) are made; a zero-length or non-finite polyline
// gives nothing.
QPainterPath dashPolyline(const QPolygonF& points, double on, double period, const QRectF& visible,
                          double margin = 4);
// Every subpath of the path dashed on its own, each from its own start.
QPainterPath dashPath(const QPainterPath& path, double on, double period, const QRectF& visible,
                      double margin = 4);
// One piece of a route to be dashed: a line, or an arc of a circle from one cycle angle to
// another (clockwise when the second is larger, one turn at most). Each piece starts where the
// one before it ends.
struct RoutePiece {
  bool arc = false;
  QPointF from, to;  // the ends
  QPointF centre;    // an arc's
  double radius = 0;
  double a0 = 0, a1 = 0;

  static RoutePiece line(QPointF from, QPointF to);
  static RoutePiece arcAbout(QPointF centre, double radius, double from, double to);
  double length() const;
};
// The pieces dashed as one route, measured from its start across the pieces as dashPolyline
// measures a polyline: a dash that runs round a corner or onto an arc stays one subpath, and a
// dash on an arc is an exact arc. Only dashes that meet `visible` (grown by `margin`) are made.
QPainterPath dashPieces(const std::vector<RoutePiece>& pieces, double on, double period,
                        const QRectF& visible, double margin = 4);
// The circle of radius r about c, measured clockwise from 12 o'clock; every dash is an exact arc.
QPainterPath dashCircle(QPointF c, double r, double on, double period, const QRectF& visible,
                        double margin = 4);
// The same dashes as cycle angles (degrees clockwise from 12 o'clock), from and to.
std::vector<std::pair<double, double>> dashCircleArcs(QPointF c, double r, double on, double period,
                                                      const QRectF& visible, double margin = 4);

// --- Placement -----------------------------------------------------------------------------------

// Rectangles already placed, for the "first candidate that overlaps none of them" rule of the
// labels and chips. A grid of buckets keeps thousands of labels from comparing with each other;
// the answer is the same as a test against every rectangle.
class PlacedBoxes {
 public:
  explicit PlacedBoxes(double cell = 64) : cell_(cell) {}
  // Some placed rectangle, grown by `grow` on every side, overlaps r with positive area.
  bool collides(const QRectF& r, double grow) const;
  void add(const QRectF& r);
  qsizetype size() const { return boxes_.size(); }

 private:
  struct Cells {
    qint64 x0, y0, x1, y1;
  };
  Cells cellsOf(const QRectF& r) const;
  static quint64 keyOf(qint64 x, qint64 y) {
    return (static_cast<quint64>(x) << 32) ^ static_cast<quint64>(static_cast<quint32>(y));
  }

  static size_t hashOf(quint64 key) {
    return static_cast<size_t>((key ^ (key >> 29)) * 0x9E3779B97F4A7C15ull);
  }
  // The first of the cell's boxes in entries_, -1 when it has none.
  int headOf(quint64 key) const;
  // Adds the box to the cell's list.
  void addTo(quint64 key, int box);

  double cell_;
  std::vector<QRectF> boxes_;
  // The grid: an open-addressed table of the cells that hold boxes, each the head of a list of
  // its boxes in entries_. Labels are placed by the thousand, each tried at several places, and
  // a table of lists needs no allocation per cell.
  struct Slot {
    quint64 key;
    int head;  // -1 for a free slot
  };
  struct Entry {
    int box;
    int next;  // -1 at the end of the cell's list
  };
  std::vector<Slot> slots_;  // a power of two long, at most half full
  int used_ = 0;
  std::vector<Entry> entries_;
  std::vector<int> huge_;  // rectangles too large for the grid; compared with everything
};

// --- Text ----------------------------------------------------------------------------------------

enum class HAlign { left, center, right };

// A text cut into lines of a width, at most a number of lines; when text is left over, the last
// line ends in "…".
struct WrappedText {
  QStringList lines;
  double lineHeight = 0;  // one line's laid-out height
  bool cut = false;

  double height() const { return lines.size() * lineHeight; }
};

// `text` in `font` (measured by `metrics`, for `device`, or the screen without one) cut into
// lines of `width`, at word boundaries where it can, at most `maxLines` of them.
WrappedText wrapText(const QString& text, const QFont& font, const QFontMetricsF& metrics,
                     double width, int maxLines, QPaintDevice* device = nullptr);

// The family list of the timing-view texts.
QStringList viewFontFamilies();

// No picture we paint is wide enough to show more than this many characters on one line, even of
// the narrowest glyphs at the smallest size we draw.
inline constexpr qsizetype kLongestShownText = 4096;
// The text as far as any line of ours can show it: the text itself, or its first
// kLongestShownText code units (never half a surrogate pair) and "…". A name of millions of
// characters is otherwise shaped whole at every measure and paint, for seconds each time.
QString shownText(const QString& text);

// Draws one text, once in the process, before any other thread draws text through this
// program's painters. Qt (6.4) makes the table its raster engine blends text with the first time
// any thread draws text, without a lock: several threads doing that at once (the strips of a
// first frame) could free the table under one another. The painting threads' pool calls this on
// the thread that makes it, before any task of it runs, so no thread ever waits here for
// another; every kit of text and every other text drawn off the UI thread comes here first too.
// On a Qt upgrade, check whether that table is still made lazily and without a lock.
void drawFirstText();

// The fonts and text measures of one paint. Every timing-view text is set in "Microsoft YaHei
// UI"; where it is missing, Noto Sans CJK gives the Chinese and Latin glyphs alike. Sizes are in
// logical pixels and may be fractional (8.5, 10.5), so they are turned into points for the
// painter's device. Widths, elided and wrapped texts are remembered from paint to paint (on each
// thread), since a view draws the same labels frame after frame and chips repeat a few texts
// thousands of times.
class TextKit {
 public:
  // `families`: the font families tried in turn (the timing views' list when left out).
  explicit TextKit(const QPainter& painter, const QStringList& families = viewFontFamilies());
  // Measures for a device without painting on it (nullptr: the screen).
  explicit TextKit(QPaintDevice* device, const QStringList& families = viewFontFamilies());
  ~TextKit();
  TextKit(const TextKit&) = delete;
  TextKit& operator=(const TextKit&) = delete;

  const QFont& font(double px, int weight);
  const QFontMetricsF& metrics(double px, int weight);
  double width(const QString& text, double px, int weight);
  // One laid-out line's height (ascent and descent).
  double height(double px, int weight);
  // The text cut with "…" to the width when it is wider.
  QString elided(const QString& text, double px, int weight, double maxWidth);
  // The same with the width of what it gives, measured once: a label centred on a point.
  std::pair<QString, double> elidedWithWidth(const QString& text, double px, int weight,
                                             double maxWidth);
  WrappedText wrap(const QString& text, double px, int weight, double width, int maxLines);

  // One line, vertically centred on at.y; horizontally starting at, centred on or ending at at.x.
  // On a 32-bit image without a clip, opacity or turn, the line is laid from a mask kept from an
  // earlier paint (see text_mask.h) instead of being shaped and drawn again; elsewhere (a
  // recording device, an export to vector graphics) it is drawn as text.
  void draw(QPainter& painter, const QString& text, QPointF at, const QColor& color, double px,
            int weight, HAlign align = HAlign::left);
  // Makes, where no thread has yet, the mask that draw() of a left-aligned line would lay on an
  // image of `image` pixels and those dots per metre under a painter whose transform to it is
  // `toDevice`: the strips of a frame make the masks of its many new labels together before
  // each lays its own.
  void prepare(const QTransform& toDevice, QSize image, int dotsPerMeterX, int dotsPerMeterY,
               const QString& text, QPointF at, double px, int weight);
  // A line turned with the painter, centred on its origin: on an image, set upright at twice the
  // device's resolution and turned smoothed (kept for the next paint), since Qt renders turned
  // glyphs afresh for every angle; elsewhere (a recording device, say) the text itself.
  void drawTurned(QPainter& painter, const QString& text, const QColor& color, double px,
                  int weight);
  // Makes, where no thread has yet, the mask that drawTurned() would lay for the text centred on
  // `centre` and turned by `turn` degrees under a painter whose transform is `toDevice`, on an
  // image of those dots per metre (see prepare()). What it gives lays the text with layTurned()
  // without looking the mask up again; it holds no mask where drawTurned() would lay none.
  TurnedMask prepareTurned(const QTransform& toDevice, int dotsPerMeterX, int dotsPerMeterY,
                           const QString& text, QPointF centre, double turn, double px, int weight);
  // Lays `made` in `color` where drawTurned() would lay its text centred on `centre` after the
  // painter's translate(centre) and rotate(turn): the same pixels, painted by a strip of the
  // frame it was made for. False, with nothing drawn, where the painter draws elsewhere (another
  // turn or scale, another 64th of a pixel, not straight into an image's pixels).
  bool layTurned(QPainter& painter, const TurnedMask& made, QPointF centre, double turn,
                 const QColor& color);
  // Wrapped lines with their top-left corner at topLeft.
  void drawWrapped(QPainter& painter, const WrappedText& text, QPointF topLeft, const QColor& color,
                   double px, int weight);

 private:
  struct Face;
  Face& face(double px, int weight);
  // The text's width where this thread or another has measured it already.
  static std::optional<double> knownWidth(Face& f, const QString& text);
  // One line from the start of its baseline: laid on the painter's image from its kept mask,
  // or drawn by Qt where the painter does not allow it.
  void drawLine(QPainter& painter, Face& f, const QString& text, QPointF origin,
                const QColor& color);
  // The kept mask of a line from the start of its baseline at `origin` under `toDevice` on an
  // image of that size and dots per metre, made where no thread has made it, with the device
  // pixel (x, y) to lay it at; an empty one where it would miss the image, none where it cannot
  // be laid from a mask (a turn, a shear, axes scaled apart).
  const TextMask* maskFor(Face& f, const QString& text, QPointF origin, const QTransform& toDevice,
                          int imageWidth, int imageHeight, int dpmX, int dpmY, int& x, int& y);
  // The same for a line centred on the origin of `t` (a turn and a scale), made where no thread
  // has made it; none where `t` is not one.
  const TextMask* turnedMaskFor(const QString& text, const QTransform& t, int dpmX, int dpmY,
                                double px, int weight, int& x, int& y);
  // That mask made, for a turn and scale `t` at (x64 / 64, y64 / 64) of its origin pixel.
  TextMask makeTurned(const QString& text, const QTransform& t, int x64, int y64, int dpmX,
                      int dpmY, double px, int weight);

  QPaintDevice* device_;
  double dpi_;
  QStringList families_;
  int familiesKey_;  // the family list's number, which the kept measures and masks are told by
  std::vector<std::unique_ptr<Face>> faces_;
};

}  // namespace render

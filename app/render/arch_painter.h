// ArchPainter: one architecture document drawn onto a canvas: the dot grid, the A0 sheet frame,
// connectors with arrowheads and labels, shapes with their labels, ink, the ink-to-shape
// conversions, the selection marks with resize handles, the alignment guides, the marquee, the
// stroke being drawn and the millimetre rulers.
#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

#include "arch/arch_models.h"
#include "geom/offset.h"
#include "geom/rect.h"
#include "theme/tokens.h"

class QColor;
class QImage;
class QPainter;
struct ArchFramePlan;
namespace render {
class StripBalance;
}
struct ArchPaintKept;

// What the canvas adds to the document for one frame, in the order the painter reads it; the
// PNG export leaves it all at its defaults. World units unless said otherwise.
struct ArchPainterInputs {
  // Selected shapes, connectors and ink strokes, in the controller's selection order.
  QStringList selectedIds{};
  // Running ink-to-shape animations.
  QList<ArchConversion> conversions{};
  // Milliseconds on the clock of the conversions' startMs.
  double nowMs = 0;
  // The pen stroke in progress.
  std::optional<ArchPoints> draft{};
  ArchColor penColor = 0xFF4CC9F0;
  // Shapes being dragged and how far, as moveArchShapes takes them.
  std::optional<QHash<QString, geom::Offset>> moveDeltas{};
  // The shape being resized and its rectangle meanwhile.
  std::optional<QString> resizeId{};
  std::optional<geom::Rect> resizeRect{};
  // The rubber-band selection rectangle.
  std::optional<geom::Rect> marquee{};
  // Drawn in place of the stored shape or connector with the same id.
  std::optional<ArchShape> previewShape{};
  std::optional<ArchConnector> previewConnector{};
  // Alignment guides: x of vertical ones, y of horizontal ones.
  QList<double> guideXs{};
  QList<double> guideYs{};
  // The pointer, marked on the rulers.
  std::optional<geom::Point> cursorWorld{};
  bool showRulers = true;
  // The A0 sheet's frame; the exported page, cut to the drawing, leaves it out.
  bool showSheet = true;
};

// What a painter works out from the document alone (shape outlines, connector routes, label
// places), kept by the canvas from frame to frame so that a frame works out only what changed
// since the one before, and during a drag only what the drag moves. The picture is the same as
// without one. Used by one painter at a time.
class ArchPaintCache {
 public:
  ArchPaintCache();
  ~ArchPaintCache();
  ArchPaintCache(const ArchPaintCache&) = delete;
  ArchPaintCache& operator=(const ArchPaintCache&) = delete;

 private:
  friend class ArchPainter;
  friend class ArchFrame;
  std::unique_ptr<ArchPaintKept> kept_;
};

// What of a frame a paint draws: all of it; the document's items alone (the grid, the sheet, the
// connectors, the shapes and the ink, as the frame's previews show them); or what lies over them
// (the conversions, the selection's marks, the guides, the marquee, the draft and the rulers).
// The items and then the overlays, painted one after the other, give the whole frame.
enum class ArchPaintPart { all, items, overlays };

// An immutable snapshot of its inputs: the canvas makes one on every rebuild (each frame of a
// running conversion with a new nowMs), the PNG export one with the document alone. It only
// reads: it never changes the document.
class ArchPainter {
 public:
  // `cache`, when given, must outlive the painter; without one everything is worked out anew.
  ArchPainter(ArchDoc arch, Tokens tokens, ArchPainterInputs inputs = {},
              ArchPaintCache* cache = nullptr);
  ~ArchPainter();
  ArchPainter(const ArchPainter&) = delete;
  ArchPainter& operator=(const ArchPainter&) = delete;

  // Draws everything for a canvas of `size` pixels in the painter's current coordinates, the
  // document's pan and zoom applied on top. No background: the canvas fills its own. Several
  // strips of one frame (render::paintInStrips) may paint at once; what they share is worked
  // out once, by prepare() or by the first strip that needs it.
  void paint(QPainter& painter, QSizeF size, ArchPaintPart part = ArchPaintPart::all) const;
  // A whole frame of the canvas into `image` (32-bit premultiplied, of a canvas of `size`
  // logical pixels), as the canvas paints it: filled with `background`, then the painter in
  // strips on the pool. The picture of the items is kept in the cache: a later frame of the same
  // document lists, view, size and colours whose items nothing previews (a tap that selects, the
  // pointer moving over the rulers, a conversion or a draft being drawn) starts from a copy of it
  // and paints only the overlays; a frame that previews some items (a drag, a resize) paints the
  // items again only where the previews are and were. The pixels are those of a paint of
  // everything.
  void paintFrame(QImage& image, QSizeF size, const QColor& background,
                  render::StripBalance* balance = nullptr) const;
  // Works out what the frame's strips share (and updates the cache), on the calling thread. A
  // strip can draw nothing before it, so a frame in strips calls it first and then paints a
  // strip on every thread; a single paint needs no call.
  void prepare() const;
  // Every new painter repaints.
  bool shouldRepaint(const ArchPainter&) const { return true; }

  // The part of a canvas of `size` pixels where this frame's picture may differ from the
  // document's alone: the shapes a preview shows elsewhere and the connectors that follow them
  // (as drawn now and where the document has them), the conversions, the selection's marks,
  // the draft, the marquee and the guides; all of it while the pointer is marked on the rulers.
  // Between two frames of one document, view, colour set and size, the picture changes only
  // inside the union of their areas, so a canvas may repaint just that (render::paintArea) and
  // get the same pixels as a whole paint.
  QRectF changedArea(QSizeF size) const;

  const ArchDoc& arch() const { return arch_; }
  const Tokens& tokens() const { return tokens_; }
  const ArchPainterInputs& inputs() const { return inputs_; }

  // The ruler step for a raw step in millimetres: the first of p, 2p, 5p and 10p (p the power
  // of ten at or below it) that is at least as large.
  static double niceStep(double raw);
  // A ruler label: the whole number when v lies within 0.05 of one, else one decimal.
  static QString _fmtMm(double v);

 private:
  friend class ArchFrame;
  const ArchFramePlan& plan() const;
  ArchPaintKept& kept() const;
  // Whether the inputs show any item otherwise than the document has it.
  bool previewsItems() const;

  ArchDoc arch_;
  Tokens tokens_;
  ArchPainterInputs inputs_;
  ArchPaintCache* cache_;
  mutable std::unique_ptr<ArchPaintCache> ownCache_;
  mutable std::once_flag planned_;
  mutable std::unique_ptr<ArchFramePlan> plan_;
};

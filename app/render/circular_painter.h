// CircularPainter: the circular view of a timing chart. The dial with its lane rings, the phase
// ring, the lane labels, the dependency routes with their labels, the action bands, the drag
// guide, the start marker, the direction arrow and the tick ring.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "model/models.h"
#include "theme/tokens.h"
#include "util/id_set.h"

class QImage;
class QPainter;
class QTransform;
struct CircularDepsPlan;
namespace render {
template <typename Plan>
class FrameShare;
}

// What a drag on the canvas adds to the picture; the export leaves it unset.
struct CircularDragState {
  std::optional<double> guideAngle{};    // phase angle of the drag guide, in degrees
  std::optional<QString> selectedDep{};  // key "<fromId>-><toId>"
  bool operator==(const CircularDragState&) const = default;
};

class CircularPainter;

// What a canvas keeps of the last circular frame it painted: the chart as painted and the routes
// and label places worked out for it. A frame that differs from it only in which actions or
// which dependency are selected is the same picture but for their marks, so the canvas repaints
// only where those lie, with the routes and label places it already has, instead of the whole
// dial.
class CircularFrameMemo {
 public:
  // The frame `painter` has just painted at `size` (after share(), or reuse() of a change).
  void keep(const CircularPainter& painter, QSizeF size);
  void clear();
  // How a frame differs from the kept one when only the selection does.
  struct Change {
    // In the painter's coordinates (before the canvas's zoom and pan): the marks of every action
    // selected in one frame and not in the other, and every route and label of a dependency
    // selected in one and not in the other, one box each; none where the frames are the same.
    std::vector<QRectF> areas;
    // The routes and label places for the new frame: the kept ones, with the selected
    // dependency's looks changed where it changed.
    std::shared_ptr<render::FrameShare<CircularDepsPlan>> plan;
  };
  // Nothing when the frames differ in more than the selection (the chart, the size, the theme,
  // the guide, the zoom or pan), or nothing is kept: then the frame is painted whole.
  std::optional<Change> selectionChange(const CircularPainter& painter, QSizeF size) const;

 private:
  friend class CircularPainter;
  struct Kept;
  std::shared_ptr<const Kept> kept_;
};

// Made for one paint and dropped afterwards: it keeps references to what it is given and nothing
// of its own, and builds the layout and the routes anew on every paint. A frame painted in strips
// is one paint: its strips can share the routes and the label places (see share()).
class CircularPainter {
 public:
  // The five colours of the phase ring, the same in both themes.
  static constexpr quint32 kPhasePalette[5] = {0xFF4CC9F0, 0xFF7C5CFF, 0xFF34D399, 0xFFFFD166,
                                               0xFFF472B6};

  CircularPainter(const Project& project, const Tokens& tokens, const IdSet& criticalIds,
                  const IdSet& criticalDeps, const IdSet& selectedIds, CircularDragState drag = {})
      : project_(project),
        tokens_(tokens),
        criticalIds_(criticalIds),
        criticalDeps_(criticalDeps),
        selectedIds_(selectedIds),
        drag_(std::move(drag)) {}

  // Draws the view for a canvas of `size` in the painter's current coordinates (the canvas's
  // zoom and pan already applied). No background: the canvas fills its own.
  void paint(QPainter& painter, QSizeF size) const;

  // For a frame painted in strips (render::paintInStrips), called before they start: their paints
  // at `size` then share one working-out of the dependency routes and their label places instead
  // of each strip repeating it. prepare() does it on the calling thread (its items shared out over
  // the painting threads) before the strips start: no strip ever waits for it.
  void share(QSizeF size) const;
  void prepare() const;
  // After share(), for a frame that lays many labels it has not laid before (the first one of a
  // document): prepare(), once it has placed the dependencies' labels, makes the masks of all
  // labels in view, shared out over the painting threads, so that the labels of the dial are
  // rendered by every thread at once rather than by the strip each lies in; each strip then lays
  // a label from what was made for it, without its text. `toDevice` takes chart coordinates to the pixels of
  // `image` (a 32-bit image the strips paint), as the strips' painters do.
  void shareLabels(const QTransform& toDevice, const QImage& image) const;
  // A guess at what each of the `rows` device rows of a frame at `size` costs to paint, with
  // `toDevice` taking chart coordinates to those rows (the canvas's zoom and pan, then its
  // resolution), in seconds: what a frame's strips are divided by before any frame of the
  // document has been timed. Most of a first frame is the labels of the actions and of the
  // dependencies, turned along the dial, and the routes: their cost goes to the rows of the
  // labels and of the ends of the routes.
  std::vector<double> rowCosts(QSizeF size, const QTransform& toDevice, int rows) const;
  // For a frame of the chart the memo kept (see CircularFrameMemo::selectionChange): its paints
  // share the routes and label places already worked out for it.
  void reuse(const CircularFrameMemo::Change& change) const;

 private:
  friend class CircularFrame;
  friend class CircularFrameMemo;

  const Project& project_;
  const Tokens& tokens_;
  const IdSet& criticalIds_;
  const IdSet& criticalDeps_;
  const IdSet& selectedIds_;
  CircularDragState drag_;
  // Set by share(), before the strips start.
  mutable std::shared_ptr<render::FrameShare<CircularDepsPlan>> shared_;
  // Set by shareLabels().
  struct Labels;
  mutable std::shared_ptr<Labels> labels_;
};

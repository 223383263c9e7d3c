// BarPainter: the bar view of a timing chart. Phase bands, the ruler, the cycle boundaries, the
// lanes with their badges and bars, the dependency arrows with their type chips and the drag
// guide, with the critical path, the selection and the drop lane highlighted.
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
class QPaintDevice;
class QTransform;
struct BarDepsPlan;
class BarLayout;
namespace render {
template <typename Plan>
class FrameShare;
}

// What a drag on the canvas adds to the picture; the export leaves it all unset.
struct BarDragState {
  std::optional<qint64> dropLane{};      // lane number under a dragged action
  bool dropValid = true;                 // whether the action may be dropped there
  std::optional<double> guideAngle{};    // phase angle of the drag guide, in degrees
  std::optional<QString> selectedDep{};  // key "<fromId>-><toId>"
};

// What a frame of the bar view worked out that the selection does not enter: the layout, the
// dependency routes and their placed chips. The canvas keeps one from frame to frame, so that a
// tap that only selects, a pan or a zoom reuses them while the document (apart from its view
// state), the canvas size, the colours, the critical dependencies, the selected dependency and
// the device's resolution stay the same.
class BarFrameKeep {
 public:
  BarFrameKeep();
  ~BarFrameKeep();
  BarFrameKeep(const BarFrameKeep&) = delete;
  BarFrameKeep& operator=(const BarFrameKeep&) = delete;

 private:
  friend class BarPainter;
  struct Kept;
  std::unique_ptr<Kept> kept_;
};

// Made for one paint and dropped afterwards: it keeps references to what it is given and nothing
// of its own, and builds the layout and the routes anew on every paint unless a BarFrameKeep
// hands them over. A frame painted in strips is one paint: its strips can share the routes and
// the placed chips (see share()).
class BarPainter {
 public:
  BarPainter(const Project& project, const Tokens& tokens, const IdSet& criticalIds,
             const IdSet& criticalDeps, const IdSet& selectedIds, BarDragState drag = {})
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
  // at `size` then share one working-out of the dependency routes and the chip places instead of
  // each strip repeating it. `device` gives the text measures; the strips must paint at its
  // resolution. prepare() does the shared work, on the calling thread (its items shared out over
  // the painting threads), before the strips start: no strip ever waits for it. A paint of a
  // strip whose share was not prepared works it out itself. The layout for `size` is made here,
  // once for all the strips.
  // With `keep`, what it holds is taken when it was made for the same inputs, and what this frame
  // works out is left there for the next one.
  void share(QSizeF size, QPaintDevice* device, BarFrameKeep* keep = nullptr) const;
  void prepare() const;
  // After share(), for a frame that lays many labels it has not laid before (the first one of a
  // document): prepare() then makes the masks of all labels in view, shared out over the painting
  // threads a few bars at a time, so that a lane of thousands of new labels is not rendered by
  // the one strip it lies in. `toDevice` takes chart coordinates to
  // the pixels of `image` (a 32-bit image the strips paint), as the strips' painters do.
  void shareLabels(const QTransform& toDevice, const QImage& image) const;

  // A guess at what each of the `rows` device rows of a frame at `size` costs to paint, with
  // `toDevice` taking chart coordinates to those rows (the canvas's zoom and pan, then its
  // resolution), in seconds: what a frame's strips are divided by before any frame of the
  // document has been timed. Most of a frame is its bars with their labels, so it is their
  // rows that cost. Uses the layout share() made for `size`.
  std::vector<double> rowCosts(QSizeF size, const QTransform& toDevice, int rows) const;

  // Where a canvas of `size` looks different when the document goes from `before` to `after` and
  // nothing but the selected actions changed: around each bar that became or stopped being
  // selected (its outline and end handles), in chart coordinates. Empty when nothing changed;
  // none when anything else did, or so many bars that the whole frame is as quick. `keep`
  // lends its layout when it holds one of `after` at that size.
  static std::optional<std::vector<QRectF>> selectionChange(const Project& before,
                                                            const Project& after, QSizeF size,
                                                            const BarFrameKeep* keep = nullptr);

 private:
  friend class BarFrame;

  const Project& project_;
  const Tokens& tokens_;
  const IdSet& criticalIds_;
  const IdSet& criticalDeps_;
  const IdSet& selectedIds_;
  BarDragState drag_;
  // Set by share(), before the strips start.
  mutable std::shared_ptr<render::FrameShare<BarDepsPlan>> shared_;
  mutable std::shared_ptr<const BarLayout> sharedLayout_;
  mutable QPaintDevice* sharedDevice_ = nullptr;
  // Set by shareLabels().
  struct Labels;
  mutable std::shared_ptr<Labels> labels_;
};

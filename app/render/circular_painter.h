// CircularPainter: the circular view of a timing chart. The dial with its lane rings, the phase
// ring, the lane labels, the dependency routes with their labels, the action bands, the drag
// guide, the start marker, the direction arrow and the tick ring.
#pragma once

#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

#include "model/models.h"
#include "theme/tokens.h"
#include "util/id_set.h"

class QPainter;
struct CircularDepsPlan;
namespace render {
template <typename Plan>
class FrameShare;
}

// What a drag on the canvas adds to the picture; the export leaves it unset.
struct CircularDragState {
  std::optional<double> guideAngle{};    // phase angle of the drag guide, in degrees
  std::optional<QString> selectedDep{};  // key "<fromId>-><toId>"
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
  // of each strip repeating it. prepare() does it at once on the calling thread, while the
  // strips draw the rings; a strip that gets there first does it and the others wait for it.
  void share(QSizeF size) const;
  void prepare() const;

 private:
  friend class CircularFrame;

  const Project& project_;
  const Tokens& tokens_;
  const IdSet& criticalIds_;
  const IdSet& criticalDeps_;
  const IdSet& selectedIds_;
  CircularDragState drag_;
  // Set by share(), before the strips start.
  mutable std::shared_ptr<render::FrameShare<CircularDepsPlan>> shared_;
};

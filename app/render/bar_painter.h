// BarPainter: the bar view of a timing chart. Phase bands, the ruler, the cycle boundaries, the
// lanes with their badges and bars, the dependency arrows with their type chips and the drag
// guide, with the critical path, the selection and the drop lane highlighted.
#pragma once

#include <QSizeF>
#include <QString>
#include <optional>

#include "model/models.h"
#include "theme/tokens.h"
#include "util/id_set.h"

class QPainter;

// What a drag on the canvas adds to the picture; the export leaves it all unset.
struct BarDragState {
  std::optional<qint64> dropLane{};      // lane number under a dragged action
  bool dropValid = true;                 // whether the action may be dropped there
  std::optional<double> guideAngle{};    // phase angle of the drag guide, in degrees
  std::optional<QString> selectedDep{};  // key "<fromId>-><toId>"
};

// Made for one paint and dropped afterwards: it keeps references to what it is given and nothing
// of its own, and builds the layout and the routes anew on every paint.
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

 private:
  friend class BarFrame;

  const Project& project_;
  const Tokens& tokens_;
  const IdSet& criticalIds_;
  const IdSet& criticalDeps_;
  const IdSet& selectedIds_;
  BarDragState drag_;
};

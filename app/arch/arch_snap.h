// Snapping and drag constraints of the architecture editor: grid snap of a point, alignment
// guides of a move, and the orthogonal (F8) and polar (F10) locks of a drag.
#pragma once

#include <QStringList>
#include <optional>

#include "arch/arch_models.h"
#include "geom/offset.h"
#include "geom/rect.h"

// The point on the document's grid, rounding halves away from zero; unchanged when grid snap is
// off or the grid is 1 or finer.
geom::Point archSnapPoint(const ArchDoc& doc, geom::Point p);

// A move after alignment snapping, and the guides to show for it.
struct ArchSnapMove {
  geom::Offset delta;
  std::optional<double> guideX;  // x of the vertical guide: the other shape's edge or centre
  std::optional<double> guideY;  // y of the horizontal guide

  bool operator==(const ArchSnapMove&) const = default;
};

// Snaps the moving box (already moved by `delta`) to the edges and centres of the other shapes
// within `threshold`, each axis on its own; an axis that found nothing follows the grid through
// the first moving shape when `snapToGrid` is set. `movingIds` in selection order; the moving
// items are never targets.
ArchSnapMove archSnapMoveDelta(const ArchDoc& doc, bool snapToGrid, const QStringList& movingIds,
                               geom::Offset delta, const geom::Rect& movingBox, double threshold);

// Orthogonal: keeps the larger component (the horizontal one on a tie). Otherwise polar: turns a
// delta of at least 1.5 onto the nearest multiple of the step (at least 1°), keeping its length.
geom::Offset archConstrainDelta(bool orthogonal, bool polar, geom::Offset delta,
                                double polarStepDeg);

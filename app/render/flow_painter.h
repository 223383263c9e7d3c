// FlowchartPainter: the flowchart view of a timing chart. The phase-zone rail, the lane columns,
// the dependency arrows with their type chips and the action cards with the start and end pills,
// with the critical path and the selection highlighted.
#pragma once

#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

#include "model/models.h"
#include "theme/tokens.h"
#include "util/id_set.h"

class FlowLayout;
class QPainter;

// Made for one paint and dropped afterwards: it keeps references to what it is given and nothing
// of its own, and builds the layout anew on every paint unless it is given one (see share()).
class FlowchartPainter {
 public:
  FlowchartPainter(const Project& project, const Tokens& tokens, const IdSet& criticalIds,
                   const IdSet& criticalDeps, const IdSet& selectedIds,
                   std::optional<QString> selectedDep = std::nullopt)
      : project_(project),
        tokens_(tokens),
        criticalIds_(criticalIds),
        criticalDeps_(criticalDeps),
        selectedIds_(selectedIds),
        selectedDep_(std::move(selectedDep)) {}

  // Draws the flowchart in the painter's current coordinates. The drawing has its own size (the
  // layout's bounds), so `size` is not used; a chart without actions draws nothing at all.
  void paint(QPainter& painter, QSizeF size = {}) const;

  // For a frame painted in strips (render::paintInStrips), called before they start: the strips
  // then all draw one layout instead of each laying the chart out again. `layout`, when given,
  // is the layout of this painter's document and critical dependencies, made earlier (the
  // canvas keeps one while the document stays the same); else it is made here.
  void share(std::shared_ptr<const FlowLayout> layout = {}) const;

 private:
  friend class FlowFrame;

  const Project& project_;
  const Tokens& tokens_;
  const IdSet& criticalIds_;
  const IdSet& criticalDeps_;
  const IdSet& selectedIds_;
  std::optional<QString> selectedDep_;
  mutable std::shared_ptr<const FlowLayout> shared_;  // set by share(), before the strips start
};

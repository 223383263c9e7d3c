// The page of the timing-chart exports: the placement of a view's chart on the 1920 × 1080 page
// (ExportFit), the white export palette, and the title, subtitle and legend texts.
#pragma once

#include <QString>

#include "geom/rect.h"
#include "model/models.h"
#include "theme/tokens.h"

namespace exportpage {

constexpr double kWidth = 1920;
constexpr double kHeight = 1080;
// Where the chart is fitted: from (48, 128) to (1872, 1016).
constexpr geom::Rect kTarget = geom::Rect::fromLTWH(48, 128, 1824, 888);
constexpr double kMinScale = 0.2;
constexpr double kMaxScale = 1.6;
// The texts' left edge.
constexpr double kTextLeft = 48;

// "条形时序视图", "圆周时序视图" or "流程图视图".
QString title(ViewMode mode);
// The dependency key of the bar and circular views; the flowchart's subtitle is empty.
QString subtitle(ViewMode mode);

}  // namespace exportpage

// Maps chart coordinates onto the page: page point = chart point · scale + (dx, dy).
struct ExportFit {
  double scale = 1;
  double dx = 0;
  double dy = 0;

  // "translate(dx dy) scale(s)" with one, one and four decimals.
  QString svgTransform() const;

  bool operator==(const ExportFit&) const = default;
};

// The fit that centres `content` (chart coordinates) in the page's target rectangle at the
// largest scale within min..max: the identity for a rectangle 1 wide or high or less.
ExportFit fitContent(const geom::Rect& content, double minScale = exportpage::kMinScale,
                     double maxScale = exportpage::kMaxScale);
// The fit of the architecture PNG: as fitContent, but large drawings shrink down to 0.1.
ExportFit _contentFit(const geom::Rect& content);
// What a view of the document covers, in the coordinates of its layout for a 1920 × 1080 view.
geom::Rect exportContentRect(const Project& project, ViewMode mode);
class FlowLayout;
// The flowchart's part of that: the layout's bounds, or 800 × 600 at the origin without nodes.
geom::Rect flowContentRect(const FlowLayout& layout);
// The fit of that view's chart on the page.
ExportFit computeExportFit(const Project& project, ViewMode mode);

// The palette of the white page: the background fields white, the shadow opacity 0.1, the
// brightness light. The rest comes from the given set, except from a dark one: its foreground
// colours are made for a dark background and would all but vanish on white, so a dark set
// gives the light set's.
Tokens exportTokens(const Tokens& tokens);

// "时序图设计 · <name> · 循环 <cycle time> = 360°".
QString exportLegend(const Project& project);

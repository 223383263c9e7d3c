// The export page, fit, palette and legend, see export_fit.h.
#include "export/export_fit.h"

#include <algorithm>

#include "export/export_format.h"
#include "layout/bar_layout.h"
#include "layout/circular_layout.h"
#include "layout/flow_layout.h"
#include "model/units.h"

namespace exportpage {

// Works out how a chart sits on the fixed export page and which texts and colours go with it.
// computeExportFit lays the project out for the chosen view, takes the rectangle its content
// covers and has fitContent turn that into a scale and an offset. The functions keep no state, so
// each call that measures a project builds the layout anew.
QString title(ViewMode mode) {
  switch (mode) {
    case ViewMode::bar:
      return QStringLiteral("条形时序视图");
    case ViewMode::circular:
      return QStringLiteral("圆周时序视图");
    case ViewMode::flow:
      break;
  }
  return QStringLiteral("流程图视图");
}

QString subtitle(ViewMode mode) {
  if (mode == ViewMode::flow) return {};
  return QStringLiteral("（绿色实线 FS 严格顺序 / 琥珀虚线 SS 并行重叠）");
}

}  // namespace exportpage

QString ExportFit::svgTransform() const {
  QString out = QStringLiteral("translate(");
  exportfmt::appendFixed(out, dx, 1);
  out += QLatin1Char(' ');
  exportfmt::appendFixed(out, dy, 1);
  out += QLatin1StringView(") scale(");
  // The scale multiplies every coordinate, so it gets more decimals than the offsets: rounded to
  // four, it moves a point at 2000 by at most 0.1.
  exportfmt::appendFixed(out, scale, 4);
  out += QLatin1Char(')');
  return out;
}

ExportFit fitContent(const geom::Rect& content, double minScale, double maxScale) {
  const double w = content.width();
  const double h = content.height();
  // Written so that a rectangle of NaN size also gives the identity.
  if (!(w > 1) || !(h > 1)) return {};
  const geom::Rect& t = exportpage::kTarget;
  // The tighter direction decides: content 3648 × 888 at the origin allows 0.5 and 1, so the scale
  // is 0.5, dx 48 and dy 350. When the minimum scale wins, the content stays centred but extends
  // past the target.
  const double s = std::clamp(std::min(t.width() / w, t.height() / h), minScale, maxScale);
  return {s, t.left + (t.width() - w * s) / 2 - content.left * s,
          t.top + (t.height() - h * s) / 2 - content.top * s};
}

ExportFit _contentFit(const geom::Rect& content) { return fitContent(content, 0.1, 1.6); }

geom::Rect exportContentRect(const Project& project, ViewMode mode) {
  const geom::Size view{exportpage::kWidth, exportpage::kHeight};
  switch (mode) {
    case ViewMode::bar: {
      const BarLayout layout(project, view);
      // Room for the lane badges on the left and for the labels past the right plot edge.
      const double bottom = project.renderLanes().isEmpty() ? 246 : layout.plotBottom() + 8;
      return geom::Rect::fromLTRB(12, 78, layout.plotRight() + 120, bottom);
    }
    case ViewMode::circular: {
      // The sum is half the side of a square around the dial's centre, so the fit treats width and
      // height alike.
      const CircularLayout layout(project, view);
      // The tick ring with its labels around the outermost ring.
      const double a = layout.rMax() + layout.ringWidth() / 2 + CircularLayout::kTickGap + 100;
      return geom::Rect::fromCenter(layout.center(), 2 * a, 2 * a);
    }
    case ViewMode::flow:
      break;
  }
  return flowContentRect(FlowLayout(project));
}

geom::Rect flowContentRect(const FlowLayout& layout) {
  if (layout.nodes().isEmpty()) return geom::Rect::fromLTWH(0, 0, 800, 600);
  return layout.bounds();
}

ExportFit computeExportFit(const Project& project, ViewMode mode) {
  return fitContent(exportContentRect(project, mode));
}

Tokens exportTokens(const Tokens& tokens) {
  // The swap comes first, so the white fields set below also apply to the light set.
  Tokens t = tokens.brightness == Brightness::dark ? lightTokens : tokens;
  constexpr quint32 kWhite = 0xFFFFFFFF;
  t.background = kWhite;
  t.surfaceLow = kWhite;
  t.canvas = kWhite;
  t.panel = kWhite;
  t.card = kWhite;
  t.dialog = kWhite;
  t.onBadge = kWhite;
  t.dial = kWhite;
  t.note = kWhite;
  t.shadowAlpha = 0.1;
  t.brightness = Brightness::light;
  return t;
}

QString exportLegend(const Project& project) {
  return QStringLiteral("时序图设计 · ") + project.name + QStringLiteral(" · 循环 ") +
         tfmt(project.units, project.cycle.durationMs) + QStringLiteral(" = 360°");
}

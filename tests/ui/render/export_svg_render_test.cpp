// The SVG export as an outside renderer draws it: rsvg-convert accepts every chart in every view,
// and where both exports draw the same flat area (a bar, a ring band, a lane column, a card) its
// colour in the rendered SVG is the PNG export's.
#include <gtest/gtest.h>

#include "core/layout_docs.h"
#include "export/export_fit.h"
#include "export/svg_writer.h"
#include "layout/angles.h"
#include "layout/bar_layout.h"
#include "layout/circular_layout.h"
#include "layout/flow_layout.h"
#include "paint_probe.h"
#include "render/export_renderer.h"
#include "state/critical_path.h"
#include "support/export_docs.h"
#include "support/outside_readers.h"

namespace {

using layout_docs::act;
using layout_docs::doc;
using paint_probe::distance;

TEST(ExportSvgRendered, RsvgConvertDrawsEveryChartInEveryView) {
  for (const auto& [name, project] : export_docs::all()) {
    for (ViewMode mode : {ViewMode::bar, ViewMode::circular, ViewMode::flow}) {
      QString error;
      const QByteArray png =
          outside_readers::rsvgPng(SvgWriter(mode, project, lightTokens).build(), 1, &error);
      ASSERT_FALSE(png.isEmpty()) << name.toStdString() << " in view " << int(mode) << ": "
                                  << error.toStdString();
      EXPECT_EQ(QImage::fromData(png, "PNG").size(), QSize(1920, 1080)) << name.toStdString();
    }
  }
}

// Three lanes of wide bars with short names in the first half of the cycle, a dependency
// between the first two; nothing from 180° on.
Project probeDoc(ViewMode mode) {
  Project p = doc({act("A", 0, 120, 0), act("B", 30, 120, 1, -1, {layout_docs::dep("A", "B")}),
                   act("C", 60, 110, 2)});
  p.actions = {p.actions.at(0).copyWith({.color = 0xFFF472B6}), p.actions.at(1),
               p.actions.at(2).copyWith({.color = 0xFF34D399})};
  p.viewState.mode = mode;
  return p;
}

struct Probe {
  const char* what;
  geom::Point chart;  // in the view's chart coordinates
};

QList<Probe> probesOf(const Project& p) {
  const geom::Size page{1920, 1080};
  QList<Probe> probes;
  switch (p.viewState.mode) {
    case ViewMode::bar: {
      const BarLayout layout(p, page);
      for (const Action& a : p.actions) {
        const geom::Rect r = layout.rectFor(a);
        probes.append({"a bar", {r.left + 0.8 * r.width(), (r.top + r.bottom) / 2}});
      }
      break;
    }
    case ViewMode::circular: {
      const CircularLayout layout(p, page);
      for (const qint64 lane : layout.lanes()) {
        probes.append({"a ring band", polar(layout.center(), layout.radiusFor(lane), 225)});
      }
      break;
    }
    case ViewMode::flow: {
      const FlowLayout layout(p);
      for (qsizetype i = 0; i < layout.lanes().size(); ++i) {
        probes.append({"a lane column", {layout.laneStartX(i) - 13, layout.bounds().bottom - 30}});
      }
      for (const FlowNode& n : layout.nodes()) {
        if (n.action) probes.append({"a card", {n.rect.left + 8, n.rect.center().y}});
      }
      break;
    }
  }
  return probes;
}

TEST(ExportSvgRendered, FlatAreasMatchThePngExport) {
  for (ViewMode mode : {ViewMode::bar, ViewMode::circular, ViewMode::flow}) {
    const Project p = probeDoc(mode);
    const CriticalPath critical = criticalPath(p.actions);
    const QImage png =
        renderExportImage(critical.criticalIds, critical.criticalDeps, p, lightTokens);
    QString error;
    const QImage svg = QImage::fromData(
        outside_readers::rsvgPng(SvgWriter(mode, p, lightTokens).build(), 2, &error), "PNG");
    ASSERT_EQ(svg.size(), png.size()) << error.toStdString();
    const ExportFit fit = computeExportFit(p, mode);
    const QList<Probe> probes = probesOf(p);
    ASSERT_GE(probes.size(), 3);
    for (const Probe& probe : probes) {
      const QPointF pixel(2 * (probe.chart.x * fit.scale + fit.dx),
                          2 * (probe.chart.y * fit.scale + fit.dy));
      const QColor a = paint_probe::at(png, pixel), b = paint_probe::at(svg, pixel);
      EXPECT_LE(distance(a, b), 6)
          << probe.what << " in view " << int(mode) << " at " << pixel.x() << ", " << pixel.y()
          << ": PNG " << a.name().toStdString() << ", SVG " << b.name().toStdString();
      EXPECT_GT(distance(a, Qt::white), 10) << probe.what << ": a probe on the bare page";
    }
    // The page around the chart is white in both.
    EXPECT_EQ(paint_probe::at(svg, {10, 10}), QColor(Qt::white));
  }
}

}  // namespace

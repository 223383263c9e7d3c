// The SVG export as an outside renderer draws it: rsvg-convert accepts every chart in every view,
// and where both exports draw the same flat area (a bar, a ring band, a lane column, a card) its
// colour in the rendered SVG is the PNG export's.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QXmlStreamReader>
#include <cmath>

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

// A lane of three actions one after the other in its one slot, the first two linked by a
// same-lane FS dependency; a two-slot lane whose second action follows one in the lane below;
// a lane of one action reached from above.
Project laneLabelDoc() {
  using layout_docs::dep;
  QList<Action> actions = {act("A1", 10, 60, 0),
                           act("A2", 90, 60, 0, -1, {dep("A1", "A2")}),
                           act("A3", 170, 60, 0),
                           act("B1", 20, 100, 1, 0),
                           act("B2", 300, 40, 1, 1, {dep("C1", "B2")}),
                           act("C1", 200, 90, 2, -1, {dep("A3", "C1")})};
  const char* names[] = {"上料夹紧", "冲压成型", "翻转下料", "喷码", "检测", "入库"};
  for (qsizetype i = 0; i < actions.size(); ++i) {
    actions[i].name = QString::fromUtf8(names[i]);
    actions[i].driver = QStringLiteral("气缸");
  }
  Project p = doc(actions, {{1, 2}});
  p.viewState.mode = ViewMode::bar;
  return p;
}

struct SvgText {
  double x, y, size;
  QString text;
};

// The texts of the group with the id, in document order.
QList<SvgText> textsOfGroup(const QString& svg, const QString& group) {
  QList<SvgText> out;
  QXmlStreamReader xml(svg);
  int depth = 0, inside = -1;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      ++depth;
      if (xml.name() == QLatin1StringView("g") && xml.attributes().value("id") == group)
        inside = depth;
      if (inside > 0 && xml.name() == QLatin1StringView("text")) {
        const QXmlStreamAttributes a = xml.attributes();
        SvgText t{a.value("x").toDouble(), a.value("y").toDouble(),
                  a.value("font-size").toDouble(), QString()};
        t.text = xml.readElementText();
        --depth;
        out.append(t);
      }
    } else if (xml.isEndElement()) {
      if (depth == inside) inside = -1;
      --depth;
    }
  }
  return out;
}

// The bar view writes each lane's header once, beside the plot as the canvas does: every
// action of the lane named in it, no line over another, nothing over the bars.
TEST(ExportSvgRendered, BarViewLaneHeadersAreWrittenOnceAndReadable) {
  const Project p = laneLabelDoc();
  const QString svg = SvgWriter(ViewMode::bar, p, lightTokens).build();
  const QList<SvgText> texts = textsOfGroup(svg, QStringLiteral("labels"));
  const BarLayout layout(p, {1920, 1080});
  ASSERT_FALSE(texts.isEmpty());
  for (qsizetype i = 0; i < texts.size(); ++i) {
    // Inside the column left of the plot, as wide as the face the renderer picks here sets it.
    QFont font(QStringList{QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(static_cast<int>(std::lround(texts[i].size)));
    font.setWeight(QFont::DemiBold);
    const double width = QFontMetricsF(font).horizontalAdvance(texts[i].text);
    EXPECT_LE(texts[i].x + width, BarLayout::kPlotLeft)
        << texts[i].text.toStdString() << " runs into the plot";
    for (qsizetype j = 0; j < i; ++j) {
      EXPECT_GE(std::abs(texts[i].y - texts[j].y), std::min(texts[i].size, texts[j].size))
          << texts[i].text.toStdString() << " lies on " << texts[j].text.toStdString();
    }
  }
  for (const qint64 lane : layout.lanes()) {
    const double top = layout.yForLane(lane);
    const double bottom = top + layout.slotsOf(lane) * layout.pitch();
    QString header;
    for (const SvgText& t : texts) {
      if (t.y > top - 8 && t.y < bottom) header += t.text;
    }
    for (const Action& a : p.actions) {
      if (a.layer != lane) continue;
      EXPECT_TRUE(header.contains(a.id + QLatin1Char(' ') + a.name))
          << "lane " << lane << " header \"" << header.toStdString() << "\" lacks " << a.id.toStdString();
    }
  }
}

// Whether the predecessor lies above, in the same row or below, the arrow's head, drawn by
// rsvg-convert, stays off the first characters of the successor's label.
TEST(ExportSvgRendered, ArrowheadsStayOffTheBarLabels) {
  const Project p = laneLabelDoc();
  QString error;
  const QImage svg = QImage::fromData(
      outside_readers::rsvgPng(SvgWriter(ViewMode::bar, p, lightTokens).build(), 2, &error),
      "PNG");
  ASSERT_FALSE(svg.isNull()) << error.toStdString();
  const ExportFit fit = computeExportFit(p, ViewMode::bar);
  const BarLayout layout(p, {1920, 1080});
  const QColor arrow(QRgb(exportTokens(lightTokens).depFs));
  for (const char* id : {"A2", "B2", "C1"}) {
    const geom::Rect q = layout.rectFor(*p.actionById(QString::fromLatin1(id)));
    // The label's first two characters, 12 high, from 8 in from the bar's left end.
    int covered = 0;
    for (double x = q.left + 8; x <= q.left + 8 + 24; x += 0.5) {
      for (double y = q.center().y - 6; y <= q.center().y + 6; y += 0.5) {
        const QPointF pixel(2 * (x * fit.scale + fit.dx), 2 * (y * fit.scale + fit.dy));
        if (distance(paint_probe::at(svg, pixel), arrow) < 40) ++covered;
      }
    }
    EXPECT_EQ(covered, 0) << "the arrowhead lies on " << id << "'s label";
  }
}

}  // namespace

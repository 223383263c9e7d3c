// The architecture SVG as an outside renderer draws it: rsvg-convert accepts every diagram at its
// size, and where the SVG and the PNG export fill the same area (inside each kind of outline,
// on the bare sheet, where a hidden item would be) the colours agree. The showcase's exports are
// written beside the build for a look by eye.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "arch/arch_placement.h"
#include "export/arch_dxf.h"
#include "export/arch_svg.h"
#include "paint_probe.h"
#include "render/arch_png.h"
#include "support/arch_export_docs.h"
#include "support/outside_readers.h"

namespace {

using arch_export_docs::layer;
using arch_export_docs::shape;
using geom::Rect;
using paint_probe::distance;

TEST(ArchSvgRendered, RsvgConvertDrawsEveryDiagramAtItsSize) {
  for (const auto& [name, d] : arch_export_docs::all()) {
    // Fitted to what is drawn: the canonical file's point 1e20 away is left out.
    const Rect sheet = archDrawnBounds(d).inflate(40);
    const double w = std::max(sheet.width(), 200.0), h = std::max(sheet.height(), 160.0);
    const double zoom = std::min(1.0, 2000 / std::max(w, h));
    QString error;
    const QByteArray png = outside_readers::rsvgPng(buildArchSvg(lightTokens, d), zoom, &error);
    ASSERT_FALSE(png.isEmpty()) << name.toStdString() << ": " << error.toStdString();
    const QSize size = QImage::fromData(png, "PNG").size();
    EXPECT_NEAR(size.width(), w * zoom, 1) << name.toStdString();
    EXPECT_NEAR(size.height(), h * zoom, 1) << name.toStdString();
  }
}

struct Probe {
  const char* what;
  geom::Point world;
  bool painted = true;  // false: the bare sheet shows there
};

// One of each kind of filled outline, large, without labels, some opaque and some translucent,
// and one more on a hidden layer.
ArchDoc probeDoc(QList<Probe>& probes) {
  ArchDoc d;
  d.layers = {layer(QStringLiteral("L0"), QStringLiteral("默认图层"), 0xFF4CC9F0),
              layer(QStringLiteral("L1"), QStringLiteral("隐藏"), 0xFF34D399, false)};
  const ArchColor fills[] = {0xFFF472B6, 0x8034D399, 0xFF38BDF8, 0x40A78BFA};
  struct Kind {
    ArchShapeType type;
    const char* what;
    double fx, fy;  // the probe, as fractions of the box
  } kinds[] = {
      {ArchShapeType::rect, "a rectangle", 0.3, 0.5},
      {ArchShapeType::roundRect, "a rounded rectangle", 0.3, 0.5},
      {ArchShapeType::ellipse, "an ellipse", 0.3, 0.5},
      {ArchShapeType::circle, "a circle", 0.3, 0.5},
      {ArchShapeType::triangle, "a triangle", 0.5, 0.8},
      {ArchShapeType::diamond, "a diamond", 0.3, 0.5},
      {ArchShapeType::hexagon, "a hexagon", 0.3, 0.5},
      {ArchShapeType::cylinder, "a cylinder's lid", 0.5, 0.1},
      {ArchShapeType::cylinder, "a cylinder's body", 0.5, 0.7},
      {ArchShapeType::cloud, "a cloud", 0.42, 0.4},
      {ArchShapeType::server, "a server", 0.6, 0.12},
      {ArchShapeType::client, "a client's screen", 0.3, 0.3},
      {ArchShapeType::mobile, "a mobile", 0.5, 0.5},
      {ArchShapeType::firewall, "a firewall", 0.15, 0.17},
      {ArchShapeType::netSwitch, "a switch", 0.5, 0.2},
      {ArchShapeType::queue, "a queue", 0.85, 0.5},
  };
  int i = 0;
  for (const Kind& k : kinds) {
    const Rect r = Rect::fromLTWH(40 + (i % 4) * 260, 40 + (i / 4) * 190, 200, 150);
    ArchShape s = shape(QStringLiteral("S%1").arg(i + 1), k.type, r);
    s.fill = fills[i % 4];
    s.stroke = 0xFF1B2740;
    s.radius = 20;
    d.shapes.append(s);
    probes.append({k.what, {r.left + k.fx * r.width(), r.top + k.fy * r.height()}});
    ++i;
  }
  ArchShape hidden = shape(QStringLiteral("S99"), ArchShapeType::rect,
                           Rect::fromLTWH(245, 195, 50, 30), QStringLiteral("L1"));
  hidden.fill = 0xFFFF0000;
  d.shapes.append(hidden);
  probes.append({"a box on a hidden layer", {270, 210}, false});
  probes.append({"the sheet between the shapes", {530, 210}, false});
  return d;
}

TEST(ArchSvgRendered, FilledAreasMatchThePngExport) {
  QList<Probe> probes;
  const ArchDoc d = probeDoc(probes);
  const ArchExportPage page(lightTokens, d, QStringLiteral("x"));
  const ExportFit fit = page.fit();
  const QImage png = renderArchImage(lightTokens, d, QStringLiteral("x"));
  // At twice the page's scale a world unit covers as many pixels in both.
  QString error;
  const QImage svg = QImage::fromData(
      outside_readers::rsvgPng(buildArchSvg(lightTokens, d), 2 * fit.scale, &error), "PNG");
  ASSERT_FALSE(svg.isNull()) << error.toStdString();
  const Rect sheet = d.contentBounds().inflate(40);
  for (const Probe& probe : probes) {
    const QPointF inPng(2 * (probe.world.x * fit.scale + fit.dx),
                        2 * (probe.world.y * fit.scale + fit.dy));
    const QPointF inSvg(2 * fit.scale * (probe.world.x - sheet.left),
                        2 * fit.scale * (probe.world.y - sheet.top));
    const QColor a = paint_probe::at(png, inPng), b = paint_probe::at(svg, inSvg);
    EXPECT_LE(distance(a, b), 4) << probe.what << ": PNG " << a.name().toStdString() << ", SVG "
                                 << b.name().toStdString();
    EXPECT_EQ(distance(a, Qt::white) > 10, probe.painted) << probe.what;
  }
}

// The showcase's four exports beside the build, to be looked at.
TEST(ArchSvgRendered, TheShowcasesExportsAreWrittenForALook) {
  const ArchDoc d = arch_export_docs::fixture("showcase.arch.json");
  const QString dir = QStringLiteral(VELQUOR_BUILD_DIR "/screenshots");
  QDir().mkpath(dir);
  const QString svg = buildArchSvg(lightTokens, d);
  const auto write = [&](const QString& file, const QByteArray& bytes) {
    QFile f(dir + QLatin1Char('/') + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  write(QStringLiteral("arch_export.svg"), svg.toUtf8());
  write(QStringLiteral("arch_export.dxf"), buildArchDxf(d).toUtf8());
  write(QStringLiteral("arch_export.png"),
        renderArchPng(lightTokens, d, QStringLiteral("电商平台")).result());
  QString error;
  const QByteArray rendered = outside_readers::rsvgPng(svg, 2, &error);
  ASSERT_FALSE(rendered.isEmpty()) << error.toStdString();
  write(QStringLiteral("arch_export_svg.png"), rendered);
}

}  // namespace

// The architecture PNG export: always the 3840 × 2160 page whatever the document's view or the
// theme; its title, subtitle and footer with the whole document's counts; the drawing where the
// fit puts it, without grid dots or hidden layers; the bytes arriving through the future.
#include "render/arch_png.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "paint_probe.h"
#include "support/arch_export_docs.h"

namespace {

using arch_export_docs::layer;
using arch_export_docs::shape;
using namespace paint_probe;

// An opaque pink box on the visible layer, a green one on the hidden layer, ink and a connector.
ArchDoc probeDoc() {
  ArchDoc d;
  d.layers = {layer(QStringLiteral("L0"), QStringLiteral("默认图层"), 0xFF4CC9F0),
              layer(QStringLiteral("L1"), QStringLiteral("隐藏"), 0xFF34D399, false)};
  ArchShape pink =
      shape(QStringLiteral("S1"), ArchShapeType::rect, geom::Rect::fromLTWH(100, 100, 300, 200));
  pink.fill = 0xFFF472B6;
  ArchShape green = shape(QStringLiteral("S2"), ArchShapeType::rect,
                          geom::Rect::fromLTWH(500, 100, 300, 200), QStringLiteral("L1"));
  green.fill = 0xFF34D399;
  d.shapes = {pink, green};
  ArchStroke ink;
  ink.id = QStringLiteral("K1");
  ink.pts = {{100, 400}, {300, 420}};
  d.strokes = {ink};
  ArchConnector c;
  c.id = QStringLiteral("C1");
  c.from = {100, 500};
  c.to = {400, 500};
  c.layerId = QStringLiteral("L1");
  d.connectors = {c};
  return d;
}

QPointF pixelOf(const ExportFit& fit, geom::Point world) {
  return {2 * (world.x * fit.scale + fit.dx), 2 * (world.y * fit.scale + fit.dy)};
}

TEST(ArchPng, ThePageIsAlways3840By2160WhateverTheViewAndTheTheme) {
  const ArchDoc d = arch_export_docs::fixture("showcase.arch.json");
  const QByteArray png = renderArchPng(lightTokens, d, QStringLiteral("商城")).result();
  ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
  const QImage read = QImage::fromData(png, "PNG");
  EXPECT_EQ(read.size(), QSize(3840, 2160));
  const QImage page = renderArchImage(lightTokens, d, QStringLiteral("商城"));
  EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), page) << "the file holds the page itself";

  ArchDoc moved = d;
  moved.zoom = 3.5;
  moved.panX = 700;
  moved.panY = -260;
  moved.gridSize = 40;
  EXPECT_EQ(renderArchImage(lightTokens, moved, QStringLiteral("商城")), page);
  EXPECT_EQ(renderArchImage(darkTokens, d, QStringLiteral("商城")), page)
      << "a dark theme gives the same white page";
  EXPECT_EQ(page.pixelColor(4, 4), QColor(Qt::white));
  EXPECT_EQ(page.pixelColor(3835, 2155), QColor(Qt::white));
}

TEST(ArchPng, TitleSubtitleAndFooterWithTheWholeDocumentsCounts) {
  struct Case {
    ArchDoc doc;
    QString footer;
  } cases[] = {
      {ArchDoc{}, QStringLiteral("ZQV岚朴 · 架构图设计 · 方案 A · 元件 0 · 连线 0 · 墨迹 0")},
      // The hidden layer's box and connector are counted though not drawn.
      {probeDoc(), QStringLiteral("ZQV岚朴 · 架构图设计 · 方案 A · 元件 2 · 连线 1 · 墨迹 1")},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    const ArchExportPage page(darkTokens, c.doc, QStringLiteral("方案 A"));
    record(device, [&](QPainter& painter) { page.paint(painter); });
    const struct {
      QString text;
      double y, size;
      QFont::Weight weight;
      quint32 colour;
    } lines[] = {
        {QStringLiteral("架构图设计"), 36, 34, QFont::Bold, lightTokens.text},
        {QStringLiteral("ZQV岚朴 · Velquor · 手绘识别架构图"), 88, 16, QFont::Normal,
         lightTokens.textMuted},
        {c.footer, 1042, 15, QFont::Normal, lightTokens.textMuted},
    };
    for (const auto& line : lines) {
      const DrawnText* t = device.find(line.text);
      ASSERT_NE(t, nullptr) << line.text.toStdString() << " among "
                            << device.strings().join(QStringLiteral(" | ")).toStdString();
      EXPECT_NEAR(t->left(), 48, 0.5) << line.text.toStdString();
      EXPECT_NEAR(t->centre().y(), line.y, 0.5) << line.text.toStdString();
      EXPECT_NEAR(t->pixelSize(), line.size, 0.01) << line.text.toStdString();
      EXPECT_EQ(t->font.weight(), line.weight) << line.text.toStdString();
      EXPECT_EQ(t->color, toQColor(line.colour)) << "dark text on the white page";
    }
    EXPECT_EQ(device.find(QStringLiteral("看不见")), nullptr);
  }
}

TEST(ArchPng, TheDrawingLiesWhereTheFitPutsItWithoutGridOrHiddenLayers) {
  const ArchDoc d = probeDoc();
  const QImage image = renderArchImage(lightTokens, d, QStringLiteral("x"));
  const ExportFit fit = ArchExportPage(lightTokens, d, QStringLiteral("x")).fit();
  EXPECT_DOUBLE_EQ(fit.scale, _contentFit(d.contentBounds().inflate(40)).scale);
  EXPECT_LE(distance(at(image, pixelOf(fit, {250, 200})), QColor(0xF4, 0x72, 0xB6)), 3);
  EXPECT_EQ(at(image, pixelOf(fit, {650, 200})), QColor(Qt::white)) << "the hidden layer's box";
  EXPECT_EQ(at(image, pixelOf(fit, {250, 500})), QColor(Qt::white)) << "the hidden connector";
  // Grid points of the document's grid, away from the items and the sheet's frame.
  for (const geom::Point p : {geom::Point{460, 360}, geom::Point{600, 400}, geom::Point{700, 500}})
    EXPECT_EQ(at(image, pixelOf(fit, p)), QColor(Qt::white)) << p.x << ", " << p.y;
  // The ink is drawn in its own colour.
  EXPECT_LE(distance(at(image, pixelOf(fit, {200, 410})), toQColor(0xFF4CC9F0)), 40);
}

TEST(ArchPng, TheBytesReachTheUiThreadThroughItsEventLoopWhileTheDocumentMovesOn) {
  ArchDoc d = probeDoc();
  const QImage before = renderArchImage(lightTokens, d, QStringLiteral("x"));
  QObject context;
  QEventLoop loop;
  QThread* ranOn = nullptr;
  QByteArray bytes;
  renderArchPng(lightTokens, d, QStringLiteral("x")).then(&context, [&](const QByteArray& png) {
    ranOn = QThread::currentThread();
    bytes = png;
    loop.quit();
  });
  d = ArchDoc{};                                         // the caller's document changes meanwhile
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);  // only a broken future gets here
  loop.exec();
  EXPECT_EQ(ranOn, QThread::currentThread());
  EXPECT_EQ(QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_RGB32), before);
}

}  // namespace

namespace {

// The pixels of the page that are not white, away from the drawing's target and from the
// title, the subtitle and the footer; at most `limit` of them, as "x,y".
QStringList marksOutsideTheDrawing(const QImage& image, int limit = 5) {
  const QRectF target(48, 128, 1824, 888);
  const QRectF heading(40, 20, 700, 100);
  const QRectF footer(40, 1030, 1400, 40);
  QStringList marks;
  for (int y = 0; y < image.height(); y += 2) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); x += 2) {
      const QPointF page(x / 2.0, y / 2.0);
      if (target.contains(page) || heading.contains(page) || footer.contains(page)) continue;
      if ((row[x] & 0xFFFFFF) != 0xFFFFFF && marks.size() < limit)
        marks.append(QStringLiteral("%1,%2").arg(page.x()).arg(page.y()));
    }
  }
  return marks;
}

}  // namespace

// The exported page is the drawing alone: neither the screen's rulers, painted along the edges
// of a canvas shifted by the fit, nor the sheet's frame run across the margins, the title or
// the footer, wherever the drawing lies on the sheet and however large it is.
TEST(ArchPng, NoRulerOrSheetFrameCrossesThePage) {
  const auto single = [](geom::Rect r) {
    ArchShape s = shape(QStringLiteral("S1"), ArchShapeType::rect, r);
    s.fill = 0xFFF472B6;
    ArchDoc d;
    d.layers = {layer(QStringLiteral("L0"), QStringLiteral("默认图层"), 0xFF4CC9F0)};
    d.shapes = {s};
    return d;
  };
  const std::pair<const char*, ArchDoc> docs[] = {
      {"the probe diagram", probeDoc()},
      {"a small box near the sheet's corner", single(geom::Rect::fromLTWH(10, 10, 80, 40))},
      {"a box at the sheet's far corner", single(geom::Rect::fromLTWH(1000, 700, 150, 100))},
      {"a wide band across the sheet", single(geom::Rect::fromLTWH(-200, 300, 1600, 60))},
      {"the empty document", ArchDoc{}},
  };
  for (const auto& [what, d] : docs) {
    const QImage image = renderArchImage(lightTokens, d, QStringLiteral("商城"));
    EXPECT_EQ(marksOutsideTheDrawing(image).join(QLatin1Char(' ')).toStdString(), "") << what;
  }
}

// The timing-chart PNG export: always the 3840 × 2160 page whatever the view's zoom, pan, theme or
// selection; its texts; the critical path marked; the result arriving through the future; and the
// PNG writer's bytes reading back as the very pixels.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include "core/layout_docs.h"
#include "export/export_fit.h"
#include "layout/bar_layout.h"
#include "paint_probe.h"
#include "render/export_renderer.h"
#include "render/raster/png_encode.h"
#include "state/critical_path.h"
#include "util/app_error.h"

namespace {

using layout_docs::act;
using layout_docs::doc;
using namespace paint_probe;

// The tests follow the export through its stages: the page's recorded texts, the rendered image,
// and the PNG bytes delivered by a future. This helper sets the view on its own copy of a project,
// and imageOf renders such a project at once, giving the reference that zoomed, selected,
// dark-themed and decoded variants are compared with. The last tests call the encoders directly,
// with an empty image and with generated pixels.
Project inView(Project p, ViewMode mode) {
  p.viewState.mode = mode;
  return p;
}

// With the defaults nothing is critical, so a test that wants the critical path drawn must pass
// both sets itself.
QImage imageOf(const Project& p, const Tokens& tokens = lightTokens, const IdSet& ids = {},
               const IdSet& deps = {}) {
  return renderExportImage(ids, deps, p, tokens);
}

TEST(ExportPng, ThePageIsAlways3840By2160WhateverTheViewsZoomAndPan) {
  for (ViewMode mode : {ViewMode::bar, ViewMode::circular, ViewMode::flow}) {
    const Project p = inView(Project::demo(), mode);
    const CriticalPath critical = criticalPath(p.actions);
    // result() blocks until the bytes are ready, so no event loop is needed here.
    const QByteArray png =
        renderExportPng(critical.criticalIds, critical.criticalDeps, p, lightTokens).result();
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n")) << int(mode);
    const QImage read = QImage::fromData(png, "PNG");
    EXPECT_EQ(read.size(), QSize(3840, 2160)) << int(mode);

    Project zoomed = p;
    zoomed.viewState.zoom = 3.5;
    zoomed.viewState.panX = 700;
    zoomed.viewState.panY = -260;
    // Both sides get the same critical sets, which leaves zoom and pan as the only difference.
    EXPECT_EQ(imageOf(zoomed, lightTokens, critical.criticalIds, critical.criticalDeps),
              imageOf(p, lightTokens, critical.criticalIds, critical.criticalDeps))
        << int(mode);
    // QImage equality also compares the pixel format, and the PNG reader chooses its own, so the
    // decoded image is brought to RGB32 first.
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32),
              imageOf(p, lightTokens, critical.criticalIds, critical.criticalDeps))
        << "the file holds the page itself";
  }
}

TEST(ExportPng, TheSelectionIsNeverDrawnAndADarkThemeGivesTheLightPage) {
  for (ViewMode mode : {ViewMode::bar, ViewMode::circular, ViewMode::flow}) {
    const Project p = inView(Project::demo(), mode);
    Project selected = p;
    // Picks the first and third actions, so the demo project must keep at least three.
    selected.viewState.selectedIds = {p.actions.at(0).id, p.actions.at(2).id};
    const QImage light = imageOf(p);
    EXPECT_EQ(imageOf(selected), light) << int(mode);
    EXPECT_EQ(imageOf(p, darkTokens), light) << int(mode);
    EXPECT_EQ(light.pixelColor(4, 4), QColor(Qt::white));
    // The mirror of the pixel above: 3839 - 4 = 3835 and 2159 - 4 = 2155.
    EXPECT_EQ(light.pixelColor(3835, 2155), QColor(Qt::white));
  }
}

TEST(ExportPng, TitleSubtitleAndLegendStandWhereThePageSays) {
  Project p = Project::demo();
  // 1500 ms shown in seconds with precision -1 must give the "1.500 s" at the end of the legend
  // below.
  p.cycle.durationMs = 1500;
  p.units.timeUnit = TimeUnit::s;
  p.units.precision = -1;
  const QString key = QStringLiteral("（绿色实线 FS 严格顺序 / 琥珀虚线 SS 并行重叠）");
  struct Case {
    ViewMode mode;
    QString title;
    QString subtitle;
  } cases[] = {{ViewMode::bar, QStringLiteral("条形时序视图"), key},
               {ViewMode::circular, QStringLiteral("圆周时序视图"), key},
               {ViewMode::flow, QStringLiteral("流程图视图"), QString()}};
  for (const Case& c : cases) {
    const Project shown = inView(p, c.mode);
    RecordingDevice device;
    const IdSet none;
    // Dark tokens go in while the colour checks below expect light ones, so the page has to
    // replace the palette itself.
    const ExportPage page(none, none, shown, darkTokens);
    // Positions are recorded in page units, 1920 × 1080, which is half the image's pixels along
    // each axis.
    record(device, [&](QPainter& painter) { page.paint(painter); });
    const DrawnText* title = device.find(c.title);
    ASSERT_NE(title, nullptr) << c.title.toStdString();
    EXPECT_NEAR(title->left(), 48, kTextTol);
    EXPECT_NEAR(title->centre().y(), 36, 0.5);
    EXPECT_NEAR(title->pixelSize(), 34, 0.01);
    EXPECT_EQ(title->font.weight(), QFont::Bold);
    EXPECT_EQ(title->color, toQColor(lightTokens.text)) << "dark text on the white page";
    const QStringList families = title->font.families();
    // The CJK face must stand directly before the generic family. If neither were listed, the
    // sides would be 0 and -1 and the check would still fail.
    EXPECT_EQ(families.indexOf(QStringLiteral("Noto Sans CJK SC")) + 1,
              families.indexOf(QStringLiteral("sans-serif")));

    bool subtitleLine = false;
    for (const DrawnText& t : device.texts()) {
      // The line is sought by position, not by text, so that anything drawn there in the
      // flowchart, which should have no subtitle, is caught too. The limit on the left edge keeps
      // out chart texts at the same height.
      if (std::abs(t.centre().y() - 88) < 1 && t.left() < 60) {
        subtitleLine = true;
        EXPECT_EQ(t.text, c.subtitle);
        EXPECT_NEAR(t.pixelSize(), 16, 0.01);
        EXPECT_EQ(t.color, toQColor(lightTokens.textMuted));
      }
    }
    EXPECT_EQ(subtitleLine, !c.subtitle.isEmpty()) << "the flowchart's subtitle line is empty";

    const DrawnText* legend = device.find(exportLegend(shown));
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(legend->text.endsWith(QStringLiteral("1.500 s = 360°")));
    EXPECT_NEAR(legend->left(), 48, kTextTol);
    EXPECT_NEAR(legend->centre().y(), 1042, 0.5);
    EXPECT_NEAR(legend->pixelSize(), 15, 0.01);
  }
}

TEST(ExportPng, OnlyThePngMarksTheCriticalPath) {
  Tokens tokens = lightTokens;
  // Opaque magenta, so that the outline can be told from the bar's own colours by distance alone.
  tokens.critical = 0xFFFF00FF;
  const Project p = doc({act("A", 30, 120, 0), act("B", 200, 90, 1)});
  const BarLayout layout(p, {1920, 1080});
  const ExportFit fit = computeExportFit(p, ViewMode::bar);
  const geom::Rect r = layout.rectFor(p.actions.at(0));
  // The middle of the bar's top edge, where the critical outline runs.
  const QPointF edge(2 * ((r.left + r.right) / 2 * fit.scale + fit.dx),
                     2 * (r.top * fit.scale + fit.dy));
  const QColor marked = at(imageOf(p, tokens, IdSet{QStringLiteral("A")}), edge);
  // The same project and tokens without the critical id, so the magenta can only come from the set
  // passed in.
  const QColor plain = at(imageOf(p, tokens), edge);
  EXPECT_LE(distance(marked, QColor(0xFF, 0x00, 0xFF)), 40) << marked.name().toStdString();
  EXPECT_GT(distance(plain, QColor(0xFF, 0x00, 0xFF)), 100) << plain.name().toStdString();
}

TEST(ExportPng, TheDocumentMayChangeWhileTheBytesAreMade) {
  Project p = inView(Project::demo(), ViewMode::circular);
  const QImage before = imageOf(p);
  const IdSet none;
  // The call returns while the work may still be running. The reassignment below must not reach
  // it, so the export may not read the caller's project afterwards.
  QFuture<QByteArray> future = renderExportPng(none, none, p, lightTokens);
  p = inView(doc({act("Z", 0, 300, 4)}), ViewMode::bar);  // the caller's document moves on
  EXPECT_EQ(QImage::fromData(future.result(), "PNG").convertToFormat(QImage::Format_RGB32), before);
}

TEST(ExportPng, TheBytesReachTheUiThreadThroughItsEventLoop) {
  // As the shell takes them: a continuation on an object of the UI thread.
  const Project p = Project::demo();
  const IdSet none;
  // The context belongs to this thread, so the continuation is queued to this thread's event loop
  // and runs only once exec() is processing events.
  QObject context;
  QEventLoop loop;
  QThread* ranOn = nullptr;
  QByteArray bytes;
  renderExportPng(none, none, p, lightTokens).then(&context, [&](const QByteArray& png) {
    ranOn = QThread::currentThread();
    bytes = png;
    loop.quit();
  });
  // After two minutes the loop ends with ranOn still null, so a lost result fails the checks below
  // instead of hanging the run.
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);  // only a broken future gets here
  loop.exec();
  EXPECT_EQ(ranOn, QThread::currentThread());
  EXPECT_EQ(QImage::fromData(bytes, "PNG").size(), QSize(3840, 2160));
}

TEST(ExportPng, AnImageThatCannotBeEncodedIsAnError) {
  // The two levels report failure differently: the export function throws, while the raw writer
  // returns empty bytes that its caller has to check.
  EXPECT_THROW(encodeExportPng(QImage()), AppError);
  EXPECT_TRUE(render::encodeOpaquePng(QImage()).isEmpty());
}

TEST(PngWriter, BytesReadBackAsTheSamePixels) {
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  QRandomGenerator rng(7);
  // Sizes below, at and across the writer's blocks of rows, and one of a single pixel.
  for (const QSize size : {QSize(1, 1), QSize(5, 64), QSize(37, 65), QSize(300, 211)}) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
      // Cells are 9 wide and 7 high, and those whose column and row numbers add up to a multiple
      // of 3 are white: x 0 to 8 in the top row is white, x 9 to 26 is noise, and x 27 is white
      // again.
      for (int x = 0; x < size.width(); ++x) {
        // Flat stretches like a chart's and noise that does not compress.
        const quint32 c = (x / 9 + y / 7) % 3 == 0 ? 0xFFFFFFFFu : 0xFF000000u | rng.generate();
        image.setPixel(x, y, c);
      }
    }
    const QByteArray png = render::encodeOpaquePng(image);
    const QImage read = QImage::fromData(png, "PNG");
    ASSERT_FALSE(read.isNull()) << size.width() << "x" << size.height();
    EXPECT_FALSE(read.hasAlphaChannel());
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), image)
        << size.width() << "x" << size.height();
  }
  // Another format is converted first.
  QImage gray(40, 100, QImage::Format_Grayscale8);
  // A single gray level must come back as equal red, green and blue. The pixel read is in the last
  // of the 100 rows, so the conversion has to cover the full height.
  gray.fill(0x80);
  EXPECT_EQ(QImage::fromData(render::encodeOpaquePng(gray), "PNG").pixelColor(20, 99),
            QColor(0x80, 0x80, 0x80));
}

}  // namespace

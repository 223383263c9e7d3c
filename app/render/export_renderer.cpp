// The timing-chart PNG export: the page painted in strips, then encoded off the UI thread; see
// export_renderer.h.
#include "render/export_renderer.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "export/export_fit.h"
#include "render/bar_painter.h"
#include "render/circular_painter.h"
#include "render/colors.h"
#include "render/flow_painter.h"
#include "render/paint_util.h"
#include "render/raster/png_encode.h"
#include "render/raster/strip_paint.h"
#include "util/app_error.h"
#include "util/one_thread_pool.h"
#include "util/tsan_hand_off.h"

namespace {

constexpr int kPixelScale = 2;
const QSizeF kPage(exportpage::kWidth, exportpage::kHeight);

}  // namespace

// The chart of one view, made once and painted by every strip of the page.
class ExportChart {
 public:
  ExportChart(const Project& project, const Tokens& palette, const IdSet& criticalIds,
              const IdSet& criticalDeps, const IdSet& none) {
    switch (project.viewState.mode) {
      case ViewMode::bar:
        bar_.emplace(project, palette, criticalIds, criticalDeps, none);
        break;
      case ViewMode::flow:
        flow_.emplace(project, palette, criticalIds, criticalDeps, none);
        break;
      case ViewMode::circular:
        circular_.emplace(project, palette, criticalIds, criticalDeps, none);
        break;
    }
  }

  void share(QPaintDevice* device) const {
    if (bar_) bar_->share(kPage, device);
    if (circular_) circular_->share(kPage);
  }
  void prepare() const {
    if (bar_) bar_->prepare();
    if (circular_) circular_->prepare();
  }
  void paint(QPainter& painter) const {
    if (bar_) bar_->paint(painter, kPage);
    if (circular_) circular_->paint(painter, kPage);
    if (flow_) flow_->paint(painter, kPage);
  }

 private:
  std::optional<BarPainter> bar_;
  std::optional<CircularPainter> circular_;
  std::optional<FlowchartPainter> flow_;
};

QStringList exportFontFamilies() {
  return {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
          QStringLiteral("Noto Sans SC"), QStringLiteral("Noto Sans CJK SC"),
          QStringLiteral("sans-serif")};
}

void _text(QPainter& painter, const QString& text, QPointF pos, quint32 colour, int weight,
           double size) {
  render::drawFirstText();
  QFont font;
  font.setFamilies(exportFontFamilies());
  // Point sizes take fractions; at the device's dpi they give the logical pixel size asked for.
  const int dpi = painter.device() != nullptr ? painter.device()->logicalDpiY() : 96;
  font.setPointSizeF(size * 72.0 / (dpi > 0 ? dpi : 96));
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setHintingPreference(QFont::PreferNoHinting);
  const QFontMetricsF metrics(font, painter.device());
  const double top = pos.y() - metrics.height() / 2;
  painter.save();
  painter.setFont(font);
  painter.setPen(toQColor(colour));
  painter.drawText(QPointF(pos.x(), top + metrics.ascent()), render::shownText(text));
  painter.restore();
}

ExportPage::ExportPage(const IdSet& criticalIds, const IdSet& criticalDeps, const Project& project,
                       const Tokens& tokens)
    : project_(project),
      palette_(exportTokens(tokens)),
      fit_(computeExportFit(project, project.viewState.mode)),
      chart_(std::make_unique<ExportChart>(project, palette_, criticalIds, criticalDeps, none_)) {}

ExportPage::~ExportPage() = default;

void ExportPage::share(QPaintDevice* device) const { chart_->share(device); }

void ExportPage::prepare() const { chart_->prepare(); }

void ExportPage::paint(QPainter& painter) const {
  const ViewMode mode = project_.viewState.mode;
  const double left = exportpage::kTextLeft;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(QRectF(QPointF(0, 0), kPage), toQColor(palette_.background));
  _text(painter, exportpage::title(mode), {left, 36}, palette_.text, 700, 34);
  _text(painter, exportpage::subtitle(mode), {left, 88}, palette_.textMuted, 400, 16);
  // The view's own zoom and pan stay on screen: the page shows the whole chart.
  painter.save();
  painter.translate(fit_.dx, fit_.dy);
  painter.scale(fit_.scale, fit_.scale);
  chart_->paint(painter);
  painter.restore();
  _text(painter, exportLegend(project_), {left, 1042}, palette_.textMuted, 400, 15);
  painter.restore();
}

QImage renderExportImage(const IdSet& criticalIds, const IdSet& criticalDeps,
                         const Project& project, const Tokens& tokens) {
  // The page is opaque, so the image needs no alpha: it encodes as RGB, a quarter smaller.
  QImage image(static_cast<int>(exportpage::kWidth) * kPixelScale,
               static_cast<int>(exportpage::kHeight) * kPixelScale, QImage::Format_RGB32);
  if (image.isNull()) throw AppError(QStringLiteral("导出图片失败：内存不足，无法创建图像"));
  const ExportPage page(criticalIds, criticalDeps, project, tokens);
  page.share(&image);
  // Each strip paints on its own thread; it only reads the page and what the page reads.
  struct Strips final : render::FramePainter {
    const ExportPage& page;
    explicit Strips(const ExportPage& p) : page(p) {}
    void prepare() const override { page.prepare(); }
    void paint(QPainter& painter, const QRectF&) const override {
      painter.scale(kPixelScale, kPixelScale);
      page.paint(painter);
    }
  };
  render::paintFrame(image, Strips(page));
  return image;
}

QByteArray encodeExportPng(const QImage& image) {
  QByteArray bytes = render::encodeOpaquePng(image);
  if (bytes.isEmpty()) throw AppError(QStringLiteral("导出图片失败：PNG 编码出错"));
  return bytes;
}

namespace {

// One thread for the renderings; the strips each paints are shared out over the painting threads
// as they are from the UI thread.
QThreadPool& exportThreads() {
  static QThreadPool* pool = util::newOneThreadPool();
  return *pool;
}

// Another for the text exports, so that none waits behind a picture being rendered.
QThreadPool& textExportThreads() {
  static QThreadPool* pool = util::newOneThreadPool();
  return *pool;
}

// Raised by a progress report of a cancelled rendering; ends it without a result.
struct RenderingCancelled {};

}  // namespace

QFuture<QByteArray> encodeExportPngLater(std::function<QImage(const ExportProgress&)> paint) {
  auto promise = std::make_shared<QPromise<QByteArray>>();
  QFuture<QByteArray> future = promise->future();
  promise->setProgressRange(0, 100);
  promise->start();
  util::startHandedOver(exportThreads(), [promise, paint = std::move(paint)] {
    const ExportProgress report = [&promise](int percent) {
      if (promise->isCanceled()) throw RenderingCancelled{};
      promise->setProgressValue(std::clamp(percent, 0, 90));
    };
    try {
      const QImage image = paint(report);
      report(90);
      QByteArray bytes = encodeExportPng(image);
      promise->setProgressValue(100);
      promise->addResult(std::move(bytes));
    } catch (const RenderingCancelled&) {
      // Nothing to report: whoever cancelled no longer waits for it.
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

QFuture<QByteArray> buildExportLater(std::function<QByteArray()> build) {
  auto promise = std::make_shared<QPromise<QByteArray>>();
  QFuture<QByteArray> future = promise->future();
  promise->start();
  util::startHandedOver(textExportThreads(), [promise, build = std::move(build)] {
    try {
      promise->addResult(build());
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

void waitForExportRenderings() {
  exportThreads().waitForDone();
  textExportThreads().waitForDone();
}

QFuture<QByteArray> renderExportPng(const IdSet& criticalIds, const IdSet& criticalDeps,
                                    const Project& project, const Tokens& tokens) {
  return encodeExportPngLater(
      [criticalIds, criticalDeps, project, tokens](const ExportProgress& progress) {
        progress(0);
        return renderExportImage(criticalIds, criticalDeps, project, tokens);
      });
}

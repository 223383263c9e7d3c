// The architecture PNG export: the page painted in bands of strips by the architecture painter
// and encoded, all off the UI thread; see arch_png.h.
#include "render/arch_png.h"

#include <QPainter>
#include <exception>
#include <memory>

#include "arch/arch_placement.h"
#include "export/export_fit.h"
#include "render/arch_painter.h"
#include "render/colors.h"
#include "render/export_renderer.h"
#include "render/raster/strip_paint.h"
#include "util/app_error.h"

namespace {

constexpr int kPixelScale = 2;
const QSizeF kPage(exportpage::kWidth, exportpage::kHeight);

}  // namespace

QString archExportFooter(const ArchDoc& doc, const QString& name) {
  return QStringLiteral("ZQV岚朴 · 架构图设计 · ") + name + QStringLiteral(" · 元件 ") +
         QString::number(doc.shapes.size()) + QStringLiteral(" · 连线 ") +
         QString::number(doc.connectors.size()) + QStringLiteral(" · 墨迹 ") +
         QString::number(doc.strokes.size());
}

ArchExportPage::ArchExportPage(const Tokens& tokens, const ArchDoc& doc, const QString& name)
    : palette_(exportTokens(tokens)),
      fit_(_contentFit(archDrawnBounds(doc).inflate(40))),
      footer_(archExportFooter(doc, name)),
      // The page shows the whole drawing at its own scale: the view's zoom, pan and grid stay
      // on screen, and a grid size of 0 leaves the dots out. The rulers and the sheet's frame
      // are the screen's too: painted for a canvas shifted by the fit, the rulers' bands ran
      // across the title, the footer and the drawing, and the frame's edges on through the
      // title and the footer wherever the drawing lies near them.
      painter_(std::make_unique<ArchPainter>(
          doc.copyWith({.zoom = fit_.scale, .panX = 0, .panY = 0, .gridSize = 0}), palette_,
          ArchPainterInputs{.showRulers = false, .showSheet = false})) {}

ArchExportPage::~ArchExportPage() = default;

void ArchExportPage::prepare() const { painter_->prepare(); }

void ArchExportPage::paint(QPainter& p) const {
  const double left = exportpage::kTextLeft;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.fillRect(QRectF(QPointF(0, 0), kPage), Qt::white);
  p.save();
  p.translate(fit_.dx, fit_.dy);
  painter_->paint(p, kPage);
  p.restore();
  // The texts go over the drawing, which may be wider than the target at the smallest scale.
  _text(p, QStringLiteral("架构图设计"), {left, 36}, palette_.text, 700, 34);
  _text(p, QStringLiteral("ZQV岚朴 · Velquor · 手绘识别架构图"), {left, 88}, palette_.textMuted,
        400, 16);
  _text(p, footer_, {left, 1042}, palette_.textMuted, 400, 15);
  p.restore();
}

QImage renderArchImage(const Tokens& tokens, const ArchDoc& doc, const QString& name,
                       const ExportProgress& progress) {
  // The page is opaque, so the image needs no alpha: it encodes as RGB, a quarter smaller.
  QImage image(static_cast<int>(exportpage::kWidth) * kPixelScale,
               static_cast<int>(exportpage::kHeight) * kPixelScale, QImage::Format_RGB32);
  if (image.isNull()) throw AppError(QStringLiteral("导出图片失败：内存不足，无法创建图像"));
  const ArchExportPage page(tokens, doc, name);
  page.prepare();
  if (progress) progress(10);
  // Painted in bands from the top, each spread over the pool in strips, so that the rendering
  // can tell how far it is and stop between bands. Each band is an image over the same pixels.
  constexpr int kBands = 8;
  uchar* pixels = image.bits();
  const int height = image.height();
  for (int b = 0; b < kBands; ++b) {
    const int top = height * b / kBands;
    const int rows = height * (b + 1) / kBands - top;
    QImage band(pixels + static_cast<qsizetype>(top) * image.bytesPerLine(), image.width(), rows,
                image.bytesPerLine(), image.format());
    // Each strip runs this on its own thread; it only reads the page.
    render::paintInStrips(band, [&](QPainter& p) {
      p.translate(0, -top);
      p.scale(kPixelScale, kPixelScale);
      page.paint(p);
    });
    if (progress) progress(10 + 80 * (b + 1) / kBands);
  }
  return image;
}

QFuture<QByteArray> renderArchPng(const Tokens& tokens, const ArchDoc& doc, const QString& name) {
  // Copies: the document is a value whose lists are shared, so this costs nothing here.
  return encodeExportPngLater([tokens, doc, name](const ExportProgress& progress) {
    return renderArchImage(tokens, doc, name, progress);
  });
}

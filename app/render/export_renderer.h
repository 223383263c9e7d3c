// The timing-chart PNG export (3840 × 2160 pixels of the 1920 × 1080 export page) and `_text`,
// the one-line page text of the picture exports.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "export/export_fit.h"
#include "model/models.h"
#include "theme/tokens.h"
#include "util/id_set.h"

class QPainter;

// The families of the page texts. Noto Sans CJK SC is the face that ships with the program where
// none of the others is installed; after the generic family it would never be used.
QStringList exportFontFamilies();

// One line of text in the page's font, without a width limit: its left edge at pos.x and the
// middle of its laid-out height at pos.y. `size` is in the painter's logical pixels.
void _text(QPainter& painter, const QString& text, QPointF pos, quint32 colour, int weight,
           double size);

class ExportChart;

// The page of one export in logical units (1920 × 1080): background, title, subtitle, the chart
// of the document's current view fitted into the target rectangle, and the legend. It keeps
// references to what it is given; they must outlive it.
class ExportPage {
 public:
  ExportPage(const IdSet& criticalIds, const IdSet& criticalDeps, const Project& project,
             const Tokens& tokens);
  ~ExportPage();
  ExportPage(const ExportPage&) = delete;
  ExportPage& operator=(const ExportPage&) = delete;

  // The export palette, exportTokens of the set given.
  const Tokens& palette() const { return palette_; }
  // For a page painted in strips: the work they share, see BarPainter::share.
  void share(QPaintDevice* device) const;
  void prepare() const;
  // Draws the page in the painter's current coordinates; may run on several threads at once.
  void paint(QPainter& painter) const;

 private:
  const Project& project_;
  Tokens palette_;
  ExportFit fit_;
  IdSet none_;
  std::unique_ptr<ExportChart> chart_;
};

// The page of the document's current view (ViewState.mode) at twice its size, with the critical
// actions and dependencies of the given sets highlighted and nothing selected. The palette is
// exportTokens(tokens); the view state's display options act as on screen, its zoom and pan do
// not. Throws AppError when the image cannot be made.
QImage renderExportImage(const IdSet& criticalIds, const IdSet& criticalDeps,
                         const Project& project, const Tokens& tokens);
// The image as the bytes of a PNG file; throws AppError when encoding fails.
QByteArray encodeExportPng(const QImage& image);
// How far a rendering has got, in percent; called on the rendering's thread.
using ExportProgress = std::function<void(int percent)>;
// The PNG of the page `paint` makes, painted and encoded on the exports' own thread, never the
// caller's: a large document keeps the window answering while it renders. That thread shares the
// page's strips out over the painting threads as the window does. `paint` owns what it reads
// (copies of the caller's values) and reports its progress up to 90 %; the future reports the
// same, 100 % once encoded, and ends with the bytes or with the error that painting or encoding
// threw. A cancelled future stops the rendering at its next report.
QFuture<QByteArray> encodeExportPngLater(std::function<QImage(const ExportProgress&)> paint);
// The bytes of a text export (SVG, drawio, DXF), built by `build` on a thread of the exports'
// own, never the caller's nor the renderings'. `build` owns what it reads (copies of the
// caller's values); the future ends with its bytes or with the error it threw.
QFuture<QByteArray> buildExportLater(std::function<QByteArray()> build);
// Waits for the renderings and builds that are under way (the application does so before it
// quits).
void waitForExportRenderings();

// The PNG file of renderExportImage, rendered off the calling thread from copies of the
// arguments (the document may change meanwhile). The future ends with the bytes, or with the
// AppError of a failure.
QFuture<QByteArray> renderExportPng(const IdSet& criticalIds, const IdSet& criticalDeps,
                                    const Project& project, const Tokens& tokens);

// The architecture PNG export: the 1920 × 1080 export page at twice its size, with the title,
// the drawing fitted into the target rectangle by the architecture painter, and the item counts.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>
#include <memory>

#include "arch/arch_models.h"
#include "export/export_fit.h"
#include "render/export_renderer.h"
#include "theme/tokens.h"

class ArchPainter;
class QPainter;

// "ZQV岚朴 · 架构图设计 · <name> · 元件 n · 连线 m · 墨迹 k", counting the whole document,
// hidden layers included.
QString archExportFooter(const ArchDoc& doc, const QString& name);

// The page of one export in logical units (1920 × 1080): white, the title and subtitle, the
// drawing and the footer. It keeps a copy of the document it draws.
class ArchExportPage {
 public:
  ArchExportPage(const Tokens& tokens, const ArchDoc& doc, const QString& name);
  ~ArchExportPage();
  ArchExportPage(const ArchExportPage&) = delete;
  ArchExportPage& operator=(const ArchExportPage&) = delete;

  // The export palette, exportTokens of the set given.
  const Tokens& palette() const { return palette_; }
  // Where the drawing lies on the page: page point = world point · scale + (dx, dy).
  const ExportFit& fit() const { return fit_; }
  // Works out what strips of the page share (ArchPainter::prepare).
  void prepare() const;
  // Draws the page in the painter's current coordinates; may run on several threads at once.
  void paint(QPainter& painter) const;

 private:
  Tokens palette_;
  ExportFit fit_;
  QString footer_;
  std::unique_ptr<ArchPainter> painter_;
};

// The page as an image of 3840 × 2160 pixels. The drawing is the painter's, at the fit of the
// content bounds grown by 40, without grid dots, selection or any editor state; the document's
// own zoom and pan do not reach it. The palette is exportTokens(tokens). Throws AppError when
// the image cannot be made.
// `progress`, when given, hears how far the painting is (up to 90 %) and may stop it by throwing.
QImage renderArchImage(const Tokens& tokens, const ArchDoc& doc, const QString& name,
                       const ExportProgress& progress = {});

// The PNG file of renderArchImage, painted and encoded off the calling thread from a copy of the
// document (which may change meanwhile), reporting its progress. The future ends with the bytes,
// or with the AppError of a failure.
QFuture<QByteArray> renderArchPng(const Tokens& tokens, const ArchDoc& doc, const QString& name);

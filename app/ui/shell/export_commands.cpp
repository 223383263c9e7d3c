// The main screen's export commands, see export_commands.h.
#include "ui/shell/export_commands.h"

#include <QFutureWatcher>
#include <exception>
#include <optional>

#include "export/arch_dxf.h"
#include "export/arch_svg.h"
#include "export/drawio_writer.h"
#include "export/svg_writer.h"
#include "model/file_names.h"
#include "persistence/file_io.h"
#include "render/arch_png.h"
#include "render/export_renderer.h"
#include "state/app_controller.h"
#include "ui/kit/dialogs.h"
#include "util/app_error.h"
#include "util/tsan_hand_off.h"

namespace ui {

namespace {

const QString kExportFailed = QStringLiteral("导出失败");
const QString kRendering = QStringLiteral("正在导出 PNG…");
const QString kRenderingBusy = QStringLiteral("正在导出 PNG，请等它完成后再导出图片");

// The failure's own text, whichever kind of error carried it.
template <typename F>
bool failed(F&& f, QString& why) {
  try {
    f();
    return false;
  } catch (const AppError& e) {
    why = e.message();
  } catch (const std::exception& e) {
    why = QString::fromLocal8Bit(e.what());
  } catch (...) {
    why = QStringLiteral("未知错误");
  }
  return true;
}

// The status while a text export is built, and the answer to another one asked for meanwhile.
QString buildingText(const QString& format) {
  return QStringLiteral("正在导出 ") + format + QStringLiteral("…");
}
QString buildingBusyText(const QString& format) {
  return QStringLiteral("正在导出 ") + format + QStringLiteral("，请等它完成后再导出");
}

// The bytes a finished export future holds, or the failure it ended with (`aborted` when it
// ended with neither).
std::optional<QByteArray> takeResult(QFuture<QByteArray> done, const QString& aborted,
                                     QString& why) {
  QByteArray bytes;
  const auto take = [&] {
    done.waitForFinished();  // rethrows the work's failure
    util::takeOverFromQt();  // what the export's thread left
    if (done.resultCount() < 1) throw AppError(aborted);
    bytes = done.result();
  };
  if (failed(take, why)) return std::nullopt;
  return bytes;
}

}  // namespace

QList<ExportMenuEntry> exportMenuEntries(bool architecture, bool flowchart) {
  QList<ExportMenuEntry> entries{
      {QStringLiteral("svg"), QStringLiteral("code"), QStringLiteral("导出 SVG"),
       architecture ? QStringLiteral("矢量图：架构图无损缩放 / 二次编辑")
                    : QStringLiteral("矢量图：无损缩放 / 打印 / 二次编辑")},
      {QStringLiteral("png"), QStringLiteral("image_outlined"), QStringLiteral("导出 PNG"),
       QStringLiteral("位图（3840×2160）：分享 / 汇报")},
  };
  if (architecture) {
    entries.append({QStringLiteral("dxf"), QStringLiteral("architecture"),
                    QStringLiteral("导出 DXF"),
                    QStringLiteral("AutoCAD / DraftSight 等可编辑的 CAD 图纸")});
  } else if (flowchart) {
    entries.append({QStringLiteral("drawio"), QStringLiteral("account_tree_outlined"),
                    QStringLiteral("导出 drawio"), QStringLiteral("draw.io 可编辑工程")});
  }
  return entries;
}

QString exportTooltip(bool architecture, bool flowchart) {
  if (architecture) return QStringLiteral("导出（SVG / PNG / DXF）· 架构图");
  return QStringLiteral("导出（SVG / PNG") + (flowchart ? QStringLiteral(" / drawio") : QString()) +
         QStringLiteral("）");
}

QString exportFileName(const QString& documentName, bool architecture, const QString& extension) {
  // The name may hold separators, ".." or characters no file name may hold: the chooser is
  // offered a plain name for its own folder.
  return safeFileName(documentName) + (architecture ? QStringLiteral("-架构图") : QString()) +
         extension;
}

ExportBuilders ExportBuilders::real() {
  ExportBuilders b;
  b.timingSvg = [](ViewMode mode, const Project& project, const Tokens& tokens) {
    return SvgWriter(mode, project, tokens).build();
  };
  b.timingPng = [](const IdSet& ids, const IdSet& deps, const Project& project,
                   const Tokens& tokens) { return renderExportPng(ids, deps, project, tokens); };
  b.drawio = [](const Project& project, const Tokens& tokens) {
    return DrawioWriter(project, tokens).build();
  };
  b.archSvg = [](const Tokens& tokens, const ArchDoc& arch) { return buildArchSvg(tokens, arch); };
  b.archPng = [](const Tokens& tokens, const ArchDoc& arch, const QString& name) {
    return renderArchPng(tokens, arch, name);
  };
  b.archDxf = [](const ArchDoc& arch) { return buildArchDxfBytes(arch); };
  return b;
}

ExportCommands::ExportCommands(AppController& controller, QWidget* screen)
    : controller_(controller), screen_(screen) {}

const Tokens& ExportCommands::palette() const {
  // The exporters make their white page palette from the current theme's set themselves.
  return tokensFor(controller_.themeBrightness());
}

void ExportCommands::_exportMenu(QWidget* anchor) {
  const bool arch = controller_.appMode() == AppMode::architecture;
  const bool flow = !arch && controller_.project().viewState.mode == ViewMode::flow;
  const QPointer<QWidget> screen = screen_;
  const std::optional<QString> key = dialogHost().exportMenu(anchor, exportMenuEntries(arch, flow));
  if (!screen || !key) return;
  run(*key);
}

void ExportCommands::run(const QString& key) {
  // A second picture waits for the one being rendered, a second text export for the one being
  // built; a picture and a text export go on side by side.
  if (busy_ && key == QStringLiteral("png")) {
    controller_.setStatus(kRenderingBusy);
    return;
  }
  if (!building_.isEmpty() && key != QStringLiteral("png")) {
    controller_.setStatus(buildingBusyText(building_));
    return;
  }
  if (controller_.appMode() == AppMode::architecture) {
    if (key == QStringLiteral("svg")) _exportArchSvg();
    if (key == QStringLiteral("png")) _exportArchPng();
    if (key == QStringLiteral("dxf")) _exportArchDxf();
    return;
  }
  if (key == QStringLiteral("svg")) _exportSvg();
  if (key == QStringLiteral("png")) _exportPng();
  if (key == QStringLiteral("drawio")) _exportDrawio();
}

void ExportCommands::_exportSvg() {
  const QString ext = QStringLiteral(".svg");
  const QPointer<QWidget> screen = screen_;
  if (!screen) return;
  const std::optional<QString> path = pickFile(
      screen, true, ext, {.defaultName = exportFileName(controller_.project().name, false, ext)});
  if (!screen || !path) return;
  // Built from the document as it is once the path is known.
  const Project p = controller_.project();
  const QString target = *path;
  awaitBuild(QStringLiteral("SVG"),
             [build = builders.timingSvg, p, tokens = palette()] {
               return build(p.viewState.mode, p, tokens).toUtf8();
             },
             [this, target](const QByteArray& bytes) { write(target, bytes); });
}

void ExportCommands::_exportPng() {
  const QString ext = QStringLiteral(".png");
  exportRendered(ext, exportFileName(controller_.project().name, false, ext), [this] {
    return builders.timingPng(controller_.criticalIds(), controller_.criticalDeps(),
                              controller_.project(), palette());
  });
}

void ExportCommands::_exportDrawio() {
  if (controller_.project().viewState.mode != ViewMode::flow) {
    if (screen_) {
      showMessage(
          screen_, QStringLiteral("导出 drawio"),
          QStringLiteral("仅流程图视图支持导出 drawio；条形 / 圆周视图请导出 SVG 或 PNG。"));
    }
    return;
  }
  const QString ext = QStringLiteral(".drawio");
  exportBuilt(QStringLiteral("drawio"), ext, exportFileName(controller_.project().name, false, ext),
              [build = builders.drawio, p = controller_.project(), tokens = palette()] {
                return build(p, tokens).toUtf8();
              });
}

void ExportCommands::_exportArchSvg() {
  const QString ext = QStringLiteral(".svg");
  exportBuilt(QStringLiteral("SVG"), ext, archExportName(ext),
              [build = builders.archSvg, tokens = palette(), arch = controller_.project().arch] {
                return build(tokens, arch).toUtf8();
              });
}

void ExportCommands::_exportArchPng() {
  const QString ext = QStringLiteral(".png");
  exportRendered(ext, archExportName(ext), [this] {
    // The diagram is a file of its own: the footer names it, not the timing chart.
    return builders.archPng(palette(), controller_.project().arch,
                            archDocumentName(controller_.archPath()));
  });
}

void ExportCommands::_exportArchDxf() {
  const QString ext = QStringLiteral(".dxf");
  exportBuilt(QStringLiteral("DXF"), ext, archExportName(ext),
              [build = builders.archDxf, arch = controller_.project().arch] { return build(arch); });
}

QString ExportCommands::archExportName(const QString& extension) const {
  return safeFileName(archDocumentName(controller_.archPath())) + extension;
}

void ExportCommands::exportBuilt(const QString& format, const QString& extension,
                                 const QString& defaultName, std::function<QByteArray()> build) {
  awaitBuild(format, std::move(build), [this, extension, defaultName](const QByteArray& bytes) {
    saveAs(extension, defaultName, [bytes] { return bytes; });
  });
}

void ExportCommands::awaitBuild(const QString& format, std::function<QByteArray()> build,
                                std::function<void(const QByteArray&)> then) {
  if (!screen_) return;
  // Built off the UI thread, so a large document's export never holds the window; meanwhile
  // the status line says so and another text export waits. Owned by the screen: when the screen
  // goes, so does the rest.
  building_ = format;
  const QString before = controller_.status();
  const QString progress = buildingText(format);
  controller_.setStatus(progress);
  auto* watcher = new QFutureWatcher<QByteArray>(screen_);
  QObject::connect(watcher, &QFutureWatcherBase::finished, screen_,
                   [this, watcher, progress, before, then = std::move(then)] {
                     watcher->deleteLater();
                     building_.clear();
                     if (controller_.status() == progress) controller_.setStatus(before);
                     QString why;
                     const std::optional<QByteArray> bytes =
                         takeResult(watcher->future(), QStringLiteral("导出被中止"), why);
                     if (!bytes) {
                       fail(why);
                       return;
                     }
                     then(*bytes);
                   });
  watcher->setFuture(buildExportLater(std::move(build)));
}

void ExportCommands::exportRendered(const QString& extension, const QString& defaultName,
                                    const std::function<QFuture<QByteArray>()>& render) {
  QFuture<QByteArray> future;
  QString why;
  if (failed([&] { future = render(); }, why)) {
    fail(why);
    return;
  }
  if (!screen_) return;
  // The picture is made off the UI thread; meanwhile the status line shows how far it is and a
  // second export waits. Owned by the screen: when the screen goes, so does the rest.
  busy_ = true;
  const QString before = controller_.status();
  controller_.setStatus(kRendering);
  auto* watcher = new QFutureWatcher<QByteArray>(screen_);
  QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, screen_,
                   [this](int percent) {
                     if (busy_ && percent > 0 && percent < 100) {
                       controller_.setStatus(kRendering + QLatin1Char(' ') +
                                             QString::number(percent) + QLatin1Char('%'));
                     }
                   });
  QObject::connect(watcher, &QFutureWatcherBase::finished, screen_,
                   [this, watcher, extension, defaultName, before] {
                     watcher->deleteLater();
                     busy_ = false;
                     // The progress goes; a status set meanwhile stays.
                     if (controller_.status().startsWith(kRendering)) controller_.setStatus(before);
                     QString why;
                     const std::optional<QByteArray> bytes = takeResult(
                         watcher->future(), QStringLiteral("导出图片失败：渲染被中止"), why);
                     if (!bytes) {
                       fail(why);
                       return;
                     }
                     saveAs(extension, defaultName, [bytes = *bytes] { return bytes; });
                   });
  watcher->setFuture(future);
}

void ExportCommands::saveAs(const QString& extension, const QString& defaultName,
                            const std::function<QByteArray()>& content) {
  const QPointer<QWidget> screen = screen_;
  if (!screen) return;
  const std::optional<QString> path =
      pickFile(screen, true, extension, {.defaultName = defaultName});
  // Cancelling drops whatever was built for it, without a word.
  if (!screen || !path) return;
  QString why;
  QByteArray bytes;
  if (failed([&] { bytes = content(); }, why)) {
    fail(why);
    return;
  }
  write(*path, bytes);
}

void ExportCommands::write(const QString& path, const QByteArray& bytes) {
  QString why;
  const auto writeIt = [&] {
    fileio::writeWhole(path, bytes);
    controller_.setStatus(QStringLiteral("已导出 ") + path);
  };
  if (failed(writeIt, why)) fail(why);
}

void ExportCommands::fail(const QString& why) {
  if (screen_) showMessage(screen_, kExportFailed, why);
}

}  // namespace ui

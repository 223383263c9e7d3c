// The main screen's export commands: the entries of the toolbar's export menu for the module and
// view, and the six exports that build a file's content, ask for its path in the program's own
// file chooser and write it there whole.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "arch/arch_models.h"
#include "model/models.h"
#include "theme/tokens.h"
#include "ui/kit/dialog_host.h"
#include "util/id_set.h"

class AppController;

namespace ui {

// The export menu's entries: SVG and PNG always, DXF in the architecture module, drawio in the
// timing chart's flowchart view.
QList<ExportMenuEntry> exportMenuEntries(bool architecture, bool flowchart);
// The export button's tooltip, naming the formats on offer.
QString exportTooltip(bool architecture, bool flowchart);
// The name the chooser proposes: the document name made safe for a file name, "-架构图" for
// the architecture exports, and the extension.
QString exportFileName(const QString& documentName, bool architecture, const QString& extension);

// What the exports' content is made from. The real exporters unless a test puts a failing one in
// its place to see how the shell copes.
struct ExportBuilders {
  std::function<QString(ViewMode, const Project&, const Tokens&)> timingSvg;
  std::function<QFuture<QByteArray>(const IdSet&, const IdSet&, const Project&, const Tokens&)>
      timingPng;
  std::function<QString(const Project&, const Tokens&)> drawio;
  std::function<QString(const Tokens&, const ArchDoc&)> archSvg;
  std::function<QFuture<QByteArray>(const Tokens&, const ArchDoc&, const QString&)> archPng;
  // The DXF is ASCII and runs to tens of megabytes: its bytes go to the file as they are.
  std::function<QByteArray(const ArchDoc&)> archDxf;

  static ExportBuilders real();
};

// Each export goes on across its waits (rendering, the chooser, the message) only while `screen`
// (the main screen that owns the commands) still exists, and ends quietly when it is gone. A
// failure anywhere, the builders' own included, is shown as the message "导出失败" with the
// failure's text; none escapes. An export never touches the document or its dirty flag.
class ExportCommands {
 public:
  ExportCommands(AppController& controller, QWidget* screen);

  ExportBuilders builders = ExportBuilders::real();

  // Opens the export menu below `anchor` and runs the chosen entry.
  void _exportMenu(QWidget* anchor);
  // The command of a menu key in the current module; an unknown key does nothing. While a
  // picture is rendered another PNG waits its turn (the status line says so); the text
  // exports go ahead.
  void run(const QString& key);
  // A PNG is being rendered: the status line shows how far it is.
  bool busy() const { return busy_; }
  // A text export (SVG, drawio, DXF) is being built.
  bool building() const { return !building_.isEmpty(); }

  // The timing chart's SVG is built after the path is chosen, the other five before the chooser
  // opens; every one is built or rendered off the UI thread while the user goes on working.
  void _exportSvg();
  void _exportPng();
  void _exportDrawio();
  void _exportArchSvg();
  void _exportArchPng();
  void _exportArchDxf();

 private:
  const Tokens& palette() const;
  // The name an architecture export proposes: the diagram's own name and the extension.
  QString archExportName(const QString& extension) const;
  // Builds off the UI thread, then asks for the path and writes.
  void exportBuilt(const QString& format, const QString& extension, const QString& defaultName,
                   std::function<QByteArray()> build);
  // Runs `build` off the UI thread with the status line saying so, then hands its bytes to
  // `then`, or shows the failure.
  void awaitBuild(const QString& format, std::function<QByteArray()> build,
                  std::function<void(const QByteArray&)> then);
  void write(const QString& path, const QByteArray& bytes);
  // Awaits the rendering, then asks for the path and writes.
  void exportRendered(const QString& extension, const QString& defaultName,
                      const std::function<QFuture<QByteArray>()>& render);
  // Asks for the path; then builds (when `content` is empty), writes and reports.
  void saveAs(const QString& extension, const QString& defaultName,
              const std::function<QByteArray()>& content);
  void fail(const QString& why);

  AppController& controller_;
  QPointer<QWidget> screen_;
  bool busy_ = false;
  // The format of the text export being built, empty when none is.
  QString building_;
};

}  // namespace ui

// The one door to every modal dialog and popup menu: screens ask the installed DialogHost, which
// is the real one of QDialogs and QMenus unless a test has put a scripted one in its place.
#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <optional>

#include "modules/module_registry.h"

class AppController;
class QWidget;
struct Action;
struct UpdateInfo;

namespace ui {

// The timing chart's document dialogs; each edits a copy and hands it to the controller itself,
// except the cycle statistics, which only show figures of the chart.
enum class DocumentDialog { settings, stations, phaseZones, cycleStats };
// The two editors of one action: its own values, and a new predecessor link.
enum class ActionDialog { edit, addDependency };

// The optional inputs of the file chooser.
struct PickFileOptions {
  std::optional<QString> initialPath;  // a file or folder to start from
  std::optional<QString> defaultName;  // the name field's first text
};

// A question with two answers: "取消" and the emphasised button that goes ahead.
struct Question {
  QString title;
  QString text;
  QString confirmLabel;
};

// One entry of a popup menu: the value handed back when it is chosen and the text shown.
struct MenuEntry {
  QString value;
  QString text;
  bool enabled = true;
};

// One entry of the toolbar's export menu: the key choosing it hands back, its glyph (a Material
// icon name) and its two lines.
struct ExportMenuEntry {
  QString key;
  QString glyph;
  QString title;
  QString subtitle;
  bool operator==(const ExportMenuEntry&) const = default;
};

// Each call shows its dialog over the window of `context` (which may be null), waits until it
// closes and hands back the result; nothing means it was closed without one.
class DialogHost {
 public:
  virtual ~DialogHost() = default;

  // A message box with one "确定" button.
  virtual void message(QWidget* context, const QString& title, const QString& message) = 0;
  // The multi-line text prompt; the text exactly as entered.
  virtual std::optional<QString> textEdit(QWidget* context, const QString& initial,
                                          const QString& title) = 0;
  // The kind of document to open; only an available module.
  virtual std::optional<ZqvModule> documentType(QWidget* context) = 0;
  // The lane-slot popup at `position` in window coordinates, with `currentSlots` marked; the
  // chosen item's value text ("1" to "5").
  virtual std::optional<QString> laneSlotMenu(QWidget* context, QPoint position,
                                              qint64 currentSlots) = 0;
  // The program's file chooser; the chosen full path.
  virtual std::optional<QString> pickFile(QWidget* context, bool save, const QString& suffix,
                                          const PickFileOptions& options) = 0;
  // Whether an existing file at `path` may be replaced.
  virtual bool confirmOverwrite(QWidget* context, const QString& path) = 0;
  // True only when the emphasised button answered; "取消", Esc and closing it answer false.
  virtual bool confirm(QWidget* context, const Question& question) = 0;
  // A document dialog over `controller`'s current timing chart; returns once it has closed.
  virtual void documentDialog(QWidget* context, AppController& controller,
                              DocumentDialog which) = 0;
  // An editor of `action` as it stands when the editor opens; returns once it has closed.
  virtual void actionDialog(QWidget* context, AppController& controller, const Action& action,
                            ActionDialog which) = 0;
  // The colour popup below `anchor`; the chosen one of `colors`.
  virtual std::optional<quint32> colorMenu(QWidget* anchor, const QList<quint32>& colors) = 0;
  // A popup menu at `position` in window coordinates; the chosen entry's value.
  virtual std::optional<QString> popupMenu(QWidget* context, QPoint position,
                                           const QList<MenuEntry>& entries) = 0;
  // A one-line text prompt titled `title` with the field `label` filled with `initial` and
  // focused; the text as entered when "确定" closes it.
  virtual std::optional<QString> textPrompt(QWidget* context, const QString& title,
                                            const QString& label, const QString& initial) = 0;

  // The help centre, on its first page; returns once it has closed.
  virtual void help(QWidget* context) = 0;

  // The architecture layer's colour: the round swatches of `colors` with `current` ringed; the
  // tapped one, nothing for "取消" or a dialog closed without a choice.
  virtual std::optional<quint32> layerColor(QWidget* context, const QList<quint32>& colors,
                                            quint32 current) = 0;

  // --- Self-update.
  // The update dialog for the newer release `info`, which a click outside does not close;
  // returns once it has closed. When the update goes ahead the program ends from inside it.
  virtual void updateDialog(QWidget* context, AppController& controller,
                            const UpdateInfo& info) = 0;

  // The AI generator over `controller`; returns once it has closed. A generation that succeeds
  // installs its chart through the controller before the dialog closes.
  virtual void aiGenerate(QWidget* context, AppController& controller) = 0;

  // --- Export menu and software settings.
  // The export menu below `anchor`; the chosen entry's key, nothing when it was dismissed.
  virtual std::optional<QString> exportMenu(QWidget* anchor,
                                            const QList<ExportMenuEntry>& entries) = 0;
  // The software settings over `controller`, whose update check asks the release feed at
  // `feedRoot`; returns once it has closed. Its controls act on the controller at once.
  virtual void softwareSettings(QWidget* context, AppController& controller,
                                const QUrl& feedRoot) = 0;
};

// The installed host; the real one when none is installed.
DialogHost& dialogHost();
// Installs `host` (not owned); null puts the real one back.
void setDialogHost(DialogHost* host);

// Installs a host for the life of a scope and then restores the one before it.
class ScopedDialogHost {
 public:
  explicit ScopedDialogHost(DialogHost& host);
  ~ScopedDialogHost();
  ScopedDialogHost(const ScopedDialogHost&) = delete;
  ScopedDialogHost& operator=(const ScopedDialogHost&) = delete;

 private:
  DialogHost* previous_;
};

}  // namespace ui

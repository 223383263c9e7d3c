// The main screen's document commands: new, open (from the chooser or the recent list), save,
// going home and switching modules, and the key commands that act on the selection. They act only
// through the controller and keep no state of their own.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "modules/module_registry.h"
#include "persistence/recent_store.h"
#include "ui/kit/dialog_host.h"

class AppController;

namespace ui {

// The question before unsaved changes are thrown away.
extern const Question kDiscardQuestion;

// Every command that waits for a dialog goes on only while `screen` (the main screen the
// commands belong to, which owns them) still exists, and ends quietly when it is gone. Failures
// reach the user as the message dialogs "打开失败" and "保存失败"; none escapes a command.
class DocCommands {
 public:
  DocCommands(AppController& controller, QWidget* screen);

  // Whether the current document may be replaced: at once when it has no unsaved changes, else
  // the user's answer to the discard question.
  bool _confirmDiscardIfDirty();
  void _goHome();
  // A new document of an available module other than the current one.
  void _startModule(const ZqvModule& module);
  // "_home", "_settings" or a module id from the brand menu.
  void _handleBrandCommand(const QString& command);
  // A new document in the current module.
  void _newProject();
  // A document of the current module; at home the document type is asked first.
  void _open();
  void _openDocumentChooser();
  void _openDocumentOfModule(const ZqvModule& module);
  // Reads, decodes and installs the document (openDocumentFile), and records it in the recent
  // list. Throws DocumentReadError when the file cannot be read (nothing has changed then) and
  // AppError when it does not decode or is the other module's; the mode is switched then, unless
  // `switchOnFailure` is false.
  void _openDocumentAt(const ZqvModule& module, const QString& path, bool switchOnFailure = true);
  void _openRecent(const ZqvModule& module, const RecentDoc& entry);
  // To the document's path, or through the chooser when it has none.
  void _save();
  void _saveAs();

  // Set by the main screen: stores an edit still open on a canvas (text typed in place). Every
  // command that saves, opens, replaces or leaves the document runs it first, so that it acts on
  // what the user sees, and so must every export.
  std::function<void()> commitOpenEdits;
  void _commitOpenEdits();

  // Delete: the architecture selection, or the first selected action outside the flowchart.
  void deleteSelection();
  // Ctrl+A: every architecture object; nothing in the timing chart.
  void selectAll();

  // What "_settings" opens: the main screen's software settings.
  void setSoftwareSettings(std::function<void()> open) { openSettings_ = std::move(open); }

 private:
  // The mode's document path: the architecture one in that module, else the timing chart's.
  std::optional<QString> currentPath() const;
  // Saves the current module's document to `path` and records it; throws AppError.
  void saveTo(const QString& path, bool chosen);

  AppController& controller_;
  QPointer<QWidget> screen_;
  std::function<void()> openSettings_;
};

}  // namespace ui

// The main screen's document commands, see doc_commands.h.
#include "ui/shell/doc_commands.h"

#include <exception>

#include "model/file_names.h"
#include "persistence/document_file.h"
#include "persistence/file_io.h"
#include "state/app_controller.h"
#include "ui/kit/dialogs.h"
#include "util/app_error.h"

namespace ui {

const Question kDiscardQuestion{QStringLiteral("放弃未保存的修改？"),
                                QStringLiteral("当前项目有未保存的修改，继续将丢失这些修改。"),
                                QStringLiteral("继续")};

namespace {

const QString kArchitecture = QStringLiteral("architecture");
const QString kSequence = QStringLiteral("sequence");

// Whether a save really left a backup: the file was there before and its old content is now in
// "<file>.bak". A first save to a new path has nothing to back up, and a backup that could not
// be written does not stop a save, so neither may be reported as a backup.
class BackupProbe {
 public:
  explicit BackupProbe(const QString& path) : path_(path), before_(read(path)) {}
  bool made() const { return before_ && read(path_ + QStringLiteral(".bak")) == before_; }

 private:
  // A file too large to compare is not claimed as backed up.
  static std::optional<QByteArray> read(const QString& path) {
    try {
      return fileio::readWhole(path);
    } catch (const AppError&) {
      return std::nullopt;
    }
  }

  QString path_;
  std::optional<QByteArray> before_;
};

// The failure's own description, whichever kind of error carried it.
template <typename F>
bool failed(F&& f, QString& why) {
  try {
    f();
    return false;
  } catch (const AppError& e) {
    why = e.message();
  } catch (const std::exception& e) {
    why = QString::fromLocal8Bit(e.what());
  }
  return true;
}

// What the status line adds when items of an opened file had to be given ids of their own.
QString renamedNote(const QList<ArchRenamedId>& renamed) {
  QStringList changes;
  for (const ArchRenamedId& r : renamed) changes.append(r.from + QStringLiteral(" → ") + r.to);
  return QStringLiteral("（重复的编号已改为唯一：") + changes.join(QStringLiteral("、")) +
         QStringLiteral("）");
}

}  // namespace

DocCommands::DocCommands(AppController& controller, QWidget* screen)
    : controller_(controller), screen_(screen) {}

void DocCommands::_commitOpenEdits() {
  if (commitOpenEdits) commitOpenEdits();
}

bool DocCommands::_confirmDiscardIfDirty() {
  if (!controller_.dirty()) return true;
  return askQuestion(screen_, kDiscardQuestion);
}

void DocCommands::_goHome() {
  _commitOpenEdits();
  if (controller_.appMode() == AppMode::home) return;
  const QPointer<QWidget> screen = screen_;
  if (!_confirmDiscardIfDirty() || !screen) return;
  controller_.goHome();
}

void DocCommands::_startModule(const ZqvModule& module) {
  _commitOpenEdits();
  if (!module.available) return;
  const ZqvModule* current = moduleOf(controller_.appMode());
  if (current && current->id == module.id) return;
  // A diagram the timing module holds (one restored by an older version's recovery) is shown,
  // not replaced: the user asked to go to it, not to throw anything away, so nothing is asked.
  if (module.id == kArchitecture && controller_.appMode() == AppMode::sequence &&
      !controller_.project().arch.isEmpty()) {
    controller_.setAppMode(AppMode::architecture);
    return;
  }
  const QPointer<QWidget> screen = screen_;
  if (!_confirmDiscardIfDirty() || !screen) return;
  if (module.id == kSequence) {
    controller_.newProject();
    controller_.setAppMode(AppMode::sequence);
  } else if (module.id == kArchitecture) {
    controller_.newArchProject();
    controller_.setAppMode(AppMode::architecture);
  }
}

void DocCommands::_handleBrandCommand(const QString& command) {
  _commitOpenEdits();
  if (!screen_) return;
  if (command == QStringLiteral("_home")) {
    _goHome();
    return;
  }
  if (command == QStringLiteral("_settings")) {
    if (openSettings_) openSettings_();
    return;
  }
  if (const ZqvModule* module = moduleById(command)) _startModule(*module);
}

void DocCommands::_newProject() {
  _commitOpenEdits();
  const QPointer<QWidget> screen = screen_;
  if (!_confirmDiscardIfDirty() || !screen) return;
  if (controller_.appMode() == AppMode::architecture) {
    controller_.newArchProject();
  } else {
    controller_.newProject();
  }
}

void DocCommands::_open() {
  _commitOpenEdits();
  if (const ZqvModule* module = moduleOf(controller_.appMode())) {
    _openDocumentOfModule(*module);
  } else {
    _openDocumentChooser();
  }
}

void DocCommands::_openDocumentChooser() {
  _commitOpenEdits();
  const QPointer<QWidget> screen = screen_;
  const std::optional<ZqvModule> module = showDocumentTypeDialog(screen);
  if (!screen || !module) return;
  _openDocumentOfModule(*module);
}

void DocCommands::_openDocumentOfModule(const ZqvModule& module) {
  _commitOpenEdits();
  if (!module.available) return;
  const QPointer<QWidget> screen = screen_;
  if (!_confirmDiscardIfDirty() || !screen) return;
  const std::optional<QString> path =
      pickFile(screen, false, module.extension, {.initialPath = currentPath()});
  if (!screen || !path) return;
  QString why;
  bool unreadable = false;
  const auto open = [&] {
    try {
      _openDocumentAt(module, *path);
    } catch (const DocumentReadError&) {
      unreadable = true;
      throw;
    }
  };
  if (failed(open, why) && screen) {
    // A file that is no text at all is not called an invalid document: its message says why.
    showMessage(screen, QStringLiteral("打开失败"),
                unreadable
                    ? why
                    : QStringLiteral("不是有效的") + module.title + QStringLiteral("文档：") + why);
  }
}

void DocCommands::_openDocumentAt(const ZqvModule& module, const QString& path,
                                  bool switchOnFailure) {
  const AppMode mode = module.id == kArchitecture ? AppMode::architecture : AppMode::sequence;
  OpenedDocument opened;
  try {
    opened = openDocumentFile(module.id, path);
  } catch (const DocumentReadError&) {
    throw;  // nothing read, nothing changed
  } catch (const AppError&) {
    // A file that reads but does not decode leaves the program in the chosen module.
    if (switchOnFailure) controller_.setAppMode(mode);
    throw;
  }
  controller_.setAppMode(mode);
  if (opened.arch) {
    controller_.loadArchDoc(*opened.arch, path);
    if (!opened.renamedIds.isEmpty()) controller_.setStatus(controller_.status() + renamedNote(opened.renamedIds));
  } else {
    controller_.loadProject(*opened.project, {.dirty = false, .path = path});
  }
  RecentStore::remember(module.id, path);
}

void DocCommands::_openRecent(const ZqvModule& module, const RecentDoc& entry) {
  _commitOpenEdits();
  const QPointer<QWidget> screen = screen_;
  // The entry may live in a row of the home page that the opening takes down.
  const QString path = entry.path;
  if (!_confirmDiscardIfDirty() || !screen) return;
  QString why;
  QString headline = QStringLiteral("文件可能已被移动或删除：\n");
  const auto open = [&] {
    try {
      // The page the list is on stays behind the message: a file that does not decode opens
      // nothing, so nothing is switched to.
      _openDocumentAt(module, path, false);
    } catch (const DocumentReadError& e) {
      // A file that is still there is not reported as gone: what it is, or why it cannot be
      // read, which the message says itself.
      if (e.kind() == DocumentReadError::Kind::folder)
        headline = QStringLiteral("这一项现在是文件夹，不是文档：\n");
      if (e.kind() == DocumentReadError::Kind::notRegular)
        headline = QStringLiteral("这一项不是普通文件，不能作为文档打开：\n");
      if (e.kind() == DocumentReadError::Kind::unreadable) headline.clear();
      throw;
    } catch (const AppError&) {
      // Read but damaged, or a document of the other module: said as the chooser says it.
      headline = QStringLiteral("不是有效的") + module.title + QStringLiteral("文档：");
      throw;
    }
  };
  if (!failed(open, why)) return;
  RecentStore::remove(path);
  if (screen) showMessage(screen, QStringLiteral("打开失败"), headline + why);
}

void DocCommands::_save() {
  _commitOpenEdits();
  const std::optional<QString> path = currentPath();
  if (!path) {
    _saveAs();
    return;
  }
  const QPointer<QWidget> screen = screen_;
  QString why;
  if (failed([&] { saveTo(*path, false); }, why) && screen)
    showMessage(screen, QStringLiteral("保存失败"), why);
}

void DocCommands::_saveAs() {
  _commitOpenEdits();
  const bool arch = controller_.appMode() == AppMode::architecture;
  const QString ext = arch ? QStringLiteral(".arch.json") : QStringLiteral(".seq.json");
  const QPointer<QWidget> screen = screen_;
  // A diagram is a file of its own and is not named after the timing chart. The name may come
  // from a file and hold separators, ".." or characters that no file name may hold: the chooser
  // is offered a plain name for its own folder.
  const QString name =
      arch ? archDocumentName(controller_.archPath()) : controller_.project().name;
  const std::optional<QString> path =
      pickFile(screen, true, ext, {.defaultName = safeFileName(name) + ext});
  if (!screen || !path) return;
  QString why;
  if (failed([&] { saveTo(*path, true); }, why) && screen)
    showMessage(screen, QStringLiteral("保存失败"), why);
}

void DocCommands::saveTo(const QString& path, bool chosen) {
  const BackupProbe backup(path);
  const QString saved = QStringLiteral("已保存 ") + fileio::baseName(path);
  const QString backupNote = QStringLiteral("（含 .bak 备份）");
  // The controller's status may go on after the file name (a snapshot that could not follow the
  // save): only the backup claim in the middle changes.
  const auto claimBackup = [&](bool made) {
    QString status = controller_.status();
    if (!status.startsWith(saved)) return;
    const bool claimed = status.mid(saved.size()).startsWith(backupNote);
    if (claimed && !made) status.remove(saved.size(), backupNote.size());
    if (!claimed && made) status.insert(saved.size(), backupNote);
    if (status != controller_.status()) controller_.setStatus(status);
  };
  if (controller_.appMode() == AppMode::architecture) {
    controller_.saveArchAs(path);
    RecentStore::remember(kArchitecture, path);
    claimBackup(backup.made());
    return;
  }
  if (chosen) {
    controller_.saveAs(path);
  } else {
    controller_.save();
  }
  RecentStore::remember(kSequence, path);
  if (chosen) claimBackup(backup.made());
}

std::optional<QString> DocCommands::currentPath() const {
  return controller_.appMode() == AppMode::architecture ? controller_.archPath()
                                                        : controller_.seqPath();
}

void DocCommands::deleteSelection() {
  switch (controller_.appMode()) {
    case AppMode::architecture:
      controller_.removeArchSelection();
      return;
    case AppMode::sequence:
      // The flowchart view is read-only.
      if (controller_.project().viewState.mode == ViewMode::flow) return;
      if (const Action* a = controller_.selected()) controller_.deleteAction(QString(a->id));
      return;
    case AppMode::home:
      return;
  }
}

void DocCommands::selectAll() {
  if (controller_.appMode() == AppMode::architecture) controller_.selectAllArch();
}

}  // namespace ui

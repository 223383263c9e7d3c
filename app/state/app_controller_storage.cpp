// The controller's start, periodic snapshot, document autosave, saving and shutdown.
#include <algorithm>

#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "state/app_controller.h"
#include "util/app_error.h"

namespace {

// What the status line adds to a save whose recovery snapshot could not follow it.
QString snapshotNote(const QString& snapshotError) {
  if (snapshotError.isEmpty()) return {};
  return QStringLiteral("，但恢复快照写入失败：") + snapshotError;
}

}  // namespace

void AppController::start() {
  _recomputeCritical();
  try {
    Storage::instance().init();
  } catch (const AppError& e) {
    status_ =
        QStringLiteral("数据文件夹不可用，本次运行无法自动保存恢复快照（%1）").arg(e.message());
    failedStatus_ = status_;
  }
  autosaveTimer_ = scheduler_.every(std::chrono::seconds(5), [this] { _autosave(); });
}

void AppController::_autosave() {
  Storage& storage = Storage::instance();
  if (!storage.recoveryPending()) {
    try {
      storage.writeAutosave(project_, !dirty_, seqPath_, _sessionPlace());
    } catch (const AppError&) {
      // The snapshot is a safety net; the next tick tries again.
    }
  }
  _autoSaveDocument();
}

void AppController::_autoSaveDocument() {
  const std::optional<QString>& path = appMode_ == AppMode::architecture ? archPath_ : seqPath_;
  if (!project_.autoSaveEnabled || !dirty_ || !path) return;
  const QDateTime now = scheduler_.now();
  if (!lastDocAutoSave_) {
    lastDocAutoSave_ = now;
    return;
  }
  const qint64 minutes = std::clamp<qint64>(project_.autoSaveMinutes, 1, 240);
  if (lastDocAutoSave_->secsTo(now) < minutes * 60) return;
  // Stamped before saving, so a failing attempt is retried only after another full interval.
  lastDocAutoSave_ = now;
  try {
    QString snapshotError;
    if (appMode_ == AppMode::architecture) {
      // The folder is not made here: a document whose folder has gone is not saved elsewhere.
      Storage::instance().writeDocument(*path, project_.arch.encode().toUtf8());
    } else {
      Storage::instance().saveProject(*path, project_, &snapshotError);
    }
    dirty_ = false;
    status_ = QStringLiteral("已自动保存 ") + _baseName(*path) + snapshotNote(snapshotError);
  } catch (const AppError&) {
    status_ = QStringLiteral("自动保存失败（可手动 Ctrl+S 重试）");
    failedStatus_ = status_;
  }
  emit changed();
}

bool AppController::save() {
  if (!seqPath_) return false;
  saveAs(*seqPath_);
  return true;
}

void AppController::saveAs(const QString& path) {
  QString snapshotError;
  Storage::instance().saveProject(path, project_, &snapshotError);
  seqPath_ = path;
  dirty_ = false;
  lastDocAutoSave_ = scheduler_.now();
  status_ = QStringLiteral("已保存 ") + _baseName(path) + snapshotNote(snapshotError);
  emit changed();
}

void AppController::saveArchAs(const QString& path) {
  const QByteArray text = project_.arch.encode().toUtf8();
  fileio::makeFolder(fileio::folderOf(path));
  Storage::instance().writeDocument(path, text);
  archPath_ = path;
  dirty_ = false;
  lastDocAutoSave_ = scheduler_.now();
  QString snapshotError;
  // The document is saved at this point; a failing snapshot must not undo that.
  try {
    Storage::instance().writeAutosave(project_, true, archPath_, _sessionPlace());
  } catch (const AppError& e) {
    snapshotError = e.message();
  }
  status_ = QStringLiteral("已保存 ") + _baseName(path) + QStringLiteral("（含 .bak 备份）") +
            snapshotNote(snapshotError);
  emit changed();
}

void AppController::markCleanOnExit() {
  // The last run's snapshot, still unanswered, is worth more than this run's.
  if (Storage::instance().recoveryPending()) return;
  try {
    Storage::instance().writeAutosave(project_, !dirty_, seqPath_, _sessionPlace(true));
  } catch (const AppError&) {
  }
}

SessionPlace AppController::_sessionPlace(bool closing) const {
  SessionPlace place;
  place.architecture = appMode_ == AppMode::architecture;
  if (place.architecture) place.archPath = archPath_;
  place.closedNormally = closing;
  return place;
}

void AppController::dispose() {
  disposed_ = true;
  autosaveTimer_.reset();
  disconnect(this, &AppController::changed, nullptr, nullptr);
}

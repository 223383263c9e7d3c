// The controller's start, periodic snapshot, document autosave, saving and shutdown.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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
    Storage& storage = Storage::instance();
    storage.init();
    // A folder that is there but takes no files fails every snapshot: said at once, not only
    // after the first tick.
    if (!QFileInfo(storage.autosaveDir).isWritable()) {
      _setSnapshotProblem(QStringLiteral("数据文件夹 %1 没有写入权限")
                              .arg(QDir::toNativeSeparators(storage.autosaveDir)));
    }
  } catch (const AppError& e) {
    status_ =
        QStringLiteral("数据文件夹不可用，本次运行无法自动保存恢复快照（%1）").arg(e.message());
    failedStatus_ = status_;
    _setSnapshotProblem(e.message());
  }
  autosaveTimer_ = scheduler_.every(std::chrono::seconds(5), [this] { _autosave(); });
}

void AppController::_autosave() {
  Storage& storage = Storage::instance();
  if (!storage.recoveryPending()) {
    // Encoded and written on the writer's thread from a copy, which shares every part with the
    // document; the epoch keeps it from landing after a save made meanwhile.
    const quint64 epoch = storage.epoch();
    _writer().post(
        [this, epoch, project = project_, clean = !dirty_, path = seqPath_,
         place = _sessionPlace()] {
          Storage& s = Storage::instance();
          std::optional<QString> problem;
          try {
            if (s.epoch() != epoch) return;
            s.snapshotBytes(project);  // encoded before the lock is taken
            if (!s.inOrder(epoch, [&] { s.writeAutosave(project, clean, path, place); })) return;
          } catch (const AppError& e) {
            problem = e.message();
          }
          QMetaObject::invokeMethod(
              this, [this, problem] { _snapshotWritten(problem); }, Qt::QueuedConnection);
        },
        true);
  }
  _autoSaveDocument();
}

void AppController::_snapshotWritten(const std::optional<QString>& problem) {
  _setSnapshotProblem(problem);
}

void AppController::_setSnapshotProblem(const std::optional<QString>& problem) {
  if (problem == snapshotProblem_) return;
  snapshotProblem_ = problem;
  emit changed();
}

void AppController::_autoSaveDocument() {
  const bool architecture = appMode_ == AppMode::architecture;
  const std::optional<QString>& path = architecture ? archPath_ : seqPath_;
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
  const quint64 epoch = Storage::instance().epoch();
  // On the writer's thread like the snapshot, behind it; the result comes back to the UI thread.
  _writer().post(
      [this, epoch, architecture, project = project_, path = *path, seqPath = seqPath_,
       place = _sessionPlace()] {
        Storage& s = Storage::instance();
        AutosaveOutcome outcome = AutosaveOutcome::dropped;
        QString snapshotError;
        try {
          if (s.epoch() == epoch) {
            const QByteArray document = architecture ? project.arch.encode().toUtf8()
                                                     : project.encode(false).toUtf8();
            s.snapshotBytes(project);
            const bool written = s.inOrder(epoch, [&] {
              // A diagram whose folder has gone is not saved elsewhere; a chart's folder is made.
              if (!architecture) fileio::makeFolder(fileio::folderOf(path));
              s.writeDocument(path, document, architecture);
              // The snapshot after it says that this work is saved; without it a record of
              // unsaved work would stand for a snapshot the document has overtaken.
              try {
                if (architecture) {
                  s.writeAutosave(project, true, seqPath, place);
                } else {
                  s.writeAutosave(project, true, path);
                }
              } catch (const AppError& e) {
                snapshotError = e.message();
              }
            });
            if (written) outcome = AutosaveOutcome::saved;
          }
        } catch (const AppError&) {
          outcome = AutosaveOutcome::failed;
        }
        QMetaObject::invokeMethod(
            this,
            [this, outcome, snapshotError, project, path, architecture] {
              _documentAutosaved(outcome, snapshotError, project, path, architecture);
            },
            Qt::QueuedConnection);
      },
      false);
}

void AppController::_documentAutosaved(AutosaveOutcome outcome, const QString& snapshotError,
                                       const Project& saved, const QString& path,
                                       bool architecture) {
  // A save the user made meanwhile wrote newer work; it has said so itself.
  if (outcome == AutosaveOutcome::dropped) return;
  if (outcome == AutosaveOutcome::failed) {
    status_ = QStringLiteral("自动保存失败（可手动 Ctrl+S 重试）");
    failedStatus_ = status_;
    emit changed();
    return;
  }
  // Work done since the autosave began is not in the file: it stays unsaved.
  const bool inArchitecture = appMode_ == AppMode::architecture;
  const std::optional<QString>& current = inArchitecture ? archPath_ : seqPath_;
  if (inArchitecture == architecture && current == path && project_ == saved) dirty_ = false;
  status_ = QStringLiteral("已自动保存 ") + _baseName(path) + snapshotNote(snapshotError);
  if (snapshotError.isEmpty()) {
    snapshotProblem_.reset();
  } else {
    snapshotProblem_ = snapshotError;
  }
  emit changed();
}

void AppController::waitForWrites() {
  _writer().waitUntilIdle();
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void AppController::restoreShown() {
  // Posted behind the writes under way, so that the record it rewrites is the last one.
  _writer().post([] { Storage::instance().restoreShown(); }, false);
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
  if (snapshotError.isEmpty()) {
    snapshotProblem_.reset();
  } else {
    snapshotProblem_ = snapshotError;
  }
  emit changed();
}

void AppController::saveArchAs(const QString& path) {
  const QByteArray text = project_.arch.encode().toUtf8();
  fileio::makeFolder(fileio::folderOf(path));
  Storage::instance().writeDocument(path, text, true);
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
  if (snapshotError.isEmpty()) {
    snapshotProblem_.reset();
  } else {
    snapshotProblem_ = snapshotError;
  }
  emit changed();
}

void AppController::markCleanOnExit() {
  // The last run's snapshot, not yet looked at or its offer still unanswered, is worth more than
  // this run's; a window closed before the check had run writes its clean end only when that
  // snapshot holds nothing to offer.
  if (Storage::instance().recoveryPending()) {
    try {
      if (Storage::instance().checkRecovery()) return;
    } catch (...) {
      return;
    }
  }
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

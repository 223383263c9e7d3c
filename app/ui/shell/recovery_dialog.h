// The crash-recovery prompt and the restore it leads to: the dialog with its lines and three
// choices, and the installation of the chosen text as an unsaved timing chart.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

#include "persistence/storage.h"
#include "ui/shell/shell_prompts.h"

class AppController;

namespace ui {

// The snapshot time as the prompt shows it: local time, "2026-03-07 09:05:02".
QString recoverySnapshotTime(const QDateTime& when);

// The lines of the prompt's body, top to bottom, without the gaps: after "请选择要恢复的内容："
// one line for each content there is to restore, named as its button is.
QStringList recoveryLines(const RecoveryInfo& info);
// The line that says the last restore of this snapshot was never shown; "" when it was.
QString recoveryNotShownLine(const RecoveryInfo& info);
// Which of the snapshot and the document on disk is newer, with the document's time; "" when
// the document is not there.
QString recoveryNewerLine(const RecoveryInfo& info);
// The prompt's title: a crash, or unsaved work left at a normal close.
QString recoveryTitle(const RecoveryInfo& info);

class RecoveryDialog : public QDialog {
  Q_OBJECT

 public:
  RecoveryDialog(QWidget* context, const RecoveryInfo& info);
  // Dismissed until a button was pressed.
  RecoveryChoice choice() const { return choice_; }

 private:
  void choose(RecoveryChoice choice);

  RecoveryChoice choice_ = RecoveryChoice::dismissed;
};

// How a restore installs what it restores.
enum class RestoreWay { snapshot, backup, snapshotInBarView };

// Enters the module the run was in and installs the backup's text (when chosen and present) or
// the snapshot's as a dirty document with the recorded paths. In the bar view, the snapshot goes
// into the timing module's bar view, whichever module and view it was in: the way that cannot
// hang where a restore was never shown. Throws AppError when the text does not decode; the steps
// already taken stay taken.
void restoreRecovery(AppController& controller, const RecoveryInfo& info, RestoreWay way);

}  // namespace ui

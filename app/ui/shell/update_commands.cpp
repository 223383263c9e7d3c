// The main screen's update checks, see update_commands.h.
#include "ui/shell/update_commands.h"

#include "state/app_controller.h"
#include "state/scheduler.h"
#include "ui/kit/dialogs.h"
#include "ui/update/update_dialog.h"

namespace ui {

bool inTestMode() { return qgetenv("VELQUOR_TEST_MODE") == "true"; }

namespace {

QString upToDateStatus() { return QStringLiteral("已是最新版本（v") + kAppVersion + "）"; }
QString upToDateMessage() { return QStringLiteral("当前已是最新版本（v") + kAppVersion + "）。"; }

}  // namespace

UpdateCommands::UpdateCommands(AppController& controller, QWidget* screen)
    : controller_(controller), screen_(screen) {}

UpdateCommands::~UpdateCommands() = default;

void UpdateCommands::setPending(const UpdateInfo& info) {
  // The later answer wins when both checks find one.
  pendingUpdate_ = info;
  if (onPendingChanged_) onPendingChanged_();
}

void UpdateCommands::_autoCheckUpdate() {
  // Once per run; a test run never asks the feed by itself.
  if (autoStarted_ || inTestMode()) return;
  autoStarted_ = true;
  const QPointer<QWidget> screen = screen_;
  Scheduler& scheduler = controller_.scheduler();
  autoTimer_ = scheduler.after(kAutoCheckDelay, [this, screen, &scheduler] {
    if (!screen || pendingUpdate_) return;
    UpdateService::check(
        [this, screen](std::optional<UpdateInfo> info, std::optional<UpdateFailure>) {
          // A failure goes unreported: no status, no message, no second try.
          if (screen && info) setPending(*info);
        },
        scheduler, feedRoot_);
  });
}

void UpdateCommands::_openUpdate() {
  if (checkingUpdate_) return;
  if (pendingUpdate_) {
    openDialog(*pendingUpdate_);
    return;
  }
  checkingUpdate_ = true;
  controller_.setStatus(QStringLiteral("正在检查更新…"));
  const QPointer<QWidget> screen = screen_;
  UpdateService::check(
      [this, screen](std::optional<UpdateInfo> info, std::optional<UpdateFailure> failure) {
        // The commands live in the screen: once it is gone there is nothing left to clear.
        if (!screen) return;
        checkingUpdate_ = false;
        if (failure) {
          controller_.setFailureStatus(QStringLiteral("检查更新失败：") + failure->text);
          // The home screen has no status line: there the failure is a message of its own.
          if (controller_.appMode() == AppMode::home)
            showMessage(screen, QStringLiteral("检查更新失败"), failure->text);
          return;
        }
        if (!info) {
          controller_.setStatus(upToDateStatus());
          showMessage(screen, QStringLiteral("检查更新"), upToDateMessage());
          return;
        }
        setPending(*info);
        openDialog(*info);
      },
      controller_.scheduler(), feedRoot_);
}

void UpdateCommands::openDialog(const UpdateInfo& info) {
  if (!screen_) return;
  // The release is copied: the dialog outlives nothing it is handed, whatever sets a newer one.
  const UpdateInfo release = info;
  showUpdateDialog(screen_, controller_, release);
}

}  // namespace ui

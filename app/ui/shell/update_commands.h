// The main screen's update checks: the silent one shortly after start that only marks the update
// button, and the one behind the update button and the home screen's "检查更新", which reports
// what it found and opens the update dialog for a newer release.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "update/update_service.h"

class AppController;
class TimerHandle;

namespace ui {

// True when the toolkit's test-mode variable VELQUOR_TEST_MODE is "true".
bool inTestMode();

// Owned by the main screen (`screen`); every step after a wait goes on only while that screen
// still exists. `pendingUpdate` is set by every check that finds a newer release and is never
// cleared during the run; `checkingUpdate` only while the manual check waits for the feed.
class UpdateCommands {
 public:
  static constexpr std::chrono::milliseconds kAutoCheckDelay{3000};

  UpdateCommands(AppController& controller, QWidget* screen);
  ~UpdateCommands();

  const std::optional<UpdateInfo>& pendingUpdate() const { return pendingUpdate_; }
  bool checkingUpdate() const { return checkingUpdate_; }
  // Called whenever pendingUpdate changes, so that the update button shows its badge.
  void setOnPendingChanged(std::function<void()> f) { onPendingChanged_ = std::move(f); }

  // Where the checks ask; the built-in feed unless set.
  const QUrl& feedRoot() const { return feedRoot_; }
  void setFeedRoot(const QUrl& root) { feedRoot_ = root; }

  // Started once after the program's first frame: in test mode nothing; else, 3 seconds later,
  // one check whose newer release only marks the button. Its failures are not reported.
  void _autoCheckUpdate();
  // The update button and the home screen's "检查更新": the pending release at once, else a check
  // that reports "正在检查更新…", its failure (in the danger colour on the status line, and as a
  // message on the home screen, which has no status line), or that there is nothing newer.
  void _openUpdate();

 private:
  void setPending(const UpdateInfo& info);
  void openDialog(const UpdateInfo& info);

  AppController& controller_;
  QPointer<QWidget> screen_;
  QUrl feedRoot_ = releaseFeedRoot();
  std::optional<UpdateInfo> pendingUpdate_;
  bool checkingUpdate_ = false;
  bool autoStarted_ = false;
  std::unique_ptr<TimerHandle> autoTimer_;
  std::function<void()> onPendingChanged_;
};

}  // namespace ui

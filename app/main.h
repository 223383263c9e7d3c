// The application's entry point, called by the engine with the view to build the screens in, and
// the root that owns the one controller from start to exit.
#pragma once

#include <QMetaObject>
#include <QWidget>
#include <memory>

#include "state/app_controller.h"
#include "ui/shell/theme_switch.h"
#include "ui/shell/window_title.h"
#include "velquor_engine.h"

class QStackedLayout;
class Scheduler;

namespace ui {
class AppShell;
class HomeView;
}  // namespace ui

namespace app {

// The root: the controller, the theme, the window title, the exit hook, the recovery check after
// the first frame and the screen of the current mode.
class LumetraApp : public QWidget {
  Q_OBJECT

 public:
  // Without a scheduler the system clock and QTimer serve; it must outlive the root.
  explicit LumetraApp(const VqAppMessenger* messenger, QWidget* parent = nullptr,
                      Scheduler* scheduler = nullptr);
  ~LumetraApp() override;

  AppController& controller() { return *_controller; }
  ui::HomeView* homeView() const { return home_; }
  // The main screen's workspace, shown in the two working modules; made on first use (at the
  // latest just after the first frame).
  ui::AppShell* shell();
  QWidget* workspace();
  QWidget* currentPage() const;

  // Sends the title of the controller's state; never waits and never fails.
  void _updateWindowTitle();
  // The crash-recovery check and its prompt.
  void _checkRecovery();
  // The exit-request hook: the final snapshot before the program ends.
  void _onExitRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _onChange();
  void _onFirstFrame();

  Scheduler& scheduler_;
  std::unique_ptr<AppController> _controller;
  ui::WindowChannel channel_;
  ui::ThemeSwitch theme_;
  QStackedLayout* pages_ = nullptr;
  ui::HomeView* home_ = nullptr;
  ui::AppShell* shell_ = nullptr;
  AppMode shownMode_ = AppMode::home;
  QMetaObject::Connection rebuildListener_;
  QMetaObject::Connection titleListener_;
  QMetaObject::Connection exitListener_;
  bool waitingForFirstFrame_ = true;
  // The recovery prompt was closed without an answer: the last run's snapshot stays for the next
  // start until this run has unsaved changes of its own to protect.
  bool keepingLastSnapshot_ = false;
  // A restored snapshot waits for its first frame on the canvas (see _checkRecovery).
  bool awaitingRestoredFrame_ = false;
  std::unique_ptr<TimerHandle> restoreShownTimer_;
};

// Waits for the data folder and builds the root inside `view` (owned by `view`).
QWidget* buildRoot(QWidget* view, const VqAppMessenger* messenger);

}  // namespace app

extern "C" VQ_EXPORT int VelquorAppMain(const VqAppEntryArgs* args);

// The application's entry point and its root, see main.h.
#include "main.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>

#include "persistence/file_io.h"
#include "persistence/recent_store.h"
#include "persistence/storage.h"
#include "render/paint_util.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/home_view.h"
#include "ui/shell/recovery_dialog.h"
#include "ui/shell/shell_prompts.h"
#include "util/app_error.h"

namespace app {

LumetraApp::LumetraApp(const VqAppMessenger* messenger, QWidget* parent, Scheduler* scheduler)
    : QWidget(parent),
      scheduler_(scheduler ? *scheduler : systemScheduler()),
      _controller(std::make_unique<AppController>(&scheduler_)),
      channel_(messenger),
      theme_(scheduler_) {
  setObjectName(QStringLiteral("appRoot"));
  // The last run's snapshot is read after the first frame; a tick before that must not replace it.
  Storage::instance().holdUntilRecoveryChecked();
  _controller->start();
  _controller->goHome();
  // The library folders are made in passing; a failure leaves them to be made another time.
  QTimer::singleShot(0, this, [] {
    try {
      AppPaths::ensureLibrary();
    } catch (...) {
    }
  });

  theme_.show(_controller->themeBrightness());
  pages_ = new QStackedLayout(this);
  pages_->setContentsMargins(0, 0, 0, 0);
  // The home page's buttons and rows start the shell's commands.
  ui::HomeCallbacks callbacks;
  callbacks.onStartModule = [this](const ZqvModule& m) { shell()->commands()._startModule(m); };
  callbacks.onOpenDocument = [this] { shell()->commands()._openDocumentChooser(); };
  callbacks.onOpenRecent = [this](const ZqvModule& m, const RecentDoc& entry) {
    shell()->commands()._openRecent(m, entry);
  };
  callbacks.onSettings = [this] {
    shell()->commands()._handleBrandCommand(QStringLiteral("_settings"));
  };
  callbacks.onHelp = [this] { ui::showHelpDialog(home_); };
  callbacks.onCheckUpdate = [this] { shell()->_openUpdate(); };
  // Asked while the home page paints, perhaps before the workspace is made: no workspace, no
  // release found yet.
  callbacks.pendingUpdateVersion = [this]() -> std::optional<QString> {
    if (shell_ == nullptr) return std::nullopt;
    if (const auto& pending = shell_->pendingUpdate()) return pending->version;
    return std::nullopt;
  };
  callbacks.snapshotProblem = [this] { return _controller->snapshotProblem(); };
  home_ = new ui::HomeView(callbacks, this);
  home_->refreshSnapshotWarning();
  pages_->addWidget(home_);
  shownMode_ = _controller->appMode();
  pages_->setCurrentWidget(shownMode_ == AppMode::home ? static_cast<QWidget*>(home_) : shell());

  rebuildListener_ = connect(_controller.get(), &AppController::changed, this,
                             [this] { ui::guarded(this, [this] { _onChange(); }); });
  // After goHome, so that its notification sends no title.
  titleListener_ =
      connect(_controller.get(), &AppController::changed, this, [this] { _updateWindowTitle(); });
  if (QCoreApplication* app = QCoreApplication::instance()) {
    exitListener_ =
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { _onExitRequested(); });
    // The first frame is the first paint anywhere in the root; the event filter goes with it.
    app->installEventFilter(this);
  }
}

LumetraApp::~LumetraApp() {
  if (waitingForFirstFrame_ || awaitingRestoredFrame_) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }
  disconnect(titleListener_);
  disconnect(exitListener_);
  disconnect(rebuildListener_);
  // The pages read the controller to the end, so they go before it.
  delete home_;
  delete shell_;
  _controller->dispose();
}

ui::AppShell* LumetraApp::shell() {
  if (shell_ == nullptr) {
    shell_ = new ui::AppShell(*_controller, this);
    pages_->addWidget(shell_);
    connect(shell_, &ui::AppShell::pendingUpdateChanged, home_, &ui::HomeView::refreshUpdateMark);
  }
  return shell_;
}

QWidget* LumetraApp::workspace() { return shell(); }

QWidget* LumetraApp::currentPage() const { return pages_->currentWidget(); }

bool LumetraApp::eventFilter(QObject* watched, QEvent* event) {
  if (awaitingRestoredFrame_ && event->type() == QEvent::Paint && shell_ != nullptr &&
      watched == shell_->canvas()) {
    // Counted as shown once the canvas has drawn it and the program still answers a moment
    // later; a paint that never returns leaves the record saying so.
    awaitingRestoredFrame_ = false;
    if (!waitingForFirstFrame_) QCoreApplication::instance()->removeEventFilter(this);
    restoreShownTimer_ = scheduler_.after(std::chrono::seconds(1), [this] {
      restoreShownTimer_.reset();
      _controller->restoreShown();
    });
  }
  if (waitingForFirstFrame_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget == this || isAncestorOf(widget)) {
      waitingForFirstFrame_ = false;
      if (!awaitingRestoredFrame_) QCoreApplication::instance()->removeEventFilter(this);
      // Queued: the frame is finished once control is back in the event loop.
      QTimer::singleShot(0, this, [this] { _onFirstFrame(); });
    }
  }
  return QWidget::eventFilter(watched, event);
}

void LumetraApp::_onFirstFrame() {
  _updateWindowTitle();
  // The workspace stays hidden behind the home page until a module opens, so it is made after
  // the first frame: the home page appears without waiting for the toolbar, panels and commands.
  shell()->_autoCheckUpdate();
  // Started, not awaited: the prompt waits for the user in a loop of its own.
  QTimer::singleShot(0, this, [this] { ui::guarded(this, [this] { _checkRecovery(); }); });
}

void LumetraApp::_onChange() {
  const AppMode mode = _controller->appMode();
  if (mode != shownMode_) {
    // The home page's recent list is read afresh each time the page appears.
    if (mode == AppMode::home) home_->_loadRecent();
    pages_->setCurrentWidget(mode == AppMode::home ? static_cast<QWidget*>(home_) : shell());
    shownMode_ = mode;
  }
  theme_.show(_controller->themeBrightness());
  home_->refreshSnapshotWarning();
  if (keepingLastSnapshot_ && _controller->dirty()) {
    // Unsaved work of this run now needs the snapshot slot more than the declined-to-answer one.
    keepingLastSnapshot_ = false;
    Storage::instance().recoveryAnswered();
  }
  if (QWidget* page = currentPage()) page->update();
}

void LumetraApp::_updateWindowTitle() {
  try {
    channel_.setTitle(ui::windowTitleFor(*_controller));
  } catch (...) {
    // The window keeps its previous title.
  }
}

void LumetraApp::_onExitRequested() {
  try {
    // Text still being typed on the canvas belongs to the document the last snapshot keeps.
    if (shell_) shell_->commitCanvasEdits();
    _controller->markCleanOnExit();
  } catch (...) {
    // Nothing may hold up the exit.
  }
}

void LumetraApp::_checkRecovery() {
  std::optional<RecoveryInfo> info;
  try {
    info = Storage::instance().checkRecovery();
  } catch (const fileio::FileTooLarge& e) {
    // Larger than any snapshot this program writes: not read, and said so.
    ui::showMessage(this, QStringLiteral("恢复失败"),
                    QStringLiteral("无法检查上次的会话：") + e.message());
    return;
  } catch (...) {
    return;  // an unreadable record offers nothing
  }
  if (!info) return;
  QPointer<LumetraApp> self(this);
  const ui::RecoveryChoice choice = ui::shellPrompts().recovery(this, *info);
  if (!self) return;
  // Whatever the answer, what interrupted writes left beside the files goes.
  Storage::instance().sweepAfterRecovery();
  switch (choice) {
    case ui::RecoveryChoice::dismissed:
      keepingLastSnapshot_ = true;
      return;
    case ui::RecoveryChoice::ignore:
      try {
        Storage::instance().clearRecovery();
      } catch (...) {
      }
      return;
    case ui::RecoveryChoice::restoreBackup:
    case ui::RecoveryChoice::restoreSnapshot:
    case ui::RecoveryChoice::restoreInBarView:
      break;
  }
  // Answered: from now on the periodic snapshot protects what is restored. Until the restored
  // document has been drawn, the record says that it has not: should this restore hang or crash,
  // the next start offers the same snapshot again, with a way to open it that cannot hang.
  Storage::instance().recoveryAnswered();
  Storage::instance().restoreStarted();
  const ui::RestoreWay way = choice == ui::RecoveryChoice::restoreBackup ? ui::RestoreWay::backup
                             : choice == ui::RecoveryChoice::restoreInBarView
                                 ? ui::RestoreWay::snapshotInBarView
                                 : ui::RestoreWay::snapshot;
  QString failure;
  try {
    awaitingRestoredFrame_ = true;
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    ui::restoreRecovery(*_controller, *info, way);
    return;
  } catch (const AppError& e) {
    failure = e.message();
  } catch (const std::exception& e) {
    failure = QString::fromLocal8Bit(e.what());
  }
  // Nothing was restored: nothing waits to be shown.
  if (!self) return;
  awaitingRestoredFrame_ = false;
  _controller->restoreShown();
  ui::showMessage(this, QStringLiteral("恢复失败"),
                  QStringLiteral("无法恢复上次的会话：") + failure);
}

QWidget* buildRoot(QWidget* view, const VqAppMessenger* messenger) {
  try {
    Storage::instance().init();
  } catch (const AppError&) {
    // The controller's start tries again and says in the status line that it runs without
    // snapshots; the program itself still starts.
  }
  auto* layout = qobject_cast<QVBoxLayout*>(view->layout());
  if (layout == nullptr) {
    layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  auto* root = new LumetraApp(messenger, view);
  layout->addWidget(root);
  return root;
}

}  // namespace app

extern "C" int VelquorAppMain(const VqAppEntryArgs* args) {
  // The command-line arguments are handed over but the application reads none of them.
  if (args == nullptr || args->struct_size < sizeof(VqAppEntryArgs) || args->view == nullptr)
    return 1;
  try {
    // The toolkit's own texts and formats are its US-English ones, whatever the system's.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    app::buildRoot(static_cast<QWidget*>(args->view), args->messenger);
  } catch (const std::exception& e) {
    // Nothing may cross back into the engine; it reports the failed start.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

// The installed shell prompts and the real ones, see shell_prompts.h.
#include "ui/shell/shell_prompts.h"

#include <QEventLoop>
#include <QPointer>
#include <cstdio>
#include <exception>

#include "persistence/storage.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/focus_return.h"
#include "ui/shell/brand_menu.h"
#include "ui/shell/recovery_dialog.h"
#include "util/app_error.h"

namespace ui {

namespace {

// Shell code gets its modal prompts from shellPrompts(), which returns what g_prompts points to,
// or else the one instance of this class, built on first use. Both prompts hold the caller in a
// nested event loop until the user has answered. ScopedShellPrompts swaps g_prompts for a scope,
// so nested scopes must end in reverse order. guarded() is independent of these and turns
// exceptions into a message.
class RealShellPrompts : public ShellPrompts {
 public:
  RecoveryChoice recovery(QWidget* context, const RecoveryInfo& info) override {
    const FocusReturn focusBack(context, context);
    QPointer<RecoveryDialog> dialog = new RecoveryDialog(context, info);
    dialog->exec();
    // The window may have taken the dialog with it while it was open.
    if (!dialog) return RecoveryChoice::dismissed;
    // Read before the delete, because the choice is stored in the dialog.
    const RecoveryChoice choice = dialog->choice();
    delete dialog.data();
    return choice;
  }

  std::optional<QString> brandMenu(QWidget* context, QRect anchor, AppMode mode) override {
    const FocusReturn focusBack(context, context);
    std::optional<QString> result;
    QEventLoop loop;
    // The callback writes to this frame's locals, which exist until quit() ends the loop.
    new BrandMenuPopup(context, anchor, mode, [&](std::optional<QString> command) {
      result = std::move(command);
      loop.quit();
    });
    loop.exec();
    return result;
  }
};

ShellPrompts* g_prompts = nullptr;

}  // namespace

ShellPrompts& realShellPrompts() {
  static RealShellPrompts prompts;
  return prompts;
}

ShellPrompts& shellPrompts() { return g_prompts ? *g_prompts : realShellPrompts(); }

ScopedShellPrompts::ScopedShellPrompts(ShellPrompts& prompts) : previous_(g_prompts) {
  g_prompts = &prompts;
}

ScopedShellPrompts::~ScopedShellPrompts() { g_prompts = previous_; }

void guarded(QWidget* context, const std::function<void()>& f) {
  // Reads null if f destroys the context.
  QPointer<QWidget> where(context);
  try {
    f();
  } catch (const AppError& e) {
    // A failure to show the message must not escape either.
    try {
      showMessage(where, QStringLiteral("操作失败"), e.message());
    } catch (...) {
    }
  } catch (const std::exception& e) {
    try {
      showMessage(where, QStringLiteral("操作失败"), QString::fromLocal8Bit(e.what()));
    } catch (...) {
    }
  } catch (...) {
    std::fprintf(stderr, "unexpected failure in an event handler\n");
  }
}

}  // namespace ui

// The door to the shell's own modal prompts (crash recovery, the brand menu's popup) beside the
// dialog host of the other dialogs: the real ones unless a test has installed scripted ones.
#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <optional>

#include "modules/module_registry.h"

class QWidget;
struct RecoveryInfo;

namespace ui {

// What the user did with the recovery prompt. Closing it without a choice (Esc, the window's
// close button) is not the same as declining: the snapshot is kept for the next start.
// restoreInBarView restores the snapshot in the timing module's bar view, the way offered after a
// restore that was never shown.
enum class RecoveryChoice { dismissed, ignore, restoreBackup, restoreSnapshot, restoreInBarView };

// Each call shows its prompt over the window of `context`, waits until it closes and hands back
// the result.
class ShellPrompts {
 public:
  virtual ~ShellPrompts() = default;

  virtual RecoveryChoice recovery(QWidget* context, const RecoveryInfo& info) = 0;
  // The brand menu below `anchor` (a rectangle in window coordinates) with the entry of `mode`
  // marked; the chosen command, or nothing when it was closed without one.
  virtual std::optional<QString> brandMenu(QWidget* context, QRect anchor, AppMode mode) = 0;
};

// The installed prompts; the real ones when none is installed.
ShellPrompts& shellPrompts();
// The real prompts: QDialogs and the brand popup, each run modally.
ShellPrompts& realShellPrompts();

// Installs `prompts` for the life of a scope and then restores the ones before it.
class ScopedShellPrompts {
 public:
  explicit ScopedShellPrompts(ShellPrompts& prompts);
  ~ScopedShellPrompts();
  ScopedShellPrompts(const ScopedShellPrompts&) = delete;
  ScopedShellPrompts& operator=(const ScopedShellPrompts&) = delete;

 private:
  ShellPrompts* previous_;
};

// Runs `f` at the entry of a slot or event handler: an error it throws is shown in the message
// dialog over `context` instead of escaping into the event loop.
void guarded(QWidget* context, const std::function<void()>& f);

}  // namespace ui

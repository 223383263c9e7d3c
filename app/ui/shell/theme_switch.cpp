// The animated theme switch, see theme_switch.h.
#include "ui/shell/theme_switch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "ui/kit/theme.h"

namespace ui {

ThemeSwitch::~ThemeSwitch() = default;

void ThemeSwitch::show(Brightness brightness) {
  if (!applied_) {
    apply(brightness);
    return;
  }
  if (target_ == brightness) return;
  target_ = brightness;
  if (brightness == *applied_) {
    // Switched back before half way: nothing to show.
    pending_.reset();
    return;
  }
  pending_ = scheduler_.every(kDuration / 2, [this] {
    // The timer must not be destroyed inside its own tick; it goes once the tick is over.
    std::shared_ptr<TimerHandle> done = std::move(pending_);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done] {}, Qt::QueuedConnection);
    if (target_) apply(*target_);
  });
}

void ThemeSwitch::apply(Brightness brightness) {
  applied_ = brightness;
  target_ = brightness;
  applyTheme(buildTheme(tokensFor(brightness)));
}

}  // namespace ui

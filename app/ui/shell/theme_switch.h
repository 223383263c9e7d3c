// The application theme follows the controller's brightness; a change is animated by taking the
// new colour set whole at half of the 200 ms switch, so no frame shows a blend of the two sets.
#pragma once

#include <memory>
#include <optional>

#include "state/scheduler.h"
#include "theme/tokens.h"

namespace ui {

class ThemeSwitch {
 public:
  static constexpr std::chrono::milliseconds kDuration{200};

  // `scheduler` must outlive the switch.
  explicit ThemeSwitch(Scheduler& scheduler) : scheduler_(scheduler) {}
  ~ThemeSwitch();

  // The first call applies its set at once; a later one with another brightness switches at half
  // way; the same brightness again changes nothing (a switch already on its way keeps going).
  void show(Brightness brightness);
  // The brightness whose set is applied now.
  std::optional<Brightness> applied() const { return applied_; }

 private:
  void apply(Brightness brightness);

  Scheduler& scheduler_;
  std::optional<Brightness> applied_;
  std::optional<Brightness> target_;
  std::unique_ptr<TimerHandle> pending_;
};

}  // namespace ui

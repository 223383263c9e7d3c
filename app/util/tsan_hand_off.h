// What ThreadSanitizer cannot see for itself: Debian's Qt is not built for it, so the order that
// Qt's own locks and wakings put between two threads (a pool's start, a posted call, a future's
// result) is invisible to it, and what one thread wrote before such a hand-off and the other
// reads after it would be reported as a race. Each hand-off through Qt is told here on both
// sides; outside a ThreadSanitizer build these are nothing.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELQUOR_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VELQUOR_TSAN 1
#endif

#include <QThreadPool>
#include <functional>
#include <optional>
#include <utility>

#if defined(VELQUOR_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace util {

#if defined(VELQUOR_TSAN)
namespace detail {
// One point every hand-off goes through: it orders only what Qt orders too (the side handing
// over before, the side taking over after), never two threads that merely run at once.
inline char handOffPoint;
}  // namespace detail
// Just before handing work or a result to another thread through Qt.
inline void handOffThroughQt() { __tsan_release(&detail::handOffPoint); }
// First thing on the thread that takes it over.
inline void takeOverFromQt() { __tsan_acquire(&detail::handOffPoint); }
#else
inline void handOffThroughQt() {}
inline void takeOverFromQt() {}
#endif

// Starts `task` on `pool` (one of ours), the task taking over what this thread handed off and
// handing off what it leaves (a future's result, a posted call) to whoever takes it over next.
template <typename Task>
void startHandedOver(QThreadPool& pool, Task task) {
  // What the task holds (a promise, say) goes before it hands off: the last of it may be let go
  // of on this side or the other.
  std::function<void()> run = [held = std::optional<Task>(std::move(task))]() mutable {
    takeOverFromQt();
    (*held)();
    held.reset();
    handOffThroughQt();
  };
  handOffThroughQt();
  pool.start(std::move(run));
}

}  // namespace util

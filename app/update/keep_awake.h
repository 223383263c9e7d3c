// KeepAwake: the one process-wide request that keeps the system and the display awake while an
// update downloads and unpacks, counted by its holders, and the system services behind it.
#pragma once

#include <memory>

class QProcess;

// What switches the request on and off. Failures stay inside: an update goes on without it.
class KeepAwakeBackend {
 public:
  virtual ~KeepAwakeBackend() = default;
  virtual void apply(bool on) = 0;
};

class KeepAwake {
 public:
  KeepAwake() = delete;

  // One more holder; the first switches the request on.
  static void enable();
  // One holder fewer (never below 0); at 0 the request is switched off, also when it was 0.
  static void disable();
  // No holders any more, and the request off: before the program ends, and when the update
  // dialog goes away.
  static void forceOff();
  static int count() { return _count; }

  // Switches the request through the backend, ignoring its failures.
  static void _apply(bool on);
  // SetThreadExecutionState of kernel32.dll, bound by name: 0x80000003 on, 0x80000000 off. Does
  // nothing where the library or the function cannot be bound.
  static void _applyWindows(bool on);

  // Puts `backend` (not owned) in place of the system's; null puts the system's back.
  static void setBackend(KeepAwakeBackend* backend);

 private:
  static int _count;
};

// Holds a backend in place for the life of a scope.
class ScopedKeepAwakeBackend {
 public:
  explicit ScopedKeepAwakeBackend(KeepAwakeBackend& backend);
  ~ScopedKeepAwakeBackend();
  ScopedKeepAwakeBackend(const ScopedKeepAwakeBackend&) = delete;
  ScopedKeepAwakeBackend& operator=(const ScopedKeepAwakeBackend&) = delete;
};

// Windows: SetThreadExecutionState.
class WindowsKeepAwake : public KeepAwakeBackend {
 public:
  void apply(bool on) override { KeepAwake::_applyWindows(on); }
};

// Linux: an inhibitor lock held by `systemd-inhibit` for as long as its child runs. The child is
// `cat` reading our pipe, so it ends when we close the pipe, and also when this process dies
// without closing it: a lock never outlives the program. Where systemd-inhibit is missing or
// cannot reach the login manager, nothing is held.
class InhibitorKeepAwake : public KeepAwakeBackend {
 public:
  InhibitorKeepAwake();
  ~InhibitorKeepAwake() override;
  void apply(bool on) override;
  // Whether an inhibitor process is running now.
  bool active() const;

 private:
  void stop();
  std::unique_ptr<QProcess> process_;
};

// The system's backend for this platform.
KeepAwakeBackend& systemKeepAwakeBackend();

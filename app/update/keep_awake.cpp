// The counted keep-awake request and its Windows and Linux backends, see keep_awake.h.
#include "update/keep_awake.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QProcess>
#include <QStandardPaths>
#include <exception>

int KeepAwake::_count = 0;

namespace {

KeepAwakeBackend* g_backend = nullptr;

KeepAwakeBackend& backend() { return g_backend ? *g_backend : systemKeepAwakeBackend(); }

}  // namespace

void KeepAwake::enable() {
  if (_count++ == 0) _apply(true);
}

void KeepAwake::disable() {
  if (_count >= 1) --_count;
  if (_count == 0) _apply(false);
}

void KeepAwake::forceOff() {
  _count = 0;
  _apply(false);
}

void KeepAwake::_apply(bool on) {
  try {
    backend().apply(on);
  } catch (...) {
    // Without the request the update still works; the screen may only go dark meanwhile.
  }
}

void KeepAwake::_applyWindows(bool on) {
  using SetThreadExecutionState = quint32 (*)(quint32);
  static const auto call = reinterpret_cast<SetThreadExecutionState>(
      QLibrary::resolve(QStringLiteral("kernel32.dll"), "SetThreadExecutionState"));
  if (!call) return;
  constexpr quint32 kContinuous = 0x80000000u, kSystemRequired = 0x1u, kDisplayRequired = 0x2u;
  (void)call(on ? kContinuous | kSystemRequired | kDisplayRequired : kContinuous);
}

void KeepAwake::setBackend(KeepAwakeBackend* b) { g_backend = b; }

ScopedKeepAwakeBackend::ScopedKeepAwakeBackend(KeepAwakeBackend& b) { KeepAwake::setBackend(&b); }

ScopedKeepAwakeBackend::~ScopedKeepAwakeBackend() { KeepAwake::setBackend(nullptr); }

// --- Linux ------------------------------------------------------------------------------------

InhibitorKeepAwake::InhibitorKeepAwake() = default;

InhibitorKeepAwake::~InhibitorKeepAwake() { stop(); }

bool InhibitorKeepAwake::active() const {
  return process_ && process_->state() != QProcess::NotRunning;
}

void InhibitorKeepAwake::apply(bool on) {
  if (!on) {
    stop();
    return;
  }
  if (active()) return;
  stop();  // one that ended by itself
  const QString program = QStandardPaths::findExecutable(QStringLiteral("systemd-inhibit"));
  const QString cat = QStandardPaths::findExecutable(QStringLiteral("cat"));
  if (program.isEmpty() || cat.isEmpty()) return;
  process_ = std::make_unique<QProcess>();
  process_->setStandardOutputFile(QProcess::nullDevice());
  // On a machine without a login manager its complaint would be all it says; the program has
  // nothing to add to that.
  process_->setStandardErrorFile(QProcess::nullDevice());
  process_->start(
      program, {QStringLiteral("--what=idle:sleep"), QStringLiteral("--who=Velquor"),
                QStringLiteral("--why=正在下载并安装更新"), QStringLiteral("--mode=block"), cat});
}

void InhibitorKeepAwake::stop() {
  if (!process_) return;
  if (process_->state() != QProcess::NotRunning) {
    // End of input ends `cat`, and with it the lock; a process that does not follow is killed.
    process_->closeWriteChannel();
    if (!process_->waitForFinished(1000)) {
      process_->kill();
      process_->waitForFinished(1000);
    }
  }
  process_.reset();
}

KeepAwakeBackend& systemKeepAwakeBackend() {
#ifdef Q_OS_WIN
  static WindowsKeepAwake backend;
#else
  // Left to the operating system at exit: by then the pipe is closed and the lock gone anyway.
  static InhibitorKeepAwake& backend = *new InhibitorKeepAwake;
#endif
  return backend;
}

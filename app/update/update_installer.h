// Installing a newer release: the script that copies the new files over the installation once
// the program has ended (apply_update.bat on Windows, apply_update.sh elsewhere), and one update
// attempt from download to the end of the process.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>

#include "update/update_service.h"

class Scheduler;

// The batch file's text: ten lines, each ending in CR LF.
QByteArray applyUpdateBat();
// The shell script doing the same on Linux: it waits for the program's process by its id.
QByteArray applyUpdateSh();
// "apply_update.bat" on Windows, "apply_update.sh" elsewhere.
QString installerFileName();

// Writes this platform's script into `folder`, flushed to disk; returns its path.
QString writeInstaller(const QString& folder);
// Starts the script detached: on Windows `cmd /c` with the payload and installation folders, on
// Linux `/bin/sh` with the process id to wait for and the two folders. Each is one argument, so
// blanks and quotes in a folder's name stay inside it. Throws AppError when it cannot start.
void startInstaller(const QString& script, const QString& payloadDir, const QString& installDir,
                    qint64 waitForPid);

// Where an update lands and how the program ends for it. The program's own unless a test has put
// its own in place.
struct InstallEnvironment {
  QString tempRoot;       // the "seq_update_" folders go here: the system's temporary folder
  QString installDir;     // the installation overwritten: the running executable's folder
  QByteArray publicKey;   // the key release packages are signed with
  qint64 waitForPid = 0;  // the process the script waits for: this one
  std::function<void()> endProcess;  // exit code 0 at once, without the exit hook
};
InstallEnvironment installEnvironment();

class ScopedInstallEnvironment {
 public:
  explicit ScopedInstallEnvironment(InstallEnvironment environment);
  ~ScopedInstallEnvironment();
  ScopedInstallEnvironment(const ScopedInstallEnvironment&) = delete;
  ScopedInstallEnvironment& operator=(const ScopedInstallEnvironment&) = delete;

 private:
  InstallEnvironment environment_;
  const InstallEnvironment* previous_;
};

// What an attempt tells the one who started it, and what it asks of it.
struct UpdateAttemptHooks {
  std::function<void(const QString& stage)> stage;
  std::function<void(double fraction, qint64 receivedBytes)> progress;
  std::function<bool()> isCancelled;
  // The installer runs; the program ends after the pause.
  std::function<void()> ready;
  // Just before the process ends: the last recovery snapshot.
  std::function<void()> beforeExit;
  // The attempt failed; the installation is untouched.
  std::function<void(const UpdateFailure& failure)> failed;
};

// One update attempt, on the event loop: a new "seq_update_" folder, the package downloaded into
// it, its length and signature checked, unpacked into "app", the script written and started; after
// kExitPause the keep-awake request is dropped, `beforeExit` runs and the process ends. A failure
// at any step reaches `failed` and nothing after it runs. The attempt owns itself and lives on
// when its starter goes away.
class UpdateAttempt {
 public:
  static constexpr std::chrono::milliseconds kExitPause{900};
  static void start(const UpdateInfo& info, Scheduler& scheduler, UpdateAttemptHooks hooks);
};

// The installer scripts and the update attempt, see update_installer.h.
#include "update/update_installer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <optional>

#include "persistence/file_io.h"
#include "state/scheduler.h"
#include "update/keep_awake.h"
#include "update/update_package.h"
#include "util/app_error.h"

// --- The scripts ------------------------------------------------------------------------------

QByteArray applyUpdateBat() {
  // `find` sets errorlevel 1 when no line matches, so the loop runs for as long as a process with
  // that image name is listed; the ping serves as the pause between looks. The empty pair of
  // quotes after `start` is the window title, without which the quoted path would be taken for it.
  // The script deletes itself last, since cmd reads a batch file while running it.
  return QByteArrayLiteral(
      "@echo off\r\n"
      ":wait\r\n"
      "tasklist /fi \"IMAGENAME eq Velquor.exe\" | find /i \"Velquor.exe\" >nul\r\n"
      "if not errorlevel 1 (\r\n"
      "  ping -n 1 -w 600 127.0.0.1 >nul\r\n"
      "  goto wait\r\n"
      ")\r\n"
      "xcopy /e /i /y /q \"%~1\\*\" \"%~2\\\"\r\n"
      "start \"\" \"%~2\\Velquor.exe\"\r\n"
      "del \"%~f0\"\r\n");
}

QByteArray applyUpdateSh() {
  // `kill -0` sends no signal and only tests whether the process exists. Without a complete backup
  // nothing is copied and the old program starts again. `restore` walks the payload's names depth
  // first, so a folder's contents go before the folder. Example: the payload brings data/new.txt
  // and the backup has data/old.txt; new.txt is removed, data stays because the backup has it, and
  // old.txt is copied back. Installed files that the payload does not name are not removed.
  return QByteArray(R"SH(#!/bin/sh
# Applies a Velquor update: waits until the program (process $1) has ended, keeps a copy of the
# installation ($3) beside this script, copies the new files ($2) over it and checks that the
# program is a file and its data a folder again. When any step fails, what the update brought is
# taken out and the copy put back. In every case the program is started again and the script
# deletes itself.
payload="$2"
install="$3"
backup="$(dirname -- "$0")/backup"
while kill -0 "$1" 2>/dev/null; do
  sleep 0.6
done
applied() {
  [ -f "$install/Velquor" ] && [ ! -L "$install/Velquor" ] && [ -x "$install/Velquor" ] &&
    { [ ! -e "$payload/data" ] || { [ -d "$install/data" ] && [ ! -L "$install/data" ]; }; }
}
restore() {
  (cd -- "$payload" && find . -depth ! -name . -exec sh -c '
    install="$1"; backup="$2"; shift 2
    for f; do
      if [ -d "$install/$f" ] && [ ! -L "$install/$f" ]; then
        [ -e "$backup/$f" ] || rm -rf -- "$install/$f"
      else
        rm -f -- "$install/$f"
      fi
    done' sh "$install" "$backup" {} +)
  cp -R -f --preserve=mode -- "$backup"/. "$install"/
}
if rm -rf -- "$backup" && mkdir -p -- "$backup" &&
  cp -R --preserve=mode -- "$install"/. "$backup"/; then
  if ! { cp -R -f --preserve=mode -- "$payload"/. "$install"/ && applied; }; then
    restore
  fi
fi
"$install/Velquor" >/dev/null 2>&1 &
rm -f -- "$0"
)SH");
}

QString installerFileName() {
#ifdef Q_OS_WIN
  return QStringLiteral("apply_update.bat");
#else
  return QStringLiteral("apply_update.sh");
#endif
}

// The script lies beside the unpacked package and not within it, so neither it nor the shell
// script's backup folder is copied into the installation.
QString writeInstaller(const QString& folder) {
  const QString path = QDir(folder).filePath(installerFileName());
#ifdef Q_OS_WIN
  fileio::writeWhole(path, applyUpdateBat());
#else
  fileio::writeWhole(path, applyUpdateSh());
#endif
  return path;
}

void startInstaller(const QString& script, const QString& payloadDir, const QString& installDir,
                    qint64 waitForPid) {
  QProcess process;
  // A detached process would otherwise inherit the program's own working directory.
  process.setWorkingDirectory(QFileInfo(script).path());
  // The script outlives the program, so it must not depend on the program's streams.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
  (void)waitForPid;  // the batch file waits for the program by its image name
  process.setProgram(QStringLiteral("cmd"));
  // cmd takes the line after /c whole and drops its first and last quote when it holds more than
  // two: the outer pair is for it, each folder keeps its own.
  const auto quoted = [](const QString& s) {
    return QLatin1Char('"') + QDir::toNativeSeparators(s) + QLatin1Char('"');
  };
  // Native arguments reach cmd without Qt's own quoting. With folders T and A the line is /c
  // ""T\apply_update.bat" "T\app" "A"", and cmd removes just the outermost pair.
  process.setNativeArguments(QStringLiteral("/c \"") + quoted(script) + QLatin1Char(' ') +
                             quoted(payloadDir) + QLatin1Char(' ') + quoted(installDir) +
                             QLatin1Char('"'));
  // No console of its own, and none shared with the program: CREATE_NO_WINDOW.
  process.setCreateProcessArgumentsModifier(
      [](QProcess::CreateProcessArguments* args) { args->flags |= 0x08000000; });
#else
  process.setProgram(QStringLiteral("/bin/sh"));
  // The order is the script's contract: $1 is the process to wait for, $2 the new files, $3 the
  // installation. Passing the file to /bin/sh means it needs no execute bit.
  process.setArguments({script, QString::number(waitForPid), payloadDir, installDir});
#endif
  // This reports a script that could not be launched; what goes wrong inside it later does not
  // come back here.
  if (!process.startDetached()) {
    throw AppError(QStringLiteral("无法启动更新脚本 %1：%2").arg(script, process.errorString()));
  }
}

// --- Environment ------------------------------------------------------------------------------

namespace {
// Not owned; null selects the real environment.
const InstallEnvironment* g_environment = nullptr;
}  // namespace

InstallEnvironment installEnvironment() {
  if (g_environment) return *g_environment;
  // std::_Exit runs no destructors and no atexit handlers, so whatever must be saved or released
  // has to be done before endProcess is called.
  return InstallEnvironment{QDir::tempPath(), QCoreApplication::applicationDirPath(),
                            releasePublicKey(), QCoreApplication::applicationPid(),
                            [] { std::_Exit(0); }};
}

// The global points at this object's own member, and the former pointer is kept for the
// destructor, so nested scopes must end in reverse order.
ScopedInstallEnvironment::ScopedInstallEnvironment(InstallEnvironment environment)
    : environment_(std::move(environment)), previous_(g_environment) {
  g_environment = &environment_;
}

ScopedInstallEnvironment::~ScopedInstallEnvironment() { g_environment = previous_; }

// --- The attempt ------------------------------------------------------------------------------

namespace {

// One attempt as a chain of callbacks: begin, downloaded, signatureFetched, unpacked, then the
// timed exit. The object has no owner and deletes itself, either in fail or after the exit step,
// so a step that calls fail must return at once.
class AttemptRun : public QObject {
 public:
  AttemptRun(const UpdateInfo& info, Scheduler& scheduler, UpdateAttemptHooks hooks)
      : info_(info),
        scheduler_(scheduler),
        hooks_(std::move(hooks)),
        environment_(installEnvironment()) {}

  void begin() {
    // QTemporaryDir replaces the XXXXXX with a unique suffix, so attempts do not share a folder.
    QTemporaryDir dir(QDir(environment_.tempRoot).filePath(QStringLiteral("seq_update_XXXXXX")));
    if (!dir.isValid()) {
      return fail(
          UpdateFailure::own(QStringLiteral("无法创建更新用的临时文件夹：") + dir.errorString()));
    }
    dir.setAutoRemove(false);  // kept with whatever it holds, for a look after a failure
    folder_ = dir.path();
    package_ = QDir(folder_).filePath(QStringLiteral("update.zip"));
    // A release without a signature can never be applied: refused before its package is fetched.
    if (info_.signatureUrl.isEmpty()) {
      return fail(UpdateFailure::own(
          QStringLiteral("此版本的发布中没有更新包的签名（%1.sig），无法确认更新包来自本软件的"
                         "发布方，未安装")
              .arg(info_.assetName)));
    }
    // The download is bounded by the size the release states, so a release that states none is
    // refused before a byte is fetched, as is one beyond any package this program could be.
    if (info_.size <= 0) {
      return fail(UpdateFailure::own(
          QStringLiteral("此版本的发布信息没有给出更新包的大小，无法确认下载完整，未安装")));
    }
    if (info_.size > UpdateService::kPackageCeiling) {
      return fail(UpdateFailure::own(QStringLiteral("更新包过大（%1 MB，上限 %2 MB），未安装")
                                         .arg(info_.size / (1024 * 1024))
                                         .arg(UpdateService::kPackageCeiling / (1024 * 1024))));
    }
    // An empty result leads on to the next step and a failure ends the run. The stated size is
    // passed as the limit for the transfer.
    UpdateService::download(
        info_.url, package_, hooks_.progress, hooks_.isCancelled,
        [this](std::optional<UpdateFailure> f) { f ? fail(*f) : downloaded(); }, scheduler_,
        info_.size);
  }

 private:
  // A missing hook counts as not cancelled.
  bool cancelled() const { return hooks_.isCancelled && hooks_.isCancelled(); }

  void downloaded() {
    if (cancelled()) return fail(UpdateFailure::cancel());
    // No progress hook here, so the figures of the package download are left as they are.
    UpdateService::download(
        info_.signatureUrl, package_ + QStringLiteral(".sig"), {}, hooks_.isCancelled,
        [this](std::optional<UpdateFailure> f) { f ? fail(*f) : signatureFetched(); }, scheduler_,
        UpdateService::kSignatureLimit);
  }

  void signatureFetched() {
    if (cancelled()) return fail(UpdateFailure::cancel());
    try {
      // A signature file that yields no content is passed on as an empty array, leaving the
      // verdict to verifyPackage.
      const QByteArray signature =
          fileio::readWhole(package_ + QStringLiteral(".sig")).value_or(QByteArray());
      // Must come before unpacking: an AppError from here ends the attempt before unpackPackage
      // opens the archive.
      verifyPackage(package_, info_, signature, environment_.publicKey);
      stage(QStringLiteral("正在解压更新包…"));
      app_ = QDir(folder_).filePath(QStringLiteral("app"));
      fileio::makeFolder(app_);
    } catch (const AppError& e) {
      return fail(UpdateFailure::own(e.message()));
    }
    // Off the UI thread, so the dialog keeps drawing while a large package unpacks.
    auto error = std::make_shared<std::optional<QString>>();
    // The worker gets copies of the paths and the shared error slot, not `this`, so it touches no
    // member of the run. The slot is read only after the thread has finished, hence without a
    // lock.
    QThread* worker = QThread::create([package = package_, app = app_, error] {
      try {
        unpackPackage(package, app);
      } catch (const AppError& e) {
        *error = e.message();
      } catch (const std::exception& e) {
        *error = QStringLiteral("解压失败：") + QString::fromLocal8Bit(e.what());
      }
    });
    // With the run as context object, unpacked is called in the run's thread and not in the
    // worker's.
    connect(worker, &QThread::finished, this, [this, error] { unpacked(*error); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
  }

  // Cancelling is tested before the error, so a cancelled attempt is reported as such even when
  // unpacking failed too.
  void unpacked(const std::optional<QString>& error) {
    // "取消下载" while the package unpacked: nothing is started.
    if (cancelled()) return fail(UpdateFailure::cancel());
    if (error) return fail(UpdateFailure::own(*error));
    try {
      const QString payload = payloadFolder(app_);
#ifndef Q_OS_WIN
      // A package zipped on Windows carries no execute bit.
      const QString program = QDir(payload).filePath(programFileName());
      // Adds to the bits already there: 0644 becomes 0755. The script copies modes along and puts
      // the backup back if the installed program is not executable.
      QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner |
                                         QFileDevice::ExeGroup | QFileDevice::ExeOther);
#endif
      stage(QStringLiteral("正在准备覆盖更新…"));
      // The last point at which cancelling counts: once the script runs, it waits for this process
      // to end and then copies.
      if (cancelled()) return fail(UpdateFailure::cancel());
      const QString script = writeInstaller(folder_);
      startInstaller(script, payload, environment_.installDir, environment_.waitForPid);
    } catch (const AppError& e) {
      return fail(UpdateFailure::own(e.message()));
    }
    stage(QStringLiteral("更新就绪，软件即将重启完成覆盖…"));
    if (hooks_.ready) hooks_.ready();
    // The pause returns to the event loop, so the last stage text can be drawn. The script is
    // already waiting meanwhile.
    exit_ = scheduler_.after(UpdateAttempt::kExitPause, [this] {
      // Done here because the real endProcess skips the destructors that would otherwise release
      // the request.
      KeepAwake::forceOff();
      // The work of this run stays recoverable: a dirty document is offered back at the next
      // start, which is the new version's.
      if (hooks_.beforeExit) hooks_.beforeExit();
      if (environment_.endProcess) environment_.endProcess();
      // Reached only when endProcess is empty or returns, as a replaced environment may have it
      // do.
      deleteLater();
    });
  }

  void stage(const QString& text) {
    if (hooks_.stage) hooks_.stage(text);
  }

  void fail(const UpdateFailure& failure) {
    // The callback is moved out before the hooks are cleared, and called last, when the run has
    // nothing left to do. Deletion is deferred because fail is called from within the run's own
    // methods.
    const auto failed = std::move(hooks_.failed);
    hooks_ = {};
    deleteLater();
    if (failed) failed(failure);
  }

  UpdateInfo info_;
  // Held by reference, so the scheduler must outlive the run.
  Scheduler& scheduler_;
  UpdateAttemptHooks hooks_;
  InstallEnvironment environment_;
  QString folder_, package_, app_;
  std::unique_ptr<TimerHandle> exit_;
};

}  // namespace

// Returns without waiting for the attempt. A release refused in begin, such as one without a
// signature, has its `failed` hook called before this returns.
void UpdateAttempt::start(const UpdateInfo& info, Scheduler& scheduler, UpdateAttemptHooks hooks) {
  auto* run = new AttemptRun(info, scheduler, std::move(hooks));
  run->begin();
}

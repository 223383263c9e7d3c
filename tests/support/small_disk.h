// Real file systems that misbehave, for the tests of full disks and read-only folders: a small
// tmpfs mounted on a temporary folder (a loop-mounted ext2 image where tmpfs cannot be mounted),
// and a folder made read-only through its permissions or, for the superuser, whom permissions
// do not stop, through a read-only bind mount. Both need a Linux machine that lets the test
// mount; a test that cannot get one skips with the reason.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#ifdef __linux__
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

// A file system of about `bytes` bytes of its own.
class SmallDisk {
 public:
  explicit SmallDisk(qint64 bytes) {
    if (!mountPoint_.isValid()) {
      why_ = QStringLiteral("no temporary folder");
      return;
    }
#ifdef __linux__
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    if (::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", 0, options.constData()) ==
        0) {
      kind_ = QStringLiteral("tmpfs");
      return;
    }
    why_ =
        QStringLiteral("mounting a tmpfs failed (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
    // A file system image of the same size on a loop device.
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.ext2"),
                                                        {"/usr/sbin", "/sbin", "/usr/bin"});
    if (mkfs.isEmpty() || !imageDir_.isValid()) {
      why_ += QStringLiteral("; no mkfs.ext2 for a loop image");
      return;
    }
    const QString image = imageDir_.filePath(QStringLiteral("disk.img"));
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(std::max<qint64>(bytes, 64 * 1024))) {
      why_ += QStringLiteral("; cannot make an image");
      return;
    }
    file.close();
    if (QProcess::execute(mkfs, {"-q", "-F", "-m", "0", image}) != 0 ||
        QProcess::execute(QStringLiteral("mount"), {"-o", "loop", image, path()}) != 0) {
      why_ += QStringLiteral("; mounting a loop image failed");
      return;
    }
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::WriteOther | QFileDevice::ExeOther);
    kind_ = QStringLiteral("loop");
#else
    Q_UNUSED(bytes);
    why_ = QStringLiteral("mounting needs Linux");
#endif
  }
  ~SmallDisk() {
#ifdef __linux__
    if (!kind_.isEmpty()) ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
#endif
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return !kind_.isEmpty(); }
  // Why there is no disk, for the skip message.
  QString why() const { return why_; }
  // "tmpfs" or "loop".
  QString kind() const { return kind_; }
  QString path() const { return mountPoint_.path(); }
  QString filePath(const QString& name) const { return mountPoint_.filePath(name); }

  // Takes all the room that is left with a file of its own, and hands `keep` bytes back.
  void fill(qint64 keep = 0) const {
    QFile filler(filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    if (keep > 0) filler.resize(std::max<qint64>(0, filler.size() - keep));
  }

 private:
  QTemporaryDir mountPoint_;
  QTemporaryDir imageDir_;
  QString kind_;
  QString why_;
};

// `folder` made read-only for as long as this lives.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const QString& folder) : folder_(folder) {
#ifdef __linux__
    if (::geteuid() != 0) {
      old_ = QFile::permissions(folder_);
      QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
      how_ = QStringLiteral("permissions");
      return;
    }
    const QByteArray f = QFile::encodeName(folder_);
    if (::mount(f.constData(), f.constData(), nullptr, MS_BIND, nullptr) != 0) {
      why_ = QStringLiteral("bind mount failed (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
      return;
    }
    if (::mount(nullptr, f.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      why_ = QStringLiteral("read-only remount failed (%1)")
                 .arg(QString::fromLocal8Bit(strerror(errno)));
      ::umount2(f.constData(), MNT_DETACH);
      return;
    }
    how_ = QStringLiteral("bind mount");
#else
    why_ = QStringLiteral("needs Linux");
#endif
  }
  ~ReadOnlyFolder() {
#ifdef __linux__
    if (how_ == QStringLiteral("permissions")) QFile::setPermissions(folder_, old_);
    if (how_ == QStringLiteral("bind mount"))
      ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
#endif
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool holds() const { return !how_.isEmpty(); }
  QString why() const { return why_; }

 private:
  QString folder_;
  QFileDevice::Permissions old_;
  QString how_;
  QString why_;
};

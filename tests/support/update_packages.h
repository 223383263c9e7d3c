// Release packages for tests: a key pair of the test's own, real zip files written with
// libarchive (files, folders and links, escaping names included), their detached signatures, and
// a process standing in for the running program that the installer waits for.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <stdexcept>

// An Ed25519 key pair made for one test.
struct TestKeys {
  QByteArray publicKey;
  QByteArray secretKey;

  TestKeys() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium does not start");
    publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
  }

  QByteArray sign(const QByteArray& message) const {
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
  }

  // The signature a release carries: over the lines that name its version and package file and
  // give the package's length and SHA-256, as the release script writes them.
  QByteArray signRelease(const QString& version, const QString& fileName,
                         const QByteArray& package) const {
    return sign(releaseManifest(version, fileName, package));
  }
  static QByteArray releaseManifest(const QString& version, const QString& fileName,
                                    const QByteArray& package) {
    return "Velquor release\nversion " + version.toUtf8() + "\nfile " + fileName.toUtf8() +
           "\nsize " + QByteArray::number(package.size()) + "\nsha256 " +
           QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() + "\n";
  }
};

// One entry of a zip file.
struct ZipEntry {
  enum Kind { file, folder, link };
  QString path;
  QByteArray data;  // a file's bytes, or a link's target
  Kind kind = file;
  int mode = 0644;
  bool statesSize = true;  // false: the header leaves the length open, as a streamed zip does

  static ZipEntry program(const QString& path, const QByteArray& script) {
    return {path, script, file, 0755};
  }
  static ZipEntry dir(const QString& path) { return {path, {}, folder, 0755}; }
  static ZipEntry symlink(const QString& path, const QString& target) {
    return {path, target.toUtf8(), link, 0777};
  }
};

// The zip file of `entries`, names in UTF-8, written exactly as given (escaping names too).
inline QByteArray buildZip(const QList<ZipEntry>& entries) {
  QByteArray out;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_options(a, "zip:hdrcharset=UTF-8");
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
        static_cast<QByteArray*>(data)->append(static_cast<const char*>(buffer), qsizetype(length));
        return la_ssize_t(length);
      },
      nullptr);
  for (const ZipEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, e.path.toUtf8().constData());
    archive_entry_set_mtime(entry, 1767225600, 0);
    switch (e.kind) {
      case ZipEntry::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        if (e.statesSize) archive_entry_set_size(entry, e.data.size());
        break;
      case ZipEntry::folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case ZipEntry::link:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink_utf8(entry, e.data.constData());
        break;
    }
    archive_entry_set_perm(entry, e.mode);
    archive_write_header(a, entry);
    if (e.kind == ZipEntry::file) archive_write_data(a, e.data.constData(), size_t(e.data.size()));
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// A new version's program for Linux: a script that notes where it was started from and exits.
inline QByteArray markerProgram(const QString& version) {
  return QByteArrayLiteral("#!/bin/sh\n") + "printf '%s\\n' '" + version.toUtf8() +
         "' \"$(cd \"$(dirname \"$0\")\" && pwd)\" > \"$(dirname \"$0\")/started.txt\"\n";
}

// Bytes that do not compress, so that a zip of them is as large as they are.
inline QByteArray noise(qsizetype n) {
  QByteArray b(n, '\0');
  quint32 x = 2463534242u;
  for (qsizetype i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b[i] = char(x & 0xFF);
  }
  return b;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A process that stands for the running program until the test ends it.
class StandIn {
 public:
  StandIn() {
    process.start("sleep", {"60"});
    process.waitForStarted();
  }
  ~StandIn() { end(); }
  qint64 pid() const { return process.processId(); }
  void end() {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(5000);
  }
  QProcess process;
};

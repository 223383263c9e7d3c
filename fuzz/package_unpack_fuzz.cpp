// The update package's unpacking, on crafted archives: whatever the entries are named and
// whatever their links point at, unpacking either refuses the package or writes every file
// inside the target folder, no link it leaves there leads out of it (followed to its end, through
// every other link on the way), and what it writes stays within the unpacking limit.
//
// The input is a raw zip file when it starts with "PK"; otherwise it describes the entries, one a
// line: a kind letter (f file, x executable file, d folder, l link), the name, and for links a tab
// and the target, from which the archive is built.
#include <zlib.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "fuzz_support.h"
#include "update/update_package.h"

namespace {

// The target lies a few folders deep in a folder of its own, so that an entry climbing out of it
// lands somewhere this check can still see.
struct Sandbox {
  QTemporaryDir root;
  QString package;
  QString out;     // root/a/b/c/d: everything below must be the target
  QString target;  // out/app
  Sandbox() {
    package = root.filePath(QStringLiteral("update.zip"));
    out = root.filePath(QStringLiteral("a/b/c/d"));
    target = out + QStringLiteral("/app");
  }
};

Sandbox& sandbox() {
  static Sandbox s;
  return s;
}

// A stored (uncompressed) zip file written byte by byte, so that any name and any link target,
// however odd, reaches the reader exactly as given. Unix modes travel in the external attributes.
class ZipWriter {
 public:
  void add(const QByteArray& name, quint32 mode, const QByteArray& data) {
    const quint32 crc =
        crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size()));
    const auto offset = static_cast<quint32>(out_.size());
    header(out_, 0x04034b50, false, name, crc, data.size(), mode, 0);
    out_ += data;
    header(central_, 0x02014b50, true, name, crc, data.size(), mode, offset);
    ++count_;
  }
  QByteArray finish() {
    QByteArray zip = out_ + central_;
    u32(zip, 0x06054b50);
    u16(zip, 0), u16(zip, 0), u16(zip, count_), u16(zip, count_);
    u32(zip, static_cast<quint32>(central_.size())), u32(zip, static_cast<quint32>(out_.size()));
    u16(zip, 0);
    return zip;
  }

 private:
  static void u16(QByteArray& b, quint32 v) { b += char(v & 0xFF), b += char((v >> 8) & 0xFF); }
  static void u32(QByteArray& b, quint32 v) { u16(b, v & 0xFFFF), u16(b, v >> 16); }
  static void header(QByteArray& b, quint32 signature, bool central, const QByteArray& name,
                     quint32 crc, qsizetype size, quint32 mode, quint32 offset) {
    u32(b, signature);
    if (central) u16(b, (3 << 8) | 20);  // made on Unix, so the modes count
    u16(b, 20), u16(b, 0x0800), u16(b, 0), u16(b, 0), u16(b, 0);  // UTF-8 names, stored
    u32(b, crc), u32(b, static_cast<quint32>(size)), u32(b, static_cast<quint32>(size));
    u16(b, static_cast<quint32>(name.size())), u16(b, 0);
    if (central) u16(b, 0), u16(b, 0), u16(b, 0), u32(b, mode << 16), u32(b, offset);
    b += name;
  }
  QByteArray out_, central_;
  quint32 count_ = 0;
};

// The described entries as a zip file.
QByteArray buildZip(const QByteArray& description) {
  ZipWriter zip;
  for (const QByteArray& line : description.split('\n')) {
    if (line.size() < 2) continue;
    const char kind = line[0];
    QByteArray name = line.mid(1);
    QByteArray target;
    if (const qsizetype tab = name.indexOf('\t'); tab >= 0) {
      target = name.mid(tab + 1);
      name.truncate(tab);
    }
    switch (kind) {
      case 'd':
        zip.add(name.endsWith('/') ? name : name + '/', 0040755, {});
        break;
      case 'l':
        zip.add(name, 0120777, target);
        break;
      default:
        zip.add(name, kind == 'x' ? 0100755 : 0100644, name.left(16));
    }
  }
  return zip.finish();
}

bool inside(const QString& path, const QString& folder) {
  const QString clean = QDir::cleanPath(path);
  return clean == folder || clean.startsWith(folder + QLatin1Char('/'));
}

// Everything below `out` lies in the target, every link there leads into it however it is
// followed, and the files there hold no more than the package may unpack into.
void checkNothingEscaped(const Sandbox& s, qint64 packageSize) {
  const QString target = QDir::cleanPath(s.target);
  // The target as the file system resolves it, for the links' resolved ends.
  const QString realTarget = QFileInfo(s.target).canonicalFilePath();
  qint64 written = 0;
  QDirIterator it(s.root.path(),
                  QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path == s.package || inside(s.out, path)) continue;  // the package and the way down
    fuzz::require(inside(path, target), "every file lands in the target folder", path);
    const QFileInfo info(path);
    if (info.isSymLink()) {
      fuzz::require(inside(info.symLinkTarget(), target), "every link points into the target",
                    path + QStringLiteral(" -> ") + info.symLinkTarget());
      // Read as text a chain of links can look inside while it leads out ("L1" -> ".", "L2" ->
      // "L1/.."): the file system's own resolution decides. A link that leads nowhere (yet) has
      // no resolved end; one that leads somewhere must end in the target.
      const QString resolved = info.canonicalFilePath();
      if (!resolved.isEmpty()) {
        fuzz::require(!realTarget.isEmpty() && inside(resolved, realTarget),
                      "every link leads into the target, followed to its end",
                      path + QStringLiteral(" => ") + resolved);
      }
    } else if (info.isFile()) {
      written += info.size();
    }
  }
  fuzz::require(written <= unpackLimit(packageSize), "unpacking stays within its limit",
                QString::number(written));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input = fuzz::bytes(data, size);
  const QByteArray zip = input.startsWith("PK") ? input : buildZip(input);
  Sandbox& s = sandbox();
  {
    QFile file(s.package);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(zip) != zip.size())
      fuzz::fail("the package can be written", s.package);
  }
  try {
    unpackPackage(s.package, s.target);
  } catch (const AppError& e) {
    // A refused package leaves nothing behind: every entry is checked before the first write,
    // except the bytes of an entry that turns out larger than it said, which stop the writing.
    if (e.message().contains(QStringLiteral("已拒绝安装")) &&
        !e.message().startsWith(QStringLiteral("更新包解压后超过")))
      fuzz::require(!QFileInfo::exists(s.target), "a refused package writes nothing", e.message());
  }
  checkNothingEscaped(s, zip.size());
  QDir(s.root.filePath(QStringLiteral("a"))).removeRecursively();
  return 0;
}

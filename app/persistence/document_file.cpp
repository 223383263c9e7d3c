// Opening document files, see document_file.h.
#include "persistence/document_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <initializer_list>

#include "persistence/file_io.h"
#include "util/json_document.h"

namespace {

// Members that only a timing chart has: a JSON file of any other kind ("name", "units" or
// "viewState" are in many) is not taken for one. A chart keeps its project under "project" next
// to "schema"; the older flat form has the project's members at the top, and the older combined
// document its diagram under "arch".
const std::initializer_list<const char*> kTimingOnlyMembers = {
    "schema",       "cycle",     "stations",        "actions",         "phaseZones",
    "minLaneCount", "laneSlots", "autoSaveEnabled", "autoSaveMinutes", "keepEmptyLanes"};
const std::initializer_list<const char*> kArchMembers = {
    "shapes",   "strokes",  "connectors", "zoom",        "pan",
    "gridSnap", "gridSize", "layers",     "activeLayer", "sketch"};

bool hasAny(const json::Element& object, std::initializer_list<const char*> members) {
  for (const char* m : members) {
    if (json::findMember(object, m)) return true;
  }
  return false;
}

bool looksLikeTimingChart(const json::Element& object) {
  if (hasAny(object, kTimingOnlyMembers)) return true;
  // A nested project or a combined document's diagram counts only by what it holds.
  const auto project = json::findMember(object, "project");
  if (project && project->is_object() && hasAny(*project, kTimingOnlyMembers)) return true;
  const auto arch = json::findMember(object, "arch");
  return arch && arch->is_object() && hasAny(*arch, kArchMembers);
}

bool looksLikeDiagram(const json::Element& object) { return hasAny(object, kArchMembers); }

QString megabytes(qint64 bytes) {
  return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
}

}  // namespace

std::string readDocumentText(const QString& path) {
  const QString shown = QDir::toNativeSeparators(path);
  QFile file(path);
  // The reason in the user's words first; the system's own text stays as the detail.
  const auto refuse = [&](const QString& reason, bool withSystemText,
                          DocumentReadError::Kind kind = DocumentReadError::Kind::unreadable) {
    QString message = QStringLiteral("无法读取文件“%1”：%2。").arg(shown, reason);
    if (withSystemText) message += QStringLiteral("\n系统信息：") + file.errorString();
    throw DocumentReadError(message, kind);
  };
  const QFileInfo info(path);
  if (info.isDir()) {
    file.open(QIODevice::ReadOnly);  // for the system's words
    refuse(QStringLiteral("这是一个文件夹，不是文件"), true, DocumentReadError::Kind::folder);
  }
  // A device may never end and a pipe may never answer: only regular files are read, and they
  // are not even opened otherwise, since opening a pipe already waits for its writer.
  if (info.exists() && !info.isFile()) {
    refuse(QStringLiteral("这不是普通文件（可能是设备或管道），不能作为文档打开"), false,
           DocumentReadError::Kind::notRegular);
  }
  if (info.exists() && info.size() > kMaxDocumentBytes) {
    refuse(QStringLiteral("文件太大（%1 MB），文档最大为 %2 MB")
               .arg(megabytes(info.size()), megabytes(kMaxDocumentBytes)),
           false);
  }
  if (!file.open(QIODevice::ReadOnly)) {
    if (!info.exists())
      refuse(QStringLiteral("文件不存在"), true, DocumentReadError::Kind::missing);
    if (file.error() == QFileDevice::PermissionsError || !info.isReadable())
      refuse(QStringLiteral("没有读取权限"), true);
    refuse(QStringLiteral("读取时出错"), true);
  }
  // The buffer is sized from what the file measured, not from the limit, so every open does not
  // reserve 256 MB. A file that has grown since it was measured (or one that tells no size, as
  // under /proc) is read on in steps up to one byte past the limit, which is enough to refuse it.
  // Read straight into the one text that is returned, not through a copy of a large chart's
  // megabytes.
  // Room to spare for what the JSON reader reads past the end, so it parses the text in place.
  const auto measured = static_cast<size_t>(std::min(info.size(), kMaxDocumentBytes) + 1);
  std::string text;
  text.reserve(measured + json::kTextPadding);
  text.resize(measured);
  const qint64 got = file.read(text.data(), static_cast<qint64>(text.size()));
  text.resize(static_cast<size_t>(std::max<qint64>(got, 0)));
  while (got >= 0 && file.error() == QFileDevice::NoError &&
         static_cast<qint64>(text.size()) <= kMaxDocumentBytes) {
    const QByteArray more = file.read(
        std::min<qint64>(1 << 20, kMaxDocumentBytes + 1 - static_cast<qint64>(text.size())));
    if (more.isEmpty()) break;
    text.append(more.constData(), static_cast<size_t>(more.size()));
  }
  const qint64 filled = static_cast<qint64>(text.size());
  if (file.error() != QFileDevice::NoError) refuse(QStringLiteral("读取时出错"), true);
  if (filled > kMaxDocumentBytes) {
    refuse(QStringLiteral("文件太大，文档最大为 %1 MB").arg(megabytes(kMaxDocumentBytes)), false);
  }
  // Bad bytes are refused here rather than turned into replacement characters, which the next
  // save would write back in place of what the file held.
  if (!QByteArrayView(text.data(), filled).isValidUtf8()) {
    refuse(QStringLiteral("文件不是有效的 UTF-8 文本"), false);
  }
  return text;
}

OpenedDocument openDocumentFile(const QString& moduleId, const QString& path) {
  const bool asArch = moduleId == QStringLiteral("architecture");
  // Parsed once, then looked at and read in place.
  const json::Document text(readDocumentText(path));
  const json::Element j = text.root();
  OpenedDocument opened;
  // The readers take every missing member as its default, so a file of the other module would
  // open as an empty document, and the next save would put that in the file's place.
  if (j.is_object() && !(asArch ? looksLikeDiagram(j) : looksLikeTimingChart(j))) {
    if (asArch ? looksLikeTimingChart(j) : looksLikeDiagram(j)) {
      throw AppError(asArch ? QStringLiteral("这个文件看起来是时序图文档，不是架构图文档")
                            : QStringLiteral("这个文件看起来是架构图文档，不是时序图文档"));
    }
    throw AppError(asArch ? QStringLiteral("文件中没有架构图文档的任何内容")
                          : QStringLiteral("文件中没有时序图文档的任何内容"));
  }
  if (asArch) {
    if (!j.is_object()) throw AppError(QStringLiteral("文件内容不是 JSON 对象"));
    // Two items of one id would be selected, moved and deleted as one: each gets an id of its own.
    opened.arch = archWithUniqueIds(ArchDoc::fromParsed(j), &opened.renamedIds);
  } else {
    opened.project = Project::fromParsed(j);
  }
  // What interrupted saves of this document left beside it would stay until its next save.
  fileio::removeLeftoversOf(path);
  return opened;
}

// Opening a document file: its bytes with the kind and size checks, decoding with the module the
// user chose, and refusing a file that belongs to the other module. The open command and the
// recent list both come through here.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "arch/arch_models.h"
#include "model/models.h"
#include "util/app_error.h"

// A document file that cannot be read as text at all: missing, a folder, a device or a pipe, too
// large, not readable, or not UTF-8. Text that reads but does not decode is a plain AppError.
class DocumentReadError : public AppError {
 public:
  // What stood at the path: nothing, a folder, something that is no regular file (a device, a
  // pipe), or a file that could not be read as a document.
  enum class Kind { missing, folder, notRegular, unreadable };

  explicit DocumentReadError(const QString& message, Kind kind = Kind::unreadable)
      : AppError(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// No document comes near this; a larger file is refused before it is read.
inline constexpr qint64 kMaxDocumentBytes = 256LL * 1024 * 1024;

// The whole regular file at `path` as UTF-8 text, exactly as stored. Throws DocumentReadError
// with a Chinese message that names the file and says why, the system's own words following it
// where it has any.
std::string readDocumentText(const QString& path);

// A document as read for one module: `arch` for "architecture", `project` for any other.
struct OpenedDocument {
  std::optional<Project> project;
  std::optional<ArchDoc> arch;
  // Items of the architecture file that shared an id with an earlier item and were given new ids.
  QList<ArchRenamedId> renamedIds;
};

// Reads the file and decodes it as the module `moduleId` reads its documents. Throws
// DocumentReadError when the file cannot be read, and AppError when its text does not decode or
// holds none of the members of the module's documents (a timing chart chosen as an architecture
// diagram, or the other way round): the message then says what the file seems to be.
OpenedDocument openDocumentFile(const QString& moduleId, const QString& path);

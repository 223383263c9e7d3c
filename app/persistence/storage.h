// Storage: the application data folder, the document file with its backup, and the
// crash-recovery snapshot with its session record.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "model/models.h"

// What the last run left behind when it ended with unsaved changes.
struct RecoveryInfo {
  QString snapshotText;
  QDateTime updatedAt;
  std::optional<QString> projectPath;
  std::optional<QString> backupPath;
  std::optional<QString> backupText;
  // When the document at projectPath was last written, when it is there: the prompt says which of
  // it and the snapshot is newer.
  std::optional<QDateTime> documentTime;
  // The run was in the architecture module: the snapshot goes back there, with the diagram's
  // path; the backup is then the diagram's ("<archPath>.bak", an architecture document text).
  bool architecture = false;
  std::optional<QString> archPath;
  // The run ended through the exit hook with its changes unsaved, not by a crash or a kill.
  bool closedNormally = false;
};

// Where the user of a snapshot was, beyond the timing chart's path: the session record names the
// module and the diagram's file only for the architecture module, and says "closedNormally" only
// for the exit hook's snapshot of unsaved work.
struct SessionPlace {
  bool architecture = false;
  std::optional<QString> archPath;
  bool closedNormally = false;
  bool operator==(const SessionPlace&) const = default;
};

// What the recovery test reads from the session record (session.json).
struct SessionRecord {
  bool clean = false;  // only the JSON value true counts; a clean record is read no further
  std::optional<QString> projectPath;
  std::optional<QDateTime> updatedAt;  // nothing when absent or not a date-time
  // The digest of the content being saved over projectPath while this record, not clean, stood:
  // once the document holds that content, it is newer than the snapshot ("savedDigest").
  std::optional<QString> savedDigest;
  bool architecture = false;        // "module" is "architecture"
  std::optional<QString> archPath;  // "archPath", read for the architecture module only
  bool closedNormally = false;      // "closedNormally" is true
};

// The bytes of a session record as checkRecovery reads them: nothing when they are no JSON
// object; throws AppError when the record is not clean and its "projectPath" or "updatedAt" is
// neither text nor null.
std::optional<SessionRecord> parseSessionRecord(const QByteArray& bytes);

class Storage {
 public:
  static Storage& instance();

  // Prepares the data folder (and the one-time copy of the older version's autosave folder).
  // Does nothing once it has succeeded; throws AppError when the autosave folder cannot be made.
  void init();
  bool ready() const { return ready_; }

  // Writes a timing-chart document file (creating its folder, backing up the old content) and
  // then the snapshot. The save succeeds once the document is written: it throws AppError only
  // when the document is not, and a failing snapshot is handed back in `snapshotError` (when
  // given) and fails nothing. Returns the path.
  QString saveProject(const QString& path, const Project& project,
                      QString* snapshotError = nullptr);
  // The document part of every save, which needs no data folder: the new content is written
  // beside the file, then the old content becomes path + ".bak" (a copy; when no copy fits, the old
  // file itself, and when that fails too the save is refused), then the new content replaces the
  // file. A write that fails before the replacement leaves both the file and its backup as they
  // were. The folder must exist. Throws AppError.
  void writeDocument(const QString& path, const QByteArray& bytes);
  // Copies an existing file to path + ".bak", replacing an older backup; never throws. False
  // when the copy could not be made (a missing file needs none and gives true).
  bool backupExisting(const QString& path);
  // The snapshot of the whole project (architecture part included) and the session record,
  // written in an order that no interruption can turn into unsaved work marked clean: while the
  // snapshot is replaced, the record on disk says "not clean", and names a document only when the
  // old and the new snapshot both belong to it. Throws AppError.
  void writeAutosave(const Project& project, bool clean, const std::optional<QString>& projectPath,
                     const SessionPlace& place = {});
  void markClean();
  // Deletes the snapshot and marks the session clean (recovery declined).
  void clearRecovery();
  // The recovery on offer, or nothing. Throws AppError when the record's "projectPath" or
  // "updatedAt" is neither text nor null, and FileTooLarge when the record or the snapshot is
  // larger than any this program writes. A snapshot older than the document it belongs to (a
  // save completed and the run ended before the snapshot after it) is not offered.
  std::optional<RecoveryInfo> checkRecovery();
  // Removes what interrupted writes left beside the document of the recovery on offer, its
  // backup, the snapshot and the record; called once the prompt is answered.
  void sweepAfterRecovery();

  // While the last run's snapshot waits for the user's answer, the new session's periodic
  // snapshot must not overwrite it; checkRecovery sets this, clearRecovery and
  // recoveryAnswered clear it.
  bool recoveryPending() const { return recoveryPending_; }
  void recoveryAnswered() { recoveryPending_ = false; }

  QString appDir;
  QString autosaveDir;
  QString currentFile;
  QString sessionFile;

  // The base folder from the environment: APPDATA, LOCALAPPDATA, then XDG_DATA_HOME or
  // ~/.local/share on systems other than Windows, then the temporary folder.
  static QString baseFolder();
  // Forgets the folders so a test can point the environment elsewhere and start again.
  void resetForTests();

 private:
  Storage() = default;
  void writeSession(const Json& record);
  // backupExisting with the reason when the copy could not be made.
  bool backupCopy(const QString& path, QString& why);
  // Tells the record, when it holds unsaved work of `path`, which content the save now being made
  // puts there.
  void noteSaving(const QString& path, const QByteArray& bytes);
  // The session record on disk when it holds a JSON object.
  std::optional<Json> readSession() const;

  bool ready_ = false;
  bool recoveryPending_ = false;
  std::optional<QString> offeredPath_;
};

// The largest session record and recovery snapshot checkRecovery reads.
inline constexpr qint64 kMaxSessionRecordBytes = 1024 * 1024;

// The local time as the session record writes it: 2026-12-15T09:30:00.250.
QString sessionTimestamp(const QDateTime& t);

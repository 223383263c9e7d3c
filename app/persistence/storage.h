// Storage: the application data folder, the document file with its backup, and the
// crash-recovery snapshot with its session record.
#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "model/models.h"

// What the last run left behind when it ended with unsaved changes.
struct RecoveryInfo {
  QString snapshotText;
  QDateTime updatedAt;
  std::optional<QString> projectPath;
  std::optional<QString> backupPath;
  std::optional<QString> backupText;
  // When the document the snapshot belongs to (the diagram's file in the architecture module, else
  // the timing chart's) was last written, when it is there: the prompt says which of it and the
  // snapshot is newer.
  std::optional<QDateTime> documentTime;
  // The run was in the architecture module: the snapshot goes back there, with the diagram's
  // path; the backup is then the diagram's ("<archPath>.bak", an architecture document text).
  bool architecture = false;
  std::optional<QString> archPath;
  // The run ended through the exit hook with its changes unsaved, not by a crash or a kill.
  bool closedNormally = false;
  // This snapshot was restored once already and the run ended before the restored document was
  // first shown: restoring it as it was may hang or crash again, so a safer way is offered.
  bool restoreNotShown = false;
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

// A save made while a snapshot of unsaved work stood: once the file at `path` holds the content
// of `digest`, that file is newer than the snapshot ("savedTo").
struct SavedTo {
  QString path;
  QString digest;
  bool operator==(const SavedTo&) const = default;
};

// What the recovery test reads from one description of a snapshot: the session record itself, or
// the description of the snapshot before it that the record carries while a new one is being put
// in its place (its "previous").
struct SessionRecord {
  bool clean = false;  // only the JSON value true counts; a clean record is read no further
  std::optional<QString> projectPath;
  std::optional<QDateTime> updatedAt;  // nothing when absent or not a date-time
  std::optional<SavedTo> savedTo;
  bool architecture = false;        // "module" is "architecture"
  std::optional<QString> archPath;  // "archPath", read for the architecture module only
  bool closedNormally = false;      // "closedNormally" is true
  bool restoreNotShown = false;     // "restoreNotShown" is true
};

// The bytes of a session record as checkRecovery reads its own members: nothing when they are no
// JSON object; throws AppError when the record is not clean and its "projectPath" or "updatedAt"
// is neither text nor null.
std::optional<SessionRecord> parseSessionRecord(const QByteArray& bytes);
// The same for a record, or the description of a snapshot it carries, already parsed.
std::optional<SessionRecord> parseSessionEntry(const Json& entry);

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
  // were. The folder must exist. `diagram` says which module's document it is, for the record of
  // the snapshot it overtakes. Throws AppError.
  void writeDocument(const QString& path, const QByteArray& bytes, bool diagram = false);
  // Copies an existing file to path + ".bak", replacing an older backup; never throws. False
  // when the copy could not be made (a missing file needs none and gives true).
  bool backupExisting(const QString& path);
  // The snapshot of the whole project (architecture part included) and the session record,
  // written so that whatever moment a kill lands on, the record describes the snapshot on disk:
  // when the description changes, a record describing both the snapshot in place and the one
  // replacing it (told apart by a digest of the new one) stands while the snapshot is replaced.
  // Throws AppError.
  void writeAutosave(const Project& project, bool clean, const std::optional<QString>& projectPath,
                     const SessionPlace& place = {});
  // The text of the snapshot of `project`: the bytes last encoded when the project is the same
  // value, so that an unchanged document is not encoded again every tick. Safe on any thread.
  QByteArray snapshotBytes(const Project& project);
  // Whether snapshotBytes reuses the bytes of an unchanged project (on unless turned off). Only
  // the benchmark that weighs the reuse against encoding every tick turns it off.
  void setReusesEncoded(bool on) { reusesEncoded_.store(on); }
  void markClean();
  // Deletes the snapshot and marks the session clean (recovery declined).
  void clearRecovery();
  // The recovery on offer, or nothing. Throws AppError when the record's "projectPath" or
  // "updatedAt" is neither text nor null, and FileTooLarge when the record or the snapshot is
  // larger than any this program writes. A snapshot older than the document it belongs to (a
  // save completed and the run ended before the snapshot after it) is not offered.
  std::optional<RecoveryInfo> checkRecovery();
  // Removes what interrupted writes left beside the documents of the recovery on offer (the
  // chart's and the diagram's), their backups, the snapshot and the record; called once the
  // prompt is answered.
  void sweepAfterRecovery();

  // Writes made for the periodic tick on a thread of their own must never land after a save
  // that the user made later: each such write takes the epoch when it is asked for, and
  // `inOrder` runs it only while no save, snapshot or deletion made by a direct call has come in
  // between (false: it was dropped). Every Storage operation holds one lock, so a write never
  // interleaves with another.
  quint64 epoch() const { return epoch_.load(); }
  bool inOrder(quint64 epoch, const std::function<void()>& write);

  // While the last run's snapshot waits for the user's answer, the new session's periodic
  // snapshot must not overwrite it; checkRecovery sets this, clearRecovery and
  // recoveryAnswered clear it. The root holds it from its start until the check has been made,
  // so that a first frame late enough for a tick does not lose the last run's snapshot.
  bool recoveryPending() const { return recoveryPending_.load(); }
  void recoveryAnswered() { recoveryPending_ = false; }
  void holdUntilRecoveryChecked() { recoveryPending_ = true; }

  // A restored snapshot counts as shown only once its document has been drawn: `restoreStarted`
  // marks the record on disk before the restore begins ("restoreNotShown"), every record this run
  // writes keeps the mark, and a run that hangs or dies on the way leaves the next start able to
  // offer a safer way to open it. `restoreShown` drops the mark and writes the record again.
  void restoreStarted();
  void restoreShown();
  bool restorePending() const { return restoreNotShown_.load(); }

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
  // Tells each description in the record that holds unsaved work of the module which content the
  // save now being made puts at `path`.
  void noteSaving(const QString& path, const QByteArray& bytes, bool diagram);
  // The session record on disk when it holds a JSON object.
  std::optional<Json> readSession() const;
  // The description in the record on disk of the snapshot on disk.
  Json describedSnapshot(const std::optional<Json>& record) const;
  // writeAutosave with the snapshot's bytes.
  void writeSnapshot(const QByteArray& bytes, bool clean, const std::optional<QString>& projectPath,
                     const SessionPlace& place);
  // A direct call (not one that inOrder runs) moves the epoch on.
  void direct();

  bool ready_ = false;
  std::atomic<bool> recoveryPending_ = false;
  std::atomic<bool> restoreNotShown_ = false;
  std::optional<QString> offeredPath_;
  std::optional<QString> offeredArchPath_;
  std::recursive_mutex lock_;
  std::atomic<quint64> epoch_ = 0;
  bool inOrder_ = false;  // inOrder is running a write; guarded by lock_
  // The last snapshot encoded: the project and its text.
  std::mutex encodedLock_;
  std::atomic<bool> reusesEncoded_ = true;
  std::optional<Project> encodedProject_;
  QByteArray encodedBytes_;
};

// The largest session record and recovery snapshot checkRecovery reads.
inline constexpr qint64 kMaxSessionRecordBytes = 1024 * 1024;

// The local time as the session record writes it: 2026-12-15T09:30:00.250.
QString sessionTimestamp(const QDateTime& t);

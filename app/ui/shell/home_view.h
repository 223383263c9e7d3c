// The home screen: the brand header with its three buttons, one card per design module, the
// button that opens a document and the list of recently opened documents.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "modules/module_registry.h"
#include "persistence/recent_store.h"
#include "ui/shell/shell_widgets.h"

class QLabel;
class QVBoxLayout;

namespace ui {

// What the page's buttons and rows ask for; the main screen carries it out. A callback left
// empty makes its button do nothing.
struct HomeCallbacks {
  std::function<void(const ZqvModule&)> onStartModule;
  std::function<void()> onOpenDocument;
  std::function<void(const ZqvModule&, const RecentDoc&)> onOpenRecent;
  std::function<void()> onSettings;
  std::function<void()> onHelp;
  std::function<void()> onCheckUpdate;
  // The version of a newer release an update check has found, which marks "检查更新".
  std::function<std::optional<QString>()> pendingUpdateVersion;
  // Why the crash-recovery snapshot cannot be written, while it cannot.
  std::function<std::optional<QString>()> snapshotProblem;
};

// "检查更新" of the header: the update glyph in a 44 × 44 button; while a newer release is
// pending it carries a dot in the danger colour and the tooltip "发现新版本 v" and the version.
class HomeUpdateButton : public GlyphButton {
  Q_OBJECT

 public:
  explicit HomeUpdateButton(QWidget* parent = nullptr);
  bool badge() const { return badge_; }
  void setPendingVersion(const std::optional<QString>& version);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool badge_ = false;
};

// Two digits: "07".
QString two(int n);
// A recent entry's time: local time, "2026-03-07 09:05".
QString recentTime(const QDateTime& at);

// One module's card: 216 × 118; an unavailable module's card is dimmed, carries "未开放" and
// ignores taps.
class ModuleCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kSize{216, 118};

  ModuleCard(const ZqvModule& module, std::function<void()> onTap, QWidget* parent = nullptr);
  const ZqvModule& module() const { return module_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ZqvModule module_;
  std::function<void()> onTap_;
};

// One recent document: module tile, name, module and path, time and a close button.
class RecentRow : public QWidget {
  Q_OBJECT

 public:
  RecentRow(const RecentDoc& entry, std::function<void()> onOpen, std::function<void()> onRemove,
            QWidget* parent = nullptr);
  const RecentDoc& entry() const { return entry_; }
  // The module of the entry, or null when the registry does not know its id.
  const ZqvModule* module() const { return module_; }
  QWidget* closeButton() const { return close_; }
  QSize sizeHint() const override { return {600, 56}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  RecentDoc entry_;
  const ZqvModule* module_;
  std::function<void()> onOpen_;
  QWidget* close_;
};

class HomeView : public QWidget {
  Q_OBJECT

 public:
  // Reads the stored recent list once.
  explicit HomeView(HomeCallbacks callbacks, QWidget* parent = nullptr);

  // Reads the stored list again: each time the home screen appears anew.
  void _loadRecent();
  // Marks "检查更新" while an update check has found a newer release.
  void refreshUpdateMark();
  // Shows, under the header, that the crash-recovery snapshot cannot be written, while it cannot.
  void refreshSnapshotWarning();
  QLabel* snapshotWarning() const { return snapshotWarning_; }
  HomeUpdateButton* updateButton() const { return update_; }
  void _removeRecent(const RecentDoc& entry);
  void _clearRecent();

  const QList<RecentDoc>& recent() const { return recent_; }
  QList<ModuleCard*> cards() const;
  QList<RecentRow*> rows() const;
  // The "清空" button; hidden while the list is empty.
  QWidget* clearButton() const;
  QWidget* emptyNote() const { return emptyNote_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void call(const std::function<void()>& f);
  void rebuildRows();

  HomeCallbacks callbacks_;
  QList<RecentDoc> recent_;
  QWidget* cardGrid_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QWidget* emptyNote_ = nullptr;
  PlainTextButton* clear_ = nullptr;
  HomeUpdateButton* update_ = nullptr;
  QLabel* snapshotWarning_ = nullptr;
  QList<QPointer<RecentRow>> rows_;
};

}  // namespace ui

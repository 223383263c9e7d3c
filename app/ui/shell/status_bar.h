// The status bar across the bottom of the workspace: the counts and units of the timing chart or
// the architecture diagram, the controller's status text, the unsaved mark and the key hint.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class AppController;
class QSpacerItem;

namespace ui {

class TextLine;

// The items of the timing chart's bar, left to right; the last is the controller's status text.
QStringList timingStatusItems(const AppController& controller);
// The items of the architecture diagram's bar, left to right, the same way.
QStringList archStatusItems(const AppController& controller);
// The items of the current module's bar.
QStringList statusItems(const AppController& controller);
// The number of dependencies of the timing chart: every action's deps counted.
qsizetype depCount(const AppController& controller);

extern const QString kUnsavedMark;      // "● 未保存"
extern const QString kSnapshotWarning;  // "⚠ 恢复快照无法保存"
// What the screens say while the crash-recovery snapshot cannot be written, with its reason.
QString snapshotWarningText(const QString& problem);
extern const QString kKeyHint;  // "F1 帮助 · Ctrl+Z 撤销 · Ctrl+S 保存"

// The 32 px strip. It reads the controller afresh on every refresh.
class StatusBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 32;

  explicit StatusBar(const AppController& controller, QWidget* parent = nullptr);
  void refresh();

  const QStringList& items() const { return items_; }
  bool showsUnsaved() const;
  // The warning that the crash-recovery snapshot cannot be written; shown for as long as that
  // lasts, whatever the status text says meanwhile.
  bool showsSnapshotWarning() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class Row;

  const AppController& controller_;
  QStringList items_;
  Row* row_;
  TextLine* snapshotWarning_;
  QSpacerItem* warningSpacer_;
  TextLine* unsaved_;
  QSpacerItem* spacer_;
  TextLine* hint_;
};

}  // namespace ui

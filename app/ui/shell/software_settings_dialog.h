// The software settings: the colour theme, the timing chart's empty lanes and autosave, the
// architecture grid and a manual update check. Every control acts at once through its controller
// operation; "完成" only closes the dialog.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "ui/kit/dialogs.h"
#include "update/update_service.h"

class AppController;
class QLabel;

namespace ui {

// A choice drawn as a card: its title over a sub-line, tinted and framed in the accent colour
// while it is the chosen one.
class SettingsCard : public QAbstractButton {
  Q_OBJECT

 public:
  SettingsCard(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
  bool chosen() const { return chosen_; }
  void setChosen(bool chosen);
  QSize sizeHint() const override { return {290, 58}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString subtitle_;
  bool chosen_ = false;
};

// A small pill of a chip row, tinted in the accent colour while it is the chosen one.
class SettingsChip : public QAbstractButton {
  Q_OBJECT

 public:
  explicit SettingsChip(const QString& label, QWidget* parent = nullptr);
  bool chosen() const { return chosen_; }
  void setChosen(bool chosen);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool chosen_ = false;
};

// A title over a description with a switch at the right end; a tap anywhere on the row asks for
// the opposite value.
class SettingsSwitchRow : public QAbstractButton {
  Q_OBJECT

 public:
  SettingsSwitchRow(const QString& title, const QString& description, QWidget* parent = nullptr);
  bool on() const { return on_; }
  void setOn(bool on);
  QSize sizeHint() const override { return {600, 46}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString description_;
  bool on_ = false;
};

class SoftwareSettingsDialog : public ScaledDialog {
  Q_OBJECT

 public:
  static constexpr int kDesignWidth = 680;
  static constexpr int kDesignHeight = 600;
  // The interval chips in minutes and the grid chips in world units.
  static const QList<qint64>& intervalChoices();
  static const QList<double>& gridChoices();

  // The update check asks the release feed at `feedRoot`.
  SoftwareSettingsDialog(QWidget* context, AppController& controller,
                         const QUrl& feedRoot = releaseFeedRoot());

  // The manual update check; each press starts another one.
  void _checkUpdate();

  SettingsCard* lightCard() const { return light_; }
  SettingsCard* darkCard() const { return dark_; }
  SettingsSwitchRow* keepLanesRow() const { return keepLanes_; }
  SettingsSwitchRow* autoSaveRow() const { return autoSave_; }
  SettingsSwitchRow* gridSnapRow() const { return gridSnap_; }
  // The interval row, present only while autosave is on.
  QWidget* intervalRow() const { return intervalRow_; }
  const QList<SettingsChip*>& intervalChips() const { return intervalChips_; }
  const QList<SettingsChip*>& gridChips() const { return gridChips_; }
  QAbstractButton* checkButton() const { return check_; }
  QAbstractButton* doneButton() const { return done_; }
  // The dialog has been closed; a check still waiting drops its answer.
  bool closed() const { return closed_; }

 private:
  QWidget* buildHeader();
  QWidget* buildSections();
  QWidget* buildFooter();
  // Shows the controller's current values.
  void refresh();

  AppController& controller_;
  QUrl feedRoot_;
  SettingsCard* light_ = nullptr;
  SettingsCard* dark_ = nullptr;
  SettingsSwitchRow* keepLanes_ = nullptr;
  SettingsSwitchRow* autoSave_ = nullptr;
  SettingsSwitchRow* gridSnap_ = nullptr;
  QWidget* intervalRow_ = nullptr;
  QList<SettingsChip*> intervalChips_;
  QList<SettingsChip*> gridChips_;
  QAbstractButton* check_ = nullptr;
  QAbstractButton* done_ = nullptr;
  bool closed_ = false;
};

// Shows the dialog through the dialog host and returns once it has closed.
void showSoftwareSettings(QWidget* context, AppController& controller, const QUrl& feedRoot);

}  // namespace ui

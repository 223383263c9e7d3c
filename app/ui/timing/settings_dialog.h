// The document settings of a timing chart: name, units, precision, cycle length, snapping, grid
// options, lanes, document autosave and the way to the phase zones.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "model/models.h"
#include "ui/kit/dialogs.h"

class AppController;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace ui {

class OptionCard;

// Units, precision, snapping and grid options are edited on a working copy that "应用" hands to
// the controller together with the cycle length and the name. Keeping empty lanes and the
// autosave options act at once; the phase zones are applied by their own dialog.
class SettingsDialog : public ScaledDialog {
 public:
  static constexpr int kDesignWidth = 860;
  static constexpr int kDesignHeight = 620;

  SettingsDialog(QWidget* context, AppController& controller);

  // The working copy of the unit settings.
  const UnitSettings& units() const { return _u; }

  // The user's actions, as the cards, chips and buttons perform them.
  void chooseTimeUnit(TimeUnit unit);
  void restoreDefaults();
  // Hands everything to the controller and closes; false, with a hint under the cycle field and
  // nothing changed, when the typed cycle length cannot be a cycle.
  bool apply();

 private:
  struct Chip {
    QPushButton* button;
    double value;
  };

  QWidget* buildHeader();
  QWidget* buildSections();
  QWidget* buildButtons();
  QWidget* conversionTable(QWidget* parent);

  // Every choice on the working copy goes through here, so that the cycle field follows a change
  // of the time unit.
  void setWorking(const UnitSettings& next);
  void writeCycle(double ms);
  // The length the cycle field stands for, or the reason it cannot be applied; nothing when the
  // text is not a number (the current length is kept then).
  struct CycleReading {
    std::optional<double> ms;
    std::optional<QString> problem;
  };
  CycleReading readCycle() const;
  void updateCycleHint();
  // Redraws what the working copy and the document show.
  void refresh();

  AppController& controller_;
  UnitSettings _u;
  QLineEdit* _cycle = nullptr;
  QLineEdit* _name = nullptr;
  // The exact length behind the cycle field while the user has not typed in it: its text is
  // rounded, and an untouched field must not round the cycle.
  std::optional<double> cycleExactMs_;

  QList<OptionCard*> timeCards_;   // ms, s, min
  QList<OptionCard*> phaseCards_;  // deg, percent
  QList<Chip> precisionChips_;
  QLabel* preview_ = nullptr;
  QLabel* cycleLabel_ = nullptr;
  QLabel* cycleHint_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QPushButton* keepLanesChip_ = nullptr;
  QPushButton* autoSaveChip_ = nullptr;
  QList<Chip> minuteChips_;
  QList<QLabel*> conversionTimes_;
  QList<Chip> snapAngleChips_;
  QList<Chip> snapTimeChips_;
  QPushButton* showGridChip_ = nullptr;
  QPushButton* snapGridChip_ = nullptr;
  QPushButton* autoSplitChip_ = nullptr;
  QPushButton* zonesButton_ = nullptr;
};

}  // namespace ui

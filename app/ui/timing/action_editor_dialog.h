// The editor of one action: name, driver, station, start and duration as angles or as times kept
// in step with each other, and colour; "确定" hands them to the controller as one step.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

#include "model/models.h"

class AppController;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

// A duration in the document's time unit without the unit: ms divided by 1, 1000 or 60000, with
// the document's precision (automatic: 0 decimals for ms, 3 for s, 4 for min).
QString fmtMs(const UnitSettings& units, double ms);

class ActionEditorDialog : public QDialog {
 public:
  static constexpr int kContentWidth = 460;

  // `action` as it stands when the editor opens: its id, texts and values fill the fields.
  ActionEditorDialog(QWidget* context, AppController& controller, const Action& action);

  // The chosen station and colour.
  const QString& station() const { return _station; }
  quint32 color() const { return _color; }
  // The colour swatches in palette order, for the tests that tap them.
  const QList<QPushButton*>& swatches() const { return swatches_; }

  // "确定": one controller step, then the editor closes.
  void confirm();

 private:
  // An angle field and the exact angle behind it while its text is one the editor wrote: shown
  // with one decimal, the angle itself must not be rounded by a confirm.
  struct AngleField {
    QLineEdit* edit = nullptr;
    std::optional<double> exact;
  };

  void angleChanged(const AngleField& angle, QLineEdit* time);
  void timeChanged(QLineEdit* time, AngleField& angle);
  void chooseColor(quint32 color);
  // Marks the fields that cannot be used and says what a confirm will make of them.
  void updateProblems();
  // The angle a confirm stores for the field, before limiting; nothing when its text is no
  // number.
  static std::optional<double> angleOf(const AngleField& field);

  AppController& controller_;
  const Action action_;
  const UnitSettings units_;
  const double cycleMs_;

  QLineEdit* _name = nullptr;
  QLineEdit* _driver = nullptr;
  AngleField _start;
  AngleField _duration;
  QLineEdit* _startTime = nullptr;
  QLineEdit* _durationTime = nullptr;
  QComboBox* stationBox_ = nullptr;
  QString _station;
  quint32 _color;
  bool _syncing = false;
  QList<QPushButton*> swatches_;
  QLabel* problems_ = nullptr;
};

}  // namespace ui

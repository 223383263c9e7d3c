// The phase-zone list editor of a timing chart: name, start and end of every zone, add, delete and
// the four default quarters, on a copy that "确定" hands to the controller.
#pragma once

#include <QList>
#include <QString>

#include "model/models.h"
#include "ui/kit/dialogs.h"

class AppController;
class QLabel;
class QVBoxLayout;

namespace ui {

// A zone angle as its field shows it: a whole number without decimals, any other value in the
// shortest form that reads back the same (12.5).
QString zoneAngleText(double degrees);

class PhaseZoneDialog : public ScaledDialog {
 public:
  static constexpr int kDesignWidth = 620;
  static constexpr int kDesignHeight = 560;

  PhaseZoneDialog(QWidget* context, AppController& controller);

  const QList<PhaseZone>& zones() const { return _zones; }
  // The row at position i, for the tests that type in it.
  QWidget* row(qsizetype i) const;

  // The user's actions, as the buttons perform them.
  void addZone();
  void removeZone(qsizetype index);
  void restoreDefaults();
  void confirm();

 private:
  class Row;

  // One row per zone, by position. A row whose zone changed other than by its own typing is
  // filled again; a row is never rewritten while the user types in it.
  void syncRows();

  AppController& controller_;
  QList<PhaseZone> _zones;
  QVBoxLayout* rowsLayout_ = nullptr;
  QList<Row*> rows_;
  QLabel* empty_ = nullptr;
};

}  // namespace ui

// The station list editor of a timing chart: add, rename, recolour, reorder and delete stations
// on a copy that "确定" hands to the controller; and the colour popup of its rows.
#pragma once

#include <QList>
#include <QMenu>
#include <QSet>
#include <QString>
#include <optional>

#include "model/models.h"
#include "ui/kit/dialogs.h"

class AppController;
class QLabel;
class QVBoxLayout;

namespace ui {

class StationDialog : public ScaledDialog {
 public:
  static constexpr int kDesignWidth = 640;
  static constexpr int kDesignHeight = 560;

  StationDialog(QWidget* context, AppController& controller);

  // The working list, in the dialog's order.
  const QList<Station>& stations() const { return _stations; }
  // The row showing the station at position i, for the tests that work its controls.
  QWidget* row(qsizetype i) const;

  // The user's actions, as the buttons perform them.
  void addStation();
  void moveStation(const QString& id, int delta);
  void deleteStation(const QString& id);
  void confirm();

 private:
  class Row;

  // Puts the rows in the list's order: a row follows its station, keeping what is typed in it.
  void syncRows();
  // Replaces the station with the same id.
  void changeStation(const Station& station);

  AppController& controller_;
  QList<Station> _stations;
  // Ids of the stations the document had when the dialog opened. A new station never takes one
  // of them: deleting ST3 and adding a station must not hand ST3's actions to the newcomer.
  QSet<QString> openingIds_;
  QVBoxLayout* rowsLayout_ = nullptr;
  QList<Row*> rows_;
  QLabel* count_ = nullptr;
};

// The colour popup: one 36-pixel item per colour with a swatch and its "#RRGGBB". After it closes,
// value() is the chosen colour, or nothing when it was dismissed.
class ColorMenu : public QMenu {
 public:
  ColorMenu(QWidget* parent, const QList<quint32>& colors);
  std::optional<quint32> value() const { return value_; }

 private:
  std::optional<quint32> value_;
};

}  // namespace ui

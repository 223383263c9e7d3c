// The cycle statistics dialog: the six figures of the timing chart as they stand when it opens,
// one labelled line each, in a rounded box with a close cross.
#pragma once

#include <QDialog>
#include <QList>

#include "state/cycle_stats.h"
#include "theme/tokens.h"

class AppController;
class QAbstractButton;

namespace ui {

// Reached through DialogHost::documentDialog with DocumentDialog::cycleStats. Closing it changes
// nothing.
class _CycleStatsDialog : public QDialog {
 public:
  static constexpr int kWidth = 460;
  static constexpr double kRadius = 14;

  _CycleStatsDialog(const Tokens& tokens, AppController& controller, QWidget* context = nullptr);

  const QList<stats::CycleStatRow>& rows() const { return rows_; }
  QAbstractButton* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Tokens tokens_;
  QList<stats::CycleStatRow> rows_;
  QAbstractButton* close_;
};

}  // namespace ui

// The editor that adds a predecessor link to an action: which action, which kind of link and the
// angular offset; "添加" hands them to the controller as one step.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "model/models.h"

class AppController;
class QComboBox;
class QLabel;
class QLineEdit;

namespace ui {

class DependencyEditorDialog : public QDialog {
 public:
  static constexpr int kContentWidth = 420;

  // `action` is the successor the link leads to.
  DependencyEditorDialog(QWidget* context, AppController& controller, const Action& action);

  const std::optional<QString>& fromId() const { return _fromId; }
  DepType type() const { return _type; }

  // "添加": without a chosen predecessor nothing happens and the editor stays open.
  void confirm();

 private:
  void updateOffsetHint();

  AppController& controller_;
  const QString actionId_;
  std::optional<QString> _fromId;
  DepType _type = DepType::fs;
  QComboBox* predecessorBox_ = nullptr;
  QComboBox* typeBox_ = nullptr;
  QLineEdit* _offset = nullptr;
  QLabel* offsetHint_ = nullptr;
};

}  // namespace ui

// The dependency editor, see dependency_editor_dialog.h.
#include "ui/timing/dependency_editor_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "state/app_controller.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/theme.h"
#include "util/number_format.h"

namespace ui {

namespace {

// The offset a text stands for: 0 when it is not a number. The parser never yields a value that
// is not finite, and the test here keeps it so should that ever change.
double offsetOf(const QString& text) {
  // Text such as "abc" gives no value and counts as 0, which is what the hint under the field
  // announces.
  const auto v = numfmt::parseNumber(text);
  return v && std::isfinite(*v) ? *v : 0.0;
}

}  // namespace

// The id is copied, so `action` has to live only as long as this constructor runs.
DependencyEditorDialog::DependencyEditorDialog(QWidget* context, AppController& controller,
                                               const Action& action)
    : QDialog(hostWindow(context)), controller_(controller), actionId_(action.id) {
  const QString title = QStringLiteral("为 ") + action.id + QStringLiteral(" 添加前置依赖");
  setWindowTitle(title);
  QVBoxLayout* column = alertColumn(this, kContentWidth);
  column->addWidget(dialogTitleLabel(title, this));

  predecessorBox_ = new ChoiceBox(this);
  predecessorBox_->setObjectName(QStringLiteral("predecessorBox"));
  predecessorBox_->setFont(pixelFont(12.5));
  predecessorBox_->setPlaceholderText(QStringLiteral("选择前置动作"));
  // The action itself is left out, so it cannot be chosen as its own predecessor. The id travels
  // as item data; the visible text joins id and name and is not parsed back.
  for (const Action& a : controller_.project().actions)
    if (a.id != action.id) predecessorBox_->addItem(a.id + QLatin1Char(' ') + a.name, a.id);
  // No entry is chosen at first, so the placeholder shows and _fromId stays empty until the user
  // picks one. An index of -1 is ignored by the handler below.
  predecessorBox_->setCurrentIndex(-1);
  connect(predecessorBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) _fromId = predecessorBox_->itemData(index).toString();
  });
  column->addLayout(labelled(QStringLiteral("前置动作"), predecessorBox_, this));

  typeBox_ = new ChoiceBox(this);
  typeBox_->setObjectName(QStringLiteral("typeBox"));
  typeBox_->setFont(pixelFont(12.5));
  const struct {
    const char* text;
    DepType type;
  } types[] = {{"FS 完成-启动（严格顺序）", DepType::fs},
               {"SS 起始-起始（并行重叠）", DepType::ss},
               {"FF 完成-完成", DepType::ff},
               {"SF 起始-完成", DepType::sf}};
  // The type is stored with its entry, so the order of the list is free to differ from the order
  // of the enum.
  for (const auto& t : types) typeBox_->addItem(QString::fromUtf8(t.text), int(t.type));
  // Set before the handler is connected, so _type does not hear of it: the first entry has to stay
  // the same type as the member's initial value, fs.
  typeBox_->setCurrentIndex(0);
  connect(typeBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) _type = static_cast<DepType>(typeBox_->itemData(index).toInt());
  });
  column->addLayout(labelled(QStringLiteral("依赖类型"), typeBox_, this));

  _offset = new QLineEdit(QStringLiteral("0"), this);
  _offset->setObjectName(QStringLiteral("offsetField"));
  _offset->setFont(pixelFont(12.5));
  _offset->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // Connected after the field got its "0", which is readable, so the editor opens without a hint.
  connect(_offset, &QLineEdit::textChanged, this, [this] { updateOffsetHint(); });
  column->addLayout(labelled(QStringLiteral("偏移角 offset (°)"), _offset, this));
  offsetHint_ = hintLabel(this);
  offsetHint_->setObjectName(QStringLiteral("offsetHint"));
  column->addWidget(offsetHint_);

  const auto [cancel, add] = cancelConfirmButtons(
      this, this, QStringLiteral("添加"), QStringLiteral("addButton"), [this] { confirm(); });
  column->addLayout(alertButtons({cancel, add}));
}

// One optional drives both the mark on the field and the hint below it, so the two agree.
// Unreadable text only warns: confirm() still accepts it and adds the link with offset 0.
void DependencyEditorDialog::updateOffsetHint() {
  const bool readable = numfmt::parseNumber(_offset->text()).has_value();
  const std::optional<QString> problem =
      readable ? std::nullopt : std::optional(QStringLiteral("无法识别的数值，将按 0° 添加"));
  setFieldProblem(_offset, problem);
  showHint(offsetHint_, problem);
}

void DependencyEditorDialog::confirm() {
  if (!_fromId) return;
  // The dialog closes after the controller has returned, so an exception from the controller
  // leaves the editor open with its entries intact.
  controller_.addDependency(*_fromId, actionId_, _type, offsetOf(_offset->text()));
  accept();
}

}  // namespace ui

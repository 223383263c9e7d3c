// The action editor, see action_editor_dialog.h.
#include "ui/timing/action_editor_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "model/units.h"
#include "state/app_controller.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/theme.h"
#include "util/number_format.h"

namespace ui {

namespace {

// Limits v to lo..hi; a value that is no number at all becomes lo instead of slipping through
// the comparisons into the document.
double limitAngle(double v, double lo, double hi) {
  // The test is negated because NaN makes each ordering comparison false, so a plain v < lo would
  // let it fall through both lines. With limits 5 and 360, 2 gives 5, 400 gives 360 and NaN gives
  // 5.
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// The text is rounded, so it cannot stand in for the stored angle: 33.3333 reads 33.3.
// AngleField::exact keeps the digits lost here.
QString angleText(double degrees) { return numfmt::fixedQ(degrees, 1); }

// The field belongs to parent. No validator is installed even for numeric fields, so whoever reads
// the text must parse it and handle a failure.
QLineEdit* lineField(const QString& text, const char* name, QWidget* parent, bool numeric) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setFont(pixelFont(12.5));
  // Only a hint to an input method: any text can still be typed, a unit suffix included.
  if (numeric) field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  return field;
}

}  // namespace

// Converts to the unit first and rounds afterwards, so the decimals count in the shown unit: 1234
// ms in seconds with automatic precision reads 1.234.
QString fmtMs(const UnitSettings& units, double ms) {
  return numfmt::fixedQ(timeValue(units.timeUnit, ms), unitDecimals(units));
}

// The action, the units and the cycle length are copied when the editor opens, so both conversion
// directions use the same numbers for as long as it is open. The controller is held by reference
// and must outlive the dialog.
ActionEditorDialog::ActionEditorDialog(QWidget* context, AppController& controller,
                                       const Action& action)
    : QDialog(hostWindow(context)),
      controller_(controller),
      action_(action),
      units_(controller.project().units),
      cycleMs_(controller.project().cycle.durationMs),
      _station(action.stationId),
      _color(action.color) {
  const Project& project = controller_.project();
  const QString title = QStringLiteral("编辑 ") + action.id;
  setWindowTitle(title);
  QVBoxLayout* column = alertColumn(this, kContentWidth);
  column->addWidget(dialogTitleLabel(title, this));

  _name = lineField(action.name, "nameField", this, false);
  column->addLayout(labelled(QStringLiteral("动作名称"), _name, this));
  _driver = lineField(action.driver, "driverField", this, false);
  column->addLayout(labelled(QStringLiteral("驱动 / 执行器"), _driver, this));

  stationBox_ = new ChoiceBox(this);
  stationBox_->setObjectName(QStringLiteral("stationBox"));
  stationBox_->setFont(pixelFont(12.5));
  for (const Station& s : project.stations)
    stationBox_->addItem(s.id + QLatin1Char(' ') + s.name, s.id);
  // findData gives -1 when the action names a station the project does not list. The box then
  // shows no choice, and _station keeps the action's own id until the user picks another.
  stationBox_->setCurrentIndex(stationBox_->findData(action.stationId));
  // Connected only after the box is filled: a combo box makes its first added item current, and
  // that signal would replace the action's station with the first one in the list.
  connect(stationBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) _station = stationBox_->itemData(index).toString();
  });
  column->addLayout(labelled(QStringLiteral("工位"), stationBox_, this));

  _start.edit = lineField(angleText(action.startAngle), "startField", this, true);
  // Seeded with the stored angle, so that opening the editor and confirming without an edit writes
  // 33.3333 back and not the 33.3 on display.
  _start.exact = action.startAngle;
  _duration.edit = lineField(angleText(action.durationAngle), "durationField", this, true);
  _duration.exact = action.durationAngle;
  auto* angles = new QHBoxLayout;
  angles->setSpacing(12);
  angles->addLayout(labelled(QStringLiteral("起始相位 (°)"), _start.edit, this), 1);
  angles->addLayout(labelled(QStringLiteral("持续相位 (°)"), _duration.edit, this), 1);
  column->addLayout(angles);

  const QString u = timeUnitSuffix(project.units.timeUnit);
  // An angle is a share of the cycle: 90° of a 2000 ms cycle is 90 / 360 * 2000 = 500 ms.
  _startTime =
      lineField(fmtMs(units_, action.startAngle / 360 * cycleMs_), "startTimeField", this, true);
  _durationTime = lineField(fmtMs(units_, action.durationAngle / 360 * cycleMs_),
                            "durationTimeField", this, true);
  auto* times = new QHBoxLayout;
  times->setSpacing(12);
  times->addLayout(
      labelled(QStringLiteral("起始时刻 (") + u + QStringLiteral(")"), _startTime, this), 1);
  times->addLayout(
      labelled(QStringLiteral("持续时长 (") + u + QStringLiteral(")"), _durationTime, this), 1);
  column->addLayout(times);

  auto* hint =
      noteLabel(QStringLiteral("角度与时间可互相换算：1 圈 = ") +
                    tfmt(project.units, project.cycle.durationMs) + QStringLiteral(" = 360°"),
                this, 11);
  hint->setObjectName(QStringLiteral("conversionHint"));
  column->addWidget(hint);
  problems_ = hintLabel(this);
  problems_->setObjectName(QStringLiteral("problemHint"));
  column->addWidget(problems_);

  auto* swatchRow = new QHBoxLayout;
  swatchRow->setSpacing(8);
  // Swatches are appended in palette order, and chooseColor pairs swatches_[i] with
  // paletteColors()[i]; skipping or reordering one here would paint the wrong colours.
  for (const quint32 color : paletteColors()) {
    auto* swatch = new QPushButton(this);
    swatch->setObjectName(QStringLiteral("swatch_") + colorHexUpper(color).mid(1));
    swatch->setFixedSize(28, 28);
    swatch->setAutoDefault(false);  // Enter in a field must not pick a colour
    swatch->setCursor(Qt::PointingHandCursor);
    swatch->setToolTip(colorHexUpper(color));
    connect(swatch, &QPushButton::clicked, this, [this, color] { chooseColor(color); });
    swatchRow->addWidget(swatch);
    swatches_.append(swatch);
  }
  swatchRow->addStretch(1);
  column->addLayout(swatchRow);
  // Needs the swatches built above, since it paints them. An action colour outside the palette
  // outlines none of them and is kept until a swatch is clicked.
  chooseColor(_color);

  const auto [cancel, ok] = cancelConfirmButtons(this, this, QStringLiteral("确定"),
                                                 QStringLiteral("okButton"), [this] { confirm(); });
  column->addLayout(alertButtons({cancel, ok}));

  // An angle typed by hand is its text from then on; a time writes only its partner angle.
  connect(_start.edit, &QLineEdit::textEdited, this, [this] { _start.exact.reset(); });
  // textEdited reports user edits only, so the setText in timeChanged does not clear the exact
  // angle that method is about to store.
  connect(_duration.edit, &QLineEdit::textEdited, this, [this] { _duration.exact.reset(); });
  // textChanged also fires for setText, so writing one field of a pair runs the slot of the other;
  // _syncing keeps that from going round in a circle.
  connect(_start.edit, &QLineEdit::textChanged, this,
          [this] { guarded(this, [&] { angleChanged(_start, _startTime); }); });
  connect(_duration.edit, &QLineEdit::textChanged, this,
          [this] { guarded(this, [&] { angleChanged(_duration, _durationTime); }); });
  connect(_startTime, &QLineEdit::textChanged, this,
          [this] { guarded(this, [&] { timeChanged(_startTime, _start); }); });
  connect(_durationTime, &QLineEdit::textChanged, this,
          [this] { guarded(this, [&] { timeChanged(_durationTime, _duration); }); });
  _name->setFocus();
}

// Carries an angle over to its time field. Text that is no number leaves the time at its last
// value, and only the problem marks are refreshed.
void ActionEditorDialog::angleChanged(const AngleField& angle, QLineEdit* time) {
  if (!_syncing) {
    if (const auto v = numfmt::parseNumber(angle.edit->text())) {
      // setText calls timeChanged before it returns. Without the flag the rounded time would be
      // turned back into an angle and overwrite what the user is typing.
      _syncing = true;
      time->setText(fmtMs(units_, *v / 360 * cycleMs_));
      _syncing = false;
    }
  }
  updateProblems();
}

// The reverse of angleChanged, except that it also keeps the unrounded result. An unreadable time
// changes neither the angle's text nor its exact value.
void ActionEditorDialog::timeChanged(QLineEdit* time, AngleField& angle) {
  if (!_syncing) {
    if (const auto ms = parseDuration(time->text(), units_)) {
      // With a 3000 ms cycle, 1234 ms is 1234 / 3000 * 360 = 148.08°; the field shows 148.1 while
      // exact keeps 148.08 for the confirm.
      const double degrees = *ms / cycleMs_ * 360;
      // A cycle of no length turns every time into no angle at all.
      if (std::isfinite(degrees)) {
        _syncing = true;
        angle.edit->setText(angleText(degrees));
        // Stored even if setText left the text as it was, since two times can round to the same
        // shown angle. The updateProblems run nested in setText still saw the former value, so the
        // one at the end of this method is needed.
        angle.exact = degrees;
        _syncing = false;
      }
    }
  }
  updateProblems();
}

// Also serves as the first painting of the swatches. The ones not chosen get a transparent border
// of the same width, so the outline moves without changing a swatch's inner size.
void ActionEditorDialog::chooseColor(quint32 color) {
  _color = color;
  const Tokens& t = tok(this);
  const QList<quint32>& colors = paletteColors();
  for (int i = 0; i < swatches_.size(); ++i) {
    const bool chosen = colors[i] == _color;
    swatches_[i]->setProperty("chosen", chosen);
    swatches_[i]->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 7px;"
                                               " border: 2px solid %2; }")
                                    .arg(cssColor(colors[i]), chosen
                                                                  ? cssColor(t.outline)
                                                                  : QStringLiteral("transparent")));
  }
}

// The exact angle goes before the text, because parsing the text would bring back the rounding.
// Once the user has edited the field, exact is empty and the text decides.
std::optional<double> ActionEditorDialog::angleOf(const AngleField& field) {
  if (field.exact) return field.exact;
  return numfmt::parseNumber(field.edit->text());
}

// Checks all four fields on each change, because an edit on one side of a pair can clear or cause
// a problem on the other.
void ActionEditorDialog::updateProblems() {
  QStringList lines;
  const auto angle = [&](const AngleField& field, const QString& what, double lo, double hi) {
    const auto v = angleOf(field);
    setFieldProblem(field.edit, v ? std::nullopt
                                  : std::optional(QStringLiteral("不是有效数字，确定时保留原值")));
    if (!v) {
      lines << what + QStringLiteral("无法识别，确定时保留原值");
    } else if (!(*v >= lo && *v <= hi)) {
      lines << what + QStringLiteral("将限制在 ") + QString::number(lo) + QStringLiteral("–") +
                   QString::number(hi) + QStringLiteral("°");
    }
  };
  // These limits must equal the ones in confirm, since the hint announces what confirm will do: a
  // duration of 3 is announced as limited to 5–360 and stored as 5.
  angle(_start, QStringLiteral("起始相位"), 0, 360);
  angle(_duration, QStringLiteral("持续相位"), 5, 360);
  // Times are marked but add no line to the hint: confirm reads only the angles, so an unreadable
  // time has no effect on what is stored.
  for (QLineEdit* time : {_startTime, _durationTime}) {
    const bool readable = parseDuration(time->text(), units_).has_value();
    setFieldProblem(
        time, readable ? std::nullopt : std::optional(QStringLiteral("无法识别的时间，相位不变")));
  }
  showHint(problems_,
           lines.isEmpty() ? std::nullopt : std::optional(lines.join(QLatin1Char('\n'))));
}

// Problems do not block the confirm; each unusable value has a fallback. The lambda below captures
// these locals by reference, so it may only run while this method is still active.
void ActionEditorDialog::confirm() {
  const std::optional<double> start = angleOf(_start);
  const std::optional<double> duration = angleOf(_duration);
  const QString name = _name->text().trimmed();
  const QString driver = _driver->text().trimmed();
  const QString station = _station;
  const quint32 color = _color;
  controller_.updateAction(
      action_.id,
      [&](const Action& a) {
        // Fallbacks come from the action the controller passes in, not from the copy made at
        // opening. A blank name keeps the old one, while a blank driver is stored as blank.
        // Limiting comes after the fallback, so a kept angle is brought into range too.
        return a.copyWith({.name = name.isEmpty() ? a.name : name,
                           .stationId = station,
                           .driver = driver,
                           .startAngle = limitAngle(start.value_or(a.startAngle), 0, 360),
                           .durationAngle = limitAngle(duration.value_or(a.durationAngle), 5, 360),
                           .color = color});
      },
      QStringLiteral("编辑 ") + action_.id);
  accept();
}

}  // namespace ui

// The phase-zone dialog, see phase_zone_dialog.h.
#include "ui/timing/phase_zone_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "state/app_controller.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/hscroll_area.h"
#include "ui/kit/theme.h"
#include "util/number_format.h"

namespace ui {

// Builds an editable list of phase zones and turns angles into the text of its fields. The dialog
// works on its own list, _zones, taken from the controller's project. Typing goes from a Row
// straight into _zones, while adding, deleting and restoring change _zones first and then call
// syncRows(), which brings the rows into line. Rows and zones are matched by position alone, so a
// change to the number or order of zones has to be followed by syncRows(). The controller receives
// the list only in confirm().
QString zoneAngleText(double degrees) {
  // NaN and infinity leave the field blank.
  if (!std::isfinite(degrees)) return QString();
  if (degrees == 0) return QStringLiteral("0");  // also -0
  // 90 gives "90" and 12.5 falls through to the shortest form, as do whole numbers from 1e15 up.
  if (degrees == std::floor(degrees) && std::abs(degrees) < 1e15) return numfmt::fixedQ(degrees, 0);
  return QString::fromStdString(numfmt::shortest(degrees));
}

// One zone: name, start, a dash, end and the delete button.
class PhaseZoneDialog::Row : public QWidget {
 public:
  // The parent is the scrolled list widget, so the dialog is passed separately for access to
  // _zones and removeZone().
  Row(PhaseZoneDialog* dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {
    const Tokens& t = tok(this);
    setObjectName(QStringLiteral("zoneRow"));
    // A QWidget subclass paints its style sheet background and border only with this attribute
    // set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#zoneRow { background: %1; border: 1px solid %2;"
                                 " border-radius: 10px; }")
                      .arg(cssColor(t.card), cssColor(t.border)));
    auto* r = new QHBoxLayout(this);
    r->setContentsMargins(10, 8, 8, 8);
    r->setSpacing(8);
    const auto field = [&](const char* name, const QString& hint) {
      auto* f = new QLineEdit(this);
      f->setObjectName(QString::fromLatin1(name));
      f->setFont(pixelFont(12.5));
      f->setPlaceholderText(hint);
      // textEdited comes from the user's typing but not from setText(), so present() can fill the
      // fields without writing back into _zones.
      connect(f, &QLineEdit::textEdited, this, [this] { guarded(dialog_, [&] { emitZone(); }); });
      return f;
    };
    _name = field("nameField", QStringLiteral("名称"));
    r->addWidget(_name, 1);
    _start = field("startField", QStringLiteral("起始°"));
    _start->setFixedWidth(90);
    _start->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    r->addWidget(_start);
    auto* dash = new QLabel(QStringLiteral("–"), this);
    dash->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                            .arg(cssColor(t.textMuted)));
    r->addWidget(dash);
    _end = field("endField", QStringLiteral("结束°"));
    _end->setFixedWidth(90);
    _end->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    r->addWidget(_end);
    auto* remove =
        iconButton(QStringLiteral("delete_outline"), QStringLiteral("删除分区"), t.danger, this);
    remove->setObjectName(QStringLiteral("deleteButton"));
    connect(remove, &QToolButton::clicked, this,
            [this] { guarded(dialog_, [&] { dialog_->removeZone(index_); }); });
    r->addWidget(remove);
  }

  // Shows the zone at `index`; the fields are filled only when it is not the zone they show.
  void present(qsizetype index, const PhaseZone& zone) {
    index_ = index;
    // Comparing with the last zone shown or typed keeps the cursor and half-typed text intact when
    // another row causes the sync.
    if (shown_ && *shown_ == zone) return;
    shown_ = zone;
    _name->setText(zone.name);
    _start->setText(zoneAngleText(zone.startAngle));
    _end->setText(zoneAngleText(zone.endAngle));
    // The texts now come from a stored zone, so marks left by earlier typing no longer apply.
    setFieldProblem(_start, std::nullopt);
    setFieldProblem(_end, std::nullopt);
  }

 private:
  // Every change of a field hands the whole zone on; an angle that does not read keeps its value.
  void emitZone() {
    // value() yields a default zone for an index outside the list, so the fallback angles below
    // can be read in that case too.
    const PhaseZone current = dialog_->_zones.value(index_);
    const QString name = _name->text().trimmed();
    const auto start = numfmt::parseNumber(_start->text());
    const auto end = numfmt::parseNumber(_end->text());
    const QString problem = QStringLiteral("不是有效数字，保留原来的角度");
    setFieldProblem(_start, start ? std::nullopt : std::optional(problem));
    setFieldProblem(_end, end ? std::nullopt : std::optional(problem));
    // With a stored zone of 0 to 90, typing "abc" as start and "120" as end stores 0 to 120 and
    // marks the start field. A blank name is stored as the default name while the field stays
    // blank.
    const PhaseZone zone{name.isEmpty() ? QStringLiteral("相位分区") : name,
                         start.value_or(current.startAngle), end.value_or(current.endAngle)};
    // Remembering the typed zone makes the next present() see no difference, so "90.0" is not
    // rewritten to "90" under the user's cursor.
    shown_ = zone;
    if (index_ >= 0 && index_ < dialog_->_zones.size()) dialog_->_zones[index_] = zone;
  }

  PhaseZoneDialog* dialog_;
  qsizetype index_ = -1;
  std::optional<PhaseZone> shown_;
  QLineEdit* _name;
  QLineEdit* _start;
  QLineEdit* _end;
};

// _zones is a copy, so edits stay inside the dialog until confirm().
PhaseZoneDialog::PhaseZoneDialog(QWidget* context, AppController& controller)
    : ScaledDialog(context, QStringLiteral("相位分区")),
      controller_(controller),
      _zones(controller.project().phaseZones) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("zoneContent"));
  content->setStyleSheet(formStyleSheet());
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(22, 18, 22, 16);
  column->setSpacing(12);

  column->addLayout(dialogHeader(
      content, QStringLiteral("donut_large"), QStringLiteral("相位分区"),
      QStringLiteral("名称 / 起止角 / 数量均可编辑；允许区间重叠，结束角 > 360° 表示跨圈")));

  auto* scroll = verticalScrollArea(content);
  scroll->setObjectName(QStringLiteral("zoneScroll"));
  auto* list = new QWidget;
  rowsLayout_ = new QVBoxLayout(list);
  rowsLayout_->setContentsMargins(0, 0, 4, 0);
  rowsLayout_->setSpacing(8);
  empty_ = noteLabel(QStringLiteral("暂无分区，点击下方「添加分区」"), list, 12);
  empty_->setObjectName(QStringLiteral("emptyText"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setMinimumHeight(120);
  // The empty text and the stretch stay behind the rows: syncRows() inserts each row at index
  // rows_.size(), which is in front of both.
  rowsLayout_->addWidget(empty_);
  rowsLayout_->addStretch(1);
  setTransparentContent(scroll, list);
  column->addWidget(scroll, 1);

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(10);
  auto* add = outlinedButton(QStringLiteral("添加分区"), QStringLiteral("add"), content);
  add->setObjectName(QStringLiteral("addButton"));
  connect(add, &QPushButton::clicked, this, [this] { guarded(this, [&] { addZone(); }); });
  bottom->addWidget(add);
  auto* defaults = textButton(QStringLiteral("恢复默认"), content);
  defaults->setObjectName(QStringLiteral("defaultsButton"));
  connect(defaults, &QPushButton::clicked, this,
          [this] { guarded(this, [&] { restoreDefaults(); }); });
  bottom->addWidget(defaults);
  bottom->addStretch(1);
  const auto [cancel, ok] = cancelConfirmButtons(this, content, QStringLiteral("确定"),
                                                 QStringLiteral("okButton"), [this] { confirm(); });
  bottom->addWidget(cancel);
  bottom->addWidget(ok);
  column->addLayout(bottom);

  setContent(content, kDesignWidth, kDesignHeight);
  // Needs rowsLayout_ and empty_, so it runs once the layout is built.
  syncRows();
}

// Returns null for a position without a row.
QWidget* PhaseZoneDialog::row(qsizetype i) const {
  return i >= 0 && i < rows_.size() ? rows_[i] : nullptr;
}

// Only the number of rows is adjusted, at the end, and then every row is presented again. Deleting
// zone 0 of three removes the third row and refills the first two with the former zones 1 and 2.
void PhaseZoneDialog::syncRows() {
  while (rows_.size() > _zones.size()) {
    Row* r = rows_.takeLast();
    rowsLayout_->removeWidget(r);
    // Its own delete button may still be handling the click.
    r->hide();
    r->deleteLater();
  }
  while (rows_.size() < _zones.size()) {
    auto* r = new Row(this, rowsLayout_->parentWidget());
    rowsLayout_->insertWidget(int(rows_.size()), r);
    rows_.append(r);
  }
  for (qsizetype i = 0; i < _zones.size(); ++i) rows_[i]->present(i, _zones[i]);
  empty_->setVisible(_zones.isEmpty());
}

void PhaseZoneDialog::addZone() {
  _zones.append(PhaseZone{QStringLiteral("新分区"), 0, 30});
  syncRows();
}

// An index outside the list is ignored.
void PhaseZoneDialog::removeZone(qsizetype index) {
  if (index < 0 || index >= _zones.size()) return;
  _zones.removeAt(index);
  syncRows();
}

// Replaces the whole working list, including zones the user added or edited in this dialog.
void PhaseZoneDialog::restoreDefaults() {
  _zones = defaultPhaseZones();
  syncRows();
}

void PhaseZoneDialog::confirm() {
  controller_.setPhaseZones(_zones, QStringLiteral("相位分区已更新"));
  accept();
}

}  // namespace ui

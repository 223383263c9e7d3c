// The workspace's status bar, see status_bar.h.
#include "ui/shell/status_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "model/units.h"
#include "state/app_controller.h"
#include "ui/kit/hscroll_area.h"
#include "ui/kit/theme.h"
#include "ui/shell/shell_widgets.h"

namespace ui {

// Turns the controller's state into a row of short text items and shows them in a strip beside a
// warning, an unsaved mark and a key hint. The free functions build the item list from the project
// without touching a widget, and statusItems picks the list by application mode.
// StatusBar::refresh pulls that list, the failure flag, the snapshot problem and the dirty flag
// from the controller and pushes them into the child widgets. Nothing here connects to the
// controller, so the strip keeps showing the state of the last refresh until refresh is called
// again.
const QString kUnsavedMark = QStringLiteral("● 未保存");
const QString kKeyHint = QStringLiteral("F1 帮助 · Ctrl+Z 撤销 · Ctrl+S 保存");
const QString kSnapshotWarning = QStringLiteral("⚠ 恢复快照无法保存");

// The reason replaces %1. The strip has room only for the short kSnapshotWarning, so refresh puts
// this full sentence in its tooltip.
QString snapshotWarningText(const QString& problem) {
  return QStringLiteral(
             "恢复快照无法保存：%1。在它恢复之前，程序意外退出时未保存的修改无法找回，请及时保存。")
      .arg(problem);
}

namespace {

QString unitName(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::ms:
      return QStringLiteral("ms");
    case TimeUnit::s:
      return QStringLiteral("s");
    case TimeUnit::min:
      return QStringLiteral("min");
  }
  // The switch has no default case, so a compiler can warn about an unhandled new enumerator; this
  // return covers a value that matches no case.
  return QString();
}

QString toolName(const AppController& c) {
  switch (c.archTool()) {
    case ArchTool::select:
      return QStringLiteral("选择");
    case ArchTool::pen:
      return c.archAutoRecognize() ? QStringLiteral("手绘识别") : QStringLiteral("手绘（待确认）");
    case ArchTool::connect:
      return QStringLiteral("连线");
    case ArchTool::eraser:
      return QStringLiteral("橡皮");
  }
  return QString();
}

// Rounds half away from zero, so 99.5 gives "100". Going through an integer keeps decimals and
// exponent notation out of the text.
QString whole(double v) { return QString::number(static_cast<qint64>(std::llround(v))); }

}  // namespace

qsizetype depCount(const AppController& controller) {
  qsizetype n = 0;
  for (const Action& a : controller.project().actions) n += a.deps.size();
  return n;
}

// Each of the three view modes yields nine items. Row colours the last one as the status, so a new
// item has to go in before c.status().
QStringList timingStatusItems(const AppController& c) {
  const Project& p = c.project();
  const UnitSettings& u = p.units;
  const double cycle = p.cycle.durationMs;
  const ViewMode mode = p.viewState.mode;
  const QString dash = QStringLiteral("–");  // en dash
  QStringList items;
  items << QStringLiteral("循环周期 ") + tfmt(u, cycle);
  items << QStringLiteral("相位 360° = 100%");
  items << QStringLiteral("动作 ") + QString::number(p.actions.size());
  items << QStringLiteral("依赖 ") + QString::number(depCount(c));
  // The lane range stands here only in the circular view; the flow view adds its own range below.
  // Four render lanes read "L1–L4".
  if (mode == ViewMode::circular) {
    items << QStringLiteral("轨道 L1") + dash + QStringLiteral("L") +
                 QString::number(p.renderLaneCount());
  } else {
    items << QStringLiteral("工位 ") + QString::number(p.stations.size());
  }
  switch (mode) {
    case ViewMode::flow:
      items << QStringLiteral("泳道 L1") + dash + QStringLiteral("L") +
                   QString::number(p.renderLaneCount()) + QStringLiteral("（流程节点 ") +
                   QString::number(p.actions.size()) + QStringLiteral("）");
      break;
    case ViewMode::circular:
      items << QStringLiteral("同心圆 ") + QString::number(p.laneCount());
      break;
    case ViewMode::bar:
      items << QStringLiteral("时间轴 0") + dash + tfmt(u, cycle);
      break;
  }
  items << QStringLiteral("单位 ") + unitName(u.timeUnit) + QStringLiteral(" / ") +
               (u.phaseUnit == PhaseUnit::deg ? QStringLiteral("°") : QStringLiteral("%"));
  // One degree's share of the cycle: a cycle of 3600 ms passes 10 here. The project's units are
  // not handed over, unlike for the cycle time above.
  items << QStringLiteral("1° = ") + tfmtAuto(cycle / 360.0);
  items << c.status();
  return items;
}

QStringList archStatusItems(const AppController& c) {
  const ArchDoc& doc = c.project().arch;
  QStringList items;
  items << QStringLiteral("架构图模式");
  items << QStringLiteral("元件 ") + QString::number(doc.shapes.size());
  items << QStringLiteral("连线 ") + QString::number(doc.connectors.size());
  items << QStringLiteral("墨迹 ") + QString::number(doc.strokes.size());
  items << QStringLiteral("图层 ") + doc.layerById(doc.activeLayer()).name;
  items << QStringLiteral("工具 ") + toolName(c);
  // The ortho and polar items exist only while switched on, so the zoom item after them has no
  // fixed index; the status text still comes last.
  if (c.archOrtho()) items << QStringLiteral("正交 开");
  if (c.archPolar())
    items << QStringLiteral("极轴 ") + whole(c.archPolarDeg()) + QStringLiteral("°");
  items << QStringLiteral("缩放 ") + whole(doc.zoom * 100) + QStringLiteral("%");
  items << c.status();
  return items;
}

QStringList statusItems(const AppController& c) {
  return c.appMode() == AppMode::architecture ? archStatusItems(c) : timingStatusItems(c);
}

// The items in one row, 22 px apart, the last in the success colour, or the danger colour while
// the status reports a failure.
class StatusBar::Row : public QWidget {
 public:
  explicit Row(QWidget* parent) : QWidget(parent), font_(shellFont(11)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

  // The hint depends on the texts, so a change must announce new geometry as well as a repaint.
  // Equal input returns early and costs no layout pass.
  void setItems(const QStringList& items, bool lastFailed) {
    if (items == items_ && lastFailed == lastFailed_) return;
    items_ = items;
    lastFailed_ = lastFailed;
    updateGeometry();
    update();
  }
  bool lastFailed() const { return lastFailed_; }

  QSize sizeHint() const override {
    const QFontMetricsF m(font_);
    double w = 0;
    // The gap is added after the last item too: widths of 50 and 30 give 50 + 22 + 30 + 22 = 124,
    // which leaves 22 px free behind the status text.
    for (const QString& item : items_) w += m.horizontalAdvance(item) + kGap;
    return QSize(static_cast<int>(std::ceil(w)), kHeight);
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setFont(font_);
    const QFontMetricsF m(font_);
    double x = 0;
    for (qsizetype i = 0; i < items_.size(); ++i) {
      const bool last = i == items_.size() - 1;
      // The status text reads as what it is: a failure never in the success colour.
      p.setPen(toQColor(!last ? t.textMuted : lastFailed_ ? t.danger : t.success));
      // The same font and gap as in sizeHint, so the painted row fits the width it asked for. The
      // extra pixel in the rectangle leaves room for fractional text widths.
      const double w = m.horizontalAdvance(items_[i]);
      p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, items_[i]);
      x += w + kGap;
    }
  }

 private:
  static constexpr double kGap = 22;
  QFont font_;
  QStringList items_;
  bool lastFailed_ = false;
};

StatusBar::StatusBar(const AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("statusBar"));
  setFixedHeight(kHeight);
  auto* layout = new QHBoxLayout(this);
  // The one pixel at the top keeps the children off the line that paintEvent draws there.
  layout->setContentsMargins(16, 1, 16, 0);
  layout->setSpacing(0);
  row_ = new Row(nullptr);
  auto* scroll = new HScrollArea(row_, this);
  layout->addWidget(scroll, 1);
  snapshotWarning_ = new TextLine(kSnapshotWarning, 11, QFont::DemiBold, &Tokens::danger, this);
  snapshotWarning_->setObjectName(QStringLiteral("snapshotWarning"));
  snapshotWarning_->hide();
  layout->addWidget(snapshotWarning_, 0, Qt::AlignVCenter);
  layout->addSpacing(0);
  // addSpacing returns nothing, so the spacer is fetched as the layout's last item; this must
  // follow directly, before anything else is added.
  warningSpacer_ = layout->itemAt(layout->count() - 1)->spacerItem();
  unsaved_ = new TextLine(kUnsavedMark, 11, QFont::Normal, &Tokens::warning, this);
  unsaved_->setObjectName(QStringLiteral("unsavedMark"));
  layout->addWidget(unsaved_, 0, Qt::AlignVCenter);
  layout->addSpacing(14);
  spacer_ = layout->itemAt(layout->count() - 1)->spacerItem();
  hint_ = new TextLine(kKeyHint, 10, QFont::Normal, &Tokens::textFaint, this);
  hint_->setObjectName(QStringLiteral("keyHint"));
  layout->addWidget(hint_, 0, Qt::AlignVCenter);
  // Has to come last, because refresh dereferences the child widgets and both spacers.
  refresh();
}

void StatusBar::refresh() {
  items_ = statusItems(controller_);
  row_->setItems(items_, controller_.statusIsFailure());
  const std::optional<QString>& problem = controller_.snapshotProblem();
  snapshotWarning_->setVisible(problem.has_value());
  snapshotWarning_->setToolTip(problem ? snapshotWarningText(*problem) : QString());
  // A hidden widget takes no room in the layout but a spacer does, so the gap is closed together
  // with the warning.
  warningSpacer_->changeSize(problem ? 14 : 0, 0);
  const bool dirty = controller_.dirty();
  unsaved_->setVisible(dirty);
  spacer_->changeSize(dirty ? 14 : 0, 0);
  // QSpacerItem::changeSize does not make the layout recalculate by itself; without this the old
  // gaps would stay.
  layout()->invalidate();
  update();
}

// isHidden reflects the explicit show or hide, so the answer also holds before the window is on
// screen, when isVisible would be false.
bool StatusBar::showsUnsaved() const { return !unsaved_->isHidden(); }

bool StatusBar::showsSnapshotWarning() const { return !snapshotWarning_->isHidden(); }

void StatusBar::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.fillRect(rect(), toQColor(t.toolbar));
  p.setPen(QPen(toQColor(t.borderStrong), 1));
  p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

}  // namespace ui

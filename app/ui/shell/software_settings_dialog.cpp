// The software settings dialog, see software_settings_dialog.h.
#include "ui/shell/software_settings_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "state/app_controller.h"
#include "ui/kit/hscroll_area.h"
#include "ui/kit/theme.h"
#include "ui/shell/shell_prompts.h"
#include "ui/shell/shell_widgets.h"
#include "ui/update/update_dialog.h"

namespace ui {

namespace {

// Everything here paints itself from the theme at paint time, so that choosing the other theme
// recolours the open dialog at once.
void tapButton(QAbstractButton* b) {
  b->setCursor(Qt::PointingHandCursor);
  // A click leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  // The paint code reads underMouse(); this attribute brings the repaint when the pointer enters
  // or leaves.
  b->setAttribute(Qt::WA_Hover);
}

// Holds no colour of its own: the border token is looked up at each paint, so the update() calls
// in refresh() are enough to recolour it.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), toQColor(tok(this).border));
  }
};

// The content's own background, the dialog colour with its rounded corners.
class DialogFace : public QWidget {
 public:
  DialogFace() { setObjectName(QStringLiteral("softwareSettingsContent")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(toQColor(tok(this).dialog));
    p.drawRoundedRect(QRectF(rect()), 14, 14);
  }
};

// "完成" filled in the accent colour, or "检查更新" framed.
class DialogButton : public QAbstractButton {
 public:
  DialogButton(const QString& text, bool filled, QWidget* parent)
      : QAbstractButton(parent), filled_(filled) {
    setText(text);
    tapButton(this);
    // Must be the font paintEvent() draws with, or the fixed width would not fit the text. The 36
    // leaves 18 px at each end, and rounding up keeps a fraction from being cut: an advance of
    // 26.3 gives 63.
    const QFontMetricsF m(shellFont(13, QFont::DemiBold));
    setFixedSize(static_cast<int>(std::ceil(m.horizontalAdvance(text) + 36)), 34);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (filled_) {
      QColor fill = toQColor(t.accent);
      // Pressed outranks hovered, as a pressed button is normally under the pointer too: 0.75
      // while down, 0.88 while only hovered.
      if (underMouse() || isDown()) fill.setAlphaF(isDown() ? 0.75 : 0.88);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
    } else {
      p.setPen(QPen(toQColor(t.accent), 1.2));
      p.setBrush(pointerWash(t.accent, underMouse(), isDown()));
    }
    p.drawRoundedRect(box, 8, 8);
    p.setFont(shellFont(13, QFont::DemiBold));
    p.setPen(toQColor(filled_ ? t.onAccent : t.accent));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  bool filled_;
};

QWidget* heading(const QString& text, QWidget* parent) {
  return new TextLine(text, 12.5, QFont::Bold, &Tokens::text, parent);
}

QString versionText() { return QStringLiteral("v") + kAppVersion; }

}  // namespace

// --- SettingsCard ------------------------------------------------------------------------------

SettingsCard::SettingsCard(const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), subtitle_(subtitle) {
  setText(title);
  tapButton(this);
  setMinimumHeight(58);
  // Fixed in height, so the card keeps the 58 px of its sizeHint() while the two cards share the
  // width of their row.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Only stores and repaints, with no signal, so refresh() can call it on every controller change
// without starting another operation.
void SettingsCard::setChosen(bool chosen) {
  if (chosen == chosen_) return;
  chosen_ = chosen;
  update();
}

void SettingsCard::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (chosen_) {
    p.setPen(QPen(toQColor(t.accent), 1.3));
    p.setBrush(withOpacity(t.accent, 0.14));
  } else {
    p.setPen(QPen(toQColor(underMouse() ? t.borderStrong : t.border), 1));
    p.setBrush(toQColor(t.card));
  }
  // The inset is half of the wider 1.3 pen, which keeps the accent frame inside the widget. The 1
  // px frame uses the same inset, so the card does not shift when chosen.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.65, 0.65, -0.65, -0.65), 10, 10);
  const double left = 16, w = width() - 32;
  const QFont titleFont = shellFont(12.5, QFont::DemiBold);
  const QFont subFont = shellFont(10.5);
  p.setFont(titleFont);
  p.setPen(toQColor(chosen_ ? t.accent : t.text));
  p.drawText(QRectF(left, 10, w, 20), Qt::AlignLeft | Qt::AlignVCenter, text());
  p.setFont(subFont);
  p.setPen(toQColor(t.textFaint));
  // Only the sub-line is shortened with an ellipsis; the title above is drawn as it is and has to
  // fit the width.
  p.drawText(QRectF(left, 31, w, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(subFont).elidedText(subtitle_, Qt::ElideRight, w));
}

// --- SettingsChip ------------------------------------------------------------------------------

SettingsChip::SettingsChip(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  tapButton(this);
  // Comes after setText(), because sizeHint() measures text().
  setFixedSize(sizeHint());
}

QSize SettingsChip::sizeHint() const {
  // Measured in bold although an unchosen chip is drawn in medium weight. The width therefore fits
  // both looks, and the row does not move when the choice changes. The added 24 leaves 12 px at
  // each end.
  const QFontMetricsF m(shellFont(10.5, QFont::Bold));
  return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(text()) + 24)), 26);
}

void SettingsChip::setChosen(bool chosen) {
  if (chosen == chosen_) return;
  chosen_ = chosen;
  update();
}

void SettingsChip::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (chosen_) {
    p.setPen(QPen(toQColor(t.accent), 1));
    p.setBrush(withOpacity(t.accent, 0.16));
  } else {
    p.setPen(QPen(toQColor(underMouse() ? t.accent : t.border), 1));
    p.setBrush(toQColor(t.card));
  }
  // Half the height as radius makes the ends full half circles: a 26 px chip has a box 25 high and
  // a radius of 12.5.
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setFont(shellFont(10.5, chosen_ ? QFont::Bold : QFont::Medium));
  p.setPen(toQColor(chosen_ ? t.accent : t.textMuted));
  p.drawText(rect(), Qt::AlignCenter, text());
}

// --- SettingsSwitchRow -------------------------------------------------------------------------

SettingsSwitchRow::SettingsSwitchRow(const QString& title, const QString& description,
                                     QWidget* parent)
    : QAbstractButton(parent), description_(description) {
  setText(title);
  tapButton(this);
  setFixedHeight(46);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A click does not come through here: the row's handler asks the controller for the opposite of
// on(), and refresh() then sets the result. The switch so shows the stored value, not the
// requested one.
void SettingsSwitchRow::setOn(bool on) {
  if (on == on_) return;
  on_ = on;
  update();
}

void SettingsSwitchRow::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double trackW = 38, trackH = 22;
  // The track is placed from the right end and the text gets what is left of it. At 600 by 46 the
  // track starts at x 560, y 12, and the text is 546 wide, which leaves a gap of 14.
  const QRectF track(width() - trackW - 2, (height() - trackH) / 2, trackW, trackH);
  const double w = track.left() - 14;
  const QFont titleFont = shellFont(12, QFont::DemiBold);
  const QFont descFont = shellFont(10.5);
  p.setFont(titleFont);
  p.setPen(toQColor(t.text));
  p.drawText(QRectF(0, 4, w, 19), Qt::AlignLeft | Qt::AlignVCenter, text());
  p.setFont(descFont);
  p.setPen(toQColor(t.textFaint));
  p.drawText(QRectF(0, 24, w, 17), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(descFont).elidedText(description_, Qt::ElideRight, w));
  p.setPen(on_ ? Qt::NoPen : QPen(toQColor(t.borderStrong), 1));
  p.setBrush(on_ ? toQColor(t.accent) : toQColor(t.card));
  p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), trackH / 2, trackH / 2);
  // The knob is 16 px with 3 px of track around it. In a 600 px wide row it starts at x 563 when
  // off and at 579 when on.
  const double knob = trackH - 6;
  const double x = on_ ? track.right() - 3 - knob : track.left() + 3;
  p.setPen(Qt::NoPen);
  p.setBrush(on_ ? toQColor(t.onAccent) : toQColor(t.textFaint));
  p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
}

// --- SoftwareSettingsDialog --------------------------------------------------------------------

const QList<qint64>& SoftwareSettingsDialog::intervalChoices() {
  // The order matters: the chips are built in it and refresh() pairs chip i with choice i. The
  // list is static, so the returned reference stays valid.
  static const QList<qint64> choices{1, 5, 10, 30};
  return choices;
}

// Paired with gridChips_ by index, like the intervals. The values should stay whole numbers, as
// the chip labels drop any fraction.
const QList<double>& SoftwareSettingsDialog::gridChoices() {
  static const QList<double> choices{10, 20, 40, 80};
  return choices;
}

SoftwareSettingsDialog::SoftwareSettingsDialog(QWidget* context, AppController& controller,
                                               const QUrl& feedRoot)
    : ScaledDialog(context, QStringLiteral("软件设置")),
      controller_(controller),
      feedRoot_(feedRoot) {
  setObjectName(QStringLiteral("softwareSettingsDialog"));
  auto* content = new DialogFace;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The build calls create the controls and fill the member pointers, which start as null. They
  // have to run before refresh(), which uses those pointers unchecked.
  column->addWidget(buildHeader());
  column->addWidget(new Divider(content));
  column->addWidget(buildSections(), 1);
  column->addWidget(new Divider(content));
  column->addWidget(buildFooter());
  setContent(content, kDesignWidth, kDesignHeight);
  // A check that answers after the dialog has closed says nothing.
  connect(this, &QDialog::finished, this, [this] { closed_ = true; });
  // Every control shows what the controller holds, also after the operations it calls.
  connect(&controller_, &AppController::changed, this, [this] { refresh(); });
  // The first fill: the controls are built unchosen and off, and the changed signal only reports
  // later changes.
  refresh();
}

QWidget* SoftwareSettingsDialog::buildHeader() {
  auto* header = new QWidget;
  auto* r = new QHBoxLayout(header);
  r->setContentsMargins(24, 18, 24, 14);
  r->setSpacing(12);
  auto* title = new TextLine(QStringLiteral("软件设置"), 17, QFont::Bold, &Tokens::text, header);
  title->setObjectName(QStringLiteral("dialogTitle"));
  r->addWidget(title, 0, Qt::AlignVCenter);
  r->addWidget(new TextLine(QStringLiteral("外观 / 文档默认 / 架构图网格 / 更新"), 11,
                            QFont::Normal, &Tokens::textFaint, header),
               0, Qt::AlignVCenter);
  // Takes the spare width, so the version stands at the right end while title and summary stay at
  // the left.
  r->addStretch(1);
  r->addWidget(new TextLine(versionText(), 11, QFont::Normal, &Tokens::textFaint, header), 0,
               Qt::AlignVCenter);
  return header;
}

QWidget* SoftwareSettingsDialog::buildSections() {
  // The thin scroll bar of the panels, restyled with the theme.
  QScrollArea* scroll = new PanelScrollArea;
  scroll->setObjectName(QStringLiteral("softwareSettingsScroll"));
  auto* body = new QWidget;
  auto* sections = new QVBoxLayout(body);
  sections->setContentsMargins(24, 10, 24, 8);
  sections->setSpacing(8);
  // Adds a heading with some extra space above it, except for the first, where the layout is still
  // empty.
  const auto section = [&](const QString& title) {
    if (sections->count() > 0) sections->addSpacing(6);
    sections->addWidget(heading(title, body));
  };
  // Adds a captioned row and returns its layout, to which the caller appends the chips and a
  // closing stretch. The row widget itself is reached through the layout's parentWidget().
  const auto chipRow = [&](const QString& label) {
    auto* row = new QWidget(body);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* caption = new TextLine(label, 11, QFont::Normal, &Tokens::textMuted, row);
    // The same caption width in both rows lines their first chips up.
    caption->setFixedWidth(40);
    h->addWidget(caption);
    sections->addWidget(row);
    return h;
  };
  // A reference to the controller itself, so the click handlers that capture it by reference
  // remain valid after this method returns, for as long as the controller lives.
  AppController& c = controller_;

  section(QStringLiteral("外观"));
  auto* cards = new QHBoxLayout;
  cards->setSpacing(12);
  light_ = new SettingsCard(QStringLiteral("浅色主题"), QStringLiteral("白底 · 打印 / 工艺卡友好"),
                            body);
  light_->setObjectName(QStringLiteral("lightThemeCard"));
  dark_ = new SettingsCard(QStringLiteral("深色主题"), QStringLiteral("暗光环境护眼"), body);
  dark_->setObjectName(QStringLiteral("darkThemeCard"));
  // The click only calls the controller and does not mark the card. The mark follows when the
  // controller emits changed and refresh() reads the brightness back.
  connect(light_, &QAbstractButton::clicked, this,
          [this, &c] { guarded(this, [&] { c.setTheme(Brightness::light); }); });
  connect(dark_, &QAbstractButton::clicked, this,
          [this, &c] { guarded(this, [&] { c.setTheme(Brightness::dark); }); });
  cards->addWidget(light_, 1);
  cards->addWidget(dark_, 1);
  sections->addLayout(cards);

  section(QStringLiteral("文档默认"));
  keepLanes_ = new SettingsSwitchRow(
      QStringLiteral("保留空泳道"),
      QStringLiteral("动作全部移走的泳道保留（序号不变；关闭则自动移除）"), body);
  keepLanes_->setObjectName(QStringLiteral("keepEmptyLanesRow"));
  // The value is read when the click arrives, not when the handler is connected: with the row off
  // it asks for true, with it on for false.
  connect(keepLanes_, &QAbstractButton::clicked, this,
          [this, &c] { guarded(this, [&] { c.setKeepEmptyLanes(!keepLanes_->on()); }); });
  sections->addWidget(keepLanes_);
  autoSave_ = new SettingsSwitchRow(
      QStringLiteral("自动保存"),
      QStringLiteral("保存过一次路径后按间隔写回文件（同步 .bak 备份）"), body);
  autoSave_->setObjectName(QStringLiteral("autoSaveRow"));
  // Only the enabled field is named, and the interval chips below name only minutes, so each
  // control asks for its own part of the autosave setting.
  connect(autoSave_, &QAbstractButton::clicked, this,
          [this, &c] { guarded(this, [&] { c.setAutoSave({.enabled = !autoSave_->on()}); }); });
  sections->addWidget(autoSave_);
  QHBoxLayout* intervals = chipRow(QStringLiteral("间隔"));
  // Kept so that refresh() can hide caption and chips together.
  intervalRow_ = intervals->parentWidget();
  intervalRow_->setObjectName(QStringLiteral("autoSaveIntervalRow"));
  for (const qint64 minutes : intervalChoices()) {
    auto* chip = new SettingsChip(QString::number(minutes) + QStringLiteral(" 分钟"), intervalRow_);
    // minutes is captured by value because the loop variable is gone by the time the chip is
    // clicked.
    connect(chip, &QAbstractButton::clicked, this,
            [this, &c, minutes] { guarded(this, [&] { c.setAutoSave({.minutes = minutes}); }); });
    intervals->addWidget(chip);
    // Appended in the order of intervalChoices(), which the index pairing in refresh() relies on.
    intervalChips_.append(chip);
  }
  // Takes the rest of the row, so the chips stay together at the left.
  intervals->addStretch(1);

  section(QStringLiteral("架构图网格"));
  gridSnap_ = new SettingsSwitchRow(QStringLiteral("吸附网格"),
                                    QStringLiteral("识别 / 移动 / 缩放优先对位到网格"), body);
  gridSnap_->setObjectName(QStringLiteral("gridSnapRow"));
  connect(gridSnap_, &QAbstractButton::clicked, this,
          [this, &c] { guarded(this, [&] { c.setArchGrid({.snap = !gridSnap_->on()}); }); });
  sections->addWidget(gridSnap_);
  // Unlike the interval row, this one is not stored or hidden: the grid size can be chosen while
  // snapping is off.
  QHBoxLayout* sizes = chipRow(QStringLiteral("粒度"));
  for (const double size : gridChoices()) {
    auto* chip = new SettingsChip(
        QString::number(static_cast<qint64>(size)) + QStringLiteral(" px"), sizes->parentWidget());
    connect(chip, &QAbstractButton::clicked, this,
            [this, &c, size] { guarded(this, [&] { c.setArchGrid({.size = size}); }); });
    sizes->addWidget(chip);
    gridChips_.append(chip);
  }
  sizes->addStretch(1);

  section(QStringLiteral("更新"));
  auto* update = new QHBoxLayout;
  update->setSpacing(12);
  update->addWidget(new TextLine(QStringLiteral("当前版本 ") + versionText() +
                                     QStringLiteral("；检查到新版本可直接升级。"),
                                 11.5, QFont::Normal, &Tokens::textMuted, body),
                    1, Qt::AlignVCenter);
  check_ = new DialogButton(QStringLiteral("检查更新"), false, body);
  check_->setObjectName(QStringLiteral("checkUpdateButton"));
  // Never disabled: each press starts another check.
  connect(check_, &QAbstractButton::clicked, this,
          [this] { guarded(this, [&] { _checkUpdate(); }); });
  update->addWidget(check_, 0, Qt::AlignVCenter);
  sections->addLayout(update);
  // Spare height collects below the last section instead of spreading between the rows.
  sections->addStretch(1);

  setTransparentContent(scroll, body);
  return scroll;
}

QWidget* SoftwareSettingsDialog::buildFooter() {
  auto* footer = new QWidget;
  auto* r = new QHBoxLayout(footer);
  r->setContentsMargins(24, 12, 24, 14);
  r->addStretch(1);
  done_ = new DialogButton(QStringLiteral("完成"), true, footer);
  done_->setObjectName(QStringLiteral("doneButton"));
  // accept() closes the dialog and emits finished, which sets closed_. There is nothing to save
  // here, since each control has already acted.
  connect(done_, &QAbstractButton::clicked, this, &QDialog::accept);
  r->addWidget(done_);
  return footer;
}

// The one place where values pass from the controller to the controls. It runs once at
// construction and again on each changed signal, and the setters it calls emit nothing, so it does
// not feed back into the controller.
void SoftwareSettingsDialog::refresh() {
  const Project& p = controller_.project();
  const bool dark = controller_.themeBrightness() == Brightness::dark;
  // Both cards are set from one flag, so exactly one of them is chosen.
  light_->setChosen(!dark);
  dark_->setChosen(dark);
  keepLanes_->setOn(p.keepEmptyLanes);
  autoSave_->setOn(p.autoSaveEnabled);
  // The chips are still updated below while the row is hidden, so it shows the right choice as
  // soon as autosave is turned on.
  intervalRow_->setVisible(p.autoSaveEnabled);
  // A stored interval outside the list marks no chip: with 7 minutes all four stay unchosen.
  for (qsizetype i = 0; i < intervalChips_.size(); ++i)
    intervalChips_[i]->setChosen(intervalChoices()[i] == p.autoSaveMinutes);
  gridSnap_->setOn(p.arch.gridSnap);
  // Exactly: a size typed elsewhere as 20.5 is none of the chips.
  for (qsizetype i = 0; i < gridChips_.size(); ++i)
    gridChips_[i]->setChosen(gridChoices()[i] == p.arch.gridSize);
  // A theme chosen here recolours everything painted from it at once.
  for (QWidget* w : findChildren<QWidget*>()) w->update();
}

// Sets the status line, starts the check and returns; the callback handles the answer. It tests
// for a failure first, then for missing release info, which means the version is current, and
// otherwise opens the update dialog. Nothing here cancels an earlier check, so two presses give
// two separate answers.
void SoftwareSettingsDialog::_checkUpdate() {
  controller_.setStatus(QStringLiteral("正在检查更新…"));
  // The check can outlast the dialog. This pointer turns null once the dialog is destroyed, which
  // the captured this cannot show.
  const QPointer<SoftwareSettingsDialog> self(this);
  UpdateService::check(
      [this, self](std::optional<UpdateInfo> info, std::optional<UpdateFailure> failure) {
        // self has to be tested first, because closed_ is read through this. The second test
        // covers a dialog that has been closed but not yet destroyed.
        if (!self || closed_) return;
        if (failure) {
          // The status line keeps "正在检查更新…": the message says what went wrong.
          showMessage(this, QStringLiteral("检查更新失败"), failure->text);
          return;
        }
        if (!info) {
          // Replaces the text set at the start of the check, so the status line already holds the
          // result when the message appears.
          controller_.setStatus(QStringLiteral("已是最新版本（") + versionText() +
                                QStringLiteral("）"));
          showMessage(
              this, QStringLiteral("检查更新"),
              QStringLiteral("当前已是最新版本（") + versionText() + QStringLiteral("）。"));
          return;
        }
        const UpdateInfo release = *info;
        showUpdateDialog(this, controller_, release);
      },
      controller_.scheduler(), feedRoot_);
}

void showSoftwareSettings(QWidget* context, AppController& controller, const QUrl& feedRoot) {
  // Goes through dialogHost() instead of creating the dialog here, so the host decides how it is
  // shown.
  dialogHost().softwareSettings(context, controller, feedRoot);
}

}  // namespace ui

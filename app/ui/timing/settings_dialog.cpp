// The document settings dialog, see settings_dialog.h.
#include "ui/timing/settings_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "model/units.h"
#include "state/app_controller.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/hscroll_area.h"
#include "ui/kit/theme.h"
#include "util/number_format.h"

namespace ui {

namespace {

// The cycle field's text: whole milliseconds, or three decimals of seconds or minutes.
QString cycleText(double ms, TimeUnit unit) {
  // timeUnitFactor gives the milliseconds in one unit, so 2400 ms reads "2.400" in seconds and
  // "0.040" in minutes. The text may be rounded: 1234 ms in minutes shows "0.021", which would
  // read back as 1260 ms. That is why writeCycle keeps the exact length beside the text.
  return numfmt::fixedQ(ms / timeUnitFactor(unit), unit == TimeUnit::ms ? 0 : 3);
}

// The tolerance is relative to b but not below 1e-9, so values near zero still compare sensibly:
// for b = 15 it is 1.5e-8, for b = 0.01 it is 1e-9.
bool sameValue(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); }

// The one message that makes apply() refuse. Text that is no number gets a different hint in
// updateCycleHint and does not block.
const QString kCycleProblem = QStringLiteral("循环时长须为大于 0 的有限数值");

// A sub-heading inside a section ("角度吸附").
QLabel* fieldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(pixelFont(11));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(parent).textMuted)));
  return label;
}

// Appends a titled block and returns its inner column for the caller to fill. The block already
// belongs to `sections`, so the caller must not add it again.
QVBoxLayout* section(QVBoxLayout* sections, const QString& title, QWidget* parent) {
  auto* box = new QVBoxLayout;
  box->setSpacing(8);
  box->addWidget(sectionTitle(title, parent));
  sections->addLayout(box);
  return box;
}

// The layout has no parent yet. The caller must hand it to another layout, which then owns it and
// places its widgets.
QHBoxLayout* row(int spacing = 8) {
  auto* r = new QHBoxLayout;
  r->setSpacing(spacing);
  return r;
}

}  // namespace

// _u is a working copy of the document's units; the unit controls change only this copy until
// apply() hands it to the controller. The build steps come first because writeCycle and refresh
// use the fields, chips and labels they create.
SettingsDialog::SettingsDialog(QWidget* context, AppController& controller)
    : ScaledDialog(context, QStringLiteral("文档设置")),
      controller_(controller),
      _u(controller.project().units) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("settingsContent"));
  content->setStyleSheet(formStyleSheet());
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  column->addWidget(divider(content));
  // Only the sections take the stretch, so the header and the button bar stay in place while the
  // middle scrolls.
  column->addWidget(buildSections(), 1);
  column->addWidget(divider(content));
  column->addWidget(buildButtons());
  setContent(content, kDesignWidth, kDesignHeight);

  // Goes through writeCycle rather than setText so that the exact length is remembered: applying
  // an untouched field then stores the document's own value, not the rounded text.
  writeCycle(controller_.project().cycle.durationMs);
  _name->setText(controller_.project().name);
  refresh();
  // Lanes, autosave and the zone count are read from the document, which the at-once settings
  // and the nested zone dialog change while this dialog is open.
  connect(&controller_, &AppController::changed, this,
          [this] { guarded(this, [&] { refresh(); }); });
}

QWidget* SettingsDialog::buildHeader() {
  auto* header = new QWidget;
  auto* r = new QHBoxLayout(header);
  r->setContentsMargins(24, 18, 24, 14);
  r->setSpacing(12);
  auto* title = new QLabel(QStringLiteral("文档设置"), header);
  title->setObjectName(QStringLiteral("dialogTitle"));
  title->setFont(pixelFont(17, QFont::Bold));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(header).text)));
  // Baseline alignment puts the 17 px title and the 11 px subtitle on one line of writing despite
  // their different heights.
  r->addWidget(title, 0, Qt::AlignBaseline);
  auto* subtitle = noteLabel(QStringLiteral("单位与精度 / 循环与相位 / 编辑辅助"), header, 11);
  subtitle->setWordWrap(false);
  r->addWidget(subtitle, 0, Qt::AlignBaseline);
  r->addStretch(1);
  return header;
}

// Builds the scrolling middle part and stores each control that refresh() must update. The
// selected states, the unit in the cycle label and the zone count are left open here, and the
// constructor's refresh() fills them in.
QWidget* SettingsDialog::buildSections() {
  // Kept as a member too, because apply() scrolls a refused cycle field back into view.
  auto* scroll = scroll_ = verticalScrollArea(nullptr);
  scroll->setObjectName(QStringLiteral("settingsScroll"));
  auto* body = new QWidget;
  auto* sections = new QVBoxLayout(body);
  sections->setContentsMargins(24, 16, 24, 18);
  sections->setSpacing(20);

  // Project name.
  QVBoxLayout* box = section(sections, QStringLiteral("项目名称"), body);
  // The name field has no edit handler: its text is read once, in apply().
  _name = new QLineEdit(body);
  _name->setObjectName(QStringLiteral("nameField"));
  _name->setFont(pixelFont(12.5));
  box->addWidget(_name);

  // Time unit.
  box = section(sections, QStringLiteral("时间单位"), body);
  QHBoxLayout* cards = row(10);
  // The order matters: refresh() matches the cards by index against its own ms, s, min array, so
  // both lists must change together.
  const struct {
    TimeUnit unit;
    const char* subtitle;
  } units[] = {{TimeUnit::ms, "高速动作 · 伺服点位"},
               {TimeUnit::s, "装配 / 压装（推荐）"},
               {TimeUnit::min, "热处理 · 长周期"}};
  for (const auto& u : units) {
    // The click handler outlives this loop and the local array, so it captures a copy of the unit
    // rather than a reference to the entry.
    const TimeUnit unit = u.unit;
    auto* card = new OptionCard(
        timeUnitSuffix(unit), QString::fromUtf8(u.subtitle), [this, unit] { chooseTimeUnit(unit); },
        body);
    card->setObjectName(QStringLiteral("timeUnitCard_") + timeUnitSuffix(unit));
    cards->addWidget(card, 1);
    timeCards_.append(card);
  }
  box->addLayout(cards);

  // Phase unit beside the display precision.
  QHBoxLayout* pair = row(24);
  auto* phaseBox = new QVBoxLayout;
  phaseBox->setSpacing(8);
  phaseBox->addWidget(sectionTitle(QStringLiteral("相位单位"), body));
  QHBoxLayout* phaseCards = row(10);
  // The two footers show the same phase in both units: 105 / 360 = 29.17 %. As with the time
  // cards, the order counts, since refresh() takes index 0 for degrees and index 1 for percent.
  const struct {
    PhaseUnit unit;
    const char *title, *subtitle, *footer, *name;
  } phases[] = {{PhaseUnit::deg, "° 角度", "0 – 360°", "105.0°", "deg"},
                {PhaseUnit::percent, "% 百分比", "0 – 100%", "29.17%", "percent"}};
  for (const auto& ph : phases) {
    const PhaseUnit unit = ph.unit;
    auto* card = new OptionCard(
        QString::fromUtf8(ph.title), QString::fromUtf8(ph.subtitle),
        [this, unit] { setWorking(_u.copyWith({.phaseUnit = unit})); }, body);
    // The name comes from the plain ASCII field because the visible title holds a symbol and
    // translated text.
    card->setObjectName(QStringLiteral("phaseUnitCard_") + QLatin1String(ph.name));
    card->setFooter(QString::fromUtf8(ph.footer));
    phaseCards->addWidget(card, 1);
    phaseCards_.append(card);
  }
  phaseBox->addLayout(phaseCards);
  pair->addLayout(phaseBox, 1);

  auto* precisionBox = new QVBoxLayout;
  precisionBox->setSpacing(8);
  precisionBox->addWidget(sectionTitle(QStringLiteral("显示精度"), body));
  QHBoxLayout* precisionRow = row(6);
  // -1 stands for automatic precision, so the loop makes one "自动" chip and the digits 0 to 4.
  for (qint64 p = -1; p <= 4; ++p) {
    auto* chip = choiceChip(p < 0 ? QStringLiteral("自动") : QString::number(p), body);
    chip->setObjectName(QStringLiteral("precisionChip_") +
                        (p < 0 ? QStringLiteral("auto") : QString::number(p)));
    connect(chip, &QPushButton::clicked, this,
            [this, p] { guarded(this, [&] { setWorking(_u.copyWith({.precision = p})); }); });
    precisionRow->addWidget(chip);
    // The value is stored as double so that one Chip type serves precision, minutes and snap
    // steps. Small whole numbers are exact in a double, so refresh() can compare these with ==.
    precisionChips_.append({chip, double(p)});
  }
  precisionRow->addStretch(1);
  precisionBox->addLayout(precisionRow);
  preview_ = new QLabel(body);
  preview_->setObjectName(QStringLiteral("precisionPreview"));
  preview_->setFont(pixelFont(11.5, QFont::Medium));
  preview_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(body).accent)));
  precisionBox->addWidget(preview_);
  precisionBox->addStretch(1);
  pair->addLayout(precisionBox, 1);
  sections->addLayout(pair);

  // Cycle and phase.
  box = section(sections, QStringLiteral("循环与相位"), body);
  QHBoxLayout* fields = row(12);
  // Each label and field pair takes an equal share of the row, so the cycle field and the two
  // fixed ones have the same stretch.
  const auto fieldColumn = [&](QLabel* label, QLineEdit* field) {
    auto* c = new QVBoxLayout;
    c->setSpacing(5);
    c->addWidget(label);
    c->addWidget(field);
    fields->addLayout(c, 1);
  };
  cycleLabel_ = fieldLabel(QString(), body);
  cycleLabel_->setObjectName(QStringLiteral("cycleLabel"));
  _cycle = new QLineEdit(body);
  _cycle->setObjectName(QStringLiteral("cycleField"));
  _cycle->setFont(pixelFont(12.5));
  _cycle->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // textEdited fires for the user's typing but not for setText, so writeCycle can replace the text
  // without losing the exact length it is about to store.
  connect(_cycle, &QLineEdit::textEdited, this, [this] {
    cycleExactMs_.reset();  // from now on the text is what counts
    updateCycleHint();
  });
  fieldColumn(cycleLabel_, _cycle);
  // These fields are disabled and no pointer to them is kept: they show fixed facts and apply()
  // never reads them.
  const auto infoField = [&](const QString& label, const QString& text) {
    auto* f = new QLineEdit(text, body);
    f->setFont(pixelFont(12.5));
    f->setEnabled(false);
    fieldColumn(fieldLabel(label, body), f);
  };
  infoField(QStringLiteral("起始相位 / 起点"), QStringLiteral("0.0 (12 点钟)"));
  infoField(QStringLiteral("旋转方向"), QStringLiteral("顺时针 CW"));
  box->addLayout(fields);
  cycleHint_ = hintLabel(body);
  cycleHint_->setObjectName(QStringLiteral("cycleHint"));
  box->addWidget(cycleHint_);

  // Lanes: acts at once.
  box = section(sections, QStringLiteral("泳道"), body);
  keepLanesChip_ = choiceChip(QStringLiteral("保留空泳道"), body, true);
  keepLanesChip_->setObjectName(QStringLiteral("keepEmptyLanesChip"));
  // The click negates the document's value, not the chip's own state, so the chip cannot drift
  // from the document. It bypasses _u, and apply() has nothing to do for it.
  connect(keepLanesChip_, &QPushButton::clicked, this, [this] {
    guarded(this, [&] { controller_.setKeepEmptyLanes(!controller_.project().keepEmptyLanes); });
  });
  QHBoxLayout* laneRow = row();
  laneRow->addWidget(keepLanesChip_);
  laneRow->addStretch(1);
  box->addLayout(laneRow);
  box->addWidget(noteLabel(QStringLiteral("开启：动作全部移走的泳道保留（条形行 / 圆周环 / "
                                          "流程列，序号不变）；关闭：空泳道自动移除、序号顺延。"),
                           body));

  // Document autosave: acts at once.
  box = section(sections, QStringLiteral("自动保存"), body);
  QHBoxLayout* saveRow = row(6);
  autoSaveChip_ = choiceChip(QStringLiteral("启用自动保存"), body, true);
  autoSaveChip_->setObjectName(QStringLiteral("autoSaveChip"));
  // The on/off chip names only `enabled` and the minute chips below name only `minutes`, so each
  // click asks for one change.
  connect(autoSaveChip_, &QPushButton::clicked, this, [this] {
    guarded(this,
            [&] { controller_.setAutoSave({.enabled = !controller_.project().autoSaveEnabled}); });
  });
  saveRow->addWidget(autoSaveChip_);
  saveRow->addSpacing(10);
  // These are the choices offered, not a limit on the document: with any other stored interval
  // refresh() selects none of the chips.
  for (const qint64 m : {1, 5, 10, 30}) {
    auto* chip = choiceChip(QString::number(m) + QStringLiteral(" 分钟"), body);
    chip->setObjectName(QStringLiteral("autoSaveMinutesChip_") + QString::number(m));
    connect(chip, &QPushButton::clicked, this,
            [this, m] { guarded(this, [&] { controller_.setAutoSave({.minutes = m}); }); });
    saveRow->addWidget(chip);
    minuteChips_.append({chip, double(m)});
  }
  saveRow->addStretch(1);
  box->addLayout(saveRow);
  box->addWidget(
      noteLabel(QStringLiteral("默认每 10 分钟自动保存一次（可选 1 / 5 / 10 / 30 "
                               "分钟）；需先手动保存过一次（有文件路径）才生效，自动保存会同步更新"
                               " .bak 备份。"),
                body));

  // Time / phase conversion.
  box = section(sections, QStringLiteral("时间 / 相位 换算"), body);
  box->addWidget(conversionTable(body));

  // Editing aids.
  box = section(sections, QStringLiteral("编辑辅助"), body);
  QHBoxLayout* snapRow = row(24);
  // Builds either snap group. `chips` is a reference to the member list that refresh() walks,
  // while isAngle decides the object names and which field of _u a click sets.
  const auto snapGroup = [&](const QString& label, QList<Chip>& chips,
                             const QList<std::pair<double, QString>>& choices, bool isAngle) {
    auto* g = new QVBoxLayout;
    g->setSpacing(6);
    g->addWidget(fieldLabel(label, body));
    QHBoxLayout* r = row(6);
    for (const auto& [value, text] : choices) {
      auto* chip = choiceChip(text, body);
      // Angles are named in degrees and times in milliseconds, so 15° gives "snapAngleChip_15" and
      // 0.01 s gives "snapTimeChip_10".
      chip->setObjectName(
          (isAngle ? QStringLiteral("snapAngleChip_") : QStringLiteral("snapTimeChip_")) +
          numfmt::fixedQ(isAngle ? value : value * 1000, 0));
      // `choices` is gone once the group is built, so the handler keeps its own copy of the value.
      const double v = value;
      connect(chip, &QPushButton::clicked, this, [this, v, isAngle] {
        guarded(this, [&] {
          setWorking(isAngle ? _u.copyWith({.snapAngle = v}) : _u.copyWith({.snapTime = v}));
        });
      });
      r->addWidget(chip);
      chips.append({chip, value});
    }
    r->addStretch(1);
    g->addLayout(r);
    snapRow->addLayout(g, 1);
  };
  snapGroup(
      QStringLiteral("角度吸附"), snapAngleChips_,
      {{1.0, QStringLiteral("1°")}, {5.0, QStringLiteral("5°")}, {15.0, QStringLiteral("15°")}},
      true);
  // Snap times are in seconds, unlike the cycle length, which is in milliseconds throughout this
  // dialog.
  snapGroup(QStringLiteral("时间吸附"), snapTimeChips_,
            {{0.01, QStringLiteral("10 ms")},
             {0.1, QStringLiteral("100 ms")},
             {1.0, QStringLiteral("1 s")}},
            false);
  box->addLayout(snapRow);
  QHBoxLayout* gridRow = row(6);
  // `flipped` is a function, not a ready value, because it must read _u at the time of the click.
  // Settings computed while building would undo every other change made since then.
  const auto toggle = [&](const QString& text, const char* name,
                          std::function<UnitSettings()> flipped) {
    auto* chip = choiceChip(text, body, true);
    chip->setObjectName(QString::fromLatin1(name));
    connect(chip, &QPushButton::clicked, this,
            [this, flipped] { guarded(this, [&] { setWorking(flipped()); }); });
    gridRow->addWidget(chip);
    return chip;
  };
  showGridChip_ = toggle(QStringLiteral("显示网格"), "showGridChip",
                         [this] { return _u.copyWith({.showGrid = !_u.showGrid}); });
  snapGridChip_ = toggle(QStringLiteral("吸附网格"), "snapGridChip",
                         [this] { return _u.copyWith({.snapGrid = !_u.snapGrid}); });
  autoSplitChip_ = toggle(QStringLiteral("跨圈自动拆分"), "autoSplitWrapChip",
                          [this] { return _u.copyWith({.autoSplitWrap = !_u.autoSplitWrap}); });
  gridRow->addStretch(1);
  box->addLayout(gridRow);

  // Phase zones: their own dialog, which applies its changes itself.
  box = section(sections, QStringLiteral("相位分区"), body);
  QHBoxLayout* zoneRow = row(12);
  zoneRow->addWidget(noteLabel(QStringLiteral("名称 / 起止角 / 数量均可编辑，可重叠"), body, 11),
                     1);
  // Created without text, since refresh() writes the label with the current number of zones.
  zonesButton_ = outlinedButton(QString(), QStringLiteral("edit_outlined"), body);
  zonesButton_->setObjectName(QStringLiteral("phaseZonesButton"));
  // The zone dialog works on the controller directly, so its changes do not wait for "应用" here.
  // The refresh afterwards brings the count on the button up to date.
  connect(zonesButton_, &QPushButton::clicked, this, [this] {
    guarded(this, [&] {
      showPhaseZoneDialog(this, controller_);
      refresh();
    });
  });
  zoneRow->addWidget(zonesButton_);
  box->addLayout(zoneRow);

  // Takes up spare height at the bottom, so the sections keep their spacing when the body is
  // shorter than the view.
  sections->addStretch(1);
  setTransparentContent(scroll, body);
  return scroll;
}

// Angles, percentages and notes are fixed text. Only the time column depends on the cycle and the
// time unit, so only its labels are kept for refresh().
QWidget* SettingsDialog::conversionTable(QWidget* parent) {
  const Tokens& t = tok(parent);
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("conversionTable"));
  // The selector names this one frame. QLabel derives from QFrame, so a bare QFrame rule would
  // draw the border around each cell as well.
  frame->setStyleSheet(QStringLiteral("QFrame#conversionTable { background: %1; border: 1px solid"
                                      " %2; border-radius: 10px; }")
                           .arg(cssColor(t.card), cssColor(t.border)));
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(14, 10, 14, 10);
  grid->setHorizontalSpacing(18);
  grid->setVerticalSpacing(7);
  const auto cell = [&](const QString& text, int r, int c, bool header) {
    auto* label = new QLabel(text, frame);
    label->setFont(pixelFont(11.5, header ? QFont::DemiBold : QFont::Normal));
    // The degree sign picks out the angle column for the accent colour. Time cells are created
    // empty and so stay muted, whatever text refresh() gives them later.
    const quint32 color =
        header ? t.textFaint : (text.endsWith(QStringLiteral("°")) ? t.accent : t.textMuted);
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;").arg(cssColor(color)));
    grid->addWidget(label, r, c);
    return label;
  };
  const QString headers[] = {QStringLiteral("相位角"), QStringLiteral("时间"),
                             QStringLiteral("百分比"), QStringLiteral("说明")};
  for (int c = 0; c < 4; ++c) cell(headers[c], 0, c, true);
  const struct {
    const char *angle, *percent, *note;
  } rows[] = {{"0°", "0.00%", "循环起点（12 点钟）"},
              {"90°", "25.00%", "四分之一圈"},
              {"180°", "50.00%", "半圈"},
              {"270°", "75.00%", "四分之三圈"},
              {"360°", "100.00%", "循环终点"}};
  for (int r = 0; r < 5; ++r) {
    cell(QString::fromUtf8(rows[r].angle), r + 1, 0, false);
    // Labels are appended from top to bottom, and refresh() relies on that order to pair them with
    // its fractions of the cycle.
    QLabel* time = cell(QString(), r + 1, 1, false);
    time->setObjectName(QStringLiteral("conversionTime_") + QString::number(r));
    conversionTimes_.append(time);
    cell(QString::fromUtf8(rows[r].percent), r + 1, 2, false);
    cell(QString::fromUtf8(rows[r].note), r + 1, 3, false);
  }
  grid->setColumnStretch(3, 1);
  return frame;
}

QWidget* SettingsDialog::buildButtons() {
  auto* bar = new QWidget;
  auto* r = new QHBoxLayout(bar);
  r->setContentsMargins(18, 10, 20, 12);
  r->setSpacing(8);
  auto* defaults = textButton(QStringLiteral("恢复默认"), bar);
  defaults->setObjectName(QStringLiteral("defaultsButton"));
  connect(defaults, &QPushButton::clicked, this,
          [this] { guarded(this, [&] { restoreDefaults(); }); });
  r->addWidget(defaults);
  r->addStretch(1);
  // apply() closes the dialog itself through accept(), so its result is not needed here, and after
  // a refusal it has not closed anything.
  const auto [cancel, ok] = cancelConfirmButtons(
      this, bar, QStringLiteral("应用"), QStringLiteral("applyButton"), [this] { apply(); });
  r->addWidget(cancel);
  r->addWidget(ok);
  return bar;
}

void SettingsDialog::chooseTimeUnit(TimeUnit unit) { setWorking(_u.copyWith({.timeUnit = unit})); }

// The cycle length is kept as well: if the default time unit differs from the current one,
// setWorking only rewrites the field's text for the same length.
void SettingsDialog::restoreDefaults() {
  // Only the working copy: the name, lanes, autosave and zones are not defaults of the units.
  setWorking(UnitSettings{});
}

// The unit controls change _u through here, which keeps the cycle text, its label and the selected
// chips in step with it. The document is not touched.
void SettingsDialog::setWorking(const UnitSettings& next) {
  // Must be saved before _u is replaced, because the text in the field still counts in the old
  // unit: "2.4" typed in seconds is 2400 ms and becomes "2400" when the unit changes to ms.
  const TimeUnit previous = _u.timeUnit;
  _u = next;
  if (_u.timeUnit != previous) {
    // The field keeps standing for the same length: the exact one while untouched, else what
    // was typed, read in the unit it was typed in. A text that is no number stays as it is.
    std::optional<double> ms = cycleExactMs_;
    if (!ms) {
      if (const auto typed = numfmt::parseNumber(_cycle->text())) {
        const double m = *typed * timeUnitFactor(previous);
        // A huge number can overflow to infinity when multiplied. It is then not converted and the
        // text stays as typed.
        if (std::isfinite(m)) ms = m;
      }
    }
    // From here the converted length counts as exact, so further unit changes add no rounding.
    // Zero and negative lengths are converted too; readCycle is what rejects them.
    if (ms) writeCycle(*ms);
  }
  refresh();
}

// Sets the text and the exact length as a pair. The hint comes last because readCycle prefers the
// exact length and would otherwise judge the previous one.
void SettingsDialog::writeCycle(double ms) {
  _cycle->setText(cycleText(ms, _u.timeUnit));
  cycleExactMs_ = ms;
  updateCycleHint();
}

// Has three outcomes: a length to apply, a problem that blocks applying, or neither, which means
// the document keeps its length. With seconds chosen, "2.4" gives 2400 ms, "0" gives the problem
// and "abc" gives neither.
SettingsDialog::CycleReading SettingsDialog::readCycle() const {
  std::optional<double> ms = cycleExactMs_;
  if (!ms) {
    const auto typed = numfmt::parseNumber(_cycle->text());
    if (!typed) return {};  // not a number: the current length stays
    // The current unit is the right one here, because setWorking rewrites a numeric text whenever
    // the unit changes.
    ms = *typed * timeUnitFactor(_u.timeUnit);
  }
  // A cycle of no length, a negative one or one too long to be a number would turn every time
  // of the chart into nonsense.
  if (!std::isfinite(*ms) || *ms <= 0) return {std::nullopt, kCycleProblem};
  return {ms, std::nullopt};
}

// Runs on each edit and after each writeCycle, so the mark on the field follows the text before
// anything is applied.
void SettingsDialog::updateCycleHint() {
  CycleReading reading = readCycle();
  // Neither a length nor a problem means unreadable text. It is turned into a hint only in this
  // local copy, so apply() does not take it for a reason to refuse.
  if (!reading.ms && !reading.problem)
    reading.problem = QStringLiteral("无法识别的数值，应用时保留当前循环时长");
  setFieldProblem(_cycle, reading.problem);
  showHint(cycleHint_, reading.problem);
}

// Checks the cycle before the first call that changes the document, so a refusal leaves the
// document as it was and the dialog open. Returns whether the settings were applied.
bool SettingsDialog::apply() {
  const CycleReading reading = readCycle();
  if (reading.problem) {
    setFieldProblem(_cycle, reading.problem);
    showHint(cycleHint_, reading.problem);
    // The refusal must be seen, also when "应用" was pressed with the field scrolled away.
    scroll_->ensureWidgetVisible(cycleHint_);
    // The field comes after the hint so that it wins if the view is too small to show both.
    scroll_->ensureWidgetVisible(_cycle);
    _cycle->setFocus();
    return false;
  }
  // An unreadable text falls back to the document's current length, as the hint under the field
  // announces.
  const double cycleMs = reading.ms.value_or(controller_.project().cycle.durationMs);
  const QString name = _name->text().trimmed();
  controller_.setUnits(_u, QStringLiteral("文档设置已应用"));
  controller_.setCycleDuration(cycleMs);
  // A blank name is ignored rather than stored, and an unchanged one causes no call.
  if (!name.isEmpty() && name != controller_.project().name) controller_.setProjectName(name);
  accept();
  return true;
}

// Draws from two sources: _u for the settings still being edited, the project for those that act
// at once. It leaves the name and cycle fields alone, so a change in the document while the user
// types does not overwrite the input.
void SettingsDialog::refresh() {
  const Project& project = controller_.project();
  // This is the document's length, not the typed one, so the card footers and the conversion table
  // follow a new cycle only once it is applied.
  const double c = project.cycle.durationMs;

  const TimeUnit timeUnits[] = {TimeUnit::ms, TimeUnit::s, TimeUnit::min};
  for (int i = 0; i < timeCards_.size(); ++i) {
    timeCards_[i]->setSelected(_u.timeUnit == timeUnits[i]);
    // One degree is a 360th of the cycle: at 2400 ms that is about 6.667 ms.
    timeCards_[i]->setFooter(QStringLiteral("1° = ") + tfmtAuto(c / 360));
  }
  phaseCards_[0]->setSelected(_u.phaseUnit == PhaseUnit::deg);
  phaseCards_[1]->setSelected(_u.phaseUnit == PhaseUnit::percent);
  for (const Chip& chip : precisionChips_)
    setChipSelected(chip.button, double(_u.precision) == chip.value);
  // The samples are constants, so the preview changes with the chosen units and precision but not
  // with the document: 2400 ms, and a phase of 105°.
  preview_->setText(tfmt(_u, 2400) + QStringLiteral(" · ") + pfmt(_u, 105, 1) +
                    QStringLiteral(" · 0.700 s"));
  cycleLabel_->setText(QStringLiteral("循环时长（1 圈，") + timeUnitSuffix(_u.timeUnit) +
                       QStringLiteral("）"));

  setChipSelected(keepLanesChip_, project.keepEmptyLanes);
  setChipSelected(autoSaveChip_, project.autoSaveEnabled);
  for (const Chip& chip : minuteChips_)
    setChipSelected(chip.button, double(project.autoSaveMinutes) == chip.value);

  // One fraction for each table row, in the same order: with a 2400 ms cycle the 90° row shows
  // 0.25 × 2400 = 600 ms. A new row in the table needs an entry here, or the loop reads past the
  // array.
  const double fractions[] = {0, 0.25, 0.5, 0.75, 1};
  for (int i = 0; i < conversionTimes_.size(); ++i)
    conversionTimes_[i]->setText(tfmt(_u, c * fractions[i]));

  // Snap steps are fractions such as 0.01, so they are compared with a tolerance. A stored step
  // that matches no choice leaves the whole group unselected.
  for (const Chip& chip : snapAngleChips_)
    setChipSelected(chip.button, sameValue(_u.snapAngle, chip.value));
  for (const Chip& chip : snapTimeChips_)
    setChipSelected(chip.button, sameValue(_u.snapTime, chip.value));
  setChipSelected(showGridChip_, _u.showGrid);
  setChipSelected(snapGridChip_, _u.snapGrid);
  setChipSelected(autoSplitChip_, _u.autoSplitWrap);

  zonesButton_->setText(QStringLiteral("编辑…（") + QString::number(project.phaseZones.size()) +
                        QStringLiteral("）"));
}

}  // namespace ui

// The AI generation dialog, see ai_dialog.h.
#include "ui/ai/ai_dialog.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "state/app_controller.h"
#include "state/scheduler.h"
#include "ui/ai/ai_glyphs.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/outside_click.h"
#include "ui/kit/theme.h"
#include "ui/shell/doc_commands.h"

namespace ui {

namespace {

// Builds a modal form that turns a typed process description into a chart and runs one generation
// at a time. User actions change plain state members, and refresh() then redraws the widgets from
// them, so it needs all three build steps to have run. A start takes a fresh cancel token,
// launches two timers and hands copies of the settings to the client, whose callbacks come back
// through progressed() and ended(). The token doubles as the generation's identity: ended()
// ignores an outcome whose token is not the current one. Cancelling just flags the token; the busy
// state lasts until ended() clears it.
const QString kNew = QStringLiteral("new");
const QString kModify = QStringLiteral("modify");
// Must equal the message the client reports for a cancelled run: refresh() compares the error text
// with it to choose the neutral colours over the danger ones.
const QString kCancelled = QStringLiteral("已取消");

// Both turn with the phase the dialog hands them (seconds since the generation started), so
// they move on the program's scheduler like every other timed thing.
class Spinner : public QWidget {
 public:
  explicit Spinner(QWidget* parent) : QWidget(parent) { setFixedSize(18, 18); }
  void setPhase(double seconds) {
    phase_ = seconds;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2 px inset leaves room for the 2.2 px pen, which reaches 1.1 px beyond the 14 px circle;
    // without it the ring would be cut at the widget's edge.
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(withAlpha(t.accent, 0.18), 2.2));
    p.drawEllipse(ring);
    p.setPen(QPen(toQColor(t.accent), 2.2, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts sixteenths of a degree, anticlockwise, so the minus sign turns the arc
    // clockwise, one turn a second. At phase 0.25 the angle is 90 degrees and start is -1440. The
    // fmod keeps the value small however long the generation runs.
    const int start = -static_cast<int>(std::fmod(phase_ * 360.0, 360.0) * 16);
    p.drawArc(ring, start, 100 * 16);
  }

 private:
  static QColor withAlpha(quint32 argb, double opacity) {
    QColor c = toQColor(argb);
    c.setAlphaF(opacity);
    return c;
  }
  double phase_ = 0;
};

// The indeterminate bar: a segment sweeping across the track.
class SweepBar : public QWidget {
 public:
  explicit SweepBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setPhase(double seconds) {
    phase_ = seconds;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor track = toQColor(t.accent);
    track.setAlphaF(0.16);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(rect()), 2, 2);
    const double w = width() * 0.3;
    // The segment starts wholly left of the track and leaves wholly on the right, once every 1.6
    // s. On an 800 px track w is 240, so x runs from -240 to 800; at 0.8 s it is 0.5 * 1040 - 240
    // = 280, the exact middle.
    const double x = std::fmod(phase_ / 1.6, 1.0) * (width() + w) - w;
    p.setClipRect(rect());
    p.setBrush(toQColor(t.accent));
    p.drawRoundedRect(QRectF(x, 0, w, height()), 2, 2);
  }

 private:
  double phase_ = 0;
};

// The colour is read from the parent's theme tokens when the label is made, and refresh() does not
// touch it again.
QLabel* caption(const QString& text, QWidget* parent, double px = 11.5) {
  auto* label = new QLabel(text, parent);
  label->setFont(pixelFont(px, QFont::Medium));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(parent).textSecondary)));
  return label;
}

}  // namespace

const QString AiGenerateDialog::kExample = QStringLiteral(
    "一条装配线，循环 2.4 秒。上料后定位夹紧，夹紧完成再伺服下压 0.6 秒；下压完成后并行进行"
    "超声波焊接与视觉检测；检测完成分选下料，最后清洁吹气。共 3 "
    "个工位，请给出动作、相位与依赖关系。");

// Hands out a writable reference to one string shared by all instances of the dialog. _generate()
// stores the key here, so a key typed without starting a generation is lost when the dialog goes.
QString& AiGenerateDialog::_sessionApiKey() {
  static QString key;
  return key;
}

// The endpoint is copied, so filling in its scheduler leaves the caller's object alone. refresh()
// has to follow the three build calls, because it dereferences widgets from each of them.
AiGenerateDialog::AiGenerateDialog(QWidget* context, AppController& controller,
                                   const AiEndpoint& endpoint)
    : ScaledDialog(context, QStringLiteral("AI 生成时序图")),
      controller_(controller),
      endpoint_(endpoint) {
  // _generate() dereferences this pointer without a check, so the fallback has to be in place
  // before any generation can start.
  if (!endpoint_.scheduler) endpoint_.scheduler = &controller_.scheduler();
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("aiContent"));
  content->setStyleSheet(formStyleSheet());
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  column->addWidget(divider(content));
  column->addWidget(buildBody(), 1);
  column->addWidget(divider(content));
  column->addWidget(buildFooter());
  setContent(content, kDesignWidth, kDesignHeight);
  refresh();
  _prompt->setFocus();
}

// Covers a dialog destroyed without passing through done(). The client's callbacks may outlive the
// dialog; they hold a QPointer, find it null and do nothing.
AiGenerateDialog::~AiGenerateDialog() {
  stopTimers();
  if (_token) _token->cancel();
}

QWidget* AiGenerateDialog::buildHeader() {
  const Tokens& t = tok(this);
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(24, 18, 24, 14);
  row->setSpacing(10);
  auto* icon = new QLabel(header);
  icon->setPixmap(aiGlyphIcon(QStringLiteral("auto_awesome"), toQColor(t.accent2), 22).pixmap(22));
  row->addWidget(icon, 0, Qt::AlignVCenter);
  auto* title = new QLabel(QStringLiteral("AI 生成时序图"), header);
  title->setObjectName(QStringLiteral("dialogTitle"));
  title->setFont(pixelFont(17, QFont::Bold));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(t.text)));
  row->addWidget(title, 0, Qt::AlignVCenter);
  row->addStretch(1);
  auto* tagline = new QLabel(QStringLiteral("自然语言 → 时序图"), header);
  tagline->setFont(pixelFont(11.5));
  tagline->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(t.textMuted)));
  row->addWidget(tagline, 0, Qt::AlignVCenter);
  return header;
}

// Creates the widgets once, in reading order. Whatever depends on state, such as the eye icon, the
// selected chips, the mode note and the visibility of the error and progress boxes, is left blank
// here and filled in by refresh().
QWidget* AiGenerateDialog::buildBody() {
  const Tokens& t = tok(this);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 16, 24, 14);
  column->setSpacing(8);

  // The key.
  column->addWidget(caption(QStringLiteral("DeepSeek API Key"), body));
  _key = new QLineEdit(_sessionApiKey(), body);
  _key->setObjectName(QStringLiteral("keyField"));
  _key->setFont(pixelFont(12.5));
  _key->setPlaceholderText(QStringLiteral("sk-..."));
  _key->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
  _key->addAction(aiGlyphIcon(QStringLiteral("vpn_key"), toQColor(t.textMuted), 16),
                  QLineEdit::LeadingPosition);
  // Added without an icon, since the right one depends on _obscure.
  eye_ = _key->addAction(QIcon(), QLineEdit::TrailingPosition);
  eye_->setObjectName(QStringLiteral("eyeAction"));
  connect(eye_, &QAction::triggered, this, [this] { toggleObscure(); });
  column->addWidget(_key);
  column->addSpacing(6);

  // Model beside reasoning effort.
  auto* pair = new QHBoxLayout;
  pair->setSpacing(24);
  auto* left = new QVBoxLayout;
  left->setSpacing(8);
  left->addWidget(caption(QStringLiteral("模型"), body));
  modelBox_ = new ChoiceBox(body);
  modelBox_->setObjectName(QStringLiteral("modelBox"));
  modelBox_->setFont(pixelFont(12.5));
  // The label is what the user reads; the id travels as item data and is what _model holds and the
  // request carries.
  for (const AiModelOption& option : aiModelOptions()) modelBox_->addItem(option.label, option.id);
  // activated fires for a choice made by the user and not for setCurrentIndex(), so refresh() can
  // move the selection without writing back into _model.
  connect(modelBox_, &QComboBox::activated, this,
          [this](int index) { _model = modelBox_->itemData(index).toString(); });
  left->addWidget(modelBox_);
  pair->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(8);
  right->addWidget(caption(QStringLiteral("推理强度"), body));
  auto* efforts = new QHBoxLayout;
  efforts->setSpacing(8);
  // The first of each pair is the visible text, the second the value kept in _effort, compared in
  // refresh() and used in the chip's object name.
  for (const auto& [label, value] : {std::pair{QStringLiteral("高"), QStringLiteral("high")},
                                     std::pair{QStringLiteral("最高"), QStringLiteral("max")}}) {
    QPushButton* chip = _effortChip(label, value);
    chip->setFixedHeight(34);
    chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    efforts->addWidget(chip, 1);
  }
  right->addLayout(efforts);
  pair->addLayout(right, 1);
  column->addLayout(pair);
  column->addSpacing(6);

  // Mode.
  auto* modes = new QHBoxLayout;
  modes->setSpacing(8);
  modes->addWidget(caption(QStringLiteral("生成方式"), body));
  modes->addSpacing(4);
  modes->addWidget(_modeChip(QStringLiteral("新建工程"), kNew));
  modes->addWidget(_modeChip(QStringLiteral("修改当前工程"), kModify));
  modes->addSpacing(6);
  modeNote_ = noteLabel(QString(), body, 11);
  modeNote_->setObjectName(QStringLiteral("modeNote"));
  modeNote_->setWordWrap(false);
  modes->addWidget(modeNote_, 1);
  column->addLayout(modes);
  column->addSpacing(6);

  // The description.
  auto* describe = new QHBoxLayout;
  describe->addWidget(caption(QStringLiteral("用自然语言描述工艺流程"), body));
  describe->addStretch(1);
  example_ = textButton(QStringLiteral("编辑示例"), body);
  example_->setObjectName(QStringLiteral("exampleButton"));
  example_->setFont(pixelFont(12, QFont::Medium));
  example_->setIcon(aiGlyphIcon(QStringLiteral("edit_note"), toQColor(t.accent), 16));
  example_->setIconSize(QSize(16, 16));
  // Replaces whatever has been typed, along with the field's undo history. _prompt is created
  // further down, which is fine because the lambda reads the member when clicked.
  connect(example_, &QPushButton::clicked, this, [this] { _prompt->setPlainText(kExample); });
  describe->addWidget(example_);
  column->addLayout(describe);
  _prompt = new QPlainTextEdit(body);
  _prompt->setObjectName(QStringLiteral("promptField"));
  _prompt->setFont(pixelFont(13));
  _prompt->setPlaceholderText(QStringLiteral("例如：") + kExample);
  // Tab moves on to the next control instead of putting a tab character into the description.
  _prompt->setTabChangesFocus(true);
  _prompt->setStyleSheet(
      QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                     " border-radius: 10px; padding: 4px; }"
                     "QPlainTextEdit:focus { border-color: %4; }")
          .arg(cssColor(t.card), cssColor(t.text), cssColor(t.borderStrong), cssColor(t.accent)));
  _prompt->document()->setDocumentMargin(6);
  // The one stretching row of the column: it takes the spare height and gives it up again when the
  // error or progress box appears.
  column->addWidget(_prompt, 1);

  // The error, and the running generation.
  errorBox_ = new QLabel(body);
  errorBox_->setObjectName(QStringLiteral("errorBox"));
  errorBox_->setFont(pixelFont(12));
  errorBox_->setWordWrap(true);
  // The error may quote the service's own answer, an HTML page as often as not: shown as the
  // characters it is, never as markup that draws headlines or loads pictures.
  errorBox_->setTextFormat(Qt::PlainText);
  errorBox_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addSpacing(4);
  column->addWidget(errorBox_);

  progressBox_ = new QWidget(body);
  progressBox_->setObjectName(QStringLiteral("progressBox"));
  progressBox_->setAttribute(Qt::WA_StyledBackground);
  // The rule names the object, so the border and tint stay on the box; an unqualified rule would
  // also apply to the labels inside it.
  progressBox_->setStyleSheet(
      QStringLiteral("#progressBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
          .arg(cssColor(t.accent, 0.06), cssColor(t.accent, 0.35)));
  auto* progress = new QVBoxLayout(progressBox_);
  progress->setContentsMargins(14, 10, 14, 12);
  progress->setSpacing(9);
  auto* line = new QHBoxLayout;
  line->setSpacing(10);
  // Kept in a plain QWidget pointer because the class is local to this source file and the header
  // cannot name it. The spinner timer casts it, and the bar, back to their real types, so these
  // members must hold nothing else.
  spinnerWidget_ = new Spinner(progressBox_);
  line->addWidget(spinnerWidget_, 0, Qt::AlignVCenter);
  progressLabel_ = new QLabel(progressBox_);
  progressLabel_->setObjectName(QStringLiteral("progressText"));
  progressLabel_->setFont(pixelFont(12.5, QFont::Medium));
  progressLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(t.text)));
  line->addWidget(progressLabel_, 1);
  countsLabel_ = new QLabel(progressBox_);
  countsLabel_->setObjectName(QStringLiteral("countsText"));
  countsLabel_->setFont(pixelFont(11.5));
  countsLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(t.textMuted)));
  line->addWidget(countsLabel_, 0, Qt::AlignRight | Qt::AlignVCenter);
  progress->addLayout(line);
  bar_ = new SweepBar(progressBox_);
  progress->addWidget(bar_);
  column->addWidget(progressBox_);
  return body;
}

QWidget* AiGenerateDialog::buildFooter() {
  auto* footer = new QWidget;
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(24, 12, 24, 14);
  row->setSpacing(10);
  auto* note = noteLabel(QStringLiteral("API Key 仅保存在本机内存，不写入工程文件。"), footer, 11);
  note->setWordWrap(false);
  row->addWidget(note, 1, Qt::AlignVCenter);
  close_ = textButton(QStringLiteral("取消"), footer);
  close_->setObjectName(QStringLiteral("cancelButton"));
  // Serves both states: an idle dialog just closes, while a running generation has its token
  // cancelled first.
  connect(close_, &QPushButton::clicked, this, [this] {
    if (_busy) _cancel();
    reject();
  });
  row->addWidget(close_);
  main_ = new QPushButton(footer);
  main_->setObjectName(QStringLiteral("generateButton"));
  // Keeps Enter in the key field from pressing this button and starting a generation by accident.
  main_->setAutoDefault(false);
  main_->setCursor(Qt::PointingHandCursor);
  main_->setFont(pixelFont(13, QFont::DemiBold));
  main_->setIconSize(QSize(16, 16));
  main_->setMinimumWidth(120);
  // One button for start and cancel; _busy is read at the moment of the click, in step with the
  // text refresh() gave the button.
  connect(main_, &QPushButton::clicked, this, [this] {
    guarded(this, [&] {
      if (_busy) {
        _cancel();
      } else {
        _generate();
      }
    });
  });
  row->addWidget(main_);
  return footer;
}

// Besides creating the chip it registers it in modeChips_. refresh() and modeChip() work from that
// list, so a chip made any other way would never show as selected.
QPushButton* AiGenerateDialog::_modeChip(const QString& label, const QString& value) {
  QPushButton* chip = choiceChip(label, this);
  chip->setObjectName(QStringLiteral("modeChip_") + value);
  chip->setFixedHeight(30);
  connect(chip, &QPushButton::clicked, this, [this, value] { setMode(value); });
  modeChips_.append({value, chip});
  return chip;
}

// The counterpart of _modeChip() for effortChips_; the height is left to the caller.
QPushButton* AiGenerateDialog::_effortChip(const QString& label, const QString& value) {
  QPushButton* chip = choiceChip(label, this);
  chip->setObjectName(QStringLiteral("effortChip_") + value);
  connect(chip, &QPushButton::clicked, this, [this, value] { setEffort(value); });
  effortChips_.append({value, chip});
  return chip;
}

// Returns null for a value no chip was registered under, so callers have to check.
QPushButton* AiGenerateDialog::modeChip(const QString& value) const {
  for (const auto& [v, chip] : modeChips_)
    if (v == value) return chip;
  return nullptr;
}

QPushButton* AiGenerateDialog::effortChip(const QString& value) const {
  for (const auto& [v, chip] : effortChips_)
    if (v == value) return chip;
  return nullptr;
}

void AiGenerateDialog::toggleObscure() {
  _obscure = !_obscure;
  refresh();
}

void AiGenerateDialog::setMode(const QString& mode) {
  if (_busy) return;  // the running generation took its mode at its start
  _mode = mode;
  refresh();
}

// Allowed during a generation, unlike setMode(): the request carries its own copy of the effort,
// so a change here takes effect at the next start.
void AiGenerateDialog::setEffort(const QString& effort) {
  _effort = effort;
  refresh();
}

// Checks and asks first, then sets all of the running state, and calls the client last. An outcome
// delivered from inside that call would therefore already find its token, timers and busy flag in
// place.
void AiGenerateDialog::_generate() {
  if (_busy) return;
  // A new chart replaces the open one and its history: work the user would lose is asked about
  // first, as every other command that replaces the document asks. (An empty key or description
  // replaces nothing; the client reports it.)
  if (_mode == kNew && controller_.dirty() &&
      (controller_.canUndo() || controller_.canRedo() || controller_.seqPath()) &&
      !_key->text().trimmed().isEmpty() && !_prompt->toPlainText().trimmed().isEmpty()) {
    // The question lets events run while it is open, so the dialog may be destroyed or another
    // generation started meanwhile. self is tested before _busy because reading a member of a
    // destroyed dialog would be invalid.
    const QPointer<AiGenerateDialog> self(this);
    if (!askQuestion(this, kDiscardQuestion) || !self || _busy) return;
  }
  // Shared by the dialog and the outcome callback, so it stays valid after the dialog has dropped
  // it and can still be compared in ended().
  auto token = std::make_shared<AiCancelToken>();
  generationMode_ = _mode;
  _busy = true;
  _error.reset();
  // Clears what an earlier run left behind; otherwise the first refresh() would show its counts
  // and attempt number.
  _elapsed = _reasoningChars = _contentChars = _attempt = 0;
  _token = token;
  Scheduler& scheduler = *endpoint_.scheduler;
  const QDateTime started = scheduler.now();
  // The seconds shown are a count of these ticks, separate from the clock reading that drives the
  // animation.
  _timer = scheduler.every(std::chrono::seconds(1), [this] {
    ++_elapsed;
    refreshProgress();
  });
  // The phase comes from the scheduler's clock rather than from a count of ticks, so a late tick
  // makes the animation jump ahead instead of running slow. A tick 250 ms after the start passes
  // 0.25.
  spinner_ = scheduler.every(std::chrono::milliseconds(50), [this, started, &scheduler] {
    const double seconds = started.msecsTo(scheduler.now()) / 1000.0;
    static_cast<Spinner*>(spinnerWidget_)->setPhase(seconds);
    static_cast<SweepBar*>(bar_)->setPhase(seconds);
  });
  refresh();

  const QString key = _key->text().trimmed();
  // Remembered before the outcome is known, so the next dialog offers the key even if this
  // generation fails.
  _sessionApiKey() = key;
  // A snapshot: the model and effort controls stay usable during the run without affecting it.
  const AiSettings settings{key, _model, _effort};
  // Left empty for a new chart. In modify mode it holds a copy of the project as it is at the
  // start.
  std::optional<Project> current;
  if (_mode == kModify) current = controller_.project();
  // Both callbacks go through this guarded pointer because the client may call them after the
  // dialog is gone.
  const QPointer<AiGenerateDialog> self(this);
  AiClient::generate(
      current, token,
      [self](const AiProgress& p) {
        if (self) self->progressed(p);
      },
      _prompt->toPlainText(), settings,
      [self, token](const AiOutcome& outcome) {
        if (self) self->ended(token, outcome);
      },
      endpoint_);
}

// Does not touch _busy, the timers or the boxes. The dialog goes on showing progress until the
// client answers and ended() puts everything back.
void AiGenerateDialog::_cancel() {
  if (_token) _token->cancel();
}

// A successful run reaches this through accept() with _busy already cleared, so it is not
// cancelled here.
void AiGenerateDialog::done(int result) {
  if (_busy) _cancel();
  ScaledDialog::done(result);
}

// The reported numbers are totals and replace the old ones; adding them up would count characters
// twice.
void AiGenerateDialog::progressed(const AiProgress& progress) {
  _reasoningChars = progress.reasoningChars;
  _contentChars = progress.contentChars;
  _attempt = progress.attempt;
  refreshProgress();
}

// The single way out of the busy state. The running state is cleared before the outcome is looked
// at, so the later refresh() or accept() sees an idle dialog.
void AiGenerateDialog::ended(const std::shared_ptr<AiCancelToken>& token,
                             const AiOutcome& outcome) {
  if (token != _token) return;  // a generation this dialog no longer waits for
  stopTimers();
  _token.reset();
  _busy = false;
  // The outcome holds either a result or an exception. The success branch has to return, since
  // std::get below throws when the variant holds a result.
  if (const auto* result = std::get_if<AiResult>(&outcome)) {
    if (generationMode_ == kModify) {
      // A change of the open chart, undone with one Ctrl+Z like any other edit; its file stays.
      controller_._mutate(result->project, QStringLiteral("AI 修改"));
    } else {
      // Marked dirty, so the generated chart counts as unsaved work.
      controller_.loadProject(result->project, {.dirty = true});
    }
    QString status =
        QStringLiteral("AI 已生成时序图（%1 个动作）").arg(result->project.actions.size());
    // Warnings do not stop the chart from being taken over; they are joined and appended to the
    // status in brackets.
    if (!result->warnings.isEmpty())
      status +=
          QStringLiteral("（") + result->warnings.join(QStringLiteral("、")) + QStringLiteral("）");
    controller_.setStatus(status);
    accept();
    return;
  }
  // The dialog stays open on failure with the key and description as typed, ready for another try.
  _error = std::get<AiException>(outcome).message();
  refresh();
}

// Dropping the handles ends both timers. Calling it with none running is harmless, which the
// destructor relies on.
void AiGenerateDialog::stopTimers() {
  _timer.reset();
  spinner_.reset();
}

QString AiGenerateDialog::progressText() const {
  if (_attempt == 0) return QStringLiteral("生成中… 已用时 %1 秒").arg(_elapsed);
  // _attempt counts from zero while the text counts from one: with _attempt 1 and 42 seconds gone
  // it reads 第 2 次尝试 and 42 秒.
  return QStringLiteral("格式有误，正在自动修复（第 %1 次尝试）· 已用时 %2 秒")
      .arg(_attempt + 1)
      .arg(_elapsed);
}

QString AiGenerateDialog::countsText() const {
  // Either count is enough, so the waiting text goes as soon as reasoning arrives, before there is
  // any output.
  if (_reasoningChars > 0 || _contentChars > 0)
    return QStringLiteral("思考 %1 字 · 输出 %2 字").arg(_reasoningChars).arg(_contentChars);
  return QStringLiteral("等待模型响应…");
}

QString AiGenerateDialog::modeNote() const {
  return _mode == kModify ? QStringLiteral("在现有工程上增删改，未涉及部分保持不变")
                          : QStringLiteral("重新生成整张时序图（替换当前工程）");
}

// Kept apart from refresh() because it runs each second and on each progress report, where
// rebuilding icons and style sheets would be wasted work.
void AiGenerateDialog::refreshProgress() {
  progressLabel_->setText(progressText());
  countsLabel_->setText(countsText());
}

// Sets each state-dependent widget outright rather than by difference, so it can be called at any
// time after construction and as often as needed.
void AiGenerateDialog::refresh() {
  const Tokens& t = tok(this);
  // The key.
  _key->setEchoMode(_obscure ? QLineEdit::Password : QLineEdit::Normal);
  // Icon and tooltip name what a click will do, not the present state: a hidden key shows the open
  // eye and 显示.
  eye_->setIcon(
      aiGlyphIcon(_obscure ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                  toQColor(t.textMuted), 18));
  eye_->setToolTip(_obscure ? QStringLiteral("显示") : QStringLiteral("隐藏"));
  eye_->setText(eye_->toolTip());

  // Model, effort and mode.
  const int model = modelBox_->findData(_model);
  // findData() gives -1 for an id that is not in the list; the box then keeps its selection rather
  // than going blank.
  if (model >= 0 && model != modelBox_->currentIndex()) modelBox_->setCurrentIndex(model);
  for (const auto& [value, chip] : effortChips_) setChipSelected(chip, value == _effort);
  for (const auto& [value, chip] : modeChips_) {
    setChipSelected(chip, value == _mode);
    chip->setCursor(_busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  }
  modeNote_->setText(modeNote());
  example_->setEnabled(!_busy);

  // The error box: neutral for a cancel, in the danger colour for the rest.
  errorBox_->setVisible(_error.has_value());
  if (_error) {
    errorBox_->setText(*_error);
    const bool neutral = *_error == kCancelled;
    errorBox_->setProperty("neutral", neutral);
    errorBox_->setStyleSheet(
        neutral ? QStringLiteral("QLabel { background: %1; border: 1px solid %2; color: %3;"
                                 " border-radius: 10px; padding: 9px 14px; }")
                      .arg(cssColor(t.card), cssColor(t.border), cssColor(t.textMuted))
                : QStringLiteral("QLabel { background: %1; border: 1px solid %2; color: %3;"
                                 " border-radius: 10px; padding: 9px 14px; }")
                      .arg(cssColor(t.danger, 0.10), cssColor(t.danger, 0.5), cssColor(t.danger)));
  }

  // The running generation. A stray click beside the dialog must not end it and take the typed
  // description with it.
  setProperty(kKeepsOpenOnOutsideClick, _busy);
  progressBox_->setVisible(_busy);
  refreshProgress();

  // The main button: "生成" in the second accent colour, "取消生成" in the danger colour.
  const quint32 fill = _busy ? t.danger : t.accent2;
  main_->setText(_busy ? QStringLiteral("取消生成") : QStringLiteral("生成"));
  main_->setIcon(aiGlyphIcon(_busy ? QStringLiteral("stop_circle") : QStringLiteral("auto_awesome"),
                             Qt::white, 16));
  main_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                      " border-radius: 9px; padding: 8px 18px; }"
                                      "QPushButton:hover { background: %2; }")
                           .arg(cssColor(fill), cssColor(fill, 0.86)));
}

// Goes through the dialog host instead of constructing the dialog here, so the host decides how it
// is shown.
void showAiGenerateDialog(QWidget* context, AppController& controller) {
  dialogHost().aiGenerate(context, controller);
}

}  // namespace ui

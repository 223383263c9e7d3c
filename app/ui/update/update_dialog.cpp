// The update dialog, see update_dialog.h.
#include "ui/update/update_dialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "state/app_controller.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/theme.h"
#include "ui/shell/shell_widgets.h"
#include "ui/update/update_icon.h"
#include "update/keep_awake.h"
#include "update/update_installer.h"

namespace ui {

namespace {

// The two glyphs only this dialog shows, on the 24 × 24 grid.
const GlyphTable& updateGlyphs() {
  // Built on the first call and shared by later ones. Each entry pairs a name with a function that
  // draws in the colour it is handed.
  static const GlyphTable table = {
      {QStringLiteral("download"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c, 2.2));
         p.setBrush(Qt::NoBrush);
         p.drawLine(QPointF(12, 4), QPointF(12, 15));
         // The middle point of the head is the lower end of the shaft, so the lines meet at the
         // arrow's tip. The tray below is left open at the top.
         const QPointF head[] = {{7.5, 10.5}, {12, 15}, {16.5, 10.5}};
         p.drawPolyline(head, 3);
         const QPointF tray[] = {{5, 16}, {5, 19.5}, {19, 19.5}, {19, 16}};
         p.drawPolyline(tray, 4);
       }},
      {QStringLiteral("lightbulb_outline"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c, 1.8));
         p.setBrush(Qt::NoBrush);
         // The outline mirrors around x = 12: 9.2 pairs with 14.8 and 5.5 with 18.5. Closing the
         // path draws the bottom edge of the bulb, and the two shorter lines below form its base.
         QPainterPath bulb;
         bulb.moveTo(9.2, 16.5);
         bulb.cubicTo(9.2, 14, 5.5, 12.8, 5.5, 9);
         bulb.cubicTo(5.5, 5.3, 8.5, 2.8, 12, 2.8);
         bulb.cubicTo(15.5, 2.8, 18.5, 5.3, 18.5, 9);
         bulb.cubicTo(18.5, 12.8, 14.8, 14, 14.8, 16.5);
         bulb.closeSubpath();
         p.drawPath(bulb);
         p.drawLine(QPointF(9.5, 19.2), QPointF(14.5, 19.2));
         p.drawLine(QPointF(10.5, 21.6), QPointF(13.5, 21.6));
       }},
  };
  return table;
}

QIcon updateGlyphIcon(const QString& name, const QColor& color, int size) {
  // Without an application object there is no ratio to ask for, and 1.0 is used.
  const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  {
    // The painter must be finished before the pixmap goes into the icon, hence the scope.
    QPainter painter(&pixmap);
    paintTableGlyph(updateGlyphs(), painter, QRectF(0, 0, size, size), name, color);
  }
  return QIcon(pixmap);
}

QLabel* textLabel(const QString& text, double px, QFont::Weight weight, quint32 color,
                  QWidget* parent) {
  auto* label = new QLabel(parent);
  // The version comes from the release feed: what it says is shown as text, never as markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(pixelFont(px, weight));
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(color)));
  return label;
}

// One megabyte counts as 1024 × 1024 bytes here, so 5242880 bytes give "5.0".
QString megabytes(qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1); }

// The warning tip: tinted box, light bulb and text.
class TipBox : public QWidget {
 public:
  TipBox(const QString& text, QWidget* parent) : QWidget(parent) {
    const Tokens& t = tok(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(8);
    auto* bulb = new QLabel(this);
    bulb->setPixmap(updateGlyphIcon(QStringLiteral("lightbulb_outline"), toQColor(t.warning), 16)
                        .pixmap(16, 16));
    bulb->setFixedSize(16, 16);
    row->addWidget(bulb, 0, Qt::AlignTop);
    auto* label = textLabel(text, 11.5, QFont::Normal, t.text, this);
    label->setObjectName(QStringLiteral("tipText"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(t.warning, 0.35), 1));
    p.setBrush(withOpacity(t.warning, 0.10));
    // The half-pixel inset keeps the one-pixel outline inside the widget; on the bare rect its
    // outer half would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
};

}  // namespace

// --- Texts ------------------------------------------------------------------------------------

QString updatePackageLine(const UpdateInfo& info) {
  QString line = QStringLiteral("安装包：") + info.assetName;
  // The size is left out when it is zero or negative. A size of 10485760 adds "（10.0 MB）" to the
  // file name.
  if (info.size >= 1) line += QStringLiteral("（") + megabytes(info.size) + QStringLiteral(" MB）");
  return line;
}

QString updateRateText(double progress, qint64 receivedBytes) {
  // The clamp keeps the figure between 0 and 100 even if the fraction overshoots. A fraction of
  // 0.456 with 3145728 bytes reads "46% · 3.0 MB", followed by the fixed text about the rate
  // limit, which is not measured.
  const double percent = std::clamp(progress * 100.0, 0.0, 100.0);
  return QString::number(percent, 'f', 0) + QStringLiteral("% · ") + megabytes(receivedBytes) +
         QStringLiteral(" MB · 限速 320KB/s");
}

// --- Progress bar -----------------------------------------------------------------------------

UpdateProgressBar::UpdateProgressBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(5);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UpdateProgressBar::setValue(std::optional<double> value) {
  // Two empty values compare equal, so repeated calls in the indeterminate state cause no repaint.
  if (value == value_) return;
  value_ = value;
  update();
}

void UpdateProgressBar::setPhase(double phase) {
  phase_ = phase;
  // The phase is stored in either state, but it shows only while there is no value, so a
  // determinate bar is not repainted for it.
  if (!value_) update();
}

void UpdateProgressBar::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF track(rect());
  const double r = track.height() / 2;
  p.setBrush(toQColor(t.borderStrong));
  p.drawRoundedRect(track, r, r);
  QRectF bar = track;
  if (value_) {
    // A value of 0.25 on a 400-pixel track fills 100 pixels; values outside 0 to 1 are clamped to
    // the ends.
    bar.setWidth(track.width() * std::clamp(*value_, 0.0, 1.0));
  } else {
    // A third of the track sliding across it and in again from the left.
    const double w = track.width() * 0.3;
    // On a 400-pixel track the bar is 120 wide: phase 0 puts it at -120, just outside, phase 0.5
    // at 140, and phase 1 at 400, just past the right edge. The intersection cuts off what lies
    // outside the track.
    bar = QRectF(-w + (track.width() + w) * phase_, 0, w, track.height()).intersected(track);
  }
  // Nothing is drawn over the track at a value of 0 or when the sliding bar is wholly outside.
  if (bar.width() <= 0) return;
  p.setBrush(toQColor(t.accent2));
  p.drawRoundedRect(bar, r, r);
}

// --- The dialog -------------------------------------------------------------------------------

UpdateDialog::UpdateDialog(QWidget* context, AppController& controller, const UpdateInfo& info)
    : ScaledDialog(context, QStringLiteral("发现新版本")), info(info), controller_(controller) {
  const Tokens& t = tok(context);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("updateContent"));
  content->setStyleSheet(formStyleSheet());
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 20, 24, 18);
  column->setSpacing(0);

  // 1. Header.
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  header->addWidget(new UpdateIcon(21, toQColor(t.accent), content), 0, Qt::AlignVCenter);
  auto* title =
      textLabel(QStringLiteral("发现新版本 v") + info.version, 17, QFont::Bold, t.text, content);
  title->setObjectName(QStringLiteral("dialogTitle"));
  header->addWidget(title, 1, Qt::AlignVCenter);
  header->addWidget(
      textLabel(QStringLiteral("当前 v") + kAppVersion, 11.5, QFont::Normal, t.textMuted, content),
      0, Qt::AlignVCenter);
  column->addLayout(header);
  column->addSpacing(10);

  // 2.-3. What is installed.
  auto* target = textLabel(QStringLiteral("将直接升级到最新版本 v") + info.version +
                               QStringLiteral("（无需逐版本安装）"),
                           11, QFont::Normal, t.accent, content);
  target->setObjectName(QStringLiteral("targetLine"));
  column->addWidget(target);
  column->addSpacing(4);
  auto* package =
      new TextLine(updatePackageLine(info), 11, QFont::Normal, &Tokens::textMuted, content);
  package->setObjectName(QStringLiteral("packageLine"));
  column->addWidget(package);
  column->addSpacing(14);

  // 4. Notes.
  column->addWidget(divider(content));
  column->addSpacing(12);
  column->addWidget(textLabel(QStringLiteral("更新内容"), 12.5, QFont::DemiBold, t.text, content));
  column->addSpacing(8);
  auto* notes = new QTextEdit(content);
  notes->setObjectName(QStringLiteral("notesBox"));
  notes->setReadOnly(true);
  notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notes->setFont(pixelFont(12.5));
  notes->setStyleSheet(QStringLiteral("QTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                      " border-radius: 10px; padding: 6px 8px; }")
                           .arg(cssColor(t.card), cssColor(t.textSecondary), cssColor(t.border)));
  // The notes are inserted as plain text, so markup in them is displayed literally. Notes of
  // nothing but white space get the placeholder; others are shown untrimmed.
  notes->setPlainText(info.notes.trimmed().isEmpty() ? QStringLiteral("（本次更新未提供说明）")
                                                     : info.notes);
  {
    // The line height belongs to the text blocks, so it is merged once the text is in place. 170
    // percent applies to every block in the document.
    QTextCursor all(notes->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(170, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(spacing);
  }
  // The notes take the spare height, so they give way when the progress area or the error box
  // appears.
  column->addWidget(notes, 1);

  // 5. Progress.
  progressArea_ = new QWidget(content);
  auto* progress = new QVBoxLayout(progressArea_);
  // The gap above the bar is a margin of the progress area itself, so it vanishes together with
  // the area when rebuild() hides it.
  progress->setContentsMargins(0, 14, 0, 0);
  progress->setSpacing(8);
  bar_ = new UpdateProgressBar(progressArea_);
  bar_->setObjectName(QStringLiteral("progressBar"));
  progress->addWidget(bar_);
  auto* stageRow = new QHBoxLayout;
  stageLabel_ = textLabel(QString(), 12, QFont::Normal, t.text, progressArea_);
  stageLabel_->setObjectName(QStringLiteral("stageLabel"));
  stageRow->addWidget(stageLabel_, 1);
  rateLabel_ = textLabel(QString(), 11, QFont::Normal, t.textMuted, progressArea_);
  rateLabel_->setObjectName(QStringLiteral("rateLabel"));
  stageRow->addWidget(rateLabel_);
  progress->addLayout(stageRow);
  column->addWidget(progressArea_);

  // 6. Error.
  column->addSpacing(12);
  errorBox_ = new QLabel(content);
  errorBox_->setObjectName(QStringLiteral("errorBox"));
  errorBox_->setWordWrap(true);
  // Rich text is needed for the line height that rebuild() puts around the message, which is why
  // the message has to be escaped there.
  errorBox_->setTextFormat(Qt::RichText);
  errorBox_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  errorBox_->setFont(pixelFont(12));
  column->addWidget(errorBox_);

  // 7. Tip.
  column->addSpacing(12);
  column->addWidget(new TipBox(QStringLiteral("更新过程中软件会自动保持屏幕常亮；请保持界面打开、"
                                              "网络连接稳定，不要退出软件，避免更新包下载中断。"),
                               content));

  // 8. Footer.
  column->addSpacing(14);
  auto* footer = new QHBoxLayout;
  footer->setSpacing(10);
  footer->addWidget(textLabel(QStringLiteral("绿色版原地覆盖，软件会自动重启"), 11, QFont::Normal,
                              t.textMuted, content),
                    1, Qt::AlignVCenter);
  closeButton_ = textButton(QStringLiteral("关闭"), content);
  closeButton_->setObjectName(QStringLiteral("closeButton"));
  // While an attempt runs this button is the way out, since reject() and closeEvent() both refuse
  // then.
  connect(closeButton_, &QPushButton::clicked, this, [this] {
    if (_busy)
      cancelDownload();
    else
      QDialog::reject();
  });
  footer->addWidget(closeButton_);
  updateButton_ = new QPushButton(QStringLiteral("立即更新"), content);
  updateButton_->setObjectName(QStringLiteral("updateButton"));
  updateButton_->setAutoDefault(false);
  updateButton_->setCursor(Qt::PointingHandCursor);
  updateButton_->setFont(pixelFont(13, QFont::DemiBold));
  updateButton_->setIcon(updateGlyphIcon(QStringLiteral("download"), Qt::white, 16));
  updateButton_->setIconSize(QSize(16, 16));
  updateButton_->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: #ffffff; border: none;"
                     " border-radius: 8px; padding: 7px 18px 7px 14px; }"
                     "QPushButton:hover { background: %2; }"
                     "QPushButton:disabled { background: %3; color: rgba(255,255,255,200); }")
          .arg(cssColor(t.accent2), cssColor(t.accent2, 0.85), cssColor(t.accent2, 0.45)));
  connect(updateButton_, &QPushButton::clicked, this, [this] {
    if (!_busy && !_done) _start();
  });
  footer->addWidget(updateButton_);
  column->addLayout(footer);

  setContent(content, kDesignWidth, kDesignHeight);
  // Sets the initial visibility, texts and button states, so it needs all the widgets created
  // above.
  rebuild();
}

UpdateDialog::~UpdateDialog() {
  // Gone before its attempt ended: the download stops at its next chunk. Once the installer runs
  // the program ends anyway.
  if (!_done) *_cancelled = true;
  // The sweep's callback uses this dialog and its bar, so it must be let go before they are.
  sweep_.reset();
  // The dialog can be destroyed while an attempt is still under way, before the failure callback
  // has reached its KeepAwake::disable().
  KeepAwake::forceOff();
}

// QDialog routes the Escape key here, so an accidental press does not end a running attempt.
void UpdateDialog::reject() {
  if (_busy) return;
  QDialog::reject();
}

void UpdateDialog::closeEvent(QCloseEvent* event) {
  // Closing the window is refused in the same way as reject() while an attempt runs.
  if (_busy) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void UpdateDialog::cancelDownload() {
  *_cancelled = true;
  // Goes to done() directly, because reject() returns without closing while _busy is set. The flag
  // is raised first, so the attempt can see it at its next check.
  done(QDialog::Rejected);
}

// Expects that no attempt is running; the update button checks this. All state of an earlier
// attempt is reset before rebuild() shows the new one, so a retry starts without the old error or
// figures.
void UpdateDialog::_start() {
  _busy = true;
  _error.reset();
  // Each attempt gets a flag of its own. Resetting the old one instead would revive an earlier
  // attempt that still holds it and has not yet noticed its cancellation.
  _cancelled = std::make_shared<bool>(false);
  _done = false;
  // A negative fraction means that the progress is not known yet; rebuild() shows the sweeping bar
  // for it.
  _progress = -1;
  _received = 0;
  _stage = QStringLiteral("正在下载更新包…");
  rebuild();
  KeepAwake::enable();
  // The callback can come after the dialog is gone. The pointer is null then, and only the part
  // that touches the dialog is skipped.
  QPointer<UpdateDialog> self(this);
  _updateWindows([self](const UpdateFailure& failure) {
    if (self) {
      self->_error = failure;
      self->_busy = false;
      self->rebuild();
    }
    // Outside the check on purpose: it pairs with the enable() above whether or not the dialog
    // still exists.
    KeepAwake::disable();
  });
}

void UpdateDialog::_updateWindows(std::function<void(const UpdateFailure&)> failed) {
  QPointer<UpdateDialog> self(this);
  // Guarded separately from the dialog, because the exit hook needs the controller even when the
  // dialog has already been destroyed.
  QPointer<AppController> controller(&controller_);
  // A shared copy for the hook below, so the attempt can go on asking about its cancellation after
  // the dialog is gone or has started another attempt.
  const std::shared_ptr<bool> cancelled = _cancelled;
  UpdateAttemptHooks hooks;
  hooks.stage = [self](const QString& text) {
    if (!self) return;
    self->_stage = text;
    self->rebuild();
  };
  hooks.progress = [self](double fraction, qint64 received) {
    if (self) self->_onProgress(fraction, received);
  };
  hooks.isCancelled = [cancelled] { return *cancelled; };
  hooks.ready = [self] {
    if (!self) return;
    // _busy stays set, so reject() and closeEvent() go on refusing. The bar turns full through
    // _done.
    self->_done = true;
    self->rebuild();
  };
  hooks.beforeExit = [controller] {
    if (controller) controller->markCleanOnExit();
  };
  hooks.failed = std::move(failed);
  // The hooks are moved away here and must be complete by this point.
  UpdateAttempt::start(info, controller_.scheduler(), std::move(hooks));
}

void UpdateDialog::_onProgress(double fraction, qint64 receivedBytes) {
  _progress = fraction;
  _received = receivedBytes;
  rebuild();
}

// The one place that turns the state fields into what the widgets show. The other methods set
// their fields and then call it, and it can run any number of times because it derives everything
// afresh, apart from a sweep already in motion.
void UpdateDialog::rebuild() {
  const Tokens& t = tok(this);
  const bool running = _busy || _done;
  progressArea_->setVisible(running);
  if (running) {
    // A finished attempt shows a full bar whatever the last fraction was. Otherwise a fraction of
    // zero or more is shown as it is, and a negative one becomes an empty value, the indeterminate
    // bar.
    const std::optional<double> value =
        _done ? std::optional<double>(1.0)
              : (_progress >= 0 ? std::optional<double>(_progress) : std::nullopt);
    bar_->setValue(value);
    // The check on sweep_ keeps a running sweep going; starting it anew at every rebuild() would
    // throw the bar back to the left edge.
    if (!value && !sweep_) {
      // The indeterminate bar sweeps on the program's clock.
      const QDateTime from = controller_.scheduler().now();
      sweep_ = controller_.scheduler().every(std::chrono::milliseconds(30), [this, from] {
        // One pass takes 1400 ms and then repeats: 2100 ms after the start the remainder is 700
        // and the phase 0.5. Working from elapsed time keeps the speed even when ticks come late.
        bar_->setPhase(double(from.msecsTo(controller_.scheduler().now()) % 1400) / 1400.0);
      });
    } else if (value) {
      sweep_.reset();
    }
    stageLabel_->setText(_stage);
    // The figures need a known fraction; while the bar is sweeping the label is hidden and
    // emptied.
    const bool figures = _busy && _progress >= 0;
    rateLabel_->setVisible(figures);
    rateLabel_->setText(figures ? updateRateText(_progress, _received) : QString());
  } else {
    // Reached before the first attempt and after a failed one, where a sweep may still be running.
    sweep_.reset();
  }

  errorBox_->setVisible(_error.has_value());
  if (_error) {
    // A cancelled attempt arrives as a failure too, but is shown in muted colours instead of the
    // danger ones.
    const bool neutral = _error->cancelled;
    const QString fill = neutral ? cssColor(t.card) : cssColor(t.danger, 0.12);
    const QString border = neutral ? cssColor(t.borderStrong) : cssColor(t.danger, 0.5);
    const QString text = neutral ? cssColor(t.textMuted) : cssColor(t.danger);
    errorBox_->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 10px;"
                       " padding: 8px 12px; color: %3; }")
            .arg(fill, border, text));
    // Escaping has to come before the line breaks are replaced, or the inserted tags would be
    // escaped as well. The text "a<b", a newline and "c" becomes "a&lt;b<br>c".
    errorBox_->setText(
        QStringLiteral("<div style=\"line-height:150%\">") +
        _error->text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
        QStringLiteral("</div>"));
  }

  // The caption follows the same _busy flag that decides in the click handler between cancelling
  // and closing.
  closeButton_->setText(_busy ? QStringLiteral("取消下载") : QStringLiteral("关闭"));
  updateButton_->setText(_done ? QStringLiteral("已完成") : QStringLiteral("立即更新"));
  // A failure clears _busy and leaves _done unset, so the button is enabled again for another try.
  updateButton_->setEnabled(!_busy && !_done);
}

void showUpdateDialog(QWidget* context, AppController& controller, const UpdateInfo& info) {
  // Opening goes through the dialog host, so callers do not construct UpdateDialog themselves.
  dialogHost().updateDialog(context, controller, info);
}

}  // namespace ui

// The cycle statistics dialog, see cycle_stats_dialog.h.
#include "ui/timing/cycle_stats_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "state/app_controller.h"
#include "ui/kit/dialog_frame.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/theme.h"
#include "ui/shell/shell_widgets.h"

namespace ui {

namespace {

// One figure: the label at the left, the value right-aligned after it on the same line, cut
// with an ellipsis when the two do not fit.
class StatLine : public QWidget {
 public:
  // The tokens and the row are copied into the line, so painting does not depend on what the
  // caller passed in still being there.
  StatLine(const Tokens& tokens, const stats::CycleStatRow& row, QWidget* parent)
      : QWidget(parent), tokens_(tokens), row_(row) {
    setFixedHeight(34);
    // The figure is painted by hand rather than held in labels, so assistive tools get its text
    // from this name.
    setAccessibleName(row.label + QLatin1Char(' ') + row.value);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFont labelFont = pixelFont(12.5);
    const QFont valueFont = pixelFont(12.5, QFont::DemiBold);
    p.setFont(labelFont);
    p.setPen(toQColor(tokens_.textFaint));
    // The label takes its natural width, and one extra pixel in the rectangle keeps rounding from
    // clipping its last letter.
    const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(row_.label);
    p.drawText(QRectF(0, 0, labelWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
               row_.label);
    const double room = width() - labelWidth - 16;
    p.setFont(valueFont);
    p.setPen(toQColor(tokens_.textSecondary));
    const QString shown =
        QFontMetricsF(valueFont).elidedText(row_.value, Qt::ElideRight, std::max(room, 0.0));
    p.drawText(QRectF(width() - room, 0, room, height()), Qt::AlignRight | Qt::AlignVCenter, shown);
  }

 private:
  Tokens tokens_;
  stats::CycleStatRow row_;
};

// A hairline between the lines of figures.
class Hairline : public QWidget {
 public:
  Hairline(QColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

 private:
  QColor color_;
};

}  // namespace

// The figures are computed once, in the initializer list, so a later change of the document does
// not reach an open dialog. A null context gives a dialog without a parent.
_CycleStatsDialog::_CycleStatsDialog(const Tokens& tokens, AppController& controller,
                                     QWidget* context)
    : QDialog(context ? context->window() : nullptr),
      tokens_(tokens),
      rows_(stats::cycleStatRows(controller.project(), controller.criticalIds())) {
  setWindowTitle(QStringLiteral("节拍统计"));
  setModal(true);
  applyDialogFrame(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 16, 22, 14);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 10);
  header->setSpacing(10);
  auto* icon = new QLabel(this);
  icon->setPixmap(glyphIcon(QStringLiteral("insights"), toQColor(tokens_.accent), 22).pixmap(22));
  header->addWidget(icon);
  auto* title = dialogTitleLabel(QStringLiteral("节拍统计"), this);
  title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tokens_.text)));
  header->addWidget(title, 1);
  auto* close = new GlyphButton(QStringLiteral("close"), QStringLiteral("关闭"), 28, 16,
                                &Tokens::textMuted, this);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setFocusPolicy(Qt::NoFocus);  // Esc closes it too; no focus ring on opening
  connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
  // Kept so that closeButton() can hand the cross out; the dialog owns it as its parent.
  close_ = close;
  header->addWidget(close);
  column->addLayout(header);
  column->addWidget(new Hairline(toQColor(tokens_.border), this));
  column->addSpacing(6);

  const QColor rule = withOpacity(tokens_.border, 0.6);
  // A rule goes before each line but the first, so six figures get five rules and none hangs below
  // the last.
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    if (i > 0) column->addWidget(new Hairline(rule, this));
    column->addWidget(new StatLine(tokens_, rows_[i], this));
  }
  // The height comes from the finished column, so this has to follow the last widget added; a line
  // added later would be squeezed into the fixed size.
  setFixedSize(kWidth, column->sizeHint().height());
}

void _CycleStatsDialog::paintEvent(QPaintEvent*) {
  // The shared frame rounds the corners and draws the border.
  QPainter(this).fillRect(rect(), toQColor(tokens_.dialog));
}

}  // namespace ui

// The building blocks of the document dialogs, see form_widgets.h.
#include "ui/kit/form_widgets.h"

#include <QDialog>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/kit/dialog_frame.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/theme.h"

namespace ui {

// The list is a function-local static, built on the first call, so callers get a reference that
// stays valid while the program runs. Each entry is 0xAARRGGBB with a full alpha byte.
const QList<quint32>& paletteColors() {
  static const QList<quint32> colors = {0xFF4CC9F0, 0xFF7BD88F, 0xFFFFD166, 0xFFFF8A5C,
                                        0xFFF472B6, 0xFFA78BFA, 0xFF38BDF8, 0xFF34D399};
  return colors;
}

// The mask drops the alpha byte before formatting, and the zero padding keeps six digits for small
// values: 0xFF00000A gives "#00000A", not "#A".
QString colorHexUpper(quint32 argb) {
  return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// The colours are written into the text when it is built, so a sheet already set on a dialog does
// not follow a later change of the tokens; it has to be built and set again.
QString formStyleSheet() {
  const Tokens& t = tok();
  // The nine arguments fill %1 to %9 by position, so a new colour must keep the numbering in step.
  // The invalid rule stands after the focus rule on purpose: both weigh the same, the later one
  // wins, and a rejected field keeps its danger frame while it is being typed in. The native arrow
  // is shrunk to nothing because ChoiceBox paints its own chevron in the space the padding keeps
  // free.
  return QStringLiteral(
             "QLineEdit, QComboBox { background: %1; color: %2; border: 1px solid %3;"
             " border-radius: 8px; padding: 5px 9px; selection-background-color: %4; }"
             "QLineEdit:focus, QComboBox:focus { border-color: %4; }"
             "QLineEdit:disabled { color: %5; border-color: %6; }"
             "QLineEdit[invalid=\"true\"] { border-color: %7; }"
             "QComboBox { padding-right: 30px; }"
             "QComboBox::drop-down { border: none; width: 28px; }"
             "QComboBox::down-arrow { image: none; width: 0; height: 0; }"
             "QComboBox QAbstractItemView { background: %8; color: %2; border: 1px solid %3;"
             " selection-background-color: %9; selection-color: %2; outline: none; }"
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
             "QScrollBar::handle:vertical { background: %3; border-radius: 3px;"
             " min-height: 32px; }"
             "QScrollBar::handle:vertical:hover { background: %5; }"
             "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
             "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
             " { background: none; }")
      .arg(cssColor(t.card), cssColor(t.text), cssColor(t.borderStrong), cssColor(t.accent),
           cssColor(t.textMuted), cssColor(t.border), cssColor(t.danger), cssColor(t.dialog),
           cssColor(t.selectedRow));
}

// Background and text colours go through the palette, which leaves the dialog's style sheet free
// for alertColumn() to set. Call it before the dialog is shown, since a change of modality on a
// visible window has no effect until it is hidden and shown again.
void styleDialog(QDialog* dialog) {
  const Tokens& t = tok(dialog);
  QPalette p = dialog->palette();
  p.setColor(QPalette::Window, toQColor(t.dialog));
  p.setColor(QPalette::WindowText, toQColor(t.text));
  dialog->setPalette(p);
  dialog->setAutoFillBackground(true);
  dialog->setModal(true);
  applyDialogFrame(dialog);
}

// Expects a dialog that has no layout yet, because a widget accepts only one. With the side
// margins of 24, a `width` of 400 makes the dialog's content area 448 wide.
QVBoxLayout* alertColumn(QDialog* dialog, int width) {
  styleDialog(dialog);
  dialog->setStyleSheet(formStyleSheet());
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(24, 20, 24, 14);
  // Ties the dialog to its size hint: it cannot be resized by hand, and it grows or shrinks by
  // itself when a hint line below a field appears or goes.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  // The content keeps its width whatever its texts would like; its height follows them.
  auto* body = new QWidget(dialog);
  body->setFixedWidth(width);
  outer->addWidget(body);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  return column;
}

// The row comes back without a parent; adding it to a layout hands over its ownership. Its top
// margin of 6 comes on top of the column's spacing of 12, so under alertColumn() the buttons stand
// 18 px below the content.
QHBoxLayout* alertButtons(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 6, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
  for (QPushButton* b : buttons) row->addWidget(b);
  return row;
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(pixelFont(12, QFont::DemiBold));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(parent).textSecondary)));
  return label;
}

// The returned box has no parent until the caller adds it to a layout. Only the label is created
// here; `field` is the caller's widget and is merely placed.
QVBoxLayout* labelled(const QString& label, QWidget* field, QWidget* parent) {
  auto* box = new QVBoxLayout;
  box->setSpacing(4);
  auto* text = new QLabel(label, parent);
  text->setFont(pixelFont(11));
  text->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(parent).textMuted)));
  box->addWidget(text);
  box->addWidget(field);
  return box;
}

QLabel* noteLabel(const QString& text, QWidget* parent, double px) {
  auto* label = new QLabel(text, parent);
  label->setFont(pixelFont(px));
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(parent).textFaint)));
  return label;
}

QHBoxLayout* dialogHeader(QWidget* parent, const QString& glyph, const QString& title,
                          const QString& note) {
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* icon = new QLabel(parent);
  icon->setPixmap(glyphIcon(glyph, toQColor(tok(parent).accent), 22).pixmap(22));
  // Top alignment keeps the glyph beside the title when the note below wraps onto several lines.
  header->addWidget(icon, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(3);
  titles->addWidget(dialogTitleLabel(title, parent));
  titles->addWidget(noteLabel(note, parent, 10));
  header->addLayout(titles, 1);
  return header;
}

// The line is the background of a frame one pixel high, not a drawn border, so its colour comes
// from the sheet alone.
QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(
      QStringLiteral("background: %1; border: none;").arg(cssColor(tok(parent).border)));
  return line;
}

QPushButton* choiceChip(const QString& text, QWidget* parent, bool toggle) {
  auto* chip = new QPushButton(text, parent);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field
  // could then click a chip instead of the confirm button.
  chip->setAutoDefault(false);
  chip->setCursor(Qt::PointingHandCursor);
  chip->setFont(pixelFont(11.5, QFont::Medium));
  chip->setFixedHeight(28);  // the rounded ends need the full height
  chip->setIconSize(QSize(13, 13));
  // Must be set before setChipSelected(), which reads it to decide whether the chip carries a
  // tick.
  chip->setProperty("toggleChip", toggle);
  setChipSelected(chip, false);
  return chip;
}

// Redraws the chip for a state the caller has decided; it neither toggles nor touches neighbouring
// chips, so in a group where one is chosen the caller has to clear the others. The radius of 14 is
// half the fixed height of 28 from choiceChip(), and the two must change together.
void setChipSelected(QPushButton* chip, bool selected) {
  const Tokens& t = tok(chip);
  chip->setProperty("selected", selected);
  chip->setStyleSheet(
      selected ? QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %2;"
                                " border-radius: 14px; padding: 3px 13px; }")
                     .arg(cssColor(t.accent, 0.14), cssColor(t.accent))
               : QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                " border-radius: 14px; padding: 3px 13px; }"
                                "QPushButton:hover { border-color: %4; }")
                     .arg(cssColor(t.card), cssColor(t.textSecondary), cssColor(t.borderStrong),
                          cssColor(t.accent)));
  // Only toggle chips get an icon. Clearing it on deselection lets the chip become narrower again,
  // so its width depends on its state.
  if (chip->property("toggleChip").toBool())
    chip->setIcon(selected ? glyphIcon(QStringLiteral("check"), toQColor(t.accent), 13) : QIcon());
}

QPushButton* outlinedButton(const QString& text, const QString& glyph, QWidget* parent) {
  const Tokens& t = tok(parent);
  auto* button = new QPushButton(text, parent);
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(pixelFont(12.5, QFont::Medium));
  button->setIcon(glyphIcon(glyph, toQColor(t.accent), 16));
  button->setIconSize(QSize(16, 16));
  button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1;"
                                       " border: 1px solid %2; border-radius: 8px;"
                                       " padding: 6px 12px; }"
                                       "QPushButton:hover { background: %3; border-color: %4; }")
                            .arg(cssColor(t.accent), cssColor(t.borderStrong),
                                 cssColor(t.accent, 0.08), cssColor(t.accent)));
  return button;
}

// The button has no text, so the tooltip also serves as its accessible name; an empty tooltip
// would leave it nameless to screen readers.
QToolButton* iconButton(const QString& glyph, const QString& toolTip, quint32 color,
                        QWidget* parent) {
  const Tokens& t = tok(parent);
  auto* button = new QToolButton(parent);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(toolTip);
  button->setAccessibleName(toolTip);
  button->setFixedSize(30, 30);
  button->setIconSize(QSize(18, 18));
  button->setAutoRaise(true);
  button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 7px; }"
                                       "QToolButton:hover { background: %1; }")
                            .arg(cssColor(t.selectedRow)));
  setIconButtonColor(button, glyph, color);
  return button;
}

void setIconButtonColor(QToolButton* button, const QString& glyph, quint32 color) {
  // A disabled button shows its glyph faint, whatever colour it has while enabled.
  QIcon icon;
  // Both looks are stored in one icon and Qt picks by the button's state, so enabling or disabling
  // needs no further call. Only a new colour or glyph does.
  icon.addPixmap(glyphIcon(glyph, toQColor(color), 18).pixmap(18), QIcon::Normal);
  icon.addPixmap(glyphIcon(glyph, toQColor(tok(button).textFaint), 18).pixmap(18), QIcon::Disabled);
  button->setIcon(icon);
}

void setFieldProblem(QLineEdit* field, const std::optional<QString>& problem) {
  const bool invalid = problem.has_value();
  // The tooltip is set before the early return below, so a field that stays invalid for a
  // different reason still shows the new one.
  field->setToolTip(problem.value_or(QString()));
  // A property never set reads as false, so a field that was always valid returns here and is
  // spared the costly new polish.
  if (field->property("invalid").toBool() == invalid) return;
  field->setProperty("invalid", invalid);
  // The dialogs' style sheets frame [invalid="true"] fields; a property change needs a new
  // polish before the frame follows.
  field->style()->unpolish(field);
  field->style()->polish(field);
  field->update();
}

QLabel* hintLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(pixelFont(11));
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(parent).danger)));
  label->hide();
  return label;
}

// Presence decides, not content: an empty but present text shows a blank line. A hidden label
// takes no room in its layout.
void showHint(QLabel* hint, const std::optional<QString>& text) {
  hint->setText(text.value_or(QString()));
  hint->setVisible(text.has_value());
}

// --- Drop-down ---------------------------------------------------------------------------------

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) { setCursor(Qt::PointingHandCursor); }

// The base class paints frame and text first; the chevron goes on top, and faint while the box is
// disabled.
void ChoiceBox::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Tokens& t = tok(this);
  p.setPen(QPen(toQColor(isEnabled() ? t.textMuted : t.textFaint), 1.6, Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin));
  // The chevron's middle lies 16 px from the right edge, inside the 28 px drop-down area of
  // formStyleSheet(). In a box of 180 by 32 it is (164, 17), and the stroke runs from x 159.5 to
  // 168.5.
  const QPointF c(width() - 16, height() / 2.0 + 1);
  const QPointF chevron[] = {c + QPointF(-4.5, -2.5), c + QPointF(0, 2), c + QPointF(4.5, -2.5)};
  p.drawPolyline(chevron, 3);
}

// --- Option card -------------------------------------------------------------------------------

OptionCard::OptionCard(const QString& title, const QString& subtitle, std::function<void()> onTap,
                       QWidget* parent)
    : QWidget(parent), title_(title), subtitle_(subtitle), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(title);
  setMinimumHeight(74);
  // The fixed vertical policy holds the card at the 74 px of sizeHint(), while cards sharing a row
  // spread over its width.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Changes only the look. A tap does not select the card by itself: the owner's tap action has to
// call this on the cards concerned.
void OptionCard::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void OptionCard::setFooter(const QString& footer) {
  if (footer_ == footer) return;
  footer_ = footer;
  update();
}

void OptionCard::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset is half the 1.5 px pen of the selected frame; without it the outer half of the
  // stroke would be cut off at the widget's edge.
  const QRectF frame = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  if (selected_) {
    QColor tint = toQColor(t.accent);
    tint.setAlphaF(0.12);
    p.setBrush(tint);
    p.setPen(QPen(toQColor(t.accent), 1.5));
  } else {
    p.setBrush(toQColor(t.card));
    p.setPen(QPen(toQColor(t.border), 1));
  }
  p.drawRoundedRect(frame, 10, 10);

  // The radio mark: a ring, filled in the middle when selected.
  const QPointF mark(20, 20);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(toQColor(selected_ ? t.accent : t.textFaint), 1.6));
  p.drawEllipse(mark, 7, 7);
  if (selected_) {
    p.setPen(Qt::NoPen);
    p.setBrush(toQColor(t.accent));
    p.drawEllipse(mark, 3.6, 3.6);
  }

  // The ring ends just short of x 28, so text from 36 clears it. A card 180 wide leaves 134 px for
  // each text line.
  const double left = 36, right = width() - 10;
  p.setFont(pixelFont(12, QFont::DemiBold));
  p.setPen(toQColor(t.text));
  p.drawText(QRectF(left, 10, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter, title_);
  p.setFont(pixelFont(10));
  p.setPen(toQColor(t.textFaint));
  p.drawText(QRectF(left, 30, right - left, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(p.font()).elidedText(subtitle_, Qt::ElideRight, right - left));
  p.setPen(toQColor(selected_ ? t.accent : t.textFaint));
  // Measured from the bottom edge: at a height of 74 the footer covers y 48 to 64, just below the
  // subtitle, which ends at 46.
  p.drawText(QRectF(left, height() - 26, right - left, 16), Qt::AlignLeft | Qt::AlignVCenter,
             footer_);
}

void OptionCard::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release, and only inside the card, so a press can be called off by dragging away
  // before letting go. An empty tap action is skipped, as calling it would throw.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
    guarded(hostWindow(this), onTap_);
  }
}

// --- Popups from inside an enlarged dialog ---------------------------------------------------

namespace {

// Gives the view showing an embedded top-level widget, or null when `top` is an ordinary window.
// Qt attaches the proxy to the embedded top-level widget, so callers must pass window() and not a
// child. If a scene has several views, the first one counts.
QGraphicsView* viewOf(const QWidget* top) {
  QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
  if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty()) return nullptr;
  return proxy->scene()->views().first();
}

}  // namespace

// Climbs from content box to the view's window until no view is left, since that window could
// itself be embedded. Null in gives null out.
QWidget* hostWindow(QWidget* widget) {
  QWidget* top = widget ? widget->window() : nullptr;
  while (top) {
    QGraphicsView* view = viewOf(top);
    if (!view) break;
    top = view->window();
  }
  return top;
}

// Converts one level at a time: widget to content box, box to scene, scene to the view's viewport,
// and then itself again from the viewport until a real window can map to the screen. With a view
// enlarging 1.5 times and both origins aligned, (100, 40) becomes (150, 60) in the viewport.
// `widget` must not be null.
QPoint globalPoint(const QWidget* widget, QPoint local) {
  const QWidget* top = widget->window();
  const QPoint inTop = widget == top ? local : widget->mapTo(top, local);
  if (QGraphicsView* view = viewOf(top)) {
    const QPointF inScene = top->graphicsProxyWidget()->mapToScene(QPointF(inTop));
    return globalPoint(view->viewport(), view->mapFromScene(inScene));
  }
  return top->mapToGlobal(inTop);
}

}  // namespace ui

// The export and update buttons, the export menu and the export glyphs, see command_buttons.h.
#include "ui/shell/command_buttons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QWidgetAction>
#include <cmath>

#include "ui/kit/dialogs.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/theme.h"
#include "ui/shell/shell_widgets.h"
#include "ui/shell/workspace_glyphs.h"
#include "ui/update/update_icon.h"

namespace ui {

namespace {

// Sets an outline pen and clears the brush, so a shape drawn next has no filling. Each glyph below
// calls it first because the painter may still hold a brush from whatever was drawn before.
void stroke(QPainter& p, const QColor& c, double width = 2.0) {
  p.setPen(glyphPen(c, width));
  p.setBrush(Qt::NoBrush);
}

// The table is built on the first call and shared by later ones. The drawing functions receive no
// box: they use fixed coordinates between 0 and 24, and fitting those to the wanted rectangle is
// left to paintTableGlyph.
const GlyphTable& commandGlyphs() {
  static const GlyphTable table = {
      {QStringLiteral("code"),
       [](QPainter& p, const QColor& c) {
         // Two angle brackets.
         stroke(p, c, 2.2);
         p.drawPolyline(QPolygonF{QPointF(9, 6.5), QPointF(3.5, 12), QPointF(9, 17.5)});
         p.drawPolyline(QPolygonF{QPointF(15, 6.5), QPointF(20.5, 12), QPointF(15, 17.5)});
       }},
      {QStringLiteral("image_outlined"),
       [](QPainter& p, const QColor& c) {
         // A framed picture of a mountain under a sun.
         stroke(p, c, 1.9);
         p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
         p.drawPolyline(QPolygonF{QPointF(6.5, 16.5), QPointF(10, 12), QPointF(12.5, 14.5),
                                  QPointF(14.5, 12), QPointF(17.5, 16.5)});
         // From here the painter fills instead of outlining, so the sun has to come after the
         // frame and the mountain.
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawEllipse(QPointF(15.5, 8.8), 1.4, 1.4);
       }},
      {QStringLiteral("architecture"),
       [](QPainter& p, const QColor& c) {
         // A drawing compass standing over a set square's base line.
         stroke(p, c, 1.9);
         p.drawEllipse(QPointF(12, 5), 1.6, 1.6);
         // The legs start about where the hinge circle ends (centre y 5 plus radius 1.6), so no
         // line crosses its open middle.
         p.drawLine(QPointF(11.3, 6.5), QPointF(6.5, 19.5));
         p.drawLine(QPointF(12.7, 6.5), QPointF(17.5, 19.5));
         QPainterPath arc;
         arc.moveTo(7.6, 14.2);
         // The control point at y 16.8 pulls the curve down to y 15.5 in the middle, halfway
         // between 14.2 and 16.8. Its ends reach a little outside the legs.
         arc.quadTo(12, 16.8, 16.4, 14.2);
         p.drawPath(arc);
         p.drawLine(QPointF(4, 21), QPointF(20, 21));
       }},
      {QStringLiteral("ios_share"),
       [](QPainter& p, const QColor& c) {
         // An arrow rising out of an open box.
         stroke(p, c, 2.0);
         p.drawLine(QPointF(12, 3), QPointF(12, 14.5));
         p.drawPolyline(QPolygonF{QPointF(8, 7), QPointF(12, 3), QPointF(16, 7)});
         // The path starts at x 9 and ends at x 15, leaving the top edge open around the arrow's
         // shaft at x 12.
         p.drawPolyline(QPolygonF{QPointF(9, 10), QPointF(6, 10), QPointF(6, 20.5),
                                  QPointF(18, 20.5), QPointF(18, 10), QPointF(15, 10)});
       }},
  };
  return table;
}

// One row of the export menu; a tap chooses it.
class ExportRow : public QWidget {
 public:
  ExportRow(const ExportMenuEntry& entry, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), entry_(entry), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("exportEntry_") + entry.key);
    // Hover makes Qt repaint the row when the pointer enters or leaves, which the underMouse()
    // test in paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // The 12 taken off the width are the menu's 6px stylesheet padding on both sides: 300 - 12 =
    // 288. Change the two together.
    setFixedSize(ExportMenu::kWidth - 12, ExportMenu::kRowHeight);
    setToolTip(QString());
  }
  const ExportMenuEntry& entry() const { return entry_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(t.accent, 0.10));
      p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 8, 8);
    }
    const double left = 12, glyph = 17, gap = 10;
    paintCommandGlyph(p, QRectF(left, (height() - glyph) / 2.0, glyph, glyph), entry_.glyph,
                      toQColor(t.accent));
    // The text starts at 12 + 17 + 10 = 39 and keeps 12 free on the right, so a row 288 wide gives
    // it 237. Longer titles and subtitles are cut with an ellipsis.
    const double x = left + glyph + gap, w = width() - x - 12;
    const QFont titleFont = shellFont(12.5, QFont::DemiBold);
    const QFont subFont = shellFont(10);
    p.setFont(titleFont);
    p.setPen(toQColor(t.text));
    // The title takes y 6 to 25 and the subtitle 25 to 40, which leaves 6 above and below in a row
    // 46 high.
    p.drawText(QRectF(x, 6, w, 19), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(entry_.title, Qt::ElideRight, w));
    p.setFont(subFont);
    p.setPen(toQColor(t.textFaint));
    p.drawText(QRectF(x, 25, w, 15), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(subFont).elidedText(entry_.subtitle, Qt::ElideRight, w));
  }
  // The release decides: dragging off the row before letting go chooses nothing.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  }

 private:
  ExportMenuEntry entry_;
  std::function<void()> onTap_;
};

}  // namespace

bool paintCommandGlyph(QPainter& painter, const QRectF& box, const QString& name,
                       const QColor& color) {
  // This file's table is asked first, so its drawing wins if the workspace has a glyph of the same
  // name.
  return paintTableGlyph(commandGlyphs(), painter, box, name, color) ||
         paintWorkspaceGlyph(painter, box, name, color);
}

// --- ExportButton ------------------------------------------------------------------------------

ExportButton::ExportButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("exportButton"));
  setText(QStringLiteral("导出"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  // Must follow setText, since sizeHint measures the label.
  setFixedSize(sizeHint());
}

QSize ExportButton::sizeHint() const {
  const QFontMetricsF m(shellFont(11, QFont::DemiBold));
  // Left margin, glyph, gap, label, arrow and right margin, rounded up so that a fractional label
  // width still fits. paintEvent repeats these numbers and the font, so both must change together.
  return QSize(static_cast<int>(std::ceil(12 + 15 + 6 + m.horizontalAdvance(text()) + 18 + 12)),
               34);
}

void ExportButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = toQColor(t.accent2);
  // Pressed takes precedence over hovered and gives the darker shade.
  if (isDown() || underMouse()) fill = fill.darker(isDown() ? 118 : 108);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), 9, 9);
  const QColor white(Qt::white);
  paintCommandGlyph(p, QRectF(12, (height() - 15) / 2.0, 15, 15), QStringLiteral("ios_share"),
                    white);
  const QFont font = shellFont(11, QFont::DemiBold);
  const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
  p.setFont(font);
  p.setPen(white);
  p.drawText(QRectF(12 + 15 + 6, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
             text());
  paintWorkspaceGlyph(p, QRectF(12 + 15 + 6 + textWidth, (height() - 18) / 2.0, 18, 18),
                      QStringLiteral("arrow_drop_down"), white);
}

// --- UpdateButton ------------------------------------------------------------------------------

UpdateButton::UpdateButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("updateButton"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  setFixedSize(sizeHint());
  // The tooltip is still empty here, so the early return in setPendingVersion does not apply and
  // the initial texts are set.
  setPendingVersion(std::nullopt);
}

QString updateToolTip(const std::optional<QString>& version) {
  const QString text =
      version ? QStringLiteral("发现新版本 v") + *version : QStringLiteral("检查更新");
  // The whole text is tested, not just the version. A version "<b>2</b>" is escaped and wrapped in
  // a paragraph whose "pre" keeps its spaces and prevents wrapping; "1.2" passes unchanged.
  return Qt::mightBeRichText(text) ? QStringLiteral("<p style=\"white-space:pre\">") +
                                         text.toHtmlEscaped() + QStringLiteral("</p>")
                                   : text;
}

void UpdateButton::setPendingVersion(const std::optional<QString>& version) {
  const QString text =
      version ? QStringLiteral("发现新版本 v") + *version : QStringLiteral("检查更新");
  const QString tip = updateToolTip(version);
  // Repeating the same state causes no repaint. Going from one version to another changes the
  // tooltip, so it gets through although the badge stays on.
  if (tip == toolTip() && badge_ == version.has_value()) return;
  badge_ = version.has_value();
  setToolTip(tip);
  // The accessible name takes the unescaped text, without the tooltip's markup.
  setAccessibleName(text);
  update();
}

void UpdateButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (underMouse() || isDown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.text, isDown() ? 0.14 : 0.07));
    p.drawEllipse(QRectF(rect()).center(), 16, 16);
  }
  const QRectF glyph((width() - 18) / 2.0, (height() - 18) / 2.0, 18, 18);
  paintUpdateIcon(p, glyph, toQColor(t.text));
  if (badge_) {
    // The dot sits on the glyph's top-left corner.
    p.setPen(Qt::NoPen);
    p.setBrush(toQColor(t.danger));
    // With the glyph at 8 to 26 in the 34 wide button, the dot covers 6 to 14 on both axes. It is
    // painted last to lie over the glyph.
    p.drawEllipse(QRectF(glyph.left() - 2, glyph.top() - 2, 8, 8));
  }
}

// --- ExportMenu --------------------------------------------------------------------------------

ExportMenu::ExportMenu(QWidget* parent, const QList<ExportMenuEntry>& entries) : QMenu(parent) {
  setObjectName(QStringLiteral("exportMenu"));
  const Tokens& t = tok(this);
  // The frame's colours are fixed when the menu is built, whereas the rows look theirs up at each
  // paint.
  setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 10px;"
                               " padding: 6px; }")
                    .arg(cssColor(t.card), cssColor(t.borderStrong)));
  for (const ExportMenuEntry& entry : entries) {
    auto* action = new QWidgetAction(this);
    // The handler runs after this loop has ended, so it captures its own copy of the key rather
    // than a reference into the caller's list.
    const QString key = entry.key;
    action->setDefaultWidget(new ExportRow(
        entry,
        [this, key] {
          // Set before closing, so that the choice is there once the menu is gone. The tap does
          // not trigger the action; key_ alone carries the result and stays empty when the menu
          // closes any other way.
          key_ = key;
          close();
        },
        this));
    addAction(action);
  }
}

}  // namespace ui

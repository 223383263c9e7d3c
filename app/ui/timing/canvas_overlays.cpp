// The elements over the timing canvas, see canvas_overlays.h.
#include "ui/timing/canvas_overlays.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QThreadPool>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "layout/angles.h"
#include "layout/lane_slots.h"
#include "model/units.h"
#include "render/paint_util.h"
#include "state/app_controller.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/theme.h"
#include "ui/shell/workspace_glyphs.h"
#include "util/number_format.h"
#include "util/one_thread_pool.h"
#include "util/tsan_hand_off.h"

namespace ui {

namespace {

using render::HAlign;

constexpr int kTop = 12;         // the title's distance from the top, and the bottom margin
constexpr int kBelowTitle = 70;  // where the legend column and the vertical tools begin
constexpr int kCardGap = 12;     // between the cards of the legend column
constexpr int kStatsGap = 8;     // between the statistics button and the tools below it

// The frame every overlay box shares: a fill, a 1-px border and rounded corners.
void paintBox(QPainter& p, const QRectF& box, const QColor& fill, const QColor& border,
              double radius) {
  // The hint, pen and brush stay set on the painter afterwards, so a caller that draws shapes next
  // must set its own.
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  // A 1-px pen is centred on its path, so the path is moved in by half a pixel to keep the border
  // inside the box and on whole pixels: for a box from 0 to 100 it runs from 0.5 to 99.5 and
  // covers pixels 0 and 99.
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// One line of text in `rect`, cut with "…" to its width.
void drawLine(QPainter& p, const QRectF& rect, const QString& text, const QFont& font,
              const QColor& color, Qt::Alignment align = Qt::AlignLeft) {
  p.setFont(font);
  p.setPen(color);
  // Callers pass widths such as w - x, which go negative on a very narrow widget; those count as
  // 0.
  const QString shown =
      QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(rect.width(), 0.0));
  p.drawText(rect, align | Qt::AlignVCenter, shown);
}

// --- Title --------------------------------------------------------------------------------------

QString viewName(ViewMode mode) {
  // With no default label, a compiler can warn when a new ViewMode is not handled here. The flow
  // case leaves the switch so that the function returns on every path.
  switch (mode) {
    case ViewMode::bar:
      return QStringLiteral("条形时序视图");
    case ViewMode::circular:
      return QStringLiteral("圆周时序视图");
    case ViewMode::flow:
      break;
  }
  return QStringLiteral("流程图视图");
}

const QString& readingHint() {
  // Built once, on the first call, and handed out by reference after that.
  static const QString hint = QStringLiteral("（绿色实线 FS 严格顺序 / 琥珀虚线 SS 并行重叠）");
  return hint;
}

QFont titleFont() { return shellFont(16, QFont::DemiBold); }
QFont hintFont() { return shellFont(11); }

// The title's text with its two styles, the hint's part starting at `hintFrom`.
struct TitleText {
  QString text;
  // An index into `text`. In the flow view it equals text.size(), which leaves the hint's part
  // empty.
  qsizetype hintFrom;
};

TitleText titleText(ViewMode mode) {
  QString text = viewName(mode);
  const qsizetype from = text.size();
  // The hint's part begins at the two spaces, so they take the small hint font as well. The bar
  // view's name has 6 characters: hintFrom is 6 and the hint itself begins at 8.
  if (mode != ViewMode::flow) text += QStringLiteral("  ") + readingHint();
  return {text, from};
}

// The styles of text[from, from + length) when the hint begins at hintFrom.
QList<QTextLayout::FormatRange> titleFormats(qsizetype hintFrom, qsizetype from, qsizetype length,
                                             const Tokens& t) {
  // Both styles are given in positions of the whole title, clipped to the window and then shifted
  // to start at 0. With hintFrom 6, from 4 and length 10, the name's part 4 to 6 becomes start 0,
  // length 2, and the hint's part 6 to 14 becomes start 2, length 8.
  QList<QTextLayout::FormatRange> out;
  const auto add = [&](qsizetype a, qsizetype b, const QFont& font, quint32 color) {
    a = std::max(a, from);
    b = std::min(b, from + length);
    // A window that lies wholly in one part gets a single range; the other is empty after clipping
    // and is dropped.
    if (a >= b) return;
    QTextLayout::FormatRange r;
    r.start = static_cast<int>(a - from);
    r.length = static_cast<int>(b - a);
    r.format.setFont(font);
    r.format.setForeground(toQColor(color));
    out.append(r);
  };
  add(0, hintFrom, titleFont(), t.text);
  add(hintFrom, from + length, hintFont(), t.textFaint);
  return out;
}

// Lays `layout` out in lines of `width`, at most `maxLines`, one under the other from y0; returns
// the height taken.
double layOut(QTextLayout& layout, double width, int maxLines, double y0 = 0) {
  // Lines may only be created between beginLayout and endLayout. createLine returns an invalid
  // line once the text is used up, which ends the loop early; text beyond maxLines is simply not
  // laid out.
  layout.beginLayout();
  double y = y0;
  for (int i = 0; i < maxLines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // Starting at y0 lets two layouts be drawn at the same origin and still stand one under the
    // other.
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y - y0;
}

// The title laid out in two lines at most; when text is left over, the second line is what
// remains cut with "…".
struct TitleLines {
  std::unique_ptr<QTextLayout> first;  // holds every line when nothing is cut
  std::unique_ptr<QTextLayout> rest;   // the cut second line, or null
  // Covers `first` and, when there is one, `rest`; _Title::heightForWidth rounds it up to whole
  // pixels.
  double height = 0;
};

// Used for both measuring and painting, so that the height the title asks for and the lines it
// draws agree for the same width. It tries the whole text first and, only when that takes too many
// lines, searches for the longest second line that fits with an ellipsis.
TitleLines layOutTitle(ViewMode mode, double width, const Tokens& t) {
  const TitleText title = titleText(mode);
  TitleLines out;
  out.first = std::make_unique<QTextLayout>(title.text, titleFont());
  out.first->setFormats(titleFormats(title.hintFrom, 0, title.text.size(), t));
  // The third line is only a probe: its existence tells that two lines are not enough.
  out.height = layOut(*out.first, width, 3);
  if (out.first->lineCount() <= 2) return out;

  // Three lines or more: keep the first and cut the rest to one line.
  const QTextLine second = out.first->lineAt(1);
  // Taken before clearLayout below discards the lines. It is a position in the whole title, so it
  // stays usable for cutting the text.
  const qsizetype from = second.textStart();
  const auto cut = [&](qsizetype keep) {
    auto layout =
        std::make_unique<QTextLayout>(title.text.mid(from, keep) + QChar(0x2026), titleFont());
    // One more than `keep`, because the ellipsis needs a format too.
    QList<QTextLayout::FormatRange> formats = titleFormats(title.hintFrom, from, keep + 1, t);
    // The ellipsis takes the style of the text it follows.
    if (!formats.isEmpty() && keep > 0) {
      formats.last().length = static_cast<int>(keep + 1) - formats.last().start;
    }
    layout->setFormats(formats);
    return layout;
  };
  // The answer lies in [lo, hi] throughout. A remainder of 0 is not measured: if not even one
  // character fits, the second line is the ellipsis alone.
  qsizetype lo = 0, hi = title.text.size() - from;
  while (lo < hi) {  // the longest remainder whose cut line fits the width
    // Rounding up keeps mid above lo, so each turn shrinks the range. With lo 4 and hi 5, mid is 5
    // and the next turn has either lo 5 or hi 4; rounded down, mid would be 4 and lo could stay at
    // 4 for ever.
    const qsizetype mid = (lo + hi + 1) / 2;
    auto probe = cut(mid);
    // The huge width keeps the text on one line, so that its natural width is that of the whole
    // cut text.
    layOut(*probe, 1e9, 1);
    if (probe->lineAt(0).naturalTextWidth() <= width) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  // The layout still holds the three lines of the first attempt, which would be painted under and
  // through the cut line. The same text at the same width breaks at the same place again, so
  // `rest` continues exactly where the first line stops.
  out.first->clearLayout();
  const double firstHeight = layOut(*out.first, width, 1);
  out.rest = cut(lo);
  // `rest` is placed below the first line inside its own layout, so the painter draws both from
  // (0, 0).
  out.height = firstHeight + layOut(*out.rest, 1e9, 1, firstHeight);
  return out;
}

// --- Legend texts
// ---------------------------------------------------------------------------------

QString wholeDegrees(double deg) { return numfmt::fixedQ(deg, 0); }

// --- Painted card bodies
// --------------------------------------------------------------------------

// The rows of the circular view's legend.
class LegendBody : public QWidget {
 public:
  static constexpr int kHeader = 18;
  static constexpr int kHeaderGap = 8;
  static constexpr int kRow = 32;
  static constexpr int kRowGap = 6;

  // The controller is kept by reference and read at every paint, so it must outlive the widget.
  LegendBody(const AppController& controller, QWidget* parent)
      : QWidget(parent), controller_(controller) {}

  // Must agree with the steps in paintEvent, or the last rows are clipped. Three actions take 18 +
  // 8 + 3 * 32 + 2 * 6 = 134; there the last row starts at 26 + 2 * 38 = 102 and ends at 134.
  // Without actions only the header is left.
  static int heightFor(qsizetype n) {
    return kHeader +
           (n > 0 ? kHeaderGap + static_cast<int>(n) * kRow + static_cast<int>(n - 1) * kRowGap
                  : 0);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    const Tokens& t = tok(this);
    const Project& project = controller_.project();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    drawLine(p, QRectF(0, 0, w, kHeader), QStringLiteral("图层 / 相位图例"),
             shellFont(12, QFont::DemiBold), toQColor(t.text));
    const QFont nameFont = shellFont(11.5, QFont::Medium);
    const QFont lineFont = shellFont(10.5);
    double y = kHeader + kHeaderGap;
    // Only the rows that can be seen: a chart of thousands of actions stays cheap to scroll.
    const QRect visible = event->rect();
    for (qsizetype i = 0; i < project.actions.size(); ++i, y += kRow + kRowGap) {
      // The step of y stands in the loop header, so skipped rows still count. For a visible band
      // of 100 to 139, the row at 64 ends at 96 and is skipped, the row at 102 is drawn, and the
      // row at 140 is skipped.
      if (y + kRow < visible.top() || y > visible.bottom()) continue;
      const Action& a = project.actions.at(i);
      // Set again for each row, because drawLine leaves the text colour as the pen and the swatch
      // would get an outline in it.
      p.setPen(Qt::NoPen);
      p.setBrush(render::opaque(a.color));
      p.drawRoundedRect(QRectF(0, y + 1, 15, 15), 4, 4);
      // The 15-px swatch and a gap of 8. The two text lines of 16 px each fill the row's 32.
      const double x = 23;
      drawLine(p, QRectF(x, y, w - x, 16), _CircularLegend::firstLine(project, i), nameFont,
               toQColor(t.textSecondary));
      drawLine(p, QRectF(x, y + 16, w - x, 16), _CircularLegend::secondLine(project, i), lineFont,
               toQColor(t.textFaint));
    }
  }

 private:
  const AppController& controller_;
};

// The selected action's details, or the hint to select one.
class SelectedBody : public QWidget {
 public:
  static constexpr int kHintHeight = 40;
  // The sum of what paintEvent draws: the value rows start at 46 and take 3 * 20, then come a gap
  // of 4 and a last line of 18, which makes 128.
  static constexpr int kDetailsHeight = 128;

  SelectedBody(const AppController& controller, QWidget* parent)
      : QWidget(parent), controller_(controller) {}

  // Makes the same choice as paintEvent, details or hint, so both must be given the controller's
  // current selection.
  static int heightFor(const Action* action) { return action ? kDetailsHeight : kHintHeight; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    const Project& project = controller_.project();
    const Action* a = controller_.selected();
    QPainter p(this);
    const double w = width();
    // The hint has a line break, so it goes straight to drawText; drawLine is for a single line
    // that is cut to its width.
    if (!a) {
      p.setFont(shellFont(11.5));
      p.setPen(toQColor(t.textMuted));
      p.drawText(QRectF(0, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter,
                 _SelectedActionCard::hintText());
      return;
    }
    drawLine(p, QRectF(0, 0, w, 16), QStringLiteral("选中动作"), shellFont(10.5, QFont::DemiBold),
             toQColor(t.accent));
    drawLine(p, QRectF(0, 20, w, 20), a->id + QStringLiteral("  ") + a->name,
             shellFont(13, QFont::DemiBold), toQColor(t.text));
    // Angles are in degrees and the end is not wrapped here: a start of 300 with a duration of 100
    // is handed to pfmt as 400.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("起始相位"), pfmt(project.units, a->startAngle)},
        {QStringLiteral("结束相位"), pfmt(project.units, a->startAngle + a->durationAngle)},
        {QStringLiteral("持续相位"), pfmt(project.units, a->durationAngle)},
    };
    double y = 46;
    const QFont kvFont = shellFont(12);
    for (const auto& [key, value] : rows) {
      // The key at the left, the value right-aligned on the same line.
      const double keyWidth = QFontMetricsF(kvFont).horizontalAdvance(key);
      // The extra pixel keeps rounding of the measured width from cutting the key with an
      // ellipsis.
      drawLine(p, QRectF(0, y, keyWidth + 1, 20), key, kvFont, toQColor(t.textMuted));
      drawLine(p, QRectF(keyWidth + 8, y, w - keyWidth - 8, 20), value, kvFont, toQColor(t.text),
               Qt::AlignRight);
      y += 20;
    }
    drawLine(p, QRectF(0, y + 4, w, 18), _SelectedActionCard::deltaLine(project, *a), shellFont(11),
             toQColor(t.textMuted));
  }

 private:
  const AppController& controller_;
};

// The header of a preview card: its icon, its title and a chevron at the right.
class PreviewHeader : public QWidget {
 public:
  PreviewHeader(const QString& glyph, const QString& title, QWidget* parent)
      : QWidget(parent), glyph_(glyph), title_(title) {
    // The height of the title line, and of the 14-px icons with a pixel above and below.
    setFixedHeight(16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    paintWorkspaceGlyph(p, QRectF(0, 1, 14, 14), glyph_, toQColor(t.accent));
    // Leaves 20 px on each side: the icon at the left and the chevron at the right, 14 px each
    // with a gap of 6.
    drawLine(p, QRectF(20, 0, width() - 40, 16), title_, shellFont(11.5, QFont::DemiBold),
             toQColor(t.textSecondary));
    paintWorkspaceGlyph(p, QRectF(width() - 14, 1, 14, 14), QStringLiteral("chevron_right"),
                        toQColor(t.textFaint));
  }

 private:
  QString glyph_;
  QString title_;
};

// The thread the pictures of large documents are painted on: one, so that a picture asked for
// while the one before is still painting waits for it instead of taking a core of its own.
QThreadPool& pictureThread() {
  // Set on the first call and not deleted here, so no static destructor takes the pool down at
  // exit.
  static QThreadPool* pool = util::newOneThreadPool();
  return *pool;
}

// The other view in miniature, across the card's inner width.
class MiniPicture : public QWidget {
 public:
  MiniPicture(const AppController& controller, ViewMode view, int height, QWidget* parent)
      : QWidget(parent), controller_(controller), view_(view) {
    // Only the height is fixed; the width comes from the card's column, and a change of it asks
    // for a new picture through the pixel size compared in paintEvent.
    setFixedHeight(height);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The picture draws every action, and the panel repaints on every notification (a
    // selection, say): it is drawn again only when what it shows has changed.
    const Tokens& t = tok(this);
    const Project& project = controller_.project();
    const double ratio = devicePixelRatioF();
    // Built anew for each paint event and compared with what the shown picture came from. The size
    // is in device pixels, so moving to a screen with another scale also counts as a change.
    const Drawn wanted{(QSizeF(size()) * ratio).toSize(), ratio, &t, project.actions,
                       project.units, project.cycle};
    if (!(drawn_ == wanted)) {
      // Small documents are painted right here, so their picture is up to date in this very paint
      // event.
      if (project.actions.size() < kPaintedAtOnce) {
        picture_ = paintPicture(project, t, size(), ratio, view_);
        drawn_ = wanted;
        ++generation_;  // a picture still painting is out of date
      } else if (!(painting_ == wanted)) {
        // Thousands of rings or rows take the UI thread a good part of a second: painted on a
        // thread of their own, the last picture shown meanwhile.
        painting_ = wanted;
        // Each request gets its own number, which travels with the job. take() drops a result
        // whose number is no longer the latest.
        const int generation = ++generation_;
        // The widget may be destroyed while its picture is being painted. The job only carries
        // this pointer along; it is tested and used back on the application's thread.
        const QPointer<MiniPicture> self(this);
        // The project and the tokens are captured by value. The job must not read the controller's
        // document, which the UI thread may be changing meanwhile.
        util::startHandedOver(pictureThread(), [self, generation, project, tokens = t,
                                                size = QSizeF(size()), ratio, view = view_] {
          // Painting on a QImage is allowed outside the GUI thread, which is why the pictures are
          // images and not pixmaps.
          QImage picture = paintPicture(project, tokens, size, ratio, view);
          util::handOffThroughQt();
          // The application object is the receiver because it lives on the main thread and does
          // not go away with the widget. Posting to the widget itself would touch it from the
          // picture thread, possibly during its destruction.
          QMetaObject::invokeMethod(
              QCoreApplication::instance(),
              [self, generation, picture = std::move(picture)] {
                util::takeOverFromQt();
                if (self) self->take(generation, picture);
              },
              Qt::QueuedConnection);
        });
      }
    }
    // Nothing has been painted yet, as while the first picture of a large document is on its way:
    // the card shows its frame and header only.
    if (picture_.isNull()) return;
    QPainter p(this);
    // The image carries its device pixel ratio, so it is drawn at its logical size without
    // scaling.
    p.drawImage(0, 0, picture_);
  }

 private:
  // Documents of at least this many actions are painted on the picture thread.
  static constexpr qsizetype kPaintedAtOnce = 1000;

  // What a picture is painted from.
  struct Drawn {
    // In device pixels. The ratio is kept beside it because 200 by 100 at ratio 2 and 400 by 200
    // at ratio 1 have the same pixels but need different pictures.
    QSize pixels;
    double ratio = 0;
    // Only its address is compared; nothing reads the tokens through this pointer. Null in a
    // default Drawn, which therefore never equals a wanted one, so the first paint event always
    // asks for a picture.
    const Tokens* tokens = nullptr;
    ActionList actions;
    UnitSettings units;
    Cycle cycle;
    bool operator==(const Drawn&) const = default;
  };

  // Static and fed by its arguments alone, so that it can run on the UI thread as well as on the
  // picture thread.
  static QImage paintPicture(const Project& project, const Tokens& t, QSizeF size, double ratio,
                             ViewMode view) {
    // Computed the same way as Drawn::pixels, so the image has the size it is recorded under.
    QImage picture((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened: the mini painters then work in logical pixels and the
    // image still gets the full device resolution.
    picture.setDevicePixelRatio(ratio);
    // A new QImage has undefined contents, and the painters leave much of the area untouched.
    picture.fill(Qt::transparent);
    QPainter into(&picture);
    if (view == ViewMode::bar) {
      _MiniBarPainter(project, t).paint(into, size);
    } else {
      _MiniCircularPainter(project, t).paint(into, size);
    }
    return picture;
  }

  void take(int generation, const QImage& picture) {
    // A later paint event has asked for or made another picture since; this one is out of date.
    if (generation != generation_) return;
    picture_ = picture;
    // The numbers match, so painting_ still describes this very picture. It is copied before it is
    // cleared.
    drawn_ = painting_;
    painting_ = Drawn{};
    // The repaint shows the new picture and compares again, so a document that changed in the
    // meantime leads to the next request.
    update();
  }

  const AppController& controller_;
  ViewMode view_;
  QImage picture_;
  Drawn drawn_;     // what picture_ was painted from
  Drawn painting_;  // what the picture thread is painting, while it is
  // Read and written on the UI thread only, in paintEvent and take; the job holds a copy, so no
  // lock is needed.
  int generation_ = 0;
};

// One edit tool: an icon over a short label, filled in a colour slot or plain.
class ToolTile : public QAbstractButton {
 public:
  ToolTile(const QString& label, const QString& glyph, std::optional<ColorRole> fill,
           QWidget* parent)
      : QAbstractButton(parent), glyph_(glyph), fill_(fill) {
    // The label doubles as the key by which _EditTools::tile finds the button.
    setText(label);
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // A click on a tool leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt repaint the tile when the pointer enters or leaves; paintEvent asks underMouse()
    // and would otherwise show a stale state.
    setAttribute(Qt::WA_Hover);
    setFixedSize(_EditTools::kTileWidth, _EditTools::kTileHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    const bool hot = underMouse() || isDown();
    const QRectF box(rect());
    QColor content;
    if (fill_) {
      // The fill is a pointer to a member of Tokens, looked up at every paint, so the tile follows
      // a change of theme.
      const QColor fill = render::atOpacity(t.*(*fill_), hot ? 0.85 : 1.0);
      paintBox(p, box, fill, fill, 8);
      content = toQColor(t.onAccent);
    } else {
      paintBox(p, box, toQColor(t.panel), toQColor(hot ? t.accent : t.borderStrong), 8);
      content = toQColor(t.textMuted);
    }
    paintWorkspaceGlyph(p, QRectF((width() - 15) / 2.0, 3, 15, 15), glyph_, content);
    drawLine(p, QRectF(0, 19, width(), 13), text(), shellFont(10, QFont::Medium), content,
             Qt::AlignHCenter);
  }

 private:
  QString glyph_;
  std::optional<ColorRole> fill_;
};

}  // namespace

// --- Pictures
// -------------------------------------------------------------------------------------

void _SamplePainter::paint(QPainter& p, QSizeF size) const {
  const double w = size.width();
  const double y = size.height() / 2;
  // The line stops under the arrow head instead of showing at its tip. At a width of 48 it ends at
  // 38, and the head reaches from 37 to 47. Samples without a head end at the same place.
  const double end = w - 10;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn first, so that the solid line lies on top of its wide, faint glow.
  if (glow_) {
    QColor faint = color_;
    faint.setAlphaF(0.2f);
    p.setPen(QPen(faint, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, y), QPointF(end, y));
  }
  p.setPen(QPen(color_, 2.4, Qt::SolidLine, Qt::RoundCap));
  if (dashed_) {
    // Dashes of 4 px every 8, the last one cut at the end. The round caps of the 2.4-px pen add
    // 1.2 px at each side, so the visible gaps are about 1.6 px.
    for (double x = 0; x < end; x += 8) p.drawLine(QPointF(x, y), QPointF(std::min(x + 4, end), y));
  } else {
    p.drawLine(QPointF(0, y), QPointF(end, y));
  }
  if (arrow_) {
    const QPointF head[] = {{w - 1, y}, {w - 11, y - 4.5}, {w - 11, y + 4.5}};
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawPolygon(head, 3);
  }
  p.restore();
}

void _MiniBarPainter::paint(QPainter& p, QSizeF size) const {
  const double w = size.width(), h = size.height();
  const ActionList& actions = project_.actions;
  const auto n = static_cast<double>(actions.size());
  // The 16 px kept back hold the base line and the labels. At a height of 76, ten actions get (76
  // - 16) / 10 = 6 px each, while three would get 20 and are held to 12. The test keeps an empty
  // project from dividing by zero.
  const double pitch = n >= 1 ? std::min((h - 16) / n, 12.0) : 12;
  // Between 0.5 and 2 px, so that bars stay visible in long documents and thin in short ones: a
  // pitch of 2 gives 1.2, a pitch of 6 gives 3.6 and is cut to 2.
  const double t = std::min(std::max(0.6 * pitch, 0.5), 2.0);
  // Maps 0° to 360° onto the width less 2 px at each side. At a width of 204, 90° lies at 90 / 360
  // * 200 + 2 = 52.
  const auto xOf = [&](double angle) { return angle / 360 * (w - 4) + 2; };
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  double i = 0;
  for (const Action& a : actions) {
    const double s = a.startAngle, e = s + a.durationAngle;
    const double x0 = xOf(s), x1 = xOf(std::min(e, 360.0));
    const double top = i * pitch + (pitch - t) / 2;
    p.setBrush(render::atOpacity(a.color, 0.9));
    // Very short actions are widened to 2 px so that they can still be seen.
    p.drawRoundedRect(QRectF(x0, top, std::max(x1 - x0, 2.0), t), t / 2, t / 2);
    // The small tolerance keeps a rounding error in start plus duration from leaving a stub for an
    // action that ends at 360°. A start of 300 with a duration of 100 draws 300 to 360 above and 0
    // to 40 here.
    if (e > 360.0001) {
      // What runs into the next cycle, fainter, from the left edge.
      p.setBrush(render::atOpacity(a.color, tokens_.wrapAlpha));
      p.drawRoundedRect(QRectF(2, top, xOf(e - 360) - 2, t), t / 2, t / 2);
    }
    ++i;
  }
  const double base = n * pitch + 3;
  // Flat caps end the line exactly at 2 and w - 2, the positions of 0° and 360° for the bars.
  p.setPen(QPen(render::opaque(tokens_.borderStrong), 1, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(2, base), QPointF(w - 2, base));
  render::TextKit text(p);
  const double mid = n * pitch + 5 + text.height(9, 400) / 2;
  const QColor faint = render::opaque(tokens_.textFaint);
  text.draw(p, QStringLiteral("0.0 ") + timeUnitSuffix(project_.units.timeUnit), {2, mid}, faint, 9,
            400);
  text.draw(p, tfmt(project_.units, project_.cycle.durationMs), {w - 2, mid}, faint, 9, 400,
            HAlign::right);
  p.restore();
}

void _MiniCircularPainter::paint(QPainter& p, QSizeF size) const {
  const double w = size.width(), h = size.height();
  const QPointF c(w / 2, h / 2);
  const ActionList& actions = project_.actions;
  const auto n = static_cast<double>(actions.size());
  // The 24 px around the outermost ring leave room for the marker, whose top edge is 18 px above
  // the disc. On tiny sizes the radius stays at 24 even if the drawing no longer fits.
  const double R = std::max(std::min(w, h) / 2 - 24, 24.0);
  const double r0 = n > 1 ? 0.34 * R : 0.6 * R;
  // The first action is the innermost ring, the last lies at R. With R 100 and four actions, r0 is
  // 34 and d is 22, which gives radii of 34, 56, 78 and 100. A single action has no spacing and
  // sits at 0.6 R.
  const double d = n > 1 ? (R - r0) / (n - 1) : 0;
  const double t = std::min(std::max(d > 0 ? 0.7 * d : 2.0, 0.5), 2.0);
  // The outer edge of the outermost ring: in the same example, with 2-px strokes, 3 * 22 + 34 + 1
  // = 101. With no actions d is 0, and a disc of radius r0 + t / 2 is still drawn.
  const double g = (n - 1) * d + r0 + t / 2;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(render::opaque(tokens_.dial));
  p.drawEllipse(c, g, g);
  p.setBrush(Qt::NoBrush);
  int i = 0;
  for (const Action& a : actions) {
    const double r = r0 + i * d;
    p.setPen(QPen(render::opaque(i % 2 == 1 ? tokens_.laneOdd : tokens_.laneEven), t));
    // The full ring is the action's lane, alternating in shade; the coloured arcs are then drawn
    // over it at the same width.
    p.drawEllipse(c, r, r);
    const double end = a.startAngle + a.durationAngle;
    const Qt::PenCapStyle cap = end > 360.0001 ? Qt::SquareCap : Qt::RoundCap;
    p.setPen(QPen(render::atOpacity(a.color, 0.95), t, Qt::SolidLine, cap));
    // The end is passed unwrapped, such as 300 to 400, and splitArcs gives the pieces to draw.
    for (const auto& [a0, a1] : splitArcs(a.startAngle, end)) {
      p.drawPath(render::arcPath(c, r, a0, a1));
    }
    ++i;
  }
  // The marker of 0° above the disc.
  const QPointF marker[] = {
      {c.x(), c.y() - g - 6}, {c.x() - 7, c.y() - g - 18}, {c.x() + 7, c.y() - g - 18}};
  p.setPen(Qt::NoPen);
  p.setBrush(render::opaque(tokens_.accent));
  p.drawPolygon(marker, 3);
  render::TextKit text(p);
  text.draw(p, QStringLiteral("360°"), {c.x(), c.y() - 8 + text.height(11, 600) / 2},
            render::opaque(tokens_.textMuted), 11, 600, HAlign::center);
  p.restore();
}

// --- Title
// ----------------------------------------------------------------------------------------

_Title::_Title(QWidget* parent) : QWidget(parent) {
  // The title spans the width between the insets, so without this it would take clicks meant for
  // the canvas below.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void _Title::setMode(ViewMode mode) {
  if (mode_ == mode) return;
  mode_ = mode;
  // The height for a given width depends on the mode's text, so a cached size is no longer right.
  updateGeometry();
  update();
}

// The whole text with the hint, also when the painted title is cut.
QString _Title::text() const { return titleText(mode_).text; }

int _Title::heightForWidth(int width) const {
  // Rounded up, so that a fraction of a pixel does not clip the last line.
  return static_cast<int>(std::ceil(layOutTitle(mode_, width, tok(this)).height));
}

void _Title::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const TitleLines lines = layOutTitle(mode_, width(), tok(this));
  lines.first->draw(&p, QPointF(0, 0));
  if (lines.rest) lines.rest->draw(&p, QPointF(0, 0));
}

// --- Cards
// ----------------------------------------------------------------------------------------

_Card::_Card(QWidget* parent, std::optional<int> width, std::optional<ColorRole> border)
    : QWidget(parent), border_(border), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(10, 10, 10, 10);
  column_->setSpacing(0);
  // Without a width the card is as wide as its parent's layout makes it.
  if (width) setFixedWidth(*width);
}

void _Card::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  // Slightly see-through, so the canvas shimmers through. The border slot is looked up in the
  // current tokens at each paint.
  paintBox(p, QRectF(rect()), render::atOpacity(t.card, 0.96),
           toQColor(border_ ? t.*(*border_) : t.border), 10);
}

_CircularLegend::_CircularLegend(const AppController& controller, QWidget* parent)
    : _Card(parent), controller_(controller), body_(new LegendBody(controller, this)) {
  column()->addWidget(body_);
  refresh();
}

QString _CircularLegend::firstLine(const Project& project, qsizetype index) {
  const Action& a = project.actions.at(index);
  // `index` must be a valid position in project.actions; the number shown counts from 1.
  return QString::number(index + 1) + QStringLiteral(". ") + a.id + QLatin1Char(' ') + a.name;
}

QString _CircularLegend::secondLine(const Project& project, qsizetype index) {
  const Action& a = project.actions.at(index);
  const UnitSettings& units = project.units;
  // The share of the cycle the action's angle covers: 90° of a 4000 ms cycle is 1000 ms.
  const double ms = a.durationAngle / 360 * project.cycle.durationMs;
  // Layers count from 0 in the model and from 1 here. The end angle is held at 360, while the time
  // is that of the whole duration: 300° plus 100° reads 300°–360° with the time of 100°.
  return QStringLiteral("L") + QString::number(a.layer + 1) + QStringLiteral(" · ") +
         wholeDegrees(a.startAngle) + QStringLiteral("°–") +
         wholeDegrees(std::min(a.startAngle + a.durationAngle, 360.0)) + QStringLiteral("° · ") +
         numfmt::fixedQ(timeValue(units.timeUnit, ms), unitDecimals(units)) + QLatin1Char(' ') +
         timeUnitSuffix(units.timeUnit);
}

void _CircularLegend::refresh() {
  // The body has no layout of its own, so its height has to be set whenever the number of actions
  // may have changed.
  body_->setFixedHeight(LegendBody::heightFor(controller_.project().actions.size()));
  // At once: the overlays place the column by this height before any layout request is handled.
  column()->invalidate();
  updateGeometry();
  body_->update();
}

_SelectedActionCard::_SelectedActionCard(const AppController& controller, QWidget* parent)
    : _Card(parent, std::nullopt, &Tokens::accent),
      controller_(controller),
      body_(new SelectedBody(controller, this)) {
  column()->addWidget(body_);
  refresh();
}

QString _SelectedActionCard::hintText() {
  return QStringLiteral("未选中动作\n点击画布或左侧列表选择");
}

QString _SelectedActionCard::deltaLine(const Project& project, const Action& action) {
  QString line = QStringLiteral("Δ = ") +
                 tfmt(project.units, action.durationAngle / 360 * project.cycle.durationMs) +
                 QStringLiteral(" · 层 L") + QString::number(action.layer + 1);
  // The slot is named only when the layer has at least two; in a layer with one slot it would tell
  // nothing. Like the layer, it is shown counted from 1.
  if (project.slotsOf(action.layer) >= 2) {
    line += QStringLiteral(" · 槽 ") + QString::number(effectiveSlot(project, action) + 1);
  }
  return line + QStringLiteral(" · ") + action.stationId;
}

void _SelectedActionCard::refresh() {
  // Switches between the heights for the hint and for the details, which moves the card below up
  // or down.
  body_->setFixedHeight(SelectedBody::heightFor(controller_.selected()));
  column()->invalidate();
  updateGeometry();
  body_->update();
}

_SampleLine::_SampleLine(ColorRole color, bool dashed, bool arrow, bool glow, QWidget* parent)
    : QWidget(parent), color_(color), dashed_(dashed), arrow_(arrow), glow_(glow) {
  setFixedSize(48, 16);
}

void _SampleLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  _SamplePainter(toQColor(tok(this).*color_), dashed_, arrow_, glow_).paint(p, size());
}

_DepTypeLegend::_DepTypeLegend(QWidget* parent) : _Card(parent) {
  column()->addWidget(new TextLine(QStringLiteral("执行顺序 / 依赖类型"), 12, QFont::DemiBold,
                                   &Tokens::text, this));
  column()->addSpacing(8);
  struct Sample {
    ColorRole color;
    bool dashed, arrow, glow;
    const char* text;
  };
  const Sample samples[] = {
      {&Tokens::depFs, false, true, false, "FS 严格顺序（完成后启动）"},
      {&Tokens::depSs, true, true, false, "SS 并行重叠（可提前启动）"},
      {&Tokens::depFs, false, false, true, "关键路径（线条加粗光晕）"},
  };
  // The texts are UTF-8 literals, hence fromUtf8. The stretch of 1 gives the text all the width
  // that the fixed sample line leaves over.
  for (const Sample& s : samples) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    row->addWidget(new _SampleLine(s.color, s.dashed, s.arrow, s.glow, this));
    row->addWidget(
        new TextLine(QString::fromUtf8(s.text), 11, QFont::Normal, &Tokens::textSecondary, this),
        1);
    column()->addLayout(row);
  }
}

// --- Statistics button and edit tools
// -------------------------------------------------------------

_StatsButton::_StatsButton(AppController& controller, QWidget* parent) : QAbstractButton(parent) {
  // Set before the accessible name, which is read back from it.
  setText(QStringLiteral("节拍统计"));
  setAccessibleName(text());
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  // The lambda holds the controller by reference, so the controller must outlive the button.
  connect(this, &QAbstractButton::clicked, this,
          [this, &controller] { guarded(this, [&] { showCycleStatsDialog(this, controller); }); });
}

QSize _StatsButton::sizeHint() const {
  const double label = QFontMetricsF(shellFont(12, QFont::DemiBold)).horizontalAdvance(text());
  // 12 + 16 + 8 is the 36 at which paintEvent starts the label. A label of 60 makes the button 110
  // wide, and paintEvent gives the text 110 - 46 = 64, so it is not cut.
  return {12 + 16 + 8 + static_cast<int>(std::ceil(label)) + 14, 36};
}

void _StatsButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  const bool hot = underMouse() || isDown();
  paintBox(p, QRectF(rect()), render::atOpacity(t.card, 0.96),
           toQColor(hot ? t.accent : t.borderStrong), 10);
  paintWorkspaceGlyph(p, QRectF(12, (height() - 16) / 2.0, 16, 16), QStringLiteral("insights"),
                      toQColor(t.accent));
  drawLine(p, QRectF(36, 0, width() - 36 - 10, height()), text(), shellFont(12, QFont::DemiBold),
           toQColor(t.textSecondary));
}

_EditTools::_EditTools(AppController& controller, bool vertical, QWidget* parent)
    : QWidget(parent), controller_(controller), vertical_(vertical) {
  auto* box = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
  box->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  box->setSpacing(kGap);
  // Keeps the widget at its layout's size hint, the same size arrange() uses to place it.
  box->setSizeConstraint(QLayout::SetFixedSize);
  struct Tool {
    const char* label;
    const char* glyph;
    std::optional<ColorRole> fill;
  };
  // The position in this table is the index that run() switches on, so the two must be changed
  // together.
  const Tool tools[] = {
      {"添加", "add", &Tokens::success},           {"编辑", "edit_outlined", &Tokens::accent},
      {"复制", "content_copy", std::nullopt},      {"删除", "delete_outline", std::nullopt},
      {"层+", "arrow_upward", std::nullopt},       {"层−", "arrow_downward", std::nullopt},
      {"对齐", "format_align_left", std::nullopt},
  };
  for (const Tool& tool : tools) {
    auto* tile = new ToolTile(QString::fromUtf8(tool.label), QString::fromLatin1(tool.glyph),
                              tool.fill, this);
    // Taken before the tile is appended, so it is the tile's own position; captured by value,
    // since it changes with each turn of the loop.
    const int index = static_cast<int>(tiles_.size());
    connect(tile, &QAbstractButton::clicked, this,
            [this, index] { guarded(this, [&] { run(index); }); });
    tiles_.append(tile);
    box->addWidget(tile);
  }
}

// Compares the exact visible label and returns null when no tile has it.
QAbstractButton* _EditTools::tile(const QString& label) const {
  for (QAbstractButton* t : tiles_) {
    if (t->text() == label) return t;
  }
  return nullptr;
}

void _EditTools::run(int index) {
  // A copy of the id, so the string handed to deleteAction stays valid while the action it came
  // from is removed. Without a selection, the tools for deleting and changing the layer do
  // nothing.
  const std::optional<QString> id = controller_.selectedId();
  switch (index) {
    case 0:
      controller_.addAction(0);
      return;
    case 1:
      if (const Action* action = controller_.selected()) {
        // The editor works on the action as it stands now; the document may change under it.
        const Action shown = *action;
        showActionEditor(this, controller_, shown);
      }
      return;
    case 2:
      controller_.duplicateSelected();
      return;
    case 3:
      if (id) controller_.deleteAction(*id);
      return;
    case 4:
      if (id) controller_.changeLayer(*id, 1);
      return;
    case 5:
      if (id) controller_.changeLayer(*id, -1);
      return;
    // Index 6, the last tool in the table.
    default:
      controller_.alignPhase();
      return;
  }
}

void _EditTools::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  paintBox(p, QRectF(rect()), render::atOpacity(t.panel, 0.96), toQColor(t.borderStrong),
           vertical_ ? 12 : 10);
}

// --- Previews
// -------------------------------------------------------------------------------------

PreviewCard::PreviewCard(AppController& controller, ViewMode target, QWidget* parent)
    : _Card(parent, kWidth), controller_(controller), target_(target) {
  // `target` is the view the card pictures and also the one a click switches to.
  const bool bar = target == ViewMode::bar;
  setCursor(Qt::PointingHandCursor);
  setToolTip(bar ? QStringLiteral("切换到条形视图") : QStringLiteral("切换到圆周视图"));
  column()->addWidget(
      new PreviewHeader(bar ? QStringLiteral("bar_chart") : QStringLiteral("donut_large"),
                        bar ? QStringLiteral("条形预览") : QStringLiteral("圆周预览"), this));
  column()->addSpacing(6);
  column()->addWidget(new MiniPicture(
      controller, target,
      bar ? _BarPreviewCard::kPictureHeight : _CircularPreviewCard::kPictureHeight, this));
}

void PreviewCard::mousePressEvent(QMouseEvent* event) {
  // Accepting the left press makes this widget the receiver of the matching release. Presses of
  // other buttons are passed on to the parent.
  event->setAccepted(event->button() == Qt::LeftButton);
}

void PreviewCard::mouseReleaseEvent(QMouseEvent* event) {
  // As with a button, letting go outside the card cancels the click.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  guarded(this, [&] { controller_.setViewMode(target_); });
}

// --- The overlays
// ---------------------------------------------------------------------------------

CanvasOverlays::CanvasOverlays(AppController& controller, int leftInset, int rightInset, bool flagA,
                               bool flagB, QWidget* area)
    : QObject(area),
      controller_(controller),
      area_(area),
      leftInset_(leftInset),
      rightInset_(rightInset),
      flags_{flagA, flagB} {
  // Created in stacking order: later ones lie on top.
  title_ = new _Title(area);
  title_->setObjectName(QStringLiteral("overlayTitle"));

  legendColumn_ = new QScrollArea(area);
  legendColumn_->setObjectName(QStringLiteral("overlayLegend"));
  legendColumn_->setFrameShape(QFrame::NoFrame);
  // The cards' container then follows the column's width; its height is left to scrolling.
  legendColumn_->setWidgetResizable(true);
  legendColumn_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Clears the background of the scroll area and of the cards' container, so the canvas shows in
  // the gaps between the cards.
  legendColumn_->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* cards = new QWidget;
  auto* column = new QVBoxLayout(cards);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kCardGap);
  legend_ = new _CircularLegend(controller, cards);
  selected_ = new _SelectedActionCard(controller, cards);
  depLegend_ = new _DepTypeLegend(cards);
  for (QWidget* card : {static_cast<QWidget*>(legend_), static_cast<QWidget*>(selected_),
                        static_cast<QWidget*>(depLegend_)}) {
    // Pointer events pass through the cards to what lies behind them, so wheel steps over a card
    // still reach the scroll area when it takes the pointer.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(card);
  }
  // Keeps the cards at their own heights at the top when the container is taller than they are.
  column->addStretch(1);
  // The container was created without a parent; the scroll area owns it from here on.
  legendColumn_->setWidget(cards);

  stats_ = new _StatsButton(controller, area);
  stats_->setObjectName(QStringLiteral("overlayStats"));
  barTools_ = new _EditTools(controller, false, area);
  barTools_->setObjectName(QStringLiteral("overlayBarTools"));
  barPreview_ = new _BarPreviewCard(controller, area);
  barPreview_->setObjectName(QStringLiteral("overlayBarPreview"));
  circularPreview_ = new _CircularPreviewCard(controller, area);
  circularPreview_->setObjectName(QStringLiteral("overlayCircularPreview"));
  circularTools_ = new _EditTools(controller, true, area);
  circularTools_->setObjectName(QStringLiteral("overlayCircularTools"));

  // The overlays are not in a layout of the area, so its resize events are what moves them; see
  // eventFilter.
  area->installEventFilter(this);
  connect(&controller, &AppController::changed, this, [this] { refresh(); });
  // Needs every element to exist, since it updates and places them all.
  refresh();
}

QList<QWidget*> CanvasOverlays::elements() const {
  // In the order of creation, which is also the stacking order from the bottom up.
  return {title_, legendColumn_, stats_, barTools_, barPreview_, circularPreview_, circularTools_};
}

void CanvasOverlays::setInsets(int leftInset, int rightInset) {
  // Unchanged insets cause no new placement, so this may be called freely.
  if (leftInset == leftInset_ && rightInset == rightInset_) return;
  leftInset_ = leftInset;
  rightInset_ = rightInset;
  arrange();
}

void CanvasOverlays::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  arrange();
}

void CanvasOverlays::refresh() {
  // The mode and the card heights come first, because arrange() at the end reads the title's
  // height and the cards' size hints.
  title_->setMode(controller_.project().viewState.mode);
  legend_->refresh();
  selected_->refresh();
  // The tools and previews have no refresh of their own; a repaint is enough for them, as they
  // read the controller or the tokens when they paint.
  for (QWidget* w : elements()) w->update();
  arrange();
}

void CanvasOverlays::arrange() {
  // All positions are in the area's own coordinates, as the elements are its children.
  const int w = area_->width(), h = area_->height();
  const int left = leftInset_ + kMargin, right = rightInset_ + kMargin;
  const ViewMode mode = controller_.project().viewState.mode;
  const bool bar = mode == ViewMode::bar, circular = mode == ViewMode::circular;
  const auto place = [](QWidget* widget, bool visible, const QRect& geometry = {}) {
    // Placed before it is shown, so that it does not appear at its old position first. A hidden
    // element keeps its last geometry.
    if (visible) widget->setGeometry(geometry);
    widget->setVisible(visible);
  };

  // Insets wider than the area give 0 instead of a negative width: 500 px with margins of 300 and
  // 260 on the sides would be -60.
  const int titleWidth = std::max(0, w - left - right);
  place(title_, shown_, QRect(left, kTop, titleWidth, title_->heightForWidth(titleWidth)));

  const bool legend = shown_ && circular && w >= kLegendMin.width() && h >= kLegendMin.height();
  if (legend) {
    const int content = legendColumn_->widget()->sizeHint().height();
    // With a height of 600 the room is 600 - 70 - 12 = 518. Cards of 400 get a column of 400 that
    // lets the pointer through; cards of 900 get one of 518 that scrolls.
    const int room = std::max(0, h - kBelowTitle - kTop);
    // The column covers only its cards, and takes the pointer only when it has to scroll: the
    // canvas keeps the clicks beside and on them otherwise.
    legendColumn_->setAttribute(Qt::WA_TransparentForMouseEvents, content <= room);
    place(legendColumn_, true, QRect(left, kBelowTitle, kLegendWidth, std::min(content, room)));
  } else {
    place(legendColumn_, false);
  }

  const bool tools = shown_ && bar && w >= kBarToolsMinWidth;
  const QSize toolsSize = barTools_->sizeHint();
  // Computed even when the bar tools are hidden, because the statistics button is placed from it
  // too.
  const int toolsTop = h - kTop - toolsSize.height();
  place(barTools_, tools, QRect(QPoint(left, toolsTop), toolsSize));
  const QSize statsSize = stats_->sizeHint();
  // Shown only together with the bar tools, as it stands on top of them. With a height of 600,
  // tools 48 high and a button 36 high, the tools start at 540 and the button at 540 - 8 - 36 =
  // 496.
  place(stats_, tools && w >= kStatsMin.width() && h >= kStatsMin.height(),
        QRect(QPoint(left, toolsTop - kStatsGap - statsSize.height()), statsSize));

  const bool preview =
      shown_ && mode != ViewMode::flow && w >= kPreviewMin.width() && h >= kPreviewMin.height();
  for (PreviewCard* card :
       {static_cast<PreviewCard*>(barPreview_), static_cast<PreviewCard*>(circularPreview_)}) {
    // The preview shows the other view: the circular one over the bar view and back.
    const bool other = card->target() != mode;
    const QSize size = card->sizeHint();
    // Both cards are anchored at the bottom right corner. They can share the place because at most
    // one of them is visible.
    place(card, preview && other,
          QRect(QPoint(w - right - PreviewCard::kWidth, h - kTop - size.height()),
                QSize(PreviewCard::kWidth, size.height())));
  }

  const QSize verticalSize = circularTools_->sizeHint();
  // Unlike the other tools, these have no minimum size of the area as a condition.
  place(circularTools_, shown_ && circular,
        QRect(QPoint(w - right - verticalSize.width(), kBelowTitle), verticalSize));
}

bool CanvasOverlays::eventFilter(QObject* watched, QEvent* event) {
  // The area already has its new size when the event arrives. The event is not consumed, so the
  // area handles its resize as usual.
  if (watched == area_ && event->type() == QEvent::Resize) arrange();
  return QObject::eventFilter(watched, event);
}

}  // namespace ui

// The home screen, see home_view.h.
#include "ui/shell/home_view.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/kit/hscroll_area.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_logo.h"
#include "ui/shell/command_buttons.h"
#include "ui/shell/shell_prompts.h"
#include "ui/shell/shell_widgets.h"
#include "update/update_service.h"

namespace ui {

// Builds the home screen and keeps its recent list in step with RecentStore. The HomeView
// constructor lays out header, module cards, open button and recent section in one scrolling
// column, then loads the list and the update mark, so the widgets they touch must exist first.
// Clicks leave through the functions in HomeCallbacks, run by call(), which hands them to guarded.
// Loading, removing and clearing all change recent_ and end in rebuildRows, which replaces the row
// widgets and switches between the note and the "清空" button. Cards, rows and note paint themselves
// from the current tokens.
QString two(int n) {
  return n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
}

// Converts to local time before splitting, so the date can change along with the hour. Built digit
// by digit, the text does not depend on the locale: 01:05 UTC on 2026-03-07 reads "2026-03-07
// 09:05" on a machine at UTC+8.
QString recentTime(const QDateTime& at) {
  const QDateTime t = at.toLocalTime();
  const QDate d = t.date();
  const QTime h = t.time();
  return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') +
         two(d.day()) + QLatin1Char(' ') + two(h.hour()) + QLatin1Char(':') + two(h.minute());
}

namespace {

constexpr int kContentMaxWidth = 980;
const QString kEmptyRecentNote = QStringLiteral("还没有打开过文档。从上面选一个类型开始吧。");
// Row counting, height and placement in CardGrid all use this gap; they must agree, or the cards
// would not fit the height the layout reserves.
constexpr int kCardGap = 14;
constexpr int kSideMargin = 28;

// Measures with the same font it draws with, so a text too wide for the box ends in "…" instead of
// being cut through a letter.
void drawElided(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                const QColor& color) {
  p.setFont(font);
  p.setPen(color);
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
}

// The title in 15 bold followed, aligned at the bottom, by the subtitle in 11 faint text.
QWidget* sectionTitle(const QString& title, const QString& subtitle, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  h->addWidget(new TextLine(title, 15, QFont::Bold, &Tokens::text, row), 0, Qt::AlignBottom);
  auto* sub = new TextLine(subtitle, 11, QFont::Normal, &Tokens::textFaint, row);
  // The stretch gives the subtitle all the width left over, which keeps both texts together at the
  // left.
  h->addWidget(sub, 1, Qt::AlignBottom);
  return row;
}

// The cards in rows that wrap, kCardGap apart both ways.
class CardGrid : public QWidget {
 public:
  explicit CardGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the parent layout that the height depends on the width, so that it asks heightForWidth
    // when the window changes.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void add(ModuleCard* card) {
    cards_.append(card);
    // Another card can start a new row, so the layout has to ask for the size again. The card
    // itself gets its place in resizeEvent, not here.
    updateGeometry();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    // Rounds up to whole rows. Four cards at width 676 fit three to a row: (4 + 3 - 1) / 3 = 2
    // rows, and 2 * 118 + 14 = 250 high. Without cards the division gives 0, which is returned as
    // such because the gap term would make it negative.
    const int rows = (static_cast<int>(cards_.size()) + perRow(w) - 1) / perRow(w);
    return rows == 0 ? 0 : rows * ModuleCard::kSize.height() + (rows - 1) * kCardGap;
  }
  QSize sizeHint() const override {
    // Prefers three cards side by side: 3 * 216 + 2 * 14 = 676.
    const int w = 3 * ModuleCard::kSize.width() + 2 * kCardGap;
    return {w, heightForWidth(w)};
  }
  // One card wide and one row high: the real height comes from heightForWidth, so a narrow
  // window scrolls no further than the wrapped rows need.
  QSize minimumSizeHint() const override { return ModuleCard::kSize; }

 protected:
  // Places the cards by hand, as the grid has no layout of its own. It uses the same perRow as
  // heightForWidth, so the rows fill exactly the height promised there. With three to a row, card
  // 4 lands in column 1, row 1, at (230, 132).
  void resizeEvent(QResizeEvent*) override {
    const int n = perRow(width());
    for (int i = 0; i < cards_.size(); ++i) {
      const int col = i % n, row = i / n;
      cards_[i]->setGeometry(col * (ModuleCard::kSize.width() + kCardGap),
                             row * (ModuleCard::kSize.height() + kCardGap),
                             ModuleCard::kSize.width(), ModuleCard::kSize.height());
    }
  }

 private:
  static int perRow(int w) {
    // The last card of a row needs no gap after it, hence the gap added to the width: 676 gives
    // 690 / 230 = 3, while 675 gives 2. The lower bound of 1 keeps a very narrow grid from
    // dividing by zero in the callers.
    return std::max(1, (w + kCardGap) / (ModuleCard::kSize.width() + kCardGap));
  }
  QList<ModuleCard*> cards_;
};

// The full-width rounded box in place of an empty list.
class NoteBox : public QWidget {
 public:
  NoteBox(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    // The height does not follow the text: a long message wraps inside these 64 pixels, but the
    // box does not grow.
    setFixedHeight(64);
  }
  const QString& text() const { return text_; }
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(toQColor(t.border), 1));
    p.setBrush(toQColor(t.panel));
    // The half-pixel inset puts the centre of the one-pixel border in the middle of the outermost
    // pixels; on the edge itself, half of the line would be clipped and the rest blurred.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.setFont(shellFont(12.5));
    p.setPen(toQColor(t.textFaint));
    p.drawText(QRectF(rect()).adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextWordWrap, text_);
  }

 private:
  QString text_;
};

// The page's content: a column at most kContentMaxWidth wide, centred by its side margins.
class CentredColumn : public QWidget {
 protected:
  void resizeEvent(QResizeEvent* event) override {
    if (QLayout* l = layout()) {
      // At width 1200 each side gets (1200 - 980) / 2 = 110. Below 1036 the formula falls under
      // 28, and the fixed margin takes over while the content shrinks.
      const int side = std::max(kSideMargin, (width() - kContentMaxWidth) / 2);
      const QMargins m = l->contentsMargins();
      // Both sides are set to the same value, so comparing the left one is enough, and a resize
      // that leaves it unchanged costs no new layout pass.
      if (m.left() != side) {
        l->setContentsMargins(side, m.top(), side, m.bottom());
        l->activate();  // now, not with the next event: the first frame already shows it centred
      }
    }
    QWidget::resizeEvent(event);
  }
};

}  // namespace

// --- ModuleCard --------------------------------------------------------------------------------

ModuleCard::ModuleCard(const ZqvModule& module, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), module_(module), onTap_(std::move(onTap)) {
  // paintEvent uses fixed offsets and CardGrid places cards by kSize, so both rely on this size.
  setFixedSize(kSize);
  setAccessibleName(module.title);
  if (module.available) {
    setCursor(Qt::PointingHandCursor);
    // Only an available module can take the focus, so keyboard users skip the dimmed cards.
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint when the pointer enters or leaves; paintEvent reads underMouse() and would
    // otherwise keep a stale border.
    setAttribute(Qt::WA_Hover);
  }
}

void ModuleCard::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Applies to everything painted from here on, the badge included, so an unavailable card is
  // dimmed evenly.
  if (!module_.available) p.setOpacity(0.5);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  quint32 border = module_.available ? t.border : t.borderStrong;
  if (module_.available && (underMouse() || hasFocus())) border = t.accent;
  p.setPen(QPen(toQColor(border), 1));
  p.setBrush(toQColor(t.panel));
  p.drawRoundedRect(box, 14, 14);

  const QRectF tile(16, 16, 34, 34);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(module_.color, 0.16));
  p.drawRoundedRect(tile, 9, 9);
  // Centres the 19-pixel glyph in the 34-pixel tile: the tile's centre is (33, 33), so the glyph
  // starts at (23.5, 23.5).
  paintShellGlyph(p, QRectF(tile.center() - QPointF(9.5, 9.5), QSizeF(19, 19)), module_.icon,
                  toQColor(module_.color));

  if (!module_.available) {
    const QString badge = QStringLiteral("未开放");
    const QFont font = shellFont(10, QFont::DemiBold);
    // The pill is as wide as its text plus 7 pixels on each side, and grows leftwards from a fixed
    // distance of 14 to the right edge.
    const double w = QFontMetricsF(font).horizontalAdvance(badge) + 14;
    const QRectF pill(width() - 14 - w, 18, w, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.textFaint, 0.18));
    p.drawRoundedRect(pill, 10, 10);
    p.setFont(font);
    p.setPen(toQColor(t.textMuted));
    p.drawText(pill, Qt::AlignCenter, badge);
  }

  drawElided(p, QRectF(16, 66, width() - 32, 20), module_.title, shellFont(14, QFont::Bold),
             toQColor(t.text));
  drawElided(p, QRectF(16, 88, width() - 32, 16), module_.tagline, shellFont(10.5),
             toQColor(t.textFaint));
}

void ModuleCard::mouseReleaseEvent(QMouseEvent* event) {
  // The release goes to the widget that was pressed even if the pointer has left it, so the
  // position check lets the user cancel by dragging off the card.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      module_.available && onTap_) {
    onTap_();
  }
}

void ModuleCard::keyPressEvent(QKeyEvent* event) {
  if (module_.available && onTap_ &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
       event->key() == Qt::Key_Space)) {
    onTap_();
    return;
  }
  // Unhandled keys go to the base class, which ignores them so that they reach the parent.
  QWidget::keyPressEvent(event);
}

// --- RecentRow ---------------------------------------------------------------------------------

RecentRow::RecentRow(const RecentDoc& entry, std::function<void()> onOpen,
                     std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent),
      entry_(entry),
      module_(moduleById(entry.moduleId)),
      onOpen_(std::move(onOpen)) {
  setFixedHeight(56);
  setAttribute(Qt::WA_Hover);
  // Without a known module the row cannot be opened and gets no hand cursor, but its close button
  // still works, so such an entry can be removed.
  if (module_) setCursor(Qt::PointingHandCursor);
  auto* close = new GlyphButton(QStringLiteral("close"), QStringLiteral("从列表中移除"), 26, 14,
                                &Tokens::textFaint, this);
  close->setObjectName(QStringLiteral("removeRecent"));
  // The callback lives in the connection and goes away with the row. It may ask for this very row
  // to be removed, so the row has to survive until the click has been handled.
  connect(close, &QAbstractButton::clicked, this, [remove = std::move(onRemove)] {
    if (remove) remove();
  });
  // paintEvent takes the button's position from here to place the time beside it.
  close_ = close;
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 12, 0);
  h->addStretch(1);
  h->addWidget(close, 0, Qt::AlignVCenter);
}

void RecentRow::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(toQColor(t.border), 1));
  // Only a row that can be opened lights up under the pointer.
  p.setBrush(module_ && underMouse() ? withOpacity(t.accent, 0.06) : toQColor(t.panel));
  p.drawRoundedRect(box, 12, 12);

  const quint32 color = module_ ? module_->color : t.accent2;
  const QRectF tile(12, (height() - 32) / 2.0, 32, 32);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(color, 0.14));
  p.drawRoundedRect(tile, 8, 8);
  const QRectF glyph(tile.center() - QPointF(9, 9), QSizeF(18, 18));
  if (module_)
    paintShellGlyph(p, glyph, module_->icon, toQColor(color));
  else
    paintShellGlyph(p, glyph, QStringLiteral("description"), toQColor(color));

  const QString time = recentTime(entry_.at());
  const QFont small = shellFont(10.5);
  const double timeWidth = QFontMetricsF(small).horizontalAdvance(time);
  // The texts are laid out from both ends. In a row 600 wide the 26-pixel button starts at 562, so
  // the time ends at 550 and the name starts at 44 + 12 = 56; what lies between, less the time's
  // width and a gap of 16, is for name and path.
  const double timeRight = close_->geometry().left() - 12;
  const double textLeft = tile.right() + 12;
  // A very narrow row would give a negative width; it is held at 0.
  const double textWidth = std::max(0.0, timeRight - timeWidth - 16 - textLeft);
  drawElided(p, QRectF(textLeft, 9, textWidth, 20), entry_.name, shellFont(12.5, QFont::DemiBold),
             toQColor(t.text));
  const QString sub =
      (module_ ? module_->title : entry_.moduleId) + QStringLiteral(" · ") + entry_.path;
  drawElided(p, QRectF(textLeft, 30, textWidth, 16), sub, small, toQColor(t.textFaint));
  p.setFont(small);
  p.setPen(toQColor(t.textFaint));
  p.drawText(QRectF(timeRight - timeWidth, 0, timeWidth, height()),
             Qt::AlignRight | Qt::AlignVCenter, time);
}

void RecentRow::mouseReleaseEvent(QMouseEvent* event) {
  // The close button takes its own clicks; the rest of the row opens the document.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      module_ && onOpen_) {
    onOpen_();
  }
}

// --- HomeUpdateButton --------------------------------------------------------------------------

HomeUpdateButton::HomeUpdateButton(QWidget* parent)
    : GlyphButton(QStringLiteral("update"), QStringLiteral("检查更新"), 44, 22, &Tokens::textMuted,
                  parent) {
  setObjectName(QStringLiteral("homeUpdateButton"));
}

void HomeUpdateButton::setPendingVersion(const std::optional<QString>& version) {
  // The tag is the feed's: shown as its characters, never as markup (as on the toolbar).
  const QString tip = updateToolTip(version);
  // The mark can be refreshed any number of times; with tooltip and dot unchanged there is nothing
  // to repaint.
  if (tip == toolTip() && badge_ == version.has_value()) return;
  badge_ = version.has_value();
  setToolTip(tip);
  setAccessibleName(version ? QStringLiteral("发现新版本 v") + *version : QStringLiteral("检查更新"));
  update();
}

void HomeUpdateButton::paintEvent(QPaintEvent* event) {
  // The base class paints first, so the dot lies over the glyph.
  GlyphButton::paintEvent(event);
  if (!badge_) return;
  // As on the toolbar's update button: a dot on the glyph's top-left corner.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(toQColor(tok(this).danger));
  // Has to match the glyph size given to GlyphButton in the constructor. In the 44-pixel button
  // the corner is at (44 - 22) / 2 = 11, and the dot covers 9 to 18 both ways.
  const double glyph = 22;
  const QPointF corner((width() - glyph) / 2, (height() - glyph) / 2);
  p.drawEllipse(QRectF(corner - QPointF(2, 2), QSizeF(9, 9)));
}

// --- HomeView ----------------------------------------------------------------------------------

HomeView::HomeView(HomeCallbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("homeView"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The page paints its own background; the scroll area only moves the content.
  auto* scroll = verticalScrollArea(this);
  outer->addWidget(scroll);

  auto* content = new CentredColumn;
  scroll->setWidget(content);
  QWidget* column = content;
  auto* v = new QVBoxLayout(column);
  // The side margins are only a start: CentredColumn replaces them on resize and keeps the top and
  // bottom ones.
  v->setContentsMargins(kSideMargin, 32, kSideMargin, 40);
  v->setSpacing(0);

  // 1. Header.
  auto* header = new QHBoxLayout;
  header->setSpacing(14);
  header->addWidget(new AppLogo(46, column), 0, Qt::AlignVCenter);
  auto* brand = new QVBoxLayout;
  brand->setSpacing(2);
  auto* title =
      new TextLine(QStringLiteral("ZQV岚朴"), 24, QFont::ExtraBold, &Tokens::text, column);
  title->setLetterSpacing(1.2);
  brand->addWidget(title);
  brand->addWidget(new TextLine(QStringLiteral("工程总体绘策汇（Velquor） v") + kAppVersion, 11.5,
                                QFont::Normal, &Tokens::textFaint, column));
  header->addLayout(brand, 1);
  const struct {
    const char* glyph;
    QString tooltip;
    std::function<void()> HomeCallbacks::*callback;
  } buttons[] = {
      {"settings", QStringLiteral("软件设置"), &HomeCallbacks::onSettings},
      {"help_outline", QStringLiteral("帮助中心"), &HomeCallbacks::onHelp},
      {"update", QStringLiteral("检查更新"), &HomeCallbacks::onCheckUpdate},
  };
  for (const auto& b : buttons) {
    GlyphButton* button = nullptr;
    // This button is also kept in update_, because refreshUpdateMark changes it later.
    if (b.callback == &HomeCallbacks::onCheckUpdate) {
      button = update_ = new HomeUpdateButton(column);
    } else {
      button = new GlyphButton(QString::fromLatin1(b.glyph), b.tooltip, 44, 22, &Tokens::textMuted,
                               column);
    }
    // Copies the member pointer, since the table is gone by the time of a click. The lambda looks
    // the function up in callbacks_ only then.
    const auto callback = b.callback;
    connect(button, &QAbstractButton::clicked, this,
            [this, callback] { call(callbacks_.*callback); });
    header->addWidget(button, 0, Qt::AlignVCenter);
  }
  v->addLayout(header);
  v->addSpacing(34);

  // 2.-3. New document.
  v->addWidget(
      sectionTitle(QStringLiteral("新建文档"), QStringLiteral("选择要设计的文档类型"), column));
  v->addSpacing(14);
  auto* grid = new CardGrid(column);
  for (const ZqvModule& m : allModules()) {
    auto* card = new ModuleCard(
        m,
        [this, m] {
          call([this, m] {
            // The wrapper passed to call() is never empty, so the callback itself has to be tested
            // here.
            if (callbacks_.onStartModule) callbacks_.onStartModule(m);
          });
        },
        grid);
    grid->add(card);
  }
  cardGrid_ = grid;
  v->addWidget(grid);
  v->addSpacing(32);

  // 4.-5. Open.
  v->addWidget(sectionTitle(QStringLiteral("打开已有文档"),
                            QStringLiteral("支持 .seq.json / .arch.json（兼容旧版 .zqv.json）"),
                            column));
  v->addSpacing(14);
  auto* openRow = new QHBoxLayout;
  openRow->setSpacing(16);
  auto* open = new FilledButton(QStringLiteral("folder_open"), QStringLiteral("打开文档…"),
                                &Tokens::accent2, QSize(148, 46), column);
  open->setObjectName(QStringLiteral("openDocument"));
  connect(open, &QAbstractButton::clicked, this, [this] { call(callbacks_.onOpenDocument); });
  openRow->addWidget(open);
  openRow->addWidget(
      new TextLine(QStringLiteral("先选择文档类型，再在文件选择器中找到要打开的文件。"), 11.5,
                   QFont::Normal, &Tokens::textFaint, column),
      1, Qt::AlignVCenter);
  v->addLayout(openRow);
  v->addSpacing(32);

  // 6.-7. Recent.
  auto* recentHeader = new QHBoxLayout;
  recentHeader->setContentsMargins(0, 0, 0, 0);
  recentHeader->addWidget(
      sectionTitle(QStringLiteral("最近打开"), QStringLiteral("点按继续上次的设计"), column), 1,
      Qt::AlignBottom);
  clear_ = new PlainTextButton(QStringLiteral("清空"), 12, &Tokens::textFaint, column);
  clear_->setObjectName(QStringLiteral("clearRecent"));
  connect(clear_, &QAbstractButton::clicked, this, [this] { _clearRecent(); });
  recentHeader->addWidget(clear_, 0, Qt::AlignBottom);
  v->addLayout(recentHeader);
  v->addSpacing(12);
  emptyNote_ = new NoteBox(kEmptyRecentNote, column);
  emptyNote_->setObjectName(QStringLiteral("recentEmpty"));
  v->addWidget(emptyNote_);
  rowsLayout_ = new QVBoxLayout;
  rowsLayout_->setSpacing(8);
  v->addLayout(rowsLayout_);
  // Takes up the spare height, so that a short list does not spread the sections down the page.
  v->addStretch(1);

  // Needs emptyNote_, rowsLayout_ and clear_, and the next call needs update_, so both come last.
  _loadRecent();
  refreshUpdateMark();
}

void HomeView::refreshUpdateMark() {
  // Without a callback the button is treated as having no pending version and shows no dot.
  update_->setPendingVersion(callbacks_.pendingUpdateVersion ? callbacks_.pendingUpdateVersion()
                                                             : std::nullopt);
}

void HomeView::call(const std::function<void()>& f) {
  // Stops an empty std::function here; calling one would throw std::bad_function_call.
  if (f) guarded(this, f);
}

void HomeView::_loadRecent() {
  QString problem;
  recent_ = RecentStore::load(&problem);
  // The cast holds because the constructor stores a NoteBox here; the header cannot name that
  // type, which is local to this file. The text is set on every load, so a message from an earlier
  // load gives way to the normal note.
  static_cast<NoteBox*>(emptyNote_)->setText(problem.isEmpty() ? kEmptyRecentNote : problem);
  rebuildRows();
}

void HomeView::_removeRecent(const RecentDoc& entry) {
  // The path is copied first: the entry may live in the row that the rebuild deletes.
  const QString path = entry.path;
  RecentStore::remove(path);
  // Edits the list in memory instead of loading it again, and drops every entry with this path.
  recent_.removeIf([&path](const RecentDoc& d) { return d.path == path; });
  rebuildRows();
}

void HomeView::_clearRecent() {
  RecentStore::clear();
  recent_.clear();
  rebuildRows();
}

void HomeView::rebuildRows() {
  // The QPointer is null for a row that has already been destroyed, for example along with its
  // parent.
  for (const QPointer<RecentRow>& row : rows_) {
    if (row) row->deleteLater();
  }
  rows_.clear();
  // deleteLater: a row may be asking for its own removal from inside its button's click.
  for (QLayoutItem* item = nullptr; (item = rowsLayout_->takeAt(0)) != nullptr;) {
    // The old rows live on until the event loop runs, so they are hidden now; otherwise they would
    // stay visible among the new ones.
    if (QWidget* w = item->widget()) w->hide();
    // Frees only the layout's item; the row widget belongs to its parent and goes through
    // deleteLater above.
    delete item;
  }
  for (const RecentDoc& entry : recent_) {
    auto* row = new RecentRow(
        entry,
        [this, entry] {
          // The entry is captured by value, so the action does not depend on recent_, which may be
          // changed or emptied while it runs.
          call([this, entry] {
            const ZqvModule* m = moduleById(entry.moduleId);
            if (m && callbacks_.onOpenRecent) callbacks_.onOpenRecent(*m, entry);
          });
        },
        [this, entry] { call([this, entry] { _removeRecent(entry); }); },
        emptyNote_->parentWidget());
    rowsLayout_->addWidget(row);
    rows_.append(row);
  }
  // Exactly one of the two is visible: the note for an empty list, "清空" for any other.
  emptyNote_->setVisible(recent_.isEmpty());
  clear_->setVisible(!recent_.isEmpty());
}

QList<ModuleCard*> HomeView::cards() const {
  // Relies on the cards being created with the grid as their direct parent.
  return cardGrid_->findChildren<ModuleCard*>(Qt::FindDirectChildrenOnly);
}

// Returns the rows of the latest rebuild, in list order; those still waiting for deletion have
// already left rows_.
QList<RecentRow*> HomeView::rows() const {
  QList<RecentRow*> out;
  for (const QPointer<RecentRow>& row : rows_) {
    if (row) out.append(row);
  }
  return out;
}

QWidget* HomeView::clearButton() const { return clear_; }

void HomeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), toQColor(tok(this).background));
}

}  // namespace ui

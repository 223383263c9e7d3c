// The station dialog and the colour popup, see station_dialog.h.
#include "ui/timing/station_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "state/app_controller.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/hscroll_area.h"
#include "ui/kit/theme.h"

namespace ui {

// One station: swatch, id badge, name field and the move and delete buttons. It is known by its
// station's id, so a moved station takes its row, and what was typed, along.
class StationDialog::Row : public QWidget {
 public:
  // The constructor wires each control to a StationDialog method and keeps no copy of the station,
  // only its id. Colour and button states are not set here; syncRows() fills them in through
  // present() once the row has its place in the list.
  Row(StationDialog* dialog, const Station& initial, QWidget* parent)
      : QWidget(parent), dialog_(dialog), id_(initial.id) {
    const Tokens& t = tok(this);
    setObjectName(QStringLiteral("stationRow"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#stationRow { background: %1; border: 1px solid %2;"
                                 " border-radius: 10px; }")
                      .arg(cssColor(t.card), cssColor(t.border)));
    auto* r = new QHBoxLayout(this);
    r->setContentsMargins(10, 8, 8, 8);
    r->setSpacing(10);

    swatch_ = new QPushButton(this);
    swatch_->setObjectName(QStringLiteral("colorSwatch"));
    swatch_->setFixedSize(30, 30);
    swatch_->setAutoDefault(false);
    swatch_->setCursor(Qt::PointingHandCursor);
    swatch_->setToolTip(QStringLiteral("选择颜色"));
    // The station is looked up only after the popup has returned a colour, so copyWith() starts
    // from the current entry in the working list, including a name typed earlier. Without a choice
    // nothing changes.
    connect(swatch_, &QPushButton::clicked, this, [this] {
      guarded(dialog_, [&] {
        if (const auto color = dialogHost().colorMenu(swatch_, paletteColors()))
          dialog_->changeStation(station().copyWith({.color = *color}));
      });
    });
    r->addWidget(swatch_);

    auto* badge = new QLabel(initial.id, this);
    badge->setObjectName(QStringLiteral("idBadge"));
    badge->setFont(pixelFont(11, QFont::DemiBold));
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumWidth(44);
    badge->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3;"
                       " border-radius: 6px; padding: 3px 7px; }")
            .arg(cssColor(t.textSecondary), cssColor(t.dialog), cssColor(t.borderStrong)));
    r->addWidget(badge);

    _name = new QLineEdit(initial.name, this);
    _name->setObjectName(QStringLiteral("nameField"));
    _name->setFont(pixelFont(12.5));
    _name->setPlaceholderText(QStringLiteral("工位名称"));
    // textEdited fires for typing but not for setText(), so only the user's own edits reach the
    // working list.
    connect(_name, &QLineEdit::textEdited, this, [this](const QString& text) {
      guarded(dialog_, [&] {
        // A blank name keeps the last one the station had.
        const QString trimmed = text.trimmed();
        // Each keystroke is written to the list, trimmed. With "Press" stored, typing "Press 2 "
        // stores "Press 2", and clearing the field then leaves "Press 2" in the list while the
        // field stays empty, because present() does not write the name back.
        const Station s = station();
        dialog_->changeStation(s.copyWith({.name = trimmed.isEmpty() ? s.name : trimmed}));
      });
    });
    r->addWidget(_name, 1);

    up_ = iconButton(QStringLiteral("arrow_upward"), QStringLiteral("上移"), t.textMuted, this);
    up_->setObjectName(QStringLiteral("upButton"));
    connect(up_, &QToolButton::clicked, this,
            [this] { guarded(dialog_, [&] { dialog_->moveStation(id_, -1); }); });
    r->addWidget(up_);
    down_ = iconButton(QStringLiteral("arrow_downward"), QStringLiteral("下移"), t.textMuted, this);
    down_->setObjectName(QStringLiteral("downButton"));
    connect(down_, &QToolButton::clicked, this,
            [this] { guarded(dialog_, [&] { dialog_->moveStation(id_, 1); }); });
    r->addWidget(down_);
    delete_ =
        iconButton(QStringLiteral("delete_outline"), QStringLiteral("删除工位"), t.danger, this);
    delete_->setObjectName(QStringLiteral("deleteButton"));
    connect(delete_, &QToolButton::clicked, this,
            [this] { guarded(dialog_, [&] { dialog_->deleteStation(id_); }); });
    r->addWidget(delete_);
  }

  const QString& id() const { return id_; }

  // Looks the station up in the dialog's list on each call and returns a copy, so callers must
  // pass a changed copy to changeStation(). An id that is no longer listed gives a default
  // Station.
  Station station() const {
    for (const Station& s : dialog_->_stations)
      if (s.id == id_) return s;
    return Station{};
  }

  // What follows the list: the colour and which buttons may act.
  void present(const Station& station, bool first, bool last, bool deletable) {
    // The optional starts empty, so the first call sets the style. Later calls with the same
    // colour skip the restyling, which matters because every keystroke in a name field ends up
    // here for all rows.
    if (shownColor_ != station.color) {
      shownColor_ = station.color;
      swatch_->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2;"
                                            " border-radius: 8px; }"
                                            "QPushButton:hover { border: 2px solid %3; }")
                                 .arg(cssColor(station.color), cssColor(tok(this).borderStrong),
                                      cssColor(tok(this).outline)));
    }
    // A single station is both first and last and not deletable, so all three buttons are disabled
    // then.
    up_->setEnabled(!first);
    down_->setEnabled(!last);
    delete_->setEnabled(deletable);
    delete_->setToolTip(deletable ? QStringLiteral("删除工位")
                                  : QStringLiteral("至少保留一个工位"));
  }

 private:
  StationDialog* dialog_;
  // The key that ties the row to its station. It is const because syncRows() matches rows by it.
  const QString id_;
  std::optional<quint32> shownColor_;
  QPushButton* swatch_;
  QLineEdit* _name;
  QToolButton* up_;
  QToolButton* down_;
  QToolButton* delete_;
};

StationDialog::StationDialog(QWidget* context, AppController& controller)
    : ScaledDialog(context, QStringLiteral("工位管理")),
      controller_(controller),
      _stations(controller.project().stations) {
  // Taken before any edit, so the set still holds the ids of stations deleted later in this
  // dialog; addStation() checks against it.
  for (const Station& s : _stations) openingIds_.insert(s.id);

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("stationContent"));
  content->setStyleSheet(formStyleSheet());
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(22, 18, 22, 16);
  column->setSpacing(12);

  column->addLayout(dialogHeader(
      content, QStringLiteral("factory_outlined"), QStringLiteral("工位管理"),
      QStringLiteral("可增删工位、改名称与颜色、调整顺序；删除工位后其动作自动改挂到第一个工位")));

  auto* scroll = verticalScrollArea(content);
  scroll->setObjectName(QStringLiteral("stationScroll"));
  auto* list = new QWidget;
  rowsLayout_ = new QVBoxLayout(list);
  rowsLayout_->setContentsMargins(0, 0, 4, 0);
  rowsLayout_->setSpacing(8);
  // The stretch keeps the rows at the top. syncRows() inserts rows at indices 0 to n-1, so this
  // item stays behind them.
  rowsLayout_->addStretch(1);
  setTransparentContent(scroll, list);
  column->addWidget(scroll, 1);

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(10);
  auto* add = outlinedButton(QStringLiteral("添加工位"), QStringLiteral("add"), content);
  add->setObjectName(QStringLiteral("addButton"));
  connect(add, &QPushButton::clicked, this, [this] { guarded(this, [&] { addStation(); }); });
  bottom->addWidget(add);
  count_ = noteLabel(QString(), content, 11.5);
  count_->setObjectName(QStringLiteral("stationCount"));
  count_->setWordWrap(false);
  bottom->addWidget(count_);
  bottom->addStretch(1);
  const auto [cancel, ok] = cancelConfirmButtons(this, content, QStringLiteral("确定"),
                                                 QStringLiteral("okButton"), [this] { confirm(); });
  bottom->addWidget(cancel);
  bottom->addWidget(ok);
  column->addLayout(bottom);

  setContent(content, kDesignWidth, kDesignHeight);
  // Must come last: syncRows() needs rowsLayout_ to place the rows and count_ to show their
  // number.
  syncRows();
}

// Returns null for a position outside the list, negative ones included.
QWidget* StationDialog::row(qsizetype i) const {
  return i >= 0 && i < rows_.size() ? rows_[i] : nullptr;
}

// Builds the wanted row order from the station list, reusing the row with the same id and creating
// one where none exists. The layout changes only if that order differs from rows_; colours, button
// states and the count are refreshed either way. Every edit of the list has to end here.
void StationDialog::syncRows() {
  QList<Row*> ordered;
  for (const Station& s : _stations) {
    Row* found = nullptr;
    for (Row* r : rows_)
      if (r->id() == s.id) found = r;
    ordered.append(found ? found : new Row(this, s, rowsLayout_->parentWidget()));
  }
  // A rename or a new colour keeps the order: the layout is left alone while the user types.
  if (ordered != rows_) {
    // All old rows leave the layout first, so the indices used below count from an empty front.
    // Moving B up in A, B, C takes out all three and inserts B, A, C at 0, 1, 2. Taking a widget
    // out of a layout neither deletes nor hides it, so typed text survives.
    for (Row* r : rows_) {
      rowsLayout_->removeWidget(r);
      if (!ordered.contains(r)) {
        // Its own delete button may still be handling the click.
        r->hide();
        // Deletion waits for the event loop, and hiding the row first makes it disappear at once.
        r->deleteLater();
      }
    }
    rows_ = ordered;
    for (qsizetype i = 0; i < rows_.size(); ++i) {
      rowsLayout_->insertWidget(int(i), rows_[i]);
      rows_[i]->setVisible(true);
    }
  }
  const qsizetype n = _stations.size();
  // rows_ holds one row per station in the same order by now, so one index serves both lists.
  for (qsizetype i = 0; i < n; ++i) rows_[i]->present(_stations[i], i == 0, i == n - 1, n > 1);
  count_->setText(QStringLiteral("共 ") + QString::number(n) + QStringLiteral(" 个工位"));
}

void StationDialog::changeStation(const Station& station) {
  for (Station& s : _stations)
    if (s.id == station.id) s = station;
  syncRows();
}

void StationDialog::addStation() {
  const qsizetype n = _stations.size();
  const auto taken = [this](const QString& id) {
    if (openingIds_.contains(id)) return true;
    for (const Station& s : _stations)
      if (s.id == id) return true;
    return false;
  };
  // The search starts at the new count. If the document opened with ST1 to ST3 and ST3 was
  // deleted, n is 2 and k starts at 3; ST3 is still in openingIds_, so the new id is ST4.
  qsizetype k = n + 1;
  while (taken(QStringLiteral("ST") + QString::number(k))) ++k;
  // The label takes its number from the count, not from the id. The colour index wraps around the
  // palette, which must not be empty. The order given here is provisional, since confirm() numbers
  // the list again.
  _stations.append(Station{QStringLiteral("ST") + QString::number(k),
                           QStringLiteral("工位 ") + QString::number(n + 1), n,
                           paletteColors()[n % paletteColors().size()]});
  syncRows();
}

// Exchanges the station with the one delta places away; the buttons pass -1 or 1. A larger delta
// would swap two entries rather than shift those between them. A move past either end, or an
// unknown id, changes nothing.
void StationDialog::moveStation(const QString& id, int delta) {
  for (qsizetype i = 0; i < _stations.size(); ++i) {
    if (_stations[i].id != id) continue;
    const qsizetype j = i + delta;
    if (j < 0 || j >= _stations.size()) return;
    _stations.swapItemsAt(i, j);
    syncRows();
    return;
  }
}

// The id may be a reference to the id_ of the row being removed. It stays valid throughout because
// syncRows() only schedules that row's deletion.
void StationDialog::deleteStation(const QString& id) {
  if (_stations.size() <= 1) return;  // the list is never emptied here
  _stations.removeIf([&](const Station& s) { return s.id == id; });
  syncRows();
}

// Renumbers order from the list positions, because moves and deletions leave the stored values
// untouched. Three stations always leave with 0, 1 and 2, whatever they held before. The
// controller gets the list before the dialog closes.
void StationDialog::confirm() {
  QList<Station> list;
  for (qsizetype i = 0; i < _stations.size(); ++i) list.append(_stations[i].copyWith({.order = i}));
  controller_.setStations(list, QStringLiteral("工位已更新（") + QString::number(list.size()) +
                                    QStringLiteral(" 个）"));
  accept();
}

// --- Colour popup ------------------------------------------------------------------------------

ColorMenu::ColorMenu(QWidget* parent, const QList<quint32>& colors) : QMenu(parent) {
  const Tokens& t = tok(this);
  setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3;"
                               " padding: 4px 0; }"
                               "QMenu::item { height: 36px; padding: 0 22px 0 8px; }"
                               "QMenu::item:selected { background: %4; }"
                               "QMenu::icon { padding-left: 10px; }")
                    .arg(cssColor(t.dialog), cssColor(t.text), cssColor(t.borderStrong),
                         cssColor(t.selectedRow)));
  setFont(pixelFont(12));
  const qreal dpr = qGuiApp->devicePixelRatio();
  for (const quint32 color : colors) {
    // The pixmap has 16 × 16 logical pixels, so at a ratio of 2 it holds 32 × 32 device pixels
    // while the drawing below keeps its coordinates.
    QPixmap swatch(QSize(16, 16) * dpr);
    swatch.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents, so the corners outside the rounded square must be
    // cleared.
    swatch.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the pixmap is copied into the icon.
      QPainter p(&swatch);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(toQColor(t.borderStrong), 1));
      p.setBrush(toQColor(color));
      p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 4, 4);
    }
    QAction* action = addAction(QIcon(swatch), colorHexUpper(color));
    // The colour travels as the action's data, so the handler below need not parse the item's
    // text.
    action->setData(color);
    action->setIconVisibleInMenu(true);
  }
  // A dismissed menu triggers no action, so value_ stays empty.
  connect(this, &QMenu::triggered, this, [this](QAction* a) {
    if (a->data().isValid()) value_ = a->data().toUInt();
  });
}

}  // namespace ui

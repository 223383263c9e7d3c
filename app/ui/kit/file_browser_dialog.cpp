// The program's own file chooser, see file_browser_dialog.h.
#include "ui/kit/file_browser_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <exception>

#include "persistence/storage.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/theme.h"
#include "util/app_error.h"

namespace ui {

namespace {}  // namespace

// Builds the widgets from top to bottom, then settles the folder and fills the list. The order is
// binding: buildChips() reads roots_, and list() writes to pathLabel_, list_, errorLabel_ and
// listStack_, so it can run only once they all exist. Afterwards the chips, the up button and a
// tapped folder go through goTo(), which changes _dir and lists again, while a tapped file only
// fills the name field. The button and Enter both lead to confirm(), which joins folder and name
// into result_.
FileBrowserDialog::FileBrowserDialog(QWidget* context, bool save, const QString& suffix,
                                     const PickFileOptions& options)
    : ScaledDialog(context, fileBrowserTitle(save, suffix)),
      save_(save),
      suffix_(suffix),
      places_(systemPlaces()),
      roots_(fileRoots()) {
  const Tokens& t = tok(this);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("fileBrowserContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(22, 18, 22, 16);
  column->setSpacing(10);
  column->addWidget(dialogTitleLabel(fileBrowserTitle(save, suffix), content));

  auto* pathRow = new QHBoxLayout;
  pathRow->setSpacing(8);
  pathLabel_ = new QLabel(content);
  pathLabel_->setObjectName(QStringLiteral("pathLabel"));
  pathLabel_->setFont(pixelFont(11));
  pathLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long path must not widen the dialog; it is cut at the box's edge.
  pathLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  pathLabel_->setStyleSheet(
      QStringLiteral("QLabel { background: %1; color: %2;"
                     " border: 1px solid %3; border-radius: 6px;"
                     " padding: 6px 8px; }")
          .arg(cssColor(t.card), cssColor(t.textSecondary), cssColor(t.border)));
  pathRow->addWidget(pathLabel_, 1);
  auto* up = textButton(QStringLiteral("上一级"), content);
  up->setObjectName(QStringLiteral("upButton"));
  connect(up, &QPushButton::clicked, this, [this] { guarded(this, [this] { goUp(); }); });
  pathRow->addWidget(up);
  column->addLayout(pathRow);

  column->addWidget(buildChips());

  // Two pages share one place: the entries, or the reason why the folder could not be read. list()
  // picks the page on each listing.
  listStack_ = new QStackedWidget(content);
  list_ = new QListWidget(listStack_);
  list_->setObjectName(QStringLiteral("entryList"));
  list_->setFont(pixelFont(11));
  list_->setIconSize(QSize(16, 16));
  // All rows have one icon size and one font, so the view may measure a single row for all of
  // them, which keeps large folders quick.
  list_->setUniformItemSizes(true);
  // A click acts at once and the choice lives in the name field, so a selected row would be a
  // second, possibly differing, answer.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setStyleSheet(
      QStringLiteral("QListWidget { background: %1; color: %2;"
                     " border: 1px solid %3; border-radius: 8px; padding: 4px; }"
                     "QListWidget::item { padding: 3px 4px; border-radius: 4px; }"
                     "QListWidget::item:hover { background: %4; }")
          .arg(cssColor(t.card), cssColor(t.text), cssColor(t.border), cssColor(t.selectedRow)));
  // A tap that opens a folder clears the list, so it runs after the view has finished with the
  // click that caused it.
  connect(
      list_, &QListWidget::clicked, this,
      [this](const QModelIndex& index) {
        // Only the row number is passed on. It equals the index in entries_, because list() adds
        // one item per entry in the same order.
        const int row = index.row();
        guarded(this, [this, row] { tapEntry(row); });
      },
      Qt::QueuedConnection);
  errorLabel_ = new QLabel(listStack_);
  errorLabel_->setObjectName(QStringLiteral("errorText"));
  errorLabel_->setAlignment(Qt::AlignCenter);
  errorLabel_->setWordWrap(true);
  errorLabel_->setFont(pixelFont(12));
  errorLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(t.danger)));
  listStack_->addWidget(list_);
  listStack_->addWidget(errorLabel_);
  column->addWidget(listStack_, 1);

  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(10);
  auto* nameLabel = new QLabel(QStringLiteral("文件名（") + suffix + QStringLiteral("）"), content);
  nameLabel->setObjectName(QStringLiteral("nameLabel"));
  nameLabel->setFont(pixelFont(12));
  nameRow->addWidget(nameLabel);
  _name = new QLineEdit(content);
  _name->setObjectName(QStringLiteral("nameField"));
  _name->setFont(pixelFont(12));
  _name->setPlaceholderText(QStringLiteral("名称") + suffix);
  // Set once here; moving to another folder leaves the name alone, so a typed name survives the
  // search for a place to put it.
  _name->setText(initialName(options.defaultName, options.initialPath, suffix));
  nameRow->addWidget(_name, 1);
  // Enter in the name field confirms, as the button does: the user who types a name expects it.
  connect(_name, &QLineEdit::returnPressed, this, [this] { guarded(this, [this] { confirm(); }); });
  column->addLayout(nameRow);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  auto* cancel = textButton(QStringLiteral("取消"), content);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  // Closes without touching result_ or the remembered folder.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* ok = filledButton(save ? QStringLiteral("保存") : QStringLiteral("打开"), content);
  ok->setObjectName(QStringLiteral("confirmButton"));
  connect(ok, &QPushButton::clicked, this, [this] { guarded(this, [this] { confirm(); }); });
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  column->addLayout(buttons);

  setContent(content, kDesignWidth, kDesignHeight);

  // Settled before the first paint, so the dialog never shows without a folder and a confirm
  // can never produce a path without one.
  _dir = startFolder(options.initialPath, Storage::instance().appDir, places_);
  // startFolder() has already normalised the path, so the listing is called directly and not
  // through goTo().
  list();
  _name->setFocus();
}

// Builds the row of shortcuts: the desktop first, then one chip per root. The row lies in a scroll
// area because a machine with many drives has more chips than the dialog's width can hold.
QWidget* FileBrowserDialog::buildChips() {
  const Tokens& t = tok(this);
  const QString chipStyle =
      QStringLiteral(
          "QPushButton { background: %1; color: %2; border: 1px solid %3;"
          " border-radius: 13px; padding: 4px 12px; }"
          "QPushButton:hover { border-color: %4; }")
          .arg(cssColor(t.card), cssColor(t.textSecondary), cssColor(t.border), cssColor(t.accent));
  auto* strip = new QWidget;
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  const auto chip = [&](const QString& text, const QString& name) {
    auto* b = new QPushButton(text, strip);
    b->setObjectName(name);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could then
    // press a chip and change the folder.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(pixelFont(11));
    b->setFixedHeight(26);  // the rounded ends need the full height of every chip
    b->setStyleSheet(chipStyle);
    row->addWidget(b);
    return b;
  };
  QPushButton* desktop = chip(QStringLiteral("桌面"), QStringLiteral("desktopChip"));
  desktop->setIcon(glyphIcon(QStringLiteral("desktop_windows"), toQColor(t.textSecondary), 14));
  connect(desktop, &QPushButton::clicked, this,
          [this] { guarded(this, [this] { goToDesktop(); }); });
  for (const QString& root : roots_) {
    // The label shows the system's separators, such as "C:\", while the click handler keeps the
    // root as fileRoots() gave it, "C:/".
    QPushButton* b = chip(QDir::toNativeSeparators(root), QStringLiteral("rootChip"));
    // `root` is captured by value, since the loop's reference is gone by the time the chip is
    // clicked.
    connect(b, &QPushButton::clicked, this,
            [this, root] { guarded(this, [this, root] { goTo(root); }); });
  }
  row->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("chipStrip"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(strip);
  // The strip grows to the full width when the chips fit, and the trailing stretch keeps them to
  // the left; when they don't fit, it scrolls sideways.
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Measured after the chips were added, since the strip's size hint comes from them.
  scroll->setFixedHeight(strip->sizeHint().height() + 10);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                     " { background: transparent; }"));
  return scroll;
}

// The folder is not checked first. If it cannot be read, _dir still moves there and list() shows
// the reason, so the path label matches the message and the up button leads out again.
void FileBrowserDialog::goTo(const QString& dir) {
  _dir = QDir::cleanPath(dir);
  list();
}

void FileBrowserDialog::goUp() {
  const QString parent = parentFolder(_dir);
  if (parent == _dir) return;  // a root: nothing above it
  goTo(parent);
}

void FileBrowserDialog::goToDesktop() {
  // The candidates are tested anew at each click, so a desktop folder that has come or gone since
  // opening is noticed. With none found the view stays where it is.
  if (const auto desktop = findDesktop(places_.desktopCandidates)) goTo(*desktop);
}

void FileBrowserDialog::tapEntry(qsizetype index) {
  // The click arrives queued, so the list may have been refilled with fewer rows in the meantime.
  if (index < 0 || index >= entries_.size()) return;
  // This must be a copy: goTo() reaches list(), which replaces entries_, and a reference into it
  // would then point to a destroyed entry.
  const FolderEntry entry = entries_[index];
  if (entry.isFolder) {
    goTo(entry.path);
  } else {
    // A tap on a file does not close the dialog; the name can still be changed before confirm()
    // reads it.
    _name->setText(entry.name);
  }
}

// Turns the field's text into the final path. Each early return leaves the dialog open with
// nothing stored, so a blank name or a declined replacement lets the user carry on.
void FileBrowserDialog::confirm() {
  const QString name = _ensureSuffix(_name->text(), suffix_, save_);
  if (name.isEmpty()) return;
  // A whole path typed into the field names the file itself, not a name inside the shown folder.
  const bool whole = QDir::isAbsolutePath(name);
  // With "/home/u" shown and ".png" requested, "a" gives "/home/u/a.png", while "/tmp/b" gives
  // "/tmp/b.png" and ignores the shown folder.
  const QString path = whole ? QDir::toNativeSeparators(QDir::cleanPath(name)) : joinPath(_dir, name);
  // An export would silently replace the old file; a document keeps it as its backup instead.
  if (asksBeforeReplacing(save_, suffix_, path) && !dialogHost().confirmOverwrite(this, path))
    return;
  // Reached only by a confirmed choice, so browsing and cancelling leave the memory as it was. For
  // a whole typed path the file's own folder is remembered, not the one on show.
  writeLastDir(Storage::instance().appDir,
               whole ? QFileInfo(QDir::cleanPath(name)).absolutePath() : _dir);
  // Stored before accept(), which ends the dialog, so whoever waits for it finds the path in
  // place.
  result_ = path;
  accept();
}

// Brings everything on show in line with _dir: path label, entries_, error_, the rows and the
// visible page. Anything that changes _dir must call this afterwards, or a tap would act on the
// former folder's entries.
void FileBrowserDialog::list() {
  const Tokens& t = tok(this);
  pathLabel_->setText(QDir::toNativeSeparators(_dir));
  // The label is cut off at its edge, so the tooltip carries the whole path.
  pathLabel_->setToolTip(pathLabel_->text());
  FolderListing listing = listFolder(_dir, suffix_);
  entries_ = std::move(listing.entries);
  error_ = std::move(listing.error);
  list_->clear();
  const QIcon folder = glyphIcon(QStringLiteral("folder"), toQColor(t.accent), 16);
  const QIcon file = glyphIcon(QStringLiteral("description"), toQColor(t.textMuted), 16);
  for (const FolderEntry& e : entries_)
    new QListWidgetItem(e.isFolder ? folder : file, e.name, list_);
  // On an error entries_ is empty, and the bare list would look like an empty folder.
  if (error_) {
    errorLabel_->setText(*error_);
    listStack_->setCurrentWidget(errorLabel_);
  } else {
    // Needed after a failed listing too, or the old message would stay in front of the new
    // entries.
    listStack_->setCurrentWidget(list_);
  }
}

}  // namespace ui

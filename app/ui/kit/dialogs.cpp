// Dialog scaling, the common frame and shared widgets, the small dialogs, the lane-slot menu and
// the real dialog host, see dialogs.h.
#include "ui/kit/dialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "state/app_controller.h"
#include "ui/ai/ai_dialog.h"
#include "ui/arch/layer_color_dialog.h"
#include "ui/kit/file_browser_dialog.h"
#include "ui/kit/focus_return.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/outside_click.h"
#include "ui/kit/theme.h"
#include "ui/shell/command_buttons.h"
#include "ui/shell/help_dialog.h"
#include "ui/shell/software_settings_dialog.h"
#include "ui/timing/action_editor_dialog.h"
#include "ui/timing/cycle_stats_dialog.h"
#include "ui/timing/dependency_editor_dialog.h"
#include "ui/timing/phase_zone_dialog.h"
#include "ui/timing/settings_dialog.h"
#include "ui/timing/station_dialog.h"
#include "ui/update/update_dialog.h"

namespace ui {

namespace {

// A null context gives a null parent, so a dialog opened without one is simply a top-level window
// with no owner.
QWidget* windowOf(QWidget* context) { return context ? context->window() : nullptr; }

// Runs a dialog modally. The dialog lives on the heap with the window as its parent, so a window
// closed while the dialog waits takes the dialog with it instead of leaving a dangling object.
// A click outside the dialog closes it without a result, as "取消" and Escape do, unless the
// dialog keeps its own rule (`closesOutside` false).
template <typename Dialog, typename Result>
std::optional<Result> runModal(Dialog* dialog,
                               const std::function<std::optional<Result>(Dialog&)>& read,
                               bool closesOutside = true) {
  // exec() runs a nested event loop in which the parent window can be destroyed together with this
  // dialog. The guard turns null in that case, which is the one way to tell before the pointer is
  // used again.
  QPointer<Dialog> guard(dialog);
  // Made first, so that it hands the keyboard back once the dialog is gone.
  const FocusReturn focusBack(dialog->parentWidget(), dialog->parentWidget());
  // The outside-click object is scoped to the exec() call: it watches while the dialog waits and
  // is gone before the result is read.
  if (closesOutside) {
    const DismissOnOutsideClick outside(dialog);
    dialog->exec();
  } else {
    dialog->exec();
  }
  // A dialog that went down with its window counts as cancelled. It is already deleted here, so
  // neither reading nor deleting may follow.
  if (!guard) return std::nullopt;
  // The result is copied out before the delete, because it lives in the dialog. `focusBack` was
  // declared earlier and is destroyed after this body ends, so the focus returns when the dialog
  // no longer exists.
  std::optional<Result> result = read(*dialog);
  delete dialog;
  return result;
}

// Lays the content of a box-less dialog out and fixes its size to what the content needs.
QVBoxLayout* dialogColumn(QDialog* dialog) {
  // Passing the dialog to the constructor installs the layout on it, so this can be called once
  // per dialog. Widgets added to the column later become the dialog's children.
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 14);
  column->setSpacing(14);
  // The dialog follows its content's size hint and cannot be resized by hand; when a child grows,
  // as the text field of the text dialog does, the dialog grows with it.
  column->setSizeConstraint(QLayout::SetFixedSize);
  return column;
}

// The row comes back without a parent and the caller must add it to a layout, which then owns it
// and adopts buttons made without a parent. The leading stretch pushes the buttons to the right,
// in list order, so the confirming button goes last.
QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  for (QPushButton* b : buttons) row->addWidget(b);
  return row;
}

// The scaled box: the child is laid out at its design size inside a graphics scene and the view
// enlarges the whole scene, so texts, borders and icons grow together.
class ScaledBox : public QGraphicsView {
 public:
  // Takes the child over: the scene's proxy owns it, the scene belongs to this view, so deleting
  // the view deletes the content. A 400 x 300 child at scale 1.5 is still laid out at 400 x 300
  // while the view measures 600 x 450.
  ScaledBox(QWidget* child, int width, int height, double scale) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
    setBackgroundBrush(Qt::NoBrush);
    setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; }"));
    auto* scene = new QGraphicsScene(this);
    // A scene accepts only a top-level widget, so the child has to lose its parent before
    // addWidget().
    child->setParent(nullptr);
    child->setFixedSize(width, height);
    // In the scene the child is a window of its own and would take the application background.
    QPalette p = child->palette();
    p.setColor(QPalette::Window, toQColor(tok(child).dialog));
    child->setPalette(p);
    child->setAutoFillBackground(true);
    scene->addWidget(child);
    // A fixed scene rectangle keeps the view on the design area; left to itself the scene would
    // grow with whatever its items cover and shift the picture.
    scene->setSceneRect(0, 0, width, height);
    setScene(scene);
    setTransform(QTransform::fromScale(scale, scale));
    // The view's size is rounded to whole pixels and can differ from the scaled scene by a
    // fraction. The top-left alignment below keeps that remainder at the right and bottom edge
    // instead of centring the content.
    setFixedSize(qRound(width * scale), qRound(height * scale));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
};

// One row of the document-type dialog: the tinted tile with the module's icon, its title and the
// line with its suffix.
class ModuleRow : public QWidget {
 public:
  ModuleRow(const ZqvModule& module, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), module_(module), onTap_(std::move(onTap)) {
    setFixedSize(400, 48);
    // Makes Qt repaint the row when the pointer enters or leaves; paintEvent asks underMouse() and
    // would otherwise show an outdated highlight.
    setAttribute(Qt::WA_Hover);
    if (module_.available) setCursor(Qt::PointingHandCursor);
    setToolTip(module_.tagline);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to everything painted after it, so an unavailable module has its tile,
    // icon and both text lines dimmed alike.
    p.setOpacity(module_.available ? 1.0 : 0.5);
    if (module_.available && underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(toQColor(t.card));
      p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    // With the fixed row height of 48 the tile starts at y = (48 - 30) / 2 = 9.
    const QRectF tile(8, (height() - 30) / 2.0, 30, 30);
    QColor tint = toQColor(module_.color);
    // Multiplied with the colour's own alpha, not set outright, so a module colour that is already
    // translucent stays proportionally lighter.
    tint.setAlphaF(tint.alphaF() * 0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(tile, 8, 8);
    // The 17 px icon is centred by stepping back half its size: the tile's centre is x = 23, so
    // the icon starts at 14.5.
    const QRectF icon(tile.center().x() - 8.5, tile.center().y() - 8.5, 17, 17);
    paintGlyph(p, icon, module_.icon, toQColor(module_.color));

    // QRectF::right() is x plus width, without the one-pixel offset of QRect: 8 + 30 + 12 puts the
    // text at 50 and leaves 400 - 50 - 8 = 342 for it.
    const double textLeft = tile.right() + 12;
    p.setFont(pixelFont(12.5, QFont::DemiBold));
    p.setPen(toQColor(t.text));
    p.drawText(QRectF(textLeft, 6, width() - textLeft - 8, 20), Qt::AlignLeft | Qt::AlignVCenter,
               module_.title);
    p.setFont(pixelFont(10.5));
    p.setPen(toQColor(t.textFaint));
    p.drawText(QRectF(textLeft, 25, width() - textLeft - 8, 16), Qt::AlignLeft | Qt::AlignVCenter,
               documentTypeLine(module_));
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    // An unavailable module's row takes the tap and does nothing: the dialog stays open.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        module_.available && onTap_) {
      // The callback accepts the dialog, which ends its exec() loop. Under runModal the dialog and
      // this row are deleted only after this handler has returned, so nothing here runs on a
      // deleted row.
      onTap_();
    }
  }

 private:
  // A copy, so the row does not depend on the list it was built from.
  ZqvModule module_;
  std::function<void()> onTap_;
};

// The question before an export replaces an existing file.
class OverwriteDialog : public QDialog {
 public:
  // Keeps no result of its own: the two buttons set the QDialog result code and confirmOverwrite
  // reads it. Neither button is a default, so Enter in the dialog does not overwrite a file by
  // itself.
  OverwriteDialog(QWidget* context, const QString& path) : QDialog(windowOf(context)) {
    styleDialog(this);
    const QString title = QStringLiteral("文件已存在，是否覆盖？");
    setWindowTitle(title);
    auto* column = dialogColumn(this);
    column->addWidget(dialogTitleLabel(title, this));
    auto* text = new QLabel(QDir::toNativeSeparators(path), this);
    text->setObjectName(QStringLiteral("overwritePath"));
    text->setWordWrap(true);
    // A long path may widen the dialog up to this limit; past it the label wraps where the text
    // offers a break.
    text->setMaximumWidth(520);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    auto* cancel = textButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* replace = filledButton(QStringLiteral("覆盖"), this);
    replace->setObjectName(QStringLiteral("confirmButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(replace, &QPushButton::clicked, this, &QDialog::accept);
    column->addLayout(buttonRow({cancel, replace}));
  }
};

// The one-line prompt: a labelled field and "取消" / "确定".
class TextPromptDialog : public QDialog {
 public:
  // The widgets are created without a parent; adding them to the column, or their row to it, makes
  // them children of the dialog.
  TextPromptDialog(QWidget* context, const QString& title, const QString& label,
                   const QString& initial)
      : QDialog(windowOf(context)) {
    styleDialog(this);
    setWindowTitle(title);
    QVBoxLayout* column = dialogColumn(this);
    column->addWidget(dialogTitleLabel(title));
    auto* caption = new QLabel(label);
    caption->setFont(pixelFont(12));
    column->addWidget(caption);
    field_ = new QLineEdit(initial);
    field_->setMinimumWidth(280);
    // With the initial text selected, typing replaces it at once.
    field_->selectAll();
    column->addWidget(field_);
    QPushButton* cancel = textButton(QStringLiteral("取消"));
    QPushButton* ok = filledButton(QStringLiteral("确定"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The text is stored before accept(), and on this path alone. An empty field therefore yields
    // an empty string, whereas cancelling yields no value, and callers can tell the two apart.
    connect(ok, &QPushButton::clicked, this, [this] {
      result_ = field_->text();
      accept();
    });
    // The buttons have autoDefault switched off, so the dialog has no default button for Enter to
    // press; the field has to forward the key to "确定" itself.
    connect(field_, &QLineEdit::returnPressed, ok, &QPushButton::click);
    column->addLayout(buttonRow({cancel, ok}));
    field_->setFocus();
  }
  std::optional<QString> result() const { return result_; }

 private:
  QLineEdit* field_;
  // Stays empty until "确定" is pressed, which is how cancelling, Escape and a click outside all
  // read as no answer.
  std::optional<QString> result_;
};

// A plain popup of text entries, each 48 high.
class PopupMenu : public QMenu {
 public:
  // The chosen value is recorded by the triggered handler while exec() runs, and popupMenu reads
  // it afterwards. Closing the menu without a choice leaves it empty.
  PopupMenu(QWidget* parent, const QList<MenuEntry>& entries) : QMenu(parent) {
    setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 24px; }"));
    for (const MenuEntry& entry : entries) {
      QAction* action = addAction(entry.text);
      // A disabled entry stays visible but cannot be triggered, so its value can never become the
      // answer.
      action->setEnabled(entry.enabled);
      // Copied into the lambda, because the handler must not rely on the caller's list.
      const QString value = entry.value;
      connect(action, &QAction::triggered, this, [this, value] { value_ = value; });
    }
  }
  std::optional<QString> value() const { return value_; }

 private:
  std::optional<QString> value_;
};

// The host has no fields: each call builds its dialog or menu, blocks until it is closed, copies
// the answer out and destroys it. One shared instance can thus serve nested calls, such as a
// dialog that opens another one.
class QtDialogHost : public DialogHost {
 public:
  void message(QWidget* context, const QString& title, const QString& message) override {
    // The bool only satisfies runModal's result type; there is nothing to report from a message,
    // so it is dropped.
    runModal<MessageDialog, bool>(new MessageDialog(context, title, message),
                                  [](MessageDialog&) { return std::optional<bool>(true); });
  }

  std::optional<QString> textEdit(QWidget* context, const QString& initial,
                                  const QString& title) override {
    return runModal<TextEditDialog, QString>(new TextEditDialog(context, initial, title),
                                             [](TextEditDialog& d) { return d.result(); });
  }

  std::optional<ZqvModule> documentType(QWidget* context) override {
    return runModal<DocumentTypeDialog, ZqvModule>(
        new DocumentTypeDialog(context), [](DocumentTypeDialog& d) { return d.result(); });
  }

  std::optional<QString> laneSlotMenu(QWidget* context, QPoint position,
                                      qint64 currentSlots) override {
    // Menus do not go through runModal but follow the same order: focus keeper first, then the
    // menu, then a check that it survived exec(), then read, then delete.
    const FocusReturn focusBack(context, windowOf(context));
    QPointer<LaneSlotMenu> menu = new LaneSlotMenu(windowOf(context), currentSlots);
    menu->exec(popupPosition(context, position));
    // The window that owns the menu may have been destroyed while it was open; that reads as no
    // choice.
    if (!menu) return std::nullopt;
    const std::optional<QString> value = menu->value();
    delete menu;
    return value;
  }

  std::optional<QString> pickFile(QWidget* context, bool save, const QString& suffix,
                                  const PickFileOptions& options) override {
    return runModal<FileBrowserDialog, QString>(
        new FileBrowserDialog(context, save, suffix, options),
        [](FileBrowserDialog& d) { return d.result(); });
  }

  bool confirmOverwrite(QWidget* context, const QString& path) override {
    return runModal<OverwriteDialog, bool>(
               new OverwriteDialog(context, path),
               [](OverwriteDialog& d) {
                 // Turns the result code into a definite yes or no. "取消", Escape and a click
                 // outside all end as not accepted, hence false.
                 return std::optional<bool>(d.result() == QDialog::Accepted);
               })
        .value_or(false);
  }

  bool confirm(QWidget* context, const Question& question) override {
    // The answer has two ways to be no: the reader returns false for a rejected dialog, and
    // value_or(false) covers a dialog destroyed with its window. Only a press on the confirming
    // button gives true.
    return runModal<QuestionDialog, bool>(
               new QuestionDialog(context, question),
               [](QuestionDialog& d) {
                 return std::optional<bool>(d.result() == QDialog::Accepted);
               })
        .value_or(false);
  }

  void documentDialog(QWidget* context, AppController& controller, DocumentDialog which) override {
    // These dialogs work on the controller they are given and hand nothing back, so the reader
    // returns a dummy. Running them as plain QDialog lets one reader serve all the cases; deleting
    // through the base pointer is fine since QObject's destructor is virtual.
    const auto closed = [](QDialog&) { return std::optional<bool>(true); };
    switch (which) {
      case DocumentDialog::settings:
        runModal<QDialog, bool>(new SettingsDialog(context, controller), closed);
        return;
      case DocumentDialog::stations:
        runModal<QDialog, bool>(new StationDialog(context, controller), closed);
        return;
      case DocumentDialog::phaseZones:
        runModal<QDialog, bool>(new PhaseZoneDialog(context, controller), closed);
        return;
      case DocumentDialog::cycleStats:
        // The colour tokens are taken from the context when the dialog is opened and passed in,
        // unlike the other cases, which get just the context and the controller.
        runModal<QDialog, bool>(new _CycleStatsDialog(tok(context), controller, context), closed);
        return;
    }
  }

  void actionDialog(QWidget* context, AppController& controller, const Action& action,
                    ActionDialog which) override {
    const auto closed = [](QDialog&) { return std::optional<bool>(true); };
    // Every value other than `edit` opens the dependency editor, so a new ActionDialog value needs
    // a branch of its own here.
    if (which == ActionDialog::edit) {
      runModal<QDialog, bool>(new ActionEditorDialog(context, controller, action), closed);
    } else {
      runModal<QDialog, bool>(new DependencyEditorDialog(context, controller, action), closed);
    }
  }

  std::optional<quint32> colorMenu(QWidget* anchor, const QList<quint32>& colors) override {
    // Parented to the real window: inside an enlarged dialog the anchor's own window is the
    // content box of a graphics scene.
    const FocusReturn focusBack(anchor, windowOf(anchor));
    QPointer<ColorMenu> menu = new ColorMenu(hostWindow(anchor), colors);
    // Opens 4 px below the anchor's bottom edge, aligned with its left side. Without an anchor the
    // mouse position is used.
    menu->exec(anchor ? globalPoint(anchor, QPoint(0, anchor->height() + 4)) : QCursor::pos());
    if (!menu) return std::nullopt;
    const std::optional<quint32> value = menu->value();
    delete menu;
    return value;
  }

  std::optional<QString> popupMenu(QWidget* context, QPoint position,
                                   const QList<MenuEntry>& entries) override {
    // Same order as laneSlotMenu, and likewise the position is in window coordinates, which
    // popupPosition converts.
    const FocusReturn focusBack(context, windowOf(context));
    QPointer<PopupMenu> menu = new PopupMenu(windowOf(context), entries);
    menu->exec(popupPosition(context, position));
    if (!menu) return std::nullopt;
    const std::optional<QString> value = menu->value();
    delete menu;
    return value;
  }

  std::optional<QString> textPrompt(QWidget* context, const QString& title, const QString& label,
                                    const QString& initial) override {
    // No value means the prompt was cancelled; an empty string means the user confirmed an empty
    // field.
    return runModal<TextPromptDialog, QString>(new TextPromptDialog(context, title, label, initial),
                                               [](TextPromptDialog& d) { return d.result(); });
  }

  void help(QWidget* context) override {
    runModal<HelpDialog, bool>(new HelpDialog(context),
                               [](HelpDialog&) { return std::optional<bool>(true); });
  }

  std::optional<quint32> layerColor(QWidget* context, const QList<quint32>& colors,
                                    quint32 current) override {
    return runModal<LayerColorDialog, quint32>(new LayerColorDialog(context, colors, current),
                                               [](LayerColorDialog& d) { return d.result(); });
  }

  void updateDialog(QWidget* context, AppController& controller, const UpdateInfo& info) override {
    // A click outside must not end an update half way: only its own buttons close it.
    runModal<QDialog, bool>(
        new UpdateDialog(context, controller, info),
        [](QDialog&) { return std::optional<bool>(true); }, false);
  }

  void aiGenerate(QWidget* context, AppController& controller) override {
    // Uses runModal's default, so unlike the update dialog this one also closes on a click
    // outside.
    runModal<QDialog, bool>(new AiGenerateDialog(context, controller),
                            [](QDialog&) { return std::optional<bool>(true); });
  }

  std::optional<QString> exportMenu(QWidget* anchor,
                                    const QList<ExportMenuEntry>& entries) override {
    const FocusReturn focusBack(anchor, windowOf(anchor));
    // Parented to the host window for the same reason as the colour menu: the anchor may sit
    // inside an enlarged dialog, where its own window is only the content box.
    QPointer<ExportMenu> menu = new ExportMenu(hostWindow(anchor), entries);
    menu->exec(anchor ? globalPoint(anchor, QPoint(0, anchor->height() + 4)) : QCursor::pos());
    if (!menu) return std::nullopt;
    const std::optional<QString> key = menu->key();
    delete menu;
    return key;
  }

  void softwareSettings(QWidget* context, AppController& controller,
                        const QUrl& feedRoot) override {
    runModal<QDialog, bool>(new SoftwareSettingsDialog(context, controller, feedRoot),
                            [](QDialog&) { return std::optional<bool>(true); });
  }
};

}  // namespace

// --- Scale -----------------------------------------------------------------------------------

double dialogScale(QSizeF windowSize) {
  const double w = windowSize.width(), h = windowSize.height();
  // Written as a negated comparison so that NaN is caught along with zero and negative sizes; a
  // window without a usable size gets the design scale.
  if (!(w > 0) || !(h > 0)) return 1.0;
  // The tighter dimension decides, so the dialog fits both ways. 2880 x 1620 gives 1.5, 2560 x
  // 1080 gives min(1.33, 1) = 1, 1280 x 720 gives 0.67 and is raised to 1, and 3840 x 2160 gives 2
  // and is held at 1.75.
  return std::clamp(std::min(w / 1920.0, h / 1080.0), 1.0, 1.75);
}

// Climbs from window to parent window until one has no parent, then measures that one. The size is
// in device-independent pixels, so the screen's own scaling is not counted a second time.
double dialogScale(const QWidget* context) {
  if (!context) return 1.0;
  // A dialog opened from another dialog grows with the main window, not with the dialog below.
  const QWidget* window = context->window();
  while (window->parentWidget()) window = window->parentWidget()->window();
  return dialogScale(QSizeF(window->size()));
}

// Takes over the child and returns a box without a parent, which the caller must adopt. Both
// branches produce a box of fixed size; the plain one measures exactly width x height.
QWidget* scaledDialogBox(const QWidget* context, QWidget* child, int width, int height) {
  const double scale = dialogScale(context);
  // Within a hair of 1 the plain box is sharper than a view drawing at 1.00001.
  if (scale > 1.0001) return new ScaledBox(child, width, height, scale);
  auto* box = new QWidget;
  box->setFixedSize(width, height);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  child->setParent(box);
  layout->addWidget(child);
  return box;
}

// The context is kept for setContent, which derives the scale from the context's window chain, not
// from this dialog.
ScaledDialog::ScaledDialog(QWidget* context, const QString& title)
    : QDialog(windowOf(context)), context_(context) {
  styleDialog(this);
  setWindowTitle(title);
}

// To be called once, as a widget accepts a single layout. The scale is worked out at this moment,
// so resizing the main window while the dialog is open does not change it.
void ScaledDialog::setContent(QWidget* content, int designWidth, int designHeight) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Ties the dialog to the box's fixed size, so the enlarged box determines how big the dialog is.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  QWidget* box = scaledDialogBox(context_, content, designWidth, designHeight);
  box->setParent(this);
  layout->addWidget(box);
}

// --- Shared widgets ---------------------------------------------------------------------------

QString cssColor(quint32 argb, double opacity) {
  // The alpha is written on the 0 to 255 scale and the opacity multiplies the colour's own alpha:
  // an opaque colour at 0.85 gives 255 * 0.85 = 216.75, written as 217.
  const QColor c = toQColor(argb);
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(qRound(c.alpha() * opacity));
}

QFont pixelFont(double px, QFont::Weight weight) {
  QFont font;
  font.setFamilies(appFontFamilies());
  // QFont takes pixel sizes as integers only, so whole sizes go this way and the rest take the
  // point-size route below.
  if (px == std::floor(px)) {
    font.setPixelSize(static_cast<int>(px));
  } else {
    // Half pixels (12.5, 10.5) exist only as point sizes.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A point is 1/72 inch, so 12.5 px at 96 dpi becomes 12.5 * 72 / 96 = 9.375 pt. With no screen
    // present 96 is assumed, which also avoids a null access.
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(px * 72.0 / dpi);
  }
  font.setWeight(weight);
  return font;
}

QLabel* dialogTitleLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("dialogTitle"));
  label->setFont(pixelFont(15, QFont::Bold));
  // The colour is written into the style sheet as a fixed value at creation; a label that already
  // exists does not follow a later change of the tokens.
  label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(parent).text)));
  return label;
}

QPushButton* textButton(const QString& text, QWidget* parent) {
  const Tokens& t = tok(parent);
  auto* button = new QPushButton(text, parent);
  // Inside a QDialog push buttons are auto-default, and Enter would then press one of them.
  // Switching it off means Enter does something only where a dialog asks for it, as MessageDialog
  // does with setDefault().
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(pixelFont(13, QFont::Medium));
  button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1;"
                                       " border: none; border-radius: 8px; padding: 7px 14px; }"
                                       "QPushButton:hover { background: %2; }")
                            .arg(cssColor(t.accent), cssColor(t.accent, 0.10)));
  return button;
}

QPushButton* filledButton(const QString& text, QWidget* parent) {
  const Tokens& t = tok(parent);
  auto* button = new QPushButton(text, parent);
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(pixelFont(13, QFont::DemiBold));
  button->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                     " border-radius: 8px; padding: 7px 18px; }"
                     "QPushButton:hover { background: %3; }")
          .arg(cssColor(t.accent), cssColor(t.onAccent), cssColor(t.accent, 0.85)));
  return button;
}

// --- Message ---------------------------------------------------------------------------------

MessageDialog::MessageDialog(QWidget* context, const QString& title, const QString& message)
    : QDialog(windowOf(context)) {
  styleDialog(this);
  setWindowTitle(title);
  auto* column = dialogColumn(this);
  column->addWidget(dialogTitleLabel(title, this));
  auto* text = new QLabel(message, this);
  text->setObjectName(QStringLiteral("messageText"));
  text->setFont(pixelFont(13));
  text->setWordWrap(true);
  // As wide as the longest line of the message, up to a width that still reads comfortably;
  // a word-wrapping label would otherwise pick a narrow column of its own.
  const QFontMetrics metrics(text->font());
  // Measured line by line because the message may hold line breaks, and only the widest line
  // matters for the label's width.
  int natural = 0;
  for (const QString& line : message.split(QLatin1Char('\n')))
    natural = std::max(natural, metrics.horizontalAdvance(line));
  // The 2 px spare keeps rounding from wrapping a line that just fits. A widest line of 200 px
  // gives a minimum of 202; one of 900 px gives 560 and wraps.
  text->setMinimumWidth(std::min(natural + 2, 560));
  text->setMaximumWidth(560);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(this).textSecondary)));
  column->addWidget(text);
  auto* ok = textButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  // Its one button is the default: Enter closes the message as Escape does.
  ok->setDefault(true);
  // Closing by the button and closing by Escape end in the same result code; the host does not
  // look at it.
  connect(ok, &QPushButton::clicked, this, &QDialog::reject);
  column->addLayout(buttonRow({ok}));
}

// --- Question --------------------------------------------------------------------------------

QuestionDialog::QuestionDialog(QWidget* context, const Question& question)
    : QDialog(windowOf(context)) {
  styleDialog(this);
  setWindowTitle(question.title);
  auto* column = dialogColumn(this);
  column->addWidget(dialogTitleLabel(question.title, this));
  auto* text = new QLabel(question.text, this);
  text->setObjectName(QStringLiteral("questionText"));
  text->setFont(pixelFont(13));
  text->setWordWrap(true);
  // The text is measured as a single line: 300 px gives a minimum width of 302, 700 px is held at
  // 480 and wraps.
  text->setMinimumWidth(
      std::min(QFontMetrics(text->font()).horizontalAdvance(question.text) + 2, 480));
  text->setMaximumWidth(480);
  text->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(this).textSecondary)));
  column->addWidget(text);
  auto* cancel = textButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  auto* confirm = filledButton(question.confirmLabel, this);
  confirm->setObjectName(QStringLiteral("confirmButton"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The only connection that accepts the dialog, so this button alone makes QtDialogHost::confirm
  // return true.
  connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
  column->addLayout(buttonRow({cancel, confirm}));
  // No default button: Enter must not throw work away.
}

// --- Text edit -------------------------------------------------------------------------------

TextEditDialog::TextEditDialog(QWidget* context, const QString& initial, const QString& title)
    : QDialog(windowOf(context)) {
  const Tokens& t = tok(this);
  styleDialog(this);
  setWindowTitle(title);
  auto* column = dialogColumn(this);
  column->addWidget(dialogTitleLabel(title, this));

  field_ = new QPlainTextEdit(this);
  field_->setObjectName(QStringLiteral("textField"));
  field_->setFixedWidth(380);
  field_->setFont(pixelFont(13));
  field_->setPlaceholderText(QStringLiteral("输入文字（可多行）"));
  // Tab moves on to the buttons instead of inserting a tab character, so the dialog can be used
  // from the keyboard although Enter starts a new line in the field.
  field_->setTabChangesFocus(true);
  field_->setStyleSheet(
      QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                     " border-radius: 8px; }"
                     "QPlainTextEdit:focus { border-color: %4; }")
          .arg(cssColor(t.card), cssColor(t.text), cssColor(t.border), cssColor(t.accent)));
  // fitHeight reads this margin back from the document, so it can be changed here alone.
  field_->document()->setDocumentMargin(7);
  // Set before textChanged is connected, so filling the field does not trigger a height update;
  // the explicit call below makes the first one.
  field_->setPlainText(initial);
  field_->moveCursor(QTextCursor::End);
  connect(field_, &QPlainTextEdit::textChanged, this, [this] { fitHeight(); });
  column->addWidget(field_);
  fitHeight();

  auto* cancel = textButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  auto* ok = filledButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, [this] {
    // Stored before accept() and only on this path, so an emptied field returns an empty string
    // while cancelling returns no value.
    result_ = field_->toPlainText();
    accept();
  });
  column->addLayout(buttonRow({cancel, ok}));
  field_->setFocus();
}

void TextEditDialog::fitHeight() {
  // The first one to four lines as the field lays them out (wrapped lines count, and a line of
  // Chinese in a fallback font is taller than one of Latin letters); longer text scrolls.
  QAbstractTextDocumentLayout* layout = field_->document()->documentLayout();
  double text = 0;
  int lines = 0;
  // Counts the lines of the whole text but adds up the heights of the first four only. Six lines
  // of 17 px give lines = 6 and text = 68; the count then decides on the scroll bar, the sum on
  // the height.
  for (QTextBlock b = field_->document()->firstBlock(); b.isValid(); b = b.next()) {
    layout->blockBoundingRect(b);  // lays the block out if it has not been yet
    const QTextLayout* blockLayout = b.layout();
    for (int i = 0; i < blockLayout->lineCount(); ++i, ++lines)
      if (lines < 4) text += blockLayout->lineAt(i).height();
  }
  // Before anything has been laid out there are no lines to measure; one line of the field's font
  // keeps it from collapsing.
  if (lines == 0) text = QFontMetricsF(field_->font()).lineSpacing();
  // The field counts its scroll range in lines of its own font, which would offer a scroll bar
  // for four lines that fit; it gets one only when there is more to see.
  field_->setVerticalScrollBarPolicy(lines > 4 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  field_->ensurePolished();  // the style sheet's border decides the frame width
  text += 2 * field_->document()->documentMargin();
  // Adds the frame on both sides and 2 px to spare: 68 px of text plus two margins of 7 is 82, and
  // with a frame 1 px wide the field becomes 82 + 2 + 2 = 86 high. The dialog's fixed-size layout
  // then follows.
  field_->setFixedHeight(static_cast<int>(std::ceil(text)) + 2 * field_->frameWidth() + 2);
}

void TextEditDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  fitHeight();  // the field has its final width only now, and with it the line breaks
}

// --- Document type ---------------------------------------------------------------------------

QString documentTypeLine(const ZqvModule& m) {
  return QStringLiteral("文档后缀 ") + m.extension +
         (m.available ? QString() : QStringLiteral(" · 未开放"));
}

DocumentTypeDialog::DocumentTypeDialog(QWidget* context, const QList<ZqvModule>& modules)
    : QDialog(windowOf(context)) {
  styleDialog(this);
  const QString title = QStringLiteral("打开文档");
  setWindowTitle(title);
  auto* column = dialogColumn(this);
  column->addWidget(dialogTitleLabel(title, this));
  auto* rows = new QVBoxLayout;
  rows->setSpacing(2);
  // The handler captures the module by value, so the stored result does not refer to the list
  // passed in. result_ is set before accept() and stays empty on every other way out.
  for (const ZqvModule& m : modules) {
    auto* row = new ModuleRow(
        m,
        [this, m] {
          result_ = m;
          accept();
        },
        this);
    row->setObjectName(QStringLiteral("moduleRow_") + m.id);
    rows->addWidget(row);
    // Kept in display order for row(); the pointers do not own the rows, which are children of the
    // dialog.
    rows_.append(row);
  }
  column->addLayout(rows);
  auto* cancel = textButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  column->addLayout(buttonRow({cancel}));
}

// An index outside the list gives null instead of reading past its end.
QWidget* DocumentTypeDialog::row(qsizetype i) const {
  return i >= 0 && i < rows_.size() ? rows_[i] : nullptr;
}

// --- Lane slots ------------------------------------------------------------------------------

const QString kLaneSlotMenuHeader = QStringLiteral("泳道槽位数（并列动作数）");

QList<LaneSlotItem> laneSlotMenuItems(qint64 currentSlots) {
  QList<LaneSlotItem> items;
  // Offers the counts 1 to 5. With currentSlots = 3 the third item is marked "✓", reads "3 槽（当前）"
  // and carries the value "3"; a lane with a count outside this range gets no mark at all.
  for (qint64 k = 1; k <= 5; ++k) {
    const bool current = k == currentSlots;
    items.append({current ? QStringLiteral("✓") : QString(),
                  QString::number(k) + QStringLiteral(" 槽") +
                      (current ? QStringLiteral("（当前）") : QString()),
                  QString::number(k)});
  }
  return items;
}

qint64 laneSlotsFromValue(const QString& value) {
  bool ok = false;
  const qint64 n = value.toLongLong(&ok);
  // Text that is not a whole number falls back to one slot: "3" gives 3, an empty string or "abc"
  // gives 1.
  return ok ? n : 1;
}

LaneSlotMenu::LaneSlotMenu(QWidget* context, qint64 currentSlots) : QMenu(context) {
  const Tokens& t = tok(this);
  // The header is shorter than the five rows; the disabled state is what tells them apart.
  setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3;"
                               " padding: 4px 0; }"
                               "QMenu::item { height: 48px; padding: 0 22px 0 6px; }"
                               "QMenu::item:selected { background: %4; }"
                               "QMenu::item:disabled { height: 34px; color: %5; }"
                               "QMenu::icon { padding-left: 10px; }")
                    .arg(cssColor(t.dialog), cssColor(t.text), cssColor(t.borderStrong),
                         cssColor(t.selectedRow), cssColor(t.textMuted)));
  // The header is an ordinary action that is disabled, so it cannot be chosen, and it carries no
  // data.
  QAction* header = addAction(kLaneSlotMenuHeader);
  header->setEnabled(false);
  header->setFont(pixelFont(11.5));

  // The mark column is the menu's icon column: "✓" drawn as a 12 px glyph, empty for the rest.
  const qreal dpr = qGuiApp->devicePixelRatio();
  // Allocated in device pixels, so the mark stays sharp: at a ratio of 2 the pixmap is 32 x 32.
  // Setting the ratio on it next lets the painter go on working in 16 x 16 logical units.
  QPixmap mark(QSize(16, 16) * dpr);
  mark.setDevicePixelRatio(dpr);
  // A new pixmap has undefined content, so it must be cleared before the glyph is drawn on it.
  mark.fill(Qt::transparent);
  {
    // The extra block ends the painter before the pixmap is used for an icon; a pixmap should not
    // be copied while it is still being painted.
    QPainter p(&mark);
    p.setFont(pixelFont(12));
    p.setPen(toQColor(t.accent));
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("✓"));
  }
  for (const LaneSlotItem& item : laneSlotMenuItems(currentSlots)) {
    QAction* action =
        item.mark.isEmpty() ? addAction(item.text) : addAction(QIcon(mark), item.text);
    action->setData(item.value);
    // Overrides the application-wide setting that can hide icons in menus; without the icon the
    // current count would lose its mark.
    action->setIconVisibleInMenu(true);
  }
  connect(this, &QMenu::triggered, this, [this](QAction* a) {
    // Only actions that were given a value count, so an entry without data, like the header,
    // leaves the result empty.
    if (a->data().isValid()) value_ = a->data().toString();
  });
}

QPoint popupPosition(const QWidget* context, QPoint windowPosition) {
  // The caller's point is in window coordinates whatever element opens the menu, so the menu
  // opens at that point of the window, for the shell's rows and the canvas alike.
  return context ? context->window()->mapToGlobal(windowPosition) : windowPosition;
}

DialogHost& qtDialogHost() {
  // Created on the first call and kept until the program ends, so the returned reference stays
  // valid for callers.
  static QtDialogHost host;
  return host;
}

// --- What the screens call -------------------------------------------------------------------

void showMessage(QWidget* context, const QString& title, const QString& message) {
  // This and the functions below go through dialogHost(), not through qtDialogHost() directly, so
  // the screens depend on the DialogHost interface alone.
  dialogHost().message(context, title, message);
}

std::optional<QString> showTextEditDialog(QWidget* context, const QString& initial,
                                          const QString& title) {
  return dialogHost().textEdit(context, initial, title);
}

std::optional<ZqvModule> showDocumentTypeDialog(QWidget* context) {
  std::optional<ZqvModule> chosen = dialogHost().documentType(context);
  // The Qt dialog's rows already refuse an unavailable module; the check is repeated here so that
  // the rule holds for any host's answer. Callers see it as a cancelled choice.
  if (chosen && !chosen->available) return std::nullopt;
  return chosen;
}

void showLaneSlotMenu(QWidget* context, AppController& controller, QPoint position, qint64 lane) {
  // The count is read once, when the menu opens; the document changes only after it closes.
  const qint64 current = controller.project().slotsOf(lane);
  const std::optional<QString> value = dialogHost().laneSlotMenu(context, position, current);
  // A menu closed without a choice leaves the document alone. Picking the count that is already
  // set still reaches setLaneSlots.
  if (!value) return;
  controller.setLaneSlots(lane, laneSlotsFromValue(*value));
}

std::optional<QString> pickFile(QWidget* context, bool save, const QString& suffix,
                                const PickFileOptions& options) {
  return dialogHost().pickFile(context, save, suffix, options);
}

bool askQuestion(QWidget* context, const Question& question) {
  // False covers both a refusal and a dialog that was closed without an answer, so callers should
  // go ahead only on true.
  return dialogHost().confirm(context, question);
}

void showSettingsDialog(QWidget* context, AppController& controller) {
  // With the Qt host this returns only once the dialog has been closed, as do the three functions
  // that follow.
  dialogHost().documentDialog(context, controller, DocumentDialog::settings);
}

void showStationDialog(QWidget* context, AppController& controller) {
  dialogHost().documentDialog(context, controller, DocumentDialog::stations);
}

void showPhaseZoneDialog(QWidget* context, AppController& controller) {
  dialogHost().documentDialog(context, controller, DocumentDialog::phaseZones);
}

void showCycleStatsDialog(QWidget* context, AppController& controller) {
  dialogHost().documentDialog(context, controller, DocumentDialog::cycleStats);
}

void showHelpDialog(QWidget* context) { dialogHost().help(context); }

void showActionEditor(QWidget* context, AppController& controller, const Action& action) {
  dialogHost().actionDialog(context, controller, action, ActionDialog::edit);
}

void showDependencyEditor(QWidget* context, AppController& controller, const Action& action) {
  dialogHost().actionDialog(context, controller, action, ActionDialog::addDependency);
}

}  // namespace ui

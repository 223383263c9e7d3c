// The main screen's workspace, see app_shell.h.
#include "ui/shell/app_shell.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "state/app_controller.h"
#include "ui/arch/arch_left_body.h"
#include "ui/arch/arch_right_body.h"
#include "ui/arch/arch_view.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/hscroll_area.h"
#include "ui/kit/theme.h"
#include "ui/shell/module_canvas.h"
#include "ui/shell/shell_prompts.h"
#include "ui/shell/software_settings_dialog.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/toolbar.h"
#include "ui/timing/canvas_overlays.h"
#include "ui/timing/lane_panel.h"
#include "ui/timing/property_panel.h"

namespace ui {

// Builds the workspace and keeps it in step with the controller. Each change notification runs
// _onChange, which makes a module's canvas and panel bodies the first time they are needed, shows
// those of the current module and refreshes the rest. Pointer and toolbar events on a side go
// through changePanel into that side's PanelState; a real change there leads to arrangePanels,
// which docks, floats or hides the panel and then has layoutCanvasArea place whatever lies over
// the canvas. Keys arrive in handleKey, which calls the command objects or the controller. The
// side panels must exist before the first _onChange, because it fills their bodies.
AppShell::AppShell(AppController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      commands_(controller, this),
      exports_(controller, this),
      updates_(controller, this) {
  setObjectName(QStringLiteral("appShell"));
  // The workspace takes the keyboard when it appears, so the shortcuts work without a click.
  setFocusPolicy(Qt::ClickFocus);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  ToolbarHooks hooks;
  hooks.onBrandCommand = [this](const QString& command) { commands_._handleBrandCommand(command); };
  hooks.onNew = [this] { commands_._newProject(); };
  hooks.onOpen = [this] { commands_._open(); };
  hooks.onSave = [this] { commands_._save(); };
  hooks.onToggleLeft = [this] { togglePanel(Side::left); };
  hooks.onToggleRight = [this] { togglePanel(Side::right); };
  hooks.onHelp = [this] { showHelpDialog(this); };
  commands_.commitOpenEdits = [this] { commitCanvasEdits(); };
  hooks.onExport = [this](QWidget* anchor) { exports_._exportMenu(anchor); };
  hooks.onUpdate = [this] { updates_._openUpdate(); };
  hooks.pendingUpdateVersion = [this]() -> std::optional<QString> {
    if (const auto& pending = updates_.pendingUpdate()) return pending->version;
    return std::nullopt;
  };
  commands_.setSoftwareSettings([this] { openSoftwareSettings(); });
  // A newer release found by either check marks the update button at once.
  updates_.setOnPendingChanged([this] {
    toolbar_->refresh();
    emit pendingUpdateChanged();
  });
  toolbar_ = new Toolbar(controller_, hooks, this);
  column->addWidget(toolbar_);

  middle_ = new QHBoxLayout;
  middle_->setContentsMargins(0, 0, 0, 0);
  middle_->setSpacing(0);
  canvasArea_ = new QWidget(this);
  canvasArea_->setObjectName(QStringLiteral("canvasArea"));
  // The row can resize the canvas area while the shell keeps its size, as when a panel docks, so
  // the area is watched itself.
  canvasArea_->installEventFilter(this);
  middle_->addWidget(canvasArea_, 1);
  column->addLayout(middle_, 1);

  statusBar_ = new StatusBar(controller_, this);
  column->addWidget(statusBar_);

  for (const Side side : {Side::left, Side::right}) {
    SideParts& s = parts(side);
    s.panel = new SidePanel(side, this);
    // The rail is a child of the canvas area because it lies over the canvas; the panel starts
    // under the shell and moves between the two parents in arrangePanels.
    s.rail = new PanelRail(side, canvasArea_);
    connect(s.panel, &SidePanel::pinTapped, this,
            [this, side] { changePanel(side, &PanelState::pinTapped); });
    connect(s.panel, &SidePanel::hideTapped, this,
            [this, side] { changePanel(side, &PanelState::hideTapped); });
    connect(s.panel, &SidePanel::pointerEntered, this, [this, side] {
      // A docked panel also reports the pointer, but only a floating one lets it change the state.
      if (panel(side)->floating()) changePanel(side, &PanelState::floatingEntered);
    });
    connect(s.panel, &SidePanel::pointerLeft, this, [this, side] {
      if (panel(side)->floating()) changePanel(side, &PanelState::floatingLeft);
    });
    connect(s.rail, &PanelRail::pointerEntered, this,
            [this, side] { changePanel(side, &PanelState::railEntered); });
    connect(s.rail, &PanelRail::tapped, this,
            [this, side] { changePanel(side, &PanelState::railTapped); });
  }

  leftPanel_ = new LanePanel(controller_, left_.panel);

  connect(&controller_, &AppController::changed, this,
          [this] { guarded(this, [this] { _onChange(); }); });
  _onChange();
  arrangePanels();
}

AppShell::~AppShell() {
  // While the whole shell still stands to hear the notification the commit sends.
  guarded(this, [this] { commitCanvasEdits(); });
}

// Does nothing until the architecture module has been shown: the lookup then gives null, and the
// cast of null is null.
void AppShell::commitCanvasEdits() {
  if (auto* view =
          qobject_cast<ArchView*>(canvases_.value(static_cast<int>(AppMode::architecture))))
    view->commitTextEdit();
}

bool AppShell::canvasEditing() const {
  auto* view = qobject_cast<ArchView*>(canvases_.value(static_cast<int>(AppMode::architecture)));
  return view && view->isEditing();
}

int AppShell::windowWidth() const { return window()->width(); }

int AppShell::_leftPanelWidth() const { return leftPanelWidth(windowWidth()); }

int AppShell::_rightPanelWidth() const { return rightPanelWidth(windowWidth()); }

bool AppShell::_leftRail() const { return left_.state.shown() == PanelState::Shown::rail; }

bool AppShell::_rightRail() const { return right_.state.shown() == PanelState::Shown::rail; }

// No canvas is ever made for home, so the lookup gives null there.
QWidget* AppShell::canvas() const {
  return canvases_.value(static_cast<int>(controller_.appMode()));
}

void AppShell::openSoftwareSettings() {
  showSoftwareSettings(this, controller_, updates_.feedRoot());
}

void AppShell::togglePanel(Side side) { changePanel(side, &PanelState::toolbarToggled); }

// The change is a pointer to a PanelState method, so every trigger shares this one path. The state
// is copied first and compared afterwards, so an event that alters nothing costs no new
// arrangement. Events that arrive while panels are being moved are dropped, or moving a panel
// under the pointer could start another arrangement inside the first.
void AppShell::changePanel(Side side, void (PanelState::*change)()) {
  if (arranging_) return;
  PanelState& state = parts(side).state;
  const PanelState before = state;
  (state.*change)();
  if (state != before) arrangePanels();
}

// Runs once from the constructor and then on every notification, so each step must bear repeating:
// parts are made only when absent, and the rest sets visibility, titles and contents again.
void AppShell::_onChange() {
  const AppMode mode = controller_.appMode();
  const bool arch = mode == AppMode::architecture;
  // Canvases are kept once made, so returning to a module shows the same widget again.
  if (mode != AppMode::home && !canvases_.contains(static_cast<int>(mode))) {
    QWidget* made = makeModuleCanvas(controller_, mode, canvasArea_);
    canvases_.insert(static_cast<int>(mode), made);
    // The rails already stand in the canvas area, and a new child would come out on top of them.
    made->lower();
    if (mode == AppMode::sequence) {
      // Above the canvas; the rails and floating panels are raised over them below.
      overlays_ = new CanvasOverlays(controller_, 0, 0, true, true, canvasArea_);
    }
    // The new canvas has no useful geometry yet, and new overlays still cover the rails; this call
    // sizes the one and raises the rails over the other.
    layoutCanvasArea();
  }
  // At home no key matches, so every canvas is hidden.
  for (auto it = canvases_.cbegin(); it != canvases_.cend(); ++it)
    it.value()->setVisible(it.key() == static_cast<int>(mode));
  if (overlays_) overlays_->setShown(mode == AppMode::sequence);
  left_.panel->setTitle(arch ? QStringLiteral("架构图 · 设计工具") : QStringLiteral("文档设置"));
  right_.panel->setTitle(arch ? QStringLiteral("属性 · 架构图")
                              : QStringLiteral("属性 · 选中动作"));
  // Made before the architecture bodies below, because the right one is placed in this panel's
  // scroll area.
  if (!properties_) {
    properties_ = new PropertyPanel(controller_);
    properties_->installInto(right_.panel->body());
  }
  properties_->refresh();
  if (arch && !archLeft_) {
    archLeft_ = new ArchLeftBody(controller_);
    archLeftScroll_ = new PanelScrollArea(left_.panel->body());
    archLeftScroll_->setObjectName(QStringLiteral("archLeftScroll"));
    setTransparentContent(archLeftScroll_, archLeft_);
    left_.panel->body()->layout()->addWidget(archLeftScroll_);
    archRight_ = new ArchRightBody(controller_);
    setTransparentContent(properties_->archScroll(), archRight_);
  }
  // The lane panel and the architecture tools share the left panel's body, so exactly one of them
  // is visible once both exist.
  leftPanel_->setVisible(!arch);
  if (archLeftScroll_) archLeftScroll_->setVisible(arch);
  if (arch) {
    archLeft_->refresh();
    archRight_->refresh();
  }
  leftPanel_->refresh();
  toolbar_->refresh();
  statusBar_->refresh();
  update();
  // Only a change of module may move the keyboard; an ordinary notification, such as one after an
  // edit, must not take it from the field in use.
  if (mode != shownMode_) {
    shownMode_ = mode;
    // The widget that had the keyboard may have gone with the module just left or with the
    // toolbar it rebuilt; Qt then hands the keyboard to the window's host view, where no shortcut
    // is heard. The module that comes up takes it, unless a dialog of the window has it.
    QWidget* focus = QApplication::focusWidget();
    const bool elsewhere = focus && focus->window() != window();
    // A hidden shell leaves the keyboard to showEvent. Focus already on the shell or inside it
    // stays where it is.
    if (isVisible() && !elsewhere && (!focus || (focus != this && !isAncestorOf(focus))))
      setFocus(Qt::OtherFocusReason);
  }
}

// Brings both sides into line with their states, whatever they showed before. Each panel is first
// taken out of the row and then docked, floated or hidden, so repeated calls never leave it in the
// row twice.
void AppShell::arrangePanels() {
  arranging_ = true;
  for (const Side side : {Side::left, Side::right}) {
    SideParts& s = parts(side);
    const PanelState::Shown shown = s.state.shown();
    s.panel->setPinned(s.state.pinned);
    s.panel->setFixedWidth(panelWidth(side, windowWidth()));
    s.rail->setVisible(shown == PanelState::Shown::rail);
    middle_->removeWidget(s.panel);
    switch (shown) {
      case PanelState::Shown::docked:
        if (side == Side::left) {
          // Index 0 puts the left panel before the canvas area, while the right one is appended
          // after it. Adding to the row also makes the shell the panel's parent again after it has
          // floated.
          middle_->insertWidget(0, s.panel);
        } else {
          middle_->addWidget(s.panel);
        }
        s.panel->setFloating(false);
        s.panel->show();
        break;
      case PanelState::Shown::floating:
        // Changing the parent hides a widget in Qt, so the show below is needed; a panel already
        // in the canvas area is not moved again.
        if (s.panel->parentWidget() != canvasArea_) s.panel->setParent(canvasArea_);
        s.panel->setFloating(true);
        s.panel->show();
        break;
      case PanelState::Shown::rail:
        s.panel->hide();
        break;
    }
  }
  // At once, so that the canvas area has its new size before anything reads it.
  layout()->activate();
  layoutCanvasArea();
  // Cleared only after the geometry and stacking are done, since these too can make the pointer
  // enter or leave a panel.
  arranging_ = false;
}

// Places everything in the canvas area by hand, as no layout manages it. The stacking from the
// bottom is canvas, overlays, rails, floating panels, which is why the raise calls come in this
// order.
void AppShell::layoutCanvasArea() {
  const QRect area = canvasArea_->rect();
  // The canvas is never narrowed: rails and floating panels lie over its edges.
  for (QWidget* c : std::as_const(canvases_)) c->setGeometry(area);
  if (overlays_) overlays_->setInsets(_leftRail() ? kRailWidth : 0, _rightRail() ? kRailWidth : 0);
  left_.rail->setGeometry(0, 0, kRailWidth, area.height());
  right_.rail->setGeometry(area.width() - kRailWidth, 0, kRailWidth, area.height());
  left_.rail->raise();
  right_.rail->raise();
  for (const Side side : {Side::left, Side::right}) {
    SidePanel* p = panel(side);
    // A docked panel belongs to the row, which sets its geometry.
    if (p->parentWidget() != canvasArea_ || !p->floating()) continue;
    const int w = panelWidth(side, windowWidth());
    // The right panel is set against the right edge: an area 1200 wide and a panel 300 wide give x
    // = 900.
    p->setGeometry(side == Side::left ? 0 : area.width() - w, 0, w, area.height());
    p->raise();
  }
}

void AppShell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), toQColor(tok(this).background));
}

void AppShell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!layoutInitialised_) {
    // Decided once per run: later changes of the window size never apply it again.
    layoutInitialised_ = true;
    // Decided here and not in the constructor, because the window may not have its real width
    // until it is shown. The states must be set before arrangePanels reads them.
    if (windowWidth() < kNarrowWindowWidth) {
      left_.state.startNarrow();
      right_.state.startNarrow();
    }
    arrangePanels();
  }
  // Done on every show, not just the first: focus held elsewhere in the window, or by nothing,
  // comes to the shell, while a field inside the shell keeps it.
  QWidget* focus = window()->focusWidget();
  if (focus != this && !isAncestorOf(focus)) setFocus(Qt::OtherFocusReason);
}

void AppShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The widths follow the window's width; the panels' states stay as they are.
  for (const Side side : {Side::left, Side::right})
    panel(side)->setFixedWidth(panelWidth(side, windowWidth()));
  layoutCanvasArea();
}

// Only watches: the event still goes on to the canvas area.
bool AppShell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == canvasArea_ && event->type() == QEvent::Resize) layoutCanvasArea();
  return QWidget::eventFilter(watched, event);
}

void AppShell::keyPressEvent(QKeyEvent* event) {
  // Stays false if the guarded call ends early, and the key then takes Qt's normal way to the
  // parent.
  bool handled = false;
  guarded(this, [&] { handled = handleKey(*event); });
  if (handled) {
    event->accept();
  } else {
    QWidget::keyPressEvent(event);
  }
}

// Returns whether the key is consumed. At home no shortcut applies. Modifiers must match exactly,
// so Ctrl+Shift+S is not Ctrl+S and is passed on.
bool AppShell::handleKey(const QKeyEvent& event) {
  const AppMode mode = controller_.appMode();
  if (mode == AppMode::home) return false;
  // Keys of the number pad carry an extra modifier; without removing it, Delete there would not
  // count as plain.
  const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = mods == Qt::ControlModifier;
  const bool plain = mods == Qt::NoModifier;
  const bool flow =
      mode == AppMode::sequence && controller_.project().viewState.mode == ViewMode::flow;
  // The architecture canvas's own keys work wherever the keyboard is in the workspace.
  if (mode == AppMode::architecture && plain) {
    auto* view = qobject_cast<ArchView*>(canvases_.value(static_cast<int>(AppMode::architecture)));
    if (view && view->takeWorkspaceKey(event)) return true;
  }
  // The commands may take the shell down while a dialog waits; nothing of it is read after them.
  switch (event.key()) {
    case Qt::Key_Z:
      if (!ctrl) return false;
      // In the flow view undo and redo do nothing, yet the key is still consumed.
      if (!flow) controller_.undo();
      return true;
    case Qt::Key_Y:
      if (!ctrl) return false;
      if (!flow) controller_.redo();
      return true;
    case Qt::Key_S:
      if (!ctrl) return false;
      commands_._save();
      return true;
    case Qt::Key_O:
      if (!ctrl) return false;
      commands_._open();
      return true;
    case Qt::Key_N:
      if (!ctrl) return false;
      commands_._newProject();
      return true;
    case Qt::Key_A:
      if (!ctrl) return false;
      // Text typed in place keeps the sheet's selection as it is.
      if (!canvasEditing()) commands_.selectAll();
      return true;
    case Qt::Key_Delete:
      if (!plain) return false;
      if (!canvasEditing()) commands_.deleteSelection();
      return true;
    case Qt::Key_F1:
      if (!plain) return false;
      showHelpDialog(this);
      return true;
    case Qt::Key_F2:
      if (!plain) return false;
      // The timing chart's document settings, in either module.
      showSettingsDialog(this, controller_);
      return true;
    case Qt::Key_F3:
      if (!plain) return false;
      controller_.toggleTheme();
      return true;
    case Qt::Key_Escape:
      // Plain Escape is swallowed without an action; with a modifier it passes on.
      return plain;
    default:
      return false;
  }
}

}  // namespace ui

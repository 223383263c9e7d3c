// The main screen's workspace: the toolbar, the canvas of the current module between the two
// docking side panels, and the status bar, with the keyboard shortcuts of the workspace.
#pragma once

#include <QHash>
#include <QWidget>
#include <memory>

#include "modules/module_registry.h"
#include "ui/shell/doc_commands.h"
#include "ui/shell/export_commands.h"
#include "ui/shell/side_panels.h"
#include "ui/shell/update_commands.h"

class AppController;
class QHBoxLayout;
class QScrollArea;

namespace ui {

class ArchLeftBody;
class ArchRightBody;
class CanvasOverlays;
class LanePanel;
class PropertyPanel;
class StatusBar;
class Toolbar;

// One per run, over the one controller. Everything it shows follows the controller on each
// notification; of its own it keeps only the docking state of the two sides, which survives
// switching modules and visits to the home screen.
class AppShell : public QWidget {
  Q_OBJECT

 public:
  explicit AppShell(AppController& controller, QWidget* parent = nullptr);
  ~AppShell() override;

  AppController& controller() const { return controller_; }
  DocCommands& commands() { return commands_; }
  ExportCommands& exports() { return exports_; }
  UpdateCommands& updates() { return updates_; }
  // The update checks' state: a newer release found, and a manual check waiting for the feed.
  const std::optional<UpdateInfo>& pendingUpdate() const { return updates_.pendingUpdate(); }
  bool checkingUpdate() const { return updates_.checkingUpdate(); }
  // Started once after the program's first frame.
  void _autoCheckUpdate() { updates_._autoCheckUpdate(); }
  // The update button and the home screen's "检查更新".
  void _openUpdate() { updates_._openUpdate(); }
  // The brand menu's and the home screen's "软件设置".
  void openSoftwareSettings();

 signals:
  // Either update check has found a newer release: the update entries show their mark.
  void pendingUpdateChanged();

 public:
  const PanelState& panelState(Side side) const {
    return side == Side::left ? left_.state : right_.state;
  }
  // The panel widths for the window's width now.
  int _leftPanelWidth() const;
  int _rightPanelWidth() const;
  // Whether that side shows its rail.
  bool _leftRail() const;
  bool _rightRail() const;
  // The narrow-window start has been decided (on the first show).
  bool layoutInitialised() const { return layoutInitialised_; }

  // Stores an edit still open on the architecture canvas; the document commands, the exports
  // and the exit path call it before they act.
  void commitCanvasEdits();
  // Whether text is being typed in place on the architecture canvas.
  bool canvasEditing() const;

  // The toolbar's show / hide toggle of a side.
  void togglePanel(Side side);

  Toolbar* toolbar() const { return toolbar_; }
  StatusBar* statusBar() const { return statusBar_; }
  SidePanel* panel(Side side) const { return side == Side::left ? left_.panel : right_.panel; }
  LanePanel* lanePanel() const { return leftPanel_; }
  PanelRail* rail(Side side) const { return side == Side::left ? left_.rail : right_.rail; }
  QWidget* canvasArea() const { return canvasArea_; }
  // The right panel's body.
  PropertyPanel* propertyPanel() const { return properties_; }
  // The canvas of the current module, or null at home.
  QWidget* canvas() const;
  // The elements over the timing canvas, once the timing chart has been shown.
  CanvasOverlays* overlays() const { return overlays_; }
  // The architecture module's panel bodies, once the module has been shown.
  ArchLeftBody* archLeftBody() const { return archLeft_; }
  ArchRightBody* archRightBody() const { return archRight_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The workspace's shortcuts. Keys a focused text field or canvas takes for itself never arrive
  // here; a bound key is consumed even when its action does nothing.
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct SideParts {
    PanelState state;
    SidePanel* panel = nullptr;
    PanelRail* rail = nullptr;
  };

  void _onChange();
  SideParts& parts(Side side) { return side == Side::left ? left_ : right_; }
  // Changes a side's state and shows the result.
  void changePanel(Side side, void (PanelState::*change)());
  void arrangePanels();
  void layoutCanvasArea();
  bool handleKey(const QKeyEvent& event);
  int windowWidth() const;

  AppController& controller_;
  DocCommands commands_;
  ExportCommands exports_;
  UpdateCommands updates_;
  Toolbar* toolbar_ = nullptr;
  StatusBar* statusBar_ = nullptr;
  QHBoxLayout* middle_ = nullptr;
  QWidget* canvasArea_ = nullptr;
  QHash<int, QWidget*> canvases_;  // by AppMode, made when the module is first shown
  // Over the timing canvas, made with it.
  CanvasOverlays* overlays_ = nullptr;
  SideParts left_;
  SideParts right_;
  PropertyPanel* properties_ = nullptr;
  LanePanel* leftPanel_ = nullptr;
  // Made when the architecture module is first shown; the left one scrolls in a column of its
  // own beside the lane panel, the right one in the property panel's architecture page.
  ArchLeftBody* archLeft_ = nullptr;
  QScrollArea* archLeftScroll_ = nullptr;
  ArchRightBody* archRight_ = nullptr;
  bool layoutInitialised_ = false;
  // Moving a panel between the row and the canvas area sends it pointer events of its own.
  bool arranging_ = false;
  // The module the shell showed last, to notice the change to the other one.
  AppMode shownMode_ = AppMode::home;
};

}  // namespace ui

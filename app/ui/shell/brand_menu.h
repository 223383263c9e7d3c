// The brand button at the left end of the toolbar and its popup: going home, switching to a
// working module or opening the software settings. The button only reports the chosen command.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "modules/module_registry.h"
#include "state/scheduler.h"

class AppController;
class QScrollArea;

namespace ui {

// "绘策汇" at home; in a module its title and "设计".
QString brandLabel(AppMode mode);

// One entry of the popup's panel, top to bottom; dividers sit between the groups.
struct BrandMenuEntry {
  enum class Kind { home, module, closedModule, settings };
  Kind kind;
  QString glyph;
  std::optional<quint32> color;  // the module's colour; none for the theme's colours
  QString title;
  QString subtitle;
  std::optional<QString> command;  // none: the entry does not react
  bool current = false;
};
QList<BrandMenuEntry> brandMenuEntries(AppMode mode);

// Where the panel's top-left corner goes for a button at `anchor` (window coordinates) in a
// window `windowWidth` wide: below the button, kept inside the window's edges.
QPoint brandPanelOrigin(const QRect& anchor, int windowWidth);
// The panel's height limit in a window `windowHeight` high.
int brandPanelMaxHeight(int windowHeight);

class BrandMenuButton : public QAbstractButton {
  Q_OBJECT

 public:
  BrandMenuButton(const AppController& controller, std::function<void(const QString&)> onCommand,
                  double scale = 1.0, bool compact = false, QWidget* parent = nullptr);
  QString _label() const;
  // Shows the popup and forwards its result while the button still exists.
  void _open();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const AppController& controller_;
  std::function<void(const QString&)> onCommand_;
  double scale_;
  bool compact_;
};

// The popup over its barrier, covering the window of the context it was opened from. It calls
// `onClose` once, with the chosen command or with nothing (a click on the barrier, Esc), and then
// deletes itself.
class BrandMenuPopup : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPanelWidth = 204;
  static constexpr std::chrono::milliseconds kOpening{200};

  BrandMenuPopup(QWidget* context, QRect anchor, AppMode mode,
                 std::function<void(std::optional<QString>)> onClose,
                 Scheduler& scheduler = systemScheduler());
  ~BrandMenuPopup() override;
  QWidget* panel() const { return panel_; }
  // The entry widgets in the panel's order, dividers left out.
  QList<QWidget*> entryWidgets() const;
  // Ends the popup with `command`.
  void finish(std::optional<QString> command);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void step();

  QWidget* panel_;
  QScrollArea* scroll_;
  std::function<void(std::optional<QString>)> onClose_;
  Scheduler& scheduler_;
  std::unique_ptr<TimerHandle> ticker_;
  QDateTime openedAt_;
  double progress_ = 0;
  QPixmap opening_;
  bool finished_ = false;
};

}  // namespace ui

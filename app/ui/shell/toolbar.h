// The toolbar across the top of the workspace: the brand menu, the document commands, undo and
// redo, the view switcher of the timing chart or the tools of the architecture diagram, zoom, fit,
// export, the time unit, the side-panel toggles, help, the update check and the theme switch, in a
// normal and a compact form.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "model/models.h"
#include "theme/tokens.h"

class AppController;
class QHBoxLayout;

namespace ui {

class BrandMenuButton;

// What the toolbar asks of the main screen. A hook left empty disables its button.
struct ToolbarHooks {
  std::function<void(const QString&)> onBrandCommand;
  std::function<void()> onNew;
  std::function<void()> onOpen;
  std::function<void()> onSave;
  std::function<void()> onToggleLeft;
  std::function<void()> onToggleRight;
  std::function<void()> onHelp;
  // The export button, given itself to open the menu below; the update button; and the version
  // of a newer release found by an update check, for the update button's badge and tooltip.
  std::function<void(QWidget*)> onExport;
  std::function<void()> onUpdate;
  std::function<std::optional<QString>()> pendingUpdateVersion;
};

// The plain icon button: an 18 px glyph in the text colour, faint while disabled, on at least
// 34 × 34 with a round press highlight and a tooltip.
class ToolIconButton : public QAbstractButton {
  Q_OBJECT

 public:
  ToolIconButton(const QString& glyph, const QString& tooltip, QWidget* parent = nullptr);
  const QString& glyph() const { return glyph_; }
  QSize sizeHint() const override { return {34, 34}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString glyph_;
};

// One segment of the view switcher or the tool group: its label (and glyph), highlighted in the
// accent colour while it is the current one.
class SegmentButton : public QAbstractButton {
  Q_OBJECT

 public:
  SegmentButton(const QString& label, const QString& glyph, QSize size, QWidget* parent = nullptr);
  bool current() const { return current_; }
  void setCurrent(bool current);
  QSize sizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString glyph_;
  QSize size_;
  bool current_ = false;
};

// The recognise button of the architecture tools: "识别（N）" for the document's N ink strokes.
class RecognizeButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit RecognizeButton(QWidget* parent = nullptr);
  void setCount(qsizetype count);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The zoom box: minus, the zoom in percent, plus.
class ZoomBox : public QWidget {
  Q_OBJECT

 public:
  explicit ZoomBox(QWidget* parent = nullptr);
  QAbstractButton* minus() const { return minus_; }
  QAbstractButton* plus() const { return plus_; }
  QString text() const { return text_; }
  void setZoom(double zoom);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QAbstractButton* minus_;
  QAbstractButton* plus_;
  QString text_;
};

// The time-unit drop-down: "ms", "s", "min".
class UnitMenu : public QComboBox {
  Q_OBJECT

 public:
  explicit UnitMenu(QWidget* parent = nullptr);
  void setUnit(TimeUnit unit);
  static TimeUnit unitAt(int index);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The wheel scrolls the toolbar; it must not change the document's unit in passing.
  void wheelEvent(QWheelEvent* event) override;
};

// The theme switch: a sun half for the light theme, a moon half for the dark one.
class ThemeToggle : public QWidget {
  Q_OBJECT

 public:
  explicit ThemeToggle(QWidget* parent = nullptr);
  QAbstractButton* sun() const { return sun_; }
  QAbstractButton* moon() const { return moon_; }
  void setBrightness(Brightness brightness);

 signals:
  // The inactive half was tapped; the active one does nothing.
  void switchRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QAbstractButton* sun_;
  QAbstractButton* moon_;
};

class Toolbar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 54;
  static constexpr int kMargin = 6;
  // Below this width inside the margins the compact form is used.
  static constexpr int kCompactBelow = 1760;

  Toolbar(AppController& controller, ToolbarHooks hooks, QWidget* parent = nullptr);

  bool compact() const { return compact_; }
  // Reads the controller afresh: enabled states, tooltips, highlights, the zoom and the unit.
  void refresh();

  BrandMenuButton* brandButton() const { return brand_; }
  // The button of a segment by its label ("条形节拍", "选择", …), or null.
  SegmentButton* segment(const QString& label) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Builds the controls of the current module in the current form.
  void rebuild();
  ToolIconButton* iconButton(const QString& name, const QString& glyph, const QString& tooltip,
                             const std::function<void()>& action, QWidget* parent);
  void run(const std::function<void()>& action);
  // A click of the architecture zoom box's minus (0.9) or plus (1.1) button.
  void stepArchZoom(double factor);

  AppController& controller_;
  ToolbarHooks hooks_;
  bool compact_ = false;
  bool builtCompact_ = false;
  bool builtArch_ = false;
  bool built_ = false;
  QWidget* content_ = nullptr;
  BrandMenuButton* brand_ = nullptr;
  QList<SegmentButton*> segments_;
  // The architecture view's steps by the zoom buttons, the last one last.
  struct ArchZoomStep {
    struct View {
      double zoom, panX, panY;
      bool operator==(const View&) const = default;
    };
    View from, to;
    double factor;
  };
  QList<ArchZoomStep> archZoomSteps_;
};

}  // namespace ui

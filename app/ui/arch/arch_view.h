// ArchView: the architecture module's drawing surface: ArchPainter under the document's view, its
// input handed to ArchInteraction, and the in-place text editor floating over the sheet.
#pragma once

#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <memory>
#include <optional>

#include "render/arch_painter.h"
#include "render/raster/strip_paint.h"
#include "theme/tokens.h"
#include "ui/arch/arch_interaction.h"

class AppController;

class ArchView : public QWidget {
  Q_OBJECT

 public:
  // Pixels a wheel without fine-grained deltas scrolls per notch (120 units), as on the timing
  // canvas.
  static constexpr double kWheelNotchPixels = 40;
  // Pointer ids of the mouse and of a stylus; touch points keep their own (non-negative) ids.
  static constexpr qint64 kMousePointer = -1;
  static constexpr qint64 kStylusPointer = -2;

  explicit ArchView(AppController& controller, QWidget* parent = nullptr);
  // Stores an open edit first: nothing typed is lost with the canvas.
  ~ArchView() override;

  ui::ArchInteraction& interaction() { return *interaction_; }
  const ui::ArchViewState& state() const { return interaction_->state(); }

  // The canvas's keys (F8, F10, Escape, Backspace) pressed while the keyboard is elsewhere in the
  // workspace: taken as the canvas takes them, unless a text field has the keyboard. Returns
  // whether the canvas took the key.
  bool takeWorkspaceKey(const QKeyEvent& event);
  // Whether an in-place edit is open; the shell's Delete and Ctrl+A then leave the sheet alone.
  bool isEditing() const { return interaction_->editing(); }
  // Stores the text of an open edit and closes the editor (nothing when none is open).
  void commitTextEdit();
  // The editor's card and its text field while an edit is open, else null.
  QFrame* editorCard() const { return card_; }
  QTextEdit* editorField() const { return field_; }
  // Frames painted so far, and how many of them repainted only the part that changed.
  int framesPainted() const { return framesPainted_; }
  int partialFrames() const { return partialFrames_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void writeSize();
  // After every change of the canvas's own state: the editor's place, the cursor, a repaint.
  void showState();
  void openEditor();
  // The editor's colours from the theme as it is now.
  void styleEditor(QWidget* field) const;
  void placeEditor();
  void dropEditor();
  void paintHint(QPainter& p, const Tokens& tokens) const;
  void touch(QEvent* event);
  void tablet(QEvent* event);
  // Runs one handler; an error ends in the status line instead of escaping into Qt.
  template <typename F>
  void guarded(F&& handler);

  AppController& controller_;
  std::unique_ptr<ui::ArchInteraction> interaction_;
  // The editor of the open edit, made for each edit.
  QPointer<QFrame> card_;
  QPointer<QTextEdit> field_;
  bool watchingPresses_ = false;

  // The frame is painted here, then shown in one copy; between notifications of the controller
  // only the part the gesture changed is painted again.
  QImage frame_;
  ArchPaintCache cache_;
  render::StripBalance stripBalance_;
  std::unique_ptr<ArchPainter> last_;
  std::optional<Tokens> lastTokens_;
  bool stale_ = true;
  int framesPainted_ = 0;
  int partialFrames_ = 0;
};

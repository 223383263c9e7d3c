// What the architecture canvas's tests share: small builders of documents, a controller on a
// hand-driven clock with the plain interaction over it, and the real canvas widget in a window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <memory>

#include "arch/arch_models.h"
#include "state/app_controller.h"
#include "support/manual_scheduler.h"
#include "ui/arch/arch_interaction.h"
#include "ui/arch/arch_view.h"

namespace arch_view_test {

// Text typed as an input method hands it over: Chinese arrives committed, not key by key.
inline void typeText(QWidget* w, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(w, &event);
}

inline ArchShape shape(const QString& id, geom::Rect rect, ArchShapeType type = ArchShapeType::rect,
                       const QString& layer = QStringLiteral("L0")) {
  ArchShape s;
  s.id = id;
  s.type = type;
  s.rect = rect;
  s.layerId = layer;
  return s;
}

inline ArchShape line(const QString& id, geom::Point a, geom::Point b) {
  ArchShape s;
  s.id = id;
  s.type = ArchShapeType::line;
  s.a = a;
  s.b = b;
  s.rect = geom::Rect::fromPoints(a, b);
  s.layerId = QStringLiteral("L0");
  return s;
}

// A free connector from `from` to `to`, routed straight: its one segment is the whole route.
inline ArchConnector connector(const QString& id, geom::Point from, geom::Point to,
                               const QString& label = QString()) {
  ArchConnector c;
  c.id = id;
  c.from = from;
  c.to = to;
  c.label = label;
  c.layerId = QStringLiteral("L0");
  return c;
}

inline ArchStroke ink(const QString& id, const ArchPoints& pts) {
  ArchStroke k;
  k.id = id;
  k.pts = pts;
  k.layerId = QStringLiteral("L0");
  return k;
}

// A document at zoom 1 and pan (0, 0) without grid snap, so that points land where they are put.
inline ArchDoc document(const QList<ArchShape>& shapes, const QList<ArchConnector>& connectors = {},
                        const QList<ArchStroke>& strokes = {}) {
  ArchDoc d;
  d.shapes = shapes;
  d.connectors = connectors;
  d.strokes = strokes;
  d.gridSnap = false;
  return d;
}

// The controller on a clock of the test's own, and the plain interaction over it.
class ArchInteractionTest : public ::testing::Test {
 protected:
  void SetUp() override { controller.setAppMode(AppMode::architecture); }

  void load(const ArchDoc& doc) { controller.loadArchDoc(doc, QStringLiteral("/tmp/t.arch.json")); }
  const ArchDoc& doc() const { return controller.project().arch; }
  const ArchShape& shapeOf(const QString& id) const { return *doc().shapeById(id); }

  static ui::ArchPointerEvent at(geom::Point p, qint64 id = 1,
                                 ui::ArchPointerKind kind = ui::ArchPointerKind::mouse,
                                 int buttons = ui::kArchPrimaryButton, bool ctrl = false) {
    return {.id = id, .pos = p, .kind = kind, .buttons = buttons, .ctrl = ctrl};
  }
  void down(geom::Point p, qint64 id = 1, ui::ArchPointerKind kind = ui::ArchPointerKind::mouse,
            int buttons = ui::kArchPrimaryButton, bool ctrl = false) {
    canvas._onPointerDown(at(p, id, kind, buttons, ctrl));
  }
  void move(geom::Point p, qint64 id = 1) { canvas._onPointerMove(at(p, id)); }
  void up(geom::Point p, qint64 id = 1) { canvas._onPointerUp(at(p, id)); }
  // A press, a move half-way, a move to the end and the release there; a second later than
  // anything before, so that it never pairs with an earlier click into a double one.
  void drag(geom::Point from, geom::Point to, ui::ArchPointerKind kind = ui::ArchPointerKind::mouse,
            int buttons = ui::kArchPrimaryButton, bool ctrl = false) {
    clock.advance(1000);
    down(from, 1, kind, buttons, ctrl);
    move((from + to) / 2);
    move(to);
    up(to);
  }
  // A click with the mouse: press and release in place. The clock moves on by `afterMs` first,
  // so that two clicks are a double click only when the test says so.
  void click(geom::Point p, qint64 afterMs = 1000, bool ctrl = false) {
    clock.advance(afterMs);
    down(p, 1, ui::ArchPointerKind::mouse, ui::kArchPrimaryButton, ctrl);
    up(p);
  }
  void doubleClick(geom::Point p) {
    click(p);
    click(p, 120);
  }

  ManualScheduler clock;
  AppController controller{&clock};
  ui::ArchInteraction canvas{controller};
};

// The real canvas widget in a window of its own, over a controller on the test's clock.
class ArchViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller.setAppMode(AppMode::architecture);
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    view = new ArchView(controller, window.get());
    view->setGeometry(0, 0, 1000, 700);
    window->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override { window.reset(); }

  void load(const ArchDoc& doc) {
    controller.loadArchDoc(doc, QStringLiteral("/tmp/t.arch.json"));
    QCoreApplication::processEvents();
  }
  const ArchDoc& doc() const { return controller.project().arch; }

  // Mouse events with positions in fractions of a pixel, sent as the platform sends them.
  void mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers mods = {}) {
    QMouseEvent event(type, pos, view->mapToGlobal(pos), button, buttons, mods);
    QApplication::sendEvent(view, &event);
  }
  void press(QPointF p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = {}) {
    mouse(QEvent::MouseButtonPress, p, b, b, mods);
  }
  void moveTo(QPointF p, Qt::MouseButtons held = Qt::LeftButton) {
    mouse(QEvent::MouseMove, p, Qt::NoButton, held);
  }
  void release(QPointF p, Qt::MouseButton b = Qt::LeftButton) {
    mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton);
  }
  void dragTo(QPointF from, QPointF to, Qt::MouseButton b = Qt::LeftButton) {
    press(from, b);
    moveTo((from + to) / 2, b);
    moveTo(to, b);
    release(to, b);
  }
  void clickAt(QPointF p, qint64 afterMs = 1000) {
    clock.advance(afterMs);
    press(p);
    release(p);
  }
  // What a platform sends for a double click: press, release, double-click press, release.
  void doubleClickAt(QPointF p) {
    clickAt(p);
    clock.advance(120);
    mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    release(p);
    QCoreApplication::processEvents();
  }
  void wheel(QPointF at, QPoint pixelDelta, QPoint angleDelta = {}) {
    QWheelEvent event(at, view->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
  }

  ManualScheduler clock;
  AppController controller{&clock};
  std::unique_ptr<QWidget> window;
  ArchView* view = nullptr;
};

}  // namespace arch_view_test

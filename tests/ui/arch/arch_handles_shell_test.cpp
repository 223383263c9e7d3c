// The handles of a small selected shape in the real workspace: drawn outside it at a low zoom, so
// that a drag from its middle moves it, while a drag of a handle still resizes it by as much as
// the pointer moved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "arch/arch_handles.h"
#include "arch_shell_fixture.h"
#include "ui/kit/theme.h"

using namespace arch_view_test;
using geom::Rect;

namespace {

class ArchHandlesShellTest : public ArchShellTest {
 protected:
  void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
  }
  void drag(QPointF from, QPointF to) {
    clock.advance(1000);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
  }
  Rect s1Rect() const { return s1().rect; }
  QPointF onScreen(geom::Point p) const {
    const ArchDoc& d = controller.project().arch;
    return {p.x * d.zoom + d.panX, p.y * d.zoom + d.panY};
  }
};

bool near(const Rect& a, const Rect& b) {
  return std::abs(a.left - b.left) < 0.01 && std::abs(a.top - b.top) < 0.01 &&
         std::abs(a.right - b.right) < 0.01 && std::abs(a.bottom - b.bottom) < 0.01;
}

}  // namespace

// A 40 x 30 shape at 55 %: 22 x 16.5 pixels, too small for its eight handles, which then stand
// outside it in the picture and for the mouse. A drag from its middle moves it; a drag of its
// bottom-right handle resizes it by the drag, and a press on the handle without a move changes
// nothing.
TEST_F(ArchHandlesShellTest, ASmallShapeAtALowZoomMovesByItsMiddleAndResizesByItsHandles) {
  ArchShape small = shape("S1", Rect::fromLTWH(300, 300, 40, 30));
  controller.loadArchDoc(document({small}), QStringLiteral("/tmp/arch-handles-shell.arch.json"));
  controller.archSetView(0, 0, 0.55);
  controller.selectArch(QStringLiteral("S1"));
  QCoreApplication::processEvents();

  // The handles are painted where the mouse finds them: a handle's middle in the panel colour,
  // outside the shape.
  const QList<Rect> handles = archHandleRects(s1Rect(), 0.55);
  const QImage image = canvas->grab().toImage();
  const Tokens& tokens = tok(canvas);
  for (int i = 0; i < 8; ++i) {
    const QPointF c = onScreen(handles[i].center());
    EXPECT_FALSE(s1Rect().inflate(1).contains(handles[i].center())) << "handle " << i;
    EXPECT_EQ(image.pixel(int(c.x()), int(c.y())), tokens.panel) << "handle " << i;
  }

  // Presses about its middle, each a drag of 11 x 5.5 pixels: 20 x 10 in the sheet.
  Rect expected = s1Rect();
  for (const QPointF off : {QPointF(-4, 2), QPointF(4, -2), QPointF(0, 0), QPointF(-5, -3)}) {
    const QPointF from = onScreen(s1Rect().center()) + off;
    drag(from, from + QPointF(11, 5.5));
    expected = expected.shift({20, 10});
    EXPECT_TRUE(near(s1Rect(), expected))
        << "pressed " << off.x() << "," << off.y() << " from the middle: " << s1Rect().left << ","
        << s1Rect().top << " " << s1Rect().width() << " x " << s1Rect().height();
  }
  ASSERT_TRUE(near(s1Rect(), Rect::fromLTWH(380, 340, 40, 30)));

  const QPointF corner = onScreen(archHandleRects(s1Rect(), 0.55)[4].center());
  clock.advance(1000);
  send(QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, corner, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, corner, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(near(s1Rect(), Rect::fromLTWH(380, 340, 40, 30))) << "a press on the handle";
  drag(corner, corner + QPointF(22, 11));
  EXPECT_TRUE(near(s1Rect(), Rect::fromLTWH(380, 340, 80, 50)))
      << s1Rect().width() << " x " << s1Rect().height();
}

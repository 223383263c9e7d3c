// Connectors in the real workspace, drawn and looked at in the canvas's pixels: a drawn connector
// between side-by-side boxes is one straight line, and no connector runs through the boxes it
// joins while one of them is dragged, after the drop or after Ctrl+Z.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include "arch_shell_fixture.h"
#include "ui/shell/toolbar.h"

using namespace arch_view_test;
using geom::Rect;

namespace {

constexpr ArchColor kWhite = 0xFFFFFFFF;

class ArchConnectorShellTest : public ArchShellTest {
 protected:
  void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
  }
  void press(QPoint at) {
    clock.advance(1000);
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  }
  void moveTo(QPoint at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
  void release(QPoint at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }

  // Clicks the toolbar's button for `tool`, as a user picks a tool.
  void pickTool(ArchTool tool) {
    for (auto* b : shell->findChildren<ui::SegmentButton*>()) {
      if (b->property("tool").toInt() != static_cast<int>(tool)) continue;
      QTest::mouseClick(b, Qt::LeftButton);
      QCoreApplication::processEvents();
      ASSERT_EQ(controller.archTool(), tool);
      return;
    }
    FAIL() << "no toolbar button for the tool";
  }

  // Two white boxes side by side at zoom 1, the sheet's origin at the canvas's corner.
  void loadTwoWhite() {
    ArchShape a = shape("S1", Rect::fromLTWH(200, 200, 160, 80));
    ArchShape b = shape("S2", Rect::fromLTWH(500, 200, 160, 80));
    a.fill = b.fill = kWhite;
    controller.loadArchDoc(document({a, b}), QStringLiteral("/tmp/arch-connector-shell.arch.json"));
    QCoreApplication::processEvents();
  }

  QImage shot() {
    QCoreApplication::processEvents();
    return canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  }
  static Rect rectOf(const AppController& c, const char* id) {
    return c.project().arch.shapeById(QString::fromLatin1(id))->rect;
  }
};

// Whether `pixel` is the connector's colour laid over white at half its strength or more: what
// an anti-aliased connector line leaves on a white box.
bool connectorInk(QRgb pixel) {
  const ArchColor line = ArchConnector{}.color;
  const double lr = qRed(line), lg = qGreen(line), lb = qBlue(line);
  const double r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
  // The strength that explains the red channel, then how far the others are from it.
  const double a = (255 - r) / (255 - lr);
  if (a < 0.5 || a > 1.05) return false;
  return std::abs(g - (255 - a * (255 - lg))) < 14 && std::abs(b - (255 - a * (255 - lb))) < 14;
}

// The pixels of connector ink inside `box`, 2 px clear of its border.
int inkInside(const QImage& image, Rect box) {
  int n = 0;
  for (int y = int(box.top) + 2; y < int(box.bottom) - 2; ++y) {
    for (int x = int(box.left) + 2; x < int(box.right) - 2; ++x) {
      if (connectorInk(image.pixel(x, y))) ++n;
    }
  }
  return n;
}

// The pixels of connector ink in the squares reaching 12 px out from the corners of `box` and
// 2 px into it: where a connector that meets a corner, or runs along a side, leaves ink.
int inkAtCorners(const QImage& image, Rect box) {
  int n = 0;
  for (const geom::Offset c :
       {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
    const int sx = c.x == box.left ? -1 : 1, sy = c.y == box.top ? -1 : 1;
    for (int i = -2; i < 12; ++i) {
      for (int j = -2; j < 12; ++j) {
        if (connectorInk(image.pixel(int(c.x) + sx * i, int(c.y) + sy * j))) ++n;
      }
    }
  }
  return n;
}

// The pixels of connector ink along row `y` from `x0` to `x1`.
int inkAlongRow(const QImage& image, int y, int x0, int x1) {
  int n = 0;
  for (int x = x0; x < x1; ++x) {
    for (int dy = -2; dy <= 2; ++dy) {
      if (connectorInk(image.pixel(x, y + dy))) {
        ++n;
        break;
      }
    }
  }
  return n;
}

}  // namespace

// A connector drawn with the connect tool from the middle of one box to the middle of the box
// beside it is one straight line between their facing sides.
TEST_F(ArchConnectorShellTest, AConnectorDrawnBetweenBoxesSideBySideIsOneStraightLine) {
  loadTwoWhite();
  pickTool(ArchTool::connect);
  press({280, 240});
  moveTo({430, 240});
  moveTo({580, 240});
  release({580, 240});
  const ArchDoc& d = controller.project().arch;
  ASSERT_EQ(d.connectors.size(), 1);
  EXPECT_EQ(d.connectors[0].fromId, QStringLiteral("S1"));
  EXPECT_EQ(d.connectors[0].toId, QStringLiteral("S2"));
  const QImage image = shot();
  // Ink all along the gap at mid-height, none in the rows over the boxes or inside them.
  EXPECT_GE(inkAlongRow(image, 240, 366, 494), 124);
  EXPECT_EQ(inkAlongRow(image, 180, 180, 680), 0);
  EXPECT_EQ(inkInside(image, rectOf(controller, "S1")), 0);
  EXPECT_EQ(inkInside(image, rectOf(controller, "S2")), 0);
  EXPECT_EQ(inkAtCorners(image, rectOf(controller, "S1")), 0);
  EXPECT_EQ(inkAtCorners(image, rectOf(controller, "S2")), 0);
}

// A connector joining the facing sides of two boxes side by side stays clear of both, meeting
// neither at a corner nor along a side, while the second is dragged somewhere below the first,
// after the drop and after Ctrl+Z puts it back.
TEST_F(ArchConnectorShellTest, AConnectorStaysClearOfItsBoxesWhileOneIsDraggedAndAfterUndo) {
  const Rect s1 = Rect::fromLTWH(200, 200, 160, 80);
  const auto expectClear = [](const QImage& image, Rect box, const std::string& what) {
    EXPECT_EQ(inkInside(image, box), 0) << what;
    EXPECT_EQ(inkAtCorners(image, box), 0) << what;
  };
  for (const QPoint drop :
       {QPoint(280, 440), QPoint(230, 390), QPoint(340, 440), QPoint(580, 500), QPoint(180, 520)}) {
    SCOPED_TRACE(testing::Message()
                 << "S2 dropped with its middle at " << drop.x() << "," << drop.y());
    ArchShape a = shape("S1", s1);
    ArchShape b = shape("S2", Rect::fromLTWH(500, 200, 160, 80));
    a.fill = b.fill = kWhite;
    ArchConnector c = connector("C1", {360, 240}, {500, 240});
    c.fromId = QStringLiteral("S1");
    c.toId = QStringLiteral("S2");
    controller.loadArchDoc(document({a, b}, {c}),
                           QStringLiteral("/tmp/arch-connector-shell.arch.json"));
    QCoreApplication::processEvents();
    const QPoint from(580, 240);
    press(from);
    for (int step = 1; step <= 4; ++step) {
      const QPoint at = from + (drop - from) * step / 4;
      moveTo(at);
      const std::string where =
          "while S2 is dragged to " + std::to_string(at.x()) + "," + std::to_string(at.y());
      const QImage image = shot();
      expectClear(image, s1, "S1 " + where);
      expectClear(image, Rect::fromLTWH(at.x() - 80, at.y() - 40, 160, 80), "S2 " + where);
    }
    release(drop);
    ASSERT_EQ(rectOf(controller, "S2"), Rect::fromLTWH(drop.x() - 80, drop.y() - 40, 160, 80));
    QImage image = shot();
    expectClear(image, s1, "S1 after the drop");
    expectClear(image, rectOf(controller, "S2"), "S2 after the drop");

    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(rectOf(controller, "S2"), Rect::fromLTWH(500, 200, 160, 80));
    image = shot();
    EXPECT_GE(inkAlongRow(image, 240, 366, 494), 124) << "after Ctrl+Z";
    expectClear(image, s1, "S1 after Ctrl+Z");
    expectClear(image, rectOf(controller, "S2"), "S2 after Ctrl+Z");
  }
}

// In a frame holding two boxes, a click on the connector between them picks the connector and a
// double click opens the connector's label for typing, typed text landing on it; the frame's
// border, and its interior away from the connector, still pick the frame.
TEST_F(ArchConnectorShellTest, AConnectorInsideAFrameIsPickedAndItsLabelEditedThere) {
  ArchConnector c = connector("C1", {310, 240}, {500, 240});
  c.fromId = QStringLiteral("A");
  c.toId = QStringLiteral("B");
  controller.loadArchDoc(document({shape("F", Rect::fromLTWH(100, 100, 700, 400)),
                                   shape("A", Rect::fromLTWH(150, 200, 160, 80)),
                                   shape("B", Rect::fromLTWH(500, 200, 160, 80))},
                                  {c}),
                         QStringLiteral("/tmp/arch-connector-shell.arch.json"));
  QCoreApplication::processEvents();
  const auto clickAt = [&](QPoint at) {
    press(at);
    release(at);
    QCoreApplication::processEvents();
  };
  struct Case {
    QPoint at;
    const char* picked;
  } cases[] = {
      {{405, 240}, "C1"},  // on the line
      {{405, 249}, "C1"},  // a few pixels off it, within the mouse's reach
      {{405, 300}, "F"},   // the frame's interior, away from the line
      {{103, 240}, "F"},   // the frame's border
      {{230, 240}, "A"},   // a box's interior
      {{312, 244}, "A"},   // a box's border where the connector meets it
  };
  for (const Case& k : cases) {
    clickAt(k.at);
    EXPECT_EQ(controller.archSelection(), QStringList{QString::fromLatin1(k.picked)})
        << k.at.x() << "," << k.at.y();
  }

  // Beside the line, past the reach of its segment handle, which a press right on it drags.
  clickAt({405, 250});
  clock.advance(120);
  send(QEvent::MouseButtonDblClick, {405, 250}, Qt::LeftButton, Qt::LeftButton);
  release({405, 250});
  QCoreApplication::processEvents();
  ASSERT_TRUE(canvas->isEditing());
  EXPECT_EQ(canvas->state().editId, QStringLiteral("C1"));
  typeText(canvas->editorField(), QStringLiteral("总线"));
  clickAt({700, 450});
  EXPECT_FALSE(canvas->isEditing());
  EXPECT_EQ(controller.project().arch.connectorById(QStringLiteral("C1"))->label,
            QStringLiteral("总线"));
  EXPECT_TRUE(controller.project().arch.shapeById(QStringLiteral("F"))->text.isEmpty());
}

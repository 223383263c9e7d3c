// The architecture module's left panel in the real workspace over the real controller: where a
// library insertion lands and what it is made of, the switches and chips of the drawing aids and
// the grid, the pen colours, clearing the canvas, and the kind icons every tile draws.
#include "ui/arch/arch_left_body.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "arch_panel_fixture.h"
#include "ui/kit/theme.h"
#include "ui/timing/lane_panel.h"

namespace {

using arch_panel_test::ArchPanelTest;
using arch_panel_test::document;
using arch_panel_test::shape;
using arch_panel_test::stroke;

// --- Where an insertion lands ------------------------------------------------------------------

TEST(ArchLibraryShape, CentredOnTheVisibleCanvasAndSnappedByItsCorner) {
  ArchDoc snapped;  // grid snapping on, size 20, zoom 1, pan (0, 0)
  ArchDoc free = snapped.copyWith({.gridSnap = false});
  // With zoom 2 and pan (100, 50), the middle of a 1000 by 800 canvas, (500, 400) on screen, is
  // the document point ((500 - 100) / 2, (400 - 50) / 2) = (200, 175), which is where the zoomed
  // case expects its centre.
  ArchDoc zoomed = free.copyWith({.zoom = 2.0, .panX = 100.0, .panY = 50.0});
  const struct {
    const char* what;
    ArchDoc doc;
    // Without a usable canvas the shape is centred on the fixed point (400, 300). That covers an
    // empty size and also one that is too small in a single direction, as 9 by 900 shows.
    geom::Size canvas;
    ArchShapeType type;
    geom::Rect expected;
  } cases[] = {
      // Centre (594.5, 420.5), unsnapped corner (506.5, 376.5), snapped to (500, 380).
      {"the sheet-sized canvas, snapped",
       snapped,
       {1189, 841},
       ArchShapeType::rect,
       geom::Rect::fromLTRB(500, 380, 676, 468)},
      {"the same without snapping",
       free,
       {1189, 841},
       ArchShapeType::rect,
       geom::Rect::fromLTRB(506.5, 376.5, 682.5, 464.5)},
      {"before the canvas has a size",
       free,
       {0, 0},
       ArchShapeType::rect,
       geom::Rect::fromCenter({400, 300}, 176, 88)},
      {"a canvas too narrow to aim at",
       free,
       {9, 900},
       ArchShapeType::circle,
       geom::Rect::fromCenter({400, 300}, 120, 120)},
      {"zoomed and panned",
       zoomed,
       {1000, 800},
       ArchShapeType::server,
       geom::Rect::fromCenter({200, 175}, 104, 132)},
      {"a grid of 1 does not snap",
       snapped.copyWith({.gridSize = 1.0}),
       {0, 0},
       ArchShapeType::text,
       geom::Rect::fromCenter({400, 300}, 200, 48)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ArchShape s = ui::archLibraryShape(c.doc, c.canvas, c.type, 0xFF4CC9F0);
    EXPECT_EQ(s.rect, c.expected);
  }
}

TEST(ArchLibraryShape, EveryTileHasItsSizeAndTheNextFreeId) {
  ArchDoc doc;
  // Shapes hold 1 and 3 and a stroke holds 2, so the first free number is 4. An id search that
  // looked at shapes alone would hand out S2 a second time.
  doc.shapes = {shape("S1"), shape("S3")};
  doc.strokes = {stroke("S2")};  // ids of every kind block a number
  for (const ArchShapeType type : ui::archBasicTiles() + ui::archItTiles()) {
    const ArchShape s = ui::archLibraryShape(doc, {}, type, 0xFF34D399);
    // value() throws for a kind without an insertion size, so a tile added without one fails here
    // instead of being skipped.
    const geom::Size size = ui::archInsertSize(type).value();
    EXPECT_EQ(s.rect.size(), size) << archShapeTypeName(type).toStdString();
    EXPECT_EQ(s.id, "S4");
  }
  // The loop above only compares the shape with archInsertSize itself; this table pins the actual
  // numbers. Its entries are matched by position, the basic tiles followed by the IT tiles, so
  // reordering either list means reordering the table.
  const geom::Size expected[] = {
      {176, 88},  {176, 88}, {160, 96},  {120, 120}, {140, 116}, {160, 116}, {176, 88}, {132, 136},
      {184, 126}, {200, 48}, {104, 132}, {152, 118}, {76, 132},  {160, 76},  {176, 68}, {184, 72}};
  const QList<ArchShapeType> tiles = ui::archBasicTiles() + ui::archItTiles();
  // This has to stop the test on a mismatch, because the loop below uses the tile index to read
  // the table and a seventeenth tile would read past its end.
  ASSERT_EQ(tiles.size(), 16);
  for (qsizetype i = 0; i < tiles.size(); ++i)
    EXPECT_EQ(*ui::archInsertSize(tiles[i]), expected[i]);
  // These kinds have neither an insertion size nor a label, so they cannot be offered as library
  // tiles.
  for (const ArchShapeType open : {ArchShapeType::line, ArchShapeType::polyline,
                                   ArchShapeType::curve, ArchShapeType::symbol}) {
    EXPECT_FALSE(ui::archInsertSize(open).has_value());
    EXPECT_TRUE(ui::archTileLabel(open).isEmpty());
  }
}

// --- Inserting through the tiles ---------------------------------------------------------------

TEST_F(ArchPanelTest, TheRectangleTileInsertsOneUndoableSelectedShape) {
  // The canvas writes the size it is shown at on every paint; the tile centres the shape in it.
  settle();
  const geom::Size canvas = controller.archCanvasSize();
  ASSERT_GT(canvas.width, 0);
  // Counted before the tap, so that the check below measures only what the insertion adds.
  const qsizetype steps = controller.undoStack().size();
  tap(left().tile(ArchShapeType::rect));

  ASSERT_EQ(arch().shapes.size(), 1);
  // A reference into the document's shape list, so it is read only before undo() takes the shape
  // out again.
  const ArchShape& s = arch().shapes[0];
  EXPECT_EQ(s.id, "S1");
  EXPECT_EQ(s.type, ArchShapeType::rect);
  // 176 × 88 about the middle of the canvas at zoom 1, its corner on the grid of 20.
  const double left = std::round((canvas.width / 2 - 88) / 20) * 20;
  // The offsets 88 and 44 are half the shape's size, and the corner is snapped rather than the
  // centre. On a canvas 1000 wide, for example, the left edge would be (500 - 88) / 20 = 20.6,
  // rounded to 21, giving 420.
  const double top = std::round((canvas.height / 2 - 44) / 20) * 20;
  // The local left hides the fixture's left() from its declaration on, so the panel has to be
  // tapped before it.
  EXPECT_EQ(s.rect, geom::Rect::fromLTWH(left, top, 176, 88));
  EXPECT_EQ(s.layerId, "L0");  // the controller puts it on the active layer
  EXPECT_EQ(controller.archSelection(), QStringList{"S1"});
  EXPECT_EQ(controller.status(), "新增矩形");
  EXPECT_EQ(controller.undoStack().size(), steps + 1);
  // The panel shows what it selected.
  EXPECT_EQ(right().shownCard(), ui::ArchSelectionCard::shape);

  controller.undo();
  EXPECT_TRUE(arch().shapes.isEmpty());
}

TEST_F(ArchPanelTest, WithoutACanvasSizeTheShapeIsCentredOnTheDefaultPoint) {
  // Snapping is off because it would move the centre: the cloud is 184 by 126, so its corner (308,
  // 237) would go to (300, 240) and its centre to (392, 303).
  load(document({}).copyWith({.gridSnap = false}));
  // As before the canvas has been laid out: it writes its size at its next paint.
  controller.setArchCanvasSize({});
  tap(left().tile(ArchShapeType::cloud));
  ASSERT_EQ(arch().shapes.size(), 1);
  EXPECT_EQ(arch().shapes[0].rect.center(), (geom::Point{400, 300}));
}

TEST_F(ArchPanelTest, InsertedShapesTakeThePenColourAndTheirKindsOwnFields) {
  // The fill expected below is this colour with its alpha byte replaced by 0x26, about 15 %
  // opaque: 0xFFF472B6 becomes 0x26F472B6. Text is the exception, with a fill of 0.
  controller.setArchColor(0xFFF472B6);
  const struct {
    ArchShapeType type;
    geom::Size size;
    double radius;
    ArchColor fill;
    const char* text;
  } cases[] = {
      {ArchShapeType::circle, {120, 120}, 0, 0x26F472B6, ""},
      {ArchShapeType::roundRect, {176, 88}, 16, 0x26F472B6, ""},
      {ArchShapeType::text, {200, 48}, 0, 0, "文本"},
      {ArchShapeType::queue, {184, 72}, 0, 0x26F472B6, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(archShapeTypeName(c.type).toStdString());
    tap(left().tile(c.type));
    // The insertion selects the new shape, so the selected id leads to it without assuming which
    // number it was given.
    const ArchShape* s = arch().shapeById(controller.archSelId());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, c.type);
    EXPECT_EQ(s->rect.size(), c.size);
    EXPECT_EQ(s->radius, c.radius);
    EXPECT_EQ(s->fill, c.fill);
    EXPECT_EQ(s->stroke, 0xFFF472B6u);
    EXPECT_EQ(s->strokeWidth, 1.8);
    EXPECT_EQ(s->text, QString::fromUtf8(c.text));
    EXPECT_EQ(controller.archSelection().size(), 1);
  }
  // The cases share one document, so each insertion must have added to the earlier shapes and not
  // replaced them.
  EXPECT_EQ(arch().shapes.size(), 4);
}

// --- Recognition and drawing aids --------------------------------------------------------------

TEST_F(ArchPanelTest, TheRecognitionSwitchShowsTheWaitingInkWhileItIsOff) {
  // Three strokes and no shapes: the line shown while recognition is off has to count exactly
  // these as waiting.
  load(document({}, {}, {stroke("K1"), stroke("K2"), stroke("K3")}));
  EXPECT_TRUE(left().autoRecognizeSwitch()->value());
  EXPECT_FALSE(left().recognizeOffLine()->isVisible());

  tap(left().autoRecognizeSwitch());
  EXPECT_FALSE(controller.archAutoRecognize());
  EXPECT_FALSE(controller.dirty()) << "an editor option, not a change of the document";
  EXPECT_FALSE(left().autoRecognizeSwitch()->value());
  EXPECT_TRUE(left().recognizeOffLine()->isVisible());
  EXPECT_EQ(left().recognizeOffLine()->text(),
            "已关闭：笔迹先保留为墨迹（3 笔待识别），点顶部「识别」按钮统一确认（平板手写推荐）。");

  tap(left().autoRecognizeSwitch());
  EXPECT_TRUE(controller.archAutoRecognize());
  EXPECT_FALSE(left().recognizeOffLine()->isVisible());
}

TEST_F(ArchPanelTest, PolarAngleChipsShowOnlyWhilePolarTrackingIsOn) {
  QStringList labels;
  for (ui::ChoiceChip* chip : left().polarChips()) labels.append(chip->text());
  EXPECT_EQ(labels, QStringList({"5°", "10°", "15°", "22.5°", "30°", "45°"}));
  EXPECT_FALSE(left().polarRow()->isVisible());

  tap(left().polarSwitch());
  ASSERT_TRUE(controller.archPolar());
  EXPECT_TRUE(left().polarRow()->isVisible());
  EXPECT_TRUE(left().polarChips()[2]->selected());  // 15° to begin with

  // The one angle here with a fraction, which must reach both the controller and the status text
  // without being rounded.
  tap(left().polarChips()[3]);
  EXPECT_EQ(controller.archPolarDeg(), 22.5);
  EXPECT_EQ(controller.status(), "极轴角度：22.5°");
  // The chips exclude one another: choosing 22.5° has to release 15° as well.
  for (qsizetype i = 0; i < left().polarChips().size(); ++i)
    EXPECT_EQ(left().polarChips()[i]->selected(), i == 3);

  tap(left().polarSwitch());
  EXPECT_FALSE(controller.archPolar());
  EXPECT_FALSE(left().polarRow()->isVisible());
}

TEST_F(ArchPanelTest, OrthogonalAndRulerSwitchesAreEditorOptions) {
  const struct {
    ui::SwitchRow* row;
    std::function<bool()> read;
    bool initially;
  } cases[] = {
      {left().orthoSwitch(), [this] { return controller.archOrtho(); }, false},
      {left().rulersSwitch(), [this] { return controller.archRulers(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row->text().toStdString());
    EXPECT_EQ(c.row->value(), c.initially);
    tap(c.row);
    EXPECT_EQ(c.read(), !c.initially);
    EXPECT_EQ(c.row->value(), !c.initially);
  }
  // Neither switch may leave an undo step, or Ctrl+Z would step through view settings before
  // reaching the drawing.
  EXPECT_TRUE(controller.undoStack().isEmpty());
}

TEST_F(ArchPanelTest, GridChipsChangeTheSizeAndTheSwitchTheSnapping) {
  load(document({}));
  QStringList labels;
  for (ui::ChoiceChip* chip : left().gridChips()) labels.append(chip->text());
  EXPECT_EQ(labels, QStringList({"10", "20", "40", "80"}));
  EXPECT_TRUE(left().gridChips()[1]->selected());

  tap(left().gridChips()[2]);
  EXPECT_EQ(arch().gridSize, 40);
  EXPECT_TRUE(arch().gridSnap);
  EXPECT_TRUE(left().gridChips()[2]->selected());
  EXPECT_FALSE(left().gridChips()[1]->selected());

  tap(left().gridSnapSwitch());
  EXPECT_FALSE(arch().gridSnap);
  // Switching snapping off keeps the chosen size, so it is still there when snapping comes back
  // on.
  EXPECT_EQ(arch().gridSize, 40);
  EXPECT_EQ(controller.status(), "网格吸附：关");
  EXPECT_TRUE(controller.dirty());
  EXPECT_TRUE(controller.undoStack().isEmpty()) << "the grid changes the document directly";
}

// --- Pen colour and clearing -------------------------------------------------------------------

TEST_F(ArchPanelTest, SwatchesSetThePenColourAndRecolourTheSelectedShapes) {
  // The same dots are used again after load() below, so the panel must keep its swatches when the
  // document is replaced.
  const QList<ui::ColorDot*>& dots = left().swatches();
  ASSERT_EQ(dots.size(), 8);
  EXPECT_TRUE(dots[0]->ringed());

  tap(dots[2]);
  EXPECT_EQ(controller.archColor(), 0xFFFFD166u);
  EXPECT_TRUE(dots[2]->ringed());
  EXPECT_FALSE(dots[0]->ringed());
  EXPECT_TRUE(controller.undoStack().isEmpty()) << "nothing selected, nothing recoloured";

  load(document({shape("S1"), shape("S2", ArchShapeType::text)}));
  select({"S1", "S2"});
  tap(dots[5]);
  EXPECT_EQ(arch().shapes[0].stroke, 0xFFA78BFAu);
  EXPECT_EQ(arch().shapes[0].fill, 0x26A78BFAu);
  // The text shape had no fill and gets none; only the rectangle takes the pale 0x26 version of
  // the colour.
  EXPECT_EQ(arch().shapes[1].fill, 0u);
  // Two shapes are recoloured by one tap, yet a single undo has to bring both back.
  EXPECT_EQ(controller.undoStack().size(), 1);
}

TEST_F(ArchPanelTest, ClearingEmptiesTheCanvasAtOnceAsOneUndoableStep) {
  ArchDoc doc = document({shape("S1")}, {}, {stroke("K1")});
  // Zoom and grid size are moved off their defaults so that the checks for 1 and 20 below prove a
  // reset.
  doc.zoom = 2;
  doc.gridSize = 40;
  load(doc);
  select({"S1"});
  tap(left().clearButton());
  EXPECT_TRUE(arch().isEmpty());
  EXPECT_EQ(arch().gridSize, 20);
  EXPECT_EQ(arch().zoom, 1);
  EXPECT_TRUE(controller.archSelection().isEmpty());
  EXPECT_EQ(controller.undoStack().size(), 1);
  controller.undo();
  EXPECT_EQ(arch().shapes.size(), 1);
}

TEST_F(ArchPanelTest, TheTipsAreTheEditorsFourLines) {
  EXPECT_EQ(
      left().tipBox()->lines(),
      QStringList({"手绘：按住拖动 → 松手自动识别", "空白处左键拖拽 = 框选；中键 / 右键拖拽 = 平移",
                   "触屏：单指平移 · 长按框选 · 双指捏合缩放",
                   "双击图形 / 连线编辑文字 · Del 删除选中 · Ctrl+A 全选"}));
  QStringList tiles;
  for (ui::LibraryTile* t : left().tiles()) tiles.append(t->text());
  EXPECT_EQ(tiles, QStringList({"矩形", "圆角矩形", "椭圆", "圆形", "三角形", "菱形", "六边形",
                                "圆柱", "云", "文本", "服务器", "客户端", "移动端", "防火墙",
                                "交换机", "消息队列"}));
}

// --- Icons -------------------------------------------------------------------------------------

// Every kind draws its icon in the colour it is given, inside its box.
TEST(ArchKindIcon, EveryKindDrawsInItsColourInsideTheBox) {
  // Casting the counter reaches every kind only while the enum's values run from 0 without gaps up
  // to kArchShapeTypeCount.
  for (int i = 0; i < kArchShapeTypeCount; ++i) {
    const auto type = static_cast<ArchShapeType>(i);
    SCOPED_TRACE(archShapeTypeName(type).toStdString());
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      // The inner block ends the painter before the pixels are read, so that the drawing is
      // finished by then.
      QPainter p(&image);
      ui::paintArchKindIcon(p, QRectF(8, 8, 24, 24), type, QColor(200, 30, 30));
    }
    int inked = 0;
    int outside = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        const QColor c = image.pixelColor(x, y);
        // The ink has a red minus green of 200 - 30 = 170 and white has 0, so a pixel counts from
        // roughly a third of full coverage, which leaves out faint antialiased edges.
        if (c.red() - c.green() < 60) continue;  // white, or too pale to count
        // The box covers pixels 8 to 31; one more on each side is allowed for lines whose width or
        // smoothing spills over its edge.
        const bool inBox = x >= 7 && x < 33 && y >= 7 && y < 33;
        (inBox ? inked : outside)++;
      }
    }
    // A low floor that catches an icon drawing nothing or next to nothing, without fixing how any
    // icon looks.
    EXPECT_GT(inked, 12);
    EXPECT_EQ(outside, 0);
  }
}

}  // namespace

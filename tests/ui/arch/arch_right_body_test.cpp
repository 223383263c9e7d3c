// The architecture module's right panel in the real workspace over the real controller: which card
// the selection gives and what it says, the commands of each card with their dialogs scripted,
// alignment, the layer rows with every button, and the statistics.
#include "ui/arch/arch_right_body.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include "arch_panel_fixture.h"
#include "ui/timing/lane_panel.h"

namespace {

using arch_panel_test::ArchPanelTest;
using arch_panel_test::connector;
using arch_panel_test::document;
using arch_panel_test::shape;
using arch_panel_test::stroke;
using Card = ui::ArchSelectionCard;

// --- Texts -------------------------------------------------------------------------------------

TEST(ArchPanelTexts, WhichCardTheSelectionGives) {
  // One item of each kind, so each single id below can match only one of the three lists.
  const ArchDoc doc = document({shape("S1")}, {connector("C1")}, {stroke("K1")});
  const struct {
    QStringList selection;
    Card card;
  } cases[] = {
      {{"S1"}, Card::shape},          {{"C1"}, Card::connector},
      {{"K1"}, Card::stroke},         {{}, Card::empty},
      {{"X9"}, Card::empty},          {{"S1", "C1"}, Card::multiple},
      {{"X8", "X9"}, Card::multiple},
  };
  // The number of ids is decided before they are looked up: X8 and X9 match nothing, yet two ids
  // give the multiple card, while X9 alone gives the empty one.
  for (const auto& c : cases)
    EXPECT_EQ(ui::archSelectionCard(doc, c.selection), c.card)
        << c.selection.join(",").toStdString();

  // A shape comes first when a connector carries the same id.
  const ArchDoc clash = document({shape("X")}, {connector("X")});
  EXPECT_EQ(ui::archSelectionCard(clash, {"X"}), Card::shape);
}

TEST(ArchPanelTexts, TheShapeCardsLines) {
  // The size is rounded to the nearest whole number: 175.6 × 88.4 reads 176 × 88, where cutting
  // off the fraction would give 175.
  ArchShape server = shape("S3", ArchShapeType::server, geom::Rect::fromLTWH(0, 0, 175.6, 88.4));
  ArchShape line = shape("S4", ArchShapeType::line);
  // A straight line carries its ends in a and b and its pts stay unset, yet its card must still
  // count 2 points.
  line.a = geom::Point{10, 10};
  line.b = geom::Point{50, 10};
  line.arrow = true;
  ArchShape polyline = shape("S5", ArchShapeType::polyline);
  // No arrow is set here, so the detail line ends after the count with no separator left hanging.
  polyline.pts = {{0, 0}, {10, 0}, {10, 10}};
  ArchShape client = shape("S6", ArchShapeType::client);
  // A line break in the text becomes " / " so that the card keeps it on one line; the shapes above
  // have no text and expect an empty third line, without even the prefix.
  client.text = QStringLiteral("A\nB");
  const struct {
    ArchShape shape;
    ui::ArchShapeCardTexts texts;
  } cases[] = {
      {server, {"服务器 · S3", "尺寸 176 × 88 mm", ""}},
      {line, {"直线 · S4", "2 个折点 · 箭头", ""}},
      {polyline, {"折线 · S5", "3 个折点", ""}},
      {client, {"客户端（PC） · S6", "尺寸 176 × 88 mm", "文字：A / B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape.id.toStdString());
    const ui::ArchShapeCardTexts t = ui::archShapeCardTexts(c.shape);
    EXPECT_EQ(t.title, c.texts.title);
    EXPECT_EQ(t.detail, c.texts.detail);
    EXPECT_EQ(t.text, c.texts.text);
  }
  // A missing label is spelled out with a placeholder, unlike a shape's missing text, which gives
  // an empty line.
  EXPECT_EQ(ui::archConnectorLabelLine(connector("C1")), "标签：（无标签）");
  EXPECT_EQ(ui::archConnectorLabelLine(connector("C1", "HTTP")), "标签：HTTP");
  // A kind with no items is still listed, with a zero.
  EXPECT_EQ(ui::archStatsLine(document({shape("S1"), shape("S2")}, {connector("C1")})),
            "元件 2 · 连线 1 · 墨迹 0");
}

// --- Cards -------------------------------------------------------------------------------------

TEST_F(ArchPanelTest, EachSelectionShowsItsOwnCard) {
  ArchShape server = shape("S3", ArchShapeType::server);
  // A colour of its own, so that the check of the title's icon shows it comes from the shape's
  // stroke.
  server.stroke = 0xFF34D399;
  server.text = QStringLiteral("网关\n集群");
  // Loading leaves nothing selected, so the empty card is the starting point; the 7 points of the
  // stroke come back in its detail line below.
  load(document({server}, {connector("C1")}, {stroke("K1", 7)}));
  EXPECT_EQ(right().shownCard(), Card::empty);
  EXPECT_TRUE(right().card(Card::empty)->isVisible());

  select({"S3"});
  EXPECT_EQ(right().shownCard(), Card::shape);
  EXPECT_TRUE(right().card(Card::shape)->isVisible());
  EXPECT_FALSE(right().card(Card::empty)->isVisible());
  EXPECT_EQ(right().shapeTitle()->text(), "服务器 · S3");
  EXPECT_EQ(right().shapeTitle()->icon(), ArchShapeType::server);
  EXPECT_EQ(right().shapeTitle()->iconColor(), 0xFF34D399u);
  EXPECT_EQ(right().shapeDetail()->text(), "尺寸 176 × 88 mm");
  EXPECT_EQ(right().shapeText()->text(), "文字：网关 / 集群");
  // The button that converts between polyline and curve has no meaning for a server, so it stays
  // hidden although the shape card is up.
  EXPECT_FALSE(right().polyCurveButton()->isVisible());

  select({"C1"});
  EXPECT_EQ(right().shownCard(), Card::connector);
  EXPECT_EQ(right().connectorTitle()->text(), "连线 · C1");
  EXPECT_EQ(right().connectorLabel()->text(), "标签：（无标签）");

  select({"K1"});
  EXPECT_EQ(right().strokeTitle()->text(), "手绘墨迹 · K1");
  EXPECT_EQ(right().strokeDetail()->text(), "7 个采样点（识别不了的笔迹保留为墨迹）");

  // Items of different kinds count together, so the title says 2 for one shape and one connector.
  select({"S3", "C1"});
  EXPECT_EQ(right().shownCard(), Card::multiple);
  EXPECT_EQ(right().multipleTitle()->text(), "已选中 2 个对象");

  // A single id that matches nothing falls back to the empty card instead of keeping the last one
  // shown.
  select({"gone"});
  EXPECT_EQ(right().shownCard(), Card::empty);
}

TEST_F(ArchPanelTest, EditingTheShapeTextGoesThroughTheTextDialog) {
  ArchShape s = shape("S1");
  s.text = QStringLiteral("旧");
  load(document({s}));
  select({"S1"});

  // The scripted dialog uses one answer per opening, in this order; std::nullopt stands for
  // cancelling, so the three taps below need exactly three answers.
  dialogs.textAnswers = {std::nullopt, QStringLiteral("旧"), QStringLiteral(" 新\n文字 ")};
  tap(right().editTextButton());  // cancelled
  tap(right().editTextButton());  // confirmed unchanged
  // Confirming the same text must count as no edit, otherwise undo would hold a step that changes
  // nothing.
  EXPECT_TRUE(controller.undoStack().isEmpty());
  tap(right().editTextButton());
  // Each opening is recorded, the cancelled one included, so the index into textEdits follows the
  // taps and not the edits that took effect.
  ASSERT_EQ(dialogs.textEdits.size(), 3);
  EXPECT_EQ(dialogs.textEdits[0].initial, "旧");
  EXPECT_EQ(dialogs.textEdits[0].title, "编辑图形文字");
  EXPECT_EQ(arch().shapes[0].text, " 新\n文字 ") << "kept as typed";
  EXPECT_EQ(controller.status(), "编辑文字");
  EXPECT_EQ(controller.undoStack().size(), 1);
  // Only the line break is replaced for display; the blanks typed at both ends stay, which is why
  // one follows the colon and one ends the line.
  EXPECT_EQ(right().shapeText()->text(), "文字： 新 / 文字 ");
}

TEST_F(ArchPanelTest, EditingAConnectorLabelKeepsTheTextAsTypedAndEmptyRemovesIt) {
  load(document({}, {connector("C1", "旧标签")}));
  select({"C1"});
  // An empty QString is a confirmed answer that clears the label; cancelling would be
  // std::nullopt.
  dialogs.textAnswers = {QStringLiteral("  HTTPS  "), QString()};
  tap(right().editLabelButton());
  EXPECT_EQ(dialogs.textEdits.last().title, "编辑连线标签");
  EXPECT_EQ(dialogs.textEdits.last().initial, "旧标签");
  EXPECT_EQ(arch().connectors[0].label, "  HTTPS  ");
  EXPECT_EQ(controller.status(), "编辑连线标签");
  tap(right().editLabelButton());
  // The dialog starts from the stored label, blanks included, so reopening it does not alter what
  // was typed.
  EXPECT_EQ(dialogs.textEdits.last().initial, "  HTTPS  ");
  EXPECT_EQ(arch().connectors[0].label, "");
  EXPECT_EQ(right().connectorLabel()->text(), "标签：（无标签）");
  EXPECT_EQ(controller.undoStack().size(), 2);
}

TEST_F(ArchPanelTest, APolylineTurnsIntoACurveAndBackKeepingItsPoints) {
  ArchShape p = shape("S1", ArchShapeType::polyline);
  p.pts = {{0, 0}, {40, 10}, {80, 0}};
  load(document({p}));
  select({"S1"});
  ASSERT_TRUE(right().polyCurveButton()->isVisible());
  EXPECT_EQ(right().polyCurveButton()->text(), "平滑为曲线");

  tap(right().polyCurveButton());
  EXPECT_EQ(arch().shapes[0].type, ArchShapeType::curve);
  // Only the type may change: the conversion keeps the same points, which is what lets the way
  // back restore the polyline.
  EXPECT_EQ(arch().shapes[0].pts, p.pts);
  EXPECT_EQ(controller.status(), "已平滑为曲线");
  // The caption names what the next tap will do, so it flips with the type, while the title names
  // the type in force.
  EXPECT_EQ(right().polyCurveButton()->text(), "折线化");
  EXPECT_EQ(right().shapeTitle()->text(), "曲线 · S1");

  tap(right().polyCurveButton());
  EXPECT_EQ(arch().shapes[0].type, ArchShapeType::polyline);
  EXPECT_EQ(controller.status(), "已折线化");
}

TEST_F(ArchPanelTest, TheDrawingOrderButtonsMoveTheShapeOnePlace) {
  // The order of the shapes list is the drawing order, with the last shape on top.
  load(document({shape("S1"), shape("S2"), shape("S3")}));
  // Reads the document anew at each call, so one helper serves after every tap.
  const auto order = [this] {
    QStringList ids;
    for (const ArchShape& s : arch().shapes) ids.append(s.id);
    return ids;
  };
  select({"S1"});
  tap(right().raiseButton());
  // Raising swaps the shape with its next neighbour: S1 S2 S3 becomes S2 S1 S3, and the selection
  // stays on S1 for the next tap.
  EXPECT_EQ(order(), QStringList({"S2", "S1", "S3"}));
  tap(right().raiseButton());
  EXPECT_EQ(order(), QStringList({"S2", "S3", "S1"}));
  tap(right().raiseButton());  // already on top: nothing
  // Three taps but two steps: a move that cannot happen must leave no entry in the history.
  EXPECT_EQ(controller.undoStack().size(), 2);
  tap(right().lowerButton());
  EXPECT_EQ(order(), QStringList({"S2", "S1", "S3"}));
}

TEST_F(ArchPanelTest, EveryCardsDeleteButtonRemovesTheSelection) {
  const struct {
    const char* id;
    // Returned as a plain QWidget so that the three accessors fit one table; the panel is passed
    // in because the table itself holds no widgets.
    std::function<QWidget*(ui::ArchRightBody&)> button;
  } cases[] = {
      {"S1", [](ui::ArchRightBody& r) { return r.shapeDeleteButton(); }},
      {"C1", [](ui::ArchRightBody& r) { return r.connectorDeleteButton(); }},
      {"K1", [](ui::ArchRightBody& r) { return r.strokeDeleteButton(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Loaded afresh in each pass, since the pass before has deleted one of the three items.
    load(document({shape("S1")}, {connector("C1")}, {stroke("K1")}));
    select({QString::fromLatin1(c.id)});
    // Brings back the button's own type, needed for its caption and its danger look; a null here
    // would mean the accessor gave some other widget or none.
    ui::MiniButton* button = qobject_cast<ui::MiniButton*>(c.button(right()));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "删除（Del）");
    EXPECT_TRUE(button->danger());
    tap(button);
    // Three items less the selected one; checking the missing id as well shows that the right one
    // went.
    EXPECT_EQ(arch().allIds().size(), 2);
    EXPECT_FALSE(arch().allIds().contains(QString::fromLatin1(c.id)));
    EXPECT_EQ(controller.status(), "已删除 1 个对象");
    EXPECT_EQ(right().shownCard(), Card::empty);
  }
}

TEST_F(ArchPanelTest, TheEmptyAndMultipleCardsSelectAllAndNothing) {
  load(document({shape("S1"), shape("S2")}, {connector("C1")}, {stroke("K1")}));
  tap(right().selectAllButton());
  // The ids come grouped by kind, shapes then connectors then strokes, each in document order.
  EXPECT_EQ(controller.archSelection(), QStringList({"S1", "S2", "C1", "K1"}));
  EXPECT_EQ(right().multipleTitle()->text(), "已选中 4 个对象");
  tap(right().deselectButton());
  EXPECT_TRUE(controller.archSelection().isEmpty());
  // Two ids bring up the multiple card, which has a select-all button of its own, separate from
  // the empty card's.
  select({"S1", "K1"});
  tap(right().multipleSelectAllButton());
  EXPECT_EQ(controller.archSelection().size(), 4);
  tap(right().multipleDeleteButton());
  EXPECT_TRUE(arch().isEmpty());
  EXPECT_EQ(controller.status(), "已删除 4 个对象");
}

TEST_F(ArchPanelTest, AlignmentButtonsInTheirOrderActOnTheSelectedShapes) {
  QStringList tips;
  // The tips pin down the order of the buttons, on which the bare indices below rely: 6
  // distributes horizontally, 2 aligns right and 3 aligns top.
  for (ui::PanelIconButton* b : right().alignButtons()) tips.append(b->toolTip());
  EXPECT_EQ(tips, QStringList({"左对齐", "横向居中", "右对齐", "顶对齐", "纵向居中", "底对齐",
                               "横向均布", "纵向均布"}));

  // The right edges are 100 + 40 = 140 and 300 + 60 = 360, and the tops 50 and 90, so each
  // alignment below has to move exactly one shape.
  load(document({shape("S1", ArchShapeType::rect, geom::Rect::fromLTWH(100, 50, 40, 20)),
                 shape("S2", ArchShapeType::rect, geom::Rect::fromLTWH(300, 90, 60, 20))}));
  select({"S1", "S2"});
  tap(right().alignButtons()[6]);  // distribution needs three: refused, nothing changes
  EXPECT_EQ(controller.status(), "均布至少需要选中 3 个图形");
  EXPECT_TRUE(controller.undoStack().isEmpty());
  // The target is the rightmost edge of the selection, 360: S2 already touches it and stays, S1
  // moves.
  tap(right().alignButtons()[2]);
  EXPECT_EQ(arch().shapes[0].rect.left, 320);  // 360 - 40
  EXPECT_EQ(arch().shapes[1].rect.left, 300);
  EXPECT_EQ(controller.status(), "右对齐（2 个图形）");
  tap(right().alignButtons()[3]);
  // The smaller of the tops 50 and 90 wins, so S2 moves up and S1 stays.
  EXPECT_EQ(arch().shapes[1].rect.top, 50);
  EXPECT_EQ(controller.undoStack().size(), 2);
}

// --- Layers ------------------------------------------------------------------------------------

TEST_F(ArchPanelTest, OneLayerHasNoDeleteButtonAndANewOneGivesBothRowsOne) {
  // The builder sets no layers, so the single row comes from the default layer a document starts
  // with.
  load(document({}));
  ASSERT_EQ(right().layerRows().size(), 1);
  ui::ArchLayerRow* first = right().layerRows()[0];
  EXPECT_EQ(first->content().layer.name, "默认图层");
  EXPECT_TRUE(first->content().active);
  // The cross is hidden while only one layer is left, so that a document cannot lose its last
  // layer from here.
  EXPECT_FALSE(first->deleteButton()->isVisible());

  tap(right().newLayerButton());
  EXPECT_EQ(controller.status(), "新建图层「图层 2」");
  ASSERT_EQ(right().layerRows().size(), 2);
  EXPECT_EQ(right().layerRows()[1]->content().layer.id, "LY2");
  EXPECT_TRUE(right().layerRows()[1]->content().active);
  EXPECT_FALSE(right().layerRows()[0]->content().active);
  // The cross depends on the number of layers, so the older row must gain one too when a second
  // layer appears.
  for (ui::ArchLayerRow* row : right().layerRows()) {
    EXPECT_TRUE(row->deleteButton()->isVisible());
    EXPECT_EQ(row->deleteButton()->toolTip(), "删除图层（对象移入首层）");
  }

  // The first row's delete: its items move on, the rows shrink back to one without a cross.
  tap(right().layerRows()[0]->deleteButton());
  settle();
  ASSERT_EQ(right().layerRows().size(), 1);
  EXPECT_EQ(right().layerRows()[0]->content().layer.id, "LY2");
  EXPECT_FALSE(right().layerRows()[0]->deleteButton()->isVisible());
}

// A document may give each shape a layer of its own: the list is as tall as every row, but
// makes rows only for the layers in and near sight; scrolling the panel brings any layer's row,
// which works like every other.
TEST_F(ArchPanelTest, ThousandsOfLayersMakeRowsOnlyForTheOnesInSight) {
  QList<ArchLayer> layers;
  for (int i = 0; i < 3000; ++i) {
    layers.append(
        {QStringLiteral("LY%1").arg(i), QStringLiteral("图层 %1").arg(i), 0xFF4CC9F0, true, false});
  }
  ArchDoc d = document({});
  d.layers = layers;
  load(d);
  const ui::ArchLayerList* list = right().layerList();
  // Each row takes one pitch, which includes the gap below it; the last row has no gap, hence one
  // spacing less. Three rows would give three pitches less one spacing.
  EXPECT_EQ(list->height(), 3000 * ui::ArchLayerList::kPitch - ui::ArchLayerList::kSpacing);
  // Counts the row widgets that exist, shown or not. 200 is a loose bound that does not depend on
  // the window's exact height but is far below 3000.
  EXPECT_LT(list->findChildren<ui::ArchLayerRow*>().size(), 200);
  ASSERT_FALSE(right().layerRows().isEmpty());
  EXPECT_EQ(right().layerRows().first()->content().layer.id, "LY0");

  // The panel's scroll bar dragged to the end.
  auto* scroll = qobject_cast<QScrollArea*>(right().parentWidget()->parentWidget());
  // A scroll area's content is a child of its viewport, and the viewport a child of the area,
  // hence two steps up. Wrapping the panel in another widget would make this cast null.
  ASSERT_NE(scroll, nullptr);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  settle();
  // Checked again after the jump: rows must not pile up as the panel is scrolled.
  EXPECT_LT(list->findChildren<ui::ArchLayerRow*>().size(), 200);
  ui::ArchLayerRow* last = nullptr;
  // Looked up by layer id, because an index into the rows is not a layer's index when only some
  // layers have one.
  for (ui::ArchLayerRow* row : right().layerRows()) {
    if (row->content().layer.id == "LY2999") last = row;
  }
  ASSERT_NE(last, nullptr);
  // Mapped into the viewport's coordinates, so that the check covers what is really on view and
  // not just that the row exists.
  const QRect inView(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << "the last row is in sight";
  EXPECT_EQ(last->content().layer.name, "图层 2999");
  EXPECT_TRUE(last->deleteButton()->isVisible());

  // Aimed at the name, since a plain tap would hit the middle of the row, wherever that falls.
  QTest::mouseClick(last, Qt::LeftButton, Qt::NoModifier, last->nameRect().center());
  settle();
  EXPECT_EQ(arch().activeLayer(), "LY2999");
  // The same pointer is read after the change, so the list has to refresh this row in place
  // instead of building another.
  EXPECT_TRUE(last->content().active);
  tap(last->visibilityButton());
  EXPECT_FALSE(arch().layerById("LY2999").visible);
  EXPECT_EQ(last->visibilityButton()->glyph(), "visibility_off");

  // Back at the top, the first rows show their layers again.
  scroll->verticalScrollBar()->setValue(0);
  settle();
  ASSERT_FALSE(right().layerRows().isEmpty());
  EXPECT_EQ(right().layerRows().first()->content().layer.id, "LY0");
  // LY2999 is still the active layer, so a row showing LY0 must not carry over the active mark.
  EXPECT_FALSE(right().layerRows().first()->content().active);
}

TEST_F(ArchPanelTest, TheEyeAndThePadlockToggleTheLayerAndShowItsState) {
  load(document({}));
  ui::ArchLayerRow* row = right().layerRows()[0];
  EXPECT_EQ(row->visibilityButton()->glyph(), "visibility");
  EXPECT_EQ(row->visibilityButton()->toolTip(), "隐藏图层");
  EXPECT_EQ(row->lockButton()->toolTip(), "锁定图层");

  tap(row->visibilityButton());
  EXPECT_FALSE(arch().layers[0].visible);
  EXPECT_EQ(controller.status(), "图层「默认图层」已隐藏");
  EXPECT_EQ(row->visibilityButton()->glyph(), "visibility_off");
  // The colour is compared as a member of Tokens, not as a value, so the check does not depend on
  // the theme in use.
  EXPECT_EQ(row->visibilityButton()->colorRole(), &Tokens::textFaint);
  EXPECT_EQ(row->visibilityButton()->toolTip(), "显示图层");

  tap(row->lockButton());
  EXPECT_TRUE(arch().layers[0].locked);
  EXPECT_EQ(row->lockButton()->glyph(), "lock");
  EXPECT_EQ(row->lockButton()->colorRole(), &Tokens::warning);
  EXPECT_EQ(row->lockButton()->toolTip(), "解锁图层");
  // Hiding and locking are document changes, each a separate undo step.
  EXPECT_EQ(controller.undoStack().size(), 2);
}

TEST_F(ArchPanelTest, TappingALayerNameActivatesItAndTakesItsColour) {
  load(document({}));
  tap(right().newLayerButton());  // LY2, active, pen colour its colour
  ASSERT_EQ(right().layerRows().size(), 2);
  ui::ArchLayerRow* first = right().layerRows()[0];
  QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, first->nameRect().center());
  settle();
  EXPECT_EQ(arch().activeLayer(), "L0");
  // Activating a layer also sets the pen colour: it goes from the new layer's colour back to that
  // of the default layer.
  EXPECT_EQ(controller.archColor(), 0xFF4CC9F0u);
  EXPECT_EQ(controller.status(), "活动图层：默认图层");
  EXPECT_TRUE(first->content().active);
  EXPECT_FALSE(right().layerRows()[1]->content().active);
}

TEST_F(ArchPanelTest, ADoubleTapRenamesTheLayerWithTheBlanksTrimmed) {
  load(document({}));
  ui::ArchLayerRow* row = right().layerRows()[0];
  const QPoint name = row->nameRect().center();
  // One answer per double click: a name with blanks around it, one of blanks only, and a cancelled
  // dialog.
  dialogs.textAnswers = {QStringLiteral(" 电源 "), QStringLiteral("   "), std::nullopt};
  QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, name);
  settle();
  ASSERT_EQ(dialogs.textEdits.size(), 1);
  EXPECT_EQ(dialogs.textEdits[0].title, "重命名图层");
  EXPECT_EQ(dialogs.textEdits[0].initial, "默认图层");
  EXPECT_EQ(arch().layers[0].name, "电源");
  EXPECT_EQ(controller.status(), "图层已重命名");
  EXPECT_EQ(row->content().layer.name, "电源");
  // Counted after the rename, so that the comparison at the end measures only the two dialogs that
  // must change nothing.
  const qsizetype steps = controller.undoStack().size();

  QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, name);  // only blanks: ignored
  QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, name);  // cancelled
  settle();
  EXPECT_EQ(arch().layers[0].name, "电源");
  EXPECT_EQ(controller.undoStack().size(), steps);
}

// A layer's name is one line: the line breaks typed into the dialog become spaces, and one
// that only adds breaks around the name changes nothing.
TEST_F(ArchPanelTest, ALayerNameTakesNoLineBreak) {
  load(document({}));
  ui::ArchLayerRow* row = right().layerRows()[0];
  const QPoint name = row->nameRect().center();
  // The run \r\n\n becomes a single space, not three, and the blank at the end is trimmed. The
  // second answer comes down to that same name once its outer breaks are gone.
  dialogs.textAnswers = {QStringLiteral("电源\n回路\r\n\n二号 "),
                         QStringLiteral("\n电源 回路 二号\n")};
  QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, name);
  settle();
  EXPECT_EQ(arch().layers[0].name, "电源 回路 二号");
  EXPECT_EQ(row->content().layer.name, "电源 回路 二号");
  const qsizetype steps = controller.undoStack().size();
  QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, name);
  settle();
  EXPECT_EQ(arch().layers[0].name, "电源 回路 二号");
  // The comparison is made on the tidied name, so an answer that differs only in its outer breaks
  // adds no step.
  EXPECT_EQ(controller.undoStack().size(), steps);
}

TEST_F(ArchPanelTest, TheSwatchOpensTheLayerColourDialog) {
  load(document({}));
  ui::ArchLayerRow* row = right().layerRows()[0];
  dialogs.layerColorAnswers = {std::nullopt, 0xFF4CC9F0u, 0xFFF472B6u};
  tap(row->swatch());  // cancelled
  EXPECT_TRUE(controller.undoStack().isEmpty());
  tap(row->swatch());  // its own colour: still a step
  // Differs from the text dialog, where confirming the old value adds no step: here any confirmed
  // colour counts.
  EXPECT_EQ(controller.undoStack().size(), 1);
  EXPECT_EQ(controller.status(), "图层颜色已更新");
  tap(row->swatch());
  EXPECT_EQ(arch().layers[0].color, 0xFFF472B6u);
  EXPECT_EQ(row->swatch()->color(), 0xFFF472B6u);
  ASSERT_EQ(dialogs.layerColors.size(), 3);
  EXPECT_EQ(dialogs.layerColors[0].current, 0xFF4CC9F0u);
  // The dialog offers the same colours as the pen's palette.
  EXPECT_EQ(dialogs.layerColors[2].colors, ui::archPenPalette());
}

TEST_F(ArchPanelTest, TheStatisticsFollowTheDocument) {
  load(document({shape("S1"), shape("S2")}, {connector("C1")}, {stroke("K1")}));
  EXPECT_EQ(right().statsLine()->text(), "元件 2 · 连线 1 · 墨迹 1");
  // The tile is in the left panel and the line in the right one, so the new count can only arrive
  // through the shared document: 2 shapes become 3.
  tap(left().tile(ArchShapeType::firewall));
  EXPECT_EQ(right().statsLine()->text(), "元件 3 · 连线 1 · 墨迹 1");
}

}  // namespace

// The dialog scale and the scaled box, the message, text-edit and document-type dialogs and the
// lane-slot menu as real widgets, and the way every dialog is reached through the dialog host.
#include "ui/kit/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGraphicsView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "scripted_dialog_host.h"

namespace {

// Looks a widget up by type and object name at any depth below the parent. A missing widget is
// recorded as a failure that names it; an ASSERT macro is not possible here, because it returns
// without a value and this function has to return a pointer.
template <typename W>
W* child(QWidget* parent, const char* name) {
  W* w = parent->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Presses and releases the left button at the centre of the named button. The events are delivered
// before the call returns, so a test can check straight away whether the dialog has closed.
void click(QWidget* parent, const char* name) {
  QTest::mouseClick(child<QPushButton>(parent, name), Qt::LeftButton);
}

// --- Scale -----------------------------------------------------------------------------------

TEST(DialogScale, SmallerRatioDecidesWithinOneAndOnePointSevenFive) {
  struct Case {
    double w, h, scale;
  };
  // The window is measured against 1920 x 1080 and the smaller of the two ratios counts. 3840 x
  // 1080 gives 2 and 1, hence 1; 2880 x 1620 gives 1.5 twice; 3840 x 2160 gives 2, which is capped
  // at 1.75. A zero or negative side falls back to 1 instead of shrinking the dialog.
  const Case cases[] = {
      {1920, 1080, 1.0},     {1280, 720, 1.0},  {3840, 1080, 1.0},  {1920, 2160, 1.0},
      {2560, 1440, 4.0 / 3}, {2880, 1620, 1.5}, {3840, 2160, 1.75}, {7680, 4320, 1.75},
      {0, 1080, 1.0},        {1920, 0, 1.0},    {-100, 5000, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    EXPECT_DOUBLE_EQ(ui::dialogScale(QSizeF(c.w, c.h)), c.scale);
  }
}

TEST(DialogScale, ScaledBoxIsPlainUpToOneAndEnlargedAbove) {
  QWidget window;
  window.resize(1920, 1080);
  auto* inner = new QWidget(&window);  // the element the dialog is opened from
  // The box is asked for from the inner element, which has a size of its own, yet the scale has to
  // come from the window around it.
  std::unique_ptr<QWidget> plain(ui::scaledDialogBox(inner, new QLabel("x"), 760, 560));
  EXPECT_EQ(plain->size(), QSize(760, 560));
  // findChild searches descendants and leaves out the widget itself, so the box needs the second
  // check to show that it is no view either.
  EXPECT_EQ(plain->findChild<QGraphicsView*>(), nullptr);
  EXPECT_EQ(qobject_cast<QGraphicsView*>(plain.get()), nullptr);

  window.resize(2000, 1082);  // 1.0019: just above the threshold
  std::unique_ptr<QWidget> scaled(ui::scaledDialogBox(inner, new QLabel("x"), 760, 560));
  EXPECT_NE(qobject_cast<QGraphicsView*>(scaled.get()), nullptr);
  // The height decides, as 2000 / 1920 is about 1.04 but 1082 / 1080 about 1.002. That makes 761.4
  // x 561.04, rounded to 761 x 561.
  EXPECT_EQ(scaled->size(), QSize(qRound(760 * 1082 / 1080.0), qRound(560 * 1082 / 1080.0)));

  window.resize(3840, 2160);
  std::unique_ptr<QWidget> capped(ui::scaledDialogBox(inner, new QLabel("x"), 640, 560));
  // The ratio of 2 is capped at 1.75: 640 becomes 1120 and 560 becomes 980.
  EXPECT_EQ(capped->size(), QSize(1120, 980));
  EXPECT_DOUBLE_EQ(ui::dialogScale(nullptr), 1.0);

  // Opened from a dialog over that window, a dialog still scales with the main window.
  QDialog below(&window);
  // On its own size this dialog would get 1, so the 1.75 below can come only from the 3840 x 2160
  // window under it.
  below.resize(860, 620);
  EXPECT_DOUBLE_EQ(ui::dialogScale(&below), 1.75);
}

// --- Message ---------------------------------------------------------------------------------

TEST(MessageDialog, ShowsTitleAndMessageAndClosesOnOk) {
  // Shown with show(), which returns at once, so the test can drive the dialog without a nested
  // event loop.
  ui::MessageDialog d(nullptr, "打开失败", "无法读取文件 a.seq.json");
  d.show();
  EXPECT_EQ(child<QLabel>(&d, "dialogTitle")->text(), "打开失败");
  EXPECT_EQ(child<QLabel>(&d, "messageText")->text(), "无法读取文件 a.seq.json");
  EXPECT_EQ(d.findChildren<QPushButton*>().size(), 1);
  EXPECT_EQ(child<QPushButton>(&d, "okButton")->text(), "确定");
  click(&d, "okButton");
  EXPECT_FALSE(d.isVisible());
  // Enter closes it as well.
  ui::MessageDialog again(nullptr, "打开失败", "无法读取文件 a.seq.json");
  again.show();
  // The key goes to the dialog itself, not to its button, so closing does not depend on a click
  // being simulated.
  QTest::keyClick(&again, Qt::Key_Return);
  EXPECT_FALSE(again.isVisible());
}

// --- Text edit -------------------------------------------------------------------------------

TEST(TextEditDialog, EnterStartsANewLineAndOkReturnsTheTextUntrimmed) {
  ui::TextEditDialog d(nullptr, "  服务器 ", "编辑文字");
  d.show();
  QPlainTextEdit* field = d.field();
  EXPECT_EQ(field->placeholderText(), "输入文字（可多行）");
  EXPECT_EQ(field->toPlainText(), "  服务器 ");
  // The new line lands after the existing text in the expected result, so the field has to open
  // with its cursor at the end.
  QTest::keyClick(field, Qt::Key_Return);
  QTest::keyClicks(field, "A ");
  EXPECT_TRUE(d.isVisible());
  click(&d, "okButton");
  EXPECT_FALSE(d.isVisible());
  // The spaces around the original text and after the typed "A" all survive, together with the
  // line break.
  EXPECT_EQ(d.result(), QString("  服务器 \nA "));
}

// Both ways out give nullopt rather than an empty string, so a caller can tell a cancelled edit
// from a text that was cleared.
TEST(TextEditDialog, CancelAndEscapeReturnNothing) {
  ui::TextEditDialog cancelled(nullptr, "a", "t");
  cancelled.show();
  click(&cancelled, "cancelButton");
  EXPECT_FALSE(cancelled.isVisible());
  EXPECT_EQ(cancelled.result(), std::nullopt);

  ui::TextEditDialog escaped(nullptr, "a", "t");
  escaped.show();
  // Sent to the text field, where the user's focus would be; the key has to get from there to the
  // dialog.
  QTest::keyClick(escaped.field(), Qt::Key_Escape);
  EXPECT_FALSE(escaped.isVisible());
  EXPECT_EQ(escaped.result(), std::nullopt);
}

// Heights are compared with one another rather than with pixel values, which would depend on the
// font. Six lines must come out exactly as tall as four.
TEST(TextEditDialog, FieldGrowsFromOneToFourLinesThenScrolls) {
  const auto heightFor = [](const QString& text) {
    ui::TextEditDialog d(nullptr, text, "t");
    d.show();
    // Read after show(), once the layout has given the field its size.
    return d.field()->height();
  };
  const int one = heightFor(""), two = heightFor("a\nb"), four = heightFor("1\n2\n3\n4");
  EXPECT_LT(one, two);
  EXPECT_LT(two, four);
  EXPECT_EQ(heightFor("1\n2\n3\n4\n5\n6"), four);
}

// --- Document type ---------------------------------------------------------------------------

TEST(DocumentTypeDialog, OnlyAnAvailableModuleCanBeChosen) {
  ui::DocumentTypeDialog d(nullptr);
  d.show();
  EXPECT_EQ(d.windowTitle(), "打开文档");
  // Rows count from 0 and there are six of them; an index past the last gives null.
  ASSERT_NE(d.row(5), nullptr);
  EXPECT_EQ(d.row(6), nullptr);
  // "电器原理图" is the third row and not yet available: the tap does nothing.
  QTest::mouseClick(d.row(2), Qt::LeftButton);
  EXPECT_TRUE(d.isVisible());
  EXPECT_FALSE(d.result().has_value());
  QTest::mouseClick(d.row(1), Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  ASSERT_TRUE(d.result().has_value());
  EXPECT_EQ(d.result()->id, "sequence");
}

TEST(DocumentTypeDialog, RowLinesNameTheSuffixAndWhatIsNotOpenYet) {
  EXPECT_EQ(ui::documentTypeLine(allModules()[0]), "文档后缀 .arch.json");
  EXPECT_EQ(ui::documentTypeLine(allModules()[3]), "文档后缀 .io.json · 未开放");
}

TEST(DocumentTypeDialog, CancelReturnsNothing) {
  ui::DocumentTypeDialog d(nullptr);
  d.show();
  click(&d, "cancelButton");
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), std::nullopt);
}

// --- Lane slots ------------------------------------------------------------------------------

TEST(LaneSlotMenu, ItemsMarkTheCurrentCount) {
  // Item i stands for i + 1 slots, so a current count of 1 marks items[0] and a count of 3 marks
  // items[2].
  const QList<ui::LaneSlotItem> items = ui::laneSlotMenuItems(1);
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items[0].mark, "✓");
  EXPECT_EQ(items[0].text, "1 槽（当前）");
  EXPECT_EQ(items[0].value, "1");
  EXPECT_EQ(items[4].mark, "");
  EXPECT_EQ(items[4].text, "5 槽");
  EXPECT_EQ(items[4].value, "5");
  const QList<ui::LaneSlotItem> three = ui::laneSlotMenuItems(3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(three[i].mark.isEmpty(), i != 2);
}

// Text that is not a whole number falls back to 1. "2.5" is therefore 1 and is not cut down to 2,
// while "9" passes through although the menu offers no more than 5.
TEST(LaneSlotMenu, ValueThatIsNoIntegerGivesOneSlot) {
  EXPECT_EQ(ui::laneSlotsFromValue("4"), 4);
  EXPECT_EQ(ui::laneSlotsFromValue("9"), 9);  // the controller clamps it
  EXPECT_EQ(ui::laneSlotsFromValue("二"), 1);
  EXPECT_EQ(ui::laneSlotsFromValue(""), 1);
  EXPECT_EQ(ui::laneSlotsFromValue("2.5"), 1);
}

TEST(LaneSlotMenu, RealMenuHasTheDisabledHeaderAndFiveChoices) {
  ui::LaneSlotMenu menu(nullptr, 2);
  const QList<QAction*> actions = menu.actions();
  // The header takes index 0, so here, unlike in the item list, actions[n] is the choice of n
  // slots.
  ASSERT_EQ(actions.size(), 6);
  EXPECT_EQ(actions[0]->text(), "泳道槽位数（并列动作数）");
  EXPECT_FALSE(actions[0]->isEnabled());
  EXPECT_EQ(actions[2]->text(), "2 槽（当前）");
  EXPECT_FALSE(actions[2]->icon().isNull());  // the mark
  EXPECT_TRUE(actions[3]->icon().isNull());

  // popup() returns at once, unlike exec(), so the open menu can be measured and clicked from
  // here.
  menu.popup(QPoint(100, 100));
  EXPECT_EQ(menu.actionGeometry(actions[0]).height(), 34);
  EXPECT_EQ(menu.actionGeometry(actions[1]).height(), 48);
  QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(actions[4]).center());
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(menu.value(), "4");
}

TEST(LaneSlotMenu, DismissedMenuHasNoValue) {
  ui::LaneSlotMenu menu(nullptr, 1);
  menu.popup(QPoint(100, 100));
  QTest::keyClick(&menu, Qt::Key_Escape);
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(menu.value(), std::nullopt);
}

TEST(LaneSlotMenu, OpensAtThePointOfTheWindowWhateverElementAsks) {
  QWidget window;
  window.resize(800, 600);
  auto* canvas = new QWidget(&window);
  canvas->setGeometry(200, 50, 500, 500);
  window.show();
  // The canvas sits at (200, 50) in the window. Mapping the point from the canvas would put the
  // menu at (500, 170) of the window instead of (300, 120).
  EXPECT_EQ(ui::popupPosition(canvas, QPoint(300, 120)), window.mapToGlobal(QPoint(300, 120)));
  EXPECT_EQ(ui::popupPosition(&window, QPoint(300, 120)), window.mapToGlobal(QPoint(300, 120)));
}

// --- The host --------------------------------------------------------------------------------

TEST(DialogHost, ScreensReachTheInstalledHostAndItIsRestoredAfterwards) {
  // The address is kept so that the end of the test can show that the very same host is back.
  ui::DialogHost* real = &ui::dialogHost();
  EXPECT_EQ(real, &ui::qtDialogHost());
  {
    // Declared before the scope object and so destroyed after it: the real host is back in place
    // before the scripted one goes away.
    ScriptedDialogHost host;
    ui::ScopedDialogHost scoped(host);
    host.textAnswers = {QString("新名字")};
    host.pickFileAnswers = {QString("/tmp/a.png")};
    ui::showMessage(nullptr, "提示", "已保存");
    EXPECT_EQ(ui::showTextEditDialog(nullptr, "旧", "重命名图层"), QString("新名字"));
    EXPECT_EQ(ui::pickFile(nullptr, true, ".png", {.defaultName = "项目.png"}),
              QString("/tmp/a.png"));
    // The size is asserted first, because the next line indexes the list.
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages[0].text, "已保存");
    EXPECT_EQ(host.textEdits[0].initial, "旧");
    ASSERT_EQ(host.pickFiles.size(), 1);
    EXPECT_TRUE(host.pickFiles[0].save);
    EXPECT_EQ(host.pickFiles[0].options.defaultName, QString("项目.png"));
  }
  EXPECT_EQ(&ui::dialogHost(), real);
}

TEST(DialogHost, DocumentTypeNeverHandsBackAnUnavailableModule) {
  ScriptedDialogHost host;
  ui::ScopedDialogHost scoped(host);
  // One answer is used up per call, in this order: an unavailable module, which must come back as
  // nothing, then an available one, then a cancelled dialog.
  host.documentTypeAnswers = {allModules()[4], allModules()[0], std::nullopt};
  EXPECT_EQ(ui::showDocumentTypeDialog(nullptr), std::nullopt);
  EXPECT_EQ(ui::showDocumentTypeDialog(nullptr)->id, "architecture");
  EXPECT_EQ(ui::showDocumentTypeDialog(nullptr), std::nullopt);
}

// The real host runs each dialog modally; the test answers from inside the dialog's own loop.
TEST(QtDialogHost, RunsTheRealDialogsAndHandsBackTheirResults) {
  QWidget window;
  window.resize(1200, 800);
  window.show();
  // Has to be called before the dialog is opened, since opening blocks. The zero timer fires once
  // the dialog's own loop runs, and the name is captured by value because the lambda runs after
  // this one has returned.
  const auto answer = [](const char* button) {
    QTimer::singleShot(0, [button] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      QTest::mouseClick(modal->findChild<QPushButton*>(button), Qt::LeftButton);
    });
  };
  answer("confirmButton");
  EXPECT_TRUE(ui::qtDialogHost().confirmOverwrite(&window, "/tmp/a.png"));
  answer("cancelButton");
  EXPECT_FALSE(ui::qtDialogHost().confirmOverwrite(&window, "/tmp/a.png"));
  answer("okButton");
  EXPECT_EQ(ui::qtDialogHost().textEdit(&window, "保持", "t"), QString("保持"));
  answer("okButton");
  ui::qtDialogHost().message(&window, "t", "m");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(QtDialogHost, QuestionShowsItsTextsAndOnlyTheEmphasisedButtonGoesAhead) {
  QWidget window;
  window.resize(1200, 800);
  window.show();
  // Title, text and the label of the emphasised button, in that order; the "取消" button is added by
  // the dialog.
  const ui::Question question{"放弃未保存的修改？", "当前项目有未保存的修改，继续将丢失这些修改。",
                              "继续"};
  const struct {
    const char* how;
    std::function<void(QWidget&)> answer;
    bool expected;
  } cases[] = {
      {"继续",
       [](QWidget& d) {
         QTest::mouseClick(d.findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
       },
       true},
      {"取消",
       [](QWidget& d) {
         QTest::mouseClick(d.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
       },
       false},
      {"Esc", [](QWidget& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
      // Enter must not throw work away.
      {"Enter then 取消",
       [](QWidget& d) {
         // Enter may close the question or leave it open; either is accepted as long as the result
         // is false. The click ends a dialog that is still open, as confirm() would otherwise not
         // return.
         QTest::keyClick(&d, Qt::Key_Return);
         if (d.isVisible())
           QTest::mouseClick(d.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    QStringList shown;
    // Capturing by reference works because confirm() blocks in this same pass of the loop while
    // the timer fires.
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      // The texts are gathered before the answer, which closes the dialog, and are checked after
      // confirm() has returned.
      for (const QLabel* label : modal->findChildren<QLabel*>()) shown << label->text();
      for (const QPushButton* button : modal->findChildren<QPushButton*>()) shown << button->text();
      c.answer(*modal);
    });
    EXPECT_EQ(ui::qtDialogHost().confirm(&window, question), c.expected);
    EXPECT_TRUE(shown.contains(question.title));
    EXPECT_TRUE(shown.contains(question.text));
    EXPECT_TRUE(shown.contains("取消"));
    EXPECT_TRUE(shown.contains("继续"));
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace

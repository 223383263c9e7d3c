// The workspace's keyboard shortcuts on the real workspace: what each key does in the timing
// chart, its flowchart view and the architecture diagram, which keys are consumed, key repeat,
// and text fields keeping their own keys.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <functional>

#include "workspace_fixture.h"

namespace {

using Shortcuts = WorkspaceTest;

// Only the id and the rectangle are set; the rest of the shape keeps its defaults. Every box
// covers the same 100 by 60 area at (10, 10), so the checks can tell shapes apart by id alone.
ArchShape box(const QString& id) {
  ArchShape s;
  s.id = id;
  s.rect = geom::Rect::fromLTWH(10, 10, 100, 60);
  return s;
}

// Each row starts from a chart holding A1 and A2, so the count after the key tells what happened.
// After one added action, 2 means Ctrl+Z undid it, while 3 means the key had no effect, which is
// what the flowchart rows expect.
TEST_F(Shortcuts, EachKeyInEachModuleAndView) {
  const struct {
    const char* what;
    AppMode mode;
    ViewMode view;
    int key;
    Qt::KeyboardModifiers mods;
    // Runs after the mode and view are set and talks to the controller directly, so the key press
    // is the only keyboard input in a row.
    std::function<void(AppController&)> before;
    // Gets the controller as const, so a check can read the outcome but not alter it.
    std::function<void(const AppController&)> check;
  } cases[] = {
      {"Ctrl+Z undoes", AppMode::sequence, ViewMode::bar, Qt::Key_Z, Qt::ControlModifier,
       [](AppController& c) { c.addAction(0); },
       [](const AppController& c) { EXPECT_EQ(c.project().actions.size(), 2); }},
      {"Ctrl+Y redoes", AppMode::sequence, ViewMode::circular, Qt::Key_Y, Qt::ControlModifier,
       [](AppController& c) {
         // Adding and undoing returns the chart to two actions with one step left to redo, so a
         // working Ctrl+Y shows as three.
         c.addAction(0);
         c.undo();
       },
       [](const AppController& c) { EXPECT_EQ(c.project().actions.size(), 3); }},
      {"Ctrl+Z in the flowchart", AppMode::sequence, ViewMode::flow, Qt::Key_Z, Qt::ControlModifier,
       [](AppController& c) { c.addAction(0); },
       [](const AppController& c) { EXPECT_EQ(c.project().actions.size(), 3); }},
      {"Ctrl+Y in the flowchart", AppMode::sequence, ViewMode::flow, Qt::Key_Y, Qt::ControlModifier,
       [](AppController& c) {
         // There is a step to redo here as well. The count staying at 2 therefore shows that the
         // flowchart view ignores the key, not that the history was empty.
         c.addAction(0);
         c.undo();
       },
       [](const AppController& c) { EXPECT_EQ(c.project().actions.size(), 2); }},
      {"Delete deletes the selected action", AppMode::sequence, ViewMode::bar, Qt::Key_Delete,
       Qt::NoModifier, [](AppController& c) { c.select(QStringLiteral("A2")); },
       [](const AppController& c) {
         // Stops this check before the index below if the list came out empty.
         ASSERT_EQ(c.project().actions.size(), 1);
         EXPECT_EQ(c.project().actions[0].id, "A1");
       }},
      {"Delete without a selection", AppMode::sequence, ViewMode::bar, Qt::Key_Delete,
       Qt::NoModifier, [](AppController& c) { c.select(std::nullopt); },
       [](const AppController& c) { EXPECT_EQ(c.project().actions.size(), 2); }},
      {"Delete in the flowchart", AppMode::sequence, ViewMode::flow, Qt::Key_Delete, Qt::NoModifier,
       [](AppController& c) { c.select(QStringLiteral("A2")); },
       [](const AppController& c) { EXPECT_EQ(c.project().actions.size(), 2); }},
      {"Ctrl+A in the timing chart", AppMode::sequence, ViewMode::bar, Qt::Key_A,
       Qt::ControlModifier, [](AppController& c) { c.select(QStringLiteral("A1")); },
       [](const AppController& c) {
         // A1 is selected before the press. A select-all would have added A2 to this list, so the
         // unchanged single entry shows that Ctrl+A has no effect on the chart.
         EXPECT_EQ(c.project().viewState.selectedIds, QStringList{"A1"});
       }},
      {"Ctrl+A in the architecture diagram", AppMode::architecture, ViewMode::bar, Qt::Key_A,
       Qt::ControlModifier,
       [](AppController& c) {
         c.addArchShape(box("S1"));
         c.addArchShape(box("S2"));
       },
       [](const AppController& c) {
         // The expected order is the order in which the shapes were added.
         EXPECT_EQ(c.archSelection(), (QStringList{"S1", "S2"}));
       }},
      {"Delete in the architecture diagram", AppMode::architecture, ViewMode::bar, Qt::Key_Delete,
       Qt::NoModifier,
       [](AppController& c) {
         c.addArchShape(box("S1"));
         c.addArchShape(box("S2"));
         // The selection is set explicitly after both shapes exist, so Delete has to remove S1 and
         // leave S2.
         c.selectArch(QStringLiteral("S1"));
       },
       [](const AppController& c) {
         ASSERT_EQ(c.project().arch.shapes.size(), 1);
         EXPECT_EQ(c.project().arch.shapes[0].id, "S2");
       }},
      {"Ctrl+Z in the architecture diagram", AppMode::architecture, ViewMode::flow, Qt::Key_Z,
       Qt::ControlModifier, [](AppController& c) { c.addArchShape(box("S1")); },
       [](const AppController& c) { EXPECT_TRUE(c.project().arch.shapes.isEmpty()); }},
      {"Ctrl+Y in the architecture diagram", AppMode::architecture, ViewMode::flow, Qt::Key_Y,
       Qt::ControlModifier,
       [](AppController& c) {
         // Undoing the only shape empties the diagram, and the redo brings the count back to 1.
         c.addArchShape(box("S1"));
         c.undo();
       },
       [](const AppController& c) { EXPECT_EQ(c.project().arch.shapes.size(), 1); }},
      {"F3 switches the theme", AppMode::architecture, ViewMode::bar, Qt::Key_F3, Qt::NoModifier,
       [](AppController& c) { c.setTheme(Brightness::light); },
       [](const AppController& c) { EXPECT_EQ(c.themeBrightness(), Brightness::dark); }},
      {"Ctrl+Shift+Z is not Ctrl+Z", AppMode::sequence, ViewMode::bar, Qt::Key_Z,
       Qt::ControlModifier | Qt::ShiftModifier, [](AppController& c) { c.addAction(0); },
       [](const AppController& c) { EXPECT_EQ(c.project().actions.size(), 3); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both documents are renewed for each row, whichever module it uses, so that actions and
    // shapes from the previous row do not distort the counts.
    controller.newProject();  // actions A1 and A2
    controller.newArchProject();
    controller.setAppMode(c.mode);
    controller.setViewMode(c.view);
    // The window is opened on the first row and reused afterwards. Later rows reach it through the
    // controller's mode and view changes, so their keys also test that an open workspace follows
    // these.
    if (!window) open(1920, c.mode);
    c.before(controller);
    press(c.key, c.mods);
    c.check(controller);
  }
}

// One null answer is queued ahead of each press. The recorded list must then hold two settings
// dialogs, one from the timing module and one from the architecture module.
TEST_F(Shortcuts, F2OpensTheDocumentSettingsInBothModules) {
  open(1920);
  dialogs.documentAnswers.push_back(nullptr);
  press(Qt::Key_F2);
  controller.setAppMode(AppMode::architecture);
  dialogs.documentAnswers.push_back(nullptr);
  press(Qt::Key_F2);
  EXPECT_EQ(dialogs.documentDialogs, (QList<ui::DocumentDialog>{ui::DocumentDialog::settings,
                                                                ui::DocumentDialog::settings}));
}

// The window's key list records what the workspace did not consume. It must stay empty for bound
// keys and hold exactly the unbound ones afterwards.
TEST_F(Shortcuts, BoundKeysAreConsumedEvenWhenTheyDoNothingAndOthersPassOn) {
  open(1920);
  // In this view undo, redo and Delete change nothing, as the table above checks, which makes it
  // the place to show that a bound key is swallowed even so.
  controller.setViewMode(ViewMode::flow);
  for (const auto& [key, mods] : std::initializer_list<std::pair<int, Qt::KeyboardModifiers>>{
           {Qt::Key_Z, Qt::ControlModifier},
           {Qt::Key_Y, Qt::ControlModifier},
           {Qt::Key_A, Qt::ControlModifier},
           {Qt::Key_Delete, Qt::NoModifier},
           {Qt::Key_F1, Qt::NoModifier},
           {Qt::Key_Escape, Qt::NoModifier}})
    press(key, mods);
  EXPECT_TRUE(window->keys.isEmpty());

  // Modifiers must match exactly: Z alone and Ctrl+Alt+Z are not Ctrl+Z. The list stores key codes
  // without modifiers, hence Q, Z, Z.
  press(Qt::Key_Q, Qt::ControlModifier);
  press(Qt::Key_Z);
  press(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(window->keys, (QList<int>{Qt::Key_Q, Qt::Key_Z, Qt::Key_Z}));
}

// Two initial actions plus three added make five. The press and its two repeats undo one each, 5
// to 4 to 3 to 2.
TEST_F(Shortcuts, AHeldKeyActsAgainOnEveryRepeat) {
  open(1920);
  controller.addAction(0);
  controller.addAction(0);
  controller.addAction(0);
  for (const bool repeat : {false, true, true}) {
    // The event is built by hand because the last argument marks it as an automatic repeat.
    // Sending it is synchronous, so an event on the stack is enough.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString(), repeat);
    QCoreApplication::sendEvent(shell, &event);
  }
  EXPECT_EQ(controller.project().actions.size(), 2);
}

TEST_F(Shortcuts, ATextFieldKeepsItsOwnKeysAndPassesOnTheRest) {
  open(1920);
  controller.addAction(0);
  auto* body = shell->panel(ui::Side::left)->body();
  // The panel's body has a layout of its own; a second one would be refused and leak.
  QLayout* layout = body->layout();
  if (layout == nullptr) layout = new QVBoxLayout(body);
  auto* field = new QLineEdit(body);
  layout->addWidget(field);
  field->show();
  // The field has to hold the focus for the last part of the test, where hiding its panel must
  // move the focus to the shell.
  field->setFocus();
  QTest::keyClicks(field, "ab");

  // One Ctrl+Z has to clear both typed letters while the chart keeps its three actions: A1, A2 and
  // the one added above.
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "") << "the field undid its typing";
  EXPECT_EQ(controller.project().actions.size(), 3) << "the document was not undone";
  QTest::keyClicks(field, "cd");
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(field->selectedText(), "cd");
  QTest::keyClick(field, Qt::Key_Delete);
  EXPECT_EQ(field->text(), "");
  // With A1 selected the workspace has something to delete, so a Delete that leaked out of the
  // field would lower the count to 2.
  controller.select(QStringLiteral("A1"));
  QTest::keyClicks(field, "x");
  // Typing leaves the cursor behind the x. Moving it to the start gives Delete a character to
  // remove within the field.
  field->home(false);
  QTest::keyClick(field, Qt::Key_Delete);
  EXPECT_EQ(controller.project().actions.size(), 3) << "Delete stayed in the field";

  // Keys a field has no use for still reach the workspace.
  dialogs.pickFileAnswers.push_back(std::nullopt);
  // The queued empty answer means that no file is picked; the single recorded request is enough to
  // show that Ctrl+S got through.
  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialogs.pickFiles.size(), 1);
  QTest::keyClick(field, Qt::Key_F3);
  EXPECT_EQ(controller.themeBrightness(), Brightness::dark);

  // Hiding the panel that holds the field gives the keyboard back to the workspace.
  QTest::mouseClick(shell->panel(ui::Side::left)->hideButton(), Qt::LeftButton);
  EXPECT_EQ(window->focusWidget(), shell);
  // The newest undo step must still be the added action, so 3 becomes 2. Had selecting A1 or
  // switching the theme recorded a step of its own, this undo would have left the count at 3.
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(controller.project().actions.size(), 2);
}

}  // namespace

// The software settings: each control acts on the controller at once and shows what it holds,
// the dialog opens from the brand menu and the home screen's gear, and its update check against
// a feed on 127.0.0.1 reports nothing newer, a newer release and a failure, or nothing once the
// dialog has closed.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "shell_fixture.h"
#include "support/feed_server.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/brand_menu.h"
#include "ui/shell/home_view.h"
#include "ui/shell/software_settings_dialog.h"
#include "ui/shell/toolbar.h"

namespace {

// The path under which the tests script the feed's reply. The update check gets that reply only by
// asking for this same path.
const QString kLatest = QStringLiteral("/api/v1/repos/admin/Velquor/releases/latest");

// The dialog is built directly on a bare window with its own controller, clock and feed, without
// the rest of the program. Each test shows it itself.
class SoftwareSettings : public ::testing::Test {
 protected:
  SoftwareSettings() : scoped_(dialogs) {}
  void SetUp() override {
    window.resize(1920, 1080);
    // Loading the demo as unmodified gives a clean baseline, so a later dirty flag can only come
    // from what the test does.
    controller.loadProject(Project::demo(), {.dirty = false});
    ASSERT_FALSE(controller.dirty());
    dialog = std::make_unique<ui::SoftwareSettingsDialog>(&window, controller, feed.root());
  }
  // Collects the labels of the chosen chips in chip order. An empty list means none is marked, and
  // more than one entry would reveal a choice that was not exclusive.
  static QStringList chosen(const QList<ui::SettingsChip*>& chips) {
    QStringList out;
    for (const ui::SettingsChip* c : chips)
      if (c->chosen()) out << c->text();
    return out;
  }
  void tap(QWidget* w) {
    // A failed assertion here leaves only this helper and records the failure; the calling test
    // runs on.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
  }

  ScriptedDialogHost dialogs;
  // Declared before the controller, which is given its address, so that the clock is built first
  // and destroyed last.
  ManualScheduler clock;
  AppController controller{&clock};
  FeedServer feed;
  QWidget window;
  // The dialog has the window as its parent, and a Qt parent deletes its remaining children.
  // Declared after the window, this pointer is destroyed first and detaches the dialog; in the
  // other order it would be deleted twice.
  std::unique_ptr<ui::SoftwareSettingsDialog> dialog;

 private:
  // Declared last, so the scripted host it refers to already exists when it is built and still
  // exists when it is destroyed.
  ui::ScopedDialogHost scoped_;
};

TEST_F(SoftwareSettings, TheThemeCardsSwitchTheThemeAndShowTheCurrentOne) {
  dialog->show();
  EXPECT_TRUE(dialog->lightCard()->chosen());
  EXPECT_FALSE(dialog->darkCard()->chosen());
  // Tapping the card that is already chosen must leave the theme light; the cards select a theme
  // and do not toggle it.
  tap(dialog->lightCard());
  EXPECT_EQ(controller.themeBrightness(), Brightness::light);
  tap(dialog->darkCard());
  EXPECT_EQ(controller.themeBrightness(), Brightness::dark);
  EXPECT_TRUE(dialog->darkCard()->chosen());
  EXPECT_FALSE(dialog->lightCard()->chosen());
  EXPECT_FALSE(controller.dirty()) << "the theme is no part of the document";
  EXPECT_FALSE(controller.canUndo());
}

TEST_F(SoftwareSettings, TheDocumentOptionsActAtOnceMarkingTheChartDirtyWithoutAnUndoStep) {
  dialog->show();
  const Project& p = controller.project();
  // The rows are toggles, so the starting values have to be certain: if keeping lanes were off at
  // first, the tap below would turn it on.
  ASSERT_TRUE(p.keepEmptyLanes);
  ASSERT_TRUE(p.autoSaveEnabled);
  EXPECT_TRUE(dialog->keepLanesRow()->on());
  EXPECT_EQ(chosen(dialog->intervalChips()), QStringList{"10 分钟"});

  tap(dialog->keepLanesRow());
  EXPECT_FALSE(controller.project().keepEmptyLanes);
  EXPECT_FALSE(dialog->keepLanesRow()->on());
  // Dirty without an undo step: the option belongs to the document and must be saved, but Ctrl+Z
  // does not take it back.
  EXPECT_TRUE(controller.dirty());
  EXPECT_FALSE(controller.canUndo());

  // The fourth chip stands for 30 minutes. The chips are addressed by position, so a new order
  // would change what this tap chooses.
  tap(dialog->intervalChips()[3]);
  EXPECT_EQ(controller.project().autoSaveMinutes, 30);
  EXPECT_EQ(chosen(dialog->intervalChips()), QStringList{"30 分钟"});

  // Off removes the interval row at once; on brings it back with the stored interval chosen.
  tap(dialog->autoSaveRow());
  EXPECT_FALSE(controller.project().autoSaveEnabled);
  EXPECT_FALSE(dialog->intervalRow()->isVisible());
  tap(dialog->autoSaveRow());
  EXPECT_TRUE(controller.project().autoSaveEnabled);
  EXPECT_TRUE(dialog->intervalRow()->isVisible());
  EXPECT_EQ(chosen(dialog->intervalChips()), QStringList{"30 分钟"});
  EXPECT_FALSE(controller.canUndo());

  // A stored interval that no chip offers marks none.
  controller.setAutoSave({.minutes = 7});
  EXPECT_TRUE(chosen(dialog->intervalChips()).isEmpty());
}

TEST_F(SoftwareSettings, TheGridOptionsActOnTheArchitectureDocument) {
  dialog->show();
  EXPECT_TRUE(dialog->gridSnapRow()->on());
  EXPECT_EQ(chosen(dialog->gridChips()), QStringList{"20 px"});
  tap(dialog->gridSnapRow());
  EXPECT_FALSE(controller.project().arch.gridSnap);
  const struct {
    int chip;
    double size;
  } cases[] = {{0, 10}, {2, 40}, {3, 80}, {1, 20}};
  for (const auto& c : cases) {
    tap(dialog->gridChips()[c.chip]);
    EXPECT_EQ(controller.project().arch.gridSize, c.size);
    EXPECT_EQ(chosen(dialog->gridChips()).size(), 1);
    EXPECT_TRUE(dialog->gridChips()[c.chip]->chosen());
  }
  EXPECT_TRUE(controller.dirty());
  EXPECT_FALSE(controller.canUndo());
  // 25 is not among the offered 10, 20, 40 and 80, so no chip may be marked, not even the nearest
  // one.
  controller.setArchGrid({.size = 25});
  EXPECT_TRUE(chosen(dialog->gridChips()).isEmpty());
  tap(dialog->doneButton());
  EXPECT_FALSE(dialog->isVisible());
}

// A 404 counts as having no newer release and gives a friendly message, while a 500 is reported as
// a failure. A release with a higher version opens the update dialog instead of a message.
TEST_F(SoftwareSettings, TheUpdateCheckReportsWhatTheFeedSays) {
  dialog->show();
  const struct {
    const char* label;
    FeedServer::Answer answer;
    QString messageTitle;  // empty: the update dialog opens instead
    QString messageText;
    // Only the first row replaces the text set at the press. When an update is found or the check
    // fails, the status bar keeps saying that the check is running.
    QString status;
  } cases[] = {
      {"not newer",
       {404, "none"},
       "检查更新",
       "当前已是最新版本（v1.3.12）。",
       "已是最新版本（v1.3.12）"},
      {"newer",
       {200, releaseJson("v1.5.0", "", {{"p.zip", "http://127.0.0.1:1/p.zip", 3}})},
       "",
       "",
       "正在检查更新…"},
      {"failing", {500, "boom"}, "检查更新失败", "服务器返回 500", "正在检查更新…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The wait below ends as soon as either list has an entry, so one left from the previous row
    // would end it before this reply arrived.
    dialogs.messages.clear();
    dialogs.updateDialogs.clear();
    feed.answer(kLatest, c.answer);
    if (c.messageTitle.isEmpty()) dialogs.updateAnswers.push_back({});
    tap(dialog->checkButton());
    // Read before any waiting: the status changes with the press itself, not with the reply.
    EXPECT_EQ(controller.status(), "正在检查更新…");
    EXPECT_TRUE(dialog->checkButton()->isEnabled()) << "each press may start another check";
    // Waits for either outcome, not just the expected one, so a wrong kind of dialog shows up in
    // the checks below and not as a timeout.
    ASSERT_TRUE(drive(
        clock, [&] { return !dialogs.messages.isEmpty() || !dialogs.updateDialogs.isEmpty(); }));
    if (c.messageTitle.isEmpty()) {
      ASSERT_EQ(dialogs.updateDialogs.size(), 1);
      // The release tag is v1.5.0, and the dialog gets the version without its leading v.
      EXPECT_EQ(dialogs.updateDialogs[0].version, "1.5.0");
      EXPECT_TRUE(dialogs.messages.isEmpty());
    } else {
      ASSERT_EQ(dialogs.messages.size(), 1);
      EXPECT_EQ(dialogs.messages[0].title, c.messageTitle);
      // Only the beginning is compared, so the message may go on after the expected text.
      EXPECT_TRUE(dialogs.messages[0].text.startsWith(c.messageText))
          << dialogs.messages[0].text.toStdString();
    }
    EXPECT_EQ(controller.status(), c.status);
  }
}

// An empty message list proves something only once the reply has had its chance. The test
// therefore waits for the request, for the reply to be processed and for the timers to finish
// before it looks.
TEST_F(SoftwareSettings, ACheckAnsweredAfterTheDialogClosedSaysNothing) {
  feed.answer(kLatest, {404, "none"});
  dialog->show();
  tap(dialog->checkButton());
  // Closes the dialog straight after the press, before any events are processed on purpose, so the
  // check is still under way.
  dialog->reject();
  ASSERT_TRUE(settle([&] { return !feed.requests.isEmpty(); }));
  // The server has seen the request by now; these rounds of the event loop let its reply travel
  // back and be handled.
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  // Goes on until no one-time timer is live, so nothing delayed can still raise a message after
  // the checks.
  ASSERT_TRUE(settle([&] {
    for (const auto& t : clock.live())
      if (t->once) return false;
    return true;
  }));
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_TRUE(dialogs.updateDialogs.isEmpty());
  EXPECT_EQ(controller.status(), "正在检查更新…");
}

// The two ways in, on the real program.
class SoftwareSettingsEntries : public ShellTest {};

TEST_F(SoftwareSettingsEntries, TheBrandMenuAndTheHomeGearOpenTheDialog) {
  app::LumetraApp& root = start();
  FeedServer feed;
  // Set before either entry is used, so the feed address each dialog receives can be compared with
  // a known one.
  root.shell()->updates().setFeedRoot(feed.root());

  // The home screen's gear.
  QAbstractButton* gear = nullptr;
  // The gear is found by its tooltip among all buttons of the home view, so changing that text
  // breaks the search and the assertion after the loop reports it.
  for (QAbstractButton* b : root.homeView()->findChildren<QAbstractButton*>())
    if (b->toolTip() == "软件设置") gear = b;
  ASSERT_NE(gear, nullptr);
  // The scripted answer runs in place of the dialog with the controller it was given. The theme
  // turning dark shows that this is the program's own controller.
  dialogs.softwareSettingsAnswers.push_back([](AppController& c) { c.setTheme(Brightness::dark); });
  QTest::mouseClick(gear, Qt::LeftButton);
  ASSERT_EQ(dialogs.softwareSettingsFeeds.size(), 1);
  EXPECT_EQ(dialogs.softwareSettingsFeeds[0], feed.root());
  EXPECT_EQ(root.controller().themeBrightness(), Brightness::dark);

  // The brand menu's "软件设置" in a module; the document stays as it is, unasked.
  root.controller().setAppMode(AppMode::sequence);
  // The added action gives the document something to lose, so an entry that treated the settings
  // as leaving the module would ask a question.
  root.controller().addAction(0);
  scriptedPrompts.brandAnswers = {QStringLiteral("_settings")};
  // An empty answer: the dialog is recorded as opened but changes nothing.
  dialogs.softwareSettingsAnswers.push_back({});
  QTest::mouseClick(root.shell()->toolbar()->brandButton(), Qt::LeftButton);
  EXPECT_EQ(dialogs.softwareSettingsFeeds.size(), 2);
  EXPECT_TRUE(dialogs.questions.isEmpty());
  EXPECT_EQ(root.controller().appMode(), AppMode::sequence);
}

// What the user changes in the real dialog, tap by tap, and where it is seen afterwards.
struct SettingsTap {
  const char* label;
  // A function instead of a widget, because the dialog it looks in exists only once an entry has
  // opened it.
  std::function<QWidget*(ui::SoftwareSettingsDialog&)> control;
  std::function<bool(const Project&)> holds;  // the new document shows the choice
};

// The list is built once and lives until the program ends, so references and pointers to its rows
// stay valid. A test below picks rows 3 and 4 by index, so new rows belong at the end. Several
// checks also cover the neighbouring setting: turning snapping off must leave the size at 20.
const QList<SettingsTap>& settingsTaps() {
  static const QList<SettingsTap> taps = {
      {"保留空泳道 off", [](ui::SoftwareSettingsDialog& d) { return d.keepLanesRow(); },
       [](const Project& p) { return !p.keepEmptyLanes; }},
      {"自动保存 off", [](ui::SoftwareSettingsDialog& d) { return d.autoSaveRow(); },
       [](const Project& p) { return !p.autoSaveEnabled; }},
      {"间隔 30 分钟", [](ui::SoftwareSettingsDialog& d) { return d.intervalChips()[3]; },
       [](const Project& p) { return p.autoSaveEnabled && p.autoSaveMinutes == 30; }},
      {"吸附网格 off", [](ui::SoftwareSettingsDialog& d) { return d.gridSnapRow(); },
       [](const Project& p) { return !p.arch.gridSnap && p.arch.gridSize == 20; }},
      {"粒度 80 px", [](ui::SoftwareSettingsDialog& d) { return d.gridChips()[3]; },
       [](const Project& p) { return p.arch.gridSnap && p.arch.gridSize == 80; }},
  };
  return taps;
}

class SettingsThatLast : public ShellTest {
 protected:
  // The dialog the entry opens, as the real one, with the user's tap on `control`.
  void answerWithTap(app::LumetraApp& root, const SettingsTap& tap) {
    // Both captures are references, so the program and the tap must outlive the queued answer,
    // which runs only when an entry opens the dialog.
    dialogs.softwareSettingsAnswers.push_back([&root, &tap](AppController& c) {
      ui::SoftwareSettingsDialog dialog(root.shell(), c, QUrl());
      dialog.show();
      QWidget* w = tap.control(dialog);
      ASSERT_NE(w, nullptr);
      QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
      // Done is pressed after the tap, so the choice also has to survive closing the dialog.
      QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
    });
  }
  // Returns the first button with this tooltip, or null if there is none.
  static QAbstractButton* homeButton(app::LumetraApp& root, const QString& tooltip) {
    for (QAbstractButton* b : root.homeView()->findChildren<QAbstractButton*>())
      if (b->toolTip() == tooltip) return b;
    return nullptr;
  }
  // Finds a card by its module's id, which does not depend on the order of the cards; null if no
  // card has it.
  static ui::ModuleCard* card(app::LumetraApp& root, const QString& id) {
    for (ui::ModuleCard* c : root.homeView()->cards())
      if (c->module().id == id) return c;
    return nullptr;
  }
};

// A choice made on the home screen, where no document is open, is what the module opened next
// starts with; and as nobody made a document there, entering the module asks nothing.
TEST_F(SettingsThatLast, AChoiceMadeOnTheHomeScreenLastsIntoTheNextModule) {
  // Two modules times five taps make ten cases, each going from the home screen through the
  // settings into the module.
  for (const QString& id : {QStringLiteral("sequence"), QStringLiteral("architecture")}) {
    for (const SettingsTap& tap : settingsTaps()) {
      SCOPED_TRACE(id.toStdString() + " / " + tap.label);
      // Every case starts the program anew, because the choices would otherwise collide: the 80 px
      // row expects snapping on, right after a row that turned it off.
      app::LumetraApp& root = start();
      AppController& c = root.controller();
      dialogs.questions.clear();
      answerWithTap(root, tap);
      QTest::mouseClick(homeButton(root, "软件设置"), Qt::LeftButton);
      // The answer was used up, so the dialog really opened. Without this, a click that missed
      // would surface only as a wrong setting at the end.
      ASSERT_TRUE(dialogs.softwareSettingsAnswers.empty());
      EXPECT_FALSE(c.dirty()) << "there is no document on the home screen";
      ASSERT_NE(card(root, id), nullptr);
      QTest::mouseClick(card(root, id), Qt::LeftButton);
      EXPECT_TRUE(dialogs.questions.isEmpty()) << "asked to discard a document nobody made";
      // Checked before the setting, since the document to inspect is the one the module has just
      // started with.
      ASSERT_EQ(c.appMode(), id == "sequence" ? AppMode::sequence : AppMode::architecture);
      EXPECT_TRUE(tap.holds(c.project()));
    }
  }
}

// The architecture grid chosen in the timing module, where no diagram is open, is the grid of the
// diagram the architecture module starts with.
TEST_F(SettingsThatLast, TheGridChosenInTheTimingModuleIsTheNextDiagramsGrid) {
  // Rows picked by position: 4 sets the grid to 80 px, 3 turns snapping off. Between them they
  // cover both grid settings.
  const SettingsTap* grid80 = &settingsTaps()[4];
  const SettingsTap* snapOff = &settingsTaps()[3];
  for (const SettingsTap* tap : {grid80, snapOff}) {
    SCOPED_TRACE(tap->label);
    app::LumetraApp& root = start();
    AppController& c = root.controller();
    QTest::mouseClick(card(root, "sequence"), Qt::LeftButton);
    ASSERT_EQ(c.appMode(), AppMode::sequence);
    // The brand menu is used twice, with one scripted choice each time: first the settings, then
    // the move to the architecture module.
    scriptedPrompts.brandAnswers = {QStringLiteral("_settings")};
    answerWithTap(root, *tap);
    QTest::mouseClick(root.shell()->toolbar()->brandButton(), Qt::LeftButton);
    ASSERT_TRUE(dialogs.softwareSettingsAnswers.empty());
    scriptedPrompts.brandAnswers = {QStringLiteral("architecture")};
    dialogs.confirmAnswers = {true};  // the new timing chart is unsaved
    QTest::mouseClick(root.shell()->toolbar()->brandButton(), Qt::LeftButton);
    ASSERT_EQ(c.appMode(), AppMode::architecture);
    EXPECT_TRUE(tap->holds(c.project()))
        << "grid " << c.project().arch.gridSize << " snap " << c.project().arch.gridSnap;
    // The diagram after it starts afresh; one opened from a file keeps its own grid.
    dialogs.confirmAnswers = {true};
    // Ctrl+N replaces the diagram that took over the choice. The new one is back at snapping on
    // and 20, so the choice made in the timing module applies to one diagram and does not become a
    // lasting default.
    QTest::keyClick(root.shell(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(c.project().arch.gridSnap);
    EXPECT_EQ(c.project().arch.gridSize, 20);
  }
}

}  // namespace

// The window title the root sends over the window channel: what is sent first, the title of each
// state, one message per notification, and failures that change nothing.
#include "ui/shell/window_title.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>

#include "shell_fixture.h"

namespace {

using WindowTitle = ShellTest;

// The scratch controller supplies a complete new project, and p is a copy of it, so the result
// outlives scratch and carries none of its path or changed state. The name differs from the file
// names used below, so a title built from the project's name would fail.
Project namedDocument(const QString& name) {
  AppController scratch;
  scratch.newProject();
  Project p = scratch.project();
  p.name = name;
  return p;
}

// The root is built by hand because start() already grabs the first frame before it returns, which
// would hide what is sent before it.
TEST_F(WindowTitle, FirstTitleIsTheBrandAndComesOnlyAfterTheFirstFrame) {
  // Same order as in start(): the data folder is ready before the root is constructed.
  Storage::instance().resetForTests();
  Storage::instance().init();
  QWidget hidden;
  auto* root = new app::LumetraApp(&messenger.messenger, &hidden, &clock);
  // Handling a queued event may queue another, so several rounds are run before an empty list
  // counts as proof that nothing is sent.
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(messenger.titles.isEmpty()) << "nothing before the first frame, not even goHome's";
  EXPECT_EQ(root->controller().appMode(), AppMode::home);

  (void)hidden.grab();
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  // The whole list is compared, so a second copy of the brand title would fail as well as a wrong
  // one.
  EXPECT_EQ(messenger.titles, QStringList{"ZQV岚朴"});
  ASSERT_EQ(messenger.channels.size(), 1u);
  EXPECT_EQ(messenger.channels[0], "orbaline/window");

  // Later frames send nothing by themselves.
  (void)hidden.grab();
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(messenger.titles.size(), 1);
}

// Each case drives a fresh root into a state and checks the last title sent. A document title is
// the brand, the module and the file name without its folders, with " *" added while the document
// has unsaved changes.
TEST_F(WindowTitle, TitleOfEachState) {
  const QString archFile = path("plans/line.arch.json");
  const struct {
    const char* state;
    std::function<void(AppController&)> reach;
    QString title;
  } cases[] = {
      {"home", [](AppController& c) { c.setStatus("首页"); }, "ZQV岚朴"},
      {"new timing chart",
       [](AppController& c) {
         // A new project has no path and counts as changed at once, hence both the untitled name
         // and the star.
         c.setAppMode(AppMode::sequence);
         c.newProject();
       },
       "ZQV岚朴 · 时序图设计 - 未命名文件 *"},
      {"architecture document from a file, unchanged",
       [&](AppController& c) {
         // Saving gives the document its path and leaves it unchanged, so the title has the file
         // name and no star.
         c.setAppMode(AppMode::architecture);
         c.saveArchAs(archFile);
       },
       "ZQV岚朴 · 架构图设计 - line.arch.json"},
      {"both paths set, architecture module",
       [&](AppController& c) {
         // With a path in each module, the module being shown decides which one is used: here
         // line.arch.json, although the timing document was loaded too.
         c.loadProject(namedDocument("甲"), {.path = QStringLiteral("D:\\plans\\cycle.seq.json")});
         c.setAppMode(AppMode::architecture);
         c.saveArchAs(archFile);
       },
       "ZQV岚朴 · 架构图设计 - line.arch.json"},
      {"both paths set, timing module",
       [&](AppController& c) {
         // The mirror image of the case before: the architecture path is set first, and the final
         // switch to the timing module makes cycle.seq.json the title.
         c.setAppMode(AppMode::architecture);
         c.saveArchAs(archFile);
         c.loadProject(namedDocument("甲"), {.path = QStringLiteral("D:\\plans\\cycle.seq.json")});
         c.setAppMode(AppMode::sequence);
       },
       "ZQV岚朴 · 时序图设计 - cycle.seq.json"},
      {"separators of both kinds",
       [](AppController& c) {
         // The name starts after the last separator of either kind, so this path is cut down to
         // line.seq.json. Splitting at backslashes alone would leave "v2/line.seq.json".
         c.setAppMode(AppMode::sequence);
         c.loadProject(namedDocument("乙"),
                       {.dirty = true, .path = QStringLiteral("D:\\plans/2026\\v2/line.seq.json")});
       },
       "ZQV岚朴 · 时序图设计 - line.seq.json *"},
      {"architecture module without a document path",
       [](AppController& c) {
         // The timing document's path must not stand in for the missing architecture path.
         c.loadProject(namedDocument("丙"), {.path = QStringLiteral("/home/a/cycle.seq.json")});
         c.setAppMode(AppMode::architecture);
       },
       "ZQV岚朴 · 架构图设计 - 未命名文件"},
      {"back home after a document",
       [](AppController& c) {
         // The new project is still unsaved when the program goes home, yet the home title shows
         // neither its name nor a star.
         c.setAppMode(AppMode::sequence);
         c.newProject();
         c.goHome();
       },
       "ZQV岚朴"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    app::LumetraApp& root = start();
    // start() has already sent the first frame's title. Without clearing it, a state that sends
    // nothing could pass on that old title.
    messenger.titles.clear();
    c.reach(root.controller());
    ASSERT_FALSE(messenger.titles.isEmpty());
    EXPECT_EQ(messenger.titles.last(), c.title);
    // The function that composes the title must agree with what went through the channel.
    EXPECT_EQ(ui::windowTitleFor(root.controller()), c.title);
  }
}

TEST_F(WindowTitle, EveryNotificationSendsItAgainEvenUnchanged) {
  app::LumetraApp& root = start();
  AppController& c = root.controller();
  c.setAppMode(AppMode::sequence);
  c.newProject();
  // Drops the titles sent while the document was set up, so that the list and the counter below
  // cover the same three calls.
  messenger.titles.clear();
  int notifications = 0;
  QObject::connect(&c, &AppController::changed, [&] { ++notifications; });
  c.setStatus("一");
  c.setStatus("二");
  c.addAction(90);
  EXPECT_EQ(notifications, 3);
  // The status text is no part of the title, so all three messages are equal and none may be left
  // out as a repeat.
  EXPECT_EQ(messenger.titles, QStringList(3, "ZQV岚朴 · 时序图设计 - 未命名文件 *"));
}

TEST_F(WindowTitle, FailedCallsChangeNothing) {
  for (const auto answer :
       {RecordingMessenger::Answer::error, RecordingMessenger::Answer::notImplemented,
        RecordingMessenger::Answer::noReceiver}) {
    SCOPED_TRACE(static_cast<int>(answer));
    messenger.answer = answer;
    // The messenger outlives the roots of this loop, so the count is zeroed before start() and
    // includes the new root's first title.
    messenger.attempts = 0;
    app::LumetraApp& root = start();
    root.controller().setAppMode(AppMode::sequence);
    root.controller().newProject();
    // Attempts are counted before the answer is chosen, so the noReceiver case counts too,
    // although it records no title. One for the first frame, one for setAppMode and one for
    // newProject make three.
    EXPECT_EQ(messenger.attempts, 3) << "the first frame's title, then one per notification";
    EXPECT_EQ(root.controller().appMode(), AppMode::sequence);
  }

  // No runner at all: no messenger to send with.
  QWidget alone;
  // Without a messenger there is nothing to count, so the check is that frames and notifications
  // run through and the title can still be composed. No new project is made here, which is why the
  // expected title has no star.
  auto* root = new app::LumetraApp(nullptr, &alone, &clock);
  (void)alone.grab();
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  root->controller().setAppMode(AppMode::sequence);
  EXPECT_EQ(ui::windowTitleFor(root->controller()), "ZQV岚朴 · 时序图设计 - 未命名文件");
}

}  // namespace

// The home screen driven with clicks: module cards, header buttons and the recent list on a real
// data folder, and its reload each time the program comes back home.
#include "ui/shell/home_view.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "persistence/file_io.h"
#include "shell_fixture.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/shell_widgets.h"
#include "render/paint_util.h"

namespace {

class Home : public ShellTest {
 protected:
  // A page with every callback recording what it was asked.
  std::unique_ptr<ui::HomeView> page() {
    ui::HomeCallbacks callbacks;
    callbacks.onStartModule = [this](const ZqvModule& m) { started << m.id; };
    callbacks.onOpenDocument = [this] { asked << "open"; };
    callbacks.onOpenRecent = [this](const ZqvModule& m, const RecentDoc& d) {
      opened << m.id + " " + d.path;
    };
    callbacks.onSettings = [this] { asked << "settings"; };
    callbacks.onHelp = [this] { asked << "help"; };
    callbacks.onCheckUpdate = [this] { asked << "update"; };
    auto home = std::make_unique<ui::HomeView>(callbacks);
    home->resize(1100, 900);
    home->show();
    return home;
  }

  // A recent list as a hand-edited file: newest first.
  void writeRecent(const QList<RecentDoc>& entries) {
    Storage::instance().init();
    RecentStore::_save(entries);
  }

  static RecentDoc entry(const QString& path, const QString& module, const QString& name,
                         const QDateTime& at = QDateTime(QDate(2026, 1, 5), QTime(8, 7))) {
    return RecentDoc{path, module, name, at.toMSecsSinceEpoch()};
  }

  static void tap(QWidget* w, QPoint at = {}) {
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.isNull() ? w->rect().center() : at);
  }

  QStringList started, asked, opened;
};

TEST_F(Home, CardsFollowTheRegistryAndOnlyOpenModulesStart) {
  auto home = page();
  const QList<ui::ModuleCard*> cards = home->cards();
  ASSERT_EQ(cards.size(), allModules().size());
  for (int i = 0; i < cards.size(); ++i) {
    const ZqvModule& m = allModules()[i];
    SCOPED_TRACE(m.id.toStdString());
    EXPECT_EQ(cards[i]->module().id, m.id);
    EXPECT_EQ(cards[i]->size(), QSize(216, 118));
    tap(cards[i]);

    const auto drawn = recordPaint(*cards[i]);
    EXPECT_TRUE(drawn->drew(m.title));
    EXPECT_TRUE(drawn->drew(m.tagline));
    EXPECT_EQ(drawn->drew("未开放"), !m.available);
    // A closed card is drawn at half opacity, its badge included.
    EXPECT_DOUBLE_EQ(drawn->opacityOf(m.title), m.available ? 1.0 : 0.5);
  }
  EXPECT_EQ(started, (QStringList{"architecture", "sequence"}));
}

TEST_F(Home, CardsWrapInRowsFourteenApartInAColumnOfAtMost980) {
  auto home = page();
  const struct {
    int pageWidth, perRow, firstX;
  } cases[] = {
      {1280, 4, 150},  // the column is 980 wide and centred: room for four (5 would need 1136)
      {1100, 4, 60},
      {600, 2, 28},  // 544 wide between the margins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pageWidth);
    home->resize(c.pageWidth, 900);
    QCoreApplication::processEvents();
    const QList<ui::ModuleCard*> cards = home->cards();
    EXPECT_EQ(cards[0]->mapTo(home.get(), QPoint(0, 0)).x(), c.firstX);
    EXPECT_EQ(cards[1]->x() - cards[0]->x(), 230);
    EXPECT_EQ(cards[c.perRow - 1]->y(), cards[0]->y());
    EXPECT_EQ(cards[c.perRow]->y() - cards[0]->y(), 132);
    EXPECT_EQ(cards[c.perRow]->x(), cards[0]->x());
  }
}

TEST_F(Home, HeaderButtonsAndOpenCallTheirCallbacks) {
  auto home = page();
  QStringList tooltips;
  for (auto* b : home->findChildren<ui::GlyphButton*>()) {
    if (b->objectName() == "removeRecent") continue;
    tooltips << b->toolTip();
    tap(b);
  }
  EXPECT_EQ(tooltips, (QStringList{"软件设置", "帮助中心", "检查更新"}));
  tap(home->findChild<QWidget*>("openDocument"));
  EXPECT_EQ(asked, (QStringList{"settings", "help", "update", "open"}));
}

TEST_F(Home, EmptyListShowsTheNoteAndNoClearButton) {
  auto home = page();
  EXPECT_TRUE(home->rows().isEmpty());
  EXPECT_TRUE(home->emptyNote()->isVisible());
  EXPECT_FALSE(home->clearButton()->isVisible());
  EXPECT_TRUE(recordPaint(*home->emptyNote())->drew("还没有打开过文档。从上面选一个类型开始吧。"));
}

// A recent.json far larger than any list of 15 entries is not read: the note says why in place of
// the list, and the next entry written replaces the file.
TEST_F(Home, ARecentListTooLargeToReadIsNamedInTheNote) {
  writeRecent({entry("/d/cycle.seq.json", "sequence", "节拍")});
  {
    QFile f(RecentStore::_file());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray(5 * 1024 * 1024, ' '));
  }
  auto home = page();
  EXPECT_TRUE(home->rows().isEmpty());
  EXPECT_TRUE(home->emptyNote()->isVisible());
  const QString expected =
      QStringLiteral("最近文档列表无法读取：文件 %1 太大（5.0 MB），超过了 4.0 MB 的上限")
          .arg(QDir::toNativeSeparators(RecentStore::_file()));
  EXPECT_TRUE(recordPaint(*home->emptyNote())->drew(expected));
  RecentStore::remember("sequence", "/d/new.seq.json");
  home->_loadRecent();
  EXPECT_EQ(home->rows().size(), 1);
  EXPECT_TRUE(recordPaint(*home->emptyNote())->drew("还没有打开过文档。从上面选一个类型开始吧。"));
}

TEST_F(Home, RowsOpenTheirDocumentExceptForAnUnknownModule) {
  writeRecent({entry("/d/line.arch.json", "architecture", "产线架构"),
               entry("/d/cycle.seq.json", "sequence", "节拍"),
               entry("/d/old.elec.json", "future-module", "旧模块")});
  auto home = page();
  const QList<ui::RecentRow*> rows = home->rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_FALSE(home->emptyNote()->isVisible());
  EXPECT_TRUE(home->clearButton()->isVisible());
  for (ui::RecentRow* row : rows) tap(row, QPoint(40, row->height() / 2));
  EXPECT_EQ(opened, (QStringList{"architecture /d/line.arch.json", "sequence /d/cycle.seq.json"}));

  const auto first = recordPaint(*rows[0]);
  EXPECT_TRUE(first->drew("产线架构"));
  EXPECT_TRUE(first->drew("架构图 · /d/line.arch.json"));
  EXPECT_TRUE(first->drew("2026-01-05 08:07"));
  // An id the registry does not know is shown as it is.
  EXPECT_TRUE(recordPaint(*rows[2])->drew("future-module · /d/old.elec.json"));
}

TEST_F(Home, RemovingARowDropsEveryEntryWithItsPathFromListAndStore) {
  // Two entries with one path: only a hand-edited list has them.
  writeRecent({entry("/d/a.seq.json", "sequence", "甲"), entry("/d/b.seq.json", "sequence", "乙"),
               entry("/d/a.seq.json", "sequence", "甲（旧）")});
  auto home = page();
  ASSERT_EQ(home->rows().size(), 3);
  tap(home->rows()[2]->closeButton());
  EXPECT_TRUE(opened.isEmpty()) << "the close button does not open the row";
  QCoreApplication::processEvents();
  ASSERT_EQ(home->rows().size(), 1);
  EXPECT_EQ(home->rows()[0]->entry().name, "乙");
  ASSERT_EQ(RecentStore::load().size(), 1);
  EXPECT_EQ(RecentStore::load()[0].path, "/d/b.seq.json");

  tap(home->clearButton());
  QCoreApplication::processEvents();
  EXPECT_TRUE(home->rows().isEmpty());
  EXPECT_TRUE(RecentStore::load().isEmpty());
  EXPECT_TRUE(home->emptyNote()->isVisible());
  EXPECT_FALSE(home->clearButton()->isVisible());
}

TEST_F(Home, RecentTimeHasTwoDigitFieldsAndNoSeconds) {
  EXPECT_EQ(ui::recentTime(QDateTime(QDate(2026, 1, 5), QTime(8, 7, 59))), "2026-01-05 08:07");
  EXPECT_EQ(ui::recentTime(QDateTime(QDate(987, 11, 25), QTime(23, 10))), "987-11-25 23:10");
  EXPECT_EQ(ui::two(0), "00");
  EXPECT_EQ(ui::two(9), "09");
  EXPECT_EQ(ui::two(10), "10");
}

TEST_F(Home, TheListIsReadAgainEachTimeTheProgramComesHome) {
  app::LumetraApp& root = start();
  AppController& c = root.controller();
  EXPECT_EQ(root.currentPage(), root.homeView());
  EXPECT_TRUE(root.homeView()->rows().isEmpty());

  // A document saved while home stays shown does not appear by itself...
  RecentStore::remember("sequence", path("a.seq.json"));
  c.setStatus("仍在首页");
  EXPECT_TRUE(root.homeView()->rows().isEmpty());

  // ...but does once home is entered anew.
  c.setAppMode(AppMode::sequence);
  EXPECT_EQ(root.currentPage(), root.workspace());
  c.goHome();
  EXPECT_EQ(root.currentPage(), root.homeView());
  ASSERT_EQ(root.homeView()->rows().size(), 1);
  EXPECT_EQ(root.homeView()->rows()[0]->entry().path, path("a.seq.json"));
}

// The workspace (toolbar, panels, commands) waits behind the home page at start, so it is made
// only once the home page's first frame is out; a card tapped then still opens it, and a module
// reached before any frame makes it on the spot. The painting threads open their fonts then too,
// while the home page is read: when the first chart opened made them do it, the panels laying
// that chart out waited some 80 ms for the font database they held in turn.
TEST_F(Home, TheWorkspaceIsMadeAfterTheFirstFrameAndTheCardsStillOpenIt) {
  Storage::instance().resetForTests();
  Storage::instance().init();
  QWidget window;
  window.resize(1280, 800);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* root = new app::LumetraApp(&messenger.messenger, &window, &clock);
  layout->addWidget(root);
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(window.findChild<ui::AppShell*>(), nullptr) << "no workspace before the first frame";
  EXPECT_EQ(root->currentPage(), root->homeView());

  window.show();
  (void)window.grab();
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  ASSERT_NE(window.findChild<ui::AppShell*>(), nullptr) << "made once the first frame is out";
  EXPECT_EQ(root->currentPage(), root->homeView());
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("timingCanvas")), nullptr)
      << "with no timing canvas made yet";
  ui::ModuleCard* timing = nullptr;
  for (ui::ModuleCard* card : root->homeView()->cards())
    if (card->module().id == "sequence") timing = card;
  ASSERT_NE(timing, nullptr);
  tap(timing);
  EXPECT_EQ(root->controller().appMode(), AppMode::sequence);
  EXPECT_EQ(root->currentPage(), root->workspace());
  EXPECT_EQ(window.findChildren<ui::AppShell*>().size(), 1);

  QWidget other;
  auto* early = new app::LumetraApp(&messenger.messenger, &other, &clock);
  early->controller().setAppMode(AppMode::architecture);
  EXPECT_EQ(early->currentPage(), early->workspace());
  EXPECT_EQ(other.findChildren<ui::AppShell*>().size(), 1);
}

}  // namespace

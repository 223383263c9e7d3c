// The update checks on the real program against a release feed on 127.0.0.1: the automatic check
// 3 s after the first frame that only marks the update button (and never runs in test mode), and
// the manual check behind the toolbar's update button and the home screen's "检查更新" with what it
// reports for a newer release, for none and for a failure.
#include "ui/shell/update_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QTcpServer>
#include <QToolTip>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QtTest/QTest>

#include "shell_fixture.h"
#include "support/feed_server.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/command_buttons.h"
#include "ui/shell/export_commands.h"
#include "ui/shell/home_view.h"
#include "ui/shell/software_settings_dialog.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/toolbar.h"
#include "ui/update/update_icon.h"

namespace {

// An address on this machine where nobody listens: a port just given up.
QUrl unreachableFeed() {
  QTcpServer closed;
  if (!closed.listen(QHostAddress::LocalHost, 0)) return {};
  const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
  closed.close();
  return url;
}

const QString kLatest = QStringLiteral("/api/v1/repos/admin/Velquor/releases/latest");

// The test-mode variable as a real run has it (unset), for the life of a scope.
class OutsideTestMode {
 public:
  OutsideTestMode() : saved_(qgetenv("VELQUOR_TEST_MODE")) { qunsetenv("VELQUOR_TEST_MODE"); }
  ~OutsideTestMode() { qputenv("VELQUOR_TEST_MODE", saved_); }

 private:
  QByteArray saved_;
};

class UpdateChecks : public ShellTest {
 protected:
  void publish(const QString& tag) {
    feed.answer(kLatest,
                {200, releaseJson(tag, "· 更快", {{"Velquor.zip", feed.url("/v.zip"), 9}})});
  }
  // The program in the timing module with the update checks asking the test's feed.
  app::LumetraApp& startWithFeed() {
    app::LumetraApp& root = start();
    root.shell()->updates().setFeedRoot(feed.root());
    return root;
  }
  static ui::UpdateButton* updateButton(app::LumetraApp& root) {
    return root.shell()->toolbar()->findChild<ui::UpdateButton*>("updateButton");
  }
  static void enterTimingChart(app::LumetraApp& root) {
    root.controller().setAppMode(AppMode::sequence);
    QCoreApplication::processEvents();
  }

  FeedServer feed;
};

TEST_F(UpdateChecks, TheAutomaticCheckMarksTheButton3SecondsAfterTheFirstFrame) {
  const OutsideTestMode real;
  publish("v1.4.0");
  app::LumetraApp& root = startWithFeed();
  enterTimingChart(root);
  ui::UpdateButton* button = updateButton(root);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->toolTip(), "检查更新");

  clock.advance(2999);
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(feed.requests.isEmpty()) << "not before 3 s";
  const QString status = root.controller().status();
  clock.advance(1);
  ASSERT_TRUE(drive(clock, [&] { return root.shell()->pendingUpdate().has_value(); }));
  EXPECT_EQ(feed.requests, QStringList{kLatest});
  EXPECT_EQ(root.shell()->pendingUpdate()->version, "1.4.0");
  // It only marks the button: no dialog, no message, no status.
  button = updateButton(root);
  EXPECT_TRUE(button->badge());
  EXPECT_EQ(button->toolTip(), "发现新版本 v1.4.0");
  EXPECT_TRUE(dialogs.updateDialogs.isEmpty());
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_EQ(root.controller().status(), status);

  // The badge stays across a visit home, and the button then opens the dialog without asking
  // the feed again.
  root.controller().goHome();
  enterTimingChart(root);
  EXPECT_TRUE(updateButton(root)->badge());
  dialogs.updateAnswers.push_back({});
  QTest::mouseClick(updateButton(root), Qt::LeftButton);
  ASSERT_EQ(dialogs.updateDialogs.size(), 1);
  EXPECT_EQ(dialogs.updateDialogs[0].version, "1.4.0");
  EXPECT_EQ(feed.requests.size(), 1);
  EXPECT_TRUE(updateButton(root)->badge()) << "the release stays pending after the dialog";
}

TEST_F(UpdateChecks, TheAutomaticCheckStaysSilentWhenItFailsOrFindsNothing) {
  const OutsideTestMode real;
  const struct {
    FeedServer::Answer answer;
  } cases[] = {{{500, "boom"}},
               {{404, "none"}},
               {{200, "not json"}},
               {{200, releaseJson("v1.3.12", "", {{"a.zip", "http://h/a.zip", 1}})}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.status);
    feed.requests.clear();
    feed.answer(kLatest, c.answer);
    app::LumetraApp& root = startWithFeed();
    const QString status = root.controller().status();
    clock.advance(3000);
    ASSERT_TRUE(drive(clock, [&] { return !feed.requests.isEmpty(); }));
    // The check's own time limit goes with its answer.
    ASSERT_TRUE(settle([&] {
      for (const auto& t : clock.live())
        if (t->once) return false;
      return true;
    }));
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(root.shell()->pendingUpdate().has_value());
    EXPECT_EQ(root.controller().status(), status);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // Once per run: no retry later.
    clock.advance(60000);
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(feed.requests.size(), 1);
  }
}

TEST_F(UpdateChecks, InTestModeTheFeedIsNeverAskedAtStart) {
  ASSERT_EQ(qgetenv("VELQUOR_TEST_MODE"), "true");
  publish("v9.0.0");
  app::LumetraApp& root = startWithFeed();
  clock.advance(30000);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(feed.requests.isEmpty());
  EXPECT_FALSE(root.shell()->pendingUpdate().has_value());
}

TEST_F(UpdateChecks, TheUpdateButtonFindsANewerReleaseOnceAndOpensItsDialog) {
  // A feed that takes the request and never answers, so that a second click lands mid-check.
  feed.answer(kLatest, {.silent = true});
  app::LumetraApp& root = startWithFeed();
  enterTimingChart(root);
  QTest::mouseClick(updateButton(root), Qt::LeftButton);
  EXPECT_TRUE(root.shell()->checkingUpdate());
  EXPECT_EQ(root.controller().status(), "正在检查更新…");
  ASSERT_TRUE(settle([&] { return feed.requests.size() == 1; }));
  QTest::mouseClick(updateButton(root), Qt::LeftButton);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(feed.requests.size(), 1) << "a second click while the feed is slow asks nothing";

  // The silent feed runs into the check's time limit; the next click asks again and finds it.
  clock.advance(31000);
  ASSERT_TRUE(settle([&] { return !root.shell()->checkingUpdate(); }));
  EXPECT_TRUE(root.controller().status().startsWith("检查更新失败："))
      << root.controller().status().toStdString();
  EXPECT_TRUE(dialogs.messages.isEmpty());
  publish("V1.3.13");
  dialogs.updateAnswers.push_back({});
  QTest::mouseClick(updateButton(root), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return !dialogs.updateDialogs.isEmpty(); }));
  EXPECT_EQ(dialogs.updateDialogs[0].version, "1.3.13");
  EXPECT_FALSE(root.shell()->checkingUpdate());
  EXPECT_TRUE(updateButton(root)->badge());
  EXPECT_EQ(updateButton(root)->toolTip(), "发现新版本 v1.3.13");

  // From now on the button opens the dialog at once: no status, no feed request.
  root.controller().setStatus("别的");
  dialogs.updateAnswers.push_back({});
  QTest::mouseClick(updateButton(root), Qt::LeftButton);
  EXPECT_EQ(dialogs.updateDialogs.size(), 2);
  EXPECT_EQ(feed.requests.size(), 2);
  EXPECT_EQ(root.controller().status(), "别的");
}

TEST_F(UpdateChecks, TheManualCheckReportsNothingNewerAndFailures) {
  const QUrl unreachable = unreachableFeed();
  ASSERT_TRUE(unreachable.isValid());
  const struct {
    const char* label;
    std::optional<FeedServer::Answer> answer;  // none: nobody listens
    QString status;
    bool message;
  } cases[] = {
      {"not newer",
       FeedServer::Answer{200, releaseJson("v1.3.12", "", {{"a.zip", "http://h/a", 1}})},
       "已是最新版本（v1.3.12）", true},
      {"404", FeedServer::Answer{404, "none"}, "已是最新版本（v1.3.12）", true},
      {"server error", FeedServer::Answer{503, "busy"}, "检查更新失败：服务器返回 503", false},
      {"unreachable", std::nullopt, "检查更新失败：", false},
  };
  app::LumetraApp& root = startWithFeed();
  enterTimingChart(root);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dialogs.messages.clear();
    if (c.answer) {
      feed.answer(kLatest, *c.answer);
      root.shell()->updates().setFeedRoot(feed.root());
    } else {
      root.shell()->updates().setFeedRoot(unreachable);
    }
    QTest::mouseClick(updateButton(root), Qt::LeftButton);
    ASSERT_TRUE(drive(clock, [&] { return !root.shell()->checkingUpdate(); }));
    EXPECT_TRUE(root.controller().status().startsWith(c.status))
        << root.controller().status().toStdString();
    if (c.message) {
      ASSERT_EQ(dialogs.messages.size(), 1);
      EXPECT_EQ(dialogs.messages[0].title, "检查更新");
      EXPECT_EQ(dialogs.messages[0].text, "当前已是最新版本（v1.3.12）。");
    } else {
      EXPECT_TRUE(dialogs.messages.isEmpty());
      EXPECT_GT(root.controller().status().size(), QString("检查更新失败：").size());
    }
    EXPECT_FALSE(root.shell()->pendingUpdate().has_value());
    EXPECT_TRUE(dialogs.updateDialogs.isEmpty());
  }
}

TEST_F(UpdateChecks, TheHomeScreensCheckUpdateButtonRunsTheSameCheck) {
  publish("v2.0");
  app::LumetraApp& root = startWithFeed();
  ASSERT_EQ(root.currentPage(), root.homeView());
  QAbstractButton* check = nullptr;
  for (QAbstractButton* b : root.homeView()->findChildren<QAbstractButton*>())
    if (b->toolTip() == "检查更新") check = b;
  ASSERT_NE(check, nullptr);
  dialogs.updateAnswers.push_back({});
  QTest::mouseClick(check, Qt::LeftButton);
  ASSERT_TRUE(drive(clock, [&] { return !dialogs.updateDialogs.isEmpty(); }));
  EXPECT_EQ(dialogs.updateDialogs[0].version, "2.0");
  EXPECT_EQ(root.shell()->pendingUpdate()->version, "2.0");
}

// The home screen has no status line: a failed check there is a message with "确定", while in
// the workspace it stays the status text it always was.
TEST_F(UpdateChecks, AFailedCheckFromTheHomeScreenIsAMessage) {
  const QUrl unreachable = unreachableFeed();
  ASSERT_TRUE(unreachable.isValid());
  const struct {
    const char* label;
    std::optional<FeedServer::Answer> answer;  // none: nobody listens
    QString text;                              // what the message starts with
  } cases[] = {
      {"server error", FeedServer::Answer{503, "busy"}, "服务器返回 503"},
      {"not JSON", FeedServer::Answer{200, "not json"}, "更新信息有误"},
      {"unreachable", std::nullopt, ""},
  };
  app::LumetraApp& root = startWithFeed();
  QAbstractButton* check = nullptr;
  for (QAbstractButton* b : root.homeView()->findChildren<QAbstractButton*>())
    if (b->toolTip() == "检查更新") check = b;
  ASSERT_NE(check, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dialogs.messages.clear();
    if (c.answer) {
      feed.answer(kLatest, *c.answer);
      root.shell()->updates().setFeedRoot(feed.root());
    } else {
      root.shell()->updates().setFeedRoot(unreachable);
    }
    QTest::mouseClick(check, Qt::LeftButton);
    ASSERT_TRUE(drive(clock, [&] { return !root.shell()->checkingUpdate(); }));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].title, "检查更新失败");
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(c.text))
        << dialogs.messages[0].text.toStdString();
    EXPECT_FALSE(dialogs.messages[0].text.isEmpty());
    EXPECT_EQ(root.controller().status(), "检查更新失败：" + dialogs.messages[0].text);
    EXPECT_EQ(root.currentPage(), root.homeView());
  }
}

// The home screen's "检查更新" draws the update glyph, exactly as the glyph paints itself over the
// button's face, and carries the mark of a release the automatic check found.
TEST_F(UpdateChecks, TheHomeUpdateEntryDrawsTheUpdateGlyphAndMarksAFoundRelease) {
  const OutsideTestMode real;
  publish("v1.4.0");
  app::LumetraApp& root = startWithFeed();
  auto* check = root.homeView()->findChild<QAbstractButton*>("homeUpdateButton");
  ASSERT_NE(check, nullptr);
  ASSERT_EQ(check->size(), QSize(44, 44));
  const QRectF glyph(11, 11, 22, 22);
  const auto differs = [](const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
        worst = std::max({worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                          std::abs(p.blue() - q.blue())});
      }
    return worst;
  };
  // The button's face alone (a glyph name nobody draws), with the update glyph painted over it.
  ui::GlyphButton face(QString(), QString(), 44, 22, &Tokens::textMuted);
  QImage expected = face.grab().toImage().convertToFormat(QImage::Format_RGB32);
  {
    QPainter p(&expected);
    ui::paintUpdateIcon(p, glyph, toQColor(tok().textMuted));
  }
  const QImage drawn = check->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(drawn.size(), expected.size());
  EXPECT_LE(differs(drawn, expected), 2) << "not the update glyph";
  EXPECT_EQ(check->toolTip(), "检查更新");

  // The automatic check finds a newer release: the entry carries the dot and says which.
  clock.advance(3000);
  ASSERT_TRUE(drive(clock, [&] { return root.shell()->pendingUpdate().has_value(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(check->toolTip(), "发现新版本 v1.4.0");
  const QImage marked = check->grab().toImage();
  const QColor dot = marked.pixelColor(13, 13);
  const QColor danger = toQColor(tok().danger);
  EXPECT_LE(std::abs(dot.red() - danger.red()) + std::abs(dot.green() - danger.green()) +
                std::abs(dot.blue() - danger.blue()),
            12)
      << dot.name().toStdString();
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_TRUE(dialogs.updateDialogs.isEmpty());

  // A tap then opens the release at once.
  dialogs.updateAnswers.push_back({});
  QTest::mouseClick(check, Qt::LeftButton);
  ASSERT_EQ(dialogs.updateDialogs.size(), 1);
  EXPECT_EQ(dialogs.updateDialogs[0].version, "1.4.0");
}

// A failure on the status line is drawn in the danger colour, never in the success colour of a
// done step; the next ordinary status is drawn as before.
TEST_F(UpdateChecks, AFailedCheckOnTheStatusLineIsDrawnInTheDangerColour) {
  feed.answer(kLatest, {503, "busy"});
  app::LumetraApp& root = startWithFeed();
  enterTimingChart(root);
  QTest::mouseClick(updateButton(root), Qt::LeftButton);
  ASSERT_TRUE(drive(clock, [&] { return !root.shell()->checkingUpdate(); }));
  const struct {
    const char* label;
    std::function<void()> step;
    QString status;
    quint32 Tokens::*color;
  } cases[] = {
      {"failed check", [] {}, "检查更新失败：服务器返回 503", &Tokens::danger},
      {"an edit after it", [&] { root.controller().addAction(0); }, "", &Tokens::success},
      {"failed again",
       [&] {
         QTest::mouseClick(updateButton(root), Qt::LeftButton);
         drive(clock, [&] { return !root.shell()->checkingUpdate(); });
       },
       "检查更新失败：服务器返回 503", &Tokens::danger},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.step();
    QCoreApplication::processEvents();
    const QString status = root.controller().status();
    if (!c.status.isEmpty()) {
      EXPECT_EQ(status, c.status);
    }
    const auto device = recordPaint(*root.shell()->statusBar());
    ASSERT_TRUE(device->drew(status)) << status.toStdString();
    EXPECT_EQ(device->colorOf(status), toQColor(tok().*c.color)) << status.toStdString();
  }
}

// The tooltips of both update buttons name the release as the feed tagged it. A tag that looks
// like markup still shows as its own characters: the tooltip as the user sees it draws no green
// headline and no picture from a file the tag names.
TEST_F(UpdateChecks, TheUpdateButtonsTooltipsShowTheTagAsPlainText) {
  const QString picture = QDir(dir.path()).filePath("blue.png");
  {
    QImage blue(40, 40, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(picture));
  }
  const QString tag = QStringLiteral("v9.<b style=\"color:#00ff00;font-size:40px\">GREEN</b>"
                                     "<img src=\"%1\" width=\"40\" height=\"40\">")
                          .arg(picture);
  publish(tag);
  app::LumetraApp& root = startWithFeed();
  // From the home screen's "检查更新": the release is found and marked on both buttons.
  auto* home = root.homeView()->findChild<QAbstractButton*>("homeUpdateButton");
  ASSERT_NE(home, nullptr);
  dialogs.updateAnswers.push_back({});
  QTest::mouseClick(home, Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return !dialogs.updateDialogs.isEmpty(); }));
  QCoreApplication::processEvents();
  const auto check = [&](QWidget* button) {
    const QString tip = button->toolTip();
    // What a tooltip shows of its text: the text itself, or what its markup reads as.
    const QString shown =
        Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
    EXPECT_EQ(shown, "发现新版本 v" + tag.mid(1)) << tip.toStdString();
    // And as it is drawn, hovering.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(button, &hover);
    QCoreApplication::processEvents();
    QImage drawn;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->inherits("QTipLabel") && top->isVisible()) drawn = top->grab().toImage();
    ASSERT_FALSE(drawn.isNull()) << "no tooltip shown";
    int green = 0, blue = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QColor c = drawn.pixelColor(x, y);
        if (c.green() > 200 && c.red() < 80 && c.blue() < 80) ++green;
        if (c.blue() > 200 && c.red() < 40 && c.green() < 40) ++blue;
      }
    EXPECT_EQ(green, 0) << "the tag's markup was drawn";
    EXPECT_EQ(blue, 0) << "the picture the tag names was loaded";
    QToolTip::hideText();
  };
  {
    SCOPED_TRACE("home screen");
    check(home);
  }
  enterTimingChart(root);
  {
    SCOPED_TRACE("toolbar");
    check(updateButton(root));
  }
}

// Not a check: the toolbar with a pending release, the export menus and the software settings in
// both themes, to look at, written only when asked for.
class CommandShots : public UpdateChecks {};

TEST_F(CommandShots, Screenshots) {
  const QString dir = qEnvironmentVariable("VELQUOR_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "set VELQUOR_SCREENSHOT_DIR to write the pictures";
  publish("v1.4.0");
  app::LumetraApp& root = startWithFeed();
  enterTimingChart(root);
  dialogs.updateAnswers.push_back({});
  QTest::mouseClick(updateButton(root), Qt::LeftButton);
  ASSERT_TRUE(drive(clock, [&] { return !dialogs.updateDialogs.isEmpty(); }));
  for (const Brightness b : {Brightness::light, Brightness::dark}) {
    const QString theme = b == Brightness::light ? "light" : "dark";
    root.controller().setTheme(b);
    clock.advance(1000);  // past the theme's cross-fade
    QCoreApplication::processEvents();
    root.shell()->toolbar()->grab().save(dir + "/toolbar-update-pending-" + theme + ".png");
    for (const bool arch : {false, true}) {
      ui::ExportMenu menu(root.shell(), ui::exportMenuEntries(arch, !arch));
      menu.adjustSize();
      menu.grab().save(dir + "/export-menu-" + (arch ? "arch-" : "flow-") + theme + ".png");
    }
    ui::SoftwareSettingsDialog settings(root.shell(), root.controller(), feed.root());
    settings.show();
    QCoreApplication::processEvents();
    settings.grab().save(dir + "/software-settings-" + theme + ".png");
  }
}

}  // namespace

// The AI generation dialog against a chat-completions server the test starts on 127.0.0.1, on the
// controller's hand-driven clock: the key kept for the run, the errors in place, the progress of
// a running generation, cancelling and closing, the mode and effort chips, and the chart that a
// finished generation installs. With VELQUOR_SHOT_DIR set the dialog's pictures are kept there.
#include "ui/ai/ai_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "persistence/storage.h"
#include "scripted_dialog_host.h"
#include "state/app_controller.h"
#include "support/chat_server.h"
#include "support/manual_scheduler.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/outside_click.h"
#include "ui/kit/theme.h"
#include "ui/shell/doc_commands.h"

namespace {

// The result of save() is ignored, so a folder that is missing or cannot be written loses the
// picture but fails no test.
void keep(const QImage& image, const char* name) {
  const QString dir = qEnvironmentVariable("VELQUOR_SHOT_DIR");
  if (!dir.isEmpty()) image.save(QDir(dir).filePath(QString::fromLatin1(name)));
}

// A reply of `n` actions, the second one without a duration and with a link to a missing action.
QString reply(int n) {
  QString actions;
  // From n = 2 on, A2 carries durationAngle 0 and a dependency from X, an id that no entry has.
  // These are the two repairs that the status text counts later. reply(4) puts its actions at 0,
  // 30, 60 and 90 degrees on layers 0, 1, 2 and 0.
  for (int i = 0; i < n; ++i) {
    if (i) actions += ",";
    actions += QStringLiteral(R"({"id":"A%1","name":"动作%1","startAngle":%2,"durationAngle":%3,)"
                              R"("layer":%4,"deps":[%5]})")
                   .arg(i + 1)
                   .arg(i * 30)
                   .arg(i == 1 ? 0 : 30)
                   .arg(i % 3)
                   .arg(i == 1 ? QStringLiteral(R"({"fromId":"X","toId":"A2"})") : QString());
  }
  return QStringLiteral(R"({"project":{"name":"AI 装配线","stations":[{"id":"ST1"}],"actions":[)") +
         actions + QStringLiteral("]}}");
}

// Fixture whose tests share one window, controller and server, with one dialog at a time. Network
// traffic runs in real time and is awaited with waitUntil(), while elapsed seconds move only
// through clock.advance(), which is why the progress texts can be compared exactly.
class AiDialogTest : public ::testing::Test {
 protected:
  // Storage is a singleton and the key is static, so both outlive a test and must be emptied here.
  // APPDATA has to point to the temporary folder before init() runs. The controller is a member
  // and already exists at this point, so its constructor has run before this reset.
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    qputenv("APPDATA", data.path().toUtf8());
    Storage::instance().resetForTests();
    Storage::instance().init();
    ui::AiGenerateDialog::_sessionApiKey().clear();
    window.resize(1280, 800);
    window.show();
  }
  // The dialog goes first, while the window, the controller and the server it was built on are
  // still there.
  void TearDown() override {
    dialog.reset();
    ui::AiGenerateDialog::_sessionApiKey().clear();
    Storage::instance().resetForTests();
  }

  // Shows the dialog without exec(), so the test keeps control and drives it step by step. The
  // reference returned is valid only until the dialog is reset or open() is called again. When an
  // old dialog is still held, the new one is built before the assignment deletes it.
  ui::AiGenerateDialog& open() {
    dialog = std::make_unique<ui::AiGenerateDialog>(&window, controller,
                                                    AiEndpoint{server.url(), nullptr});
    dialog->show();
    QCoreApplication::processEvents();
    return *dialog;
  }
  // An ASSERT in a helper leaves only the helper: with a missing or disabled widget the failure is
  // recorded and no click is sent, but the calling test runs on.
  void press(QWidget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isEnabled());
    QTest::mouseClick(w, Qt::LeftButton);
  }
  // Needs an open dialog. False means it was still busy when waitUntil() gave up, hence the
  // ASSERT_TRUE around the calls.
  bool idle() {
    return waitUntil([&] { return !dialog->busy(); });
  }

  // A stream that has begun: some reasoning, then nothing until the test writes more.
  static ChatServer::Reply thinking() {
    // The closing true keeps the connection open for writeMore(). The reasoning text has three
    // characters, the number that reasoningChars() is compared with below.
    return {200, "text/event-stream", {ChatServer::event({}, QStringLiteral("先分析"))}, true};
  }

  QTemporaryDir data;
  // Declaration order matters from here on: the controller holds the clock's address, and the
  // dialog uses the controller, the server's address and the window. Members are destroyed in
  // reverse, so the dialog stays last in the list.
  ManualScheduler clock;
  AppController controller{&clock};
  ChatServer server;
  QWidget window;
  std::unique_ptr<ui::AiGenerateDialog> dialog;
};

TEST_F(AiDialogTest, TheKeyIsKeptForTheRunAndAnEmptyOneIsReportedInPlace) {
  ui::AiGenerateDialog& d = open();
  EXPECT_EQ(d.size(), QSize(880, 620));
  EXPECT_EQ(d.keyField()->text(), "") << "a new run starts without a key";
  EXPECT_EQ(d.keyField()->placeholderText(), "sk-...");
  EXPECT_EQ(d.keyField()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(d.eyeAction()->toolTip(), "显示");
  d.eyeAction()->trigger();
  EXPECT_EQ(d.keyField()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(d.eyeAction()->toolTip(), "隐藏");
  EXPECT_EQ(d.mainButton()->text(), "生成");
  EXPECT_FALSE(d.errorBox()->isVisible());
  EXPECT_FALSE(d.progressBox()->isVisible());

  // A key of only spaces: the client says so, nothing is sent, the dialog stays open.
  QTest::keyClicks(d.keyField(), "   ");
  // Fills in a valid description, so that the key is the only thing left to complain about.
  press(d.exampleButton());
  EXPECT_EQ(d.promptField()->toPlainText(), ui::AiGenerateDialog::kExample);
  press(d.mainButton());
  // Even a refusal that needs no network arrives through the event loop: the dialog is busy right
  // after the click, and the error can be read only after idle().
  EXPECT_TRUE(d.busy());
  ASSERT_TRUE(idle());
  EXPECT_EQ(d.error(), "请先填写 DeepSeek API Key");
  EXPECT_TRUE(d.errorBox()->isVisible());
  EXPECT_EQ(d.errorBox()->text(), "请先填写 DeepSeek API Key");
  EXPECT_FALSE(d.errorBox()->property("neutral").toBool()) << "in the danger colours";
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.mainButton()->isEnabled());
  EXPECT_EQ(d.mainButton()->text(), "生成");
  EXPECT_EQ(ui::AiGenerateDialog::_sessionApiKey(), "") << "the trimmed key is remembered";
  EXPECT_EQ(server.connections, 0);

  // An empty description likewise; the key typed is what the next dialog starts with.
  d.keyField()->setText(" sk-kept ");
  // Only the description is wrong now. The key typed with spaces around it must still be stored,
  // trimmed from " sk-kept " to "sk-kept".
  d.promptField()->clear();
  press(d.mainButton());
  ASSERT_TRUE(idle());
  EXPECT_EQ(d.error(), "请输入自然语言描述");
  // With the old dialog deleted, the text in the next one can come only from the key kept for the
  // run. The reference d is dangling from here on.
  dialog.reset();
  EXPECT_EQ(open().keyField()->text(), "sk-kept");
  EXPECT_EQ(server.connections, 0);
}

TEST_F(AiDialogTest, AGenerationShowsItsProgressAndInstallsTheChart) {
  ui::AiGenerateDialog& d = open();
  // A copy, not a reference: the generation replaces the controller's project, and the comparison
  // at the end needs the old one.
  const Project before = controller.project();
  d.keyField()->setText("sk-test");
  d.promptField()->setPlainText("  三工位装配线  ");
  d.modelBox()->setCurrentIndex(1);
  // Changing a combo box's index from code does not emit activated, which Qt sends for a user's
  // choice, so the test emits it itself.
  emit d.modelBox()->activated(1);
  press(d.effortChip("max"));
  EXPECT_TRUE(d.effortChip("max")->property("selected").toBool());
  EXPECT_FALSE(d.effortChip("high")->property("selected").toBool());
  // Queued before the click, so that the reply is ready when the request arrives.
  server.replies.push_back(thinking());

  press(d.mainButton());
  EXPECT_TRUE(d.busy());
  EXPECT_TRUE(d.progressBox()->isVisible());
  EXPECT_EQ(d.mainButton()->text(), "取消生成");
  EXPECT_EQ(d.progressText(), "生成中… 已用时 0 秒");
  EXPECT_EQ(d.countsText(), "等待模型响应…");
  EXPECT_FALSE(d.exampleButton()->isEnabled());
  EXPECT_FALSE(d.errorBox()->isVisible());

  ASSERT_TRUE(waitUntil([&] { return d.reasoningChars() == 3; }));
  EXPECT_EQ(d.countsText(), "思考 3 字 · 输出 0 字");
  clock.advance(3000);
  EXPECT_EQ(d.progressText(), "生成中… 已用时 3 秒");
  EXPECT_EQ(d.findChild<QLabel*>("progressText")->text(), "生成中… 已用时 3 秒");
  // The cut falls inside the JSON, just after the s of "stations", so nothing could be parsed yet.
  // The count is in characters: these 30 take 36 bytes in UTF-8, as the three Chinese ones need
  // three bytes each.
  server.writeMore(ChatServer::event(reply(4).left(30)));
  ASSERT_TRUE(waitUntil([&] { return d.contentChars() == 30; }));
  EXPECT_EQ(d.findChild<QLabel*>("countsText")->text(), "思考 3 字 · 输出 30 字");

  // What the user sees at this moment.
  const QImage shot = d.grab().toImage();
  keep(shot, "ai_dialog_generating.png");
  const Tokens& t = tok(&d);
  // Six pixels from the left edge at half height, to sample the button's background rather than
  // its caption in the middle.
  const QPoint inButton = d.mainButton()->mapTo(&d, QPoint(6, d.mainButton()->height() / 2));
  const QColor button = shot.pixelColor(inButton);
  const QColor danger = QColor::fromRgba(t.danger);
  EXPECT_LE(std::abs(button.hsvHue() - danger.hsvHue()), 6)
      << "the cancel button in the danger colour";
  // The hue alone would not do: Qt gives grey a hue of -1, which is within 6 of any danger hue
  // from 0 to 5. The saturation rules grey out.
  EXPECT_GT(button.hsvSaturationF(), 0.4);

  ASSERT_EQ(server.requests.size(), 1);
  const auto body = server.requests[0].json();
  EXPECT_EQ(body["model"], "deepseek-reasoner");
  EXPECT_EQ(body["reasoning_effort"], "max");
  // For a new chart the user message is the trimmed description alone; modify mode builds it from
  // the project as well.
  EXPECT_EQ(server.requests[0].messages()[1].second, "三工位装配线");
  EXPECT_EQ(server.requests[0].header("authorization"), "Bearer sk-test");

  // The two pieces join to exactly reply(4), and the done event ends the stream.
  server.writeMore(ChatServer::event(reply(4).mid(30)) + ChatServer::doneEvent());
  ASSERT_TRUE(idle());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(d.isVisible()) << "closed on success";
  const Project& p = controller.project();
  EXPECT_EQ(p.name, "AI 装配线");
  EXPECT_EQ(p.actions.size(), 4);
  EXPECT_NE(p, before);
  EXPECT_TRUE(controller.dirty());
  EXPECT_FALSE(controller.seqPath().has_value());
  EXPECT_FALSE(controller.canUndo()) << "a new document: its history starts empty";
  // All four actions survive: A2 is kept with a corrected duration, and only its link to X is
  // dropped. That gives the one correction and the one removal in the text.
  EXPECT_EQ(controller.status(),
            "AI 已生成时序图（4 个动作）（修正 1 处非法时长、剔除 1 条无效依赖）");
  EXPECT_TRUE(clock.live().empty()) << "every timer stopped";

  // The generated chart is an ordinary unsaved document; the key is no part of it.
  controller._autosave();
  // Without this wait the file could be read before the snapshot is in it.
  controller.waitForWrites();  // the tick writes on the writer's thread
  QFile snapshot(Storage::instance().currentFile);
  ASSERT_TRUE(snapshot.open(QIODevice::ReadOnly));
  const QByteArray saved = snapshot.readAll();
  EXPECT_TRUE(saved.contains("AI 装配线"));
  EXPECT_FALSE(saved.contains("sk-test"));
}

TEST_F(AiDialogTest, ModesSwitchOnlyWhileIdleAndModifySendsTheCurrentChart) {
  ui::AiGenerateDialog& d = open();
  EXPECT_EQ(d.mode(), "new");
  EXPECT_EQ(d.modeNote(), "重新生成整张时序图（替换当前工程）");
  EXPECT_EQ(d.findChild<QLabel*>("modeNote")->text(), "重新生成整张时序图（替换当前工程）");
  press(d.modeChip("modify"));
  EXPECT_EQ(d.mode(), "modify");
  EXPECT_EQ(d.findChild<QLabel*>("modeNote")->text(), "在现有工程上增删改，未涉及部分保持不变");

  controller.setProjectName("我的工程");
  d.keyField()->setText("sk-test");
  d.promptField()->setPlainText("下压加快 0.1 秒");
  server.replies.push_back(thinking());
  press(d.mainButton());
  // Clicked directly, as press() would fail on a disabled chip and the point here is only that the
  // mode does not change.
  QTest::mouseClick(d.modeChip("new"), Qt::LeftButton);
  EXPECT_EQ(d.mode(), "modify") << "the mode chips do not react while generating";
  press(d.effortChip("max"));
  EXPECT_EQ(d.effort(), "max") << "the effort chips do";
  ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
  // The expected text is built from the project as it is now, which works because a running
  // generation leaves the project alone until it succeeds.
  EXPECT_EQ(server.requests[0].messages()[1].second,
            AiClient::_userMessage(controller.project(), "下压加快 0.1 秒"));
  EXPECT_EQ(server.requests[0].json()["reasoning_effort"], "high")
      << "the running generation keeps the settings of its start";
  press(d.mainButton());  // 取消生成
  ASSERT_TRUE(idle());
}

TEST_F(AiDialogTest, CancellingLeavesTheDialogOpenWithANeutralNoteAndTheChartAsItWas) {
  ui::AiGenerateDialog& d = open();
  const Project before = controller.project();
  d.keyField()->setText("sk-test");
  press(d.exampleButton());
  server.replies.push_back(thinking());
  press(d.mainButton());
  // Waiting for the first reasoning makes sure that the cancel hits a stream under way, not a
  // request still being sent.
  ASSERT_TRUE(waitUntil([&] { return d.reasoningChars() > 0; }));
  press(d.mainButton());  // 取消生成
  ASSERT_TRUE(idle());
  EXPECT_EQ(d.error(), "已取消");
  EXPECT_TRUE(d.errorBox()->isVisible());
  EXPECT_TRUE(d.errorBox()->property("neutral").toBool());
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.mainButton()->text(), "生成");
  EXPECT_TRUE(d.mainButton()->isEnabled());
  EXPECT_FALSE(d.progressBox()->isVisible());
  EXPECT_EQ(controller.project(), before);
  // The server notices the closed connection a little later than the dialog goes idle, so this is
  // waited for.
  EXPECT_TRUE(waitUntil([&] { return server.closedByClient() == 1; }));
  keep(d.grab().toImage(), "ai_dialog_cancelled.png");

  // A failure of the service shows in the danger box, and "生成" tries again.
  server.replies.push_back({401, "application/json", {R"({"error":"invalid key"})"}, false});
  press(d.mainButton());
  // Checked before the event loop turns again, so it is the click itself that hides the old note,
  // not the answer.
  EXPECT_FALSE(d.errorBox()->isVisible()) << "a new generation clears the last error";
  ASSERT_TRUE(idle());
  EXPECT_EQ(d.error(), R"(接口返回 401：{"error":"invalid key"})");
  EXPECT_FALSE(d.errorBox()->property("neutral").toBool());
  keep(d.grab().toImage(), "ai_dialog_error.png");
}

TEST_F(AiDialogTest, ClosingWhileGeneratingCancelsSoNoLateResultReplacesTheChart) {
  for (const char* how : {"escape", "取消"}) {
    SCOPED_TRACE(how);
    ui::AiGenerateDialog& d = open();
    d.keyField()->setText("sk-test");
    press(d.exampleButton());
    server.replies.push_back(thinking());
    // The server's count runs on over both rounds, from 0 to 1 and then from 1 to 2, so each round
    // compares with its own start.
    const int closedBefore = server.closedByClient();
    press(d.mainButton());
    ASSERT_TRUE(waitUntil([&] { return d.reasoningChars() > 0; }));
    const Project before = controller.project();
    // Only the ASCII word is compared; the Chinese label, which Latin-1 cannot decode, simply
    // takes the other branch.
    if (QString::fromLatin1(how) == "escape") {
      QTest::keyClick(&d, Qt::Key_Escape);
    } else {
      press(d.cancelButton());
    }
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    ASSERT_TRUE(waitUntil([&] { return server.closedByClient() == closedBefore + 1; }))
        << "the connection is closed at once";
    // Gives a late result the chance to arrive before the chart is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.project(), before);
    EXPECT_FALSE(d.busy());
    dialog.reset();
  }
}

// An error page of the service quoted in the error box is its characters, not a page: the
// styled headline and the picture from a local file that its markup names are never drawn.
TEST_F(AiDialogTest, AnErrorPageIsShownAsPlainText) {
  QImage blue(60, 60, QImage::Format_RGB32);
  blue.fill(qRgb(0, 0, 255));
  const QString picture = data.filePath("blue.png");
  // The picture must really exist, or its absence from the dialog would prove nothing.
  ASSERT_TRUE(blue.save(picture));
  const QByteArray page = "<html><body><h1 style=\"color:#00ff00;font-size:40px\">WRONG</h1>"
                          "<img src=\"" + picture.toUtf8() + "\" width=\"60\" height=\"60\">"
                          "</body></html>";
  ui::AiGenerateDialog& d = open();
  d.keyField()->setText("sk-test");
  press(d.exampleButton());
  server.replies.push_back({401, "text/html", {page}, false});
  press(d.mainButton());
  ASSERT_TRUE(idle());
  EXPECT_EQ(d.error(), "接口返回 401：" + QString::fromUtf8(page));
  QCoreApplication::processEvents();
  const QImage shot = d.grab().toImage();
  keep(shot, "ai_dialog_html_error.png");
  // Exact matches are enough: a solid picture and 40 px letters would leave many pixels of pure
  // blue or green, with blending only at the edges.
  int blueOrGreen = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y) == qRgb(0, 0, 255) || shot.pixel(x, y) == qRgb(0, 255, 0)) ++blueOrGreen;
  EXPECT_EQ(blueOrGreen, 0);
}

// A stray click beside the dialog while the model works does nothing: the generation goes on
// and the typed description stays. Once it has ended, a click outside closes the dialog again.
TEST_F(AiDialogTest, AClickOutsideWhileGeneratingKeepsTheDialogAndItsWork) {
  // Opened as the dialog host opens it: a click outside it reaches its guard.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  dialog = std::make_unique<ui::AiGenerateDialog>(&window, controller,
                                                  AiEndpoint{server.url(), nullptr});
  ui::AiGenerateDialog& d = *dialog;
  // Declared after the dialog is made and destroyed at the end of the test body, so the guard
  // never outlives the dialog, which TearDown() deletes.
  const ui::DismissOnOutsideClick outside(&d);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  d.keyField()->setText("sk-test");
  d.promptField()->setPlainText("我写了很久的描述");
  server.replies.push_back(thinking());
  press(d.mainButton());
  ASSERT_TRUE(waitUntil([&] { return d.reasoningChars() > 0; }));
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
  // The condition is never true, so this just runs the event loop for the full 50 ms, time enough
  // for an unwanted close to show.
  waitUntil([] { return false; }, 50);
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.busy());
  EXPECT_EQ(d.promptField()->toPlainText(), "我写了很久的描述");
  EXPECT_EQ(server.closedByClient(), 0) << "the request goes on";

  press(d.mainButton());  // 取消生成
  ASSERT_TRUE(idle());
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
  QCoreApplication::processEvents();
  EXPECT_FALSE(d.isVisible()) << "idle, a click outside closes it as it closes every dialog";
}

// "新建工程" replaces the open chart and its history: with unsaved edits the user is asked
// first, as by every other command that replaces the document, and a "取消" sends nothing.
TEST_F(AiDialogTest, ANewChartOverUnsavedEditsAsksFirst) {
  ScriptedDialogHost host;
  // Declared after the host, so the host is uninstalled before it is destroyed.
  const ui::ScopedDialogHost scoped(host);
  controller.setProjectName("我改过的工程");
  controller.addAction(200);
  // Without unsaved edits no question would be due, and the rest of the test would check nothing.
  ASSERT_TRUE(controller.dirty() && controller.canUndo());
  const Project edited = controller.project();
  ui::AiGenerateDialog& d = open();
  d.keyField()->setText("sk-test");
  press(d.exampleButton());

  // Answers are queued before the click, because the question is put and answered while the click
  // is handled.
  host.confirmAnswers.push_back(false);
  press(d.mainButton());
  ASSERT_EQ(host.questions.size(), 1);
  EXPECT_EQ(host.questions[0].title, ui::kDiscardQuestion.title);
  EXPECT_FALSE(d.busy());
  waitUntil([] { return false; }, 50);
  EXPECT_EQ(server.connections, 0) << "nothing is sent";
  EXPECT_EQ(controller.project(), edited);
  EXPECT_TRUE(controller.canUndo());

  host.confirmAnswers.push_back(true);
  server.replies.push_back(ChatServer::answer(reply(3)));
  press(d.mainButton());
  // The refused attempt left the edits unsaved, so the second click asks again.
  EXPECT_EQ(host.questions.size(), 2);
  ASSERT_TRUE(idle());
  EXPECT_EQ(controller.project().name, "AI 装配线");
}

// "修改当前工程" is an edit of the open chart: one Ctrl+Z gives back the chart as it was.
TEST_F(AiDialogTest, AModificationIsOneUndoStep) {
  controller.setProjectName("我的工程");
  controller.addAction(200);
  const Project before = controller.project();
  ui::AiGenerateDialog& d = open();
  press(d.modeChip("modify"));
  d.keyField()->setText("sk-test");
  d.promptField()->setPlainText("加一个动作");
  // No dialog host is scripted although the chart has unsaved edits: a modification can be undone,
  // so it starts without a question.
  server.replies.push_back(ChatServer::answer(reply(3)));
  press(d.mainButton());
  ASSERT_TRUE(idle());
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(controller.project().actions.size(), 3);
  EXPECT_TRUE(controller.dirty());
  ASSERT_TRUE(controller.canUndo());
  // Only the start is compared, as the repairs made to A2 are listed after it.
  EXPECT_TRUE(controller.status().startsWith("AI 已生成时序图（3 个动作）"));
  controller.undo();
  EXPECT_EQ(controller.project(), before);
  controller.redo();
  EXPECT_EQ(controller.project().actions.size(), 3);
}

TEST_F(AiDialogTest, RepairAttemptsShowInTheProgressOnceTheirFirstReportArrives) {
  ui::AiGenerateDialog& d = open();
  d.keyField()->setText("sk-test");
  press(d.exampleButton());
  // Two answers that are refused, one not JSON and one without actions, lead to a third request,
  // whose stream opens but stays silent.
  server.replies.push_back(ChatServer::answer("不是 JSON"));
  server.replies.push_back(ChatServer::answer("{\"project\":{\"actions\":[]}}"));
  server.replies.push_back({200, "text/event-stream", {}, true});
  press(d.mainButton());
  ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 3; }));
  QCoreApplication::processEvents();
  clock.advance(2000);
  // Attempts count from 0, while the text counts from 1: attempt 1 reads as the second try.
  EXPECT_EQ(d.attempt(), 1) << "the third attempt has not reported yet";
  EXPECT_EQ(d.progressText(), "格式有误，正在自动修复（第 2 次尝试）· 已用时 2 秒");
  server.writeMore(ChatServer::event("{"));
  ASSERT_TRUE(waitUntil([&] { return d.attempt() == 2; }));
  EXPECT_EQ(d.progressText(), "格式有误，正在自动修复（第 3 次尝试）· 已用时 2 秒");
  // The counts belong to the current attempt: the single "{" gives 1, although earlier attempts
  // had sent text too.
  EXPECT_EQ(d.countsText(), "思考 0 字 · 输出 1 字");
  keep(d.grab().toImage(), "ai_dialog_repairing.png");
  // The third stream never ends by itself, so the test cancels it.
  press(d.mainButton());
  ASSERT_TRUE(idle());
}

}  // namespace

// Whole generations against a chat-completions server the test starts on 127.0.0.1: the request
// the server receives, streams cut anywhere, the three attempts and their repair messages, error
// statuses, stalls and cancels on the hand-driven clock, and a TLS server whose certificate
// nobody vouches for.
#include <gtest/gtest.h>

#include "ai/ai_client.h"
#include "support/chat_server.h"
#include "support/manual_scheduler.h"

namespace {

// A valid reply: two stations, `n` actions on lanes 0, 2, 4, ...
QString chartJson(int n, const QString& extra = QString()) {
  // Action i starts at 45 * i on lane 2 * i, so three actions start at 0, 45 and 90 on lanes 0, 2
  // and 4. The gaps between lanes give the client's renumbering something to do.
  QString actions;
  for (int i = 0; i < n; ++i) {
    if (i) actions += ",";
    // QString::arg fills every place of the lowest number left, so the first call sets both the id
    // and the name.
    actions += QStringLiteral(R"({"id":"A%1","name":"动作%1","stationId":"ST1","startAngle":%2,)"
                              R"("durationAngle":40,"layer":%3,"deps":[]})")
                   .arg(i + 1)
                   .arg(i * 45)
                   .arg(i * 2);
  }
  // `extra` lands inside the project object, right after the actions array, so it has to bring its
  // own leading comma, as in `,"arch":{}`.
  return QStringLiteral(R"({"schema":"lumetra/1.2","project":{"name":"AI 线",)"
                        R"("stations":[{"id":"ST1","name":"工位1","order":0}],"actions":[)") +
         actions + QStringLiteral("]") + extra + QStringLiteral("}}");
}

// Each test queues its replies on the server, starts a generation and pumps the event loop until
// it ends. Client timeouts run on the hand-driven clock, so minutes pass at once, while the
// traffic on the socket still takes real time.
class AiServiceTest : public ::testing::Test {
 protected:
  // What one generation reported. The callbacks share ownership of it, so a report that arrives
  // late still finds it alive.
  struct Run {
    std::optional<AiOutcome> outcome;
    QList<AiProgress> progress;
    // Each run has its own token, so cancelling one leaves the others running.
    std::shared_ptr<AiCancelToken> token = std::make_shared<AiCancelToken>();

    bool ended() const { return outcome.has_value(); }
    // Gives the same placeholder for a run that succeeded and one still under way, so a comparison
    // with an expected message fails readably and never reads an empty outcome.
    QString error() const {
      const auto* e = outcome ? std::get_if<AiException>(&*outcome) : nullptr;
      return e ? e->message() : QStringLiteral("(no error)");
    }
    // The pointer leads into `outcome` and is good only as long as the Run lives. It is null while
    // the generation runs and after it failed.
    const AiResult* result() const { return outcome ? std::get_if<AiResult>(&*outcome) : nullptr; }
  };

  // Returns while the generation is still running; a caller that needs the outcome goes through
  // finished(). Without a `base` the request goes to the fixture's own server.
  std::shared_ptr<Run> start(const QString& prompt = QStringLiteral("做一条装配线"),
                             const std::optional<Project>& current = std::nullopt,
                             AiSettings settings = {"sk-test", "deepseek-chat", "high"},
                             std::optional<QUrl> base = std::nullopt) {
    auto run = std::make_shared<Run>();
    AiClient::generate(
        current, run->token, [run](const AiProgress& p) { run->progress.append(p); }, prompt,
        settings, [run](const AiOutcome& o) { run->outcome = o; },
        AiEndpoint{base.value_or(server.url()), &clock});
    return run;
  }
  // An ASSERT cannot be used in a function that returns a value, so a timeout is recorded and the
  // run is handed back unfinished. Callers therefore check result() for null before they use it.
  std::shared_ptr<Run> finished(const std::shared_ptr<Run>& run) {
    EXPECT_TRUE(waitUntil([&] { return run->ended(); })) << "the generation never ended";
    return run;
  }

  // The endpoint holds a bare pointer to the clock. Declared before the server, the clock is
  // destroyed after it.
  ManualScheduler clock;
  ChatServer server;
};

TEST_F(AiServiceTest, TheRequestTheServerReceivesAndTheResultItGives) {
  server.replies.push_back(ChatServer::answer(chartJson(3), 17));
  // The spaces and the tab around the key and the prompt must be gone from what the server
  // receives.
  const auto run = finished(start(QStringLiteral("  三个工位的线  "), std::nullopt,
                                  {"  sk-test \t", "deepseek-reasoner", "max"}));
  ASSERT_NE(run->result(), nullptr) << run->error().toStdString();

  // A fatal check, because the reference below would be out of range if no request had come.
  ASSERT_EQ(server.requests.size(), 1);
  const ChatServer::Request& r = server.requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/chat/completions");
  EXPECT_EQ(r.headerValues("authorization"), QList<QByteArray>{"Bearer sk-test"});
  EXPECT_EQ(r.headerValues("content-type"), QList<QByteArray>{"application/json"});
  const auto body = r.json();
  ASSERT_TRUE(body.is_object());
  EXPECT_EQ(body["model"], "deepseek-reasoner");
  EXPECT_EQ(body["reasoning_effort"], "max");
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(r.body.left(9), "{\"model\":") << "compact, keys in order";
  EXPECT_EQ(r.messages().size(), 2);
  EXPECT_EQ(r.messages()[0].first, "system");
  EXPECT_EQ(r.messages()[1],
            std::make_pair(QStringLiteral("user"), QStringLiteral("三个工位的线")));

  const Project& p = run->result()->project;
  EXPECT_EQ(p.name, "AI 线");
  ASSERT_EQ(p.actions.size(), 3);
  EXPECT_EQ(p.actions[2].layer, 2) << "lanes 0, 2, 4 renumbered";
  EXPECT_TRUE(run->result()->warnings.isEmpty());
  EXPECT_TRUE(p.arch.shapes.isEmpty()) << "a new chart without an architecture part";
  ASSERT_FALSE(run->progress.isEmpty());
  // The last report counts the whole answer in UTF-16 units, as QString::size() does, and not in
  // bytes.
  EXPECT_EQ(run->progress.last().contentChars, chartJson(3).size());
  EXPECT_EQ(run->progress.last().attempt, 0);
}

TEST_F(AiServiceTest, AStreamCutAtEveryByteArrivesWhole) {
  // CRLF and CR line ends, a comment, Chinese text cut inside its bytes, and no "[DONE]".
  const QString json = chartJson(1);
  // Division rounds down and the last event takes the rest: 100 characters would be sent as 33, 33
  // and 34.
  const qsizetype third = json.size() / 3;
  QByteArray body = ": hello\r\n";
  // The three events end in CRLF, in bare CR and in LF, so the cuts below also fall between a CR
  // and its LF, where one line end could be mistaken for two.
  body += ChatServer::event(json.left(third), QStringLiteral("推理")).replace("\n\n", "\r\n\r\n");
  body += ChatServer::event(json.mid(third, third)).replace("\n\n", "\r\r");
  body += ChatServer::event(json.mid(2 * third));
  // The cut runs from 1 to size - 1, so neither piece is ever empty. As no "[DONE]" is sent, the
  // end of the response itself has to complete the generation.
  for (qsizetype cut = 1; cut < body.size(); ++cut) {
    SCOPED_TRACE(cut);
    server.replies.push_back({200, "text/event-stream", {body.left(cut), body.mid(cut)}, false});
    const auto run = finished(start());
    ASSERT_NE(run->result(), nullptr) << run->error().toStdString();
    EXPECT_EQ(run->result()->project.actions[0].name, "动作1");
    ASSERT_FALSE(run->progress.isEmpty());
    // The 2 stands for the two characters of reasoning. A Chinese character split between pieces
    // must be joined before it is counted, or this number and the name above would come out wrong.
    EXPECT_EQ(run->progress.last(), (AiProgress{2, static_cast<int>(json.size()), 0}));
  }
  // And every byte on its own.
  QList<QByteArray> bytes;
  for (char c : body) bytes.append(QByteArray(1, c));
  server.replies.push_back({200, "text/event-stream", bytes, false});
  ASSERT_NE(finished(start())->result(), nullptr);
}

TEST_F(AiServiceTest, SkippedLinesAndAReplyWithProseAndAFence) {
  const QString reply =
      QStringLiteral("好的：\n```json\n") + chartJson(2) + QStringLiteral("\n```\n完毕");
  // The bad lines are broken JSON, an array, an empty value and an empty list of choices. No blank
  // line separates them from what follows; the event stream standard would join such data lines
  // into one event, so this passes only if each line is read by itself and a bad one is dropped
  // alone.
  QByteArray body =
      "event: message\nid: 1\n: comment\ndata: {oops\ndata: [3]\ndata:\n"
      "data: {\"choices\":[]}\nretry: 100\n";
  body += ChatServer::answer(reply, 25, false).pieces[0];
  server.replies.push_back({200, "text/event-stream", {body}, false});
  const auto run = finished(start());
  ASSERT_NE(run->result(), nullptr) << run->error().toStdString();
  EXPECT_EQ(run->result()->project.actions.size(), 2);
}

TEST_F(AiServiceTest, ThreeBadRepliesAreRepairedTwiceThenGiveUp) {
  // Changing digits show a shifted window where a run of one letter would not. The text also fails
  // as JSON for certain, since a number may not begin with 0 and go on with more digits.
  const QString long9000 = [] {
    QString s;
    for (int i = 0; s.size() < 9000; ++i) s += QString::number(i % 10);
    return s;
  }();
  // Three kinds of failure in turn: text that is not JSON, a chart without actions, and actions of
  // the wrong type. The last one also leaves out the "project" wrapper.
  server.replies.push_back(ChatServer::answer(long9000, 500));
  server.replies.push_back(ChatServer::answer(QStringLiteral("{\"project\":{\"actions\":[]}}")));
  server.replies.push_back(ChatServer::answer(QStringLiteral("{\"actions\": 7}")));
  const auto run = finished(start());
  ASSERT_EQ(server.requests.size(), 3);

  const auto second = server.requests[1].messages();
  ASSERT_EQ(second.size(), 4);
  EXPECT_EQ(second[2].first, "assistant");
  EXPECT_EQ(second[2].second, long9000.right(8000));
  EXPECT_EQ(second[3].first, "user");
  EXPECT_TRUE(second[3].second.startsWith(
      QStringLiteral("你上次的输出无法解析为合法的时序图：不是有效的 JSON")))
      << second[3].second.toStdString();
  // The third request still has four messages and quotes only the second reply; the long first one
  // is gone.
  const auto third = server.requests[2].messages();
  ASSERT_EQ(third.size(), 4);
  EXPECT_EQ(third[2].second, "{\"project\":{\"actions\":[]}}");
  EXPECT_TRUE(third[3].second.startsWith(
      QStringLiteral("你上次的输出无法解析为合法的时序图：没有任何动作\n")));

  EXPECT_TRUE(run->error().startsWith(QStringLiteral("模型输出无法解析为时序图：")));
  EXPECT_TRUE(run->error().contains(QStringLiteral("actions"))) << run->error().toStdString();
  QList<int> attempts;
  // Folds consecutive reports of one attempt into a single entry, so an attempt number that went
  // back would show up as an extra entry.
  for (const AiProgress& p : run->progress)
    if (attempts.isEmpty() || attempts.last() != p.attempt) attempts.append(p.attempt);
  EXPECT_EQ(attempts, QList<int>({0, 1, 2}));
}

TEST_F(AiServiceTest, ASecondAttemptThatDecodesSucceedsWithItsRepairs) {
  server.replies.push_back(ChatServer::answer(QStringLiteral("抱歉，我无法回答。")));
  QString repaired = chartJson(2);
  // In a chart of two actions only A2 is on lane 2, so the pattern changes that one duration and
  // leaves A1 alone.
  repaired.replace(QStringLiteral("\"durationAngle\":40,\"layer\":2"),
                   QStringLiteral("\"durationAngle\":0,\"layer\":2"));
  // Only the last action's empty list is followed by the end of the array, so the link goes to A2
  // alone. It comes from A9, which does not exist, and must be dropped.
  repaired.replace(QStringLiteral("\"deps\":[]}]"),
                   QStringLiteral("\"deps\":[{\"fromId\":\"A9\",\"toId\":\"A2\"}]}]"));
  server.replies.push_back(ChatServer::answer(repaired));
  const auto run = finished(start());
  ASSERT_NE(run->result(), nullptr) << run->error().toStdString();
  // The zero duration and the dead link are mended locally and reported as warnings; they do not
  // cost a third request.
  EXPECT_EQ(server.requests.size(), 2);
  EXPECT_EQ(run->result()->warnings, QStringList({"修正 1 处非法时长", "剔除 1 条无效依赖"}));
}

TEST_F(AiServiceTest, ErrorStatusesEmptyAnswersAndBrokenBytesEndAtOnce) {
  // The page is far longer than the 200 characters a message quotes and arrives in two pieces. Its
  // line breaks and indents check that white space is collapsed before the cut.
  QByteArray html =
      "<!DOCTYPE html>\n<html>\n  <head><title>401 Authorization Required</title>"
      "</head>\n  <body>\n";
  while (html.size() < 2000) html += "    <p>Authentication Fails, Your api key is invalid</p>\n";
  const QString collapsed = QString::fromUtf8(html).simplified();
  // None of these is worth a repair message: a status other than 200, an answer that is blank once
  // trimmed, and bytes that cannot be decoded end the generation on the first attempt, unlike text
  // that merely fails to parse.
  const struct {
    const char* what;
    ChatServer::Reply reply;
    QString message;
  } cases[] = {
      {"401 with a long HTML body",
       {401, "text/html", {html.left(700), html.mid(700)}, false},
       QStringLiteral("接口返回 401：") + collapsed.left(200) + QStringLiteral("…")},
      {"429 with a short JSON body",
       {429, "application/json", {"{\"error\":  \"busy\"}\n"}, false},
       QStringLiteral("接口返回 429：{\"error\": \"busy\"}")},
      {"an empty answer",
       {200, "text/event-stream", {ChatServer::event(" \n ") + ChatServer::doneEvent()}, false},
       QStringLiteral("模型返回为空")},
      {"only reasoning",
       {200, "text/event-stream", {ChatServer::event({}, QStringLiteral("想"))}, false},
       QStringLiteral("模型返回为空")},
      {"malformed UTF-8",
       {200,
        "text/event-stream",
        {"data: {\"choices\":[{\"delta\":{\"content\":\"\xFF\"}}]}\n"},
        false},
       QStringLiteral("响应格式错误：无效的 UTF-8 字节序列")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that the count below is that of this case alone.
    server.requests.clear();
    server.replies.push_back(c.reply);
    const auto run = finished(start());
    EXPECT_EQ(run->error(), c.message);
    EXPECT_EQ(server.requests.size(), 1) << "no second attempt";
  }
}

TEST_F(AiServiceTest, NothingIsSentWithoutAKeyOrAPromptOrToAnAddressThatIsNotSafe) {
  const struct {
    const char* what;
    QString key, prompt;
    std::optional<QUrl> base;
    QString message;
  } cases[] = {
      {"a key of spaces", "   ", "", std::nullopt, QStringLiteral("请先填写 DeepSeek API Key")},
      {"an empty prompt", "sk-1", " \n ", std::nullopt, QStringLiteral("请输入自然语言描述")},
      {"plain http elsewhere", "sk-1", "线", QUrl("http://example.invalid"),
       QStringLiteral("服务地址无效：只能通过 HTTPS 连接")},
      {"another scheme", "sk-1", "线", QUrl("ftp://127.0.0.1"),
       QStringLiteral("服务地址无效：只能通过 HTTPS 连接")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = start(c.prompt, std::nullopt, {c.key, "deepseek-chat", "high"}, c.base);
    EXPECT_FALSE(run->ended()) << "the answer comes from the event loop, after generate returned";
    finished(run);
    EXPECT_EQ(run->error(), c.message);
  }
  // Gives a connection that was wrongly opened the chance to be noticed before the count is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(server.connections, 0);
}

TEST_F(AiServiceTest, ModifyModeSendsTheWholeChartAndKeepsItsDiagramUnlessTheReplyHasOne) {
  Project current = Project::demo();
  ArchShape box;
  box.id = QStringLiteral("S1");
  box.text = QStringLiteral("PLC 柜");
  current.arch = current.arch.copyWith({.shapes = QList<ArchShape>{box}});

  // This reply has no "arch" key at all, which means that the diagram of the current chart is
  // carried over into the result.
  server.replies.push_back(ChatServer::answer(chartJson(2)));
  const auto kept = finished(start(QStringLiteral("加快下压"), current));
  ASSERT_NE(kept->result(), nullptr) << kept->error().toStdString();
  EXPECT_EQ(kept->result()->project.arch, current.arch);
  const auto sent = server.requests[0].messages();
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[1].second, AiClient::_userMessage(current, QStringLiteral("加快下压")));
  EXPECT_TRUE(sent[1].second.contains(QStringLiteral("PLC 柜")));

  // An "arch" key with an empty object is a diagram too, an empty one, and replaces the old one.
  // The presence of the key decides, not what it holds.
  server.replies.push_back(ChatServer::answer(chartJson(2, QStringLiteral(",\"arch\":{}"))));
  const auto replaced = finished(start(QStringLiteral("清掉架构图"), current));
  ASSERT_NE(replaced->result(), nullptr);
  EXPECT_TRUE(replaced->result()->project.arch.shapes.isEmpty()) << "the reply's own diagram";
}

// The idle limit counts from the last character of text: a line that adds some starts it again,
// a comment (or any line without text) does not.
TEST_F(AiServiceTest, AStallEndsAfter180SecondsWithoutTextAndOnlyTextRestartsTheCount) {
  // On the clock, text comes at 0 s and again at 179 s, which moves the limit to 359 s. At 358 s
  // come a comment and an event without text; at 358.999 s the run is still going, and one
  // millisecond later it ends. Had either line counted, it would have lasted until 538 s.
  server.replies.push_back(
      {200, "text/event-stream", {ChatServer::event(QStringLiteral("{\"a\""))}, true});
  const auto run = start();
  // The clock may move only after the client has read the text. Advanced earlier, the new count
  // would start at the wrong moment.
  ASSERT_TRUE(waitUntil([&] { return run->progress.size() == 1; }));
  clock.advance(179'000);
  server.writeMore(ChatServer::event(QStringLiteral(":1")));
  ASSERT_TRUE(waitUntil([&] { return run->progress.size() == 2; }));
  clock.advance(179'000);
  server.writeMore(": still thinking\n");
  server.writeMore("data: {\"choices\":[{\"delta\":{}}]}\n\n");
  // Lines without text cause no report to wait for, so this lets the event loop run for 50 ms of
  // real time to have them read.
  waitUntil([] { return false; }, 50);
  clock.advance(999);
  QCoreApplication::processEvents();
  EXPECT_FALSE(run->ended());
  clock.advance(1);
  finished(run);
  EXPECT_EQ(run->error(), QStringLiteral("响应超时（180 秒无数据），请检查网络后重试"));
  EXPECT_TRUE(waitUntil([&] { return server.closedByClient() == 1; }))
      << "the connection is closed at once";
}

// A server that never stops sending is cut off, whatever it sends: answer text, reasoning, one
// line without an end, or an error page. Each ends the generation with a format error or the
// status line at once, without waiting for the server to close.
TEST_F(AiServiceTest, AnAnswerThatDoesNotStopGrowingIsCutOff) {
  // 75 events of 60,000 characters make 4.5 million, so it is the total that passes the limit and
  // not a single line, which has a limit and a message of its own.
  const QString block(60'000, QChar('x'));
  QByteArray answer, reasoning;
  for (int i = 0; i < 75; ++i) {
    answer += ChatServer::event(block);
    reasoning += ChatServer::event(QString(), block);
  }
  const struct {
    const char* name;
    ChatServer::Reply reply;
    const char* says;
  } cases[] = {
      {"4.5 million characters of answer", {200, "text/event-stream", {answer}, true},
       "响应格式错误：回答超过"},
      {"4.5 million characters of reasoning", {200, "text/event-stream", {reasoning}, true},
       "响应格式错误：思考内容超过"},
      {"a line that never ends",
       {200, "text/event-stream", {"data: {\"choices\":[{\"delta\":{\"content\":\"" +
                                   QByteArray(3 * 1024 * 1024, 'x')},
        true},
       "响应格式错误：单行数据超过"},
      {"an error page of 3 MB", {500, "text/html", {"<html>" + QByteArray(3 << 20, 'e')}, true},
       "接口返回 500：<html>eeee"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.replies.push_back(c.reply);
    const auto run = finished(start());
    EXPECT_TRUE(run->error().startsWith(QString::fromUtf8(c.says))) << run->error().left(80).toStdString();
    // A status line of 9 characters, 200 of the page and the ellipsis make 210, so 220 holds for a
    // shortened page and fails for one quoted whole.
    EXPECT_LE(run->error().size(), 220);
    // The requests are not cleared between cases, so the expected total is the index of the case
    // plus one.
    EXPECT_EQ(server.requests.size(), &c - cases + 1) << "no second attempt";
  }
}

// Every chunk of an error page restarts the quiet-time count, so a page that trickles in has a
// total time of its own: 30 seconds after the status, the generation ends with what came.
TEST_F(AiServiceTest, AnErrorPageThatTricklesEndsAfterThirtySeconds) {
  server.replies.push_back({429, "text/plain", {"slow "}, true});
  const auto run = start();
  // An error page causes no progress reports. The test waits for the request and then 50 ms more,
  // so that the status has arrived and the 30 seconds have begun before the clock moves.
  ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
  waitUntil([] { return false; }, 50);
  // 29 steps of one second and then 999 ms reach 29.999 s, with a new piece in each step. The last
  // millisecond completes the 30 seconds although the page was never quiet for longer than about a
  // second.
  for (int second = 0; second < 29; ++second) {
    clock.advance(1000);
    server.writeMore("down ");
    waitUntil([] { return false; }, 5);
  }
  clock.advance(999);
  QCoreApplication::processEvents();
  EXPECT_FALSE(run->ended());
  clock.advance(1);
  finished(run);
  EXPECT_TRUE(run->error().startsWith("接口返回 429：slow down down")) << run->error().toStdString();
  EXPECT_TRUE(waitUntil([&] { return server.closedByClient() == 1; }));
}

TEST_F(AiServiceTest, ACancelMidStreamClosesTheConnectionAndEndsAsCancelled) {
  server.replies.push_back(
      {200, "text/event-stream", {ChatServer::event(QStringLiteral("{\"a\""))}, true});
  // This good reply is there for a client that would try again after the cancel; the count of one
  // request below shows that nobody fetched it.
  server.replies.push_back(ChatServer::answer(chartJson(1)));
  const auto run = start();
  ASSERT_TRUE(waitUntil([&] { return !run->progress.isEmpty(); }));
  run->token->cancel();
  EXPECT_FALSE(run->ended()) << "the answer still comes from the event loop";
  finished(run);
  EXPECT_EQ(run->error(), "已取消");
  EXPECT_TRUE(waitUntil([&] { return server.closedByClient() == 1; }));
  EXPECT_EQ(server.requests.size(), 1);
  // A timer that outlived the generation could still fire on it later, so the cancel has to remove
  // them all.
  EXPECT_TRUE(clock.live().empty()) << "no timer left running";

  // A token cancelled before the generation starts sends nothing.
  auto early = std::make_shared<Run>();
  // Calls generate directly because start() makes its own Run and begins at once, leaving no
  // moment to cancel first. The null progress callback is allowed.
  early->token->cancel();
  AiClient::generate(
      std::nullopt, early->token, nullptr, "线", {"sk", "deepseek-chat", "high"},
      [early](const AiOutcome& o) { early->outcome = o; }, AiEndpoint{server.url(), &clock});
  finished(early);
  EXPECT_EQ(early->error(), "已取消");
  EXPECT_EQ(server.requests.size(), 1);
}

// The server accepts the connection and then says nothing, so the TCP connection stands while TLS
// never completes. The 20 seconds must therefore cover the handshake as well as the connecting.
TEST(AiServiceConnect, AServerThatNeverCompletesTheHandshakeFailsAfter20Seconds) {
  ManualScheduler clock;
  ChatServer silent(ChatServer::Mode::silent);
  std::optional<AiOutcome> outcome;
  AiClient::generate(
      std::nullopt, std::make_shared<AiCancelToken>(), nullptr, "线",
      {"sk", "deepseek-chat", "high"}, [&](const AiOutcome& o) { outcome = o; },
      AiEndpoint{QUrl(QStringLiteral("https://127.0.0.1:%1").arg(silent.url().port())), &clock});
  // Once the connection is seen the limit is already running, so the two steps of the clock land
  // just before it and exactly on it.
  ASSERT_TRUE(waitUntil([&] { return silent.connections == 1; }));
  clock.advance(19'999);
  QCoreApplication::processEvents();
  EXPECT_FALSE(outcome);
  clock.advance(1);
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<AiException>(*outcome));
  EXPECT_EQ(std::get<AiException>(*outcome).message(),
            QStringLiteral("网络连接失败：20 秒内未能连接到服务"));
}

// The endpoint lists no trusted certificates here; the flood tests, which want their TLS server
// accepted, add its certificate to the endpoint.
TEST(AiServiceTls, ASelfSignedCertificateIsRefused) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  ManualScheduler clock;
  ChatServer tls(ChatServer::Mode::tls);
  // With a good reply waiting, a client that accepted the certificate would end with a chart and
  // fail the checks below.
  tls.replies.push_back(ChatServer::answer(chartJson(1)));
  std::optional<AiOutcome> outcome;
  AiClient::generate(
      std::nullopt, std::make_shared<AiCancelToken>(), nullptr, "线",
      {"sk-secret", "deepseek-chat", "high"}, [&](const AiOutcome& o) { outcome = o; },
      AiEndpoint{tls.url(), &clock});
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<AiException>(*outcome));
  const QString message = std::get<AiException>(*outcome).message();
  // Only the beginning is compared; the rest of the message is not fixed by this test, but it must
  // not contain the key.
  EXPECT_TRUE(message.startsWith(QStringLiteral("网络连接失败："))) << message.toStdString();
  EXPECT_FALSE(message.contains(QStringLiteral("sk-secret")));
  // Shows that the client did reach the server, so the failure comes from the handshake and not
  // from an address where nobody listens.
  EXPECT_GE(tls.connections, 1);
  EXPECT_TRUE(tls.requests.isEmpty()) << "nothing, the key least of all, went over it";
}

}  // namespace

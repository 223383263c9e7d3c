// The client's pure steps: JSON extraction from a reply, the repairs of a decoded chart, the brief
// error body, the conversation and the request body.
#include "ai/ai_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Each pair is a reply and the text expected from it. A fence goes along with its language tag,
// whether or not it is closed, then prose around the object is cut by taking everything from the
// first "{" to the last "}". Where no such span exists the text comes back as it is, so that the
// JSON parser is what reports the failure, and an empty fence gives an empty string.
TEST(AiExtractJson, FencesProseAndPlainObjects) {
  const struct {
    const char* raw;
    const char* json;
  } cases[] = {
      {"{\"a\":1}", "{\"a\":1}"},
      {"  \n```json\n{\"a\":1}\n```  \n", "{\"a\":1}"},
      {"```JSON5 {\"a\":{\"b\":2}}```", "{\"a\":{\"b\":2}}"},
      {"```\n{\"a\":1}\n", "{\"a\":1}"},  // no closing fence
      {"好的，这是结果：\n{\"a\":1}\n希望有帮助！", "{\"a\":1}"},
      {"```json\n说明 {\"a\":1} 结束\n```", "{\"a\":1}"},
      {"no braces at all", "no braces at all"},
      {"} before {", "} before {"},  // the first "{" lies after the last "}"
      {"```json\n```", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(AiClient::_extractJson(QString::fromUtf8(c.raw)), QString::fromUtf8(c.json));
  }
}

// Only the fields that the repairs look at are set; the name and the station keep their defaults.
Action action(const char* id, double start, double duration, qint64 layer,
              QList<Dependency> deps = {}) {
  Action a;
  a.id = QString::fromLatin1(id);
  a.startAngle = start;
  a.durationAngle = duration;
  a.layer = layer;
  a.deps = std::move(deps);
  return a;
}

// With the type and both numbers fixed, a link built again from the same two ids equals the first
// one, which lets a test rebuild the link it expects to survive.
Dependency link(const char* from, const char* to) {
  return Dependency{QString::fromLatin1(from), QString::fromLatin1(to), DepType::ss, 5, 0};
}

// Starts are held within 0 to 400 and durations within 720. A start that is not finite becomes 0,
// so the infinite one of A5 gives 0 and not the upper end of 400, while a duration of 0 or NaN
// becomes 5. Changed starts and renumbered lanes are not mentioned in the warnings; only durations
// and dropped links are counted there.
TEST(AiSanitize, AnglesLanesAndLinksAreRepairedAndCounted) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Project p;
  p.name = QStringLiteral("装配线");
  p.actions = QList<Action>{
      action("A1", -10, 0, 7, {link("A1", "A1"), link("ZZ", "A1")}),
      action("A2", 500, 800, 2, {link("A1", "A2"), link("A1", "NOPE")}),
      action("A3", nan, 60, 0, {link("A2", "A1")}),
      action("A4", 30, nan, 2),
      action("A5", inf, 720, 7),
  };
  const auto [q, warnings] = AiClient::_sanitize(p);
  // The loop below indexes five actions, so a wrong count has to stop the test here.
  ASSERT_EQ(q.actions.size(), 5);
  const struct {
    double start, duration;
    qint64 layer;
    int deps;
  } expected[] = {{0, 5, 2, 0}, {400, 720, 1, 1}, {0, 60, 0, 1}, {30, 5, 1, 0}, {0, 720, 2, 0}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // The comparison is exact, and a NaN that slipped through would fail it too, since NaN equals
    // nothing.
    EXPECT_EQ(q.actions[i].startAngle, expected[i].start);
    EXPECT_EQ(q.actions[i].durationAngle, expected[i].duration);
    EXPECT_EQ(q.actions[i].layer, expected[i].layer) << "lanes 0, 2 and 7 become 0, 1 and 2";
    EXPECT_EQ(q.actions[i].deps.size(), expected[i].deps);
  }
  EXPECT_EQ(q.actions[1].deps[0], link("A1", "A2")) << "a kept link is kept as it was";
  EXPECT_EQ(q.actions[2].deps[0], link("A2", "A1"))
      << "a link is tested for existing ids and a fromId of the action itself, nothing more";
  // 0, 800 and NaN durations; the self link, the link from ZZ and the one to NOPE.
  EXPECT_EQ(warnings, QStringList({"修正 3 处非法时长", "剔除 3 条无效依赖"}));
  EXPECT_EQ(q.name, p.name);
  EXPECT_EQ(q.actions[0].id, "A1");

  // Nothing to repair: no warnings; a start of exactly 400 and a duration of 720 stay.
  Project clean;
  // The shared lane 3 becomes lane 0 without a warning, and half a degree still counts as a valid
  // duration.
  clean.actions = QList<Action>{action("A1", 400, 720, 3), action("A2", 0, 0.5, 3)};
  const auto [c, none] = AiClient::_sanitize(clean);
  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(c.actions[0].startAngle, 400);
  EXPECT_EQ(c.actions[1].layer, 0);
}

// Both bad durations, one too short and one too long, are counted in a single line. With no link
// dropped, the line about links is left out and not given as a count of 0.
TEST(AiSanitize, TheTwoDurationsOfTheExampleGiveOneWarning) {
  Project p;
  p.actions = QList<Action>{action("A1", 0, 0, 0), action("A2", 10, 800, 0)};
  EXPECT_EQ(AiClient::_sanitize(p).second, QStringList{"修正 2 处非法时长"});
}

TEST(AiBrief, WhiteSpaceCollapsedAndLongBodiesCut) {
  EXPECT_EQ(AiClient::_brief(QStringLiteral("  <html>\n\t<body>  未授权 \r\n</body> ")),
            QStringLiteral("<html> <body> 未授权 </body>"));
  // The limit is inclusive: 200 characters pass without an ellipsis.
  const QString exact(200, QLatin1Char('x'));
  EXPECT_EQ(AiClient::_brief(exact), exact);
  // White space is collapsed before the cut. "a", two line feeds and 300 "y" first shrink to "a "
  // and 300 "y", and the first 200 characters of that hold 198 "y"; cutting first would have left
  // 197.
  const QString longer = QStringLiteral("a\n\n") + QString(300, QLatin1Char('y'));
  EXPECT_EQ(AiClient::_brief(longer), QStringLiteral("a ") + QString(198, QLatin1Char('y')) + "…");
  // Never half a character at the cut.
  const QString emoji = QString(199, QLatin1Char('z')) + QStringLiteral("😀😀");
  EXPECT_EQ(AiClient::_brief(emoji), QString(199, QLatin1Char('z')) + "…");
}

TEST(AiConversation, TheMessagesOfEachAttemptAndTheRequestBody) {
  // Attempt 0 has no earlier reply to repair, so the last two arguments must leave no trace in the
  // messages.
  const Json first = AiClient::_messages("做一条线", 0, "ignored", "ignored");
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0]["role"], "system");
  EXPECT_EQ(json::toQString(first[0]["content"].get<std::string>()), AiClient::systemPrompt());
  EXPECT_EQ(first[1], Json({{"role", "user"}, {"content", "做一条线"}}));

  // The 1000 "a" are exactly what the limit of 8000 must drop, so a single "a" in the result would
  // mean that the wrong end was kept.
  const QString raw = QString(1000, QLatin1Char('a')) + QString(8000, QLatin1Char('b'));
  const Json repair = AiClient::_messages("做一条线", 2, raw, "没有任何动作");
  // Even attempt 2 has four messages: only the latest failed reply is carried along, so the
  // conversation does not grow from one attempt to the next.
  ASSERT_EQ(repair.size(), 4u);
  EXPECT_EQ(repair[2]["role"], "assistant");
  EXPECT_EQ(repair[2]["content"].get<std::string>(), std::string(8000, 'b'))
      << "the last 8000 characters of a 9000-character reply";
  EXPECT_EQ(repair[3]["role"], "user");
  EXPECT_EQ(json::toQString(repair[3]["content"].get<std::string>()),
            QStringLiteral("你上次的输出无法解析为合法的时序图：没有任何动作\n"
                           "请修正后只输出完整的 JSON 本体（不要解释、不要 Markdown 代码块）。"));

  const Json body = AiClient::_requestBody(first, {"sk-1", "deepseek-reasoner", "max"});
  // The 35 characters run just into the second key. They pin the order in the encoded text, where
  // sorting by name would put "messages" before "model".
  EXPECT_EQ(json::encodeCompact(body).substr(0, 35), R"({"model":"deepseek-reasoner","messa)");
  std::vector<std::string> keys;
  for (const auto& [k, v] : body.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"model", "messages", "stream", "temperature",
                                            "response_format", "reasoning_effort"}));
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["temperature"], 0.2);
  EXPECT_EQ(body["response_format"], Json({{"type", "json_object"}}));
  EXPECT_EQ(body["reasoning_effort"], "max");
  EXPECT_EQ(json::encodeCompact(body).find("sk-1"), std::string::npos)
      << "the key goes in the header only";
}

TEST(AiConversation, TheSystemMessageAndTheModifyRequest) {
  const QString& system = AiClient::systemPrompt();
  EXPECT_TRUE(system.startsWith(QStringLiteral("你是工业节拍 / 相位角设计助手。")));
  EXPECT_TRUE(system.endsWith(QStringLiteral("且必须是单个可直接 JSON 解析的对象。\n")));
  // The line count is pinned, so an edit that adds or removes a line of the prompt has to change
  // this number too.
  EXPECT_EQ(system.count(QLatin1Char('\n')), 34);
  EXPECT_TRUE(system.contains(QStringLiteral("\n    \"stations\": [ { \"id\": \"ST1\"")));

  // Without a current project the message is the trimmed prompt and nothing else.
  EXPECT_EQ(AiClient::_userMessage(std::nullopt, " \n 三个工位 \t"), "三个工位");
  Project current = Project::demo();
  current.arch.gridSize = 40;
  const QString modify = AiClient::_userMessage(current, "  加一个动作 ");
  // The expected text is encoded by the same calls, so this test fixes the wording around the
  // document and leaves the document's own format to other code.
  const QString document = json::toQString(json::encodeCompact(current.toJson(true)));
  EXPECT_TRUE(document.contains("\"arch\":{")) << "the architecture part goes along";
  EXPECT_EQ(modify, QStringLiteral("现有工程 JSON：\n") + document +
                        QStringLiteral("\n\n修改要求：加一个动作\n\n请在现有工程基础上按要求修改"
                                       "（增删改动作 / 相位 / 依赖等），未涉及的部分保持原样，"
                                       "输出修改后的**完整** JSON。"));
}

// The ids are what the settings carry and what the request sends as "model", so they must match
// the service's names; the labels are display text.
TEST(AiModels, TheTwoOfferedModelsInOrder) {
  ASSERT_EQ(aiModelOptions().size(), 2);
  EXPECT_EQ(aiModelOptions()[0].id, "deepseek-chat");
  EXPECT_EQ(aiModelOptions()[0].label, "Flash · 快速");
  EXPECT_EQ(aiModelOptions()[1].id, "deepseek-reasoner");
  EXPECT_EQ(aiModelOptions()[1].label, "Pro · 深度推理");
  EXPECT_EQ(AiException("接口返回 401：x").toString(), "接口返回 401：x");
  EXPECT_EQ(AiEndpoint{}.baseUrl, QUrl("https://api.deepseek.com")) << "the service, over https";
  // Without a scheduler of its own an endpoint holds null; the tests of whole generations set one
  // to control the time.
  EXPECT_EQ(AiEndpoint{}.scheduler, nullptr);
}

}  // namespace

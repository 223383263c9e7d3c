// Reading the streamed answer: UTF-8 and line breaks cut at any chunk border, the event lines
// that count and those that are skipped, "[DONE]", malformed bytes and a cancelled token.
#include "ai/ai_stream.h"

#include <gtest/gtest.h>

#include "ai/ai_client.h"

namespace {

QByteArray utf8(const char* s) { return QByteArray(s); }

// Every way of cutting `bytes` into two chunks, and into single bytes, gives the same lines.
TEST(SseLineSplitter, LineBreaksOfEveryKindAcrossEveryChunkBorder) {
  const QString text = QStringLiteral("a\nb\r\nc\rd\r\r\ne\n\n工位\rlast");
  const QStringList expected = {"a", "b", "c", "d", "", "e", "", "工位", "last"};
  const auto run = [&](const QList<QStringView>& chunks) {
    SseLineSplitter s;
    QStringList out;
    for (QStringView c : chunks) out += s.feed(c);
    return out + s.finish();
  };
  for (qsizetype cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    const QStringView v(text);
    EXPECT_EQ(run({v.left(cut), v.mid(cut)}), expected);
  }
  QList<QStringView> single;
  for (qsizetype i = 0; i < text.size(); ++i) single.append(QStringView(text).mid(i, 1));
  EXPECT_EQ(run(single), expected);

  // A final break leaves no empty line behind, and a CR alone at the very end ends its line.
  SseLineSplitter s;
  EXPECT_EQ(s.feed(u"x\r"), QStringList{"x"});
  EXPECT_EQ(s.finish(), QStringList{});
  EXPECT_EQ(s.feed(u"\ny"), QStringList{""}) << "after finish a new text starts afresh";
}

TEST(Utf8ChunkDecoder, CharactersCutByChunkBordersAndMalformedBytes) {
  const QByteArray bytes = QStringLiteral("节拍 ok 😀 é").toUtf8();
  for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    Utf8ChunkDecoder d;
    QString out = d.feed(bytes.left(cut));
    out += d.feed(bytes.mid(cut));
    EXPECT_NO_THROW(d.finish());
    EXPECT_EQ(out, QStringLiteral("节拍 ok 😀 é"));
  }

  const struct {
    const char* what;
    QByteArray bytes;
  } bad[] = {
      {"a stray continuation byte", utf8("ab\x80")},
      {"an overlong form", utf8("\xC0\xAF")},
      {"a surrogate", utf8("\xED\xA0\x80")},
      {"beyond U+10FFFF", utf8("\xF4\x90\x80\x80")},
      {"a lead byte followed by ASCII", utf8("\xE8"
                                             "abc")},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    Utf8ChunkDecoder d;
    try {
      d.feed(b.bytes);
      d.finish();
      ADD_FAILURE() << "accepted";
    } catch (const AiException& e) {
      EXPECT_TRUE(e.message().startsWith("响应格式错误："));
    }
  }
  // A character still waiting for its rest when the body ends is malformed too.
  Utf8ChunkDecoder cut;
  EXPECT_EQ(cut.feed(QByteArray("ok\xE5\xB7", 4)), "ok");
  EXPECT_THROW(cut.finish(), AiException);
}

// A stream with everything a real one may carry, fed split at every byte offset.
TEST(AiEventStream, TheSameAnswerWhereverTheBodyIsCut) {
  const QByteArray body =
      ": keep-alive comment\r\n"
      "event: message\r\n"
      "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"想一想\"}}]}\r\n\r\n"
      "data: {not json\n"
      "data: [1,2]\n"
      "data:\n"
      "data: {\"choices\":[]}\n"
      "data: {\"choices\":[{\"delta\":{\"content\":\"{\\\"a\\\":\"}}]}\r"
      "id: 7\r"
      "data:{\"choices\":[{\"delta\":{\"content\":\"\xE5\xB7\xA5\xE4\xBD\x8D\"}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{\"content\":\"}\"}}]}\n"
      "data: [DONE]\n"
      "data: {\"choices\":[{\"delta\":{\"content\":\"after the end\"}}]}\n";
  for (qsizetype cut = 0; cut <= body.size(); ++cut) {
    SCOPED_TRACE(cut);
    QList<AiProgress> progress;
    AiEventStream stream(1, [&](const AiProgress& p) { progress.append(p); });
    bool done = stream.feed(body.left(cut));
    if (!done) done = stream.feed(body.mid(cut));
    EXPECT_TRUE(done);
    EXPECT_EQ(stream.content(), QStringLiteral("{\"a\":工位}"));
    EXPECT_EQ(stream.reasoning(), QStringLiteral("想一想"));
    const QList<AiProgress> expected = {{3, 0, 1}, {3, 5, 1}, {3, 7, 1}, {3, 8, 1}};
    EXPECT_EQ(progress, expected);
  }
}

// Malformed bytes after "[DONE]" belong to no answer: they used to fail the whole request when
// they came in the same chunk as the "[DONE]" line, and were ignored in a later one.
TEST(AiEventStream, MalformedBytesCountOnlyBeforeDoneWhereverTheBodyIsCut) {
  const QByteArray event = "data: {\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\n";
  const struct {
    const char* what;
    QByteArray body;
    bool accepted;
  } cases[] = {
      {"after [DONE]", event + "data: [DONE]\n\xFF\xFE", true},
      {"a cut character after [DONE]", event + "data: [DONE]\r\n\xE5\xB7", true},
      {"before [DONE]", event + "\xFF\ndata: [DONE]\n", false},
      {"on the [DONE] line itself", event + "data: [DONE]\xFF\n", false},
  };
  for (const auto& c : cases) {
    for (qsizetype cut = 0; cut <= c.body.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << c.what << ", cut at " << cut);
      AiEventStream stream(0, nullptr);
      try {
        bool done = stream.feed(c.body.left(cut));
        if (!done) done = stream.feed(c.body.mid(cut));
        if (!done) stream.finish();
        EXPECT_TRUE(c.accepted) << "malformed bytes accepted";
        EXPECT_TRUE(stream.done());
        EXPECT_EQ(stream.content(), "ok");
      } catch (const AiException& e) {
        EXPECT_FALSE(c.accepted) << qPrintable(e.message());
        EXPECT_TRUE(e.message().startsWith("响应格式错误："));
      }
    }
  }
}

TEST(AiEventStream, AStreamWithoutDoneEndsWithItsLastLineAndACancelStopsIt) {
  AiEventStream stream(0, nullptr);
  EXPECT_FALSE(
      stream.feed("data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n"
                  "data: {\"choices\":[{\"delta\":{\"content\":\"y\"}}]}"));
  EXPECT_EQ(stream.content(), "x");
  stream.finish();
  EXPECT_EQ(stream.content(), "xy") << "the unfinished last line counts at the end";
  EXPECT_FALSE(stream.done());

  // Content of the wrong kind is no text.
  AiEventStream odd(0, nullptr);
  odd.line(R"(data: {"choices":[{"delta":{"content":5,"reasoning_content":null}}]})");
  odd.line(R"(data: {"choices":"many"})");
  odd.line(R"(data: {"choices":[{"delta":"text"}]})");
  EXPECT_EQ(odd.content(), "");

  AiCancelToken token;
  AiEventStream cancelled(0, nullptr, &token);
  cancelled.line(R"(data: {"choices":[{"delta":{"content":"x"}}]})");
  token.cancel();
  try {
    cancelled.line("data: [DONE]");
    ADD_FAILURE() << "went on after the cancel";
  } catch (const AiException& e) {
    EXPECT_EQ(e.message(), "已取消");
  }
}

}  // namespace

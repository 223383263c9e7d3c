// The AI service's streamed body, as any bytes cut into chunks of any size: the line splitter
// gives the lines of the whole text wherever the chunk borders fall, and the event reader gives
// the same answer, reasoning, progress and outcome for every cutting of the same body. Read with
// small limits, the answer, the reasoning and an unfinished line never grow past theirs: a body
// that would take them further ends with the format error that says so.
#include <QList>
#include <optional>

#include "ai/ai_client.h"
#include "ai/ai_stream.h"
#include "fuzz_support.h"

namespace {

// Chunk lengths from a small generator seeded by the input's first byte: 1 up to 64 bytes.
class Cuts {
 public:
  explicit Cuts(uint8_t seed) : state_(seed * 2654435761u + 1), limit_(1 + seed % 64) {}
  qsizetype next() {
    state_ = state_ * 1103515245u + 12345u;
    return 1 + static_cast<qsizetype>((state_ >> 16) % limit_);
  }

 private:
  uint32_t state_;
  uint32_t limit_;
};

// Lines as the event stream defines them, read from the whole text in one go.
QStringList referenceLines(const QString& text) {
  QStringList lines;
  QString line;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lines.append(line);
      line.clear();
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
    } else {
      line.append(c);
    }
  }
  if (!line.isEmpty()) lines.append(line);
  return lines;
}

void checkSplitter(const QString& text, uint8_t seed) {
  SseLineSplitter splitter;
  QStringList lines;
  Cuts cuts(seed);
  for (qsizetype at = 0; at < text.size();) {
    const qsizetype n = std::min(cuts.next(), text.size() - at);
    lines += splitter.feed(QStringView(text).mid(at, n));
    at += n;
  }
  lines += splitter.finish();
  fuzz::require(lines == referenceLines(text), "the lines do not depend on the chunk borders",
                text);
}

struct Outcome {
  std::optional<QString> error;
  QString content;
  QString reasoning;
  bool done = false;
  QList<AiProgress> progress;
  bool operator==(const Outcome&) const = default;
};

// Limits small enough for the fuzzer's inputs to reach.
constexpr AiStreamLimits kSmall{.answerChars = 48, .reasoningChars = 32, .lineChars = 96};

// Reads the body as the client does: chunk after chunk until "[DONE]", then the end of the body.
Outcome read(const QByteArray& body, std::optional<uint8_t> seed, AiStreamLimits limits = {}) {
  Outcome out;
  AiEventStream stream(
      1, [&out](const AiProgress& p) { out.progress.append(p); }, nullptr, limits);
  try {
    bool done = false;
    if (!seed) {
      done = stream.feed(body);
    } else {
      Cuts cuts(*seed);
      for (qsizetype at = 0; at < body.size() && !done;) {
        const qsizetype n = std::min(cuts.next(), body.size() - at);
        done = stream.feed(body.mid(at, n));
        at += n;
      }
    }
    if (!done) stream.finish();
  } catch (const AiException& e) {
    out.error = e.message();
  }
  out.content = stream.content();
  out.reasoning = stream.reasoning();
  out.done = stream.done();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t seed = data[0];
  const QByteArray body = fuzz::bytes(data + 1, size - 1);

  checkSplitter(QString::fromUtf8(body), seed);

  const Outcome whole = read(body, std::nullopt);
  const Outcome cut = read(body, seed);
  // After a failure the partial answer is dropped, so only the failure itself must agree.
  fuzz::require(
      cut.error == whole.error && (whole.error || cut == whole),
      "the answer does not depend on the chunk borders",
      QStringLiteral("whole: %1 / %2\ncut: %3 / %4")
          .arg(whole.error.value_or("-"), whole.content, cut.error.value_or("-"), cut.content));
  // The same body read with small limits: nothing grows past them, and the reading ends with a
  // format error exactly when the unlimited reading went past one of them.
  const Outcome small = read(body, seed, kSmall);
  fuzz::require(small.content.size() <= kSmall.answerChars, "the answer stays within its limit");
  fuzz::require(small.reasoning.size() <= kSmall.reasoningChars,
                "the reasoning stays within its limit");
  for (const AiProgress& p : small.progress) {
    fuzz::require(p.contentChars <= kSmall.answerChars && p.reasoningChars <= kSmall.reasoningChars,
                  "progress never counts past a limit");
  }
  const bool pastLimit = small.error && small.error->startsWith(QStringLiteral("响应格式错误：")) &&
                         !small.error->contains(QStringLiteral("UTF-8"));
  if (!whole.error) {
    const bool tooMuch = whole.content.size() > kSmall.answerChars ||
                         whole.reasoning.size() > kSmall.reasoningChars;
    fuzz::require(!tooMuch || pastLimit, "an answer past its limit ends with the error",
                  small.error.value_or("-"));
    fuzz::require(pastLimit || small == whole, "within the limits nothing changes",
                  small.error.value_or("-"));
  }
  for (qsizetype i = 0; i < whole.progress.size(); ++i) {
    const AiProgress& p = whole.progress[i];
    fuzz::require(p.attempt == 1, "progress names the attempt");
    fuzz::require(i == 0 || (p.contentChars >= whole.progress[i - 1].contentChars &&
                             p.reasoningChars >= whole.progress[i - 1].reasoningChars),
                  "progress only grows");
  }
  return 0;
}

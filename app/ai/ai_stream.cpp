// The streamed answer's decoder, line splitter and event reader, see ai_stream.h.
#include "ai/ai_stream.h"

#include <QStringDecoder>
#include <string>

#include "ai/ai_client.h"
#include "util/json_io.h"

namespace {

const QString kCancelled = QStringLiteral("已取消");

// The length of the UTF-8 sequence a lead byte starts; 0 for a byte that cannot start one.
int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

[[noreturn]] void malformed() {
  throw AiException(QStringLiteral("响应格式错误：无效的 UTF-8 字节序列"));
}

}  // namespace

// --- Utf8ChunkDecoder --------------------------------------------------------------------------

namespace {

// The length of the longest start of `bytes` made of whole, well-formed UTF-8 sequences.
qsizetype wellFormedPrefix(QByteArrayView bytes) {
  qsizetype i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int length = sequenceLength(lead);
    if (length == 0 || i + length > bytes.size()) return i;
    // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    for (int k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return i;
    }
    i += length;
  }
  return i;
}

}  // namespace

QString Utf8ChunkDecoder::feed(const QByteArray& bytes) {
  bool bad = false;
  QString text = feed(bytes, &bad);
  if (bad) malformed();
  return text;
}

QString Utf8ChunkDecoder::feed(const QByteArray& bytes, bool* malformed) {
  *malformed = false;
  pending_.append(bytes);
  // Everything up to the start of a sequence that is still missing bytes is decoded now.
  qsizetype cut = pending_.size();
  for (qsizetype back = 1; back <= 3 && back <= pending_.size(); ++back) {
    const auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const int length = sequenceLength(byte);
    if (length > back) cut = pending_.size() - back;
    break;
  }
  if (cut == 0) return {};
  const qsizetype good = wellFormedPrefix(QByteArrayView(pending_.constData(), cut));
  // Stateless, and an initial byte-order mark kept as a character: every chunk decodes alike.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(QByteArrayView(pending_.constData(), good));
  if (good < cut || decoder.hasError()) {
    *malformed = true;
    pending_.clear();
    return text;
  }
  pending_.remove(0, cut);
  return text;
}

void Utf8ChunkDecoder::finish() {
  if (!pending_.isEmpty()) malformed();
}

// --- SseLineSplitter ---------------------------------------------------------------------------

QStringList SseLineSplitter::feed(QStringView text) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\n')) {
      if (afterCr_) {
        afterCr_ = false;  // the second half of a CRLF
        start = i + 1;
        continue;
      }
    } else if (c != QLatin1Char('\r')) {
      afterCr_ = false;
      continue;
    }
    line_.append(text.mid(start, i - start));
    if (maxLine_ >= 0 && line_.size() > maxLine_) tooLong();
    lines.append(std::exchange(line_, QString()));
    afterCr_ = c == QLatin1Char('\r');
    start = i + 1;
  }
  line_.append(text.mid(start));
  if (maxLine_ >= 0 && line_.size() > maxLine_) tooLong();
  return lines;
}

void SseLineSplitter::tooLong() {
  line_.clear();
  throw AiException(
      QStringLiteral("响应格式错误：单行数据超过 %1 字，已停止接收").arg(maxLine_));
}

QStringList SseLineSplitter::finish() {
  afterCr_ = false;
  if (line_.isEmpty()) return {};
  return {std::exchange(line_, QString())};
}

// --- AiEventStream -----------------------------------------------------------------------------

AiEventStream::AiEventStream(int attempt, ProgressFn onProgress, const AiCancelToken* token,
                             AiStreamLimits limits)
    : attempt_(attempt),
      onProgress_(std::move(onProgress)),
      token_(token),
      limits_(limits),
      splitter_(limits.lineChars) {}

bool AiEventStream::feed(const QByteArray& bytes) {
  if (done_) return true;
  // The lines before malformed bytes still count: when they hold "[DONE]", the answer is complete
  // and the bytes after it are never looked at, however the body was cut into chunks.
  bool bad = false;
  const QString text = decoder_.feed(bytes, &bad);
  for (const QString& l : splitter_.feed(text)) {
    if (line(l)) return true;
  }
  if (bad) malformed();
  return false;
}

void AiEventStream::finish() {
  if (done_) return;
  decoder_.finish();
  for (const QString& l : splitter_.finish()) {
    if (line(l)) return;
  }
}

bool AiEventStream::line(const QString& text) {
  if (done_) return true;
  ++lines_;
  if (token_ && token_->cancelled) throw AiException(kCancelled);
  if (!text.startsWith(QLatin1String("data:"))) return false;
  const QString payload = text.mid(5).trimmed();
  if (payload.isEmpty()) return false;
  if (payload == QLatin1String("[DONE]")) {
    done_ = true;
    return true;
  }
  // Anything that is not an event of the expected shape is skipped, never a failure: keep-alive
  // lines, events of other kinds and cut-off JSON all occur on real streams.
  Json event;
  try {
    event = json::parse(payload);
  } catch (const AppError&) {
    return false;
  }
  if (!event.is_object()) return false;
  const auto choices = event.find("choices");
  if (choices == event.end() || !choices->is_array() || choices->empty()) return false;
  const Json& first = (*choices)[0];
  if (!first.is_object()) return false;
  const auto delta = first.find("delta");
  if (delta == first.end() || !delta->is_object()) return false;
  const auto textOf = [&](const char* key) {
    const auto it = delta->find(key);
    return it != delta->end() && it->is_string() ? json::toQString(it->get<std::string>())
                                                 : QString();
  };
  const QString content = textOf("content");
  const QString reasoning = textOf("reasoning_content");
  if (content_.size() + content.size() > limits_.answerChars) {
    throw AiException(
        QStringLiteral("响应格式错误：回答超过 %1 字，已停止接收").arg(limits_.answerChars));
  }
  if (reasoning_.size() + reasoning.size() > limits_.reasoningChars) {
    throw AiException(
        QStringLiteral("响应格式错误：思考内容超过 %1 字，已停止接收").arg(limits_.reasoningChars));
  }
  content_ += content;
  reasoning_ += reasoning;
  if ((!content.isEmpty() || !reasoning.isEmpty()) && onProgress_) {
    onProgress_(AiProgress{static_cast<int>(reasoning_.size()), static_cast<int>(content_.size()),
                           attempt_});
  }
  return false;
}

// Reading the service's streamed answer as it arrives: UTF-8 bytes in chunks of any size, lines
// ended by LF, CR or CRLF, and the server-sent "data:" events that carry the answer text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

struct AiCancelToken;
struct AiProgress;

// Decodes UTF-8 that arrives in pieces: a character cut by a chunk border waits for the rest.
// Malformed bytes (and, at the end, a cut character that never got its rest) throw AiException.
class Utf8ChunkDecoder {
 public:
  QString feed(const QByteArray& bytes);
  // The same, except that malformed bytes end the text before them and set `*malformed` instead
  // of throwing; nothing is decoded after them.
  QString feed(const QByteArray& bytes, bool* malformed);
  // The end of the input: throws when a character is still waiting for its rest.
  void finish();

 private:
  QByteArray pending_;
};

// How much of a streamed answer is kept, in UTF-16 code units: a chart's JSON is some tens of
// kilobytes, so what goes far beyond is no answer but a server that does not stop.
struct AiStreamLimits {
  qsizetype answerChars = 4 * 1024 * 1024;
  qsizetype reasoningChars = 4 * 1024 * 1024;
  qsizetype lineChars = 1024 * 1024;  // one line that has not ended yet
};

// Splits text into lines the way the event stream's readers do: LF, CR and CRLF each end a line,
// also when the CR and the LF arrive in different chunks. The line breaks are not kept.
class SseLineSplitter {
 public:
  // `maxLine` bounds a line still waiting for its end; below 0: no bound.
  explicit SseLineSplitter(qsizetype maxLine = -1) : maxLine_(maxLine) {}
  // The lines this chunk completes. Throws AiException when a line grows past maxLine.
  QStringList feed(QStringView text);
  // The end of the text: the unfinished last line, when it is not empty.
  QStringList finish();

 private:
  [[noreturn]] void tooLong();

  QString line_;
  bool afterCr_ = false;  // the last character was a CR, so an LF right after it ends nothing
  qsizetype maxLine_;
};

// The answer of one request, built from the response body: every "data:" line holding a JSON
// object with choices[0].delta adds its "content" to the answer and its "reasoning_content" to
// the reasoning; "[DONE]" ends the stream; every other line is skipped. Progress is reported
// after each line that added text.
class AiEventStream {
 public:
  using ProgressFn = std::function<void(const AiProgress&)>;

  // `token` may be null; a cancelled token makes the next line throw "已取消".
  AiEventStream(int attempt, ProgressFn onProgress, const AiCancelToken* token = nullptr,
                AiStreamLimits limits = {});

  // A chunk of the body as it arrived. Returns true once "[DONE]" has been read; what follows it
  // is never looked at. Throws AiException for malformed UTF-8, a cancelled token, or an answer,
  // reasoning or unfinished line past its limit ("响应格式错误：" and which one).
  bool feed(const QByteArray& bytes);
  // The body has ended without "[DONE]": its unfinished last line counts too.
  void finish();
  // One line without its line break; true when it is "[DONE]".
  bool line(const QString& line);

  bool done() const { return done_; }
  const QString& content() const { return content_; }
  const QString& reasoning() const { return reasoning_; }
  // Lines seen so far, "[DONE]" included.
  qint64 lines() const { return lines_; }

 private:
  int attempt_;
  ProgressFn onProgress_;
  const AiCancelToken* token_;
  AiStreamLimits limits_;
  Utf8ChunkDecoder decoder_;
  SseLineSplitter splitter_;
  QString content_;
  QString reasoning_;
  qint64 lines_ = 0;
  bool done_ = false;
};

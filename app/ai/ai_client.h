// AiClient: turns a description of a machine process into a timing chart, or changes the open
// one, through the chat-completions service: the conversation, the streamed answer, up to three
// attempts with repair requests, and the extraction and repair of the JSON document.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "model/models.h"
#include "util/app_error.h"
#include "util/json_io.h"

class Scheduler;

struct AiSettings {
  QString apiKey;           // the user's key; only ever sent in the request header
  QString model;            // an AiModelOption id, sent as "model"
  QString reasoningEffort;  // "high" or "max", sent as "reasoning_effort"
};

struct AiModelOption {
  QString id;
  QString label;
};

// "deepseek-chat" ("Flash · 快速") and "deepseek-reasoner" ("Pro · 深度推理"), in this order.
const QList<AiModelOption>& aiModelOptions();

struct AiProgress {
  int reasoningChars = 0;  // reasoning text received so far in this attempt
  int contentChars = 0;    // answer text received so far in this attempt
  int attempt = 0;         // 0 to 2
  bool operator==(const AiProgress&) const = default;
};

struct AiResult {
  Project project;
  QStringList warnings;  // what _sanitize repaired
};

// Every failure of a generation. Its text is the message alone.
class AiException : public AppError {
 public:
  explicit AiException(const QString& message) : AppError(message) {}
  QString toString() const { return message(); }
};

// Made by the caller for one generation. cancel() marks it and runs onCancel, which the client
// sets at the start of each attempt to close that attempt's connection at once.
struct AiCancelToken {
  bool cancelled = false;
  std::function<void()> onCancel;

  void cancel() {
    cancelled = true;
    if (onCancel) {
      const std::function<void()> run = onCancel;  // the action may clear itself
      run();
    }
  }
};

// The chat-completions service the program talks to: the build setting VELQUOR_AI_SERVICE,
// "https://api.deepseek.com" unless a build names another.
QUrl aiServiceUrl();

// Where the requests go and which clock times them. The program always uses the defaults; the
// tests point the client at a server of their own on the loopback address.
struct AiEndpoint {
  // The service; https always, except plain http to a loopback address.
  QUrl baseUrl = aiServiceUrl();
  Scheduler* scheduler = nullptr;  // systemScheduler() when none
  // Trusted besides the system's certificates: a test server's own.
  QList<QSslCertificate> trustedCertificates;
};

using AiOutcome = std::variant<AiResult, AiException>;

class AiClient {
 public:
  AiClient() = delete;

  static constexpr std::chrono::milliseconds kConnectLimit{20'000};
  // How long a stream may go without adding a character of answer or reasoning: lines that carry
  // none (comments, empty events) keep nothing alive.
  static constexpr std::chrono::milliseconds kIdleLimit{180'000};
  // An error answer is shown in a line of 200 characters: no more than this much of its body is
  // read, and no longer than this, however slowly it trickles in.
  static constexpr qsizetype kErrorBodyLimit = 64 * 1024;
  static constexpr std::chrono::milliseconds kErrorBodyTime{30'000};
  static constexpr int kAttempts = 3;
  // The tail of a reply that is sent back with the repair request.
  static constexpr qsizetype kRepairReplyChars = 8000;

  // Starts a generation: `current` is the chart to change, or nothing for a new one. `done` is
  // called exactly once, from the event loop and never before generate has returned, with the
  // result or the failure; a cancel that comes before that always ends it as "已取消".
  // onProgress is called during the streams.
  static void generate(const std::optional<Project>& current, std::shared_ptr<AiCancelToken> token,
                       std::function<void(const AiProgress&)> onProgress, const QString& prompt,
                       const AiSettings& settings, std::function<void(const AiOutcome&)> done,
                       const AiEndpoint& endpoint = {});

  // The fixed system message describing the document's JSON.
  static const QString& systemPrompt();
  // The user message: the trimmed prompt, or with a chart to change, that chart's whole JSON
  // (the architecture part included, compact) and the request. Throws AiException when the
  // chart cannot be written.
  static QString _userMessage(const std::optional<Project>& current, const QString& prompt);
  // The conversation of an attempt: system and user message, and from attempt 1 on the last
  // reply (its last 8000 characters) and the request to repair it.
  static Json _messages(const QString& userMessage, int attempt, const QString& previousRaw,
                        const QString& previousDetail);
  // The request body, keys in the order the service documents them.
  static Json _requestBody(const Json& messages, const AiSettings& settings);

  // The JSON object in a reply: without a Markdown fence, from the first "{" to the last "}".
  static QString _extractJson(const QString& raw);
  // Repairs a decoded chart: start angles into 0..400, durations into (0, 720], links to missing
  // actions or to the action itself dropped, lanes renumbered 0, 1, 2, ... in their order. The
  // second value lists the repairs the user is told about.
  static std::pair<Project, QStringList> _sanitize(const Project& project);
  // One reply read into a chart: the JSON object extracted, decoded and repaired. Asked to
  // change `current`, a reply without an architecture part keeps current's. Throws AppError
  // (a syntax error, a reply that is no object, a value of the wrong type, "没有任何动作").
  static AiResult _decodeReply(const QString& raw, const std::optional<Project>& current);
  // An error body on one line: white space runs collapsed, trimmed, at most 200 characters
  // followed by "…".
  static QString _brief(const QString& body);
};

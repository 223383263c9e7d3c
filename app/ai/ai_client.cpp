// The chat-completions client, see ai_client.h.
#include "ai/ai_client.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <cmath>

#include "ai/ai_stream.h"
#include "net/http_exchange.h"
#include "state/scheduler.h"

namespace {

const QString kCancelled = QStringLiteral("已取消");

using ProgressFn = std::function<void(const AiProgress&)>;

// Where a request may go: the service over https, or a server of our own on this machine.
bool allowedBase(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  QHostAddress address;
  return scheme == QLatin1String("http") && address.setAddress(url.host()) && address.isLoopback();
}

QUrl completionsUrl(const QUrl& base) {
  QUrl url = base;
  QString path = base.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  url.setPath(path + QStringLiteral("/chat/completions"));
  return url;
}

// One request and its streamed answer. It ends exactly once: with the answer text, or with an
// AiException; its connection is closed then, whichever way it ends, and the object goes away.
// It belongs to the application, so that a request still being taken down when the program ends
// is deleted with it instead of outliving the event loop.
//
// What the server sends is read a slice at a time, each slice taken apart before the next is read
// (HttpExchange), so the UI thread is never held long by one arrival and nothing waits unread in a
// buffer of its own: the answer, the reasoning, one unfinished line and one slice are all there is.
class StreamAttempt : public QObject {
 public:
  using Done = std::function<void(const std::variant<QString, AiException>&)>;

  StreamAttempt(int attempt, std::shared_ptr<AiCancelToken> token, const Json& messages,
                ProgressFn onProgress, const AiSettings& settings, const AiEndpoint& endpoint,
                Done done)
      : QObject(QCoreApplication::instance()),
        token_(std::move(token)),
        scheduler_(endpoint.scheduler ? *endpoint.scheduler : systemScheduler()),
        stream_(attempt, std::move(onProgress), token_.get()),
        done_(std::move(done)) {
    request_.method = "POST";
    request_.url = completionsUrl(endpoint.baseUrl);
    request_.headers = {{"content-type", "application/json"},
                        {"authorization", "Bearer " + settings.apiKey.toUtf8()},
                        // The bytes of the stream as they are: nothing to unpack before reading.
                        {"accept-encoding", "identity"},
                        {"user-agent", "Velquor"}};
    request_.body = QByteArray::fromStdString(
        json::encodeCompact(AiClient::_requestBody(messages, settings)));
    // A redirect is the service's answer, not a place to resend the key to.
    request_.maxRedirects = 0;
    request_.trustedCertificates = endpoint.trustedCertificates;
  }

  void start() {
    HttpExchange::Handlers handlers;
    handlers.connected = [this] { connected(); };
    handlers.head = [this](const HttpHead& head) { headArrived(head); };
    handlers.body = [this](QByteArrayView bytes) { bodyArrived(bytes); };
    handlers.end = [this] { bodyEnded(); };
    handlers.failed = [this](const HttpFailure& failure) { failed(failure); };
    exchange_ = new HttpExchange(std::move(request_), std::move(handlers), this);
    token_->onCancel = [self = QPointer<StreamAttempt>(this)] {
      if (self) self->end(AiException(kCancelled));
    };
    connectTimer_ = scheduler_.after(AiClient::kConnectLimit, [this] {
      end(AiException(QStringLiteral("网络连接失败：%1 秒内未能连接到服务")
                          .arg(AiClient::kConnectLimit.count() / 1000)));
    });
    exchange_->start();
  }

 private:
  void connected() {
    connectTimer_.reset();
    restartIdle();
  }

  void restartIdle() {
    idleTimer_ = scheduler_.after(AiClient::kIdleLimit, [this] {
      end(AiException(QStringLiteral("响应超时（180 秒无数据），请检查网络后重试")));
    });
  }

  void headArrived(const HttpHead& head) {
    status_ = head.status;
    // An error answer has a total time for its body, however it trickles in.
    if (status_ != 200) {
      errorTimer_ = scheduler_.after(AiClient::kErrorBodyTime, [this] { errorAnswer(false); });
    }
  }

  void bodyArrived(QByteArrayView bytes) {
    if (status_ != 200) {
      errorBody_.append(bytes.first(std::min(bytes.size(), AiClient::kErrorBodyLimit - errorBody_.size())));
      if (errorBody_.size() >= AiClient::kErrorBodyLimit) errorAnswer(false);
      return;
    }
    try {
      const qsizetype before = stream_.content().size() + stream_.reasoning().size();
      const bool done = stream_.feed(QByteArray::fromRawData(bytes.data(), bytes.size()));
      // Only text keeps a stream alive: a server that sends nothing but comments or empty events
      // ends at the idle limit like one that sends nothing at all.
      if (stream_.content().size() + stream_.reasoning().size() != before) restartIdle();
      if (done) answer();
    } catch (const AiException& e) {
      end(e);
    }
  }

  void bodyEnded() {
    if (status_ != 200) {
      errorAnswer(errorBody_.size() < AiClient::kErrorBodyLimit);
      return;
    }
    try {
      stream_.finish();
      answer();
    } catch (const AiException& e) {
      end(e);
    }
  }

  void failed(const HttpFailure& failure) {
    if (token_->cancelled) return end(AiException(kCancelled));
    // An error page cut off still says what the service answered.
    if (failure.kind == HttpFailure::Kind::truncated && status_ != 0 && status_ != 200)
      return errorAnswer(false);
    const bool protocol = failure.kind == HttpFailure::Kind::protocol;
    end(AiException((protocol ? QStringLiteral("HTTP 错误：") : QStringLiteral("网络连接失败：")) +
                    failure.text));
  }

  // The answer to a status other than 200, from its body as far as it was read. A body that was
  // cut (at its limit or its time) may end inside a character, which is dropped.
  void errorAnswer(bool whole) {
    if (ended_) return;
    try {
      Utf8ChunkDecoder decoder;
      const QString body = decoder.feed(errorBody_);
      if (whole) decoder.finish();
      end(AiException(QStringLiteral("接口返回 ") + QString::number(status_) +
                      QStringLiteral("：") + AiClient::_brief(body)));
    } catch (const AiException& e) {
      end(e);
    }
  }

  // The stream has ended, by "[DONE]" or by its end.
  void answer() {
    if (token_->cancelled) {
      end(AiException(kCancelled));
    } else if (stream_.content().trimmed().isEmpty()) {
      end(AiException(QStringLiteral("模型返回为空")));
    } else {
      end(stream_.content());
    }
  }

  void end(const std::variant<QString, AiException>& outcome) {
    if (ended_) return;
    ended_ = true;
    connectTimer_.reset();
    idleTimer_.reset();
    errorTimer_.reset();
    token_->onCancel = nullptr;
    if (exchange_) exchange_->abort();  // closes the connection at once, whatever state it is in
    Done done = std::move(done_);
    deleteLater();
    if (done) done(outcome);
  }

  std::shared_ptr<AiCancelToken> token_;
  Scheduler& scheduler_;
  HttpRequest request_;
  AiEventStream stream_;
  Done done_;
  HttpExchange* exchange_ = nullptr;
  std::unique_ptr<TimerHandle> connectTimer_;
  std::unique_ptr<TimerHandle> idleTimer_;
  std::unique_ptr<TimerHandle> errorTimer_;
  int status_ = 0;
  QByteArray errorBody_;
  bool ended_ = false;
};

// Whether a decoded reply has an architecture part of its own.
bool carriesArch(const Json& reply) {
  const auto nested = reply.find("project");
  const Json& o = nested != reply.end() && nested->is_object() ? *nested : reply;
  const auto arch = o.find("arch");
  return arch != o.end() && !arch->is_null();
}

// One generation: the checks, then attempt after attempt until one reply decodes.
class Generation : public QObject {
 public:
  Generation(const std::optional<Project>& current, std::shared_ptr<AiCancelToken> token,
             ProgressFn onProgress, const QString& prompt, const AiSettings& settings,
             std::function<void(const AiOutcome&)> done, const AiEndpoint& endpoint)
      : QObject(QCoreApplication::instance()),
        current_(current),
        token_(std::move(token)),
        onProgress_(std::move(onProgress)),
        prompt_(prompt),
        settings_(settings),
        endpoint_(endpoint),
        done_(std::move(done)) {}

  void start() {
    settings_.apiKey = settings_.apiKey.trimmed();
    if (settings_.apiKey.isEmpty())
      return finish(AiException(QStringLiteral("请先填写 DeepSeek API Key")));
    if (prompt_.trimmed().isEmpty())
      return finish(AiException(QStringLiteral("请输入自然语言描述")));
    if (!allowedBase(endpoint_.baseUrl))
      return finish(AiException(QStringLiteral("服务地址无效：只能通过 HTTPS 连接")));
    try {
      user_ = AiClient::_userMessage(current_, prompt_);
    } catch (const AiException& e) {
      return finish(e);
    }
    runAttempt(0);
  }

 private:
  void runAttempt(int attempt) {
    if (token_->cancelled) return finish(AiException(kCancelled));
    const Json messages = AiClient::_messages(user_, attempt, previousRaw_, previousDetail_);
    auto* request =
        new StreamAttempt(attempt, token_, messages, onProgress_, settings_, endpoint_,
                          [this, attempt](const std::variant<QString, AiException>& outcome) {
                            attemptEnded(attempt, outcome);
                          });
    request->start();
  }

  void attemptEnded(int attempt, const std::variant<QString, AiException>& outcome) {
    if (const auto* failure = std::get_if<AiException>(&outcome)) return finish(*failure);
    const QString& raw = std::get<QString>(outcome);
    previousRaw_ = raw;
    QString detail;
    try {
      return finish(decode(raw));
    } catch (const AppError& e) {
      detail = e.message();
    } catch (const std::exception& e) {
      detail = QString::fromUtf8(e.what());
    }
    if (attempt + 1 >= AiClient::kAttempts)
      return finish(AiException(QStringLiteral("模型输出无法解析为时序图：") + detail));
    previousDetail_ = detail;
    runAttempt(attempt + 1);
  }

  AiResult decode(const QString& raw) const { return AiClient::_decodeReply(raw, current_); }

  // Hands the outcome over from the event loop; a cancel that comes first wins.
  void finish(const AiOutcome& outcome) {
    QMetaObject::invokeMethod(
        this,
        [this, outcome] {
          const bool cancelledMeanwhile =
              token_->cancelled && std::holds_alternative<AiResult>(outcome);
          const auto done = std::move(done_);
          deleteLater();
          if (!done) return;
          if (cancelledMeanwhile) {
            done(AiException(kCancelled));
          } else {
            done(outcome);
          }
        },
        Qt::QueuedConnection);
  }

  std::optional<Project> current_;
  std::shared_ptr<AiCancelToken> token_;
  ProgressFn onProgress_;
  QString prompt_;
  AiSettings settings_;
  AiEndpoint endpoint_;
  std::function<void(const AiOutcome&)> done_;
  QString user_;
  QString previousRaw_;
  QString previousDetail_;
};

}  // namespace

#ifndef VELQUOR_AI_SERVICE
#define VELQUOR_AI_SERVICE "https://api.deepseek.com"
#endif

QUrl aiServiceUrl() { return QUrl(QStringLiteral(VELQUOR_AI_SERVICE)); }

const QList<AiModelOption>& aiModelOptions() {
  static const QList<AiModelOption> options = {
      {QStringLiteral("deepseek-chat"), QStringLiteral("Flash · 快速")},
      {QStringLiteral("deepseek-reasoner"), QStringLiteral("Pro · 深度推理")},
  };
  return options;
}

void AiClient::generate(const std::optional<Project>& current, std::shared_ptr<AiCancelToken> token,
                        std::function<void(const AiProgress&)> onProgress, const QString& prompt,
                        const AiSettings& settings, std::function<void(const AiOutcome&)> done,
                        const AiEndpoint& endpoint) {
  if (!token) token = std::make_shared<AiCancelToken>();
  auto* generation = new Generation(current, std::move(token), std::move(onProgress), prompt,
                                    settings, std::move(done), endpoint);
  generation->start();
}

QString AiClient::_userMessage(const std::optional<Project>& current, const QString& prompt) {
  const QString request = prompt.trimmed();
  if (!current) return request;
  QString document;
  try {
    document = json::toQString(json::encodeCompact(current->toJson(true)));
  } catch (const AppError& e) {
    throw AiException(e.message());
  }
  return QStringLiteral("现有工程 JSON：\n") + document + QStringLiteral("\n\n修改要求：") +
         request +
         QStringLiteral(
             "\n\n请在现有工程基础上按要求修改（增删改动作 / 相位 / 依赖等），"
             "未涉及的部分保持原样，输出修改后的**完整** JSON。");
}

Json AiClient::_messages(const QString& userMessage, int attempt, const QString& previousRaw,
                         const QString& previousDetail) {
  const auto message = [](const char* role, const QString& content) {
    Json m = Json::object();
    m["role"] = role;
    m["content"] = json::fromQString(content);
    return m;
  };
  Json list = Json::array();
  list.push_back(message("system", systemPrompt()));
  list.push_back(message("user", userMessage));
  if (attempt >= 1) {
    list.push_back(message("assistant", previousRaw.size() > kRepairReplyChars
                                            ? previousRaw.right(kRepairReplyChars)
                                            : previousRaw));
    list.push_back(message("user", QStringLiteral("你上次的输出无法解析为合法的时序图：") +
                                       previousDetail +
                                       QStringLiteral("\n请修正后只输出完整的 JSON 本体"
                                                      "（不要解释、不要 Markdown 代码块）。")));
  }
  return list;
}

Json AiClient::_requestBody(const Json& messages, const AiSettings& settings) {
  Json body = Json::object();
  body["model"] = json::fromQString(settings.model);
  body["messages"] = messages;
  body["stream"] = true;
  body["temperature"] = 0.2;
  Json format = Json::object();
  format["type"] = "json_object";
  body["response_format"] = format;
  body["reasoning_effort"] = json::fromQString(settings.reasoningEffort);
  return body;
}

QString AiClient::_extractJson(const QString& raw) {
  QString s = raw.trimmed();
  const QLatin1String fence("```");
  if (s.startsWith(fence)) {
    qsizetype i = fence.size();
    while (i < s.size() && ((s[i] >= QLatin1Char('a') && s[i] <= QLatin1Char('z')) ||
                            (s[i] >= QLatin1Char('A') && s[i] <= QLatin1Char('Z'))))
      ++i;
    while (i < s.size() && s[i].isSpace()) ++i;
    s = s.mid(i);
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].isSpace()) --end;
    if (end >= fence.size() && QStringView(s).mid(end - fence.size(), fence.size()) == fence)
      s.truncate(end - fence.size());
  }
  const qsizetype first = s.indexOf(QLatin1Char('{'));
  const qsizetype last = s.lastIndexOf(QLatin1Char('}'));
  if (first >= 0 && first < last) s = s.mid(first, last - first + 1);
  return s.trimmed();
}

std::pair<Project, QStringList> AiClient::_sanitize(const Project& project) {
  QSet<QString> ids;
  QMap<qint64, qint64> laneRank;  // every lane in use, ascending, then its rank
  for (const Action& a : project.actions) {
    ids.insert(a.id);
    laneRank.insert(a.layer, 0);
  }
  qint64 rank = 0;
  for (auto it = laneRank.begin(); it != laneRank.end(); ++it) it.value() = rank++;

  int durations = 0;
  int links = 0;
  QList<Action> actions;
  actions.reserve(project.actions.size());
  for (const Action& a : project.actions) {
    Action b = a;
    if (!std::isfinite(b.startAngle) || b.startAngle < 0) {
      b.startAngle = 0;
    } else if (b.startAngle > 400) {
      b.startAngle = 400;
    }
    if (!std::isfinite(b.durationAngle) || b.durationAngle <= 0) {
      b.durationAngle = 5;
      ++durations;
    } else if (b.durationAngle > 720) {
      b.durationAngle = 720;
      ++durations;
    }
    b.deps.clear();
    for (const Dependency& d : a.deps) {
      if (d.fromId == a.id || !ids.contains(d.fromId) || !ids.contains(d.toId)) {
        ++links;
      } else {
        b.deps.append(d);
      }
    }
    b.layer = laneRank.value(a.layer);
    actions.append(std::move(b));
  }
  QStringList warnings;
  if (durations > 0) warnings.append(QStringLiteral("修正 %1 处非法时长").arg(durations));
  if (links > 0) warnings.append(QStringLiteral("剔除 %1 条无效依赖").arg(links));
  return {project.copyWith({.actions = ActionList(actions)}), warnings};
}

AiResult AiClient::_decodeReply(const QString& raw, const std::optional<Project>& current) {
  const Json reply = json::parse(_extractJson(raw));
  auto [project, warnings] = _sanitize(Project::fromJson(reply));
  if (project.actions.isEmpty()) throw AppError(QStringLiteral("没有任何动作"));
  // Asked to change the timing chart, a reply that leaves the architecture part out must not
  // take the user's diagram with it.
  if (current && !carriesArch(reply)) project = project.copyWith({.arch = current->arch});
  return AiResult{project, warnings};
}

QString AiClient::_brief(const QString& body) {
  QString out;
  out.reserve(body.size());
  bool space = false;
  for (const QChar c : body) {
    if (c.isSpace() || c == QChar(0xFEFF)) {
      space = true;
      continue;
    }
    if (space && !out.isEmpty()) out.append(QLatin1Char(' '));
    space = false;
    out.append(c);
  }
  constexpr qsizetype kMax = 200;
  if (out.size() <= kMax) return out;
  qsizetype cut = kMax;
  if (out[cut - 1].isHighSurrogate()) --cut;  // never half a character
  return out.left(cut) + QStringLiteral("…");
}

// The system message, word for word as the service has been tuned to it; every line ends with a
// line feed, the last one too.
const QString& AiClient::systemPrompt() {
  static const QString prompt = QString::fromUtf8(
      R"PROMPT(你是工业节拍 / 相位角设计助手。请把用户的自然语言描述转换成严格的 JSON，且**只能输出 JSON**，不要输出解释、注释或 Markdown 代码块。

JSON 结构（协议 lumetra/1.2）：
{
  "schema": "lumetra/1.2",
  "project": {
    "name": "项目名称",
    "units": { "timeUnit": "s", "phaseUnit": "deg", "precision": -1, "snapAngle": 1, "snapTime": 0.1, "cycleInputPolicy": "keepAngle" },
    "cycle": { "durationMs": 2400, "startAngle": 0, "direction": "cw", "origin": "twelve", "snapDeg": 1 },
    "stations": [ { "id": "ST1", "name": "工位1", "order": 0, "color": "#4cc9f0" } ],
    "actions": [
      { "id": "A1", "name": "动作1", "stationId": "ST1", "driver": "气缸 Y1",
        "startAngle": 0, "durationAngle": 60, "layer": 0, "color": "#4cc9f0", "deps": [] }
    ],
    "viewState": { "mode": "bar", "zoom": 1, "pan": [0, 0],
      "showDeps": true, "showRuler": true, "showPhaseBands": true, "showRingBg": true, "showLayerLabels": true },
    "phaseZones": [ { "name": "上料相位", "startAngle": 0, "endAngle": 70 } ]
  }
}

规则：
1. 时间只存于 cycle.durationMs（毫秒）；角度为 0–360 度，0° 为 12 点钟方向、顺时针递增。
2. 每个动作 durationAngle > 0；startAngle + durationAngle 可以超过 360 表示跨循环。
3. layer 表示**并行执行资源**（执行器 / 工位轨道），从 0 开始连续编号：
   同一时间段内并行执行的动作必须处于不同 layer；前后串行、时间不重叠的动作
   应尽量复用同一 layer，避免层数过多（一般不超过 6 层）。
4. deps 为前置依赖数组，元素形如 { "fromId": "A1", "toId": "A2", "type": "FS", "offsetAngle": 0 }；
   type 取 FS（完成-启动）/ SS（起始-起始）/ FF / SF。
   一个动作可以有多条 deps（多输入），也可以被多个动作引用（多输出）；
   fromId / toId 必须引用 actions 中真实存在的动作 id，且不能指向自身。
5. 颜色从调色板循环取用：#4cc9f0, #7bd88f, #ffd166, #ff8a5c, #f472b6, #a78bfa, #38bdf8, #34d399。
6. 相位分区 phaseZones 用于标注工艺阶段，可重叠，允许结束角 > 360°。
7. 动作命名简洁（不超过 8 个汉字）；不要编造不存在的工位，stationId 必须引用 stations 中已有的 id。
8. 只输出 JSON 本体，且必须是单个可直接 JSON 解析的对象。
)PROMPT");
  return prompt;
}

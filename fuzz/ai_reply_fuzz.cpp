// The AI service's reply text, as any bytes: extracting the JSON object, decoding it into a chart
// and repairing it either fails with AppError (the next attempt then asks for a repair) or gives
// a chart that keeps every promise of the repair, that a second repair leaves alone, and that the
// program can save. The error-body summary shown for a refused request is one short line.
#include <QSet>
#include <cmath>

#include "ai/ai_client.h"
#include "fuzz_support.h"

namespace {

// The chart a "modify" request starts from: it carries an architecture part that a reply
// without one must leave in place.
const Project& currentChart() {
  static const Project current = [] {
    Project p;
    ArchShape shape;
    shape.id = QStringLiteral("S1");
    p.arch.shapes.append(shape);
    return p;
  }();
  return current;
}

void checkRepaired(const AiResult& result) {
  const Project& p = result.project;
  fuzz::require(!p.actions.isEmpty(), "a result has actions");
  QSet<QString> ids;
  QSet<qint64> lanes;
  qint64 topLane = 0;
  for (const Action& a : p.actions) {
    ids.insert(a.id);
    lanes.insert(a.layer);
    topLane = std::max(topLane, a.layer);
  }
  fuzz::require(lanes.contains(0) && topLane + 1 == lanes.size(),
                "lanes are numbered 0, 1, 2, ... without gaps");
  for (const Action& a : p.actions) {
    fuzz::require(std::isfinite(a.startAngle) && a.startAngle >= 0 && a.startAngle <= 400,
                  "start angles lie in 0..400");
    fuzz::require(std::isfinite(a.durationAngle) && a.durationAngle > 0 && a.durationAngle <= 720,
                  "durations lie in (0, 720]");
    for (const Dependency& d : a.deps) {
      fuzz::require(d.fromId != a.id && ids.contains(d.fromId) && ids.contains(d.toId),
                    "links join two existing, different actions");
    }
  }
  const auto [again, warnings] = AiClient::_sanitize(p);
  fuzz::require(warnings.isEmpty(), "a repaired chart needs no second repair", warnings.join('|'));
  const QString saved = fuzz::must("a generated chart can be saved", [&] { return p.encode(); });
  fuzz::require(again.encode() == saved, "a second repair changes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString raw =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  const QString brief = AiClient::_brief(raw);
  fuzz::require(brief.size() <= 201,
                "an error summary has at most 200 characters and the ellipsis");
  fuzz::require(!brief.contains(QStringLiteral("  ")) && brief == brief.trimmed(),
                "an error summary has single blanks only");

  for (const bool modify : {false, true}) {
    const std::optional<Project> current =
        modify ? std::optional<Project>(currentChart()) : std::nullopt;
    AiResult result;
    try {
      result = AiClient::_decodeReply(raw, current);
    } catch (const AppError&) {
      continue;
    }
    checkRepaired(result);
  }
  return 0;
}

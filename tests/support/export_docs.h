// The timing charts the export tests write and the outside readers read back: the example, the
// canonical file, generated charts, and one whose names and ids try every escape and collision.
#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <utility>

#include "core/layout_docs.h"
#include "model/models.h"

namespace export_docs {

using layout_docs::act;

inline Project canonical() {
  QFile f(QStringLiteral(VELQUOR_FIXTURES_DIR "/canonical.seq.json"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return Project::decode(f.readAll().toStdString());
}

// Names with markup and every kind of character XML cannot carry, ids that clash with the drawio
// writer's own cells or with each other once cleaned, a full-cycle action, one of more than two
// cycles, one wrapping past 360°, two-slot lanes and links to actions that do not exist.
inline Project hostile() {
  Dependency ss{QStringLiteral("A 1/x"), QStringLiteral("0"), DepType::ss, 15, 0};
  Dependency negative{QStringLiteral("A_1_x"), QStringLiteral("1"), DepType::ss, -10, 0};
  Dependency missing{QStringLiteral("nobody"), QStringLiteral("1"), DepType::fs, 0, 0};
  Dependency strayTo{QStringLiteral("0"), QStringLiteral("nobody"), DepType::ff, 0, 0};
  QList<Action> actions = {
      act(QStringLiteral("A 1/x"), 0, 360, 0),
      act(QStringLiteral("A_1_x"), 10, 800, 1, 0),
      act(QStringLiteral("0"), 200, 300, 1, 1, {ss, strayTo}),
      act(QStringLiteral("1"), 40, 30, 2, -1,
          {negative, missing, Dependency{QStringLiteral("0"), QStringLiteral("1"), DepType::sf}}),
      act(QStringLiteral("flow-start"), 90, 20, 3),
      act(QStringLiteral("lane-0"), 120, 20, 3, -1,
          {Dependency{QStringLiteral("flow-start"), QStringLiteral("lane-0"), DepType::ff}}),
      act(QStringLiteral("q\"1"), 150, 40, 4),
      act(QStringLiteral("q\"1"), 250, 40, 4),  // the same id twice
      act(QStringLiteral("__flow_start__"), 300, 10, 5),
  };
  const QString names[] = {
      QStringLiteral("A&B <x> \"y\" 'z'"),
      QStringLiteral("bell\x07"
                     "end"),
      QStringLiteral("tab\tline\nfeed"),
      QString(QChar(0xD800)) + QStringLiteral("lone"),
      QStringLiteral("<b>bold</b>"),
      QStringLiteral("\x01\x0B\x0C\x1F") + QChar(0xFFFE),
      QStringLiteral("工位 ✓ ") + QString::fromUcs4(U"\U0001F600"),
      QStringLiteral("&amp;"),
      QStringLiteral("]]><!--"),
  };
  for (qsizetype i = 0; i < actions.size(); ++i) {
    actions[i].name = names[i];
    actions[i].driver = names[(i + 3) % actions.size()];
  }
  actions[3].stationId = QStringLiteral("ST<1>");
  Project p = layout_docs::doc(actions, {{1, 2}});
  p.name = QStringLiteral("厂 <A&B> \"1\"\x02");
  p.stations = {Station{QStringLiteral("ST1"), QStringLiteral("工位 & <一>"), 0, 0xFF4CC9F0}};
  p.phaseZones = {PhaseZone{QStringLiteral("区 <1> & \x03"), 0, 180},
                  PhaseZone{QStringLiteral("wrap\"zone"), 270, 400}};
  return p;
}

// Forty actions in five lanes and eight rows, each after the one above it in its lane (FS) and
// the odd lanes also after the one above to their left (SS+15°): every dependency runs into the
// next row, so each of the flowchart's routes keeps clear of the other cards.
inline Project flowchart40() {
  static const char* const kNames[] = {"上料", "夹紧", "定位", "检测", "冲压",
                                       "翻转", "喷码", "下料"};
  QList<Action> actions;
  for (int n = 0; n < 40; ++n) {
    const int row = n / 5;
    const int lane = n % 5;
    QList<Dependency> deps;
    const auto id = [](int k) { return QStringLiteral("A%1").arg(k + 1); };
    if (row > 0) {
      deps.append(Dependency{id(n - 5), id(n), DepType::fs, 0, 0});
      if (lane % 2 == 1) deps.append(Dependency{id(n - 6), id(n), DepType::ss, 15, 0});
    }
    Action a = act(id(n), 5 + row * 44, 30, lane, -1, deps);
    a.name = QString::fromUtf8(kNames[row]) + QStringLiteral("工位") + QString::number(lane + 1);
    a.driver = QStringLiteral("气缸");
    actions.append(a);
  }
  Project p = layout_docs::doc(actions);
  p.name = QStringLiteral("四十步流程");
  return p;
}

// Every chart the outside readers must accept, with a name for messages.
inline QList<std::pair<QString, Project>> all() {
  QList<std::pair<QString, Project>> docs = {
      {QStringLiteral("example"), Project::demo()},
      {QStringLiteral("canonical"), canonical()},
      {QStringLiteral("hostile"), hostile()},
      {QStringLiteral("empty"), layout_docs::doc({})},
  };
  for (quint32 seed : {3u, 17u, 42u}) {
    docs.append({QStringLiteral("generated %1").arg(seed), layout_docs::generated(seed)});
  }
  return docs;
}

}  // namespace export_docs

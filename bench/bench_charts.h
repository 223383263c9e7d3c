// The large timing chart the layout and painter benchmarks measure: 2,000 actions over 40 lanes
// with 4,000 dependencies of every route kind.
#pragma once

#include <QList>
#include <algorithm>

#include "model/models.h"

namespace bench_charts {

// Actions over 40 lanes, some of them with several slots, each depending on the one before it
// and on one further back (so routes of every kind: same row, elbows and detours), with a few
// wrapping past 360°: 2 x (n - 1) - 1 + 3 dependencies, 4,000 for 2,000 actions.
inline Project chart(int actionCount) {
  QList<Station> stations;
  for (int i = 0; i < 20; ++i) {
    stations.append(Station{QStringLiteral("ST%1").arg(i + 1), QStringLiteral("工位 %1").arg(i + 1),
                            i, 0xFF4CC9F0u});
  }
  LaneSlots slotCounts;
  for (int lane = 0; lane < 40; lane += 5) slotCounts.insert(lane, 3);
  QList<Action> actions;
  actions.reserve(actionCount);
  for (int i = 0; i < actionCount; ++i) {
    Action a;
    a.id = QStringLiteral("A%1").arg(i + 1);
    a.name = QStringLiteral("动作 %1").arg(i + 1);
    a.stationId = stations[i % stations.size()].id;
    a.startAngle = (i * 37) % 350;
    a.durationAngle = 4 + (i % 9) * 3;
    a.layer = (i * 7) % 40;
    a.row = i % 3;
    QList<int> preds;
    if (i >= 1) preds << i - 1;
    if (i >= 2) preds << std::max(0, i - 2 - i % 17);
    if (i >= actionCount - 3) preds << i - 3 - i % 101;
    for (qsizetype k = 0; k < preds.size(); ++k) {
      const DepType type = k == 0 ? DepType::fs : (i % 2 ? DepType::ss : DepType::ff);
      a.deps.append(Dependency{QStringLiteral("A%1").arg(preds[k] + 1), a.id, type, k * 5.0,
                               k == 1 && i % 5 == 0 ? 12.0 : 0.0});
    }
    actions.append(a);
  }
  Project p = Project::demo().copyWith({.stations = stations, .actions = actions});
  p.laneSlots = slotCounts;
  return p;
}

}  // namespace bench_charts

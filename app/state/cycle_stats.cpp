// The cycle statistics, see cycle_stats.h.
#include "state/cycle_stats.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "model/units.h"
#include "util/number_format.h"

namespace stats {

namespace {

const QString kNone = QStringLiteral("—");

// The end of an action within this cycle: what runs past 360 belongs to the next one and is never
// folded back to the start.
double endInCycle(const Action& a) { return std::min(a.startAngle + a.durationAngle, 360.0); }

// A cell bound limited to 0..360; a bound that is no number gives 0, so its range is empty.
int cellBound(double v) {
  if (!(v > 0)) return 0;
  if (!(v < 360)) return 360;
  return static_cast<int>(v);
}

}  // namespace

QString _criticalChain(const Project& project, const IdSet& criticalIds) {
  QStringList ids;
  for (const Action& a : project.actions) {
    if (criticalIds.contains(a.id)) ids.append(a.id);
  }
  return ids.isEmpty() ? kNone : ids.join(QStringLiteral(" → "));
}

QString _maxParallel(const Project& project) {
  int best = 0;
  int bestAngle = 0;
  for (int t = 0; t <= 360; t += 5) {
    int count = 0;
    for (const Action& a : project.actions) {
      if (a.startAngle <= t && t <= endInCycle(a)) ++count;
    }
    if (count > best) {
      best = count;
      bestAngle = t;
    }
  }
  return QString::number(best) + QStringLiteral(" 个动作同时执行（") +
         numfmt::fixedQ(bestAngle, 0) + QStringLiteral("° 附近）");
}

int coveredCells(const Project& project) {
  bool marked[360] = {};
  for (const Action& a : project.actions) {
    const int from = cellBound(std::floor(a.startAngle));
    const int to = cellBound(std::ceil(endInCycle(a)));
    for (int j = from; j < to; ++j) marked[j] = true;
  }
  return static_cast<int>(std::count(std::begin(marked), std::end(marked), true));
}

QString _coverage(const Project& project) {
  return numfmt::fixedQ(static_cast<double>(coveredCells(project)) / 360 * 100, 0) +
         QStringLiteral("%（0°–360°）");
}

QString _bottleneck(const Project& project) {
  QStringList order;
  QHash<QString, double> totals;
  for (const Action& a : project.actions) {
    auto it = totals.find(a.stationId);
    if (it == totals.end()) {
      order.append(a.stationId);
      it = totals.insert(a.stationId, 0);
    }
    *it += a.durationAngle;
  }
  const QString* bestId = nullptr;
  double best = -1;
  for (const QString& id : std::as_const(order)) {
    const double total = totals.value(id);
    if (total > best) {
      best = total;
      bestId = &id;
    }
  }
  // Actions of negative length only (a hand-made file) leave every total below the start value:
  // no station stands out then.
  if (!bestId) return kNone;
  return *bestId + QLatin1Char(' ') + numfmt::fixedQ(best, 0) + QStringLiteral("°");
}

QList<CycleStatRow> cycleStatRows(const Project& project, const IdSet& criticalIds) {
  return {
      {QStringLiteral("循环周期"),
       tfmt(project.units, project.cycle.durationMs) + QStringLiteral(" / 360° / 100%")},
      {QStringLiteral("动作数量"), QString::number(project.actions.size()) + QStringLiteral("（") +
                                       QString::number(project.stations.size()) +
                                       QStringLiteral(" 工位）")},
      {QStringLiteral("关键路径"), _criticalChain(project, criticalIds)},
      {QStringLiteral("最大并行度"), _maxParallel(project)},
      {QStringLiteral("相位覆盖率"), _coverage(project)},
      {QStringLiteral("瓶颈工位"), _bottleneck(project)},
  };
}

}  // namespace stats

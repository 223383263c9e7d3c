// Small timing charts for the layout tests: actions by lane and angle, and seeded generated
// documents whose bars and rings do not overlap within a slot.
#pragma once

#include <QRandomGenerator>
#include <utility>

#include "model/models.h"

namespace layout_docs {

inline Action act(const QString& id, double start, double duration, qint64 layer = 0,
                  qint64 row = -1, QList<Dependency> deps = {}) {
  Action a;
  a.id = id;
  a.name = id;
  a.startAngle = start;
  a.durationAngle = duration;
  a.layer = layer;
  a.row = row;
  a.deps = std::move(deps);
  return a;
}

inline Dependency dep(const QString& from, const QString& to, DepType type = DepType::fs,
                      double routeOffset = 0) {
  return Dependency{from, to, type, 0, routeOffset};
}

// One station "ST1" named "工位", the actions, lanes kept, no phase zones.
inline Project doc(const QList<Action>& actions, LaneSlots slotCounts = {}) {
  Project p;
  p.stations = {Station{}};
  p.actions = actions;
  p.laneSlots = std::move(slotCounts);
  p.phaseZones = {};
  return p;
}

// Up to 6 lanes of up to 5 slots; in every slot actions follow each other at least 5° apart
// around the cycle from a start of 1° or more, the last possibly wrapping past 360° but ending
// 5° before the first begins. Dependencies are random, with missing and self predecessors,
// every type and route offsets.
inline Project generated(quint32 seed) {
  QRandomGenerator rng(seed);
  const int lanes = 1 + rng.bounded(6);
  LaneSlots slotCounts;
  for (int l = 0; l < lanes; ++l) {
    if (rng.bounded(3) == 0) slotCounts.insert(l, 2 + rng.bounded(4));
  }
  Project p = doc({}, slotCounts);
  p.keepEmptyLanes = rng.bounded(2) == 0;
  QList<Action> actions;
  for (int l = 0; l < lanes; ++l) {
    const int slotCount = static_cast<int>(slotCounts.value(l, 1));
    for (int s = 0; s < slotCount; ++s) {
      if (rng.bounded(4) == 0) continue;  // an empty slot or lane now and then
      const double first = 1 + rng.bounded(30);
      double cursor = first;
      while (true) {
        const double duration = rng.bounded(2) == 0 ? rng.bounded(60) : rng.bounded(4);
        if (cursor >= 360 || cursor + duration > first + 355) break;
        actions.append(act(QStringLiteral("A%1").arg(actions.size() + 1), cursor, duration, l,
                           slotCount > 1 ? s : -1 + rng.bounded(2)));
        cursor += duration + 5 + rng.bounded(40);
      }
    }
  }
  const DepType types[] = {DepType::fs, DepType::ss, DepType::ff, DepType::sf};
  for (qsizetype i = 0; i < actions.size() && !actions.isEmpty(); ++i) {
    const int n = rng.bounded(3);
    for (int k = 0; k < n; ++k) {
      const int pick = rng.bounded(static_cast<int>(actions.size()) + 2);
      const QString from = pick < actions.size() ? actions[pick].id : QStringLiteral("missing");
      const double offset = rng.bounded(4) == 0 ? rng.bounded(80) - 40 : 0;
      actions[i].deps.append(dep(from, actions[i].id, types[rng.bounded(4)], offset));
    }
  }
  p.actions = actions;
  return p;
}

}  // namespace layout_docs

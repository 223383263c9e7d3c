// LaneStack: the drawn lanes of a document in order with their slot counts, as both angular
// views stack them (bar rows downwards, rings outwards), and the walk that finds the lane and
// slot at a distance along that stack.
#pragma once

#include <QList>

#include "model/models.h"

// A lane number and a slot index within it.
struct LaneSlot {
  qint64 lane = 0;
  int slot = 0;
  bool operator==(const LaneSlot&) const = default;
};

namespace layout {

// Built once per layout so that the per-action queries (a lane's position, the slots before
// it) are a binary search and a table read instead of a fresh pass over every action.
class LaneStack {
 public:
  explicit LaneStack(const Project& project);

  const QList<qint64>& lanes() const { return lanes_; }
  qsizetype count() const { return lanes_.size(); }
  // Some lane of the document (drawn or not) has more than one slot.
  bool multi() const { return multi_; }
  qint64 totalSlots() const { return slotsStart_.last(); }
  qint64 slotsAt(qsizetype position) const {
    return slotsStart_.at(position + 1) - slotsStart_.at(position);
  }

  // The lane's position among the drawn lanes, -1 when it is not drawn.
  int indexOf(qint64 lane) const;
  // How many drawn lanes come before the lane: its position, or all of them when not drawn.
  qsizetype lanesBefore(qint64 lane) const;
  // The slots of the lanes before it, all slots for a lane that is not drawn.
  qint64 slotsBefore(qint64 lane) const { return slotsStart_.at(lanesBefore(lane)); }

  // The lane and slot at distance `pos` along the stack that starts at `start`, each lane being
  // its slots times `pitch` long and followed by `gap` when multi. The gap is split at
  // `halfGap`; a position before the first lane gives the first one and one past the last lane
  // the last; no lanes give (0, 0).
  LaneSlot walk(double pos, double start, double pitch, double halfGap, double gap) const;

 private:
  QList<qint64> lanes_;       // ascending, as renderLanes gives them
  QList<qint64> slotsStart_;  // slotsStart_[k]: slots of the lanes before position k; one more
  bool multi_ = false;
};

}  // namespace layout

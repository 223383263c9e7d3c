// The drawn lanes with their slot counts and the lane-and-slot walk of both angular views.
#include "layout/lane_stack.h"

#include <algorithm>
#include <cmath>

namespace layout {

LaneStack::LaneStack(const Project& project)
    : lanes_(project.renderLanes()), multi_(project.hasMultiSlotLanes()) {
  slotsStart_.reserve(lanes_.size() + 1);
  qint64 sum = 0;
  slotsStart_.append(sum);
  for (qint64 lane : lanes_) {
    sum += project.slotsOf(lane);
    slotsStart_.append(sum);
  }
}

int LaneStack::indexOf(qint64 lane) const {
  const auto it = std::lower_bound(lanes_.cbegin(), lanes_.cend(), lane);
  return it != lanes_.cend() && *it == lane ? static_cast<int>(it - lanes_.cbegin()) : -1;
}

qsizetype LaneStack::lanesBefore(qint64 lane) const {
  const int k = indexOf(lane);
  return k < 0 ? lanes_.size() : k;
}

LaneSlot LaneStack::walk(double pos, double start, double pitch, double halfGap, double gap) const {
  if (lanes_.isEmpty()) return {};
  double t = start;
  const qsizetype n = lanes_.size();
  for (qsizetype k = 0; k < n; ++k) {
    const qint64 s = slotsAt(k);
    const bool last = k == n - 1;
    const double boundary = t + s * pitch + (multi_ && !last ? halfGap : 0.0);
    if (pos < boundary || last) {
      // Written so that NaN (a pointer position from a broken transform) gives slot 0.
      const double slot = std::round((pos - t) / pitch);
      const int clamped = slot >= 1 ? static_cast<int>(std::min<double>(slot, s - 1)) : 0;
      return {lanes_.at(k), clamped};
    }
    t += s * pitch + (multi_ ? gap : 0.0);
  }
  return {};  // not reached: the last lane always answers
}

}  // namespace layout

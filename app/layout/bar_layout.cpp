// The bar view's geometry: the pitch of slot rows, bar rectangles, hit tests and lane lookups.
#include "layout/bar_layout.h"

#include <algorithm>
#include <limits>

#include "layout/lane_slots.h"

namespace {

// v limited to lo..hi; NaN gives lo.
double limit(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

QList<Action> orderActions(const Project& project) {
  QList<Action> list = project.actions.toList();
  std::stable_sort(list.begin(), list.end(), [](const Action& a, const Action& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.startAngle != b.startAngle) return a.startAngle < b.startAngle;
    return a.id < b.id;
  });
  return list;
}

BarLayout::BarLayout(const Project& project, geom::Size size)
    : project_(project), size_(size), stack_(project), ordered_(orderActions(project)) {
  const qint64 total = stack_.totalSlots();
  if (total > 0) {
    const double gaps = stack_.multi() && stack_.count() >= 2 ? (stack_.count() - 1) * kLaneGap : 0;
    const double fit = (size_.height - kTop - kReservedHeight - gaps) / total;
    pitch_ = limit(fit, stack_.multi() ? kMinPitchMulti : kMinPitch, kMaxPitch);
  }
}

double BarLayout::xFor(double angle) const {
  return kPlotLeft + limit(angle, 0, 360) / 360.0 * span();
}

double BarLayout::angleAt(double x) const {
  return limit((x - kPlotLeft) / span() * 360.0, 0, 360);
}

int BarLayout::slotOf(const Action& action) const { return effectiveSlot(project_, action); }

double BarLayout::_laneOffsetBefore(qint64 lane) const {
  const double gap = stack_.multi() ? kLaneGap : 0;
  return stack_.slotsBefore(lane) * pitch_ + stack_.lanesBefore(lane) * gap;
}

double BarLayout::plotBottom() const {
  const qsizetype n = stack_.count();
  const double gaps = stack_.multi() && n >= 2 ? (n - 1) * kLaneGap : 0;
  return kTop + stack_.totalSlots() * pitch_ + gaps;
}

geom::Rect BarLayout::rectFor(const Action& action) const {
  const double left = xFor(action.startAngle);
  const double end = xFor(std::min(action.startAngle + action.durationAngle, 360.0));
  const double top = yForSlot(action.layer, slotOf(action));
  return geom::Rect::fromLTRB(left, top, left + std::max(end - left, 3.0), top + kBarHeight);
}

QList<Action> BarLayout::actionsInLane(qint64 lane) const {
  // ordered_ is sorted by lane first, so a lane's actions are one run of it.
  const auto byLane = [](const Action& a, qint64 l) { return a.layer < l; };
  const auto first = std::lower_bound(ordered_.cbegin(), ordered_.cend(), lane, byLane);
  auto last = first;
  while (last != ordered_.cend() && last->layer == lane) ++last;
  return QList<Action>(first, last);
}

const Action* BarLayout::hitTest(geom::Point point) const {
  for (qsizetype i = ordered_.size() - 1; i >= 0; --i) {
    const Action& a = ordered_.at(i);
    if (rectFor(a).inflate(kHitSlop).contains(point)) return &a;
  }
  return nullptr;
}

LaneSlot BarLayout::laneSlotAt(double y) const {
  return stack_.walk(y, kTop, pitch_, kLaneHalfGap, kLaneGap);
}

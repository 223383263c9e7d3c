// The bar view's geometry: the pitch of slot rows, bar rectangles, hit tests and lane lookups.
#include "layout/bar_layout.h"

#include <algorithm>
#include <limits>

#include "layout/lane_slots.h"

namespace {

// v limited to lo..hi; NaN gives lo.
double limit(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

namespace {

// The first eight UTF-16 units of an id as two numbers that compare as the text does (code units,
// a shorter text before a longer one it begins): equal numbers leave it to the texts themselves.
struct IdStart {
  quint64 high = 0;
  quint64 low = 0;
  explicit IdStart(const QString& id) {
    const qsizetype n = std::min<qsizetype>(id.size(), 8);
    for (qsizetype i = 0; i < n; ++i) {
      const quint64 unit = id.at(i).unicode();
      if (i < 4) {
        high |= unit << (16 * (3 - i));
      } else {
        low |= unit << (16 * (7 - i));
      }
    }
  }
};

// The document's actions in drawing order, as pointers into `actions`. Sorting small keys instead
// of whole actions: an action is a few hundred bytes of texts and lists, and a 20,000-action
// document is laid out again for every pointer event. The document index breaks the last ties,
// so the order is the stable one.
std::vector<const Action*> drawingOrder(const ActionList& actions) {
  struct Key {
    qint64 layer;
    double start;
    IdStart id;
    qsizetype index;
    const Action* action;
  };
  std::vector<Key> keys;
  keys.reserve(static_cast<size_t>(actions.size()));
  qsizetype i = 0;
  for (const Action& a : actions) keys.push_back({a.layer, a.startAngle, IdStart(a.id), i++, &a});
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.start != b.start) return a.start < b.start;
    if (a.id.high != b.id.high) return a.id.high < b.id.high;
    if (a.id.low != b.id.low) return a.id.low < b.id.low;
    if (a.action->id != b.action->id) return a.action->id < b.action->id;
    return a.index < b.index;
  });
  std::vector<const Action*> order;
  order.reserve(keys.size());
  for (const Key& k : keys) order.push_back(k.action);
  return order;
}

}  // namespace

QList<Action> orderActions(const Project& project) {
  QList<Action> list;
  list.reserve(project.actions.size());
  for (const Action* a : drawingOrder(project.actions)) list.append(*a);
  return list;
}

BarLayout::BarLayout(const Project& project, geom::Size size)
    : project_(project), size_(size), stack_(project), order_(drawingOrder(project_.actions)) {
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

const QList<Action>& BarLayout::ordered() const {
  static const QList<Action> none;
  if (!ordered_) return none;  // a layout moved from, whose order went with it
  Ordered& ordered = *ordered_;
  std::call_once(ordered.once, [&] {
    ordered.list.reserve(static_cast<qsizetype>(order_.size()));
    for (const Action* a : order_) ordered.list.append(*a);
  });
  return ordered.list;
}

QList<Action> BarLayout::actionsInLane(qint64 lane) const {
  // The order runs by lane first, so a lane's actions are one run of it.
  const auto byLane = [](const Action* a, qint64 l) { return a->layer < l; };
  auto it = std::lower_bound(order_.cbegin(), order_.cend(), lane, byLane);
  QList<Action> out;
  for (; it != order_.cend() && (*it)->layer == lane; ++it) out.append(**it);
  return out;
}

const Action* BarLayout::hitTest(geom::Point point) const {
  for (auto it = order_.crbegin(); it != order_.crend(); ++it) {
    if (rectFor(**it).inflate(kHitSlop).contains(point)) return *it;
  }
  return nullptr;
}

LaneSlot BarLayout::laneSlotAt(double y) const {
  return stack_.walk(y, kTop, pitch_, kLaneHalfGap, kLaneGap);
}

// The circular view's geometry: ring pitch and width, ring radii, hit tests and lane lookups.
#include "layout/circular_layout.h"

#include <algorithm>
#include <cmath>

#include "layout/angles.h"
#include "layout/lane_slots.h"

namespace {

// v limited to lo..hi; NaN gives lo.
double limit(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

CircularLayout::CircularLayout(const Project& project, geom::Size size)
    : project_(project),
      size_(size),
      stack_(project),
      center_{size.width / 2, size.height / 2 + kCenterDrop} {
  const bool multi = stack_.multi();
  const double m = std::min(size.width, size.height);
  const double gaps = multi && stack_.count() >= 2 ? (stack_.count() - 1) * kLaneGap : 0;
  const qint64 total = stack_.totalSlots();
  // N rings have N - 1 steps between them, so a single slot would divide by zero; pitch_ then
  // keeps its initial value.
  if (total > 1) {
    // On a small canvas this can turn negative; the limit below lifts it to the minimum pitch, and
    // the rings may then reach past the canvas.
    const double fit = (m / 2 - kOuterInset - kInnerRadius - gaps) / (total - 1);
    pitch_ = limit(fit, multi ? kMinPitchMulti : kMinPitch, kMaxPitch);
  }
  ringWidth_ = limit(0.42 * pitch_, multi ? kMinRingWidthMulti : kMinRingWidth, kMaxRingWidth);
}

int CircularLayout::slotOf(const Action& action) const { return effectiveSlot(project_, action); }

double CircularLayout::radiusFor(qint64 lane, int slot) const {
  const int k = laneIndexOf(lane);
  // Must come before slotsAt(k), since a lane that is not drawn has no valid index.
  if (k < 0) return kInnerRadius;
  // A slot beyond the lane's last one lands on its last ring instead of running into the next
  // lane.
  const qint64 s = std::clamp<qint64>(slot, 0, stack_.slotsAt(k) - 1);
  return kInnerRadius + (stack_.slotsBefore(lane) + s) * pitch_ +
         (stack_.multi() ? k * kLaneGap : 0.0);
}

double CircularLayout::rMax() const {
  const qsizetype n = stack_.count();
  if (n == 0) return kInnerRadius;
  const double gaps = stack_.multi() && n >= 2 ? (n - 1) * kLaneGap : 0;
  // The centre line of the outermost ring; its stroke reaches ringWidth_ / 2 further out.
  return kInnerRadius + (stack_.totalSlots() - 1) * pitch_ + gaps;
}

const Action* CircularLayout::hitTest(geom::Point point, double slop) const {
  const geom::Offset v = point - center_;
  const double d = v.distance();
  const double alpha = std::fmod(angleOf(center_, point), 360.0);
  const Action* best = nullptr;
  double bestDelta = 0;
  for (const Action& a : project_.actions) {
    const double delta = std::abs(d - radiusFor(a.layer, effectiveSlot(project_, a)));
    if (delta > ringWidth_ / 2 + slop) continue;
    const double s = a.startAngle;
    const double e = s + a.durationAngle;
    // A range past 360 is hit on either side of 12 o'clock: start 350 with duration 30 ends at
    // 380, so angles from 350 up or up to 20 match, each widened by kAngleSlop.
    const bool inside = e > 360 ? alpha >= s - kAngleSlop || alpha <= e - 360 + kAngleSlop
                                : s - kAngleSlop <= alpha && alpha <= e + kAngleSlop;
    if (!inside) continue;
    // The ring nearest the pointer wins; on equal distance the strict comparison keeps the action
    // found first.
    if (!best || delta < bestDelta) {
      best = &a;
      bestDelta = delta;
    }
  }
  return best;
}

// The radius takes the place of y in the bar view's lookup, counted outwards from kInnerRadius.
LaneSlot CircularLayout::laneSlotAtRadius(double radius) const {
  return stack_.walk(radius, kInnerRadius, pitch_, kLaneHalfGap, kLaneGap);
}

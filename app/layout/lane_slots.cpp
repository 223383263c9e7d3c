// Slot clamping and modular overlap of cycle ranges.
#include "layout/lane_slots.h"

#include <algorithm>
#include <cmath>

int effectiveSlot(const Project& project, const Action& action) {
  const qint64 count = project.slotsOf(action.layer);
  if (count > 1 && action.row >= 0) return static_cast<int>(std::min(action.row, count - 1));
  return 0;
}

namespace {

struct Segment {
  double start;
  double end;
};

// x mod 360 in [0, 360), also for negative x.
double wrap360(double x) {
  double m = std::fmod(x, 360.0);
  if (m < 0) m += 360.0;
  return m >= 360.0 ? 0.0 : m;  // -1e-17 + 360 rounds to 360
}

// A range as at most two pieces within one cycle.
int segments(double start, double end, Segment out[2]) {
  if (end - start >= 360.0) {
    out[0] = {0.0, 360.0};
    return 1;
  }
  const double m0 = wrap360(start);
  const double m1 = wrap360(end);
  if (m0 <= m1) {
    out[0] = {m0, m1};
    return 1;
  }
  out[0] = {m0, 360.0};
  out[1] = {0.0, m1};
  return 2;
}

}  // namespace

bool angleRangesOverlap(double a0, double a1, double b0, double b1) {
  constexpr double kTolerance = 0.001;
  Segment a[2];
  Segment b[2];
  const int na = segments(a0, a1, a);
  const int nb = segments(b0, b1, b);
  for (int i = 0; i < na; ++i) {
    for (int j = 0; j < nb; ++j) {
      if (a[i].start < b[j].end - kTolerance && b[j].start < a[i].end - kTolerance) return true;
    }
  }
  return false;
}

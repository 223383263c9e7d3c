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
  if (x >= 0 && x < 360.0) return x;  // what fmod gives, without its cost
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

AnglePieces anglePieces(double start, double end) {
  Segment pieces[2];
  AnglePieces out;
  out.count = segments(start, end, pieces);
  for (int i = 0; i < out.count; ++i) {
    out.start[i] = pieces[i].start;
    out.end[i] = pieces[i].end;
  }
  return out;
}

bool piecesOverlap(const AnglePieces& a, const AnglePieces& b) {
  constexpr double kTolerance = kPieceOverlapTolerance;
  for (int i = 0; i < a.count; ++i) {
    for (int j = 0; j < b.count; ++j) {
      if (a.start[i] < b.end[j] - kTolerance && b.start[j] < a.end[i] - kTolerance) return true;
    }
  }
  return false;
}

bool angleRangesOverlap(double a0, double a1, double b0, double b1) {
  return piecesOverlap(anglePieces(a0, a1), anglePieces(b0, b1));
}

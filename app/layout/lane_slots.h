// Where an action stands in its lane and whether two actions share time on the cycle: the slot
// and overlap rules that the layouts, the side panels and the controller's lane placement share.
#pragma once

#include "model/models.h"

// The slot an action is drawn in: its row limited to the lane's last slot in a lane of two or
// more slots; slot 0 in a one-slot lane and for a negative row (no slot chosen).
int effectiveSlot(const Project& project, const Action& action);

// Whether the cycle ranges [a0, a1] and [b0, b1] overlap modulo 360 by more than 0.001°. A range
// of 360° or more is the whole cycle; ranges that only touch do not overlap.
bool angleRangesOverlap(double a0, double a1, double b0, double b1);

// A cycle range as the at most two pieces it covers within one cycle, worked out once for a range
// tested against many (angleRangesOverlap of the two ranges is piecesOverlap of their pieces).
struct AnglePieces {
  int count = 0;
  double start[2] = {0, 0};
  double end[2] = {0, 0};
};
AnglePieces anglePieces(double start, double end);
// Whether a piece of `a` and one of `b` overlap: a.start < b.end - kPieceOverlapTolerance and
// b.start < a.end - kPieceOverlapTolerance.
bool piecesOverlap(const AnglePieces& a, const AnglePieces& b);
inline constexpr double kPieceOverlapTolerance = 0.001;

// CircularLayout: the circular view's geometry. The cycle runs around a dial, the drawn lanes
// and their slots are rings from the inside out; ring radii, hit tests and lane lookups.
#pragma once

#include "geom/offset.h"
#include "geom/size.h"
#include "layout/lane_stack.h"
#include "model/models.h"

// Built for one paint, pointer event or fit and dropped afterwards; it holds its own copy of
// the document. Lengths are chart pixels before zoom and pan; angles are cycle degrees.
class CircularLayout {
 public:
  static constexpr double kCenterDrop = 18;  // the dial's centre lies this far below the middle
  static constexpr double kInnerRadius = 58;
  static constexpr double kOuterInset = 74;  // outermost ring aimed this far inside half the view
  static constexpr double kLaneGap = 18;     // between lanes, only with multi-slot lanes
  static constexpr double kMaxPitch = 56;
  static constexpr double kMinPitch = 32;
  static constexpr double kMinPitchMulti = 24;
  static constexpr double kSingleRingPitch = 46;
  static constexpr double kMaxRingWidth = 17;
  static constexpr double kMinRingWidth = 14;
  static constexpr double kMinRingWidthMulti = 10;
  static constexpr double kTickGap = 38;
  static constexpr double kAngleSlop = 0.5;
  static constexpr double kLaneHalfGap = 9;

  CircularLayout(const Project& project, geom::Size size);

  const Project& project() const { return project_; }
  geom::Size size() const { return size_; }
  geom::Point center() const { return center_; }
  // Radial distance between neighbouring rings.
  double pitch() const { return pitch_; }
  // Radial thickness of an action ring.
  double ringWidth() const { return ringWidth_; }
  double th() const { return ringWidth_; }
  const QList<qint64>& lanes() const { return stack_.lanes(); }

  // The number of rings: the slots of all drawn lanes.
  int subRingCount() const { return static_cast<int>(stack_.totalSlots()); }
  qint64 slotsOf(qint64 lane) const { return project_.slotsOf(lane); }
  int slotOf(const Action& action) const;
  int laneIndexOf(qint64 lane) const { return stack_.indexOf(lane); }
  // The ring index of the lane's slot 0 (past all rings for a lane that is not drawn).
  int subRingIndexOfLane(qint64 lane) const { return static_cast<int>(stack_.slotsBefore(lane)); }
  // Radius of the centre line of the lane's ring for the slot (clamped to the lane's slots);
  // the inner radius for a lane that is not drawn.
  double radiusFor(qint64 lane, int slot = 0) const;
  // Centre line of the outermost ring.
  double rMax() const;
  // Where the tick ring begins.
  double tickR() const { return rMax() + ringWidth_ / 2 + kTickGap; }

  // The action whose ring lies nearest the point among those within half the ring width plus
  // slop of it and within their angles (0.5° of tolerance); ties go to the earlier action.
  // Null for none; the pointer is into project().actions and lives as long as this layout.
  const Action* hitTest(geom::Point point, double slop = 3) const;
  LaneSlot laneSlotAtRadius(double radius) const;

 private:
  Project project_;
  geom::Size size_;
  layout::LaneStack stack_;
  geom::Point center_;
  double pitch_ = kSingleRingPitch;
  double ringWidth_ = kMaxRingWidth;
};

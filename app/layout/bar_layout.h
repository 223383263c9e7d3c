// BarLayout: the bar view's geometry. The cycle runs along a horizontal axis, the drawn lanes
// and their slots are stacked as rows below it; bars, hit tests and lane lookups come from here.
#pragma once

#include <QList>
#include <memory>
#include <mutex>
#include <vector>

#include "geom/offset.h"
#include "geom/rect.h"
#include "geom/size.h"
#include "layout/lane_stack.h"
#include "model/models.h"

// The document's actions by lane, then start angle, then id (code-unit order): the bar view's
// drawing order, later entries on top. Equal keys keep their document order.
QList<Action> orderActions(const Project& project);

// Built for one paint, pointer event or fit and dropped afterwards. It holds its own copy of
// the document (a few shared references), so it stays valid when the controller moves on.
// Lengths are chart pixels before the canvas's zoom and pan; angles are cycle degrees.
class BarLayout {
 public:
  static constexpr double kPlotLeft = 210;
  static constexpr double kRightMargin = 56;
  static constexpr double kTop = 210;
  static constexpr double kBarHeight = 18;
  static constexpr double kLaneGap = 16;          // between lanes, only with multi-slot lanes
  static constexpr double kReservedHeight = 350;  // kept free of rows when the pitch is chosen
  static constexpr double kMaxPitch = 58;
  static constexpr double kMinPitch = 44;
  static constexpr double kMinPitchMulti = 36;
  static constexpr double kHitSlop = 4;
  static constexpr double kLaneHalfGap = 8;

  BarLayout(const Project& project, geom::Size size);

  const Project& project() const { return project_; }
  geom::Size size() const { return size_; }
  // Vertical distance between slot rows.
  double pitch() const { return pitch_; }
  // The drawn lanes, in order.
  const QList<qint64>& lanes() const { return stack_.lanes(); }

  double plotRight() const { return size_.width - kRightMargin; }
  // Width of the angle axis.
  double span() const { return size_.width - kRightMargin - kPlotLeft; }
  double xFor(double angle) const;
  // The inverse of xFor, limited to 0..360.
  double angleAt(double x) const;

  qint64 slotsOf(qint64 lane) const { return project_.slotsOf(lane); }
  int slotOf(const Action& action) const;
  // Position among the drawn lanes, -1 when the lane is not drawn.
  int laneIndexOf(qint64 lane) const { return stack_.indexOf(lane); }
  // The height of the drawn lanes above it (all of them for a lane that is not drawn).
  double _laneOffsetBefore(qint64 lane) const;
  // Top of the lane's first slot row.
  double yForLane(qint64 lane) const { return kTop + _laneOffsetBefore(lane); }
  double yForSlot(qint64 lane, int slot) const { return yForLane(lane) + slot * pitch_; }
  // Bottom of the last lane.
  double plotBottom() const;

  // The action's bar: at least 3 wide and never past the 360° edge (the painter draws the part
  // of a wrapping action beyond it).
  geom::Rect rectFor(const Action& action) const;

  // orderActions of the document, made once for this layout (on first use: the layout's own
  // users walk drawOrder()).
  const QList<Action>& ordered() const;
  // The same order as pointers into the layout's copy of the document, which live as long as
  // the layout.
  const std::vector<const Action*>& drawOrder() const { return order_; }
  QList<Action> actionsInLane(qint64 lane) const;

  // The topmost action whose bar, grown by kHitSlop, holds the point; null for none. The
  // pointer is into the layout's copy of the document and lives as long as this layout.
  const Action* hitTest(geom::Point point) const;
  LaneSlot laneSlotAt(double y) const;
  qint64 laneAt(double y) const { return laneSlotAt(y).lane; }

 private:
  Project project_;
  geom::Size size_;
  layout::LaneStack stack_;
  double pitch_ = kMaxPitch;
  std::vector<const Action*> order_;
  // ordered() as a list of its own, made when first asked for (strips share a layout), and
  // shared by the copies of the layout, whose order is the same.
  struct Ordered {
    std::once_flag once;
    QList<Action> list;
  };
  std::shared_ptr<Ordered> ordered_ = std::make_shared<Ordered>();
};

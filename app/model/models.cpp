// The timing-chart values: copies with replaced fields, derived queries and the example document.
#include "model/models.h"

#include <algorithm>
#include <limits>
#include <set>

namespace {

// Produces changed copies of the timing-chart values and answers questions about a project's
// lanes, stations and actions. Each copyWith copies the whole value and passes the fields of its
// Changes through replace, leaving the source untouched. The lane queries derive their answers
// from the actions on every call, so there is no cached count to keep in step. demo builds a small
// project that exercises these parts together.
template <typename T>
void replace(T& field, const std::optional<T>& value) {
  // A value that is present is written even if it is 0, false or an empty list; only an absent one
  // keeps the field.
  if (value) field = *value;
}

}  // namespace

Cycle Cycle::copyWith(const Changes& c) const {
  Cycle r = *this;
  replace(r.durationMs, c.durationMs);
  return r;
}

// The id cannot be changed here, so actions that refer to the station by stationId still find it.
Station Station::copyWith(const Changes& c) const {
  Station r = *this;
  replace(r.name, c.name);
  replace(r.order, c.order);
  replace(r.color, c.color);
  return r;
}

Dependency Dependency::copyWith(const Changes& c) const {
  Dependency r = *this;
  replace(r.routeOffset, c.routeOffset);
  return r;
}

// A new id is written to this field alone. The toId of the links in deps, and the fromId of links
// held by other actions, keep the old id unless the caller replaces them too.
Action Action::copyWith(const Changes& c) const {
  Action r = *this;
  replace(r.id, c.id);
  replace(r.name, c.name);
  replace(r.stationId, c.stationId);
  replace(r.driver, c.driver);
  replace(r.startAngle, c.startAngle);
  replace(r.durationAngle, c.durationAngle);
  replace(r.layer, c.layer);
  replace(r.color, c.color);
  replace(r.row, c.row);
  replace(r.deps, c.deps);
  return r;
}

// The angles are stored as given, neither ordered nor wrapped into one turn.
PhaseZone PhaseZone::copyWith(const Changes& c) const {
  PhaseZone r = *this;
  replace(r.name, c.name);
  replace(r.startAngle, c.startAngle);
  replace(r.endAngle, c.endAngle);
  return r;
}

// Each zone ends where the next begins, so the four cover 0 to 360 without a gap.
QList<PhaseZone> defaultPhaseZones() {
  return {
      {QStringLiteral("分区 1"), 0, 90},
      {QStringLiteral("分区 2"), 90, 180},
      {QStringLiteral("分区 3"), 180, 270},
      {QStringLiteral("分区 4"), 270, 360},
  };
}

UnitSettings UnitSettings::copyWith(const Changes& c) const {
  UnitSettings r = *this;
  replace(r.timeUnit, c.timeUnit);
  replace(r.phaseUnit, c.phaseUnit);
  replace(r.precision, c.precision);
  replace(r.snapAngle, c.snapAngle);
  replace(r.snapTime, c.snapTime);
  replace(r.showGrid, c.showGrid);
  replace(r.snapGrid, c.snapGrid);
  replace(r.autoSplitWrap, c.autoSplitWrap);
  return r;
}

ViewState ViewState::copyWith(const Changes& c) const {
  ViewState r = *this;
  replace(r.mode, c.mode);
  replace(r.zoom, c.zoom);
  replace(r.panX, c.panX);
  replace(r.panY, c.panY);
  replace(r.showDeps, c.showDeps);
  replace(r.showRuler, c.showRuler);
  replace(r.showPhaseBands, c.showPhaseBands);
  replace(r.showRingBg, c.showRingBg);
  replace(r.showLayerLabels, c.showLayerLabels);
  replace(r.selectedIds, c.selectedIds);
  return r;
}

std::optional<QString> ViewState::selectedId() const {
  if (selectedIds.isEmpty()) return std::nullopt;
  return selectedIds.first();
}

// Fields are replaced independently: new actions do not adjust laneSlots, minLaneCount or the
// selected ids in viewState.
Project Project::copyWith(const Changes& c) const {
  Project r = *this;
  replace(r.name, c.name);
  replace(r.cycle, c.cycle);
  replace(r.stations, c.stations);
  replace(r.actions, c.actions);
  replace(r.units, c.units);
  replace(r.viewState, c.viewState);
  replace(r.phaseZones, c.phaseZones);
  replace(r.keepEmptyLanes, c.keepEmptyLanes);
  replace(r.minLaneCount, c.minLaneCount);
  replace(r.laneSlots, c.laneSlots);
  replace(r.autoSaveEnabled, c.autoSaveEnabled);
  replace(r.autoSaveMinutes, c.autoSaveMinutes);
  replace(r.arch, c.arch);
  return r;
}

qint64 Project::slotsOf(qint64 lane) const {
  // A stored 0 gives 1 and a stored 9 gives 5; the map itself is not corrected.
  return std::clamp<qint64>(laneSlots.value(lane, 1), 1, 5);
}

// The result points into this project's own list, so it must not be kept once that list changes or
// the project is gone. With duplicate ids the first station wins.
const Station* Project::stationById(const QString& id) const {
  for (const Station& s : stations) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

// Taking an optional lets the result of ViewState::selectedId be passed straight in.
const Action* Project::actionById(const std::optional<QString>& id) const {
  if (!id) return nullptr;
  for (const Action& a : actions) {
    if (a.id == *id) return &a;
  }
  return nullptr;
}

qint64 Project::maxLayer() const {
  // Starting at 0 means that no actions and actions only in lane 0 give the same answer.
  qint64 m = 0;
  for (const Action& a : actions) m = std::max(m, a.layer);
  return m;
}

namespace {

// The set drops duplicates and sorts; renderLanes relies on that order for its output and for
// finding the largest layer.
std::set<qint64> usedLayers(const ActionList& actions) {
  std::set<qint64> layers;
  for (const Action& a : actions) layers.insert(a.layer);
  return layers;
}

}  // namespace

qsizetype Project::laneCount() const { return static_cast<qsizetype>(usedLayers(actions).size()); }

QList<qint64> Project::renderLanes() const {
  const std::set<qint64> used = usedLayers(actions);
  QList<qint64> lanes;
  // With layers 0 and 3 in use this branch gives 0, 3, while the one below gives 0, 1, 2, 3.
  if (!keepEmptyLanes) {
    lanes.reserve(static_cast<qsizetype>(used.size()));
    for (qint64 l : used) lanes.append(l);
    return lanes;
  }
  // Without actions, -1 makes the count below 0, so minLaneCount alone decides.
  const qint64 largest = used.empty() ? -1 : *used.rbegin();
  // Saturate so that a value built in code at the very top of the range cannot overflow.
  const qint64 above = largest == std::numeric_limits<qint64>::max() ? largest : largest + 1;
  // A largest layer of 2 needs 3 lanes; with minLaneCount 5 the result is lanes 0 to 4.
  const qint64 n = std::max(above, minLaneCount);
  if (n > 0) lanes.reserve(static_cast<qsizetype>(n));
  for (qint64 l = 0; l < n; ++l) lanes.append(l);
  return lanes;
}

bool Project::hasMultiSlotLanes() const {
  // A QMap iterator dereferences to the value, so the test sees slot counts, not lane numbers.
  return std::any_of(laneSlots.cbegin(), laneSlots.cend(), [](qint64 n) { return n > 1; });
}

Project Project::demo() {
  const auto fs = [](const char* from, const char* to) {
    return Dependency{QString::fromUtf8(from), QString::fromUtf8(to), DepType::fs, 0, 0};
  };
  const auto action = [](const char* id, const char* name, const char* station, const char* driver,
                         double start, double duration, qint64 layer, quint32 color,
                         QList<Dependency> deps) {
    return Action{QString::fromUtf8(id),
                  QString::fromUtf8(name),
                  QString::fromUtf8(station),
                  QString::fromUtf8(driver),
                  start,
                  duration,
                  layer,
                  color,
                  -1,
                  std::move(deps)};
  };

  Project p;
  p.name = QStringLiteral("装配线节拍");
  p.schema = QStringLiteral("zqv/1.3");
  p.cycle = Cycle{2400, 0, CycleDirection::cw, CycleOrigin::twelve, 1};
  p.stations = {
      {QStringLiteral("ST1"), QStringLiteral("上料工位"), 0, 0xFF4CC9F0},
      {QStringLiteral("ST2"), QStringLiteral("加工工位"), 1, 0xFFFFD166},
      {QStringLiteral("ST3"), QStringLiteral("检测工位"), 2, 0xFF34D399},
  };
  // Actions that share a lane do not overlap: A1 ends at 45 before A2 starts at 50, and A3 ends at
  // 160 before A5 starts at 200. A4 runs from 100 to 150, during A3, and so has lane 2 to itself.
  // Its link's offset of 10 matches its start 10° after A3's.
  p.actions = {
      action("A1", "上料", "ST1", "气缸 Y1", 0, 45, 0, 0xFF4CC9F0, {}),
      action("A2", "定位夹紧", "ST1", "气缸 Y2", 50, 55, 0, 0xFF7BD88F, {fs("A1", "A2")}),
      action("A3", "伺服下压", "ST2", "伺服 M1", 90, 70, 1, 0xFFFFD166, {fs("A2", "A3")}),
      action("A4", "超声焊接", "ST2", "超声 U1", 100, 50, 2, 0xFFF472B6,
             {Dependency{QStringLiteral("A3"), QStringLiteral("A4"), DepType::ss, 10, 0}}),
      action("A5", "视觉检测", "ST3", "相机 C1", 200, 70, 1, 0xFF7C5CFF, {fs("A4", "A5")}),
  };
  // Units, view and lane options, autosave and the architecture part keep their defaults.
  p.phaseZones = {
      {QStringLiteral("上料相位"), 0, 70},
      {QStringLiteral("加工相位"), 70, 200},
      {QStringLiteral("检测相位"), 200, 360},
  };
  return p;
}

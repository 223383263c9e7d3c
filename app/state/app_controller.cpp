// The controller's state, its history and notification, the document's life, and the
// timing-chart editing operations.
#include "state/app_controller.h"

#include <algorithm>
#include <cmath>

#include "layout/lane_slots.h"
#include "state/critical_path.h"
#include "util/number_format.h"

namespace {

// v limited to lo..hi, the upper bound applied first: when hi < lo (an action longer than the
// cycle leaves its start no room) the lower bound wins, and NaN gives lo. std::clamp would be
// undefined there.
double limit(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }
// The whole-number form for lanes, slots and minutes, which avoids a detour through double; here
// too the lower bound wins when hi < lo.
qint64 limit(qint64 v, qint64 lo, qint64 hi) { return std::max(lo, std::min(v, hi)); }

// The multiple of the step nearest to v, halves away from zero; a step of 0 or less keeps v.
double snapToStep(double v, double step) {
  // With a step of 5, 47 gives 9.4, rounded to 9, so 45; 47.5 gives 9.5, rounded to 10, so 50.
  return step > 0 ? numfmt::roundHalfAway(v / step) * step : v;
}

constexpr quint32 kActionPalette[] = {0xFF4CC9F0, 0xFF7BD88F, 0xFFFFD166, 0xFFFF8A5C,
                                      0xFFF472B6, 0xFFA78BFA, 0xFF38BDF8, 0xFF34D399};

// The 8 is the palette's length. The count taken before the new action is appended picks its
// colour, so the ninth action (count 8) starts again at the first entry.
quint32 paletteColor(qsizetype count) { return kActionPalette[count % 8]; }

QString num(qint64 n) { return QString::number(n); }

// "A" + the first number from actions + 1 upward that no action has as its id.
QString newActionId(const ActionList& actions) {
  // The ids are gathered into a set first so that each try in the loop below is a lookup and not a
  // scan of the list. With A1 and A3 present, n starts at 3, A3 is taken, and the result is A4;
  // the gap at A2 is not filled.
  IdSet ids;
  ids.reserve(actions.size());
  for (const Action& a : actions) ids.insert(a.id);
  qint64 n = actions.size() + 1;
  while (ids.contains(QStringLiteral("A") + num(n))) ++n;
  return QStringLiteral("A") + num(n);
}

QString arrow(const QString& from, const QString& to) { return from + QStringLiteral("→") + to; }

bool overlapsInTime(const Action& a, const Action& b) {
  return angleRangesOverlap(a.startAngle, a.startAngle + a.durationAngle, b.startAngle,
                            b.startAngle + b.durationAngle);
}

// The document newProject installs; it keeps the current units and view mode.
Project newDocument(const Project& current) {
  Project p;
  p.name = QStringLiteral("未命名设计");
  p.schema = QStringLiteral("zqv/1.3");
  p.cycle = Cycle{2400, 0, CycleDirection::cw, CycleOrigin::twelve, 1};
  p.stations = {
      Station{QStringLiteral("ST1"), QStringLiteral("工位 1"), 0, 0xFF4CC9F0},
      Station{QStringLiteral("ST2"), QStringLiteral("工位 2"), 1, 0xFFFFD166},
  };
  // The link sits in the deps of its successor A2 and refers to both actions by id, and the
  // selection below names A1, so these ids have to be changed together.
  p.actions = {
      Action{QStringLiteral("A1"),
             QStringLiteral("动作 1"),
             QStringLiteral("ST1"),
             QStringLiteral("气缸 Y1"),
             0,
             70,
             0,
             0xFF4CC9F0,
             0,
             {}},
      Action{QStringLiteral("A2"),
             QStringLiteral("动作 2"),
             QStringLiteral("ST2"),
             QStringLiteral("气缸 Y2"),
             80,
             60,
             1,
             0xFF7BD88F,
             1,
             {Dependency{QStringLiteral("A1"), QStringLiteral("A2"), DepType::fs, 0, 0}}},
  };
  // Read from the document being replaced, so the caller must pass it before installing the new
  // one. Of the view state just the mode is taken over; the selection is set afresh.
  p.units = current.units;
  p.viewState.mode = current.viewState.mode;
  p.viewState.selectedIds = {QStringLiteral("A1")};
  p.phaseZones = defaultPhaseZones();
  // Lane options, autosave and the architecture part keep their defaults.
  return p;
}

}  // namespace

// A null scheduler falls back to the system one. The demo project passes through _syncLaneFloor as
// loaded and new documents do, so minLaneCount agrees with its layers from the start.
AppController::AppController(Scheduler* scheduler, QObject* parent)
    : QObject(parent),
      scheduler_(scheduler ? *scheduler : systemScheduler()),
      project_(_syncLaneFloor(Project::demo())) {}

AppController::~AppController() {
  // The tick's writes still under way end before the controller they report to goes.
  BackgroundWriter::shared().waitUntilIdle();
}

// --- status, history -----------------------------------------------------------------------------

void AppController::setStatus(const QString& text) {
  status_ = text;
  emit changed();
}

// failedStatus_ is set before setStatus emits changed(), so a listener sees both texts already in
// place.
void AppController::setFailureStatus(const QString& text) {
  failedStatus_ = text;
  setStatus(text);
}

// Entries are whole projects, so this has to run before project_ is replaced. Past kHistoryLimit
// the oldest entry is dropped, which limits how far back undo reaches.
void AppController::_pushUndo() {
  undoStack_.append(project_);
  if (undoStack_.size() > kHistoryLimit) undoStack_.removeFirst();
}

void AppController::_clearHistories() {
  undoStack_.clear();
  redoStack_.clear();
}

// The route for edits that can be undone. The old project is saved first, then redo is emptied
// because its entries follow from a state that is being left. The lane floor and the critical path
// are brought up to date before changed(), so listeners never see the new actions with the old
// path. Without a status the previous text stays.
void AppController::_mutate(const Project& next, const std::optional<QString>& status) {
  _pushUndo();
  redoStack_.clear();
  project_ = _syncLaneFloor(next);
  dirty_ = true;
  if (status) status_ = *status;
  _recomputeCritical();
  emit changed();
}

// On the home page an option is stored without marking the document dirty or touching the redo
// stack; in the other modes it counts as a change to the document.
void AppController::_changeOption(const Project& next, const QString& status) {
  if (appMode_ != AppMode::home) {
    _changeDirect(next, status);
    return;
  }
  project_ = next;
  status_ = status;
  emit changed();
}

// For changes that take no undo step. Redo is still cleared, since its snapshots are whole
// projects and would overwrite this change. Neither the lane floor nor the critical path is worked
// out here, so a caller must leave the actions alone or do that itself.
void AppController::_changeDirect(const Project& next, const std::optional<QString>& status) {
  redoStack_.clear();
  project_ = next;
  dirty_ = true;
  if (status) status_ = *status;
  emit changed();
}

// With undo false the change joins the current state without a step of its own, so several calls
// in a row can belong to one earlier step.
void AppController::_changeArch(const ArchDoc& doc, const std::optional<QString>& status,
                                bool undo) {
  if (undo) {
    _mutate(project_.copyWith({.arch = doc}), status);
  } else {
    _changeDirect(project_.copyWith({.arch = doc}), status);
  }
}

void AppController::undo() {
  if (undoStack_.isEmpty()) return;
  // The present project goes onto the redo stack before it is overwritten. The call below reads it
  // from there, as the architecture being left, once project_ already holds the restored one.
  redoStack_.append(project_);
  project_ = undoStack_.takeLast();
  _archSelectRestored(redoStack_.last().arch);
  dirty_ = true;
  status_ = QStringLiteral("撤销");
  _recomputeCritical();
  emit changed();
}

void AppController::redo() {
  if (redoStack_.isEmpty()) return;
  // No trimming is needed as in _pushUndo: the entry put back takes the place of one that undo
  // removed from this stack.
  undoStack_.append(project_);
  project_ = redoStack_.takeLast();
  dirty_ = true;
  status_ = QStringLiteral("重做");
  _recomputeCritical();
  emit changed();
}

Project AppController::_syncLaneFloor(const Project& p) {
  // The largest layer, or -1 without actions; a file may hold only negative layers.
  qint64 m = p.actions.isEmpty() ? -1 : p.actions.first().layer;
  for (const Action& a : p.actions) m = std::max(m, a.layer);
  // Layers count from 0, so a highest layer of 2 needs 3 lanes. With keepEmptyLanes on and
  // minLaneCount at 5 the result stays 5; with it off the count falls to 3.
  qint64 n = m + 1;
  if (p.keepEmptyLanes) n = std::max(n, p.minLaneCount);
  // A negative n comes from a file whose layers are all below -1 and leaves the project as it is;
  // an equal count saves the copy.
  if (n < 0 || n == p.minLaneCount) return p;
  return p.copyWith({.minLaneCount = n});
}

void AppController::_recomputeCritical() {
  // Most steps (a move, a name, a colour) leave the network the path is made of as it was, and
  // working the path of a large chart out again costs more than the rest of the step; a step that
  // changes it (a duration, a link) mostly leaves the path where it was.
  if (criticalFrom_ && sameNetwork(*criticalFrom_, project_.actions)) return;
  // The previous actions and the path found for them let the update start from the old result;
  // without them the path is worked out in full.
  if (criticalFrom_) {
    updateCriticalPath(project_.actions, *criticalFrom_, critical_);
  } else {
    critical_ = criticalPath(project_.actions);
  }
  // Recorded last, because the update above still needs the list that critical_ was computed from.
  criticalFrom_ = project_.actions;
}

QString AppController::_baseName(const QString& path) {
  // Both separators are looked for, whatever the platform, and the later one counts:
  // "C:\charts/a.json" gives "a.json". A path without any is returned whole, and one ending in a
  // separator gives an empty name.
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf('/'));
  return cut < 0 ? path : path.mid(cut + 1);
}

int AppController::_effectiveSlot(const Project& p, const Action& action) {
  return effectiveSlot(p, action);
}

// --- the document's life -------------------------------------------------------------------------

void AppController::loadProject(const Project& p, const LoadOptions& options) {
  // The chart brings its own options.
  carried_.keepEmptyLanes.reset();
  carried_.autoSaveEnabled.reset();
  carried_.autoSaveMinutes.reset();
  // Snapshots hold whole projects, so an entry left here would let undo bring back the previous
  // document under the new one's path.
  _clearHistories();
  ++documentEpoch_;
  project_ = _syncLaneFloor(p);
  // Assigned even when empty, so a project loaded without a path does not keep the old file's.
  // archPath_ below differs: it stays unless the options bring one.
  seqPath_ = options.path;
  if (options.archPath) archPath_ = options.archPath;
  dirty_ = options.dirty;
  status_ = options.path ? QStringLiteral("已打开 ") + _baseName(*options.path)
                         : QStringLiteral("已载入");
  _recomputeCritical();
  emit changed();
}

void AppController::loadProject(const Project& p) { loadProject(p, LoadOptions{}); }

void AppController::newProject() {
  _clearHistories();
  ++documentEpoch_;
  // Built while project_ is still the old document, from which newDocument takes the units and the
  // view mode.
  Project next = newDocument(project_);
  // An option set on the home page wins over the new document's default. The three carried values
  // are cleared below once used, so they apply to a single new project.
  next.keepEmptyLanes = carried_.keepEmptyLanes.value_or(next.keepEmptyLanes);
  next.autoSaveEnabled = carried_.autoSaveEnabled.value_or(next.autoSaveEnabled);
  next.autoSaveMinutes = carried_.autoSaveMinutes.value_or(next.autoSaveMinutes);
  carried_.keepEmptyLanes.reset();
  carried_.autoSaveEnabled.reset();
  carried_.autoSaveMinutes.reset();
  // The grid waits for the next architecture document, and shows here meanwhile.
  next.arch.gridSnap = carried_.gridSnap.value_or(next.arch.gridSnap);
  next.arch.gridSize = carried_.gridSize.value_or(next.arch.gridSize);
  project_ = _syncLaneFloor(next);
  seqPath_.reset();
  dirty_ = true;
  status_ = QStringLiteral("新建项目");
  _recomputeCritical();
  emit changed();
}

void AppController::goHome() {
  // Worked out before the fields are reset, since afterwards the comparison would always find
  // nothing to report. Going home twice in a row therefore emits changed() once, although
  // documentEpoch_ advances both times.
  const bool changes = appMode_ != AppMode::home || dirty_ || seqPath_ || archPath_;
  appMode_ = AppMode::home;
  ++documentEpoch_;
  dirty_ = false;
  seqPath_.reset();
  archPath_.reset();
  status_ = QStringLiteral("首页");
  if (changes) emit changed();
}

void AppController::setAppMode(AppMode mode) {
  // Choosing the current mode again leaves the status text alone and sends no notification.
  if (mode == appMode_) return;
  appMode_ = mode;
  switch (mode) {
    case AppMode::architecture:
      status_ = QStringLiteral("架构图设计 · 手绘识别");
      break;
    case AppMode::sequence:
      status_ = QStringLiteral("时序图设计");
      break;
    case AppMode::home:
      status_ = QStringLiteral("首页");
      break;
  }
  emit changed();
}

// --- actions -------------------------------------------------------------------------------------

void AppController::addAction(double angle) {
  const ActionList& actions = project_.actions;
  const qint64 b = actions.size() + 1;
  // One beyond the highest layer, so the new action gets a lane of its own and cannot overlap
  // another there. Lanes are stored from 0 and shown from 1, hence lane + 1 in the status.
  const qint64 lane = project_.maxLayer() + 1;
  Action a;
  a.id = newActionId(actions);
  // The name uses the count and the id uses the first free number, so the two can differ: after A1
  // and A3 comes A4, named with 3.
  a.name = QStringLiteral("动作 ") + num(b);
  a.stationId = project_.stations.isEmpty() ? QStringLiteral("ST1") : project_.stations.first().id;
  a.driver = QString();
  a.startAngle = limit(angle, 0.0, 359.0);
  a.durationAngle = 45;
  a.layer = lane;
  a.color = paletteColor(actions.size());
  a.row = 0;
  ActionList next = actions;
  next.append(a);
  // The action and its selection go in through one _mutate, so a single undo takes back both.
  _mutate(project_.copyWith(
              {.actions = next,
               .viewState = project_.viewState.copyWith({.selectedIds = QStringList{a.id}})}),
          QStringLiteral("新增 ") + a.id + QStringLiteral("（最外层 L") + num(lane + 1) +
              QStringLiteral("）"));
}

void AppController::deleteAction(const QString& id) {
  const ActionList& actions = project_.actions;
  // Checked before anything is copied; the refusal only sets the status and leaves the history as
  // it was.
  if (actions.size() <= 1) {
    setStatus(QStringLiteral("至少保留一个动作 / 泳道，无法删除"));
    return;
  }
  if (!project_.actionById(id)) return;
  ActionList next = actions;
  // Walk backwards so that removals do not move the indices still to come.
  for (qsizetype i = actions.size() - 1; i >= 0; --i) {
    const Action& a = actions[i];
    if (a.id == id) {
      next.removeAt(i);
      continue;
    }
    // Links to the deleted action are stored with other actions, so their deps are filtered too;
    // otherwise they would keep an id that no action has.
    const auto linked = [&](const Dependency& d) { return d.fromId == id || d.toId == id; };
    if (std::any_of(a.deps.cbegin(), a.deps.cend(), linked)) {
      QList<Dependency> deps = a.deps;
      deps.removeIf(linked);
      next.replace(i, a.copyWith({.deps = deps}));
    }
  }
  // The id also leaves the selection, in the same undo step as the removal.
  QStringList selected = project_.viewState.selectedIds;
  selected.removeAll(id);
  _mutate(project_.copyWith({.actions = next,
                             .viewState = project_.viewState.copyWith({.selectedIds = selected})}),
          QStringLiteral("删除 ") + id);
}

void AppController::duplicateSelected() {
  const Action* source = project_.actionById(project_.viewState.selectedId());
  if (!source) return;
  Action copy = *source;
  copy.id = newActionId(project_.actions);
  copy.name = source->name + QStringLiteral(" 副本");
  // Moved 10 degrees on so the copy is not at the same angle as its source, with 359 as the last
  // start: 355 gives 359, not 365.
  copy.startAngle = limit(source->startAngle + 10, 0.0, 359.0);
  copy.layer = project_.maxLayer() + 1;
  copy.row = 0;
  // The source's links name the source as their successor, so they would not fit the copy's new
  // id.
  copy.deps = {};
  ActionList next = project_.actions;
  next.append(copy);
  _mutate(project_.copyWith(
              {.actions = next,
               .viewState = project_.viewState.copyWith({.selectedIds = QStringList{copy.id}})}),
          QStringLiteral("复制 ") + copy.id);
}

// Shared by the single-action edits: change is applied to the action with this id, the rest stay
// as they are, and the result becomes one undo step. change runs before this returns, so callers
// may let it capture local variables by reference. Callers that want no step for an unchanged
// value have to return before calling.
void AppController::updateAction(const QString& id,
                                 const std::function<Action(const Action&)>& change,
                                 const std::optional<QString>& status) {
  const ActionList& actions = project_.actions;
  ActionList next = actions;
  qsizetype i = 0;
  for (const Action& a : actions) {
    if (a.id == id) next.replace(i, change(a));
    ++i;
  }
  _mutate(project_.copyWith({.actions = next}), status);
}

void AppController::setActionStart(const QString& id, double angle) {
  const Action* a = project_.actionById(id);
  if (!a) return;
  // The latest start leaves room for the duration: with 45 degrees, a request for 340 is limited
  // to 315 before the snap. The value is captured by copy because a points into the project that
  // updateAction replaces.
  const double v = snapToStep(limit(angle, 0.0, 360.0 - a->durationAngle), project_.cycle.snapDeg);
  updateAction(id, [v](const Action& x) { return x.copyWith({.startAngle = v}); });
}

void AppController::setActionDuration(const QString& id, double angle) {
  const Action* a = project_.actionById(id);
  if (!a) return;
  double v = snapToStep(limit(angle, 5.0, 360.0), project_.cycle.snapDeg);
  // Cut back to end at 360; an action that starts beyond 360 (only a file holds one) keeps a
  // duration of 0 rather than a negative one.
  if (a->startAngle + v > 360) v = std::max(0.0, 360 - a->startAngle);
  updateAction(id, [v](const Action& x) { return x.copyWith({.durationAngle = v}); });
}

void AppController::alignPhase() {
  const QStringList& selected = project_.viewState.selectedIds;
  const Action* first = project_.actionById(project_.viewState.selectedId());
  if (!first) return;
  // The action given by selectedId() sets the phase for the whole selection.
  const double s = first->startAngle;
  const ActionList& actions = project_.actions;
  ActionList next = actions;
  qsizetype i = 0;
  for (const Action& a : actions) {
    if (selected.contains(a.id)) {
      // An action too long to begin there starts earlier so that it ends at 360: for s = 300 a
      // duration of 100 starts at 260. No snapping is applied.
      next.replace(i, a.copyWith({.startAngle = limit(s, 0.0, 360.0 - a.durationAngle)}));
    }
    ++i;
  }
  // The text is built before _mutate replaces the project, so selected, a reference into it, is
  // still valid when its size is read.
  _mutate(project_.copyWith({.actions = next}),
          QStringLiteral("对齐相位（") + num(selected.size()) + QStringLiteral(" 个动作）"));
}

// --- lanes and slots -----------------------------------------------------------------------------

void AppController::changeLayer(const QString& id, qint64 delta) {
  const Action* a = project_.actionById(id);
  if (!a) return;
  const qint64 lane = limit(a->layer + delta, qint64{0}, kMaxLane);
  // At either end of the lane range the limited value equals the present one, and returning here
  // keeps an empty step out of the undo history.
  if (lane == a->layer) return;
  updateAction(
      id, [lane](const Action& x) { return x.copyWith({.layer = lane}); },
      QStringLiteral("层 L") + num(lane + 1));
}

bool AppController::_slotTaken(const Action& self, qint64 lane, qint64 slot) const {
  for (const Action& other : project_.actions) {
    // Slots are compared through effectiveSlot rather than the stored row, and the action itself
    // is skipped so it does not collide with its own place. Sharing a slot is fine as long as the
    // times do not overlap.
    if (other.id != self.id && other.layer == lane && effectiveSlot(project_, other) == slot &&
        overlapsInTime(self, other)) {
      return true;
    }
  }
  return false;
}

void AppController::moveActionTo(const QString& id, qint64 lane, qint64 slot) {
  const Action* a = project_.actionById(id);
  if (!a) return;
  const qint64 l = limit(lane, qint64{0}, kMaxLane);
  // The lane is limited first because the number of slots depends on it. Slots count from 0, so a
  // lane with 3 slots accepts 0 to 2, and a request for 7 becomes 2.
  const qint64 s = limit(slot, qint64{0}, project_.slotsOf(l) - 1);
  if (l == a->layer && s == effectiveSlot(project_, *a)) return;
  // Asked before the move, with the action's present times. An overlap does not stop the move; it
  // only adds a note to the status.
  const bool overlap = _slotTaken(*a, l, s);
  QString status = QStringLiteral("移至 L") + num(l + 1) + QStringLiteral(" · 槽 ") + num(s + 1);
  if (overlap) status += QStringLiteral("（有动作时间重叠）");
  updateAction(
      id, [l, s](const Action& x) { return x.copyWith({.layer = l, .row = s}); }, status);
}

bool AppController::canPlaceInLane(const QString& id, qint64 lane,
                                   std::optional<qint64> slot) const {
  const Action* a = project_.actionById(id);
  if (!a) return false;
  // Answers for the place without changing anything; when no slot is given, the one the action
  // occupies now is tested in the other lane.
  return !_slotTaken(*a, lane, slot.value_or(effectiveSlot(project_, *a)));
}

void AppController::setLaneSlots(qint64 lane, qint64 count) {
  // A lane has 1 to 5 slots, so 0 becomes 1 and 9 becomes 5. The comparison below uses the limited
  // value, so asking again for 9 on a lane of 5 records nothing.
  const qint64 c = limit(count, qint64{1}, qint64{5});
  if (c == project_.slotsOf(lane)) return;
  LaneSlots counts = project_.laneSlots;
  QString status;
  if (c > 1) {
    counts.insert(lane, c);
    status = QStringLiteral("泳道 L") + num(lane + 1) + QStringLiteral(" 已加宽为 ") + num(c) +
             QStringLiteral(" 槽（可并列 ") + num(c) + QStringLiteral(" 个动作）");
  } else {
    // One slot is the normal width and is expressed by having no entry, so the map holds just the
    // widened lanes.
    counts.remove(lane);
    status = QStringLiteral("泳道 L") + num(lane + 1) + QStringLiteral(" 恢复 1 槽");
  }
  _mutate(project_.copyWith({.laneSlots = counts}), status);
}

void AppController::setKeepEmptyLanes(bool on) {
  if (on == project_.keepEmptyLanes) return;
  // Kept for newProject, which would otherwise start from the default; loading a chart discards
  // it.
  if (appMode_ == AppMode::home) carried_.keepEmptyLanes = on;
  _changeOption(
      _syncLaneFloor(project_.copyWith({.keepEmptyLanes = on})),
      on ? QStringLiteral("已开启：保留空泳道") : QStringLiteral("已关闭：空泳道自动移除"));
}

// --- dependencies --------------------------------------------------------------------------------

void AppController::addDependency(const QString& from, const QString& to, DepType type,
                                  double offset) {
  // A link from an action to itself is ignored, as is one whose successor does not exist, since
  // the link is stored in the successor's deps.
  if (from == to || !project_.actionById(to)) return;
  updateAction(
      to,
      [&](const Action& x) {
        QList<Dependency> deps = x.deps;
        // An existing link from the same predecessor is removed before the new one is added, so a
        // pair has at most one link, and adding it again changes its type and offset.
        deps.removeIf([&](const Dependency& d) { return d.fromId == from; });
        deps.append(Dependency{from, to, type, offset, 0});
        return x.copyWith({.deps = deps});
      },
      QStringLiteral("添加依赖 ") + arrow(from, to));
}

void AppController::removeDependency(const QString& from, const QString& to) {
  updateAction(
      to,
      [&](const Action& x) {
        QList<Dependency> deps = x.deps;
        deps.removeIf([&](const Dependency& d) { return d.fromId == from; });
        return x.copyWith({.deps = deps});
      },
      QStringLiteral("删除依赖 ") + arrow(from, to));
}

void AppController::setDependencyOffset(const QString& from, const QString& to,
                                        const QString& status, double offset) {
  const Action* successor = project_.actionById(to);
  if (!successor) return;
  const auto fromIt = [&](const Dependency& d) { return d.fromId == from; };
  // Without such a link there is nothing to move, and returning avoids an undo step that changes
  // nothing.
  if (std::none_of(successor->deps.cbegin(), successor->deps.cend(), fromIt)) return;
  // This is the routeOffset of the drawn link, held within -200 to 200, so 350 becomes 200; the
  // offset given to addDependency is a separate value and is left as it is.
  const double v = limit(offset, -200.0, 200.0);
  updateAction(
      to,
      [&](const Action& x) {
        QList<Dependency> deps = x.deps;
        for (Dependency& d : deps) {
          if (fromIt(d)) d = d.copyWith({.routeOffset = v});
        }
        return x.copyWith({.deps = deps});
      },
      status);
}

void AppController::resetDependencyOffset(const QString& from, const QString& to) {
  setDependencyOffset(from, to, QStringLiteral("已复位依赖走线 ") + arrow(from, to), 0);
}

// --- stations, zones and document options --------------------------------------------------------

void AppController::setStations(const QList<Station>& list, const QString& status) {
  if (list.isEmpty()) {
    setStatus(QStringLiteral("至少保留一个工位，无法删除"));
    return;
  }
  IdSet ids;
  for (const Station& s : list) ids.insert(s.id);
  // Actions refer to stations by id, so those whose station is gone move to the first one left. If
  // ST1 is dropped from ST1 and ST2, its actions go to ST2. Both lists change in one step, so undo
  // restores the stations together with the assignments.
  const QString fallback = list.first().id;
  const ActionList& actions = project_.actions;
  ActionList next = actions;
  qsizetype i = 0;
  for (const Action& a : actions) {
    if (!ids.contains(a.stationId)) next.replace(i, a.copyWith({.stationId = fallback}));
    ++i;
  }
  _mutate(project_.copyWith({.stations = list, .actions = next}), status);
}

void AppController::setPhaseZones(const QList<PhaseZone>& list, const QString& status) {
  // No undo step is taken, so a boundary dragged through movePhaseZoneBoundary does not fill the
  // history with its intermediate positions.
  _changeDirect(project_.copyWith({.phaseZones = list}), status);
}

void AppController::movePhaseZoneBoundary(qsizetype index, bool isStart, double angle) {
  // An index outside the list is ignored, because QList's operator[] requires a valid one.
  if (index < 0 || index >= project_.phaseZones.size()) return;
  const double v = limit(angle, 0.0, 400.0);
  QList<PhaseZone> zones = project_.phaseZones;
  zones[index] =
      isStart ? zones[index].copyWith({.startAngle = v}) : zones[index].copyWith({.endAngle = v});
  setPhaseZones(zones, QStringLiteral("调整相位分区"));
}

void AppController::setProjectName(const QString& name) {
  _changeDirect(project_.copyWith({.name = name}), QStringLiteral("项目名称已更新"));
}

void AppController::setUnits(const UnitSettings& units, const std::optional<QString>& status) {
  _changeDirect(project_.copyWith({.units = units}),
                status.value_or(QStringLiteral("单位设置已更新")));
}

void AppController::setCycleDuration(double ms) {
  // Every angle stands for ms / 360 of time: a zero, negative or endless cycle turns every time
  // shown into nonsense and makes every later save fail on a number that is not finite.
  if (!std::isfinite(ms) || ms <= 0) {
    // The old duration stays in force and no undo step is recorded; the user just sees the reason.
    setStatus(QStringLiteral("循环时长须为大于 0 的有限数值，未修改"));
    return;
  }
  _mutate(project_.copyWith({.cycle = project_.cycle.copyWith({.durationMs = ms})}),
          QStringLiteral("循环时长 ") + numfmt::fixedQ(ms, 0) + QStringLiteral(" ms"));
}

void AppController::setAutoSave(const AutoSaveChanges& changes) {
  const bool e = changes.enabled.value_or(project_.autoSaveEnabled);
  // A value not given keeps the present one, and the result is held to 1 to 240 minutes, so 0
  // becomes 1. Comparing after the limit means that asking for 500 when 240 is already set changes
  // nothing.
  const qint64 m =
      limit(changes.minutes.value_or(project_.autoSaveMinutes), qint64{1}, qint64{240});
  if (e == project_.autoSaveEnabled && m == project_.autoSaveMinutes) return;
  if (appMode_ == AppMode::home) {
    // Both values are kept even if one was changed, so newProject takes them over as a pair.
    carried_.autoSaveEnabled = e;
    carried_.autoSaveMinutes = m;
  }
  _changeOption(project_.copyWith({.autoSaveEnabled = e, .autoSaveMinutes = m}),
                e ? QStringLiteral("自动保存：每 ") + num(m) + QStringLiteral(" 分钟")
                  : QStringLiteral("自动保存：已关闭"));
}

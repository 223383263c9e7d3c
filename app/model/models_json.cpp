// Reading and writing the timing-chart document text (*.seq.json, the snapshot and the older flat
// *.zqv.json form): member order, optional members, defaults and kind checks.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "model/models.h"
#include "util/app_error.h"
#include "util/number_format.h"
#include "util/shared_items.h"

namespace {

// Record names used in error messages, so that a user can find the bad member in the file.
constexpr const char* kDocument = "文档";
constexpr const char* kProject = "项目";
constexpr const char* kCycle = "循环";
constexpr const char* kStation = "工位";
constexpr const char* kAction = "动作";
constexpr const char* kDependency = "依赖";
constexpr const char* kZone = "相位分区";
constexpr const char* kUnits = "单位设置";
constexpr const char* kView = "视图状态";

constexpr quint32 kDefaultColor = 0xFF4CC9F0;

const Json& emptyObject() {
  static const Json empty = Json::object();
  return empty;
}

QString label(const char* key, const char* where) {
  return QStringLiteral("“%1”的“%2”").arg(QString::fromUtf8(where), QString::fromUtf8(key));
}

void requireObject(const Json& j, const char* where) {
  if (!j.is_object()) throw AppError(QStringLiteral("“%1”应为对象").arg(QString::fromUtf8(where)));
}

// A bare number that must fit a 64-bit integer once truncated. The shared reader clamps, but a
// clamped 10^20 is no more the file's value than a wrapped one, so such a file is refused.
void checkIntegerRange(const Json& v, const char* key, const char* where) {
  bool fits = true;
  if (v.is_number_unsigned()) {
    fits = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
  } else if (v.is_number_float()) {
    constexpr double kTwo63 = 9223372036854775808.0;
    const double t = std::trunc(v.get<double>());
    fits = t >= -kTwo63 && t < kTwo63;
  }
  if (!fits) throw AppError(label(key, where) + QStringLiteral("超出整数范围"));
}

qint64 readInteger(const Json& obj, const char* key, qint64 def, const char* where) {
  if (const Json* v = json::member(obj, key); v && v->is_number())
    checkIntegerRange(*v, key, where);
  return json::integer(obj, key, def, where);
}

qint64 readLane(const Json& obj, const char* key, qint64 def, const char* where) {
  const qint64 v = readInteger(obj, key, def, where);
  if (v < -Project::kMaxLaneNumber || v > Project::kMaxLaneNumber) {
    throw AppError(label(key, where) +
                   QStringLiteral("超出范围（-%1 至 %1）").arg(Project::kMaxLaneNumber));
  }
  return v;
}

// --- enumerations --------------------------------------------------------------------------------

const char* timeUnitName(TimeUnit u) {
  switch (u) {
    case TimeUnit::ms:
      return "ms";
    case TimeUnit::min:
      return "min";
    case TimeUnit::s:
      break;
  }
  return "s";
}

const char* phaseUnitName(PhaseUnit u) { return u == PhaseUnit::percent ? "percent" : "deg"; }

const char* policyName(CycleInputPolicy p) {
  return p == CycleInputPolicy::keepTime ? "keepTime" : "keepAngle";
}

const char* directionName(CycleDirection d) { return d == CycleDirection::ccw ? "ccw" : "cw"; }

const char* originName(CycleOrigin o) { return o == CycleOrigin::three ? "three" : "twelve"; }

const char* modeName(ViewMode m) {
  switch (m) {
    case ViewMode::circular:
      return "circular";
    case ViewMode::flow:
      return "flow";
    case ViewMode::bar:
      break;
  }
  return "bar";
}

const char* depTypeName(DepType t) {
  switch (t) {
    case DepType::ss:
      return "SS";
    case DepType::ff:
      return "FF";
    case DepType::sf:
      return "SF";
    case DepType::fs:
      break;
  }
  return "FS";
}

// The unit members take any JSON value: one that names no unit gives the default.
const std::string* stringValue(const Json& obj, const char* key) {
  const Json* v = json::member(obj, key);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

TimeUnit readTimeUnit(const Json& obj) {
  const std::string* s = stringValue(obj, "timeUnit");
  if (s && *s == "ms") return TimeUnit::ms;
  if (s && *s == "min") return TimeUnit::min;
  return TimeUnit::s;
}

PhaseUnit readPhaseUnit(const Json& obj) {
  const std::string* s = stringValue(obj, "phaseUnit");
  return s && *s == "percent" ? PhaseUnit::percent : PhaseUnit::deg;
}

// --- colours -------------------------------------------------------------------------------------

quint32 readColor(const Json& obj, const char* where) {
  const auto text = json::optString(obj, "color", where);
  const quint32 color = text ? hexToColor(*text) : kDefaultColor;
  const Json* alpha = json::member(obj, "colorA");
  return alpha ? withColorAlpha(color, *alpha) : color;
}

// --- writing -------------------------------------------------------------------------------------
// One writer per value serves both forms: json::TextWriter for the document text and
// json::TreeWriter for the JSON tree (toJson), so the two can never differ.

template <class W>
void writeColor(W& w, quint32 color) {
  json::put(w, "color", colorToHex(color));
  const auto alpha = static_cast<long long>(color >> 24);
  if (alpha != 255) json::put(w, "colorA", alpha);
}

template <class W>
void writeCycle(W& w, const Cycle& c) {
  w.beginObject();
  json::put(w, "durationMs", c.durationMs);
  json::put(w, "startAngle", c.startAngle);
  json::put(w, "direction", directionName(c.direction));
  json::put(w, "origin", originName(c.origin));
  json::put(w, "snapDeg", c.snapDeg);
  w.endObject();
}

template <class W>
void writeStation(W& w, const Station& s) {
  w.beginObject();
  json::put(w, "id", s.id);
  json::put(w, "name", s.name);
  json::put(w, "order", static_cast<long long>(s.order));
  writeColor(w, s.color);
  w.endObject();
}

template <class W>
void writeDependency(W& w, const Dependency& d) {
  w.beginObject();
  json::put(w, "fromId", d.fromId);
  json::put(w, "toId", d.toId);
  json::put(w, "type", depTypeName(d.type));
  json::put(w, "offsetAngle", d.offsetAngle);
  if (d.routeOffset != 0) json::put(w, "routeOffset", d.routeOffset);
  w.endObject();
}

template <class W>
void writeAction(W& w, const Action& a) {
  w.beginObject();
  json::put(w, "id", a.id);
  json::put(w, "name", a.name);
  json::put(w, "stationId", a.stationId);
  json::put(w, "driver", a.driver);
  json::put(w, "startAngle", a.startAngle);
  json::put(w, "durationAngle", a.durationAngle);
  json::put(w, "layer", static_cast<long long>(a.layer));
  writeColor(w, a.color);
  json::put(w, "row", static_cast<long long>(a.row));
  json::putList(w, "deps", a.deps, writeDependency<W>);
  w.endObject();
}

template <class W>
void writeZone(W& w, const PhaseZone& z) {
  w.beginObject();
  json::put(w, "name", z.name);
  json::put(w, "startAngle", z.startAngle);
  json::put(w, "endAngle", z.endAngle);
  w.endObject();
}

template <class W>
void writeUnits(W& w, const UnitSettings& u) {
  w.beginObject();
  json::put(w, "timeUnit", timeUnitName(u.timeUnit));
  json::put(w, "phaseUnit", phaseUnitName(u.phaseUnit));
  json::put(w, "precision", static_cast<long long>(u.precision));
  json::put(w, "snapAngle", u.snapAngle);
  json::put(w, "snapTime", u.snapTime);
  json::put(w, "cycleInputPolicy", policyName(u.cycleInputPolicy));
  json::put(w, "showGrid", u.showGrid);
  json::put(w, "snapGrid", u.snapGrid);
  json::put(w, "autoSplitWrap", u.autoSplitWrap);
  json::put(w, "preset", u.preset);
  w.endObject();
}

template <class W>
void writeView(W& w, const ViewState& v) {
  w.beginObject();
  json::put(w, "mode", modeName(v.mode));
  json::put(w, "zoom", v.zoom);
  w.key("pan");
  w.beginArray();
  w.value(v.panX);
  w.value(v.panY);
  w.endArray();
  json::put(w, "showDeps", v.showDeps);
  json::put(w, "showRuler", v.showRuler);
  json::put(w, "showPhaseBands", v.showPhaseBands);
  json::put(w, "showRingBg", v.showRingBg);
  json::put(w, "showLayerLabels", v.showLayerLabels);
  w.key("selectedIds");
  w.beginArray();
  for (const QString& id : v.selectedIds) w.value(id);
  w.endArray();
  w.endObject();
}

template <class W>
void writeDocument(W& w, const Project& p, bool includeArch) {
  w.beginObject();
  json::put(w, "schema", p.schema);
  w.key("project");
  w.beginObject();
  json::put(w, "name", p.name);
  w.key("units");
  writeUnits(w, p.units);
  w.key("cycle");
  writeCycle(w, p.cycle);
  json::putList(w, "stations", p.stations, writeStation<W>);
  json::putList(w, "actions", p.actions, writeAction<W>);
  w.key("viewState");
  writeView(w, p.viewState);
  json::putList(w, "phaseZones", p.phaseZones, writeZone<W>);
  json::put(w, "keepEmptyLanes", p.keepEmptyLanes);
  json::put(w, "minLaneCount", static_cast<long long>(p.minLaneCount));
  w.key("laneSlots");
  w.beginObject();
  for (auto it = p.laneSlots.cbegin(); it != p.laneSlots.cend(); ++it) {
    json::put(w, std::to_string(it.key()).c_str(), static_cast<long long>(it.value()));
  }
  w.endObject();
  json::put(w, "autoSaveEnabled", p.autoSaveEnabled);
  json::put(w, "autoSaveMinutes", static_cast<long long>(p.autoSaveMinutes));
  if (includeArch) {
    w.key("arch");
    if constexpr (std::is_same_v<W, json::TextWriter>) {
      p.arch.write(w);  // straight to text: a large drawing would dominate the tree's cost
    } else {
      w.value(p.arch.toJson());
    }
  }
  w.endObject();
  w.endObject();
}

template <class Fn>
Json tree(Fn fn) {
  json::TreeWriter w;
  fn(w);
  return w.take();
}

}  // namespace

QString colorToHex(quint32 color) {
  return QStringLiteral("#%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

quint32 hexToColor(const QString& text) {
  QString s = text;
  s.remove(QLatin1Char('#'));
  s = s.trimmed();
  if (s.isEmpty()) return kDefaultColor;
  // Only the low 24 bits count, so any length of digits can be read without overflow.
  quint32 rgb = 0;
  for (QChar c : s) {
    const char16_t u = c.unicode();
    quint32 digit = 0;
    if (u >= u'0' && u <= u'9') {
      digit = u - u'0';
    } else if (u >= u'a' && u <= u'f') {
      digit = u - u'a' + 10;
    } else if (u >= u'A' && u <= u'F') {
      digit = u - u'A' + 10;
    } else {
      return kDefaultColor;
    }
    rgb = ((rgb << 4) | digit) & 0xFFFFFFu;
  }
  return 0xFF000000u | rgb;
}

quint32 withColorAlpha(quint32 color, const Json& colorA) {
  if (!colorA.is_number()) return color;
  quint64 bits = 0;
  if (colorA.is_number_unsigned()) {
    bits = colorA.get<std::uint64_t>();
  } else if (colorA.is_number_integer()) {
    bits = static_cast<quint64>(colorA.get<std::int64_t>());
  } else {
    // The low bits of the integer value itself: clamping into 64 bits first would turn 1e19,
    // whose low eight bits are zero, into an opaque colour. fmod is exact for every double.
    double low = std::fmod(std::trunc(colorA.get<double>()), 256.0);
    if (low < 0) low += 256.0;
    bits = static_cast<quint64>(low);
  }
  return (static_cast<quint32>(bits & 0xFFu) << 24) | (color & 0xFFFFFFu);
}

// --- cycle ---------------------------------------------------------------------------------------

Json Cycle::toJson() const {
  return tree([this](json::TreeWriter& w) { writeCycle(w, *this); });
}

Cycle Cycle::fromJson(const Json& j) {
  requireObject(j, kCycle);
  Cycle c;
  c.durationMs = json::number(j, "durationMs", c.durationMs, kCycle);
  c.startAngle = json::number(j, "startAngle", c.startAngle, kCycle);
  c.direction = json::optString(j, "direction", kCycle) == QStringLiteral("ccw")
                    ? CycleDirection::ccw
                    : CycleDirection::cw;
  const auto origin = json::optString(j, "origin", kCycle);
  // "3o" is accepted as another spelling of the three-o'clock origin.
  c.origin = origin == QStringLiteral("three") || origin == QStringLiteral("3o")
                 ? CycleOrigin::three
                 : CycleOrigin::twelve;
  c.snapDeg = json::number(j, "snapDeg", c.snapDeg, kCycle);
  return c;
}

// --- station -------------------------------------------------------------------------------------

Json Station::toJson() const {
  return tree([this](json::TreeWriter& w) { writeStation(w, *this); });
}

Station Station::fromJson(const Json& j) {
  requireObject(j, kStation);
  Station s;
  s.id = json::string(j, "id", s.id, kStation);
  s.name = json::string(j, "name", s.name, kStation);
  s.order = readInteger(j, "order", s.order, kStation);
  s.color = readColor(j, kStation);
  return s;
}

// --- dependency ----------------------------------------------------------------------------------

Json Dependency::toJson() const {
  return tree([this](json::TreeWriter& w) { writeDependency(w, *this); });
}

Dependency Dependency::fromJson(const Json& j) {
  requireObject(j, kDependency);
  Dependency d;
  d.fromId = json::string(j, "fromId", d.fromId, kDependency);
  d.toId = json::string(j, "toId", d.toId, kDependency);
  const QString type = json::string(j, "type", QString(), kDependency).toUpper();
  if (type == QStringLiteral("SS")) {
    d.type = DepType::ss;
  } else if (type == QStringLiteral("FF")) {
    d.type = DepType::ff;
  } else if (type == QStringLiteral("SF")) {
    d.type = DepType::sf;
  } else {
    d.type = DepType::fs;
  }
  d.offsetAngle = json::number(j, "offsetAngle", d.offsetAngle, kDependency);
  d.routeOffset = json::number(j, "routeOffset", d.routeOffset, kDependency);
  return d;
}

// --- action --------------------------------------------------------------------------------------

Json Action::toJson() const {
  return tree([this](json::TreeWriter& w) { writeAction(w, *this); });
}

Action Action::fromJson(const Json& j) {
  requireObject(j, kAction);
  Action a;
  a.id = json::string(j, "id", a.id, kAction);
  a.name = json::string(j, "name", a.name, kAction);
  a.stationId = json::string(j, "stationId", a.stationId, kAction);
  a.driver = json::string(j, "driver", a.driver, kAction);
  a.startAngle = json::number(j, "startAngle", a.startAngle, kAction);
  a.durationAngle = json::number(j, "durationAngle", a.durationAngle, kAction);
  a.layer = readLane(j, "layer", a.layer, kAction);
  a.color = readColor(j, kAction);
  a.row = readInteger(j, "row", a.row, kAction);
  if (const Json* deps = json::array(j, "deps", kAction)) {
    a.deps.reserve(static_cast<qsizetype>(deps->size()));
    for (const Json& e : *deps)
      a.deps.append(Dependency::fromJson(json::elementObject(e, "deps", kAction)));
  }
  return a;
}

// --- phase zone ----------------------------------------------------------------------------------

Json PhaseZone::toJson() const {
  return tree([this](json::TreeWriter& w) { writeZone(w, *this); });
}

PhaseZone PhaseZone::fromJson(const Json& j) {
  requireObject(j, kZone);
  PhaseZone z;
  z.name = json::string(j, "name", z.name, kZone);
  z.startAngle = json::number(j, "startAngle", z.startAngle, kZone);
  z.endAngle = json::number(j, "endAngle", z.endAngle, kZone);
  return z;
}

// --- unit settings -------------------------------------------------------------------------------

Json UnitSettings::toJson() const {
  return tree([this](json::TreeWriter& w) { writeUnits(w, *this); });
}

UnitSettings UnitSettings::fromJson(const Json& j) {
  requireObject(j, kUnits);
  UnitSettings u;
  u.timeUnit = readTimeUnit(j);
  u.phaseUnit = readPhaseUnit(j);
  u.precision = readInteger(j, "precision", u.precision, kUnits);
  u.snapAngle = json::number(j, "snapAngle", u.snapAngle, kUnits);
  u.snapTime = json::number(j, "snapTime", u.snapTime, kUnits);
  u.cycleInputPolicy = json::optString(j, "cycleInputPolicy", kUnits) == QStringLiteral("keepTime")
                           ? CycleInputPolicy::keepTime
                           : CycleInputPolicy::keepAngle;
  u.showGrid = json::boolean(j, "showGrid", u.showGrid, kUnits);
  u.snapGrid = json::boolean(j, "snapGrid", u.snapGrid, kUnits);
  u.autoSplitWrap = json::boolean(j, "autoSplitWrap", u.autoSplitWrap, kUnits);
  u.preset = json::string(j, "preset", u.preset, kUnits);
  return u;
}

// --- view state ----------------------------------------------------------------------------------

Json ViewState::toJson() const {
  return tree([this](json::TreeWriter& w) { writeView(w, *this); });
}

ViewState ViewState::fromJson(const Json& j) {
  requireObject(j, kView);
  ViewState v;
  const auto mode = json::optString(j, "mode", kView);
  if (mode == QStringLiteral("circular")) {
    v.mode = ViewMode::circular;
  } else if (mode == QStringLiteral("flow")) {
    v.mode = ViewMode::flow;
  } else {
    v.mode = ViewMode::bar;
  }
  v.zoom = json::number(j, "zoom", v.zoom, kView);
  if (const Json* pan = json::array(j, "pan", kView)) {
    const auto coordinate = [&](size_t i) {
      if (pan->size() <= i || (*pan)[i].is_null()) return 0.0;
      return json::numberValue((*pan)[i], "pan", kView);
    };
    v.panX = coordinate(0);
    v.panY = coordinate(1);
  }
  v.showDeps = json::boolean(j, "showDeps", v.showDeps, kView);
  v.showRuler = json::boolean(j, "showRuler", v.showRuler, kView);
  v.showPhaseBands = json::boolean(j, "showPhaseBands", v.showPhaseBands, kView);
  v.showRingBg = json::boolean(j, "showRingBg", v.showRingBg, kView);
  v.showLayerLabels = json::boolean(j, "showLayerLabels", v.showLayerLabels, kView);
  if (const Json* ids = json::array(j, "selectedIds", kView)) {
    v.selectedIds.reserve(static_cast<qsizetype>(ids->size()));
    for (const Json& e : *ids) {
      if (!e.is_string())
        throw AppError(label("selectedIds", kView) + QStringLiteral("的元素应为文本"));
      v.selectedIds.append(json::toQString(e.get_ref<const std::string&>()));
    }
  }
  return v;
}

// --- project -------------------------------------------------------------------------------------

namespace {

// A "laneSlots" key that is not a decimal integer of 64 bits gives lane 0.
qint64 laneOfKey(const std::string& key) {
  size_t i = 0;
  bool negative = false;
  if (i < key.size() && (key[i] == '+' || key[i] == '-')) negative = key[i++] == '-';
  if (i == key.size()) return 0;
  quint64 magnitude = 0;
  constexpr quint64 kLimit = static_cast<quint64>(std::numeric_limits<qint64>::max());
  for (; i < key.size(); ++i) {
    const char c = key[i];
    if (c < '0' || c > '9') return 0;
    magnitude = magnitude * 10 + static_cast<quint64>(c - '0');
    if (magnitude > kLimit + (negative ? 1 : 0)) return 0;
  }
  return negative ? static_cast<qint64>(0 - magnitude) : static_cast<qint64>(magnitude);
}

LaneSlots readLaneSlots(const Json& obj) {
  LaneSlots counts;
  const Json* map = json::object(obj, "laneSlots", kProject);
  if (!map) return counts;
  for (auto it = map->begin(); it != map->end(); ++it) {
    const Json& v = it.value();
    qint64 count = 1;
    if (!v.is_null()) {
      const char* key = it.key().c_str();
      if (!v.is_number()) {
        throw AppError(label(key, "laneSlots") + QStringLiteral("应为数值"));
      }
      checkIntegerRange(v, key, "laneSlots");
      count = v.is_number_float() ? numfmt::truncToInt(json::numberValue(v, key, "laneSlots"))
                                  : v.get<std::int64_t>();
    }
    // insert() replaces, so of two keys naming the same lane the later one wins.
    counts.insert(laneOfKey(it.key()), count);
  }
  return counts;
}

template <typename T>
QList<T> readList(const Json& obj, const char* key) {
  QList<T> list;
  if (const Json* arr = json::array(obj, key, kProject)) {
    list.reserve(static_cast<qsizetype>(arr->size()));
    for (const Json& e : *arr) list.append(T::fromJson(json::elementObject(e, key, kProject)));
  }
  return list;
}

// The `n` elements of an array in lists of kList each, in order; `element(i)` gives the i-th
// element's tree. The tens of thousands of actions of a large chart are read on this thread and
// the pool's free ones together (util::workOnPool), each element on its own; of the stretches
// that fail, the first one's error is raised, which is the error reading them in order meets
// first.
template <typename T, size_t kList, typename Element>
QList<QList<T>> readChunks(size_t n, const char* key, const Element& element) {
  static_assert(util::SharedItems::kChunk % kList == 0, "a stretch holds whole lists");
  QList<QList<T>> out(static_cast<qsizetype>((n + kList - 1) / kList));
  QList<T>* lists = out.data();
  // The elements from begin to end, which start a list and end one or the array.
  const auto read = [&](size_t begin, size_t end) {
    for (size_t c = begin / kList; c * kList < end; ++c) {
      const size_t last = std::min(end, (c + 1) * kList);
      lists[c].reserve(static_cast<qsizetype>(last - c * kList));
      for (size_t i = c * kList; i < last; ++i) {
        lists[c].append(T::fromJson(json::elementObject(element(i), key, kProject)));
      }
    }
  };
  constexpr size_t kAlone = 4096;  // below this, starting threads costs more than it saves
  util::workOnPool(n, kAlone, read);
  return out;
}

ActionList readActions(const Json& obj, const Project::Parsed* parsed) {
  if (parsed != nullptr && (parsed->actions || parsed->actionsError)) {
    const auto it = obj.find("actions");
    if (it != obj.end() && it->is_discarded()) {
      if (parsed->actionsError) std::rethrow_exception(parsed->actionsError);
      return *parsed->actions;
    }
  }
  const Json* arr = json::array(obj, "actions", kProject);
  if (arr == nullptr) return {};
  return ActionList::fromChunks(readChunks<Action, ActionList::kChunkSize>(
      arr->size(), "actions", [arr](size_t i) -> const Json& { return (*arr)[i]; }));
}

// The member fromJson reads the actions from, when there is one.
const Json* actionsMember(const Json& j) {
  if (!j.is_object()) return nullptr;
  const auto nested = j.find("project");
  const Json& o = nested != j.end() && nested->is_object() ? *nested : j;
  const auto it = o.find("actions");
  return it != o.end() ? &*it : nullptr;
}

const Json& subObject(const Json& obj, const char* key) {
  const Json* sub = json::object(obj, key, kProject);
  return sub ? *sub : emptyObject();
}

}  // namespace

Json Project::toJson(bool includeArch) const {
  return tree([&](json::TreeWriter& w) { writeDocument(w, *this, includeArch); });
}

QString Project::encode(bool includeArch) const {
  // Written straight to text: building a tree first took most of the time on large documents.
  json::TextWriter w;
  writeDocument(w, *this, includeArch);
  return json::toQString(w.take());
}

namespace {

Project readProject(const Json& j, const Project::Parsed* parsed);

}  // namespace

Project Project::fromJson(const Json& j) { return readProject(j, nullptr); }

Project Project::fromJson(const Parsed& parsed) { return readProject(parsed.doc, &parsed); }

Project::Parsed Project::parse(std::string_view utf8) {
  // Where the two forms keep their actions.
  static const std::vector<std::vector<std::string>> kActions = {{"project", "actions"},
                                                                 {"actions"}};
  Parsed out;
  json::DeferredParse text;
  try {
    text = json::parseDeferring(utf8, kActions);
  } catch (const AppError&) {
    out.doc = json::parse(utf8);  // throws what a whole parse meets, with its place
    return out;
  }
  if (text.arrays.empty()) {
    out.doc = std::move(text.doc);
    return out;
  }
  // An array set aside that fromJson would not read (the flat form's beside a nested project, or
  // one of a repeated key) is still checked by a whole parse.
  const Json* spot = actionsMember(text.doc);
  if (text.arrays.size() != 1 || spot == nullptr || !spot->is_discarded()) {
    out.doc = json::parse(utf8);
    return out;
  }
  const json::DeferredParse::Array& actions = text.arrays.front();
  try {
    out.actions = ActionList::fromChunks(readChunks<Action, ActionList::kChunkSize>(
        actions.elements.size(), "actions", [&actions](size_t i) {
          return json::parseElement(actions.elements[i], actions.depth);
        }));
  } catch (const AppError&) {
    // Text that is not JSON is reported before anything read wrong, with the place a whole parse
    // gives; only then is the reading's error kept for its turn.
    (void)json::parse(utf8);
    out.actionsError = std::current_exception();
  }
  out.doc = std::move(text.doc);
  return out;
}

namespace {

Project readProject(const Json& j, const Project::Parsed* parsed) {
  if (!j.is_object()) throw AppError(QStringLiteral("文档内容应为 JSON 对象"));
  // The nested form keeps the project under "project"; the older flat form has its members at
  // the top. "schema" stands at the top in both.
  const Json* nested = json::object(j, "project", kDocument);
  const Json& o = nested ? *nested : j;

  Project p;
  p.schema = json::string(j, "schema", p.schema, kDocument);
  p.name = json::string(o, "name", p.name, kProject);
  p.units = UnitSettings::fromJson(subObject(o, "units"));
  p.cycle = Cycle::fromJson(subObject(o, "cycle"));
  p.stations = readList<Station>(o, "stations");
  p.actions = readActions(o, parsed);
  p.viewState = ViewState::fromJson(subObject(o, "viewState"));
  p.phaseZones = readList<PhaseZone>(o, "phaseZones");
  if (p.phaseZones.isEmpty()) p.phaseZones = defaultPhaseZones();
  p.keepEmptyLanes = json::boolean(o, "keepEmptyLanes", p.keepEmptyLanes, kProject);
  p.minLaneCount = readLane(o, "minLaneCount", p.minLaneCount, kProject);
  p.laneSlots = readLaneSlots(o);
  p.autoSaveEnabled = json::boolean(o, "autoSaveEnabled", p.autoSaveEnabled, kProject);
  p.autoSaveMinutes = readInteger(o, "autoSaveMinutes", p.autoSaveMinutes, kProject);
  if (const Json* arch = json::object(o, "arch", kProject)) p.arch = ArchDoc::fromJson(*arch);
  return p;
}

}  // namespace

Project Project::decode(const QString& text) { return decode(text.toStdString()); }

Project Project::decode(const std::string& utf8) { return fromJson(parse(utf8)); }

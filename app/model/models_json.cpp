// Reading and writing the timing-chart document text (*.seq.json, the snapshot and the older flat
// *.zqv.json form): member order, optional members, defaults and kind checks.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "model/models.h"
#include "util/app_error.h"
#include "util/json_document.h"
#include "util/number_format.h"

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

// The top byte is alpha (0xFF, opaque) and the low 24 bits are the six hex digits of the colour
// text. It stands in both for a missing "color" and for text that hexToColor cannot read.
constexpr quint32 kDefaultColor = 0xFF4CC9F0;

// An empty object of each kind of value, read where a member object is absent.
template <class V>
const V& emptyObject();
template <>
const Json& emptyObject<Json>() {
  // A function-local static, so the returned reference stays valid after the call and the object
  // is built once.
  static const Json empty = Json::object();
  return empty;
}
template <>
const json::Element& emptyObject<json::Element>() {
  // The document is static as well and declared before the element taken from its root. Statics
  // are destroyed in reverse order, so the text outlives the element.
  static const json::Document text(std::string_view("{}"));
  static const json::Element empty = text.root();
  return empty;
}

QString label(const char* key, const char* where) {
  return QStringLiteral("“%1”的“%2”").arg(QString::fromUtf8(where), QString::fromUtf8(key));
}

// Each record reader calls this first, because the public fromJson functions pass on whatever
// value they are given. Without it a number or a list would reach the member lookups.
template <class V>
void requireObject(const V& j, const char* where) {
  if (!j.is_object()) throw AppError(QStringLiteral("“%1”应为对象").arg(QString::fromUtf8(where)));
}

// A bare number that must fit a 64-bit integer once truncated. The shared reader clamps, but a
// clamped 10^20 is no more the file's value than a wrapped one, so such a file is refused.
template <class V>
void checkIntegerRange(const V& v, const char* key, const char* where) {
  // The caller must already know that v is a number; readInteger and readLaneSlots both test that
  // first. A number held as an integer fits by its type, so only one held as a double is examined.
  const json::Number n = json::numberOf(v);
  if (n.integral) return;
  // 2^63 is exactly representable as a double, while the largest qint64, 2^63 - 1, is not. Hence
  // the upper bound below is exclusive and the lower one, -2^63, is inclusive.
  constexpr double kTwo63 = 9223372036854775808.0;
  const double t = std::trunc(n.d);
  // Written as a negated "in range" test so that NaN, for which every comparison is false, is
  // refused too. 9.5 truncates to 9 and passes; 1e20 throws.
  if (!(t >= -kTwo63 && t < kTwo63)) throw AppError(label(key, where) + QStringLiteral("超出整数范围"));
}

template <class V>
qint64 readInteger(const V& obj, const char* key, qint64 def, const char* where) {
  // Only numbers are range-checked here. Absent members and values of other kinds go straight on
  // to json::integer, which gets the default and the record name.
  if (const auto v = json::member(obj, key); v && v->is_number()) checkIntegerRange(*v, key, where);
  return json::integer(obj, key, def, where);
}

template <class V>
qint64 readLane(const V& obj, const char* key, qint64 def, const char* where) {
  const qint64 v = readInteger(obj, key, def, where);
  // Both ends are inclusive. The check runs on the final value, so a default outside the range
  // would be refused as well.
  if (v < -Project::kMaxLaneNumber || v > Project::kMaxLaneNumber) {
    throw AppError(label(key, where) +
                   QStringLiteral("超出范围（-%1 至 %1）").arg(Project::kMaxLaneNumber));
  }
  return v;
}

// The member object `key` read by `read`, or an empty object read by it when the member is absent
// or null.
template <class V, class Read>
auto readObject(const V& obj, const char* key, Read read) {
  // An absent object goes through the same reader instead of giving a default-constructed value,
  // so choices made inside the reader still apply: readView, for one, sets the bar mode itself
  // when "mode" is missing.
  const auto sub = json::object(obj, key, kProject);
  return sub ? read(*sub) : read(emptyObject<V>());
}

// --- enumerations --------------------------------------------------------------------------------

const char* timeUnitName(TimeUnit u) {
  // There is no default label, so a compiler that warns about unhandled enumerators points here
  // when TimeUnit grows. Seconds share the final return with values outside the enumeration, and
  // readTimeUnit falls back to seconds too.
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

// The name tested here and the fallback must match readPhaseUnit, or a saved unit would change on
// reading.
const char* phaseUnitName(PhaseUnit u) { return u == PhaseUnit::percent ? "percent" : "deg"; }

const char* policyName(CycleInputPolicy p) {
  return p == CycleInputPolicy::keepTime ? "keepTime" : "keepAngle";
}

const char* directionName(CycleDirection d) { return d == CycleDirection::ccw ? "ccw" : "cw"; }

// Only "three" and "twelve" are written, so a file that spelled the origin "3o" gets "three" when
// it is saved again.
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

// The names are written in upper case; readDependency upper-cases what it reads before comparing,
// so the two agree.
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
template <class V>
std::optional<std::string_view> stringValue(const V& obj, const char* key) {
  const auto v = json::member(obj, key);
  if (v && v->is_string()) return json::textOf(*v);
  return std::nullopt;
}

template <class V>
TimeUnit readTimeUnit(const V& obj) {
  // An empty optional is unequal to every literal, so a missing member and one of another kind
  // both fall through to seconds. The match is exact: "MS" also gives seconds.
  const auto s = stringValue(obj, "timeUnit");
  if (s == "ms") return TimeUnit::ms;
  if (s == "min") return TimeUnit::min;
  return TimeUnit::s;
}

template <class V>
PhaseUnit readPhaseUnit(const V& obj) {
  return stringValue(obj, "phaseUnit") == "percent" ? PhaseUnit::percent : PhaseUnit::deg;
}

// --- colours -------------------------------------------------------------------------------------

// The low eight bits of a "colorA" number as the colour's alpha; a value that is no number
// leaves the colour as it is.
template <class V>
quint32 alphaApplied(quint32 color, const V& colorA) {
  if (!colorA.is_number()) return color;
  // Integers and doubles take separate paths to the same result, the value modulo 256.
  const json::Number n = json::numberOf(colorA);
  quint64 bits = 0;
  if (n.integral) {
    // Conversion to unsigned wraps modulo 2^64, which keeps the low eight bits of a negative
    // number: -1 gives 255, and 300 gives 44.
    bits = static_cast<quint64>(n.i);
  } else {
    // The low bits of the integer value itself: clamping into 64 bits first would turn 1e19,
    // whose low eight bits are zero, into an opaque colour. fmod is exact for every double.
    double low = std::fmod(std::trunc(n.d), 256.0);
    // fmod keeps the sign of its first argument, so a negative remainder is moved into 0 to 255
    // before the unsigned cast. -1.5 truncates to -1 and becomes 255, the same as the integer -1.
    if (low < 0) low += 256.0;
    bits = static_cast<quint64>(low);
  }
  // Replaces the alpha byte and keeps the rest: alpha 128 on 0xFF4CC9F0 gives 0x804CC9F0.
  return (static_cast<quint32>(bits & 0xFFu) << 24) | (color & 0xFFFFFFu);
}

template <class V>
quint32 readColor(const V& obj, const char* where) {
  // The text alone always yields an opaque colour, since hexToColor sets the top byte to 0xFF;
  // transparency comes only from "colorA". That member also applies to the default colour when
  // "color" is missing.
  const auto text = json::optString(obj, "color", where);
  const quint32 color = text ? hexToColor(*text) : kDefaultColor;
  const auto alpha = json::member(obj, "colorA");
  return alpha ? alphaApplied(color, *alpha) : color;
}

// --- writing -------------------------------------------------------------------------------------
// One writer per value serves both forms: json::TextWriter for the document text and
// json::TreeWriter for the JSON tree (toJson), so the two can never differ.

template <class W>
void writeColor(W& w, quint32 color) {
  json::put(w, "color", colorToHex(color));
  const auto alpha = static_cast<long long>(color >> 24);
  // An opaque alpha is left out because readColor gives 255 without the member. 0x804CC9F0 is
  // written as "#4cc9f0" with "colorA" 128, while 0xFF4CC9F0 needs the text only.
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
  // Left out at 0, so dependencies without a route offset do not carry the member.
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
  // The template argument is spelled out so that one concrete function is passed. Each dependency
  // is written as an object into the same writer, inside the action that owns it.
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
  // Both coordinates are written even when they are 0, since only the position in the array tells
  // x from y.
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

// Writes only the nested form: "schema" at the top and everything else under "project". A document
// read from the flat form therefore becomes nested when saved. With includeArch false the "arch"
// member is missing altogether, and reading that text back leaves the drawing at its default.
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
  // JSON keys are text, so lane numbers become decimal strings: lane -2 with count 3 is written as
  // "-2": 3. laneOfKey turns them back when reading.
  w.key("laneSlots");
  w.beginObject();
  for (auto it = p.laneSlots.cbegin(); it != p.laneSlots.cend(); ++it) {
    // The temporary string lives until the end of this full expression, so the pointer from
    // c_str() is valid for the whole call and must not be kept beyond it.
    json::put(w, std::to_string(it.key()).c_str(), static_cast<long long>(it.value()));
  }
  w.endObject();
  json::put(w, "autoSaveEnabled", p.autoSaveEnabled);
  json::put(w, "autoSaveMinutes", static_cast<long long>(p.autoSaveMinutes));
  if (includeArch) {
    w.key("arch");
    // Decided at compile time, so each branch is compiled only for the writer it suits. A plain if
    // would require both calls to compile for both writers.
    if constexpr (std::is_same_v<W, json::TextWriter>) {
      p.arch.write(w);  // straight to text: a large drawing would dominate the tree's cost
    } else {
      // Here the drawing is built as a finished tree first and then handed over as a single value.
      w.value(p.arch.toJson());
    }
  }
  w.endObject();
  w.endObject();
}

// Runs fn on a fresh TreeWriter and returns what it built. Each caller passes a lambda that writes
// one complete object, opened and closed by the writer function it calls.
template <class Fn>
Json tree(Fn fn) {
  json::TreeWriter w;
  fn(w);
  return w.take();
}

}  // namespace

// Alpha is masked off, and the digits are lower case and zero-padded to six: 0xFF00000A gives
// "#00000a". writeColor stores the lost alpha separately.
QString colorToHex(quint32 color) {
  return QStringLiteral("#%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

quint32 hexToColor(const QString& text) {
  QString s = text;
  // Every '#' is removed, wherever it stands, and the blanks are trimmed afterwards, so "# 4cc9f0"
  // reads like "#4cc9f0".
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
      // One character that is no hex digit discards the whole text, including digits already read.
      return kDefaultColor;
    }
    // Each digit shifts the earlier ones up and the mask drops what passes 24 bits, so the last
    // six digits win: "804CC9F0" ends as 0x4CC9F0. Shorter text is not expanded: "abc" gives
    // 0x000ABC.
    rgb = ((rgb << 4) | digit) & 0xFFFFFFu;
  }
  return 0xFF000000u | rgb;
}

// Gives code outside this file the same alpha rule that readColor uses, for a value already held
// in a Json tree.
quint32 withColorAlpha(quint32 color, const Json& colorA) { return alphaApplied(color, colorA); }

// --- reading -------------------------------------------------------------------------------------
// One reader per value serves both a tree (fromJson) and a parsed text (decode and the open
// command), so the two can never differ.

namespace {

template <class V>
Cycle readCycle(const V& j) {
  requireObject(j, kCycle);
  // The default-constructed record supplies the defaults: each field passes its own initial value
  // to the reader call. Changing an initialiser in the type therefore changes how files without
  // that member are read. The other record readers work the same way.
  Cycle c;
  c.durationMs = json::number(j, "durationMs", c.durationMs, kCycle);
  c.startAngle = json::number(j, "startAngle", c.startAngle, kCycle);
  // Compared exactly, and any other text gives clockwise instead of an error. The same holds for
  // the origin below, which falls back to twelve.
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

template <class V>
Station readStation(const V& j) {
  requireObject(j, kStation);
  Station s;
  s.id = json::string(j, "id", s.id, kStation);
  s.name = json::string(j, "name", s.name, kStation);
  // Any 64-bit value is accepted; the lane limit of readLane does not apply to the order.
  s.order = readInteger(j, "order", s.order, kStation);
  s.color = readColor(j, kStation);
  return s;
}

template <class V>
Dependency readDependency(const V& j) {
  requireObject(j, kDependency);
  Dependency d;
  d.fromId = json::string(j, "fromId", d.fromId, kDependency);
  d.toId = json::string(j, "toId", d.toId, kDependency);
  // Upper-casing lets "ss" count as "SS". A missing or unknown type falls through to fs, the same
  // name depTypeName gives as its fallback.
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

template <class V>
Action readAction(const V& j) {
  requireObject(j, kAction);
  Action a;
  a.id = json::string(j, "id", a.id, kAction);
  a.name = json::string(j, "name", a.name, kAction);
  a.stationId = json::string(j, "stationId", a.stationId, kAction);
  a.driver = json::string(j, "driver", a.driver, kAction);
  a.startAngle = json::number(j, "startAngle", a.startAngle, kAction);
  a.durationAngle = json::number(j, "durationAngle", a.durationAngle, kAction);
  // A layer must lie within the lane limit, whereas "row" below needs only to fit 64 bits.
  a.layer = readLane(j, "layer", a.layer, kAction);
  a.color = readColor(j, kAction);
  a.row = readInteger(j, "row", a.row, kAction);
  // Without a "deps" array the list keeps its initial state. Otherwise the dependencies are
  // appended in file order, and one that fails to read ends the whole action with an exception.
  if (const auto deps = json::array(j, "deps", kAction)) {
    a.deps.reserve(static_cast<qsizetype>(deps->size()));
    for (const auto& e : *deps)
      a.deps.append(readDependency(json::elementObject(e, "deps", kAction)));
  }
  return a;
}

template <class V>
PhaseZone readZone(const V& j) {
  requireObject(j, kZone);
  PhaseZone z;
  z.name = json::string(j, "name", z.name, kZone);
  // Both angles are stored as read and not compared, so a zone whose start is greater than its end
  // is kept that way.
  z.startAngle = json::number(j, "startAngle", z.startAngle, kZone);
  z.endAngle = json::number(j, "endAngle", z.endAngle, kZone);
  return z;
}

template <class V>
UnitSettings readUnits(const V& j) {
  requireObject(j, kUnits);
  UnitSettings u;
  // Both units are read leniently through stringValue, which ignores a value of the wrong kind.
  // The members after them use the shared readers, which are given the record name.
  u.timeUnit = readTimeUnit(j);
  u.phaseUnit = readPhaseUnit(j);
  // Not limited here: a negative precision is meaningful, as unitDecimals then picks the decimals
  // from the time unit, and it caps large values at 20 when a time is shown.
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

template <class V>
ViewState readView(const V& j) {
  requireObject(j, kView);
  ViewState v;
  // An unknown or missing mode ends in the bar view, matching the fallback of modeName.
  const auto mode = json::optString(j, "mode", kView);
  if (mode == QStringLiteral("circular")) {
    v.mode = ViewMode::circular;
  } else if (mode == QStringLiteral("flow")) {
    v.mode = ViewMode::flow;
  } else {
    v.mode = ViewMode::bar;
  }
  v.zoom = json::number(j, "zoom", v.zoom, kView);
  if (const auto pan = json::array(j, "pan", kView)) {
    // x then y; a missing or null coordinate is 0, elements past the second are not read.
    double* const coordinates[] = {&v.panX, &v.panY};
    size_t i = 0;
    for (const auto& e : *pan) {
      // Leaving the loop here keeps the index inside the two-entry array. Later elements are not
      // even checked for their kind, so [1, 2, "x"] reads as 1 and 2.
      if (i == std::size(coordinates)) break;
      *coordinates[i++] = e.is_null() ? 0.0 : json::numberValue(e, "pan", kView);
    }
  }
  v.showDeps = json::boolean(j, "showDeps", v.showDeps, kView);
  v.showRuler = json::boolean(j, "showRuler", v.showRuler, kView);
  v.showPhaseBands = json::boolean(j, "showPhaseBands", v.showPhaseBands, kView);
  v.showRingBg = json::boolean(j, "showRingBg", v.showRingBg, kView);
  v.showLayerLabels = json::boolean(j, "showLayerLabels", v.showLayerLabels, kView);
  if (const auto ids = json::array(j, "selectedIds", kView)) {
    v.selectedIds.reserve(static_cast<qsizetype>(ids->size()));
    for (const auto& e : *ids) {
      // Unlike a "pan" coordinate, a null here is refused, since only text can be an id. The ids
      // are not compared with the actions of the project.
      if (!e.is_string())
        throw AppError(label("selectedIds", kView) + QStringLiteral("的元素应为文本"));
      v.selectedIds.append(json::toQString(json::textOf(e)));
    }
  }
  return v;
}

// A "laneSlots" key that is not a decimal integer of 64 bits gives lane 0.
qint64 laneOfKey(std::string_view key) {
  size_t i = 0;
  bool negative = false;
  // A leading sign is consumed by the increment inside the comparison; '+' is accepted and leaves
  // the number positive.
  if (i < key.size() && (key[i] == '+' || key[i] == '-')) negative = key[i++] == '-';
  // Reached for an empty key and for a sign with no digits after it.
  if (i == key.size()) return 0;
  quint64 magnitude = 0;
  constexpr quint64 kLimit = static_cast<quint64>(std::numeric_limits<qint64>::max());
  for (; i < key.size(); ++i) {
    const char c = key[i];
    // Blanks and decimal points count as bad characters too, so both " 3" and "3.0" give lane 0.
    if (c < '0' || c > '9') return 0;
    magnitude = magnitude * 10 + static_cast<quint64>(c - '0');
    if (magnitude > kLimit + (negative ? 1 : 0)) return 0;
  }
  // The negation is done on the unsigned value because -2^63 has no positive counterpart in
  // qint64. A magnitude of 2^63 stays 2^63 after 0 - magnitude and converts to the smallest
  // qint64.
  return negative ? static_cast<qint64>(0 - magnitude) : static_cast<qint64>(magnitude);
}

template <class V>
LaneSlots readLaneSlots(const V& obj) {
  LaneSlots counts;
  const auto map = json::object(obj, "laneSlots", kProject);
  if (!map) return counts;
  json::forEachMember(*map, [&counts](std::string_view name, const auto& v) {
    // A null count means 1. Any other value must be a number, or reading stops with an error that
    // names the lane key.
    qint64 count = 1;
    if (!v.is_null()) {
      // The error texts and checks take a C string, and a string_view need not end in a zero byte,
      // hence the copy.
      const std::string key(name);
      if (!v.is_number()) {
        throw AppError(label(key.c_str(), "laneSlots") + QStringLiteral("应为数值"));
      }
      checkIntegerRange(v, key.c_str(), "laneSlots");
      const json::Number n = json::numberOf(v);
      // An integer is taken as it is; a double has just passed the range check and loses its
      // fraction, so 2.7 counts as 2.
      count = n.integral ? n.i : numfmt::truncToInt(json::numberValue(v, key.c_str(), "laneSlots"));
    }
    // insert() replaces, so of two keys naming the same lane the later one wins.
    counts.insert(laneOfKey(name), count);
  });
  return counts;
}

template <class V, class Read>
auto readList(const V& obj, const char* key, Read read) {
  // The call inside decltype is never executed; it only names the element type, so passing
  // readStation gives a QList<Station>.
  QList<decltype(read(obj))> list;
  if (const auto arr = json::array(obj, key, kProject)) {
    list.reserve(static_cast<qsizetype>(arr->size()));
    for (const auto& e : *arr) list.append(read(json::elementObject(e, key, kProject)));
  }
  return list;
}

// The actions straight into the chunks of the list the document keeps them in.
template <class V>
ActionList readActions(const V& obj) {
  const auto arr = json::array(obj, "actions", kProject);
  if (!arr) return {};
  // The chunks are filled in file order, and a new one starts only when the last is full. So all
  // chunks except the last hold exactly kChunkSize actions, and an empty array gives no chunk at
  // all.
  QList<QList<Action>> chunks;
  // Division rounded up: kChunkSize actions need one chunk, and one action more needs two.
  chunks.reserve(static_cast<qsizetype>(
      (arr->size() + ActionList::kChunkSize - 1) / ActionList::kChunkSize));
  for (const auto& e : *arr) {
    // The isEmpty() test must come first, because constLast() may not be called on an empty list.
    // constLast() also avoids the detach check that last() makes on a non-const list.
    if (chunks.isEmpty() || chunks.constLast().size() == ActionList::kChunkSize) {
      chunks.append(QList<Action>());
      chunks.last().reserve(ActionList::kChunkSize);
    }
    chunks.last().append(readAction(json::elementObject(e, "actions", kProject)));
  }
  return ActionList::fromChunks(std::move(chunks));
}

// Two overloads under one name let readProject make the same call for both kinds of value; the
// argument type picks the matching ArchDoc reader.
ArchDoc readArch(const Json& j) { return ArchDoc::fromJson(j); }
ArchDoc readArch(const json::Element& j) { return ArchDoc::fromParsed(j); }

template <class V>
Project readProject(const V& j) {
  if (!j.is_object()) throw AppError(QStringLiteral("文档内容应为 JSON 对象"));
  // The nested form keeps the project under "project"; the older flat form has its members at
  // the top. "schema" stands at the top in both.
  const auto nested = json::object(j, "project", kDocument);
  // A reference, so the project's members are not copied. It may refer to what nested holds, so
  // nested has to stay in scope until the last read through o.
  const V& o = nested ? *nested : j;

  Project p;
  p.schema = json::string(j, "schema", p.schema, kDocument);
  p.name = json::string(o, "name", p.name, kProject);
  p.units = readObject(o, "units", readUnits<V>);
  p.cycle = readObject(o, "cycle", readCycle<V>);
  p.stations = readList(o, "stations", readStation<V>);
  p.actions = readActions(o);
  p.viewState = readObject(o, "viewState", readView<V>);
  p.phaseZones = readList(o, "phaseZones", readZone<V>);
  // An empty "phaseZones" array is treated like a missing one, so a project saved without zones
  // comes back with the default zones.
  if (p.phaseZones.isEmpty()) p.phaseZones = defaultPhaseZones();
  p.keepEmptyLanes = json::boolean(o, "keepEmptyLanes", p.keepEmptyLanes, kProject);
  // Held to the same limit as an action's layer, negative values included.
  p.minLaneCount = readLane(o, "minLaneCount", p.minLaneCount, kProject);
  p.laneSlots = readLaneSlots(o);
  p.autoSaveEnabled = json::boolean(o, "autoSaveEnabled", p.autoSaveEnabled, kProject);
  p.autoSaveMinutes = readInteger(o, "autoSaveMinutes", p.autoSaveMinutes, kProject);
  // Without an "arch" object the drawing keeps its initial state, which is the case for text
  // written with includeArch false.
  if (const auto arch = json::object(o, "arch", kProject)) p.arch = readArch(*arch);
  return p;
}

}  // namespace

// Each toJson runs the writer that also serves the document text, and each fromJson the reader
// that serves decode. A new member therefore belongs in the writeX and readX pair above, not here.
Json Cycle::toJson() const {
  return tree([this](json::TreeWriter& w) { writeCycle(w, *this); });
}
// Throws AppError when j is not an object; an empty object gives a record of defaults.
Cycle Cycle::fromJson(const Json& j) { return readCycle(j); }

Json Station::toJson() const {
  return tree([this](json::TreeWriter& w) { writeStation(w, *this); });
}
Station Station::fromJson(const Json& j) { return readStation(j); }

Json Dependency::toJson() const {
  return tree([this](json::TreeWriter& w) { writeDependency(w, *this); });
}
Dependency Dependency::fromJson(const Json& j) { return readDependency(j); }

Json Action::toJson() const {
  return tree([this](json::TreeWriter& w) { writeAction(w, *this); });
}
Action Action::fromJson(const Json& j) { return readAction(j); }

Json PhaseZone::toJson() const {
  return tree([this](json::TreeWriter& w) { writeZone(w, *this); });
}
PhaseZone PhaseZone::fromJson(const Json& j) { return readZone(j); }

Json UnitSettings::toJson() const {
  return tree([this](json::TreeWriter& w) { writeUnits(w, *this); });
}
UnitSettings UnitSettings::fromJson(const Json& j) { return readUnits(j); }

Json ViewState::toJson() const {
  return tree([this](json::TreeWriter& w) { writeView(w, *this); });
}
ViewState ViewState::fromJson(const Json& j) { return readView(j); }

// --- project -------------------------------------------------------------------------------------

Json Project::toJson(bool includeArch) const {
  // Capturing by reference is enough because tree() runs the lambda before it returns.
  return tree([&](json::TreeWriter& w) { writeDocument(w, *this, includeArch); });
}

QString Project::encode(bool includeArch) const {
  // Written straight to text: building a tree first took most of the time on large documents.
  json::TextWriter w;
  writeDocument(w, *this, includeArch);
  return json::toQString(w.take());
}

Project Project::fromJson(const Json& j) { return readProject(j); }

// For a caller that already holds a parsed document; decode ends in the same reader.
Project Project::fromParsed(const json::Element& j) { return readProject(j); }

// toStdString() converts to UTF-8, the encoding the overload below expects.
Project Project::decode(const QString& text) { return decode(text.toStdString()); }

Project Project::decode(const std::string& utf8) {
  // Read from the parsed text in place: a tree of a large chart costs more than reading it.
  const json::Document text(utf8);
  // text has to stay alive until readProject returns, as the elements are read from it during the
  // call. The result is an ordinary Project returned by value.
  return readProject(text.root());
}

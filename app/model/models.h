// The timing-chart document: the project with its cycle, stations, actions, dependencies, phase
// zones, unit settings and view state as immutable values, their derived queries and JSON form.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "arch/arch_models.h"
#include "util/chunked_list.h"
#include "util/json_io.h"

// Lane number -> slot count, in ascending lane order (the order the writer uses).
using LaneSlots = QMap<qint64, qint64>;

enum class DepType { fs, ss, ff, sf };
enum class ViewMode { bar, circular, flow };
enum class TimeUnit { ms, s, min };
enum class PhaseUnit { deg, percent };
enum class CycleInputPolicy { keepAngle, keepTime };
enum class CycleDirection { cw, ccw };
enum class CycleOrigin { twelve, three };

// "#" and the red, green and blue bytes as six lower-case hex digits; the alpha is left out.
QString colorToHex(quint32 color);
// Every "#" removed and blanks trimmed, read as a hexadecimal integer whose low 24 bits give the
// colour, always opaque; text that is not hexadecimal gives 0xFF4CC9F0.
quint32 hexToColor(const QString& text);
// A "colorA" value applied: a JSON number's low 8 bits of its integer value become the alpha;
// any other value returns the colour unchanged.
quint32 withColorAlpha(quint32 color, const Json& colorA);

struct Cycle {
  double durationMs = 2400;
  double startAngle = 0;
  CycleDirection direction = CycleDirection::cw;
  CycleOrigin origin = CycleOrigin::twelve;
  double snapDeg = 1;

  // Fields left out keep their value; the empty braces keep designated initialisers free of
  // missing-initialiser warnings.
  struct Changes {
    std::optional<double> durationMs{};
  };
  Cycle copyWith(const Changes& c) const;

  Json toJson() const;
  static Cycle fromJson(const Json& j);
  bool operator==(const Cycle&) const = default;
};

struct Station {
  QString id = QStringLiteral("ST1");
  QString name = QStringLiteral("工位");
  qint64 order = 0;
  quint32 color = 0xFF4CC9F0;

  struct Changes {
    std::optional<QString> name{};
    std::optional<qint64> order{};
    std::optional<quint32> color{};
  };
  Station copyWith(const Changes& c) const;

  Json toJson() const;
  static Station fromJson(const Json& j);
  bool operator==(const Station&) const = default;
};

// A link from a predecessor, stored in the deps of the action it leads to.
struct Dependency {
  QString fromId{};
  QString toId{};
  DepType type = DepType::fs;
  double offsetAngle = 0;
  double routeOffset = 0;  // 0: the view routes the arrow itself

  struct Changes {
    std::optional<double> routeOffset{};
  };
  Dependency copyWith(const Changes& c) const;

  // fromId "->" toId, the name a link goes by everywhere.
  QString key() const { return fromId + QStringLiteral("->") + toId; }

  Json toJson() const;
  static Dependency fromJson(const Json& j);
  bool operator==(const Dependency&) const = default;
};

struct Action {
  QString id = QStringLiteral("A?");
  QString name = QStringLiteral("动作");
  QString stationId = QStringLiteral("ST1");
  QString driver{};
  double startAngle = 0;
  double durationAngle = 0;
  qint64 layer = 0;
  quint32 color = 0xFF4CC9F0;
  qint64 row = -1;  // slot within a multi-slot lane; -1: none chosen
  QList<Dependency> deps{};

  struct Changes {
    std::optional<QString> id{};
    std::optional<QString> name{};
    std::optional<QString> stationId{};
    std::optional<QString> driver{};
    std::optional<double> startAngle{};
    std::optional<double> durationAngle{};
    std::optional<qint64> layer{};
    std::optional<quint32> color{};
    std::optional<qint64> row{};
    std::optional<QList<Dependency>> deps{};
  };
  Action copyWith(const Changes& c) const;

  // Runs past the end of the cycle into the next one (with a little slack for rounding).
  bool wrap() const { return startAngle + durationAngle > 360.0001; }

  Json toJson() const;
  static Action fromJson(const Json& j);
  bool operator==(const Action&) const = default;
};

// The document's actions: a copy with one action changed shares all the others (see ChunkedList).
using ActionList = ChunkedList<Action>;

struct PhaseZone {
  QString name = QStringLiteral("相位分区");
  double startAngle = 0;
  double endAngle = 0;  // may exceed 360: the zone runs into the next cycle

  struct Changes {
    std::optional<QString> name{};
    std::optional<double> startAngle{};
    std::optional<double> endAngle{};
  };
  PhaseZone copyWith(const Changes& c) const;

  Json toJson() const;
  static PhaseZone fromJson(const Json& j);
  bool operator==(const PhaseZone&) const = default;
};

// "分区 1" to "分区 4", 90° each: what a document without zones gets.
QList<PhaseZone> defaultPhaseZones();

struct UnitSettings {
  TimeUnit timeUnit = TimeUnit::s;
  PhaseUnit phaseUnit = PhaseUnit::deg;
  qint64 precision = -1;  // decimals of shown times; negative: chosen by the unit
  double snapAngle = 1;
  double snapTime = 0.1;
  CycleInputPolicy cycleInputPolicy = CycleInputPolicy::keepAngle;
  bool showGrid = true;
  bool snapGrid = true;
  bool autoSplitWrap = true;
  QString preset = QStringLiteral("assembly");

  struct Changes {
    std::optional<TimeUnit> timeUnit{};
    std::optional<PhaseUnit> phaseUnit{};
    std::optional<qint64> precision{};
    std::optional<double> snapAngle{};
    std::optional<double> snapTime{};
    std::optional<bool> showGrid{};
    std::optional<bool> snapGrid{};
    std::optional<bool> autoSplitWrap{};
  };
  UnitSettings copyWith(const Changes& c) const;

  Json toJson() const;
  static UnitSettings fromJson(const Json& j);
  bool operator==(const UnitSettings&) const = default;
};

struct ViewState {
  ViewMode mode = ViewMode::bar;
  double zoom = 1;
  double panX = 0;
  double panY = 0;
  bool showDeps = true;
  bool showRuler = true;
  bool showPhaseBands = true;
  bool showRingBg = true;
  bool showLayerLabels = true;
  QStringList selectedIds{};  // the first one is the primary selection

  struct Changes {
    std::optional<ViewMode> mode{};
    std::optional<double> zoom{};
    std::optional<double> panX{};
    std::optional<double> panY{};
    std::optional<bool> showDeps{};
    std::optional<bool> showRuler{};
    std::optional<bool> showPhaseBands{};
    std::optional<bool> showRingBg{};
    std::optional<bool> showLayerLabels{};
    std::optional<QStringList> selectedIds{};
  };
  ViewState copyWith(const Changes& c) const;

  std::optional<QString> selectedId() const;
  bool isSelected(const QString& id) const { return selectedIds.contains(id); }

  Json toJson() const;
  static ViewState fromJson(const Json& j);
  bool operator==(const ViewState&) const = default;
};

struct Project {
  QString name = QStringLiteral("未命名");
  QString schema = QStringLiteral("zqv/1.3");  // kept as read; no copyWith replaces it
  Cycle cycle{};
  QList<Station> stations{};
  ActionList actions{};
  UnitSettings units{};
  ViewState viewState{};
  QList<PhaseZone> phaseZones = defaultPhaseZones();
  bool keepEmptyLanes = true;
  qint64 minLaneCount = 0;
  LaneSlots laneSlots{};  // lanes with more than one slot; a lane not in it has 1
  bool autoSaveEnabled = true;
  qint64 autoSaveMinutes = 10;
  ArchDoc arch{};

  // Lane numbers ("layer", "minLaneCount") a document may hold. The views draw every lane up to
  // the largest one, so a hostile file with lane 10^15 would otherwise exhaust memory.
  static constexpr qint64 kMaxLaneNumber = 10000;

  struct Changes {
    std::optional<QString> name{};
    std::optional<Cycle> cycle{};
    std::optional<QList<Station>> stations{};
    std::optional<ActionList> actions{};
    std::optional<UnitSettings> units{};
    std::optional<ViewState> viewState{};
    std::optional<QList<PhaseZone>> phaseZones{};
    std::optional<bool> keepEmptyLanes{};
    std::optional<qint64> minLaneCount{};
    std::optional<LaneSlots> laneSlots{};
    std::optional<bool> autoSaveEnabled{};
    std::optional<qint64> autoSaveMinutes{};
    std::optional<ArchDoc> arch{};
  };
  // Every list and sub-value not replaced is shared with this value, never copied.
  Project copyWith(const Changes& c) const;

  // The stored count clamped to 1..5 (1 for a lane not in the map).
  qint64 slotsOf(qint64 lane) const;
  const Station* stationById(const QString& id) const;
  // Nothing without an id; else the first action with that id, or nothing.
  const Action* actionById(const std::optional<QString>& id) const;
  // The largest layer of the actions, at least 0.
  qint64 maxLayer() const;
  // The number of distinct layers among the actions.
  qsizetype laneCount() const;
  // The lanes the views draw, ascending: the used ones, or with keepEmptyLanes every lane from 0
  // up to the largest used one and at least up to minLaneCount - 1.
  QList<qint64> renderLanes() const;
  qsizetype renderLaneCount() const { return renderLanes().size(); }
  // Some stored count is above 1 (stored values, before clamping).
  bool hasMultiSlotLanes() const;

  // The example document the program starts with; a new value on every call.
  static Project demo();

  // The nested form {"schema", "project"}; the project ends with "arch" when includeArch.
  // Like encode, it throws AppError on a number that is not finite.
  Json toJson(bool includeArch = true) const;
  // The whole text of a document file (includeArch false) or of the snapshot (true).
  QString encode(bool includeArch = true) const;
  // Nested or flat form. Throws AppError on a top level that is not an object or a member of the
  // wrong kind; nothing is partly read.
  static Project fromJson(const Json& j);
  // The same from a parsed text's top-level value, read in place (util/json_document.h).
  static Project fromParsed(const json::Element& j);
  // Throws AppError when the text is not JSON, or as fromJson.
  static Project decode(const QString& text);
  static Project decode(const std::string& utf8);

  bool operator==(const Project&) const = default;
};

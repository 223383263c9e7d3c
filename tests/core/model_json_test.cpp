// Reading and writing timing-chart documents: defaults, both forms, colours, lane slots, the
// canonical file byte for byte, round trips and the refusal of bad input.
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/models.h"
#include "util/app_error.h"

namespace {

// Runs timing-chart documents through Project's reader and writer and compares the resulting
// values, text and error messages. Literals are decoded directly, a fixture file supplies the
// canonical bytes, and richProject supplies a document with many members moved off their defaults,
// so that a round trip shows what gets lost. Further tests feed random extreme numbers, repeated
// keys, wrong kinds of value and charts of 9,001 actions. The last test reads the same text in
// place and through a parsed tree, and requires one outcome from both.
Project read(const char* text) { return Project::decode(std::string(text)); }

// The project object of a document as written, for looking at single members.
Json written(const Project& p, bool includeArch = false) {
  // The writer puts the project under "project", hence the step down. Returning by value copies
  // that member out before the parsed document around it is destroyed.
  return json::parse(p.encode(includeArch))["project"];
}

// VELQUOR_FIXTURES_DIR has to be a string literal, since it is joined to "/" at compile time. The
// check is an EXPECT because ASSERT cannot be used in a function that returns a value; if the file
// is missing, the test is marked failed and goes on with empty bytes.
QByteArray fixture(const char* name) {
  QFile f(QStringLiteral(VELQUOR_FIXTURES_DIR "/") + QString::fromUtf8(name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll();
}

// Comparing with Project() only shows that reader and constructor agree. The members are pinned
// one by one as well, so that a default changed in both places at once is still noticed.
TEST(ProjectRead, EmptyObjectGivesTheDefaultDocument) {
  const Project p = read("{}");
  EXPECT_EQ(p, Project());
  EXPECT_EQ(p.name, QStringLiteral("未命名"));
  EXPECT_EQ(p.schema, QStringLiteral("zqv/1.3"));
  EXPECT_TRUE(p.stations.isEmpty());
  EXPECT_TRUE(p.actions.isEmpty());
  ASSERT_EQ(p.phaseZones.size(), 4);
  EXPECT_EQ(p.phaseZones[0], (PhaseZone{QStringLiteral("分区 1"), 0, 90}));
  EXPECT_EQ(p.phaseZones[3], (PhaseZone{QStringLiteral("分区 4"), 270, 360}));
  EXPECT_EQ(p.cycle.durationMs, 2400);
  EXPECT_EQ(p.units.timeUnit, TimeUnit::s);
  EXPECT_EQ(p.units.phaseUnit, PhaseUnit::deg);
  EXPECT_EQ(p.units.precision, -1);
  EXPECT_EQ(p.viewState.mode, ViewMode::bar);
  EXPECT_EQ(p.viewState.zoom, 1);
  EXPECT_TRUE(p.keepEmptyLanes);
  EXPECT_TRUE(p.autoSaveEnabled);
  EXPECT_EQ(p.autoSaveMinutes, 10);
  EXPECT_EQ(p.arch, ArchDoc());

  // Null members and empty sub-objects are the same as absent ones.
  EXPECT_EQ(read(R"({"schema": null, "project": null, "cycle": {}, "units": null,
                     "stations": null, "phaseZones": [], "laneSlots": null, "arch": {}})"),
            Project());
  // An empty record still counts as a record: {} in the list becomes one action made of defaults.
  // An empty phaseZones list is different, as the comparison above shows: it gives the four
  // default zones.
  EXPECT_EQ(read(R"({"project": {"actions": [{}], "stations": [{}]}})").actions[0], Action());
}

// The "project" member decides the form. Without it the document is itself the project, so name,
// minLaneCount and arch are taken from the top level. The schema is kept as the file states it,
// here 1.2, and not raised to the default 1.3.
TEST(ProjectRead, FlatFormCarriesItsArchitecturePartNestedFormWithoutItIsEmpty) {
  const Project flat = read(R"({"schema": "zqv/1.2", "name": "旧", "minLaneCount": 3,
                                "arch": {"gridSize": 40.0, "zoom": 2.0}})");
  EXPECT_EQ(flat.schema, QStringLiteral("zqv/1.2"));
  EXPECT_EQ(flat.name, QStringLiteral("旧"));
  EXPECT_EQ(flat.minLaneCount, 3);
  EXPECT_EQ(flat.arch.gridSize, 40);
  EXPECT_EQ(flat.arch.zoom, 2);

  // In the nested form the top-level members other than "schema" are not the project's.
  const Project nested = read(R"({"schema": "zqv/1.3", "name": "外", "arch": {"gridSize": 40.0},
                                  "project": {"name": "内"}})");
  EXPECT_EQ(nested.name, QStringLiteral("内"));
  EXPECT_EQ(nested.arch, ArchDoc());
}

TEST(ProjectFile, CanonicalFileSurvivesReadAndWriteByteForByte) {
  const QByteArray text = fixture("canonical.seq.json");
  const Project p = Project::decode(std::string(text.constData(), text.size()));
  // Bytes are compared, not values, so member order, spacing, escapes and number notation all
  // belong to the contract. A change to any of them in the writer fails here even when the
  // document would still read back equal.
  EXPECT_EQ(p.encode(false).toUtf8(), text);
  // The tree form holds exactly what the text holds, with and without the architecture part.
  EXPECT_EQ(QByteArray::fromStdString(json::encode(p.toJson(false))), text);
  EXPECT_EQ(json::encodeQ(p.toJson(true)), p.encode(true));

  // The file exercises what the writer decides: the optional members, escapes, both
  // number notations and the lane-slot order.
  EXPECT_EQ(p.schema, QStringLiteral("lumetra/1.2"));
  // An alpha of zero does not wipe the other channels: the colour under a fully transparent
  // station is still there after reading.
  EXPECT_EQ(p.stations[1].color, 0x00FFD166u);
  EXPECT_EQ(p.actions[1].color, 0x807BD88Fu);
  EXPECT_EQ(p.actions[1].deps[1].routeOffset, -12.5);
  EXPECT_EQ(p.actions[1].deps[2].type, DepType::sf);
  EXPECT_EQ(p.viewState.panX, 1e20);
  EXPECT_EQ(p.viewState.panY, 1e21);
  // The count 9 is kept as the file has it. The limit of five slots belongs to effectiveSlot,
  // which applies it on use; limiting the count while reading would change the file on its next
  // save.
  EXPECT_EQ(p.laneSlots, (LaneSlots{{-1, 2}, {2, 3}, {7, 9}}));
  EXPECT_EQ(p.name, QStringLiteral("装配线节拍 \"B\" \\ 二号"));
}

// Starts from the demo chart and moves members away from their defaults, because a member the
// writer forgets would otherwise come back as its default and go unnoticed. The demo must keep at
// least five actions and a dependency on the third, since the places indexed here are looked up
// again by the write test.
Project richProject() {
  Project p = Project::demo();
  ActionList actions = p.actions;
  QList<Dependency> deps = actions[2].deps;
  deps[0] = deps[0].copyWith({.routeOffset = -12.5});
  // Alpha 0x80 must come out as colorA 128, and the 0x00 given to the fifth action as colorA 0.
  // Zero is the value easiest to mistake for an absent one.
  actions.replace(2, actions[2].copyWith({.color = 0x80FF8A5C, .row = 1, .deps = deps}));
  actions.replace(4, actions[4].copyWith({.layer = -2, .color = 0x00123456}));
  QList<Station> stations = p.stations;
  stations[0] = stations[0].copyWith({.color = 0x01ABCDEF});
  ArchDoc arch;
  arch.zoom = 2.0;
  arch.gridSize = 25.0;
  ArchShape shape;
  shape.id = QStringLiteral("R1");
  shape.rect = geom::Rect::fromLTRB(10, 20, 110, 70);
  shape.fill = 0x80FF0000;
  shape.text = QStringLiteral("服务器");
  // The shape, the second layer and activeLayerId all use the id L1, so what the architecture part
  // refers to also exists in it.
  shape.layerId = QStringLiteral("L1");
  ArchLayer second = ArchLayer::defaultLayer();
  second.id = QStringLiteral("L1");
  second.name = QStringLiteral("第二层");
  second.color = 0x8034D399;
  arch.shapes = {shape};
  arch.layers = {ArchLayer::defaultLayer(), second};
  arch.activeLayerId = QStringLiteral("L1");
  // Designated initialisers must follow the order in which the members are declared, or this does
  // not compile. Members not named here keep the demo's values.
  return p.copyWith({
      .name = QStringLiteral("往返\t\"测试\""),
      .cycle = p.cycle.copyWith({.durationMs = 1234.5678}),
      .stations = stations,
      .actions = actions,
      .units = p.units.copyWith({.timeUnit = TimeUnit::min, .precision = 3, .snapTime = 1e-7}),
      .viewState = p.viewState.copyWith(
          {.mode = ViewMode::circular, .panX = -3.25, .selectedIds = QStringList{"A3"}}),
      .keepEmptyLanes = false,
      .minLaneCount = 7,
      .laneSlots = LaneSlots{{5, 2}, {-1, 3}, {0, 1}},
      .autoSaveMinutes = 0,
      .arch = arch,
  });
}

TEST(ProjectFile, WriteThenReadGivesTheSameValue) {
  const Project p = richProject();
  EXPECT_EQ(Project::decode(p.encode(true)), p);
  // toJson without an argument has to include the architecture part: p carries a filled one, and
  // leaving it out would make the two sides differ.
  EXPECT_EQ(Project::fromJson(p.toJson()), p);
  // A document file leaves the architecture part out and comes back with an empty one.
  EXPECT_EQ(Project::decode(p.encode(false)), p.copyWith({.arch = ArchDoc()}));
  // Writing what was read gives the same text again.
  EXPECT_EQ(Project::decode(p.encode(true)).encode(true), p.encode(true));
}

TEST(ProjectWrite, OptionalMembersOnlyWhenTheyDifferFromTheirDefault) {
  const Json j = written(richProject(), true);
  // a3 and a1 are references into j, so j has to stay alive and unchanged while they are used.
  const Json& a3 = j["actions"][2];
  EXPECT_EQ(a3["color"], "#ff8a5c");
  EXPECT_EQ(a3["colorA"], 128);
  EXPECT_EQ(a3["deps"][0]["routeOffset"], -12.5);
  const Json& a1 = j["actions"][0];
  // Colour is split on writing: "color" holds the six digits, and colorA appears only when the
  // alpha is not 255. An empty dependency list, by contrast, is still written, as the next line
  // checks.
  EXPECT_FALSE(a1.contains("colorA"));
  EXPECT_EQ(a1["deps"], Json::array());
  EXPECT_FALSE(j["actions"][1]["deps"][0].contains("routeOffset"));
  // A zero alpha has to be written out. Without colorA the reader takes the colour as opaque, so
  // 0x00123456 would come back as 0xFF123456.
  EXPECT_EQ(j["actions"][4]["colorA"], 0);
  EXPECT_EQ(j["stations"][0]["colorA"], 1);
  EXPECT_TRUE(j.contains("arch"));
  EXPECT_FALSE(written(richProject(), false).contains("arch"));
  // Lane slots in ascending lane order whatever order they were given in.
  EXPECT_EQ(json::encodeCompact(j["laneSlots"]), R"({"-1":3,"0":1,"5":2})");
}

TEST(ProjectWrite, ValueThatIsNotFiniteFailsTheWrite) {
  // JSON has no spelling for infinity or NaN. Writing null instead would pass quietly, and since
  // null members read as absent, the value could turn into a default on the next load; the write
  // has to fail instead.
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    Project p = Project::demo();
    p.actions.replace(0, p.actions[0].copyWith({.startAngle = bad}));
    EXPECT_THROW(p.encode(), AppError);
    p = Project::demo().copyWith({.viewState = ViewState{}.copyWith({.panY = bad})});
    EXPECT_THROW(p.encode(false), AppError);
  }
}

// Extreme numbers in every numeric member: whatever the reader accepts, the document file and the
// snapshot can be written, and the written file reads back as the same document.
TEST(ProjectFile, EveryDocumentTheReaderAcceptsWritesBack) {
  // The table mixes both zeros, plain fractions, magnitudes beyond any 64-bit integer, and the
  // largest and smallest positive doubles, so each floating-point member meets overflow and
  // underflow as well as ordinary values.
  const double extremes[] = {0.0,
                             -0.0,
                             474.7,
                             -2.9,
                             1e308,
                             -1e308,
                             1e19,
                             -1e19,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min()};
  // The fixed seed repeats the same documents on each run, so a failure can be reproduced. Another
  // standard library may draw others, as the result of uniform_int_distribution is not fixed by
  // the standard.
  std::mt19937 rng(12);
  auto pick = [&] {
    return extremes[std::uniform_int_distribution<size_t>(0, std::size(extremes) - 1)(rng)];
  };
  // Each key is set in about two cases of three and otherwise left out, so extremes also occur
  // next to defaults.
  auto numbers = [&](Json& obj, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
      if (rng() % 3 != 0) obj[key] = pick();
  };
  // Integer members refuse what leaves 64 bits, so they mostly get values that fit.
  const double counts[] = {0.0, 3.0, -1.0, 2.9, 1e19, 1e308};
  // Of the six counts, 1e19 and 1e308 exceed the largest 64-bit value, about 9.22e18, and make the
  // reader refuse the document; 2.9 fits because fractions are cut off.
  auto integers = [&](Json& obj, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
      if (rng() % 3 != 0)
        obj[key] = counts[std::uniform_int_distribution<size_t>(0, std::size(counts) - 1)(rng)];
  };
  int accepted = 0;
  for (int round = 0; round < 2000; ++round) {
    Json dep = Json::object({{"fromId", "A1"}, {"toId", "A2"}});
    numbers(dep, {"offsetAngle", "routeOffset"});
    Json action = Json::object({{"id", "A2"}, {"deps", Json::array({dep})}});
    numbers(action, {"startAngle", "durationAngle", "colorA"});
    integers(action, {"layer", "row"});
    Json station = Json::object({{"id", "ST1"}});
    numbers(station, {"colorA"});
    integers(station, {"order"});
    Json zone = Json::object();
    numbers(zone, {"startAngle", "endAngle"});
    Json cycle = Json::object();
    numbers(cycle, {"durationMs", "startAngle", "snapDeg"});
    Json units = Json::object();
    numbers(units, {"snapAngle", "snapTime"});
    integers(units, {"precision"});
    Json view = Json::object({{"pan", Json::array({pick(), pick()})}});
    numbers(view, {"zoom"});
    Json project = Json::object({{"stations", Json::array({station})},
                                 {"actions", Json::array({action})},
                                 {"phaseZones", Json::array({zone})},
                                 {"cycle", cycle},
                                 {"units", units},
                                 {"viewState", view},
                                 {"laneSlots", Json::object({{"3", counts[round % 6]}})}});
    integers(project, {"minLaneCount", "autoSaveMinutes"});
    const std::string text = json::encode(Json::object({{"project", project}}));
    std::optional<Project> p;
    try {
      p = Project::decode(text);
    } catch (const AppError&) {
      // Refusing is a valid outcome here. The promise under test concerns only documents that were
      // accepted.
      continue;
    }
    ++accepted;
    SCOPED_TRACE(text);
    QString file;
    // The text is declared outside the macro because the statement inside runs in a block of its
    // own, and the comparison below still needs the result. The ASSERT stops the test if there is
    // no text to read back.
    ASSERT_NO_THROW(file = p->encode(false));
    EXPECT_NO_THROW(p->encode(true));
    EXPECT_EQ(Project::decode(file), *p);
  }
  // Each of the six integer members escapes an oversized value with a chance of 7/9, and laneSlots
  // with 4/6. Together that leaves about 0.15 of the 2,000 rounds, near 295, so a count under 200
  // means the reader has begun to refuse more than those.
  EXPECT_GT(accepted, 200) << "the cases must mostly be accepted to mean anything";
}

// Text supplies only red, green and blue: spaces and leading # signs are dropped, the rest must be
// hexadecimal, and its last six digits count, padded with zeros when shorter. Anything else gives
// the default colour. The alpha comes from colorA, cut toward zero and reduced to its low 8 bits:
// 300 is 256 + 44 and gives 44, while -255.5 becomes -255, whose low byte is 1.
TEST(ColorRead, ColorAndColorAMembers) {
  // Two rows probe the precision of a double. 9007199254740993 is 2^53 + 1, which a double cannot
  // hold; it rounds to 2^53, whose low byte is 0. 4503599627370751 is 2^52 + 255 and still exact,
  // so its alpha is 255.
  struct Case {
    const char* members;
    quint32 color;
  } cases[] = {
      {R"()", 0xFF4CC9F0},
      {R"("color": null)", 0xFF4CC9F0},
      {R"("color": "#ff8a5c")", 0xFFFF8A5C},
      {R"("color": "  #FF8A5C ")", 0xFFFF8A5C},
      {R"("color": "##12")", 0xFF000012},
      {R"("color": "80ff8a5c")", 0xFFFF8A5C},  // eight digits: the leading two are dropped
      {R"("color": "12345678abcdef")", 0xFFABCDEF},
      {R"("color": "red")", 0xFF4CC9F0},
      {R"("color": "")", 0xFF4CC9F0},
      {R"("color": "#12 34")", 0xFF4CC9F0},
      {R"("color": "#ff8a5c", "colorA": 128)", 0x80FF8A5C},
      {R"("color": "#ff8a5c", "colorA": 0)", 0x00FF8A5C},
      {R"("color": "#ff8a5c", "colorA": 300)", 0x2CFF8A5C},  // low 8 bits: 44
      {R"("color": "#ff8a5c", "colorA": 12.9)", 0x0CFF8A5C},
      {R"("color": "#ff8a5c", "colorA": -1)", 0xFFFF8A5C},
      {R"("color": "#ff8a5c", "colorA": -255.5)", 0x01FF8A5C},
      // Beyond 64 bits the integer value still decides: 10^19 and 2^64 end in eight zero bits.
      {R"("color": "#ff8a5c", "colorA": 1e19)", 0x00FF8A5C},
      {R"("color": "#ff8a5c", "colorA": 18446744073709551616)", 0x00FF8A5C},
      {R"("color": "#ff8a5c", "colorA": -1e300)", 0x00FF8A5C},
      {R"("color": "#ff8a5c", "colorA": 9007199254740993.0)", 0x00FF8A5C},
      {R"("color": "#ff8a5c", "colorA": 4503599627370751.0)", 0xFFFF8A5C},
      {R"("color": "#ff8a5c", "colorA": "128")", 0xFFFF8A5C},  // text is ignored
      {R"("color": "#ff8a5c", "colorA": true)", 0xFFFF8A5C},
      {R"("color": "#ff8a5c", "colorA": null)", 0xFFFF8A5C},
      {R"("colorA": 16)", 0x104CC9F0},
  };
  // Stations and actions must agree on each row, the default colour included, so both readers get
  // the same object. The rows hold bare members, and the empty one becomes {}.
  for (const Case& c : cases) {
    const std::string station = std::string("{") + c.members + "}";
    EXPECT_EQ(Station::fromJson(json::parse(station)).color, c.color) << c.members;
    EXPECT_EQ(Action::fromJson(json::parse(station)).color, c.color) << c.members;
  }
  // The hex form drops the alpha, 0x0A here, and keeps leading zeros, so there are six digits
  // whatever the value. Reading it back therefore gives an opaque colour.
  EXPECT_EQ(colorToHex(0x0A0B0C0D), QStringLiteral("#0b0c0d"));
  EXPECT_EQ(colorToHex(0xFF000000), QStringLiteral("#000000"));
  EXPECT_EQ(hexToColor(QStringLiteral("#ABCDEF")), 0xFFABCDEFu);
  EXPECT_EQ(withColorAlpha(0xFFABCDEF, 16), 0x10ABCDEFu);
}

// Keys are taken in file order, and one that is no 64-bit integer stands for lane 0. In the row
// with "1.5", "" and the twenty-digit number all three land there, with 2, then 3, then 4, and the
// 4 stays. Counts are cut toward zero, so 2.9 gives 2 and -1.5 gives -1, and null gives 1.
TEST(LaneSlotsRead, KeysAreLaneNumbersAndTheLaterKeyForALaneWins) {
  struct Case {
    const char* counts;
    LaneSlots expected;
  } cases[] = {
      {R"({"2": 3, "x": 2})", {{2, 3}, {0, 2}}},
      {R"({"0": 4, "x": 2})", {{0, 2}}},
      {R"({"x": 2, "0": 4})", {{0, 4}}},
      {R"({"3": 2, "03": 5})", {{3, 5}}},
      {R"({"-1": 2, "+4": 3})", {{-1, 2}, {4, 3}}},
      {R"({"1.5": 2, "": 3, "99999999999999999999": 4})", {{0, 4}}},
      {R"({"4": null, "5": 2.9, "6": -1.5})", {{4, 1}, {5, 2}, {6, -1}}},
  };
  for (const Case& c : cases) {
    const std::string doc = std::string(R"({"laneSlots": )") + c.counts + "}";
    EXPECT_EQ(read(doc.c_str()).laneSlots, c.expected) << c.counts;
  }
}

// A key given twice in a document counts once, with its last value: the first one's value,
// even of the wrong kind, is no fault.
TEST(ProjectRead, ARepeatedKeyKeepsItsLastValue) {
  // The second "project" replaces the first as a whole; nothing is merged. That is why a single
  // action C remains, and why the number given as a name in the first one raises no error.
  const Project p = read(R"({"project": {"name": 5, "name": "后",
      "actions": [{"id": "A", "startAngle": "x", "startAngle": 5, "id": "B",
                   "deps": {}, "deps": [{"type": "FF", "type": "SS"}]}],
      "laneSlots": {"5": "x", "05": 2, "5": 3}, "minLaneCount": 2, "minLaneCount": 3},
      "project": {"name": "最后", "actions": [{"id": "C"}]}})");
  EXPECT_EQ(p.name, QStringLiteral("最后"));
  ASSERT_EQ(p.actions.size(), 1);
  EXPECT_EQ(p.actions[0].id, QStringLiteral("C"));
  // Here the repeats stand inside one flat document, so each is settled within its own record: the
  // action ends as B at 5°, with its second dependency list and that list's last type.
  const Project q = read(R"({"name": 5, "name": "后", "minLaneCount": 2, "minLaneCount": 3,
      "actions": [{"id": "A", "startAngle": "x", "startAngle": 5, "id": "B",
                   "deps": {}, "deps": [{"type": "FF", "type": "SS"}]}],
      "laneSlots": {"5": "x", "05": 2, "5": 3}, "arch": {"zoom": "x", "zoom": 2}})");
  EXPECT_EQ(q.name, QStringLiteral("后"));
  EXPECT_EQ(q.minLaneCount, 3);
  ASSERT_EQ(q.actions.size(), 1);
  EXPECT_EQ(q.actions[0].id, QStringLiteral("B"));
  EXPECT_EQ(q.actions[0].startAngle, 5);
  ASSERT_EQ(q.actions[0].deps.size(), 1);
  EXPECT_EQ(q.actions[0].deps[0].type, DepType::ss);
  // "5" keeps its first place with its last value, so "05" after it names lane 5 last.
  EXPECT_EQ(q.laneSlots, (LaneSlots{{5, 2}}));
  EXPECT_EQ(q.arch.zoom, 2);
}

TEST(ProjectRead, EnumerationsAndTheirFallbacks) {
  // Dependency types match in any case, and an unknown one falls back to fs. The other
  // enumerations tested below are case-sensitive: "Circular" gives the bar view and "CCW" gives
  // cw.
  const auto dep = [](const char* type) {
    return Dependency::fromJson(json::parse(std::string(type))).type;
  };
  EXPECT_EQ(dep(R"({"type": "ss"})"), DepType::ss);
  EXPECT_EQ(dep(R"({"type": "Ff"})"), DepType::ff);
  EXPECT_EQ(dep(R"({"type": "SF"})"), DepType::sf);
  EXPECT_EQ(dep(R"({"type": "XX"})"), DepType::fs);
  EXPECT_EQ(dep(R"({})"), DepType::fs);

  const auto view = [](const char* members) {
    return ViewState::fromJson(json::parse(std::string(members))).mode;
  };
  EXPECT_EQ(view(R"({"mode": "Circular"})"), ViewMode::bar);
  EXPECT_EQ(view(R"({"mode": "circular"})"), ViewMode::circular);
  EXPECT_EQ(view(R"({"mode": "flow"})"), ViewMode::flow);

  const auto cycle = [](const char* members) {
    return Cycle::fromJson(json::parse(std::string(members)));
  };
  EXPECT_EQ(cycle(R"({"origin": "3o"})").origin, CycleOrigin::three);
  EXPECT_EQ(cycle(R"({"origin": "three"})").origin, CycleOrigin::three);
  EXPECT_EQ(cycle(R"({"origin": "Three"})").origin, CycleOrigin::twelve);
  EXPECT_EQ(cycle(R"({"direction": "ccw"})").direction, CycleDirection::ccw);
  EXPECT_EQ(cycle(R"({"direction": "CCW"})").direction, CycleDirection::cw);

  const auto units = [](const char* members) {
    return UnitSettings::fromJson(json::parse(std::string(members)));
  };
  // The two unit members take any kind of value; one that names no unit gives the default.
  EXPECT_EQ(units(R"({"timeUnit": "min", "phaseUnit": "percent"})").timeUnit, TimeUnit::min);
  // This tolerance is particular to the two units. A number given as a dependency type or a view
  // mode is refused, as the bad-input table shows.
  EXPECT_EQ(units(R"({"timeUnit": 5, "phaseUnit": [1]})"), UnitSettings());
  EXPECT_EQ(units(R"({"timeUnit": "MS"})").timeUnit, TimeUnit::s);
  EXPECT_EQ(units(R"({"cycleInputPolicy": "keepTime"})").cycleInputPolicy,
            CycleInputPolicy::keepTime);
}

TEST(ProjectRead, NumbersIntegersAndPan) {
  const Project p = read(R"({"units": {"precision": 2.7}, "minLaneCount": null,
                             "autoSaveMinutes": -1.5, "cycle": {"durationMs": 3000},
                             "actions": [{"layer": 2.9, "row": -0.5, "startAngle": 7}]})");
  EXPECT_EQ(p.units.precision, 2);
  EXPECT_EQ(p.minLaneCount, 0);
  EXPECT_EQ(p.autoSaveMinutes, -1);
  EXPECT_EQ(p.cycle.durationMs, 3000);
  EXPECT_EQ(p.actions[0].layer, 2);
  EXPECT_EQ(p.actions[0].row, 0);
  EXPECT_EQ(p.actions[0].startAngle, 7);

  // A pan part that is missing or null counts as 0. Only the first two entries are looked at, so
  // the text in third place does no harm, though text in the first place is refused.
  struct Case {
    const char* pan;
    double x, y;
  } cases[] = {
      {"[5]", 5, 0},
      {"[]", 0, 0},
      {"[null, 4]", 0, 4},
      {"[1, 2, \"x\"]", 1, 2},
      {"[-1.5, 2e3]", -1.5, 2000},
  };
  for (const Case& c : cases) {
    const std::string doc = std::string(R"({"viewState": {"pan": )") + c.pan + "}}";
    const ViewState v = read(doc.c_str()).viewState;
    EXPECT_EQ(v.panX, c.x) << c.pan;
    EXPECT_EQ(v.panY, c.y) << c.pan;
  }
}

// Every one of these fails the whole read with a message naming the problem, and whatever the
// caller held before is left as it was.
TEST(ProjectRead, BadInputFailsWholeWithAChineseMessage) {
  const QByteArray canonical = fixture("canonical.seq.json");
  // Wherever the cut falls, even inside a multi-byte character, the outer object stays open, so
  // this has to fail as broken JSON.
  const std::string truncated(canonical.constData(), canonical.size() / 2);
  // The expected part of the message shows which stage refused the text: JSON for text that does
  // not parse, 对象 for a top level that is not an object, otherwise the member's key. 1e400 fails
  // while parsing because no double holds it, whereas 1e30 parses and is refused only by the
  // integer member row.
  struct Case {
    std::string text;
    const char* names;  // part of the message
  } cases[] = {
      {"", "JSON"},
      {"{", "JSON"},
      {truncated, "JSON"},
      {R"({"name": "装配线)", "JSON"},
      {"[]", "对象"},
      {"42", "对象"},
      {"null", "对象"},
      {R"({"project": 5})", "project"},
      {R"({"project": []})", "project"},
      {R"({"schema": 1.3})", "schema"},
      {R"({"name": 5})", "name"},
      {R"({"stations": {}})", "stations"},
      {R"({"stations": ["ST1"]})", "stations"},
      {R"({"stations": [{"order": "1"}]})", "order"},
      {R"({"stations": [{"color": 4294967295}]})", "color"},
      {R"({"actions": [{"startAngle": true}]})", "startAngle"},
      {R"({"actions": [{"durationAngle": "45"}]})", "durationAngle"},
      {R"({"actions": [{"deps": {}}]})", "deps"},
      {R"({"actions": [{"deps": [1]}]})", "deps"},
      {R"({"actions": [{"deps": [{"type": 1}]}]})", "type"},
      {R"({"actions": [{"deps": [{"routeOffset": false}]}]})", "routeOffset"},
      {R"({"units": []})", "units"},
      {R"({"units": {"showGrid": 1}})", "showGrid"},
      {R"({"units": {"preset": null, "cycleInputPolicy": 0}})", "cycleInputPolicy"},
      {R"({"cycle": "2400"})", "cycle"},
      {R"({"cycle": {"direction": true}})", "direction"},
      {R"({"viewState": {"pan": {}}})", "pan"},
      {R"({"viewState": {"pan": ["1"]}})", "pan"},
      {R"({"viewState": {"selectedIds": [1]}})", "selectedIds"},
      {R"({"viewState": {"mode": 2}})", "mode"},
      {R"({"phaseZones": [[0, 90]]})", "phaseZones"},
      {R"({"keepEmptyLanes": "true"})", "keepEmptyLanes"},
      {R"({"laneSlots": [2]})", "laneSlots"},
      {R"({"laneSlots": {"1": "2"}})", "laneSlots"},
      {R"({"arch": []})", "arch"},
      {R"({"arch": {"shapes": {}}})", "shapes"},
      // Hostile numbers: beyond a double, beyond 64 bits, lanes no view could draw.
      {R"({"cycle": {"durationMs": 1e400}})", "JSON"},
      {R"({"actions": [{"startAngle": -1e400}]})", "JSON"},
      {R"({"actions": [{"layer": 99999999999999999999}]})", "layer"},
      {R"({"actions": [{"row": 1e30}]})", "row"},
      {R"({"stations": [{"order": 18446744073709551615}]})", "order"},
      {R"({"stations": [{"order": 9223372036854775808}]})", "order"},
      {R"({"units": {"precision": -9.3e18}})", "precision"},
      {R"({"laneSlots": {"1": 1e19}})", "1"},
      {R"({"minLaneCount": 1000000000000000})", "minLaneCount"},
      {R"({"actions": [{"layer": 10001}]})", "layer"},
      {R"({"actions": [{"layer": -10001}]})", "layer"},
  };
  for (const Case& c : cases) {
    // The exception must leave decode before the assignment takes place, so the demo chart has to
    // be intact afterwards. The comparison after the catch checks that for each row.
    Project held = Project::demo();
    try {
      held = Project::decode(c.text);
      ADD_FAILURE() << "read without error: " << c.text;
    } catch (const AppError& e) {
      EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.names)))
          << c.text << " -> " << e.message().toStdString();
    }
    EXPECT_EQ(held, Project::demo()) << c.text;
  }
  // The largest values that still fit are read as they are.
  EXPECT_EQ(read(R"({"stations": [{"order": 9223372036854775807}]})").stations[0].order,
            std::numeric_limits<qint64>::max());
  // Lane numbers are accepted up to 10,000 on either side and refused from 10,001, as the last
  // rows of the table show. minLaneCount takes the same 10,000.
  EXPECT_EQ(read(R"({"actions": [{"layer": -10000}]})").actions[0].layer, -10000);
  EXPECT_EQ(read(R"({"minLaneCount": 10000})").minLaneCount, 10000);
}

// The actions of a large chart come back in their order, each whole, and of several bad ones the
// first in the file is the one the message names.
TEST(ProjectRead, ALargeChartsActionsComeBackInOrderAndTheFirstBadOneIsNamed) {
  // Writes the chart as text, each action depending on the one before it and the first on itself.
  // An entry in bad replaces the whole action at its index, so the order of the entries has no
  // effect on the text.
  const auto chart = [](int count, const std::vector<std::pair<int, std::string>>& bad) {
    std::string text = R"({"actions": [)";
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += ',';
      std::string action = R"({"id": "A)" + std::to_string(i) + R"(", "name": "动作 )" +
                           std::to_string(i) + R"(", "startAngle": )" + std::to_string(i % 360) +
                           R"(, "deps": [{"fromId": "A)" + std::to_string(i > 0 ? i - 1 : 0) +
                           R"(", "toId": "A)" + std::to_string(i) + R"("}]})";
      for (const auto& [at, member] : bad) {
        if (at == i) action = "{" + member + "}";
      }
      text += action;
    }
    return text + "]}";
  };
  const Project p = Project::decode(chart(9001, {}));
  ASSERT_EQ(p.actions.size(), 9001);
  // Besides the first and the last, the indices lie on both sides of 2048, 4096 and 8192, where a
  // reader that takes a long list in blocks could drop or swap an action. Angles repeat after 360
  // actions, so the id and name are what prove the position: action 8192 starts at 272°.
  for (int i : {0, 1, 2047, 2048, 4095, 4096, 6000, 8191, 8192, 9000}) {
    SCOPED_TRACE(i);
    const Action& a = p.actions.at(i);
    EXPECT_EQ(a.id, QStringLiteral("A%1").arg(i));
    EXPECT_EQ(a.name, QStringLiteral("动作 %1").arg(i));
    EXPECT_EQ(a.startAngle, i % 360);
    ASSERT_EQ(a.deps.size(), 1);
    EXPECT_EQ(a.deps[0].toId, a.id);
  }
  // The first two rows list the same faults in opposite order and so produce the same text; action
  // 5000 comes before 8500 and must be the one named. In the third row the fault at 100 wins over
  // those at 2100 and 2200, although it is listed last.
  struct Case {
    std::vector<std::pair<int, std::string>> bad;
    const char* named;
  } cases[] = {
      {{{5000, R"("durationAngle": "45")"}, {8500, R"("startAngle": true)"}}, "durationAngle"},
      {{{8500, R"("startAngle": true)"}, {5000, R"("durationAngle": "45")"}}, "durationAngle"},
      {{{2100, R"("layer": 99999)"}, {2200, R"("row": 1e30)"}, {100, R"("deps": {})"}}, "deps"},
      {{{9000, R"("deps": [1])"}}, "deps"},
  };
  for (const Case& c : cases) {
    try {
      Project::decode(chart(9001, c.bad));
      ADD_FAILURE() << "read without error: " << c.named;
    } catch (const AppError& e) {
      EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.named))) << e.message().toStdString();
    }
  }
}

// A document's text is read in place, and the same document as a tree (an AI reply) by the same
// readers. Whatever the text, the outcome is the same: the same document, or the same message (a
// syntax error before any member read wrong; then the members in their order), a repeated key
// giving its last value wherever it stands.
TEST(ProjectRead, ReadingTheTextGivesWhatReadingItsTreeGives) {
  // Success and failure both become one string, so a single comparison covers them, and the
  // prefixes keep a document from being taken for a message. Encoding with the architecture part
  // makes differences there count too. Parsing stands inside the try because a syntax error is one
  // of the outcomes to compare.
  const auto outcome = [](const std::string& text, bool whole) {
    try {
      const Project p = whole ? Project::fromJson(json::parse(text)) : Project::decode(text);
      return "read: " + p.encode(true).toStdString();
    } catch (const AppError& e) {
      return "error: " + e.message().toStdString();
    }
  };
  // Many actions; `at` replaces one action's text.
  const auto large = [](const std::vector<std::pair<int, std::string>>& at) {
    std::string text = R"({"units": {"showGrid": true}, "actions": [)";
    for (int i = 0; i < 9001; ++i) {
      if (i > 0) text += ", ";
      // The name holds brackets and an escaped quote, so a search for the end of an action that
      // overlooks strings or escapes goes wrong at the very first one.
      std::string action = R"({"id": "A)" + std::to_string(i) + R"(", "name": "[{\"}"})";
      for (const auto& [where, replacement] : at) {
        if (where == i) action = replacement;
      }
      text += action;
    }
    return text + "]}";
  };
  // The outer object and the actions array add two levels, so the depths 509, 510 and 511 used
  // below reach 511, 512 and 513 in the document. A count begun at the element would be off by
  // those two.
  const auto nested = [](int depth) {
    return R"({"actions": [)" + std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']') + "]}";
  };
  // No outcome is listed, because the two ways of reading only have to agree; a mistake they share
  // must be caught by the tests above. In one large chart action 100 has a wrong kind of value and
  // action 8000 a stray comma. The comma must decide the message although it comes later, so the
  // in-place reader may not report a member before the whole text has proved to be JSON.
  const std::string cases[] = {
      // Brackets, quotes and escapes inside strings do not end an element.
      R"({"actions": [{"id": "a]}\"[{", "name": "\\"}, {"id": "B", "deps": []}]})",
      R"({"actions": [ ], "name": "x"})",
      R"({"actions": null})",
      // Which array is read: the nested project's over the flat form's; a repeated key's last.
      R"({"actions": [{"id": "flat"}], "project": {"actions": [{"id": "nested"}]}})",
      R"({"project": {"actions": [{"id": "nested"}]}, "actions": [{"id": "flat", }]})",
      R"({"project": 1, "actions": [{"id": "flat"}]})",
      R"({"project": null, "actions": [{"id": "flat"}]})",
      R"({"actions": [{"id": "A"}], "actions": [{"id": "B"}]})",
      R"({"actions": [{"id": "A"}], "actions": 5})",
      R"({"actions": 5, "actions": [{"id": "B"}]})",
      R"({"project": {"actions": [{"id": "A"}], "actions": [{"id": "B"}]}})",
      R"([{"actions": [{"id": "A"}]}])",
      // A repeated key in every kind of record: its last value, a wrong kind before it no fault.
      R"({"name": 5, "name": "名", "project": 1, "project": {"name": "内", "name": "后"}})",
      R"({"actions": [{"id": "A", "startAngle": "x", "startAngle": 5, "id": "B"}]})",
      R"({"actions": [{"deps": {}, "deps": [{"type": 1, "type": "SS", "toId": "A"}]}]})",
      R"({"stations": [{"color": 1, "color": "#102030", "colorA": 16, "colorA": "x"}]})",
      R"({"units": {"timeUnit": "ms", "timeUnit": 5}, "cycle": {"origin": "3o"}, "cycle": {}})",
      R"({"viewState": {"pan": {}, "pan": [1, 2], "selectedIds": [1], "selectedIds": ["A"]}})",
      R"({"laneSlots": {"5": "x", "05": 2, "5": 3}, "laneSlots": {"5": 1, "+5": 4, "5": 7}})",
      R"({"arch": {"zoom": "x", "zoom": 2, "shapes": [{"f": 1, "f": "#ff0000", "x": 1, "x": 2}]}})",
      R"({"arch": {"sketch": {"points": [{"id": "P1", "x": "a", "x": 3}]}}})",
      // Text that is not JSON, inside an element and around the array.
      R"({"actions": [{"id": "A",}]})",
      R"({"actions": [{"id": [}]]})",
      R"({"actions": [{"id": "A"} {"id": "B"}]})",
      R"({"actions": [{"id": "A}]})",
      R"({"actions": [{"id": "A"})",
      R"({"actions": [1 2]})",
      R"({"actions": [tru]})",
      R"({"actions": [{}]} x)",
      R"({"actions": [{}], "name": })",
      "{\"actions\": [{\"name\": \"\xff\"}]}",
      R"({"actions": [{"startAngle": -1e400}]})",
      R"({"actions": [1, "x", true]})",
      R"({"units": [], "actions": [{"startAngle": true}]})",
      // The nesting limit counts from the top of the document, not from the element.
      nested(509),
      nested(510),
      nested(511),
      large({}),
      large({{100, R"({"startAngle": true})"}, {8000, R"({"id": "A8000",,})"}}),
      large({{8000, R"({"id": "A8000"}})"}}),
      large({{7000, R"({"startAngle": true})"}, {6000, R"({"deps": {}})"}}),
      large({{0, R"("A0")"}}),
  };
  for (const std::string& text : cases) {
    // Cut to 120 characters, since a failing large chart would otherwise print all of its 9,001
    // actions.
    SCOPED_TRACE(text.substr(0, 120));
    EXPECT_EQ(outcome(text, false), outcome(text, true));
  }
}

}  // namespace

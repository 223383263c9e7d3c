// The timing-chart SVG: the page frame, each view's body from its layout, the dependency paths,
// the escapes, and an outside XML parser reading every chart back.
#include "export/svg_writer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cmath>

#include "export/export_fit.h"
#include "export/export_format.h"
#include "layout/angles.h"
#include "layout/bar_layout.h"
#include "layout/circular_layout.h"
#include "layout/flow_layout.h"
#include "support/export_docs.h"
#include "support/outside_readers.h"

namespace {

using layout_docs::act;
using layout_docs::doc;

// The layouts built in these tests use the same 1920 by 1080 page that the writer puts in its
// viewBox, so their rectangles and radii can be compared directly with the coordinates in the SVG.
const geom::Size kPage{1920, 1080};

// Builds a fresh writer for each call, so tests that draw several modes or projects share no
// writer between them.
QString svgOf(ViewMode mode, const Project& p, const Tokens& tokens = lightTokens) {
  return SvgWriter(mode, p, tokens).build();
}

// The inside of the first group with the id, nested groups and all; null when there is none.
QString group(const QString& svg, const QString& id) {
  // The search needs id to be the first attribute of the group. A group whose id comes later in
  // the tag would not be found.
  const QString open = QStringLiteral("<g id=\"") + id + QLatin1Char('"');
  qsizetype at = svg.indexOf(open);
  if (at < 0) return {};
  at = svg.indexOf(QLatin1Char('>'), at) + 1;
  // The depth starts at 1 because the scan begins just after the wanted group's own opening tag. A
  // nested group raises it to 2 and its closing tag brings it back to 1, so only the matching
  // close reaches 0 and ends the text.
  int depth = 1;
  for (qsizetype i = at; i < svg.size(); ++i) {
    // The trailing space means a nested group is counted only when it carries attributes. A bare
    // group tag would be missed, and its closing tag would then end the result too early.
    if (svg.mid(i, 3) == QStringLiteral("<g ")) ++depth;
    if (svg.mid(i, 4) == QStringLiteral("</g>") && --depth == 0) return svg.mid(at, i - at);
  }
  // Reached only when the text runs out before the group is closed, so unbalanced groups give the
  // same null result as a missing one.
  return {};
}

// The values of one attribute of every element of a kind, in order.
QStringList attributes(const QString& svg, const QString& tag, const QString& attribute) {
  QStringList out;
  // The whitespace before the attribute name keeps "width" from matching the tail of
  // "stroke-width", and the word boundary keeps "line" from matching a longer tag such as
  // linearGradient. The match cannot cross a closing bracket, so an element without the attribute
  // adds no entry, and indexes into the result count only the elements that have it. Values come
  // back as written, with entities still escaped.
  const QRegularExpression re(QStringLiteral("<%1\\b[^>]*?\\s%2=\"([^\"]*)\"").arg(tag, attribute));
  for (auto it = re.globalMatch(svg); it.hasNext();) out.append(it.next().captured(1));
  return out;
}

// The texts of the <text> elements, in order.
QStringList texts(const QString& svg) {
  QStringList out;
  // Content may be empty, so a text element with nothing in it still yields an entry. The
  // flowchart subtitle check depends on that. The pattern needs at least a space after the tag
  // name and no child elements inside.
  const QRegularExpression re(QStringLiteral("<text [^>]*>([^<]*)</text>"));
  for (auto it = re.globalMatch(svg); it.hasNext();) out.append(it.next().captured(1));
  return out;
}

// Reads path data as a flat list of its numbers and drops the command letters. This needs every
// token to be separated by spaces, as in "M 1 2 L 3 4", which gives 1, 2, 3, 4. The flags of an
// arc count as numbers too, so an A command adds seven entries.
QList<double> numbers(const QString& d) {
  QList<double> out;
  for (const QString& item : d.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    bool ok = false;
    const double v = item.toDouble(&ok);
    if (ok) out.append(v);
  }
  return out;
}

// One elliptic-arc piece of path data "M x y A r r 0 large sweep x y [A …]".
struct Arc {
  // Path data gives only the end of an arc. The start is the pen position left by the command
  // before it, which arcs() fills in.
  geom::Point from, to;
  double r = 0;
  int large = 0, sweep = 0;
};
// Walks the tokens and keeps the pen position in step, so consecutive arcs join end to end. Only M
// and A move the pen here, so paths with line segments must go through numbers() instead. Each M
// must be followed by two operands and each A by seven, because they are read without a bounds
// check.
QList<Arc> arcs(const QString& d) {
  const QStringList items = d.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QList<Arc> out;
  geom::Point at;
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (items[i] == QStringLiteral("M")) {
      at = {items[i + 1].toDouble(), items[i + 2].toDouble()};
      i += 2;
    } else if (items[i] == QStringLiteral("A")) {
      // Operands after A are rx, ry, rotation, large, sweep, x and y, at offsets 1 to 7. Only rx
      // is kept as the radius, since the rings are circles.
      Arc a{at,
            {items[i + 6].toDouble(), items[i + 7].toDouble()},
            items[i + 1].toDouble(),
            items[i + 4].toInt(),
            items[i + 5].toInt()};
      out.append(a);
      at = a.to;
      // Skips the seven operands. The loop's own increment then moves on to the next command
      // letter.
      i += 7;
    }
  }
  return out;
}

// Checks each axis separately, so the tolerance bounds the x and y errors rather than the straight
// distance between the points.
void expectNear(geom::Point actual, geom::Point expected, double tol, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, tol) << what;
  EXPECT_NEAR(actual.y, expected.y, tol) << what;
}

// --- the page
// -------------------------------------------------------------------------------------

TEST(SvgWriter, PageIsOneLineWithDefsTitleContentAndLegend) {
  Project p = Project::demo();
  // The project gets its own name, yet the title expected below is the name of the view.
  p.name = QStringLiteral("装配线");
  const QString svg = svgOf(ViewMode::bar, p);
  EXPECT_TRUE(svg.startsWith(QStringLiteral(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1920\" height=\"1080\" "
      "viewBox=\"0 0 1920 1080\"><defs><marker id=\"arrow-fs\" markerWidth=\"10\" "
      "markerHeight=\"10\" refX=\"8\" refY=\"3\" orient=\"auto\"><path d=\"M0,0 L8,3 L0,6 z\" "
      "fill=\"#15803d\"/></marker><marker id=\"arrow-ss\"")));
  EXPECT_FALSE(svg.contains(QLatin1Char('\n')));
  EXPECT_TRUE(svg.contains(QStringLiteral(
      "<g id=\"background\"><rect x=\"0.0\" y=\"0.0\" width=\"1920.0\" height=\"1080.0\" "
      "rx=\"0.0\" fill=\"#ffffff\" opacity=\"1.0\"/></g>")));
  const QString family = QStringLiteral(
      "font-family=\"'Microsoft YaHei','Noto Sans SC','Segoe UI','Noto Sans CJK SC',sans-serif\"");
  EXPECT_TRUE(svg.contains(QStringLiteral("<g id=\"title\"><text x=\"48.0\" y=\"60.0\" ") + family +
                           QStringLiteral(" font-size=\"34.0\" fill=\"#1b2740\" "
                                          "text-anchor=\"start\" font-weight=\"700\" "
                                          "dominant-baseline=\"middle\">条形时序视图</text>")));
  EXPECT_TRUE(svg.contains(
      QStringLiteral("<text x=\"48.0\" y=\"104.0\" ") + family +
      QStringLiteral(" font-size=\"16.0\" fill=\"#4a5a72\" text-anchor=\"start\" "
                     "font-weight=\"400\" dominant-baseline=\"middle\">（绿色实线 FS 严格顺序 / "
                     "琥珀虚线 SS 并行重叠）</text></g>")));
  // The expected transform comes from the same fit function the export uses, so a change to the
  // fit needs no new numbers here, while a writer that stops applying it fails.
  EXPECT_TRUE(svg.contains(QStringLiteral("<g id=\"content\" transform=\"") +
                           computeExportFit(p, ViewMode::bar).svgTransform() +
                           QStringLiteral("\">")));
  // Matching at the end of the document also proves that the legend is the last group and that
  // nothing follows the closing svg tag.
  EXPECT_TRUE(svg.endsWith(QStringLiteral("<g id=\"legend\"><text x=\"48.0\" y=\"1044.0\" ") +
                           family +
                           QStringLiteral(" font-size=\"15.0\" fill=\"#4a5a72\" "
                                          "text-anchor=\"start\" font-weight=\"400\" "
                                          "dominant-baseline=\"middle\">") +
                           exportLegend(p) + QStringLiteral("</text></g></svg>")));
}

// The title group holds two text elements, title then subtitle. The flowchart still writes the
// second one with empty content, and a null QString compares equal to that empty string.
TEST(SvgWriter, TitlesByViewAndAnEmptySubtitleForTheFlowchart) {
  const Project p = Project::demo();
  EXPECT_EQ(texts(group(svgOf(ViewMode::circular, p), QStringLiteral("title"))).first(),
            QStringLiteral("圆周时序视图"));
  const QStringList flow = texts(group(svgOf(ViewMode::flow, p), QStringLiteral("title")));
  EXPECT_EQ(flow, (QStringList{QStringLiteral("流程图视图"), QString()}));
}

TEST(SvgWriter, ADarkThemeStillWritesDarkTextOnTheWhitePage) {
  const QString svg = svgOf(ViewMode::bar, Project::demo(), darkTokens);
  EXPECT_EQ(attributes(group(svg, QStringLiteral("title")), QStringLiteral("text"),
                       QStringLiteral("fill")),
            (QStringList{QStringLiteral("#1b2740"), QStringLiteral("#4a5a72")}));
  // Stronger than the two title colours above: with either theme the whole bar chart must come out
  // as the same text.
  EXPECT_EQ(svg, svgOf(ViewMode::bar, Project::demo(), lightTokens));
}

// --- bar view
// -------------------------------------------------------------------------------------

TEST(SvgWriterBar, AChartWithoutActionsHasTheRulerAndEmptyGroups) {
  Project p = doc({});
  p.cycle.durationMs = 2400;
  p.units.timeUnit = TimeUnit::s;
  const QString svg = svgOf(ViewMode::bar, p);
  const QString ruler = group(svg, QStringLiteral("ruler"));
  EXPECT_TRUE(ruler.startsWith(
      QStringLiteral("<rect x=\"210.0\" y=\"148.0\" width=\"1654.0\" height=\"26.0\" rx=\"0.0\" "
                     "fill=\"#0284c7\" opacity=\"0.07\"/>")));
  // Twelve steps need thirteen lines, because the line at 360° is drawn as well as the one at 0°.
  // The last sits on the right edge of the plot, 210 + 1654 = 1864.
  EXPECT_EQ(attributes(ruler, QStringLiteral("line"), QStringLiteral("x1")).size(), 13);
  EXPECT_EQ(attributes(ruler, QStringLiteral("line"), QStringLiteral("x1")).last(), "1864.0");
  const QStringList labels = texts(ruler);
  // Each of the 13 ticks writes a time label and then a phase label, making 26. Tick n therefore
  // has its time at index 2n and its phase at 2n + 1, so the last tick is at 24 and 25. The size
  // is asserted first because a shorter list would be read past its end.
  ASSERT_EQ(labels.size(), 26);
  EXPECT_EQ(labels.first(), "0.0");
  EXPECT_EQ(labels[1], QStringLiteral("0°"));
  EXPECT_EQ(labels[24], "2.4");
  EXPECT_EQ(labels[25], QStringLiteral("360°"));
  EXPECT_TRUE(svg.contains(
      QStringLiteral("<g id=\"actions\"></g><g id=\"labels\"></g><g id=\"dependencies\"></g>")));
}

TEST(SvgWriterBar, PercentPhasesLabelTheRulerInHundredths) {
  Project p = doc({});
  p.units.phaseUnit = PhaseUnit::percent;
  const QStringList labels = texts(group(svgOf(ViewMode::bar, p), QStringLiteral("ruler")));
  QStringList phases;
  // Odd indexes hold the phase labels and even ones the times. One tick is a twelfth of the cycle,
  // so the second phase is 100 / 12 = 8.33% and the seventh is 50%.
  for (qsizetype i = 1; i < labels.size(); i += 2) phases.append(labels[i]);
  EXPECT_EQ(phases.first(), "0.00%");
  EXPECT_EQ(phases[1], "8.33%");
  EXPECT_EQ(phases[6], "50.00%");
  EXPECT_EQ(phases.last(), "100.00%");
}

TEST(SvgWriterBar, ActionsAreDataGroupsOverTheirBarsInLaneOrder) {
  // B is listed first but sits in lane 1, so the output order must come from the lanes. Within
  // lane 0, A at 90° comes before C at 300°.
  Project p = doc({act("B", 100, 30, 1), act("A", 90, 60, 0), act("C", 300, 120, 0)});
  p.units.timeUnit = TimeUnit::ms;
  p.cycle.durationMs = 3600;
  const BarLayout layout(p, kPage);
  const QString actions = group(svgOf(ViewMode::bar, p), QStringLiteral("actions"));
  EXPECT_EQ(attributes(actions, QStringLiteral("g"), QStringLiteral("id")),
            (QStringList{"A", "C", "B"}));
  // The plot starts at x 210 and spreads 360° over 1654 units. A starts at 210 + 90 / 360 × 1654 =
  // 623.5 and is 60 / 360 × 1654 = 275.7 wide.
  EXPECT_TRUE(actions.startsWith(QStringLiteral(
      "<g id=\"A\" data-action=\"A\" data-start=\"90.0\" data-duration=\"60.0\" data-layer=\"0\" "
      "data-station=\"ST1\"><rect x=\"623.5\" y=\"210.0\" width=\"275.7\" height=\"18.0\" "
      "rx=\"3.0\" fill=\"#4cc9f0\" opacity=\"0.92\"/>")));
  // The bar of an action past 360° ends there; its label carries the whole duration.
  const geom::Rect c = layout.rectFor(*p.actionById(QStringLiteral("C")));
  EXPECT_EQ(c.right, 1864);
  const QStringList widths = attributes(actions, QStringLiteral("rect"), QStringLiteral("width"));
  EXPECT_EQ(widths[1], QString::number(c.width(), 'f', 1));
  // Labels turn degrees into time by the cycle length: 60° of a 3600 ms cycle is 600 ms. C spans
  // 120° and reads 1200 ms, although only the 60° up to the right edge is drawn.
  EXPECT_EQ(texts(actions), (QStringList{QStringLiteral("A 600 ms"), QStringLiteral("C 1200 ms"),
                                         QStringLiteral("B 300 ms")}));
  // The bar runs from 210 to 228, so its middle is 219 and the label's y lies 4 below that.
  EXPECT_EQ(attributes(actions, QStringLiteral("text"), QStringLiteral("y")).first(), "223.0");

  const QString labels = group(svgOf(ViewMode::bar, p), QStringLiteral("labels"));
  // One header a lane, in the column left of the plot: the lane's actions, then the first
  // one's station and driver and the count.
  EXPECT_EQ(texts(labels), (QStringList{QStringLiteral("A A ／ C C"),
                                        QStringLiteral("ST1 ·  · 共 2 个"), QStringLiteral("B B"),
                                        QStringLiteral("ST1 · ")}));
  EXPECT_EQ(attributes(labels, QStringLiteral("text"), QStringLiteral("x")),
            (QStringList{"60.0", "60.0", "60.0", "60.0"}));
}

// All four types link the same two bars, so differences between the paths come from the type
// alone. The fifth dependency names an action the project does not have.
TEST(SvgWriterBar, DependenciesLeaveTheRightOrLeftEdgeByType) {
  QList<Dependency> deps;
  for (DepType type : {DepType::fs, DepType::ss, DepType::ff, DepType::sf}) {
    deps.append(Dependency{QStringLiteral("P"), QStringLiteral("Q"), type});
  }
  deps.append(Dependency{QStringLiteral("nobody"), QStringLiteral("Q"), DepType::fs});
  const Project p = doc({act("P", 30, 60, 0), act("Q", 150, 30, 1, -1, deps)});
  const BarLayout layout(p, kPage);
  const geom::Rect pr = layout.rectFor(p.actions.at(0));
  const geom::Rect qr = layout.rectFor(p.actions.at(1));
  const QString body = group(svgOf(ViewMode::bar, p), QStringLiteral("dependencies"));
  const QStringList d = attributes(body, QStringLiteral("path"), QStringLiteral("d"));
  ASSERT_EQ(d.size(), 4) << "the dependency from a missing action is left out";
  EXPECT_EQ(attributes(body, QStringLiteral("path"), QStringLiteral("data-type")),
            (QStringList{"FS", "SS", "FF", "SF"}));
  for (qsizetype i = 0; i < 4; ++i) {
    // Only FS starts at the predecessor's right edge; SS, FF and SF all start at its left. With P
    // from 30° to 90°, that is x 623.5 for FS and about 347.8 for the others.
    const double x0 = i == 0 ? pr.right : pr.left;
    // The path starts on the middle of P's bar and stops 10 above the middle of Q's, whatever the
    // type.
    const double y0 = (pr.top + pr.bottom) / 2, y1 = (qr.top + qr.bottom) / 2 - 10;
    const double ym = (y0 + y1) / 2, x1 = qr.left + 12;
    // The route goes down to the midway height, across, then down to a point 12 right of Q's left
    // edge. Exact equality works because the numbers are written so that they read back as the
    // same doubles.
    EXPECT_EQ(numbers(d[i]), (QList<double>{x0, y0, x0, ym, x1, ym, x1, y1})) << i;
  }
  // Whole numbers keep their point; the rest are as short as reads back.
  EXPECT_TRUE(body.startsWith(QStringLiteral("<path id=\"dep-P-Q\" data-type=\"FS\" d=\"M ") +
                              exportfmt::shortest(pr.right) + QStringLiteral(" 219.0 L ")));
  EXPECT_TRUE(body.contains(QStringLiteral(
      "\" fill=\"none\" stroke=\"#15803d\" stroke-width=\"2\" marker-end=\"url(#arrow-fs)\"/>")));
  // SS, FF and SF share one amber dashed style and one marker, hence three matches; only FS is
  // drawn green and solid.
  EXPECT_EQ(
      body.count(QStringLiteral("stroke=\"#b45309\" stroke-width=\"2\" stroke-dasharray=\"6 4\" "
                                "marker-end=\"url(#arrow-ss)\"/>")),
      3);
}

// The showDeps setting removes the whole group in the bar and circular views, not just its paths.
// The flowchart ignores the setting and keeps its edges.
TEST(SvgWriterBar, NoDependencyGroupWhenTheViewHidesThem) {
  Project p = Project::demo();
  p.viewState.showDeps = false;
  for (ViewMode mode : {ViewMode::bar, ViewMode::circular}) {
    EXPECT_FALSE(svgOf(mode, p).contains(QStringLiteral("<g id=\"dependencies\">")));
  }
  const QString edges = group(svgOf(ViewMode::flow, p), QStringLiteral("edges"));
  EXPECT_FALSE(attributes(edges, QStringLiteral("path"), QStringLiteral("d")).isEmpty());
}

// --- circular view
// --------------------------------------------------------------------------------

TEST(SvgWriterCircular, ActionArcsAreCutAt360AndLongOnesTakeTheLargeArc) {
  // W runs from 200° to 500°, so it is cut into 200° to 360° and 0° to 140°. The three actions
  // therefore give four paths, and the path index no longer equals the action index.
  const Project p = doc({act("W", 200, 300, 0), act("L", 10, 240, 1), act("S", 30, 90, 2)});
  const CircularLayout layout(p, kPage);
  const geom::Point c = layout.center();
  const QString actions = group(svgOf(ViewMode::circular, p), QStringLiteral("actions"));
  const QStringList d = attributes(actions, QStringLiteral("path"), QStringLiteral("d"));
  ASSERT_EQ(d.size(), 4);
  struct Case {
    qsizetype path;
    double r, a0, a1;
    // The large flag belongs to the drawn piece, not to the action. W spans 300°, but its pieces
    // are 160° and 140° and take 0, while L is a single piece of 240° and takes 1.
    int large;
  } cases[] = {{0, layout.radiusFor(0), 200, 360, 0},
               {1, layout.radiusFor(0), 0, 140, 0},
               {2, layout.radiusFor(1), 10, 250, 1},
               {3, layout.radiusFor(2), 30, 120, 0}};
  for (const Case& k : cases) {
    const QList<Arc> a = arcs(d[k.path]);
    ASSERT_EQ(a.size(), 1) << k.path;
    // A value rounded to one decimal place is off by at most 0.05, which is the tolerance used for
    // these arcs.
    expectNear(a[0].from, polar(c, k.r, k.a0), 0.05, "start");
    expectNear(a[0].to, polar(c, k.r, k.a1), 0.05, "end");
    EXPECT_NEAR(a[0].r, k.r, 0.05);
    EXPECT_EQ(a[0].large, k.large) << k.path;
    EXPECT_EQ(a[0].sweep, 1);
  }
  EXPECT_EQ(attributes(actions, QStringLiteral("path"), QStringLiteral("stroke-width")).first(),
            exportfmt::shortest(layout.ringWidth()));
  // The label sits on the ring, half way through the whole action.
  const QStringList x = attributes(actions, QStringLiteral("text"), QStringLiteral("x"));
  const QStringList y = attributes(actions, QStringLiteral("text"), QStringLiteral("y"));
  // W starts at 200° and lasts 300°, so its middle is 200 + 150 = 350°, which falls in the first
  // of its two pieces.
  expectNear({x[0].toDouble(), y[0].toDouble()}, polar(c, layout.radiusFor(0), 350), 0.05, "label");
  EXPECT_EQ(texts(actions).first(), QStringLiteral("W W"));
}

TEST(SvgWriterCircular, AWholeCycleIsDrawnAsTwoHalfTurns) {
  // A piece whose two ends meet would draw nothing at all in any SVG reader: a whole cycle, and
  // one so near it that its ends are written as one point.
  const Project p = doc({act("F", 0, 360, 0), act("T", 10, 800, 1), act("N", 0.01, 359.985, 2)});
  const CircularLayout layout(p, kPage);
  const geom::Point c = layout.center();
  const QStringList d = attributes(group(svgOf(ViewMode::circular, p), QStringLiteral("actions")),
                                   QStringLiteral("path"), QStringLiteral("d"));
  ASSERT_EQ(d.size(), 4);
  // Path 0 is F, paths 1 and 2 are the two pieces of T, and path 3 is N. Path 1 is left out
  // because it covers 350° and needs no split.
  for (const qsizetype i : {0, 2, 3}) {
    const QList<Arc> a = arcs(d[i]);
    ASSERT_EQ(a.size(), 2) << d[i].toStdString();
    EXPECT_EQ(a[0].large, 0);
    EXPECT_EQ(a[1].large, 0);
    // The ends of each half lie well apart, so neither half can shrink to a single point. The
    // large flag is 0 above because a half turn is not more than 180°.
    EXPECT_GT(std::hypot(a[0].to.x - a[0].from.x, a[0].to.y - a[0].from.y), 100) << i;
  }
  expectNear(arcs(d[0])[0].to, polar(c, layout.radiusFor(0), 180), 0.05, "half way");
  expectNear(arcs(d[0])[1].to, polar(c, layout.radiusFor(0), 360), 0.05, "back at the top");
  // The second action: 10° to 360°, then a turn and more, drawn as the ring once.
  EXPECT_EQ(arcs(d[1]).size(), 1);
  // The second half must end at exactly the x where the first began, or the ring would show a gap.
  EXPECT_EQ(arcs(d[2])[1].to.x, arcs(d[2])[0].from.x);
}

// The second argument of doc gives lane 1 two slots, while lanes 0 and 2 have one each.
TEST(SvgWriterCircular, LanesAreRingsAndATwoSlotLaneOneBand) {
  const Project p =
      doc({act("A", 0, 40, 0), act("B", 50, 40, 1, 1), act("C", 100, 40, 2)}, {{1, 2}});
  const CircularLayout layout(p, kPage);
  const double rw = layout.ringWidth();
  const QString svg = svgOf(ViewMode::circular, p);
  const QString layers = group(svg, QStringLiteral("layers"));
  EXPECT_EQ(attributes(layers, QStringLiteral("circle"), QStringLiteral("stroke")),
            (QStringList{"#e8eff8", "#dbe5f1", "#e8eff8"}));
  const QStringList r = attributes(layers, QStringLiteral("circle"), QStringLiteral("r"));
  const QStringList w =
      attributes(layers, QStringLiteral("circle"), QStringLiteral("stroke-width"));
  const double r0 = layout.radiusFor(1, 0), r1 = layout.radiusFor(1, 1);
  // A lane with two slots is drawn as a single circle whose stroke covers both. Its radius is the
  // mean of the two slot radii, and its width is the distance between them plus one ring width,
  // which adds half a ring on each side.
  EXPECT_NEAR(r[1].toDouble(), (r0 + r1) / 2, 0.05);
  EXPECT_NEAR(w[1].toDouble(), r1 - r0 + rw, 1e-9);
  EXPECT_NEAR(w[0].toDouble(), rw, 1e-9);
  // B is in the lane's second slot: on that ring.
  const QStringList d = attributes(group(svg, QStringLiteral("actions")), QStringLiteral("path"),
                                   QStringLiteral("d"));
  EXPECT_NEAR(arcs(d[1])[0].r, r1, 0.05);

  const QString ruler = group(svg, QStringLiteral("ruler"));
  // Twelve lines here against thirteen in the bar view, because on a circle 360° falls on the same
  // place as 0°. The last label is therefore 330°.
  EXPECT_EQ(attributes(ruler, QStringLiteral("line"), QStringLiteral("x1")).size(), 12);
  EXPECT_EQ(texts(ruler).first(), QStringLiteral("0°"));
  EXPECT_EQ(texts(ruler).last(), QStringLiteral("330°"));
}

TEST(SvgWriterCircular, DependenciesLeaveAtThePredecessorsEnd) {
  // The first two links are complete and differ only in type. The third names a missing target and
  // the fourth a missing source, so each side is tested by itself.
  QList<Dependency> deps = {Dependency{QStringLiteral("P"), QStringLiteral("Q"), DepType::fs},
                            Dependency{QStringLiteral("P"), QStringLiteral("Q"), DepType::ff},
                            Dependency{QStringLiteral("Q"), QStringLiteral("nobody"), DepType::fs},
                            Dependency{QStringLiteral("nobody"), QStringLiteral("Q"), DepType::fs}};
  // P runs past 360°: its arrow leaves at 360°. Q is three lanes out: the route runs outside.
  const Project p = doc({act("P", 300, 100, 0), act("Q", 20, 40, 3, -1, deps)});
  const CircularLayout layout(p, kPage);
  const geom::Point c = layout.center();
  const QString body = group(svgOf(ViewMode::circular, p), QStringLiteral("dependencies"));
  const QStringList d = attributes(body, QStringLiteral("path"), QStringLiteral("d"));
  ASSERT_EQ(d.size(), 2) << "links naming a missing action on either side are left out";
  const double u = layout.rMax() + 24;
  const double rq = layout.radiusFor(3);
  const QList<double> n = numbers(d[0]);
  // The route is a move, a line, an arc and a line, giving 2 + 2 + 7 + 2 = 13 numbers. The arc's
  // radius is at index 4, its sweep flag at 8 and its end at 9 and 10.
  ASSERT_EQ(n.size(), 13);
  expectNear({n[0], n[1]}, polar(c, layout.radiusFor(0), 360), 0.005, "leaves P's ring");
  expectNear({n[2], n[3]}, polar(c, u, 360), 0.005, "out to the routing arc");
  EXPECT_DOUBLE_EQ(n[4], u);
  EXPECT_EQ(n[8], 0) << "sweep 0: from 360° back to 20°";
  expectNear({n[9], n[10]}, polar(c, u, 20), 0.005, "along the arc");
  // Q's ring is reached from outside, so the path stops 4 beyond the ring's outer edge, which is
  // half a ring width from its centre line.
  expectNear({n[11], n[12]}, polar(c, rq + layout.ringWidth() / 2 + 4, 20), 0.005,
             "ends on Q's edge facing the arc");
  EXPECT_TRUE(d[0].contains(QStringLiteral(" A ") + QString::number(u, 'f', 1)));
  EXPECT_TRUE(
      body.contains(QStringLiteral("stroke=\"#b45309\" stroke-width=\"2\" stroke-dasharray=\"7 5\" "
                                   "marker-end=\"url(#arrow-ss)\"/>")));
  EXPECT_EQ(attributes(body, QStringLiteral("path"), QStringLiteral("id")),
            (QStringList{"dep-P-Q", "dep-P-Q"}));
}

// --- flowchart
// ------------------------------------------------------------------------------------

TEST(SvgWriterFlow, LaneColumnsFollowTheirSlotCounts) {
  // Lanes of 1, 2 and 1 slots, the actions in the first slot of the middle one: no column is
  // widened for its cards.
  Project p = doc({act("A", 0, 40, 1, 0), act("B", 50, 40, 1, 0)}, {{1, 2}});
  // The highest lane in use is index 1, so this setting is what asks for the third column.
  p.minLaneCount = 3;
  const QString lanes = group(svgOf(ViewMode::flow, p), QStringLiteral("lanes"));
  // Neighbouring columns are 12 apart: 124 + 268 + 12 = 404, and 404 + 510 + 12 = 926.
  EXPECT_EQ(attributes(lanes, QStringLiteral("rect"), QStringLiteral("x")),
            (QStringList{"124.0", "404.0", "926.0"}));
  EXPECT_EQ(attributes(lanes, QStringLiteral("rect"), QStringLiteral("width")),
            (QStringList{"268.0", "510.0", "268.0"}));
  EXPECT_EQ(attributes(lanes, QStringLiteral("rect"), QStringLiteral("fill")),
            (QStringList{"#e8eff8", "#dbe5f1", "#e8eff8"}));
  EXPECT_EQ(texts(lanes), (QStringList{QStringLiteral("轨道 L1"), QStringLiteral("轨道 L2"),
                                       QStringLiteral("轨道 L3")}));

  // Where the layout widens a column for its cards, the background follows it, as on screen.
  const Project wide = doc({act("A", 0, 40, 0), act("B", 50, 40, 0), act("C", 100, 40, 1)});
  const FlowLayout layout(wide);
  const QString wideLanes = group(svgOf(ViewMode::flow, wide), QStringLiteral("lanes"));
  const QStringList x = attributes(wideLanes, QStringLiteral("rect"), QStringLiteral("x"));
  const QStringList w = attributes(wideLanes, QStringLiteral("rect"), QStringLiteral("width"));
  ASSERT_EQ(x.size(), 2);
  for (qsizetype i = 0; i < 2; ++i) {
    // The background reaches 26 past the lane on both sides, which is why its width adds 52. A
    // lane of one slot is 216 wide and gives the 268 seen above.
    EXPECT_EQ(x[i], exportfmt::fixed(layout.laneStartX(i) - 26, 1));
    EXPECT_EQ(w[i], exportfmt::fixed(layout.laneWidth(i) + 52, 1));
  }
  // Confirms that this project really triggers the widening. At the plain width of 216 the
  // comparisons above would not show that the background follows it.
  EXPECT_GT(layout.laneWidth(0), 216);
}

TEST(SvgWriterFlow, EdgesAreNeverMarkedCriticalAndCarryTheirTypes) {
  Project p = Project::demo();
  const FlowLayout layout(p);
  const QString edges = group(svgOf(ViewMode::flow, p), QStringLiteral("edges"));
  const QStringList widths =
      attributes(edges, QStringLiteral("path"), QStringLiteral("stroke-width"));
  // One path is expected for each route of the layout. The assertion also guards the first() call
  // further down against an empty list.
  ASSERT_EQ(widths.size(), layout.routes().size());
  for (const QString& w : widths) EXPECT_EQ(w, "1.3");
  EXPECT_TRUE(edges.contains(
      QStringLiteral("stroke=\"#b45309\" stroke-width=\"1.3\" stroke-dasharray=\"6 4\" "
                     "marker-end=\"url(#arrow-ss)\"/>")));
  // The tag closes straight after the stroke width, so a match rules out a dash pattern as well as
  // a marker.
  EXPECT_TRUE(edges.contains(QStringLiteral("stroke=\"#4a5a72\" stroke-width=\"1.3\"/>")))
      << "the start and end edges have no arrow marker";
  EXPECT_TRUE(texts(edges).contains(QStringLiteral("SS+10°")));
  EXPECT_TRUE(texts(edges).contains(QStringLiteral("FS")));
  const QList<double> first =
      numbers(attributes(edges, QStringLiteral("path"), QStringLiteral("d")).first());
  EXPECT_NEAR(first[0], layout.routes().first().points.front().x, 0.05);
}

TEST(SvgWriterFlow, NodesInLayoutOrderWithThePillsLast) {
  const Project p = Project::demo();
  const FlowLayout layout(p);
  const QString actions = group(svgOf(ViewMode::flow, p), QStringLiteral("actions"));
  QStringList ids;
  // The start and end pills have no action behind them, so this filter leaves the cards alone, in
  // layout order.
  for (const FlowNode& n : layout.nodes()) {
    if (n.action) ids.append(n.id);
  }
  EXPECT_EQ(attributes(actions, QStringLiteral("g"), QStringLiteral("id")), ids);
  const QStringList t = texts(actions);
  EXPECT_EQ(t.mid(t.size() - 2), (QStringList{QStringLiteral("开始"), QStringLiteral("结束")}));
  // Each card writes its title and then its subtitle, so the first two texts belong to the first
  // node.
  EXPECT_EQ(t.first(), layout.nodes().first().title);
  EXPECT_EQ(t[1], layout.nodes().first().subtitle);
  const geom::Rect pill = layout.nodes().last().rect;
  // A corner radius of half the height gives the pill fully rounded ends.
  EXPECT_TRUE(actions.contains(QStringLiteral("rx=\"") +
                               QString::number(pill.height() / 2, 'f', 1) +
                               QStringLiteral("\" fill=\"#ffffff\" opacity=\"1.0\" "
                                              "stroke=\"#0284c7\" stroke-width=\"1.2\"/>")));
}

TEST(SvgWriterFlow, PhaseSpansAreRailBarsWithTurnedNames) {
  const Project p = Project::demo();
  const FlowLayout layout(p);
  ASSERT_FALSE(layout.phaseSpans().isEmpty());
  const FlowPhaseSpan& s = layout.phaseSpans().first();
  const QString phases = group(svgOf(ViewMode::flow, p), QStringLiteral("phases"));
  // Ranks are 106 apart and columns 24, the same as the bar width, so neighbouring columns touch.
  // A span from rank 0 to rank 2 runs from 86 to 368 and is 282 high; within a single rank it is
  // 70 high.
  const double x = 24 + 24.0 * s.column, y0 = 106.0 * s.fromRank + 86, y1 = 106.0 * s.toRank + 156;
  EXPECT_TRUE(phases.startsWith(
      QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"24.0\" height=\"%3\" rx=\"9.0\" "
                     "fill=\"#0284c7\" opacity=\"0.1\"/><rect x=\"%1\" y=\"%2\" width=\"24.0\" "
                     "height=\"%3\" rx=\"9.0\" fill=\"none\" opacity=\"0.45\" stroke=\"#0284c7\" "
                     "stroke-width=\"1.0\"/><text transform=\"translate(%4 %5) rotate(-90)\"")
          .arg(QString::number(x, 'f', 1), QString::number(y0, 'f', 1),
               QString::number(y1 - y0, 'f', 1), QString::number(x + 12, 'f', 1),
               QString::number((y0 + y1) / 2, 'f', 1))));
  EXPECT_EQ(texts(phases).first(), s.zone.name);
}

// The content group is still written, with its transform, when there is nothing to put in it.
TEST(SvgWriterFlow, AChartWithoutActionsHasAnEmptyContentGroup) {
  const Project p = doc({});
  EXPECT_TRUE(svgOf(ViewMode::flow, p)
                  .contains(QStringLiteral("<g id=\"content\" transform=\"translate(368.0 128.0) "
                                           "scale(1.4800)\"></g>")));
}

// --- escapes and outside readers
// ------------------------------------------------------------------

TEST(SvgWriter, NamesAndIdsAreEscaped) {
  Project p = doc({act(QStringLiteral("q\"1"), 0, 40, 0)});
  // The copy changes only the name and keeps the id with its quote. That covers both places
  // needing escapes, attribute values and text content.
  p.actions = {p.actions.at(0).copyWith({.name = QStringLiteral("A&B <x>\x01")})};
  for (ViewMode mode : {ViewMode::bar, ViewMode::circular, ViewMode::flow}) {
    const QString svg = svgOf(mode, p);
    EXPECT_TRUE(svg.contains(QStringLiteral("<g id=\"q&quot;1\" data-action=\"q&quot;1\"")))
        << int(mode);
    EXPECT_TRUE(svg.contains(QStringLiteral("A&amp;B &lt;x&gt;"))) << int(mode);
    // XML 1.0 does not allow U+0001 even as a character reference, so the character has to be
    // dropped rather than escaped.
    EXPECT_FALSE(svg.contains(QChar(1))) << int(mode);
  }
}

// Collects all charts first and hands them to the outside reader in one call. The two lists are
// filled side by side, so an index in one names the chart in the other.
TEST(SvgWriter, AnOutsideXmlParserReadsEveryChartInEveryView) {
  QStringList svgs, names;
  for (const auto& [name, project] : export_docs::all()) {
    for (ViewMode mode : {ViewMode::bar, ViewMode::circular, ViewMode::flow}) {
      svgs.append(svgOf(mode, project));
      names.append(name + QStringLiteral(" in view %1").arg(int(mode)));
    }
  }
  // And one it must refuse, so that a reader accepting anything cannot pass.
  svgs.append(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"><text>\x01</text></svg>"));
  const QStringList problems = outside_readers::svgProblems(svgs);
  // There must be one result for each chart, in the same order, before the results are indexed. An
  // empty string means the parser had no complaint.
  ASSERT_EQ(problems.size(), svgs.size());
  for (qsizetype i = 0; i < names.size(); ++i) {
    EXPECT_EQ(problems[i], QString()) << names[i].toStdString();
  }
  EXPECT_TRUE(problems.last().startsWith(QStringLiteral("not XML")))
      << problems.last().toStdString();
}

}  // namespace

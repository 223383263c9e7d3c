// The drawio document of the flowchart: the minimal and the full document, cell ids and their
// collisions, vertex geometry shifted onto the page, edge styles and labels, the escapes of values
// read as HTML, and an outside XML parser checking the model of every chart.
#include "export/drawio_writer.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <optional>
#include <cmath>

#include "layout/flow_layout.h"
#include "support/export_docs.h"
#include "support/outside_readers.h"

namespace {

using layout_docs::act;
using layout_docs::doc;

// Each call builds the whole document afresh from the project, so tests may compare two results as
// text. The theme defaults to light.
QString drawioOf(const Project& p, const Tokens& tokens = lightTokens) {
  return DrawioWriter(p, tokens).build();
}

// The attributes of one mxCell, by id; empty when there is none.
struct Cell {
  // These hold the attribute text exactly as it stands in the file, entities included: a line
  // break inside a value reads here as "&#10;" and not as a newline. ModelCell further down holds
  // the decoded text instead.
  QString id, value, style, source, target;
  // NAN marks an attribute that was not found. EXPECT_NEAR fails against NAN, so a missing cell or
  // geometry cannot pass for one at position 0.
  double x = NAN, y = NAN, w = NAN, h = NAN;
};
QList<Cell> cells(const QString& doc) {
  QList<Cell> out;
  // The first group is lazy so that the slash of a self-closing cell is left to "/?". Both groups
  // stop at ">", which works because the writer escapes that character inside values. Geometry is
  // captured only when it follows the cell directly and closes itself; an edge whose geometry has
  // child elements matches without it and keeps NAN coordinates.
  const QRegularExpression cellRe(QStringLiteral("<mxCell ([^>]*?)/?>(?:<mxGeometry ([^>]*)/>)?"));
  // A match consumes the whole quoted value, so the "key=number" items inside a style are not
  // taken for attributes of their own.
  const QRegularExpression attrRe(QStringLiteral("(\\w+)=\"([^\"]*)\""));
  for (auto it = cellRe.globalMatch(doc); it.hasNext();) {
    const auto m = it.next();
    Cell c;
    for (auto a = attrRe.globalMatch(m.captured(1)); a.hasNext();) {
      const auto kv = a.next();
      const QString k = kv.captured(1), v = kv.captured(2);
      if (k == "id") c.id = v;
      if (k == "value") c.value = v;
      if (k == "style") c.style = v;
      if (k == "source") c.source = v;
      if (k == "target") c.target = v;
    }
    for (auto a = attrRe.globalMatch(m.captured(2)); a.hasNext();) {
      const auto kv = a.next();
      const QString k = kv.captured(1);
      // Text that is no number converts to 0, which does no harm because only the four keys below
      // are stored.
      const double v = kv.captured(2).toDouble();
      if (k == "x") c.x = v;
      if (k == "y") c.y = v;
      if (k == "width") c.w = v;
      if (k == "height") c.h = v;
    }
    out.append(c);
  }
  return out;
}

// Returns the first match, or a default Cell with empty strings and NAN numbers, so that a wrong
// id shows up as failed comparisons in the caller.
Cell cell(const QList<Cell>& all, const QString& id) {
  for (const Cell& c : all) {
    if (c.id == id) return c;
  }
  return {};
}

// Selects by id prefix and keeps document order, which lets callers address edges by index. It
// suits charts in which no action id begins with "edge-".
QList<Cell> edges(const QList<Cell>& all) {
  QList<Cell> out;
  for (const Cell& c : all) {
    if (c.id.startsWith(QStringLiteral("edge-"))) out.append(c);
  }
  return out;
}

// The whole text is compared, so a chart without actions may have no lanes, no start or end pill
// and no page attributes, only the two cells that every other cell hangs under.
TEST(DrawioWriter, AChartWithoutActionsIsTheMinimalDocument) {
  EXPECT_EQ(drawioOf(doc({})),
            QStringLiteral("<mxfile host=\"app.diagrams.net\"><diagram id=\"flow\" name=\"流程图\">"
                           "<mxGraphModel><root><mxCell id=\"0\"/><mxCell id=\"1\" parent=\"0\"/>"
                           "</root></mxGraphModel></diagram></mxfile>"));
}

TEST(DrawioWriter, DocumentFrameNamesTheDiagramAndSizesThePage) {
  Project p = Project::demo();
  // The name contains each character that needs escaping in an XML attribute. As the diagram's
  // title it is escaped once, unlike the cell values, which are escaped for HTML as well.
  p.name = QStringLiteral("线 <1> & \"2\"");
  // This layout is computed separately from the one the writer uses, so the expected sizes hold
  // only as long as equal projects are laid out equally.
  const FlowLayout layout(p);
  const geom::Rect b = layout.bounds();
  const QString d = drawioOf(p);
  EXPECT_FALSE(d.contains(QLatin1Char('\n')));
  // The page is the drawing plus 40 on each side, rounded up to a whole number: a width of 750.3
  // gives 831. The prefix runs as far as the first lane, which also pins that nothing comes
  // between the two base cells and the lanes.
  EXPECT_TRUE(d.startsWith(
      QStringLiteral("<mxfile host=\"app.diagrams.net\" agent=\"Orbaline\" version=\"24.7.8\" "
                     "type=\"device\"><diagram id=\"flow\" name=\"线 &lt;1&gt; &amp; &quot;2&quot;"
                     "\"><mxGraphModel dx=\"1600\" dy=\"900\" grid=\"1\" gridSize=\"10\" "
                     "guides=\"1\" tooltips=\"1\" connect=\"1\" arrows=\"1\" fold=\"1\" page=\"1\" "
                     "pageScale=\"1\" pageWidth=\"%1\" pageHeight=\"%2\" math=\"0\" shadow=\"0\">"
                     "<root><mxCell id=\"0\"/><mxCell id=\"1\" parent=\"0\"/><mxCell id=\"lane-0\"")
          .arg(std::ceil(b.width() + 80))
          .arg(std::ceil(b.height() + 80))));
  EXPECT_TRUE(d.endsWith(QStringLiteral("</root></mxGraphModel></diagram></mxfile>")));

  // An empty project name falls back to the title that the minimal document carries.
  p.name.clear();
  EXPECT_TRUE(drawioOf(p).contains(QStringLiteral("<diagram id=\"flow\" name=\"流程图\">")));
}

TEST(DrawioWriter, CellsComeInOrderLanesPhasesNodesEdges) {
  const Project p = Project::demo();
  const FlowLayout layout(p);
  const QList<Cell> all = cells(drawioOf(p));
  // Collects the part of each id before its first hyphen and merges neighbours that are equal, so
  // "lane-0", "lane-1", "phase-0" gives "lane", "phase". Action cells contribute their own ids,
  // which is why only the first four entries and the last one are compared.
  QStringList kinds;
  for (const Cell& c : all) {
    const QString kind = c.id.section(QLatin1Char('-'), 0, 0);
    if (kinds.isEmpty() || kinds.last() != kind) kinds.append(kind);
  }
  EXPECT_EQ(kinds.mid(0, 4), (QStringList{"0", "1", "lane", "phase"}));
  EXPECT_EQ(kinds.last(), QStringLiteral("edge"));
  // The nodes in the layout's order after the phases (the actions, then the start and end
  // pills), and the edges after them.
  QStringList nodes;
  // _cellId only cleans an id. It equals the id in the file as long as no two cells clean to the
  // same text, which this chart has to satisfy.
  for (const FlowNode& n : layout.nodes()) nodes.append(DrawioWriter::_cellId(n.id));
  // If no node is found, this ends at the size of the list, nothing is collected below, and the
  // comparison with the expected nodes fails.
  qsizetype first = 0;
  while (first < all.size() && !nodes.contains(all[first].id)) ++first;
  QStringList written;
  for (qsizetype i = first; i < first + layout.nodes().size() && i < all.size(); ++i) {
    written.append(all[i].id);
  }
  EXPECT_EQ(written, nodes);
  EXPECT_EQ(written.mid(written.size() - 2), (QStringList{"flow-start", "flow-end"}));
  for (qsizetype i = first + layout.nodes().size(); i < all.size(); ++i) {
    EXPECT_TRUE(all[i].id.startsWith(QStringLiteral("edge-"))) << all[i].id.toStdString();
  }
}

TEST(DrawioWriter, VerticesAreShiftedSoTheDrawingStarts40In) {
  // The shift is 40 minus the left and top edges: 40 - 150 = -110 and 40 - 60 = -20. The right and
  // bottom edges play no part.
  EXPECT_EQ(DrawioWriter::_shift(geom::Rect::fromLTRB(150, 60, 900, 700)),
            (geom::Offset{-110, -20}));
  const Project p = Project::demo();
  const FlowLayout layout(p);
  const geom::Offset s = DrawioWriter::_shift(layout.bounds());
  EXPECT_EQ(s, (geom::Offset{40 - layout.bounds().left, 40 - layout.bounds().top}));
  const QList<Cell> all = cells(drawioOf(p));
  for (const FlowNode& n : layout.nodes()) {
    const Cell c = cell(all, DrawioWriter::_cellId(n.id));
    // Coordinates are written with one decimal, and rounding to that moves a value by up to 0.05,
    // hence the tolerance.
    EXPECT_NEAR(c.x, n.rect.left + s.x, 0.05) << n.id.toStdString();
    EXPECT_NEAR(c.y, n.rect.top + s.y, 0.05) << n.id.toStdString();
    EXPECT_NEAR(c.w, n.rect.width(), 0.05);
    EXPECT_NEAR(c.h, n.rect.height(), 0.05);
  }
  const geom::Rect b = layout.bounds();
  for (qsizetype i = 0; i < layout.lanes().size(); ++i) {
    // The id carries the lane's number from the layout, while the label counts positions from 1.
    // If the second lane had the number 5, its cell would be "lane-5" and its label would end in
    // "L2".
    const Cell lane = cell(all, QStringLiteral("lane-%1").arg(layout.lanes()[i]));
    // The band reaches 26 beyond the lane on both sides, so its width grows by 52. It also stays
    // 20 inside the bounds at the top and the bottom, so its height is 40 less, and after the
    // shift it starts at y = 60.
    EXPECT_NEAR(lane.x, layout.laneStartX(i) - 26 + s.x, 0.05);
    EXPECT_NEAR(lane.y, b.top + 20 + s.y, 0.05);
    EXPECT_NEAR(lane.w, layout.laneWidth(i) + 52, 0.05);
    EXPECT_NEAR(lane.h, b.height() - 40, 0.05);
    EXPECT_EQ(lane.value, QStringLiteral("轨道 L%1").arg(i + 1));
  }
  for (qsizetype i = 0; i < layout.phaseSpans().size(); ++i) {
    const FlowPhaseSpan& span = layout.phaseSpans()[i];
    const Cell phase = cell(all, QStringLiteral("phase-%1").arg(i));
    // Bars step 24 to the right per column, and ranks are 106 apart. Before the shift, a span from
    // rank 2 to rank 4 starts at 106 * 2 + 86 = 298 and is 106 * 2 + 70 = 282 high; one within a
    // single rank is 70 high.
    EXPECT_NEAR(phase.x, 24 + 24.0 * span.column + s.x, 0.05);
    EXPECT_NEAR(phase.y, 106.0 * span.fromRank + 86 + s.y, 0.05);
    EXPECT_NEAR(phase.h, 106.0 * (span.toRank - span.fromRank) + 70, 0.05);
    EXPECT_EQ(phase.value, span.zone.name);
  }
}

TEST(DrawioWriter, EdgesCarryTheirTypeColourDashAndLabel) {
  QList<Dependency> deps = {Dependency{"A", "B", DepType::ss, 15},
                            Dependency{"A", "C", DepType::ss, -10},
                            Dependency{"A", "D", DepType::ff}, Dependency{"A", "E", DepType::sf},
                            Dependency{"A", "F", DepType::fs}};
  QList<Action> actions = {act("A", 0, 20, 0)};
  for (const char* id : {"B", "C", "D", "E", "F"}) {
    QList<Dependency> mine;
    // An action holds the dependencies that end at it, so each target receives only its own entry
    // from the list.
    for (const Dependency& d : deps) {
      if (d.toId == QLatin1String(id)) mine.append(d);
    }
    actions.append(act(QString::fromLatin1(id), 40, 20, 1, -1, mine));
  }
  const QList<Cell> e = edges(cells(drawioOf(doc(actions))));
  // The first placeholder occurs twice because line and label share one colour. The second takes
  // the dash items, which only the SS edges have; it is empty for the others.
  const QString common = QStringLiteral(
      "edgeStyle=orthogonalEdgeStyle;rounded=1;html=1;jettySize=auto;orthogonalLoop=1;"
      "endArrow=block;endFill=1;strokeWidth=1.3;strokeColor=%1;%2fontSize=9;fontColor=%1;"
      "labelBackgroundColor=#ffffff;");
  struct Case {
    QString id, value, style;
  } cases[] = {
      {"edge-1-A-B", QStringLiteral("SS+15°"), common.arg("#b45309", "dashed=1;dashPattern=6 4;")},
      {"edge-2-A-C", QStringLiteral("SS+-10°"), common.arg("#b45309", "dashed=1;dashPattern=6 4;")},
      {"edge-3-A-D", "FF", common.arg("#b45309", "")},
      {"edge-4-A-E", "SF", common.arg("#b45309", "")},
      {"edge-5-A-F", "FS", common.arg("#15803d", "")},
      {"edge-6-flow-start-A", "", common.arg("#4a5a72", "")},
  };
  // Guards the indexing below. It is a lower bound because the chart may have further edges after
  // these six.
  ASSERT_GE(e.size(), 6);
  for (qsizetype i = 0; i < 6; ++i) {
    EXPECT_EQ(e[i].id, cases[i].id);
    EXPECT_EQ(e[i].value, cases[i].value) << e[i].id.toStdString();
    // Then the route's connection constraints (see EdgesFollowTheFlowchartsRoutes…).
    EXPECT_TRUE(e[i].style.startsWith(cases[i].style + QStringLiteral("exitX=")))
        << e[i].id.toStdString() << ": " << e[i].style.toStdString();
  }
  EXPECT_EQ(e[0].source, "A");
  EXPECT_EQ(e[0].target, "B");
  EXPECT_EQ(e[5].source, "flow-start");
  // The loop above compares six edges in full; the line width has to hold for the remaining ones
  // too.
  for (const Cell& c : e) EXPECT_TRUE(c.style.contains(QStringLiteral("strokeWidth=1.3;")));
}

TEST(DrawioWriter, NodeStylesAndValues) {
  const Project p = Project::demo();
  const FlowLayout layout(p);
  const QString d = drawioOf(p, darkTokens);  // the dark theme writes the same light page
  EXPECT_EQ(d, drawioOf(p, lightTokens));
  const QList<Cell> all = cells(d);
  const FlowNode& first = layout.nodes().first();
  // Looks up the raw node id without _cellId, which works because this chart's first id needs no
  // cleaning.
  const Cell node = cell(all, first.id);
  // The line break between title and subtitle has to be a character reference, since an XML parser
  // turns a literal newline in an attribute into a space. The title is compared unescaped, so it
  // must contain no markup characters.
  EXPECT_EQ(node.value, first.title + QStringLiteral("&#10;") + first.subtitle);
  // Only the fill colour comes from the action; the opacities, outline and text colour are fixed.
  EXPECT_EQ(node.style,
            QStringLiteral("rounded=1;absoluteArcSize=1;arcSize=10;whiteSpace=wrap;html=1;"
                           "fontSize=12;fontStyle=1;fillColor=") +
                colorToHex(first.action->color) +
                QStringLiteral(";fillOpacity=92;strokeColor=#0f172a;strokeOpacity=25;"
                               "fontColor=#0b1018;"));
  const Cell start = cell(all, QStringLiteral("flow-start"));
  EXPECT_EQ(start.value, QStringLiteral("开始"));
  EXPECT_EQ(start.style,
            QStringLiteral("ellipse;whiteSpace=wrap;html=1;fontSize=13;fontStyle=1;"
                           "fillColor=#ffffff;strokeColor=#0284c7;fontColor=#0284c7;"));
  EXPECT_EQ(cell(all, QStringLiteral("flow-end")).value, QStringLiteral("结束"));
  EXPECT_EQ(cell(all, QStringLiteral("lane-1")).style,
            QStringLiteral("rounded=0;whiteSpace=wrap;html=1;verticalAlign=top;fontSize=11;"
                           "fontStyle=1;fillColor=#dbe5f1;fillOpacity=55;strokeColor=none;"
                           "fontColor=#4a5a72;"));
  EXPECT_EQ(cell(all, QStringLiteral("phase-0")).style,
            QStringLiteral("rounded=1;whiteSpace=wrap;html=1;horizontal=0;fontSize=10;"
                           "fontStyle=1;fillColor=#0284c7;fillOpacity=10;strokeColor=#0284c7;"
                           "strokeOpacity=45;fontColor=#4a5a72;"));
}

TEST(DrawioWriter, CellIdsAreCleanedAndNeverCollide) {
  // Each character outside the accepted set becomes one underscore: the space and the slash here,
  // and the two Chinese characters in the next case. Letters, digits, hyphens and underscores
  // stay, so different names can end up with the same id.
  EXPECT_EQ(DrawioWriter::_cellId(QStringLiteral("A 1/x")), "A_1_x");
  EXPECT_EQ(DrawioWriter::_cellId(QStringLiteral("工位-2_b")), "__-2_b");
  EXPECT_EQ(DrawioWriter::_cellId(FlowLayout::kStartId), "flow-start");
  EXPECT_EQ(DrawioWriter::_cellId(FlowLayout::kEndId), "flow-end");

  // "A 1/x" keeps its clean id, names it as an edge end, and "A_1_x" after it gets a number, as
  // do the actions named like the root, the layer, a lane and the start pill.
  const Project p = export_docs::hostile();
  const FlowLayout layout(p);
  const QList<Cell> all = cells(drawioOf(p));
  QStringList ids;
  for (const Cell& c : all) ids.append(c.id);
  // removeDuplicates returns how many entries it removed, so 0 means that every id in the document
  // is unique.
  EXPECT_EQ(ids.removeDuplicates(), 0);
  // Only the presence of these ids is checked here, not which action received which one. The edge
  // below ties two of them to their actions.
  for (const char* id : {"A_1_x", "A_1_x_2", "0_2", "1_2", "flow-start_2", "lane-0_2", "q_1",
                         "q_1_2", "flow-start_3"}) {
    EXPECT_TRUE(ids.contains(QLatin1String(id))) << id;
  }
  // An edge's id contains its running number and the final ids of both ends. It therefore has
  // "0_2" for the action whose plain id is taken by the root cell; pointing at "0" would attach
  // the edge to the root.
  const Cell ss = cell(all, QStringLiteral("edge-1-A_1_x-0_2"));
  EXPECT_EQ(ss.source, "A_1_x");
  EXPECT_EQ(ss.target, "0_2");
  EXPECT_EQ(ss.value, QStringLiteral("SS+15°"));
}

TEST(DrawioWriter, ValuesAreEscapedForTheHtmlLabelsInsideTheXml) {
  Project p = doc({act("A", 0, 40, 0)});
  // The control character at the end of the name is not allowed in XML 1.0, not even as a
  // character reference, so the writer has to drop it rather than escape it.
  p.actions = {p.actions.at(0).copyWith({.name = QStringLiteral("<b>x</b> & \"y\"\x01")})};
  p.phaseZones = {PhaseZone{QStringLiteral("<i>区</i>"), 0, 90}};
  const QString d = drawioOf(p);
  // Once for HTML, once for XML: the editor shows the name as typed, never as markup.
  EXPECT_TRUE(d.contains(QStringLiteral(
      "value=\"1. &amp;lt;b&amp;gt;x&amp;lt;/b&amp;gt; &amp;amp; &amp;quot;y&amp;quot;&#10;")));
  // Phase names take the same two rounds as action titles: "<" becomes "&lt;" for HTML and then
  // "&amp;lt;" for XML.
  EXPECT_TRUE(d.contains(QStringLiteral("value=\"&amp;lt;i&amp;gt;区&amp;lt;/i&amp;gt;\"")));
  EXPECT_FALSE(d.contains(QChar(1)));
  // _esc is the XML round alone, so each special character is replaced once.
  EXPECT_EQ(DrawioWriter::_esc(QStringLiteral("a\nb \"c\"")), "a&#10;b &quot;c&quot;");
}

TEST(DrawioWriter, AnOutsideXmlParserFindsAWholeModelInEveryChart) {
  QStringList docs, names;
  for (const auto& [name, project] : export_docs::all()) {
    docs.append(drawioOf(project));
    names.append(name);
  }
  // And one it must refuse, so that a reader accepting anything cannot pass.
  docs.append(
      QStringLiteral("<mxfile><diagram><mxGraphModel><root><mxCell id=\"0\"/>"
                     "<mxCell id=\"1\" parent=\"0\"/><mxCell id=\"e\" edge=\"1\" "
                     "parent=\"1\" source=\"x\" target=\"1\"><mxGeometry/></mxCell>"
                     "</root></mxGraphModel></diagram></mxfile>"));
  // All documents are checked in one call, and the answers are matched to them by position. The
  // refused document was added without a name, so the loop over names covers the valid charts and
  // leaves it as the last answer.
  const QStringList problems = outside_readers::drawioProblems(docs);
  ASSERT_EQ(problems.size(), docs.size());
  for (qsizetype i = 0; i < names.size(); ++i) {
    EXPECT_EQ(problems[i], QString()) << names[i].toStdString();
  }
  // The edge in that document starts at an id that does not exist and ends at the layer cell,
  // which is not a vertex.
  EXPECT_TRUE(problems.last().contains(QStringLiteral("is no vertex")))
      << problems.last().toStdString();
}

}  // namespace

namespace {

// The cells as the diagram editor reads them: vertices with their rectangles, edges with their
// ends, connection constraints, waypoints and label offset, in document order.
struct ModelCell {
  // Read through an XML parser, so the XML escapes are already resolved; a value still has its
  // HTML escapes.
  QString id, source, target, style, value;
  bool vertex = false, edge = false;
  // Set for vertices only; an edge keeps the default rectangle.
  geom::Rect rect;
  // Only the corners between the two ends; drawnEdge adds the end points.
  std::vector<geom::Point> points;
  // Empty when the file gives no offset, which stays distinct from an offset of zero.
  std::optional<geom::Point> offset;
};

// Reads the document as a stream in which the last entry of the list is the current cell: geometry
// and points are nested inside their cell, so they arrive before the next one starts. inPoints
// separates waypoints from the other points a geometry may contain.
QList<ModelCell> modelCells(const QString& doc) {
  QList<ModelCell> out;
  QXmlStreamReader xml(doc);
  bool inPoints = false;
  while (!xml.atEnd()) {
    xml.readNext();
    // This must come before the check for start elements, which skips end tags. Otherwise the flag
    // would stay set, and a label offset after the list would be added as a waypoint.
    if (xml.isEndElement() && xml.name() == QLatin1StringView("Array")) inPoints = false;
    if (!xml.isStartElement()) continue;
    const QXmlStreamAttributes a = xml.attributes();
    // A missing attribute reads as 0.
    const auto num = [&](const char* k) { return a.value(QLatin1StringView(k)).toDouble(); };
    if (xml.name() == QLatin1StringView("mxCell")) {
      ModelCell c;
      c.id = a.value(QStringLiteral("id")).toString();
      c.source = a.value(QStringLiteral("source")).toString();
      c.target = a.value(QStringLiteral("target")).toString();
      c.style = a.value(QStringLiteral("style")).toString();
      c.value = a.value(QStringLiteral("value")).toString();
      c.vertex = a.value(QStringLiteral("vertex")) == QLatin1StringView("1");
      c.edge = a.value(QStringLiteral("edge")) == QLatin1StringView("1");
      out.append(c);
    } else if (xml.name() == QLatin1StringView("mxGeometry") && !out.isEmpty()) {
      if (out.last().vertex)
        out.last().rect = geom::Rect::fromLTWH(num("x"), num("y"), num("width"), num("height"));
    } else if (xml.name() == QLatin1StringView("Array")) {
      inPoints = a.value(QStringLiteral("as")) == QLatin1StringView("points");
    } else if (xml.name() == QLatin1StringView("mxPoint") && !out.isEmpty()) {
      if (inPoints) out.last().points.push_back({num("x"), num("y")});
      if (a.value(QStringLiteral("as")) == QLatin1StringView("offset"))
        out.last().offset = geom::Point{num("x"), num("y")};
    }
  }
  // The loop also ends when the parser meets an error, so malformed XML would otherwise pass as a
  // shorter list of cells.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return out;
}

// The equals sign is part of the comparison, so a key does not match a longer one that begins with
// it. A missing key gives NAN, which makes the comparison with the route fail.
double styleNumber(const QString& style, const QString& key) {
  for (const QString& item : style.split(QLatin1Char(';'))) {
    if (item.startsWith(key + QLatin1Char('='))) return item.mid(key.size() + 1).toDouble();
  }
  return NAN;
}

// The polyline the editor draws for an edge: from the point its exit constraint names on the
// source, through the waypoints, to the point its entry constraint names on the target.
std::vector<geom::Point> drawnEdge(const ModelCell& e, const geom::Rect& s, const geom::Rect& t) {
  // Constraints are fractions of the card's size. With exitX=1 and exitY=0.5, a card at left 100,
  // top 50, 216 wide and 40 high is left at (316, 70).
  std::vector<geom::Point> pts;
  pts.push_back({s.left + styleNumber(e.style, QStringLiteral("exitX")) * s.width(),
                 s.top + styleNumber(e.style, QStringLiteral("exitY")) * s.height()});
  pts.insert(pts.end(), e.points.begin(), e.points.end());
  pts.push_back({t.left + styleNumber(e.style, QStringLiteral("entryX")) * t.width(),
                 t.top + styleNumber(e.style, QStringLiteral("entryY")) * t.height()});
  return pts;
}

// Whether the axis-parallel segment runs through the inside of the rectangle (touching its
// outline does not count).
bool crosses(geom::Point a, geom::Point b, const geom::Rect& r) {
  // Shrinks the rectangle by half a unit per side, so an edge that starts on a card's outline does
  // not count even after rounding. For a card from x = 0 to 216, a vertical line at 216 is outside
  // the tested range that ends at 215.5.
  const double inset = 0.5;
  const double l = std::min(a.x, b.x), rr = std::max(a.x, b.x);
  const double t = std::min(a.y, b.y), bb = std::max(a.y, b.y);
  // Compares the segment's bounding box with the shrunken rectangle. That is exact for horizontal
  // and vertical segments only; a slanted one could be reported although it passes the corner.
  return rr > r.left + inset && l < r.right - inset && bb > r.top + inset && t < r.bottom - inset;
}

}  // namespace

// Every edge is drawn along the flowchart's own route: it leaves and enters the cards where the
// route does and turns at its corners, so the editor does not route it under other cards; and
// the vertices come first, so that no card covers an edge or its type label.
TEST(DrawioWriter, EdgesFollowTheFlowchartsRoutesAndLieOverTheCards) {
  QList<std::pair<QString, Project>> charts = export_docs::all();
  charts.prepend({QStringLiteral("forty actions"), export_docs::flowchart40()});
  for (const auto& [name, p] : charts) {
    SCOPED_TRACE(name.toStdString());
    const FlowLayout layout(p);
    // A chart without nodes has neither cards nor routes to compare.
    if (layout.nodes().isEmpty()) continue;
    const geom::Offset shift = DrawioWriter::_shift(layout.bounds());
    const QList<ModelCell> all = modelCells(drawioOf(p));
    QHash<QString, geom::Rect> vertices;
    // The starting values let a chart without edges pass the order check below.
    qsizetype lastVertex = -1, firstEdge = all.size();
    for (qsizetype i = 0; i < all.size(); ++i) {
      if (all[i].vertex) {
        lastVertex = i;
        vertices.insert(all[i].id, all[i].rect);
      }
      if (all[i].edge) firstEdge = std::min(firstEdge, i);
    }
    EXPECT_LT(lastVertex, firstEdge) << "a vertex after an edge would cover it";
    // Pairs the n-th edge cell with the n-th route, so this test also requires the writer to keep
    // the order of the layout's routes.
    qsizetype k = 0;
    for (const ModelCell& e : all) {
      if (!e.edge) continue;
      ASSERT_LT(k, layout.routes().size());
      const FlowEdgeRoute& route = layout.routes()[k++];
      ASSERT_TRUE(vertices.contains(e.source) && vertices.contains(e.target));
      const std::vector<geom::Point> drawn =
          drawnEdge(e, vertices.value(e.source), vertices.value(e.target));
      // A route of four points must appear as two ends and two waypoints; the count is checked
      // first because the loop indexes both lists together.
      ASSERT_EQ(drawn.size(), route.points.size()) << e.id.toStdString();
      for (size_t i = 0; i < drawn.size(); ++i) {
        // One decimal in the file, and three for the constraints across a card 216 wide.
        EXPECT_NEAR(drawn[i].x, route.points[i].x + shift.x, 0.15) << e.id.toStdString() << " #" << i;
        EXPECT_NEAR(drawn[i].y, route.points[i].y + shift.y, 0.15) << e.id.toStdString() << " #" << i;
      }
      // A labelled edge must say where its label goes; the position itself is checked in the
      // forty-action test.
      if (!e.value.isEmpty()) {
        ASSERT_TRUE(e.offset.has_value()) << e.id.toStdString();
      }
    }
    // Catches routes that were left out at the end, which the loop over written edges would not
    // notice.
    EXPECT_EQ(k, layout.routes().size());
  }
}

// In a chart whose routes keep clear of the cards, so does every edge the editor draws, and
// every type label sits off the cards.
TEST(DrawioWriter, InAFortyActionChartNoEdgeOrLabelRunsUnderAnotherCard) {
  const Project p = export_docs::flowchart40();
  const QList<ModelCell> all = modelCells(drawioOf(p));
  QHash<QString, geom::Rect> cards;  // the action cards and the two pills
  for (const ModelCell& c : all) {
    // Lanes and phases are backgrounds that edges cross by design, so they are left out.
    if (c.vertex && !c.id.startsWith(QStringLiteral("lane-")) &&
        !c.id.startsWith(QStringLiteral("phase-")))
      cards.insert(c.id, c.rect);
  }
  // Forty actions plus the start and end pills. Two cells sharing an id would also lower this
  // count.
  ASSERT_EQ(cards.size(), 42);
  int edgeCount = 0, labelCount = 0;
  for (const ModelCell& e : all) {
    if (!e.edge) continue;
    ++edgeCount;
    const std::vector<geom::Point> drawn = drawnEdge(e, cards.value(e.source), cards.value(e.target));
    // Two points would be the ends alone, which would leave the course between them to the editor.
    ASSERT_GE(drawn.size(), 3u) << e.id.toStdString() << " has no waypoints";
    for (size_t i = 1; i < drawn.size(); ++i) {
      for (auto it = cards.constBegin(); it != cards.constEnd(); ++it) {
        // An edge's own two cards are tested as well: touching their outline is allowed, running
        // back through them is not.
        EXPECT_FALSE(crosses(drawn[i - 1], drawn[i], it.value()))
            << e.id.toStdString() << " segment " << i << " runs under " << it.key().toStdString();
      }
    }
    if (e.value.isEmpty()) continue;
    ++labelCount;
    // The label is placed half way along the drawn edge, moved by the offset.
    double total = 0;
    for (size_t i = 1; i < drawn.size(); ++i) total += geom::Point::dist(drawn[i - 1], drawn[i]);
    // The distance still to walk along the line. With segments of 30, 50 and 20 it starts at 50,
    // is 20 after the first segment, and the middle then lies 20 / 50 = 0.4 of the way along the
    // second.
    double left = total / 2;
    geom::Point mid = drawn.front();
    for (size_t i = 1; i < drawn.size(); ++i) {
      const double d = geom::Point::dist(drawn[i - 1], drawn[i]);
      // The second condition avoids dividing by zero when two consecutive points coincide.
      if (left <= d && d > 0) {
        mid = {drawn[i - 1].x + (drawn[i].x - drawn[i - 1].x) * left / d,
               drawn[i - 1].y + (drawn[i].y - drawn[i - 1].y) * left / d};
        break;
      }
      left -= d;
    }
    ASSERT_TRUE(e.offset.has_value()) << e.id.toStdString();
    const geom::Point at{mid.x + e.offset->x, mid.y + e.offset->y};
    // A box of 28 by 12 around the label's centre stands for its text: a label at (100, 50) covers
    // 86 to 114 across and 44 to 56 down.
    const geom::Rect box = geom::Rect::fromLTWH(at.x - 14, at.y - 6, 28, 12);
    for (auto it = cards.constBegin(); it != cards.constEnd(); ++it) {
      EXPECT_FALSE(box.overlaps(it.value()))
          << e.id.toStdString() << " label under " << it.key().toStdString();
    }
  }
  // Fixed totals keep the loops from passing with nothing to check. They leave ten edges without a
  // label.
  EXPECT_EQ(edgeCount, 59);
  EXPECT_EQ(labelCount, 49);
}

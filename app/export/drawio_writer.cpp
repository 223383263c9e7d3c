// The drawio document of the flowchart: cells for lanes, phase zones, edges and nodes, see
// drawio_writer.h.
#include "export/drawio_writer.h"

#include <cmath>

#include "export/export_fit.h"
#include "export/export_format.h"
#include "layout/flow_layout.h"
#include "util/number_format.h"

namespace {

using L = QLatin1StringView;

// Turns a flowchart layout into the XML text of a diagram whose cells the editor can move and
// edit. build() lays out the project, gives every cell its id, fixes one shift for the whole
// drawing and then appends lanes, phase zones, nodes and edges to a single buffer. The later steps
// read what the earlier ones left in the members: the edges name their ends by the node cell ids,
// and the vertices and waypoints add the same shift. Text passes through two escapes, first as
// HTML for the cell's label, then as an XML attribute.
bool cellIdUnit(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || c == u'-';
}

}  // namespace

// The palette is converted once here, so every style below already uses the white page's colours,
// and tokens() returns the converted set, not the one passed in.
DrawioWriter::DrawioWriter(Project project, const Tokens& tokens)
    : project_(std::move(project)), tokens_(exportTokens(tokens)) {}

QString DrawioWriter::_cellId(const QString& nodeId) {
  // The pills are recognised by the raw id, before any cleaning. An action whose own id is
  // "flow-start" passes through the loop unchanged and is told apart only later, in _unique, as
  // "flow-start_2".
  if (nodeId == FlowLayout::kStartId) return QStringLiteral("flow-start");
  if (nodeId == FlowLayout::kEndId) return QStringLiteral("flow-end");
  QString id = nodeId;
  // Units are replaced one for one, so the length stays: "a.b" gives "a_b", and a character stored
  // as a surrogate pair gives two underscores. Different ids can therefore clean to the same text,
  // which _assignIds has to resolve.
  for (QChar& c : id) {
    if (!cellIdUnit(c.unicode())) c = QLatin1Char('_');
  }
  return id;
}

QString DrawioWriter::_esc(const QString& text) {
  // The leading :: picks the free function; without it this method would call itself.
  QString out = ::_esc(text);
  // Done after the escape, so that the ampersand of "&#10;" is not escaped in turn. A raw line
  // feed in an XML attribute would be read back as a space.
  out.replace(QLatin1Char('\n'), QLatin1StringView("&#10;"));
  return out;
}

QString DrawioWriter::_html(const QString& text) {
  QString out;
  out.reserve(text.size());
  // One pass over the source characters: the ampersands of the entities already written are never
  // looked at again, as they could be with successive replacements.
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'&':
        out += L("&amp;");
        break;
      case u'<':
        out += L("&lt;");
        break;
      case u'>':
        out += L("&gt;");
        break;
      case u'"':
        out += L("&quot;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

void DrawioWriter::_f(double value) { exportfmt::appendFixed(buf_, value, 1); }

// The first holder keeps the plain id and numbering starts at 2: if "a_b" is taken the result is
// "a_b_2", and if that is taken too, "a_b_3". The result is recorded at once, so the order of the
// calls decides who gets a number.
QString DrawioWriter::_unique(const QString& wanted) {
  QString id = wanted;
  for (int n = 2; taken_.contains(id); ++n) id = wanted + QLatin1Char('_') + QString::number(n);
  taken_.insert(id);
  return id;
}

void DrawioWriter::_assignIds(const FlowLayout& layout) {
  // The cells whose ids say what they are keep them; an action id that cleans to one of those,
  // or to an id an earlier action took, gets a number after it.
  taken_ = IdSet{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("flow-start"),
                 QStringLiteral("flow-end")};
  // These ids are built again in _lanes and _phases, lanes from the lane's value and phases from
  // the index; both places must use the same form, or the reservation protects nothing.
  for (const qint64 lane : layout.lanes()) taken_.insert(QStringLiteral("lane-%1").arg(lane));
  for (qsizetype i = 0; i < layout.phaseSpans().size(); ++i) {
    taken_.insert(QStringLiteral("phase-%1").arg(i));
  }
  const QList<FlowNode>& nodes = layout.nodes();
  nodeCells_.assign(static_cast<size_t>(nodes.size()), QString());
  nodeOfId_.clear();
  for (qsizetype i = 0; i < nodes.size(); ++i) {
    const FlowNode& n = nodes[i];
    // A later node with the same id overwrites the earlier entry, so edges attach to the last one,
    // while each action still gets a cell id of its own.
    nodeOfId_[n.id] = i;
    if (n.isStart || n.isEnd) {
      nodeCells_[static_cast<size_t>(i)] =
          _cellId(n.isStart ? FlowLayout::kStartId : FlowLayout::kEndId);
    }
  }
  for (qsizetype i = 0; i < nodes.size(); ++i) {
    if (nodes[i].action) nodeCells_[static_cast<size_t>(i)] = _unique(_cellId(nodes[i].id));
  }
  const QList<FlowEdge>& edges = layout.edges();
  edgeCells_.assign(static_cast<size_t>(edges.size()), QString());
  for (qsizetype k = 0; k < edges.size(); ++k) {
    // Needs the node cells filled in above. at() throws if an edge names an id no node has, so the
    // layout must supply a node for both ends.
    const QString& from = nodeCells_[static_cast<size_t>(nodeOfId_.at(edges[k].from))];
    const QString& to = nodeCells_[static_cast<size_t>(nodeOfId_.at(edges[k].to))];
    // The number counts from 1, so two edges between the same cells still differ: "edge-1-a-b" and
    // "edge-2-a-b".
    edgeCells_[static_cast<size_t>(k)] = _unique(QStringLiteral("edge-") + QString::number(k + 1) +
                                                 QLatin1Char('-') + from + QLatin1Char('-') + to);
  }
}

QString DrawioWriter::build() {
  buf_.clear();
  const FlowLayout layout(project_);
  // Without nodes there is nothing to number or shift, so only the two root cells are written:
  // "0", and "1" as its child, the parent of all other cells.
  if (layout.nodes().isEmpty()) {
    buf_ += L("<mxfile host=\"");
    buf_ += kHost;
    buf_ += QStringLiteral(
        "\"><diagram id=\"flow\" name=\"流程图\"><mxGraphModel><root><mxCell id=\"0\"/>"
        "<mxCell id=\"1\" parent=\"0\"/></root></mxGraphModel></diagram></mxfile>");
    return buf_;
  }
  // Must come before _nodes and _edges, which look up their cell ids by index.
  _assignIds(layout);
  const geom::Rect b = layout.bounds();
  // With bounds starting at left -10 the shift is 50, which puts the left edge at 40.
  const geom::Offset shift = _shift(b);
  sx_ = shift.x;
  sy_ = shift.y;
  buf_.reserve(4096 + 1400 * layout.nodes().size());

  buf_ += L("<mxfile host=\"");
  buf_ += kHost;
  buf_ +=
      L("\" agent=\"Orbaline\" version=\"24.7.8\" type=\"device\"><diagram id=\"flow\" name=\"");
  buf_ += _esc(project_.name.isEmpty() ? QStringLiteral("流程图") : project_.name);
  buf_ +=
      L("\"><mxGraphModel dx=\"1600\" dy=\"900\" grid=\"1\" gridSize=\"10\" guides=\"1\" "
        "tooltips=\"1\" connect=\"1\" arrows=\"1\" fold=\"1\" page=\"1\" pageScale=\"1\" "
        "pageWidth=\"");
  // Whole numbers; a hostile document's bounds may not be finite.
  buf_ += QString::number(numfmt::truncToInt(std::ceil(b.width() + 80)));
  buf_ += L("\" pageHeight=\"");
  // The 80 is the margin of 40 on both sides, rounded up: a height of 820.3 gives a page of 901.
  buf_ += QString::number(numfmt::truncToInt(std::ceil(b.height() + 80)));
  buf_ += L("\" math=\"0\" shadow=\"0\"><root><mxCell id=\"0\"/><mxCell id=\"1\" parent=\"0\"/>");
  // The vertices first: the editor stacks cells in document order, and edges written under
  // the cards hid their type labels wherever a route passes a card.
  _lanes(layout);
  // The zones follow the lanes and precede the nodes, so they lie on the lane bands and under the
  // cards.
  _phases(layout);
  _nodes(layout);
  _edges(layout);
  buf_ += L("</root></mxGraphModel></diagram></mxfile>");
  buf_.squeeze();
  return buf_;
}

// Expects a value that has been through _html and coordinates that already include the shift; it
// adds only the attribute escape, which also turns a line feed in the value into "&#10;".
void DrawioWriter::_rectCell(const QString& id, const QString& value, const QString& style,
                             double x, double y, double w, double h) {
  buf_ += L("<mxCell id=\"");
  buf_ += _esc(id);
  buf_ += L("\" value=\"");
  buf_ += _esc(value);
  buf_ += L("\" style=\"");
  buf_ += _esc(style);
  buf_ += L("\" vertex=\"1\" parent=\"1\"><mxGeometry x=\"");
  _f(x);
  buf_ += L("\" y=\"");
  _f(y);
  buf_ += L("\" width=\"");
  _f(w);
  buf_ += L("\" height=\"");
  _f(h);
  buf_ += L("\" as=\"geometry\"/></mxCell>");
}

void DrawioWriter::_lanes(const FlowLayout& layout) {
  const geom::Rect b = layout.bounds();
  for (qsizetype i = 0; i < layout.lanes().size(); ++i) {
    const QString style = QStringLiteral(
                              "rounded=0;whiteSpace=wrap;html=1;verticalAlign=top;fontSize=11;"
                              "fontStyle=1;fillColor=") +
                          _hex(i % 2 == 1 ? tokens_.laneOdd : tokens_.laneEven) +
                          QStringLiteral(";fillOpacity=55;strokeColor=none;fontColor=") +
                          _hex(tokens_.textMuted) + QLatin1Char(';');
    // The id carries the lane's value but the label its position: lanes 3 and 7 become "lane-3"
    // with L1 and "lane-7" with L2. The band reaches 26 past the lane on each side, hence 52 in
    // the width, and stops 20 short of the bounds at top and bottom, hence 40 in the height.
    _rectCell(QStringLiteral("lane-%1").arg(layout.lanes()[i]),
              _html(QStringLiteral("轨道 L") + QString::number(i + 1)), style,
              layout.laneStartX(i) - 26 + sx_, b.top + 20 + sy_, layout.laneWidth(i) + 52,
              b.bottom - b.top - 40);
  }
}

void DrawioWriter::_phases(const FlowLayout& layout) {
  const QString style =
      QStringLiteral(
          "rounded=1;whiteSpace=wrap;html=1;horizontal=0;fontSize=10;fontStyle=1;fillColor=") +
      _hex(tokens_.accent) + QStringLiteral(";fillOpacity=10;strokeColor=") + _hex(tokens_.accent) +
      QStringLiteral(";strokeOpacity=45;fontColor=") + _hex(tokens_.textMuted) + QLatin1Char(';');
  const QList<FlowPhaseSpan>& spans = layout.phaseSpans();
  for (qsizetype i = 0; i < spans.size(); ++i) {
    const FlowPhaseSpan& s = spans[i];
    const double from = static_cast<double>(s.fromRank);
    const double to = static_cast<double>(s.toRank);
    // A rank takes 106 and a zone covers 70 of its last one, so zones on successive ranks stay 36
    // apart. Ranks 1 to 3 give y 192 and height 282 before the shift; a single rank gives height
    // 70. Columns are as wide as their step of 24, so neighbouring columns touch.
    _rectCell(QStringLiteral("phase-%1").arg(i), _html(s.zone.name), style,
              24 + 24.0 * s.column + sx_, 106 * from + 86 + sy_, 24, 106 * (to - from) + 70);
  }
}

namespace {

// The point half way along the polyline, where the editor puts an edge's label by default.
geom::Point midpointByLength(const std::vector<geom::Point>& pts) {
  // For (0,0), (100,0), (100,60) the length is 160 and half of it 80; the first segment is long
  // enough, t is 0.8 and the point is (80,0).
  double total = 0;
  for (size_t i = 1; i < pts.size(); ++i) total += geom::Point::dist(pts[i - 1], pts[i]);
  double left = total / 2;
  for (size_t i = 1; i < pts.size(); ++i) {
    const double d = geom::Point::dist(pts[i - 1], pts[i]);
    // Repeated corners give segments of length 0; skipping them avoids dividing 0 by 0.
    if (d > 0 && left <= d) {
      const double t = left / d;
      return {pts[i - 1].x + (pts[i].x - pts[i - 1].x) * t,
              pts[i - 1].y + (pts[i].y - pts[i - 1].y) * t};
    }
    left -= d;
  }
  // Reached when no segment has a length, for instance when all points coincide.
  return pts.empty() ? geom::Point{} : pts.front();
}

// Where on the rectangle the point lies, as the editor's connection constraint (0 … 1 across).
double across(double v, double from, double size) { return size > 0 ? (v - from) / size : 0.5; }

}  // namespace

void DrawioWriter::_edges(const FlowLayout& layout) {
  const QList<FlowEdge>& edges = layout.edges();
  const QList<FlowEdgeRoute>& routes = layout.routes();
  const QList<FlowNode>& nodes = layout.nodes();
  for (qsizetype k = 0; k < edges.size(); ++k) {
    const FlowEdge& e = edges[k];
    // An edge without a type keeps this colour and an empty label, and so gets no label offset
    // either.
    quint32 colour = tokens_.textMuted;
    QString label;
    if (e.type) {
      // Only FS has a colour of its own; SS, FF and SF share the other, and the label and the
      // dashes of SS tell them apart.
      colour = *e.type == DepType::fs ? tokens_.depFs : tokens_.depSs;
      switch (*e.type) {
        case DepType::fs:
          label = QStringLiteral("FS");
          break;
        case DepType::ss:
          // The offset is rounded to whole degrees, so 29.5 reads "SS+30°".
          label = QStringLiteral("SS+") +
                  QString::number(numfmt::truncToInt(numfmt::roundHalfAway(e.offsetAngle))) +
                  QStringLiteral("°");
          break;
        case DepType::ff:
          label = QStringLiteral("FF");
          break;
        case DepType::sf:
          label = QStringLiteral("SF");
          break;
      }
    }
    const QString hex = _hex(colour);
    QString style = QStringLiteral(
                        "edgeStyle=orthogonalEdgeStyle;rounded=1;html=1;jettySize=auto;"
                        "orthogonalLoop=1;endArrow=block;endFill=1;strokeWidth=1.3;strokeColor=") +
                    hex + QLatin1Char(';');
    if (e.type == DepType::ss) style += QStringLiteral("dashed=1;dashPattern=6 4;");
    style += QStringLiteral("fontSize=9;fontColor=") + hex +
             QStringLiteral(";labelBackgroundColor=") + _hex(tokens_.background) + QLatin1Char(';');
    const qsizetype fromNode = nodeOfId_.at(e.from);
    const qsizetype toNode = nodeOfId_.at(e.to);
    // The editor would route every edge itself, straight under other cards; each edge keeps
    // the route the program draws instead: it leaves and enters its cards where the route does
    // and turns at the route's corners.
    const FlowEdgeRoute* route = k < routes.size() ? &routes[k] : nullptr;
    // Two points are the least that give both an exit and an entry. The test further down must
    // stay its exact opposite, so that edges with fixed ends also get their waypoints.
    if (route != nullptr && route->points.size() >= 2) {
      const geom::Rect& sr = nodes[fromNode].rect;
      const geom::Rect& tr = nodes[toNode].rect;
      const geom::Point first = route->points.front();
      const geom::Point last = route->points.back();
      // Three decimals because these are fractions of a card: with one, an end on a card 200 wide
      // could be off by 10.
      const auto constraint = [&](QLatin1StringView name, double value) {
        style += name;
        exportfmt::appendFixed(style, value, 3);
        style += QLatin1Char(';');
      };
      // Route and rectangles are both unshifted here, so the fraction needs no shift: a route
      // leaving at x 200 from a card at 100 that is 200 wide gives 0.5.
      constraint(L("exitX="), across(first.x, sr.left, sr.width()));
      constraint(L("exitY="), across(first.y, sr.top, sr.height()));
      style += L("exitDx=0;exitDy=0;");
      constraint(L("entryX="), across(last.x, tr.left, tr.width()));
      constraint(L("entryY="), across(last.y, tr.top, tr.height()));
      style += L("entryDx=0;entryDy=0;");
    }
    const QString& from = nodeCells_[static_cast<size_t>(fromNode)];
    const QString& to = nodeCells_[static_cast<size_t>(toNode)];
    buf_ += L("<mxCell id=\"");
    buf_ += _esc(edgeCells_[static_cast<size_t>(k)]);
    buf_ += L("\" value=\"");
    buf_ += _esc(_html(label));
    buf_ += L("\" style=\"");
    buf_ += _esc(style);
    buf_ += L("\" edge=\"1\" parent=\"1\" source=\"");
    buf_ += _esc(from);
    buf_ += L("\" target=\"");
    buf_ += _esc(to);
    if (route == nullptr || route->points.size() < 2) {
      // Without a usable route the edge has no waypoints and the editor finds its own way between
      // source and target.
      buf_ += L("\"><mxGeometry relative=\"1\" as=\"geometry\"/></mxCell>");
      continue;
    }
    buf_ += L("\"><mxGeometry relative=\"1\" as=\"geometry\"><Array as=\"points\">");
    // The first and last points are left out, since the exit and entry constraints already stand
    // for them. Four points write two waypoints; two points write an empty array.
    for (size_t i = 1; i + 1 < route->points.size(); ++i) {
      buf_ += L("<mxPoint x=\"");
      _f(route->points[i].x + sx_);
      buf_ += L("\" y=\"");
      _f(route->points[i].y + sy_);
      buf_ += L("\"/>");
    }
    buf_ += L("</Array>");
    // The label goes where the program puts its chip, not half way along the edge.
    if (!label.isEmpty()) {
      const geom::Point mid = midpointByLength(route->points);
      buf_ += L("<mxPoint x=\"");
      // The offset is a difference of two unshifted points, so adding sx_ or sy_ would misplace
      // the label. With the midpoint at (80,0) and the chip at (100,30) it is (20,30).
      _f(route->labelPos.x - mid.x);
      buf_ += L("\" y=\"");
      _f(route->labelPos.y - mid.y);
      buf_ += L("\" as=\"offset\"/>");
    }
    buf_ += L("</mxGeometry></mxCell>");
  }
}

void DrawioWriter::_nodes(const FlowLayout& layout) {
  const QString pillStyle =
      QStringLiteral("ellipse;whiteSpace=wrap;html=1;fontSize=13;fontStyle=1;fillColor=") +
      _hex(tokens_.card) + QStringLiteral(";strokeColor=") + _hex(tokens_.accent) +
      QStringLiteral(";fontColor=") + _hex(tokens_.accent) + QLatin1Char(';');
  const QString actionTail =
      QStringLiteral(";fillOpacity=92;strokeColor=") + _hex(tokens_.outline) +
      QStringLiteral(";strokeOpacity=25;fontColor=") + _hex(tokens_.onAction) + QLatin1Char(';');
  const QList<FlowNode>& nodes = layout.nodes();
  for (qsizetype i = 0; i < nodes.size(); ++i) {
    const FlowNode& n = nodes[i];
    const geom::Rect r = n.rect.translate(sx_, sy_);
    const QString& id = nodeCells_[static_cast<size_t>(i)];
    // A node without an action is drawn as a pill with its title only; the test also guards the
    // use of n.action below.
    if (!n.action) {
      _rectCell(id, _html(n.title), pillStyle, r.left, r.top, r.width(), r.height());
      continue;
    }
    // With absoluteArcSize the arcSize is a length, not a percentage, so cards of different sizes
    // have equal corners.
    const QString style = QStringLiteral(
                              "rounded=1;absoluteArcSize=1;arcSize=10;whiteSpace=wrap;html=1;"
                              "fontSize=12;fontStyle=1;fillColor=") +
                          _hex(n.action->color) + actionTail;
    // Title and subtitle are escaped separately and joined by a plain line feed, which _rectCell
    // then encodes.
    _rectCell(id, _html(n.title) + QLatin1Char('\n') + _html(n.subtitle), style, r.left, r.top,
              r.width(), r.height());
  }
}

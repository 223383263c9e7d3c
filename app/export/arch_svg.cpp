// The architecture SVG: the sheet, then each item type by its own emitter writing the outlines
// of arch_outlines in SVG syntax; see arch_svg.h.
#include "export/arch_svg.h"

#include <algorithm>
#include <cmath>

#include "arch/arch_outlines.h"
#include "arch/arch_placement.h"
#include "arch/arch_routing.h"
#include "export/export_format.h"
#include "export/svg_writer.h"
#include "library/symbol_library.h"
#include "util/number_format.h"
#include "util/text_estimate.h"

namespace {

using geom::Point;
using geom::Rect;
using L = QLatin1StringView;

// Colours are ARGB with the alpha in the top byte. This one is for the labels of shapes; a text
// shape takes its own stroke colour instead.
constexpr ArchColor kLabelColour = 0xFF1B2740;
constexpr ArchColor kConnLabelColour = 0xFF334155;
// Distance between the baselines of neighbouring label lines, as a multiple of the font size: at
// size 12.5 the lines stand 15.625 apart.
constexpr double kLinePitch = 1.25;
// The ascent of the faces the file names (Noto Sans CJK, Microsoft YaHei about the same), in ems.
constexpr double kAscent = 1.16;

// The alpha byte as an opacity from 0 to 1: 0x80 gives 128 / 255, about 0.502.
double opValue(ArchColor c) { return static_cast<double>(c >> 24) / 255.0; }

// The colour the fill gives over the white sheet, opaque: a label's plate looks like the shape
// around it with its details left out.
ArchColor overWhite(ArchColor fill) {
  // A short cut with the same result as the blend below, where alpha 0 leaves 255 in each channel.
  if (fill == 0) return 0xFFFFFFFF;
  const double a = opValue(fill);
  // Blends one channel with white and shifts it back to its place. Channel 0 at alpha 0x80 gives
  // 255 * (1 - 128/255) = 127. The result is a weighted mean of two bytes, so it stays within 0 to
  // 255 and cannot spill into the neighbouring channel when the three are joined.
  const auto mix = [a](ArchColor c, int shift) {
    const double v = static_cast<double>((c >> shift) & 0xFF);
    return static_cast<ArchColor>(std::lround(v * a + 255 * (1 - a))) << shift;
  };
  return 0xFF000000u | mix(fill, 16) | mix(fill, 8) | mix(fill, 0);
}

// Builds the SVG text by appending to one string. Several helpers write only part of an element:
// those that end in an attribute leave the tag open, and the caller has to add the closing "/>".
// The document is held by reference and must outlive the writer.
class ArchSvgWriter {
 public:
  explicit ArchSvgWriter(const ArchDoc& doc) : doc_(doc) {}

  // SVG paints in document order, so the sequence here is the stacking: sheet, connector lines,
  // connector labels, shapes, ink. Call it once per writer, since the finished text is moved out
  // at the end.
  QString build() {
    // Shapes take some 300 characters each, connectors and ink about as much.
    out_.reserve((doc_.shapes.size() + doc_.connectors.size() + doc_.strokes.size()) * 300 + 512);
    // Fitted to what can be drawn: one item thousands of sheets away would leave the rest a dot.
    const Rect content = archDrawnBounds(doc_).inflate(40);
    const double l = content.left, t = content.top;
    // The minimum size extends the sheet to the right and downwards only, because left and top
    // stay as they are: content 130 wide and 110 high becomes a sheet of 200 by 160.
    const double w = std::max(content.width(), 200.0), h = std::max(content.height(), 160.0);
    out_ += L("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    out_ += L("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"");
    // Only the outer size is rounded; the viewBox keeps the exact numbers, so no item's
    // coordinates shift.
    whole(w);
    out_ += L("\" height=\"");
    whole(h);
    out_ += L("\" viewBox=\"");
    n(l);
    sp();
    n(t);
    sp();
    n(w);
    sp();
    n(h);
    out_ += L("\">\n");
    out_ += L("<rect");
    // The sheet starts at the content's corner, not at 0,0, since the drawing may lie anywhere,
    // negative coordinates included. Label plates are mixed for this white, so a change of sheet
    // colour has to reach overWhite too.
    rectAttrs(l, t, w, h);
    out_ += L(" fill=\"#ffffff\"/>\n");

    // Worked out once for both passes below. The list runs parallel to doc_.connectors: entry i is
    // the route of connector i.
    const QList<ArchConnGeometry> routes = archConnectorGeometries(doc_);
    // One test shared by the line pass and the label pass, so that a label is not written for a
    // connector whose line was left out.
    const auto drawn = [&](qsizetype i) {
      return doc_.isLayerVisible(doc_.connectors[i].layerId) && archRouteWithinReach(routes[i]);
    };
    for (qsizetype i = 0; i < doc_.connectors.size(); ++i) {
      if (drawn(i)) _svgConnector(doc_.connectors[i], routes[i]);
    }
    // The labels over all the lines: a later connector's line would run through an earlier one's.
    for (qsizetype i = 0; i < doc_.connectors.size(); ++i) {
      if (drawn(i)) connectorLabel(doc_.connectors[i], routes[i]);
    }
    // Shapes come after the connectors, so a filled shape covers the part of a line that runs
    // beneath it. Among themselves, later shapes lie on top.
    for (const ArchShape& s : doc_.shapes) {
      if (doc_.isLayerVisible(s.layerId) && archShapeWithinReach(s)) _svgShape(s);
    }
    for (const ArchStroke& s : doc_.strokes) {
      if (!doc_.isLayerVisible(s.layerId) || !archStrokeWithinReach(s)) continue;
      out_ += L("<path d=\"");
      _smoothD(s.pts);
      out_ += L("\" fill=\"none\" stroke=\"");
      out_ += _hex(s.color);
      out_ += L("\" stroke-width=\"");
      n(s.width);
      out_ += L("\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n");
    }
    out_ += L("</svg>\n");
    // out_ is a member, which a plain return would copy; the move hands over the buffer and leaves
    // the writer used up.
    return std::move(out_);
  }

 private:
  // ---- slots ---------------------------------------------------------------------------------

  void n(double v) { numfmt::appendShortNumber(out_, v); }
  void sp() { out_ += QLatin1Char(' '); }
  void whole(double v) {
    // A whole number for the document's size in user units (any reader takes "1269").
    numfmt::appendShortNumber(out_, numfmt::roundHalfAway(v));
  }
  void pt(Point p) {
    n(p.x);
    sp();
    n(p.y);
  }
  // The program's face first, then the timing chart's list: without a fallback a browser that
  // lacks the face sets Latin text in its serif default.
  void fontFamily() {
    // The name with spaces stands in single quotes because the attribute itself uses double ones.
    // The constant is appended straight after the comma and before the closing quote, so it has to
    // be a plain family list.
    out_ += L(" font-family=\"'Microsoft YaHei UI',");
    out_ += SvgWriter::kFontFamily;
    out_ += QLatin1Char('"');
  }
  // Writes its own leading space, so it can follow the element name or another attribute directly.
  void attr(L name, double v) {
    sp();
    out_ += name;
    out_ += L("=\"");
    n(v);
    out_ += QLatin1Char('"');
  }
  void rectAttrs(double x, double y, double w, double h) {
    attr(L("x"), x);
    attr(L("y"), y);
    attr(L("width"), w);
    attr(L("height"), h);
  }
  // Three decimals keep neighbouring alpha values apart, as one step of 1/255 is about 0.0039.
  void _op(double v) { exportfmt::appendFixed(out_, v, 3); }
  // ` fill="F" fill-opacity="FO" stroke="S" stroke-width="SW"`; the stroke's alpha is not written.
  void paint(const ArchShape& s, std::optional<double> fillOpacity = std::nullopt) {
    out_ += L(" fill=\"");
    out_ += _hex(s.fill);
    out_ += L("\" fill-opacity=\"");
    // The fill's own alpha applies unless the caller passes an opacity, as the cylinder's lid
    // does.
    _op(fillOpacity.value_or(opValue(s.fill)));
    out_ += L("\" stroke=\"");
    out_ += _hex(s.stroke);
    out_ += L("\" stroke-width=\"");
    n(s.strokeWidth);
    out_ += QLatin1Char('"');
  }
  void strokeAttrs(ArchColor c, double width) {
    out_ += L(" stroke=\"");
    out_ += _hex(c);
    out_ += L("\" stroke-width=\"");
    n(width);
    out_ += QLatin1Char('"');
  }
  void _points(const ArchPoints& pts) {
    for (qsizetype i = 0; i < pts.size(); ++i) {
      if (i > 0) sp();
      n(pts[i].x);
      out_ += QLatin1Char(',');
      n(pts[i].y);
    }
  }
  // SVG joins the last point of a polygon to the first, so the outline must not repeat its first
  // point.
  void polygon(const ArchPoints& pts, const ArchShape& s) {
    out_ += L("<polygon points=\"");
    _points(pts);
    out_ += QLatin1Char('"');
    paint(s);
    out_ += L("/>\n");
  }
  void line(Point a, Point b) {
    out_ += L("<line");
    attr(L("x1"), a.x);
    attr(L("y1"), a.y);
    attr(L("x2"), b.x);
    attr(L("y2"), b.y);
  }

  // ---- path data -------------------------------------------------------------------------------

  void cmd(char c) {
    // Commands are parted by a space except the first in a d attribute: "M 0 0 L 10 0". The flag
    // survives from one path to the next, so each path data method calls beginD before its first
    // command.
    if (!atStart_) sp();
    atStart_ = false;
    out_ += QLatin1Char(c);
    sp();
  }
  void beginD() { atStart_ = true; }
  void _polyD(const ArchPoints& pts) {
    beginD();
    for (qsizetype i = 0; i < pts.size(); ++i) {
      cmd(i == 0 ? 'M' : 'L');
      pt(pts[i]);
    }
  }
  // Smooths a stroke with quadratics: each inner point is a control point and each curve ends
  // halfway to the next point, so the line passes near the inner points, not through them. (0,0),
  // (10,0), (10,10) gives "M 0 0 Q 10 0 10 5 L 10 10". No points leave the data empty, which SVG
  // draws as nothing.
  void _smoothD(const ArchPoints& pts) {
    beginD();
    const qsizetype count = pts.size();
    if (count == 0) return;
    cmd('M');
    pt(pts[0]);
    if (count <= 2) {
      // A single point is a dot under the round caps, as the painter draws it.
      cmd('L');
      pt(pts[count - 1]);
      return;
    }
    // The joint between two curves is the midpoint of their control points, so both have the same
    // direction there and no corner shows.
    for (qsizetype i = 1; i + 1 < count; ++i) {
      cmd('Q');
      pt(pts[i]);
      sp();
      pt((pts[i] + pts[i + 1]) / 2);
    }
    // The curves stop halfway to the last point; this straight piece completes the stroke.
    cmd('L');
    pt(pts[count - 1]);
  }
  // Unlike _smoothD, this curve runs through every point. Each pair of points becomes a cubic
  // whose handles are a sixth of the chord between the neighbours on either side. For (0,0),
  // (6,6), (12,0) the first piece has the handles (1,1) and (4,6) and ends at (6,6); the next
  // starts with (8,6), in line with (4,6), so the joint is smooth.
  void _splineD(const ArchPoints& pts) {
    beginD();
    const qsizetype count = pts.size();
    if (count == 0) return;
    cmd('M');
    pt(pts[0]);
    if (count == 1) return;
    if (count == 2) {
      cmd('L');
      pt(pts[1]);
      return;
    }
    for (qsizetype i = 0; i + 1 < count; ++i) {
      const Point p0 = pts[i == 0 ? 0 : i - 1];
      const Point p1 = pts[i];
      const Point p2 = pts[i + 1];
      // At either end of the list the missing neighbour is replaced by the end point itself, which
      // also keeps the index inside the list.
      const Point p3 = pts[i + 2 == count ? i + 1 : i + 2];
      cmd('C');
      pt(p1 + (p2 - p0) / 6);
      sp();
      pt(p2 - (p3 - p1) / 6);
      sp();
      pt(p2);
    }
  }
  // Any outline of ours: its lines, quadratics and cubics as they are.
  void pathD(const geom::Path& path) {
    // Called once for the whole path, not per contour: all contours go into one d attribute and
    // are filled together.
    beginD();
    for (const geom::Contour& c : path.contours()) {
      if (c.segments.empty()) continue;
      cmd('M');
      pt(c.start);
      for (const geom::Segment& s : c.segments) {
        switch (s.kind) {
          case geom::SegmentKind::Line:
            cmd('L');
            // An SVG command starts where the one before it ended, so a segment's points are
            // written from p[1] on.
            pt(s.p[1]);
            break;
          case geom::SegmentKind::Quad:
            cmd('Q');
            pt(s.p[1]);
            sp();
            pt(s.p[2]);
            break;
          case geom::SegmentKind::Cubic:
            cmd('C');
            pt(s.p[1]);
            sp();
            pt(s.p[2]);
            sp();
            pt(s.p[3]);
            break;
        }
      }
      // Z brings its own space and does not go through cmd; the flag is already cleared, so the M
      // of a following contour is still set apart.
      if (c.closed) out_ += L(" Z");
    }
  }

  // ---- connectors ------------------------------------------------------------------------------

  void _svgConnector(const ArchConnector& c, const ArchConnGeometry& g) {
    // Line and head share this colour. The line is written first so that the head lies over its
    // end.
    const QString colour = _hex(c.color);
    out_ += L("<path d=\"");
    _polyD(g.points);
    out_ += L("\" fill=\"none\" stroke=\"");
    out_ += colour;
    out_ += L("\" stroke-width=\"1.6\" stroke-linecap=\"round\" stroke-linejoin=\"round\"");
    if (c.dashed) out_ += L(" stroke-dasharray=\"8 6\"");
    out_ += L("/>\n");
    // The head follows the route's last segment alone, and only one longer than 1: readers
    // of the file compare it with that segment, not with the painter's look-back.
    const qsizetype n = g.points.size();
    // The count is tested first, which keeps the index n - 2 valid. Within this method n is the
    // number of points and hides the number writer of the same name.
    if (n >= 2 && Point::dist(g.points[n - 2], g.points[n - 1]) > 1) {
      if (const auto head = archArrowHeadPoints(g.points[n - 2], g.points[n - 1]))
        triangle(*head, colour);
    }
  }

  // The label's box on its line, or beside the line where the box would cover the arrowhead.
  void connectorLabel(const ArchConnector& c, const ArchConnGeometry& g) {
    if (c.label.isEmpty()) return;
    // Allows one em of the 10.5 font per UTF-16 unit plus 10 for the margins: a label of three
    // letters gets a box 41.5 wide.
    const double w = std::max(20.0, 10.5 * static_cast<double>(c.label.size()) + 10);
    // The 18 is the box height and must agree with the rectangle below, whose top lies half of it,
    // 9, above the centre.
    const Point lp = archConnectorLabelCentre(g.points, g.labelPoint, w, 18);
    out_ += L("<rect");
    rectAttrs(lp.x - w / 2, lp.y - 9, w, 18);
    out_ += L(" rx=\"5\" fill=\"#ffffff\" stroke=\"#c9d6e5\" stroke-width=\"1\"/>\n");
    out_ += L("<text");
    attr(L("x"), lp.x);
    attr(L("y"), lp.y);
    out_ += L(" text-anchor=\"middle\" dominant-baseline=\"central\"");
    fontFamily();
    out_ += L(" font-size=\"10.5\" fill=\"");
    out_ += _hex(kConnLabelColour);
    out_ += L("\">");
    appendEsc(out_, c.label);
    out_ += L("</text>\n");
  }

  void triangle(const ArchTriangle& t, const QString& colour) {
    out_ += L("<polygon points=\"");
    _points({t[0], t[1], t[2]});
    out_ += L("\" fill=\"");
    out_ += colour;
    out_ += L("\"/>\n");
  }

  // Does not require a minimum length, as the connectors do; the head is left out only when
  // archArrowHeadPoints returns none.
  void _svgArrow(Point from, Point tip, const QString& colour) {
    if (const auto head = archArrowHeadPoints(from, tip)) triangle(*head, colour);
  }

  // ---- shapes ----------------------------------------------------------------------------------

  void _svgShape(const ArchShape& s) {
    const Rect& r = s.rect;
    const double w = r.width(), h = r.height();
    const Point c = r.center();
    switch (s.type) {
      case ArchShapeType::rect:
        out_ += L("<rect");
        rectAttrs(r.left, r.top, w, h);
        paint(s);
        out_ += L("/>\n");
        break;
      case ArchShapeType::roundRect:
        out_ += L("<rect");
        rectAttrs(r.left, r.top, w, h);
        // The corner radius stops at 0.45 of the shorter side, so some straight edge remains: a
        // shape of 100 by 40 with radius 30 gets 18.
        attr(L("rx"), std::min(s.radius, 0.45 * std::min(w, h)));
        paint(s);
        out_ += L("/>\n");
        break;
      case ArchShapeType::ellipse:
      case ArchShapeType::circle:
        ellipse(c.x, c.y, w / 2, h / 2);
        paint(s);
        out_ += L("/>\n");
        break;
      case ArchShapeType::triangle:
        polygon(archTrianglePoints(s), s);
        break;
      case ArchShapeType::diamond:
        polygon(archDiamondPoints(r), s);
        break;
      case ArchShapeType::hexagon:
        polygon(archHexagonPoints(r), s);
        break;
      case ArchShapeType::cylinder: {
        // The body runs down the left side, along the lower half ellipse and up the right side. Z
        // closes it with a straight edge at top + e, the middle of the lid, which is painted over
        // it. The arc's centre lies e above the bottom edge, so its lowest point touches that
        // edge.
        const double e = archCylinderLidDepth(r);
        out_ += L("<path d=\"M ");
        pt({r.left, r.top + e});
        out_ += L(" L ");
        pt({r.left, r.bottom - e});
        out_ += L(" A ");
        n(w / 2);
        sp();
        n(e);
        out_ += L(" 0 0 0 ");
        pt({r.right, r.bottom - e});
        out_ += L(" L ");
        pt({r.right, r.top + e});
        out_ += L(" Z\"");
        paint(s);
        out_ += L("/>\n");
        ellipse(c.x, r.top + e, w / 2, e);
        // The lid is a little more opaque than the body, 0.5 becoming 0.6, and the cap keeps an
        // opaque fill at 1.
        paint(s, std::min(opValue(s.fill) + 0.1, 1.0));
        out_ += L("/>\n");
        break;
      }
      case ArchShapeType::cloud:
        // The union's silhouette, filled once: two passes of overlapping circles would darken a
        // translucent fill wherever the puffs overlap.
        out_ += L("<path d=\"");
        pathD(archCloudPath(r));
        out_ += QLatin1Char('"');
        paint(s);
        out_ += L("/>\n");
        break;
      case ArchShapeType::text:
        break;
      case ArchShapeType::line: {
        // Without end points of its own the line follows the rectangle's diagonal. An arrowhead,
        // if set, has its tip at b.
        const Point a = s.a.value_or(r.topLeft()), b = s.b.value_or(r.bottomRight());
        line(a, b);
        strokeAttrs(s.stroke, s.strokeWidth);
        out_ += L(" stroke-linecap=\"round\"/>\n");
        if (s.arrow) _svgArrow(a, b, _hex(s.stroke));
        break;
      }
      case ArchShapeType::polyline:
        // Fewer than two points make no outline, but the shape's text is still written after the
        // switch.
        if (s.pts.size() >= 2) {
          out_ += L("<polyline points=\"");
          _points(s.pts);
          out_ += QLatin1Char('"');
          openStroke(s);
        }
        break;
      case ArchShapeType::curve:
        if (s.pts.size() >= 2) {
          out_ += L("<path d=\"");
          _splineD(s.pts);
          out_ += QLatin1Char('"');
          openStroke(s);
        }
        break;
      case ArchShapeType::server:
      case ArchShapeType::client:
      case ArchShapeType::mobile:
      case ArchShapeType::firewall:
      case ArchShapeType::netSwitch:
      case ArchShapeType::queue:
        _svgItShape(s);
        break;
      case ArchShapeType::symbol:
        _svgSymbol(s);
        break;
    }
    // Written after the outline so that the letters lie on top of it. For a text shape this is the
    // only output.
    if (!s.text.isEmpty()) _svgMultilineText(s);
  }

  void ellipse(double cx, double cy, double rx, double ry) {
    out_ += L("<ellipse");
    attr(L("cx"), cx);
    attr(L("cy"), cy);
    attr(L("rx"), rx);
    attr(L("ry"), ry);
  }

  // Begins inside an open tag and closes it, so the caller must not add "/>".
  void openStroke(const ArchShape& s) {
    out_ += L(" fill=\"none\"");
    strokeAttrs(s.stroke, s.strokeWidth);
    out_ += L(" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n");
  }

  // ---- device shapes ---------------------------------------------------------------------------

  void detail(const ArchShape& s) {
    // Details are drawn thinner than the outline but never below 1: an outline of 2 gives 1.4, one
    // of 1 gives 1.
    strokeAttrs(s.stroke, std::max(0.7 * s.strokeWidth, 1.0));
    out_ += L(" stroke-linecap=\"round\"");
  }
  void detailLine(const ArchShape& s, Point a, Point b) {
    line(a, b);
    detail(s);
    out_ += L("/>\n");
  }
  void hline(const ArchShape& s, double y, double x1, double x2) {
    detailLine(s, {x1, y}, {x2, y});
  }

  // Draws a filled rounded body first, then the details over it. Both switches treat the queue as
  // their default, so a new device type routed here needs a case in each or it comes out as a
  // queue.
  void _svgItShape(const ArchShape& s) {
    const Rect& r = s.rect;
    const double w = r.width(), h = r.height();
    const double cx = r.center().x, cy = r.center().y;
    double radius = 0;
    switch (s.type) {
      case ArchShapeType::server:
        radius = std::min(0.12 * std::min(w, h), 12.0);
        break;
      case ArchShapeType::client:
        radius = std::min(0.08 * h, 10.0);
        break;
      case ArchShapeType::mobile:
        radius = std::min(0.22 * w, 16.0);
        break;
      case ArchShapeType::firewall:
        radius = std::min(0.1 * h, 6.0);
        break;
      case ArchShapeType::netSwitch:
        radius = std::min(0.2 * h, 10.0);
        break;
      default:  // queue
        // Half the height makes the ends full half circles. SVG itself limits the radius to half
        // the width when the shape is taller than wide.
        radius = 0.5 * h;
        break;
    }
    out_ += L("<rect");
    rectAttrs(r.left, r.top, w, h);
    attr(L("rx"), radius);
    paint(s);
    out_ += L("/>\n");
    const QString stroke = _hex(s.stroke);
    switch (s.type) {
      case ArchShapeType::server: {
        // Three rails divide the height into four bays and the dots below sit in the middle of
        // each: at height 80, rails at 20, 40 and 60, dots at 10, 30, 50 and 70.
        for (int i = 1; i <= 3; ++i)
          hline(s, r.top + i * h / 4, r.left + 0.1 * w, r.right - 0.1 * w);
        const double dot = std::min(0.035 * w, 2.4);
        for (int i = 0; i < 4; ++i) {
          out_ += L("<circle");
          attr(L("cx"), r.left + 0.16 * w);
          attr(L("cy"), r.top + (i + 0.5) * h / 4);
          attr(L("r"), dot);
          out_ += L(" fill=\"");
          out_ += stroke;
          out_ += L("\" fill-opacity=\"0.85\"/>\n");
        }
        break;
      }
      case ArchShapeType::client:
        // The screen is outlined only: the body beneath has already been filled over the whole
        // rectangle, and a second translucent fill would darken this part.
        out_ += L("<rect");
        rectAttrs(r.left, r.top, w, 0.72 * h);
        attr(L("rx"), std::min(0.12 * 0.72 * h, 8.0));
        out_ += L(" fill=\"none\"");
        strokeAttrs(s.stroke, s.strokeWidth);
        out_ += L("/>\n");
        detailLine(s, {cx, r.top + 0.72 * h}, {cx, r.bottom - 0.1 * h});
        hline(s, r.bottom - 0.08 * h, cx - 0.18 * w, cx + 0.18 * w);
        break;
      case ArchShapeType::mobile:
        hline(s, r.top + 0.055 * h, cx - 0.14 * w, cx + 0.14 * w);
        hline(s, r.bottom - 0.05 * h, cx - 0.12 * w, cx + 0.12 * w);
        break;
      case ArchShapeType::firewall:
        hline(s, r.top + h / 3, r.left, r.right);
        hline(s, r.top + 2 * h / 3, r.left, r.right);
        for (int course = 0; course < 3; ++course) {
          const double top = r.top + course * h / 3, bottom = r.top + (course + 1) * h / 3;
          // Upright joints are staggered like brickwork: the outer courses have one at 0.5, the
          // middle one has two at 0.25 and 0.75. The limit of 0.95 ends the loop before a joint
          // falls on the right edge.
          for (double f = course == 1 ? 0.25 : 0.5; f < 0.95; f += 0.5)
            detailLine(s, {r.left + f * w, top}, {r.left + f * w, bottom});
        }
        break;
      case ArchShapeType::netSwitch: {
        // Height and width of a port follow the shape's height, while the spacing follows its
        // width: at height 50 a port is 11.2 by 8, and the six left edges run from 0.1 to 0.775 of
        // the width.
        const double port = std::min(0.2 * h, 8.0);
        for (int i = 0; i < 6; ++i) {
          out_ += L("<rect");
          rectAttrs(r.left + (0.1 + 0.135 * i) * w, r.bottom - 0.42 * h, 1.4 * port, port);
          out_ += L(" rx=\"1.5\" fill=\"");
          out_ += stroke;
          out_ += L("\" fill-opacity=\"0.85\"/>\n");
        }
        break;
      }
      default:  // queue
        for (int i = 0; i < 3; ++i) {
          // The chevrons point right and are centred at 0.3, 0.48 and 0.66 of the width. Their
          // size depends on the height alone, so widening the shape spreads them without
          // stretching them.
          const double x = r.left + (0.3 + 0.18 * i) * w;
          out_ += L("<path d=\"M ");
          pt({x - 0.105 * h, cy - 0.15 * h});
          out_ += L(" L ");
          pt({x + 0.105 * h, cy});
          out_ += L(" L ");
          pt({x - 0.105 * h, cy + 0.15 * h});
          out_ += L("\" fill=\"none\"");
          detail(s);
          out_ += L("/>\n");
        }
        break;
    }
  }

  // ---- library symbols -------------------------------------------------------------------------

  void _svgSymbol(const ArchShape& s) {
    const Rect& r = s.rect;
    const double w = r.width(), h = r.height();
    const LibSymbol* symbol = s.symbolId.isEmpty() ? nullptr : SymbolCache::byId(s.symbolId);
    // A shape with no symbol id, or with one the cache does not find, is shown as a dashed empty
    // frame, so its place stays visible.
    if (symbol == nullptr) {
      out_ += L("<rect");
      rectAttrs(r.left, r.top, w, h);
      out_ += L(" rx=\"6\" fill=\"none\"");
      strokeAttrs(s.stroke, s.strokeWidth);
      out_ += L(" stroke-dasharray=\"4 3\"/>\n");
      return;
    }
    // Symbol coordinates are percentages of the shape's box. A radius takes the mean of both sides
    // so that circles stay round: in a box of 200 by 100 the scale is 1.5 and a radius of 25
    // becomes 37.5.
    const double scale = (w + h) / 200;
    const QList<ArchSymbolLetter> letters = archSymbolLetters(s, *symbol);
    // Index of the next entry in letters. It advances only for text that is really written, so
    // archSymbolLetters has to pass over the same primitives as the test in the text case.
    qsizetype letter = 0;
    for (const SymPrim& prim : symbol->prims) {
      const QList<double>& v = prim.pts;
      switch (prim.kind) {
        case SymPrimKind::line:
          if (v.size() < 4) break;
          line(symPt(r, v[0], v[1]), symPt(r, v[2], v[3]));
          strokeAttrs(s.stroke, s.strokeWidth);
          out_ += L(" stroke-linecap=\"round\"/>\n");
          break;
        case SymPrimKind::polyline: {
          if (v.size() < 4) break;
          ArchPoints pts;
          // Values are read in pairs, and an odd one left at the end is ignored: five values give
          // two points.
          for (qsizetype i = 0; i + 1 < v.size(); i += 2) pts.append(symPt(r, v[i], v[i + 1]));
          out_ += L("<polyline points=\"");
          _points(pts);
          out_ += QLatin1Char('"');
          openStroke(s);
          break;
        }
        case SymPrimKind::circle: {
          if (v.size() < 2) break;
          const Point c = symPt(r, v[0], v[1]);
          out_ += L("<circle");
          attr(L("cx"), c.x);
          attr(L("cy"), c.y);
          attr(L("r"), prim.r * scale);
          paint(s);
          out_ += L("/>\n");
          break;
        }
        case SymPrimKind::arc: {
          // Arcs carry no angles yet; the library's painter draws none, and neither does this:
          // the arc starts and ends on the point at angle 0.
          if (v.size() < 2) break;
          const Point c = symPt(r, v[0], v[1]);
          const double rad = prim.r * scale;
          out_ += L("<path d=\"M ");
          pt({c.x + rad, c.y});
          out_ += L(" A ");
          n(rad);
          sp();
          n(rad);
          out_ += L(" 0 0 1 ");
          pt({c.x + rad, c.y});
          out_ += L("\" fill=\"none\"");
          strokeAttrs(s.stroke, s.strokeWidth);
          out_ += L(" stroke-linecap=\"round\"/>\n");
          break;
        }
        case SymPrimKind::rect: {
          if (v.size() < 4) break;
          const Point tl = symPt(r, v[0], v[1]);
          out_ += L("<rect");
          // The last two values are width and height, not a second corner: 50 and 30 in a box of
          // 200 by 100 make 100 by 30.
          rectAttrs(tl.x, tl.y, v[2] / 100 * w, v[3] / 100 * h);
          paint(s);
          out_ += L("/>\n");
          break;
        }
        case SymPrimKind::text: {
          if (v.size() < 2 || prim.label.isEmpty()) break;
          // As the painter lays it out: its line's top at the letter's corner, the baseline the
          // faces' ascent below it.
          const ArchSymbolLetter& l = letters[letter++];
          out_ += L("<text");
          attr(L("x"), l.topLeft.x);
          // SVG places text by its baseline, hence the ascent added to the top: a letter of size
          // 10 with its top at 50 has y 61.6.
          attr(L("y"), l.topLeft.y + kAscent * l.size);
          fontFamily();
          out_ += L(" font-size=\"");
          n(l.size);
          out_ += L("\" font-weight=\"600\" fill=\"");
          out_ += _hex(s.stroke);
          out_ += L("\">");
          appendEsc(out_, prim.label);
          out_ += L("</text>\n");
          break;
        }
      }
    }
  }

  // ---- labels ----------------------------------------------------------------------------------

  void _svgMultilineText(const ArchShape& s) {
    const Rect& r = s.rect;
    const double h = r.height();
    const bool isText = s.type == ArchShapeType::text;
    // A text shape's font grows with its box, within 10 to 120: a height of 50 gives 36. Labels of
    // other shapes keep one size.
    const double size = isText ? std::clamp(0.72 * h, 10.0, 120.0) : 12.5;
    // As the canvas puts it: a line's label above the line, not through it.
    const Point anchor = archLabelAnchor(s);
    const QStringList lines = s.text.split(QLatin1Char('\n'));
    const auto count = static_cast<double>(lines.size());
    // Over a server's rails, a queue's chevrons or a symbol's strokes the label gets a plate in
    // the colour around it, so that no detail runs through its letters.
    double widest = 0;
    // Stays 0 when all lines are empty, which also prevents a plate without text.
    for (const QString& line : lines) widest = std::max(widest, textest::width(line, size));
    const Rect box = Rect::fromCenter(anchor, widest, count * kLinePitch * size);
    if (!isText && widest > 0 && archLabelCrossesDetails(s, box)) {
      // The plate exceeds the tested box by 3 on the left and right and by 1 above and below. Its
      // colour is opaque, as a translucent one would let the details show through.
      const Rect plate = Rect::fromCenter(anchor, widest + 6, count * kLinePitch * size + 2);
      out_ += L("<rect");
      rectAttrs(plate.left, plate.top, plate.width(), plate.height());
      out_ += L(" rx=\"3\" fill=\"");
      out_ += _hex(overWhite(s.fill));
      out_ += L("\"/>\n");
    }
    out_ += L("<text text-anchor=\"middle\" dominant-baseline=\"central\"");
    fontFamily();
    out_ += L(" font-size=\"");
    n(size);
    out_ += L("\" font-weight=\"600\" fill=\"");
    out_ += _hex(isText ? s.stroke : kLabelColour);
    out_ += L("\">\n");
    for (qsizetype i = 0; i < lines.size(); ++i) {
      out_ += L("<tspan");
      attr(L("x"), anchor.x);
      // Centres the block on the anchor: three lines at size 12.5 lie at -15.625, 0 and +15.625
      // from it. An empty line still takes its place, and the absolute x makes each line centre on
      // its own.
      attr(L("y"), anchor.y - (count - 1) * kLinePitch * size / 2 +
                       static_cast<double>(i) * kLinePitch * size);
      out_ += QLatin1Char('>');
      appendEsc(out_, lines[i]);
      out_ += L("</tspan>\n");
    }
    out_ += L("</text>\n");
  }

  const ArchDoc& doc_;
  QString out_;
  // True until the first command of the current path data is written; set by beginD and cleared by
  // cmd.
  bool atStart_ = true;
};

}  // namespace

QString buildArchSvg(const Tokens& /*tokens*/, const ArchDoc& doc) {
  // The tokens are not used: colours come from the document and from constants here, so the theme
  // does not change the output. Each call has its own writer, as build can serve only once.
  return ArchSvgWriter(doc).build();
}

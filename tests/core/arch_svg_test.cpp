// The architecture SVG: the sheet cut to the content, each item type's elements, connector
// labels and heads, shape labels, visibility by layer, and an outside XML parser reading every
// diagram.
#include "export/arch_svg.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QXmlStreamReader>

#include "export/svg_writer.h"
#include "support/arch_export_docs.h"
#include "support/outside_readers.h"

namespace {

using arch_export_docs::shape;
using geom::Rect;

// The colour set is fixed here; TheColourSetChangesNothing checks on the showcase diagram that the
// other set gives the same text, so the remaining tests need only this one.
QString svgOf(const ArchDoc& d) { return buildArchSvg(lightTokens, d); }

// The defaults let a test name just the item kind it is about. Layers are not a parameter, so a
// test that needs them fills in an ArchDoc itself.
ArchDoc docOf(const QList<ArchShape>& shapes, const QList<ArchConnector>& connectors = {},
              const QList<ArchStroke>& strokes = {}) {
  ArchDoc d;
  d.shapes = shapes;
  d.connectors = connectors;
  d.strokes = strokes;
  return d;
}

// The element lines after the sheet and before the end of the document.
QStringList itemLines(const ArchDoc& d) {
  // The text ends in a line feed, so the split yields one empty string after "</svg>". Both checks
  // are EXPECT and not ASSERT because a fatal assertion can't be used in a function that returns a
  // value.
  QStringList lines = svgOf(d).split(QLatin1Char('\n'));
  EXPECT_EQ(lines.last(), QString()) << "the last line ends with a line feed";
  EXPECT_EQ(lines.at(lines.size() - 2), QStringLiteral("</svg>"));
  // Three lines come before the items (XML declaration, svg tag, background rectangle) and two
  // after them ("</svg>" and the empty string). An empty document has 5 lines, so this is mid(3,
  // 0), an empty list; with one rectangle it has 6 and exactly that element is returned. This
  // relies on the writer putting every element on a line of its own.
  return lines.mid(3, lines.size() - 5);
}

// The route has no points between its ends unless the caller fills in mids. The id is the same for
// each connector built here, which is enough because no test puts two of them in one document.
ArchConnector straight(geom::Point from, geom::Point to, const QString& label = {}) {
  ArchConnector c;
  c.id = QStringLiteral("C1");
  c.from = from;
  c.to = to;
  c.label = label;
  return c;
}

TEST(ArchSvg, AnEmptyDocumentIsTheGrownSheetAlone) {
  // The sheet is a 1189 × 841 area at the origin, grown by 40 on each side: 1189 + 80 = 1269 and
  // 841 + 80 = 921, starting at -40.
  EXPECT_EQ(svgOf(ArchDoc{}),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1269\" "
                           "height=\"921\" viewBox=\"-40 -40 1269 921\">\n"
                           "<rect x=\"-40\" y=\"-40\" width=\"1269\" height=\"921\" "
                           "fill=\"#ffffff\"/>\n"
                           "</svg>\n"));
}

TEST(ArchSvg, SmallContentKeepsItsCornerAndTakesTheMinimumSize) {
  // 100 × 50 of content, 180 × 130 once grown: the sheet is 200 × 160 from the grown corner.
  ArchShape s =
      shape(QStringLiteral("S1"), ArchShapeType::rect, Rect::fromLTWH(300.5, 200, 100, 50));
  const QStringList lines = svgOf(docOf({s})).split(QLatin1Char('\n'));
  // Growing by 40 moves the corner from (300.5, 200) to (260.5, 160). The 20 and 30 missing to the
  // minimum size are added on the right and at the bottom, so the corner stays. The half in x also
  // pins the number format: two decimals for a fraction, none for a whole number.
  EXPECT_EQ(lines[1], QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" "
                                     "height=\"160\" viewBox=\"260.50 160 200 160\">"));
  EXPECT_EQ(lines[2], QStringLiteral("<rect x=\"260.50\" y=\"160\" width=\"200\" height=\"160\" "
                                     "fill=\"#ffffff\"/>"));
}

TEST(ArchSvg, TheColourSetChangesNothing) {
  const ArchDoc d = arch_export_docs::fixture("showcase.arch.json");
  EXPECT_EQ(buildArchSvg(darkTokens, d), buildArchSvg(lightTokens, d));
}

// Each type's elements, with the default colours: fill #4cc9f0 at alpha 0x26, stroke 1.8 wide.
TEST(ArchSvg, EachShapeTypeWritesItsElements) {
  // Alpha 0x26 is 38, and 38 / 255 is written as 0.149. Unlike the string for open lines below,
  // this one lacks the closing "/>", which the cases add.
  const QString paint = QStringLiteral(
      " fill=\"#4cc9f0\" fill-opacity=\"0.149\" stroke=\"#4cc9f0\" stroke-width=\"1.80\"");
  // Polylines and curves are not closed areas, so they carry no fill, and their ends and corners
  // are rounded.
  const QString open = QStringLiteral(
      " fill=\"none\" stroke=\"#4cc9f0\" stroke-width=\"1.80\" "
      "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>");
  // One shape and the exact element lines it must produce, in order. An empty list means that the
  // shape writes nothing at all.
  struct Case {
    const char* what;
    ArchShape shape;
    QStringList lines;
  };
  // The default box is 100 × 50 with its centre at (60, 45), which is where the middle coordinates
  // in the expected lines come from.
  const auto make = [&](ArchShapeType type, Rect r = Rect::fromLTRB(10, 20, 110, 70)) {
    return shape(QStringLiteral("S1"), type, r);
  };
  ArchShape round = make(ArchShapeType::roundRect, Rect::fromLTWH(10, 20, 100, 60));
  // Far more than the box allows: 0.45 × 60, the short side, gives the expected rx of 27.
  round.radius = 80;
  ArchShape down = make(ArchShapeType::triangle);
  down.dir = 2;
  ArchShape half = make(ArchShapeType::cylinder, Rect::fromLTWH(0, 0, 100, 200));
  // Alpha 0x80 is 128, and 128 / 255 gives 0.502 for the body. The lid gets 0.1 more, 0.602.
  half.fill = 0x804CC9F0;
  ArchShape almost = half;
  // Alpha 0xFA is 250, or 0.980. A tenth more would be 1.08, so this case shows that the lid's
  // opacity stops at 1.
  almost.fill = 0xFA4CC9F0;
  ArchShape arrow = make(ArchShapeType::line);
  arrow.a = geom::Point{10, 20};
  arrow.b = geom::Point{110, 20};
  arrow.arrow = true;
  // Together with the next shape this fixes the limit for a head on a line item: a length of 1
  // still has one, 0.5 has none. Connectors differ, as a last segment of exactly 1 has no head
  // there.
  ArchShape unit = arrow;
  unit.b = geom::Point{11, 20};
  ArchShape stub = arrow;
  stub.b = geom::Point{10.5, 20};
  // A single point gives no element for a polyline or a curve, whereas an ink stroke of one point
  // is still written.
  ArchShape dot = make(ArchShapeType::polyline);
  dot.pts = {{0, 0}};
  ArchShape two = make(ArchShapeType::polyline);
  two.pts = {{0, 0}, {50, 25}};
  ArchShape curve = make(ArchShapeType::curve);
  // The control points lie a sixth of the neighbours' distance away, with the end points standing
  // in for their missing neighbours. At (10, 0) the neighbours differ by (20, 10), so the controls
  // are (10 - 3.33, 0 - 1.67) = (6.67, -1.67) before it and (13.33, 1.67) after it. At the start
  // the step is 10 / 6 = 1.67.
  curve.pts = {{0, 0}, {10, 0}, {20, 10}};
  ArchShape curveDot = make(ArchShapeType::curve);
  curveDot.pts = {{0, 0}};
  ArchShape unknown = make(ArchShapeType::symbol, Rect::fromLTWH(10, 20, 80, 80));
  unknown.symbolId = QStringLiteral("nothing-like-it");
  // An id that finds nothing and an empty id must both end in the same dashed placeholder, so that
  // the item stays visible at its place.
  ArchShape unnamed = unknown;
  unnamed.symbolId.clear();
  // The sides run from y 32, the height of the lid's centre, to 200 - 32 = 168, where the bottom
  // arc begins. The body is written before the lid so that the lid lies on top of it.
  const QString cylinderBody = QStringLiteral(
      "<path d=\"M 0 32 L 0 168 A 50 32 0 0 0 100 168 L 100 32 Z\" fill=\"#4cc9f0\" "
      "fill-opacity=\"0.502\" stroke=\"#4cc9f0\" stroke-width=\"1.80\"/>");
  const QString lid = QStringLiteral(
      "<ellipse cx=\"50\" cy=\"32\" rx=\"50\" ry=\"32\" fill=\"#4cc9f0\" fill-opacity=\"%1\" "
      "stroke=\"#4cc9f0\" stroke-width=\"1.80\"/>");
  // The end x is the only part that differs between the line cases. A head's tip is on that end,
  // its base 11 back and 5.5 to either side: 110 gives 99, and the line ending at 11 gives 0,
  // behind its own start at 10.
  const QString line = QStringLiteral(
      "<line x1=\"10\" y1=\"20\" x2=\"%1\" y2=\"20\" stroke=\"#4cc9f0\" stroke-width=\"1.80\" "
      "stroke-linecap=\"round\"/>");
  const QString placeholder = QStringLiteral(
      "<rect x=\"10\" y=\"20\" width=\"80\" height=\"80\" rx=\"6\" fill=\"none\" "
      "stroke=\"#4cc9f0\" stroke-width=\"1.80\" stroke-dasharray=\"4 3\"/>");
  const Case cases[] = {
      {"rect",
       make(ArchShapeType::rect),
       {QStringLiteral("<rect x=\"10\" y=\"20\" width=\"100\" height=\"50\"") + paint + "/>"}},
      {"roundRect, its radius held to 0.45 of the short side",
       round,
       {QStringLiteral("<rect x=\"10\" y=\"20\" width=\"100\" height=\"60\" rx=\"27\"") + paint +
        "/>"}},
      {"ellipse",
       make(ArchShapeType::ellipse),
       {QStringLiteral("<ellipse cx=\"60\" cy=\"45\" rx=\"50\" ry=\"25\"") + paint + "/>"}},
      {"circle",
       make(ArchShapeType::circle, Rect::fromLTWH(0, 0, 40, 30)),
       {QStringLiteral("<ellipse cx=\"20\" cy=\"15\" rx=\"20\" ry=\"15\"") + paint + "/>"}},
      {"triangle pointing down",
       down,
       {QStringLiteral("<polygon points=\"10,20 110,20 60,70\"") + paint + "/>"}},
      {"diamond",
       make(ArchShapeType::diamond),
       {QStringLiteral("<polygon points=\"60,20 110,45 60,70 10,45\"") + paint + "/>"}},
      {"hexagon, wider than high",
       make(ArchShapeType::hexagon),
       {QStringLiteral("<polygon points=\"10,45 35,20 85,20 110,45 85,70 35,70\"") + paint + "/>"}},
      {"cylinder at alpha 128, its lid a tenth more opaque",
       half,
       {cylinderBody, lid.arg(QStringLiteral("0.602"))}},
      {"cylinder at alpha 250, its lid opaque",
       almost,
       {QString(cylinderBody).replace(QStringLiteral("0.502"), QStringLiteral("0.980")),
        lid.arg(QStringLiteral("1.000"))}},
      {"text", make(ArchShapeType::text), {}},
      {"line with its head",
       arrow,
       {line.arg(110), QStringLiteral("<polygon points=\"110,20 99,25.50 99,14.50\" "
                                      "fill=\"#4cc9f0\"/>")}},
      {"line exactly 1 long keeps its head",
       unit,
       {line.arg(11), QStringLiteral("<polygon points=\"11,20 0,25.50 0,14.50\" "
                                     "fill=\"#4cc9f0\"/>")}},
      {"line shorter than 1 has none", stub, {line.arg(QStringLiteral("10.50"))}},
      {"polyline of one point", dot, {}},
      {"polyline", two, {QStringLiteral("<polyline points=\"0,0 50,25\"") + open}},
      {"curve",
       curve,
       {QStringLiteral("<path d=\"M 0 0 C 1.67 0 6.67 -1.67 10 0 C 13.33 1.67 18.33 8.33 20 10\"") +
        open}},
      {"curve of one point", curveDot, {}},
      {"symbol not in the library", unknown, {placeholder}},
      {"symbol without an id", unnamed, {placeholder}},
  };
  // Whole lists are compared, so an extra element, a missing one or a changed order fails as well
  // as a wrong attribute.
  for (const Case& c : cases) EXPECT_EQ(itemLines(docOf({c.shape})), c.lines) << c.what;
}

TEST(ArchSvg, DeviceShapesAreAFrameAndTheirDetails) {
  struct Case {
    ArchShapeType type;
    // How many elements of each tag the device is made of, its frame included among the rects. The
    // exact geometry is left open, so details can be moved without touching this table.
    int rects, lines, circles, paths;
  } cases[] = {
      {ArchShapeType::server, 1, 3, 4, 0},    {ArchShapeType::client, 2, 2, 0, 0},
      {ArchShapeType::mobile, 1, 2, 0, 0},    {ArchShapeType::firewall, 1, 6, 0, 0},
      {ArchShapeType::netSwitch, 7, 0, 0, 0}, {ArchShapeType::queue, 1, 0, 0, 3},
  };
  for (const Case& c : cases) {
    const ArchShape s = shape(QStringLiteral("S1"), c.type, Rect::fromLTWH(0, 0, 120, 80));
    const QStringList lines = itemLines(docOf({s}));
    const auto count = [&](const char* tag) {
      // The anchor and the space after the tag make this count whole tag names at the start of a
      // line, not attributes or longer names that begin alike.
      return static_cast<int>(
          lines.filter(QRegularExpression(QStringLiteral("^<") + tag + ' ')).size());
    };
    EXPECT_EQ(count("rect"), c.rects) << archShapeTypeName(c.type).toStdString();
    EXPECT_EQ(count("line"), c.lines) << archShapeTypeName(c.type).toStdString();
    EXPECT_EQ(count("circle"), c.circles) << archShapeTypeName(c.type).toStdString();
    EXPECT_EQ(count("path"), c.paths) << archShapeTypeName(c.type).toStdString();
    // The four counts must add up to all the lines, so an element with some other tag can't slip
    // in unnoticed. For the server that is 1 + 3 + 4 + 0 = 8.
    EXPECT_EQ(count("rect") + count("line") + count("circle") + count("path"), lines.size());
    EXPECT_TRUE(
        lines.first().startsWith(QStringLiteral("<rect x=\"0\" y=\"0\" width=\"120\" "
                                                "height=\"80\" rx=\"")))
        << "the frame comes first";
  }
  // The detail lines are the stroke colour at 0.7 of the width, but never under 1.
  ArchShape thin =
      shape(QStringLiteral("S1"), ArchShapeType::mobile, Rect::fromLTWH(0, 0, 60, 100));
  // 0.7 × 1.2 is 0.84, which is under the limit, so the expected width is 1. The default 1.8 would
  // give 1.26 and not reach the limit.
  thin.strokeWidth = 1.2;
  EXPECT_EQ(itemLines(docOf({thin})).at(1),
            QStringLiteral("<line x1=\"21.60\" y1=\"5.50\" x2=\"38.40\" y2=\"5.50\" "
                           "stroke=\"#4cc9f0\" stroke-width=\"1\" stroke-linecap=\"round\"/>"));
}

TEST(ArchSvg, ACloudIsOneSilhouetteFilledOnce) {
  // Two passes of overlapping circles would double a translucent fill where the puffs overlap.
  const ArchShape cloud =
      shape(QStringLiteral("S1"), ArchShapeType::cloud, Rect::fromLTWH(0, 0, 200, 120));
  const QStringList lines = itemLines(docOf({cloud}));
  // Fatal, because the checks below index the first line.
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("<path d=\"M "))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral(" C "))) << "the puffs are arcs";
  EXPECT_TRUE(lines[0].endsWith(
      QStringLiteral(" Z\" fill=\"#4cc9f0\" fill-opacity=\"0.149\" stroke=\"#4cc9f0\" "
                     "stroke-width=\"1.80\"/>")))
      << lines[0].toStdString();
  // Each further subpath would start with a move of its own, so a single "M " means that the puffs
  // were merged into one contour.
  EXPECT_EQ(lines[0].count(QStringLiteral("M ")), 1) << "one outline, no inner boundaries";
}

TEST(ArchSvg, LabelsAreBlocksOfLinesCentredOnTheirAnchor) {
  ArchShape box = shape(QStringLiteral("S1"), ArchShapeType::rect, Rect::fromLTWH(0, 0, 100, 100));
  // Holds the three characters that must be escaped in XML text and a line break, which has to
  // become a second tspan and not stay in the text.
  box.text = QStringLiteral("一 & <二>\n三");
  const QStringList lines = itemLines(docOf({box}));
  // The first line is the box itself and is skipped. The baselines are 12.5 × 1.25 = 15.625 apart
  // and lie evenly about the centre: 50 - 7.8125 is written as 42.19 and 50 + 7.8125 as 57.81.
  EXPECT_EQ(
      lines.mid(1),
      (QStringList{QStringLiteral("<text text-anchor=\"middle\" dominant-baseline=\"central\" "
                                  "font-family=\"'Microsoft YaHei UI','Microsoft YaHei','Noto Sans SC','Segoe UI','Noto Sans CJK SC',sans-serif\" font-size=\"12.50\" "
                                  "font-weight=\"600\" fill=\"#1b2740\">"),
                   QStringLiteral("<tspan x=\"50\" y=\"42.19\">一 &amp; &lt;二&gt;</tspan>"),
                   QStringLiteral("<tspan x=\"50\" y=\"57.81\">三</tspan>"),
                   QStringLiteral("</text>")}));

  // Where each type puts its label, and how large a text item's is.
  struct Case {
    // The text rows vary the height because a text item takes its font size from it: 50 gives 36.
    // In the same proportion 5 would give 3.6 and 200 would give 144, but the size is held between
    // 10 and 120. The other types keep 12.50 and differ in y: a cylinder's label, for one, sits 16
    // below the middle of its box, clear of the lid.
    ArchShapeType type;
    double height;
    const char* size;
    const char* y;  // of the single line
  } cases[] = {
      {ArchShapeType::text, 50, "36", "25"},         {ArchShapeType::text, 5, "10", "2.50"},
      {ArchShapeType::text, 200, "120", "100"},      {ArchShapeType::cloud, 100, "12.50", "62"},
      {ArchShapeType::cylinder, 100, "12.50", "66"},  // lid depth 20
      {ArchShapeType::client, 100, "12.50", "32"},   {ArchShapeType::netSwitch, 100, "12.50", "30"},
      {ArchShapeType::diamond, 100, "12.50", "50"},
  };
  for (const Case& c : cases) {
    ArchShape s = shape(QStringLiteral("S1"), c.type, Rect::fromLTWH(0, 0, 300, c.height));
    s.text = QStringLiteral("标签");
    // A stroke colour unlike the usual label colour shows which of the two is used: a text item is
    // written in its stroke colour, the other types in the fixed dark one.
    s.stroke = 0xFF112233;
    const QStringList all = itemLines(docOf({s}));
    ASSERT_GE(all.size(), 3);
    // A one-line label is the opening text tag, one tspan and the closing tag, and it follows the
    // shape's own elements. Counting from the end finds it however many elements the type has.
    const QStringList label = all.mid(all.size() - 3);
    const QString name = archShapeTypeName(c.type);
    EXPECT_TRUE(
        label[0].contains(QStringLiteral("font-size=\"%1\"").arg(QLatin1StringView(c.size))))
        << name.toStdString() << ": " << label[0].toStdString();
    EXPECT_TRUE(label[0].contains(c.type == ArchShapeType::text
                                      ? QStringLiteral("fill=\"#112233\"")
                                      : QStringLiteral("fill=\"#1b2740\"")))
        << name.toStdString();
    EXPECT_EQ(label[1],
              QStringLiteral("<tspan x=\"150\" y=\"%1\">标签</tspan>").arg(QLatin1StringView(c.y)))
        << name.toStdString();
  }
}

TEST(ArchSvg, ConnectorsAreTheirRouteHeadAndLabelBox) {
  // The placeholder stands just before the end of the tag, so a solid connector fills it with
  // nothing and a dashed one with the whole attribute.
  const QString route = QStringLiteral(
      "<path d=\"M 0 0 L 100 0\" fill=\"none\" stroke=\"#7c8da6\" stroke-width=\"1.6\" "
      "stroke-linecap=\"round\" stroke-linejoin=\"round\"%1/>");
  const QString head =
      QStringLiteral("<polygon points=\"100,0 89,5.50 89,-5.50\" fill=\"#7c8da6\"/>");
  const QString text = QStringLiteral(
      "<text x=\"50\" y=\"0\" text-anchor=\"middle\" dominant-baseline=\"central\" "
      "font-family=\"'Microsoft YaHei UI','Microsoft YaHei','Noto Sans SC','Segoe UI','Noto Sans CJK SC',sans-serif\" font-size=\"10.5\" fill=\"#334155\">%1</text>");
  // The width is 10.5 for each UTF-16 code unit plus 10, centred on the middle of the route at x
  // 50. For "AB" that is 2 × 10.5 + 10 = 31, starting at 50 - 15.5 = 34.50. A Chinese character
  // counts the same as a Latin one, and the label is measured before escaping: "<&>" is 3 units
  // and 41.50 wide, although 13 characters are written for it.
  const QString box = QStringLiteral(
      "<rect x=\"%1\" y=\"-9\" width=\"%2\" height=\"18\" rx=\"5\" fill=\"#ffffff\" "
      "stroke=\"#c9d6e5\" stroke-width=\"1\"/>");
  ArchConnector dashed = straight({0, 0}, {100, 0});
  dashed.dashed = true;
  struct Case {
    const char* what;
    ArchConnector connector;
    QStringList lines;
  } cases[] = {
      {"no label", straight({0, 0}, {100, 0}), {route.arg(QString()), head}},
      {"dashed", dashed, {route.arg(QStringLiteral(" stroke-dasharray=\"8 6\"")), head}},
      {"two code units: a box 31 wide",
       straight({0, 0}, {100, 0}, QStringLiteral("AB")),
       {route.arg(QString()), head, box.arg(QStringLiteral("34.50"), QStringLiteral("31")),
        text.arg(QStringLiteral("AB"))}},
      {"one code unit: a box 20.5 wide",
       straight({0, 0}, {100, 0}, QStringLiteral("调")),
       {route.arg(QString()), head, box.arg(QStringLiteral("39.75"), QStringLiteral("20.50")),
        text.arg(QStringLiteral("调"))}},
      {"an escaped label",
       straight({0, 0}, {100, 0}, QStringLiteral("<&>")),
       {route.arg(QString()), head, box.arg(QStringLiteral("29.25"), QStringLiteral("41.50")),
        text.arg(QStringLiteral("&lt;&amp;&gt;"))}},
  };
  for (const Case& c : cases) EXPECT_EQ(itemLines(docOf({}, {c.connector})), c.lines) << c.what;

  // Only a last segment longer than 1 carries a head: exactly 1 has none, just over 1 has one.
  EXPECT_EQ(itemLines(docOf({}, {straight({0, 0}, {1, 0})})).size(), 1);
  // The head keeps its full length of 11 however short the segment is, so its base lies at 1.5 -
  // 11 = -9.50, behind the start of the route.
  const QStringList over = itemLines(docOf({}, {straight({0, 0}, {1.5, 0})}));
  ASSERT_EQ(over.size(), 2);
  EXPECT_EQ(over[1],
            QStringLiteral("<polygon points=\"1.50,0 -9.50,5.50 -9.50,-5.50\" fill=\"#7c8da6\"/>"));
  EXPECT_EQ(itemLines(docOf({}, {straight({0, 0}, {0.9, 0})})).size(), 1);
  // A long route ending in a short jog has no head: the last segment alone decides.
  ArchConnector jog = straight({0, 0}, {100, 0.5});
  // The route is over 100 long, but its last segment, from (100, 0) to (100, 0.5), is only 0.5.
  jog.mids = {{100, 0}};
  const QStringList jogLines = itemLines(docOf({}, {jog}));
  ASSERT_EQ(jogLines.size(), 1);
  EXPECT_TRUE(jogLines[0].startsWith(QStringLiteral("<path d=\"M 0 0 L 100 0 L 100 0.50\"")))
      << jogLines[0].toStdString();
}

TEST(ArchSvg, InkIsSmoothedAndEveryItemKindKeepsItsPlace) {
  ArchStroke two;
  two.pts = {{0, 0}, {10, 5}};
  ArchStroke one;
  // One point is written as a line to itself. With round caps SVG paints such a zero-length line
  // as a dot, so a tap of the pen stays visible.
  one.pts = {{3, 4}};
  ArchStroke three;
  // The middle point becomes the control point of a quadratic curve that ends halfway to the next
  // point: between (10, 0) and (20, 10) that is (15, 5). A straight line then reaches the last
  // point.
  three.pts = {{0, 0}, {10, 0}, {20, 10}};
  // The alpha byte is deliberately not opaque: the expected element has the colour alone and no
  // opacity attribute.
  three.color = 0x80FF8A5C;
  three.width = 3;
  // Begins with the quote that closes the path data, so each expected line is just the data
  // followed by this.
  const QString tail = QStringLiteral(
      "\" fill=\"none\" stroke=\"#4cc9f0\" stroke-width=\"2.20\" stroke-linecap=\"round\" "
      "stroke-linejoin=\"round\"/>");
  EXPECT_EQ(itemLines(docOf({}, {}, {two, one, three})),
            (QStringList{QStringLiteral("<path d=\"M 0 0 L 10 5") + tail,
                         QStringLiteral("<path d=\"M 3 4 L 3 4") + tail,
                         QStringLiteral("<path d=\"M 0 0 Q 10 0 15 5 L 20 10\" fill=\"none\" "
                                        "stroke=\"#ff8a5c\" stroke-width=\"3\" "
                                        "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>")}));

  // Connectors first, then shapes, then ink, whatever the lists' sizes.
  const ArchShape s =
      shape(QStringLiteral("S1"), ArchShapeType::rect, Rect::fromLTWH(0, 0, 10, 10));
  // Four lines, because the connector contributes two, its route and its head. The lists are
  // passed in a different order from the one in which they are written.
  const QStringList lines = itemLines(docOf({s}, {straight({0, 0}, {100, 0})}, {two}));
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("<path d=\"M 0 0 L 100 0\"")));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("<polygon")));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("<rect")));
  EXPECT_TRUE(lines[3].startsWith(QStringLiteral("<path d=\"M 0 0 L 10 5\"")));
}

TEST(ArchSvg, ItemsOnHiddenLayersAreLeftOut) {
  ArchDoc d;
  // The first layer is shown and the second hidden. Their order matters further down, where an
  // unknown layer id falls back to the first.
  d.layers = {
      arch_export_docs::layer(QStringLiteral("L0"), QStringLiteral("默认图层"), 0xFF4CC9F0),
      arch_export_docs::layer(QStringLiteral("L1"), QStringLiteral("隐藏"), 0xFF34D399, false)};
  ArchShape hidden = shape(QStringLiteral("S1"), ArchShapeType::rect, Rect::fromLTWH(0, 0, 10, 10),
                           QStringLiteral("L1"));
  hidden.text = QStringLiteral("看不见");
  // Labelled, so that the route, the head, the label box and the label's text would all show up if
  // the layer were ignored for one of them.
  ArchConnector line = straight({0, 0}, {100, 0}, QStringLiteral("标签"));
  line.layerId = QStringLiteral("L1");
  ArchStroke ink;
  ink.pts = {{0, 0}, {5, 5}};
  ink.layerId = QStringLiteral("L1");
  d.shapes = {hidden};
  d.connectors = {line};
  d.strokes = {ink};
  EXPECT_EQ(itemLines(d), QStringList());

  // A layer id that names no layer follows the first layer; an empty one is always written.
  ArchShape stray = shape(QStringLiteral("S2"), ArchShapeType::rect, Rect::fromLTWH(0, 0, 10, 10),
                          QStringLiteral("nowhere"));
  ArchShape none =
      shape(QStringLiteral("S3"), ArchShapeType::ellipse, Rect::fromLTWH(0, 0, 10, 10), QString());
  // The hidden connector and stroke stay in the document and add nothing, so the line counts below
  // belong to these two shapes, one element each.
  d.shapes = {stray, none};
  EXPECT_EQ(itemLines(d).size(), 2);
  // The hidden layer is now first, so the shape with the unknown id disappears with it. The
  // ellipse without a layer id is the one left.
  std::swap(d.layers[0], d.layers[1]);
  const QStringList lines = itemLines(d);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("<ellipse")));
}

TEST(ArchSvg, AnOutsideXmlParserReadsEveryDiagram) {
  QStringList svgs, names;
  for (const auto& [name, d] : arch_export_docs::all()) {
    svgs.append(svgOf(d));
    names.append(name);
  }
  const QStringList problems = outside_readers::svgProblems(svgs);
  // There must be one result per diagram, in the same order, or the index below would pair a
  // problem with the wrong name or run past the end. An empty string means that the diagram was
  // read without a problem.
  ASSERT_EQ(problems.size(), svgs.size());
  for (qsizetype i = 0; i < names.size(); ++i) {
    EXPECT_EQ(problems[i], QString()) << names[i].toStdString();
  }
}

}  // namespace

// Every text names the program's face, then the timing chart's fallbacks down to the generic
// sans-serif, so a browser without the face still sets Latin and Chinese in a sans face.
TEST(ArchSvg, EveryTextFallsBackToASansFace) {
  // Built from the shared constant, so a change to the timing chart's fallbacks is expected here
  // too without editing this test.
  const QString expected = QStringLiteral("'Microsoft YaHei UI',") + SvgWriter::kFontFamily;
  for (const auto& [name, d] : arch_export_docs::all()) {
    QXmlStreamReader xml(svgOf(d));
    int texts = 0;
    while (!xml.atEnd()) {
      xml.readNext();
      // The closing tag has the same name but no attributes, so only start elements are looked at.
      if (!xml.isStartElement() || xml.name() != QLatin1StringView("text")) continue;
      ++texts;
      const QString family = xml.attributes().value(QStringLiteral("font-family")).toString();
      EXPECT_EQ(family, expected) << name.toStdString();
      EXPECT_TRUE(family.endsWith(QStringLiteral(",sans-serif"))) << name.toStdString();
    }
    // The loop also ends when the reader meets an error. Without this check a document broken
    // halfway would pass on the texts read up to that point.
    EXPECT_FALSE(xml.hasError()) << name.toStdString();
    // The count guards against passing without having checked a single text. The empty diagram is
    // the one exempted.
    if (name != QStringLiteral("empty")) {
      EXPECT_GT(texts, 0) << name.toStdString();
    }
  }
}

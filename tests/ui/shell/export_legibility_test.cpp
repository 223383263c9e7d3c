// Every label of every export readable where a user opens it, each export made through the
// toolbar's export button and read by the program that showed the fault: the PNG itself and
// rsvg-convert's rendering of the SVG (the contrast of a label on its page, and nothing but the
// label on it), ezdxf for the DXF (where its texts lie against its lines, their colours), and
// LibreCAD with the font the README tells a user to make (the glyphs it draws).
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cmath>

#include "arch/arch_outlines.h"
#include "arch/arch_placement.h"
#include "arch/arch_routing.h"
#include "export/export_fit.h"
#include "layout/bar_layout.h"
#include "model/units.h"
#include "persistence/file_io.h"
#include "render/paint_util.h"
#include "support/arch_export_docs.h"
#include "support/outside_readers.h"
#include "theme/tokens.h"
#include "ui/shell/export_commands.h"
#include "util/label_colors.h"
#include "workspace_fixture.h"

namespace {

class ExportLegibility : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ASSERT_TRUE(out.isValid());
  }
  // The file the toolbar's export writes for `key`, read back whole.
  QByteArray exported(const QString& key) {
    const QString path = QDir(out.path()).filePath(QStringLiteral("export.") + key);
    QFile::remove(path);
    dialogs.exportMenuAnswers.push_back(key);
    dialogs.pickFileAnswers.push_back(path);
    click(toolbarChild("exportButton"));
    const QDeadlineTimer deadline(60000);
    while (!QFile::exists(path) || (shell && shell->exports().building())) {
      if (deadline.hasExpired()) return {};
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.value(0).text.toStdString();
    return fileio::readWhole(path).value_or(QByteArray());
  }
  QTemporaryDir out;
};

// ---- pixels --------------------------------------------------------------------------------------

int channel(QRgb c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// How far the pixel lies from every mix of the two colours (in RGB units).
double offBlend(QRgb p, quint32 a, quint32 b) {
  double best = 1e9;
  for (int i = 0; i <= 32; ++i) {
    const double t = i / 32.0;
    double d = 0;
    for (int shift : {16, 8, 0}) {
      const double v = channel(a, shift) + (channel(b, shift) - channel(a, shift)) * t;
      d += (channel(p, shift) - v) * (channel(p, shift) - v);
    }
    best = std::min(best, std::sqrt(d));
  }
  return best;
}

struct BoxLook {
  int pixels = 0;     // in the box
  int foreign = 0;    // that are no mix of the plate and the text
  double darkest = 1;  // the contrast of the box's inkiest pixel on the plate
};

// The box of a label in the image: its pixels against the plate it lies on and its text colour.
BoxLook look(const QImage& image, const QRectF& box, quint32 plate, quint32 text) {
  BoxLook l;
  const QRect r = box.toAlignedRect().intersected(image.rect());
  double lowest = 2;
  QRgb inkiest = plate;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      ++l.pixels;
      if (offBlend(p, plate, text) > 40) ++l.foreign;
      const double lum = labelcolors::relativeLuminance(p);
      if (lum < lowest) {
        lowest = lum;
        inkiest = p;
      }
    }
  }
  l.darkest = labelcolors::contrastRatio(inkiest | 0xFF000000u, plate);
  return l;
}

// ---- documents -----------------------------------------------------------------------------------

// Forty actions in eight lanes in the palette's colours, short ones and long ones, a dependency
// from each to the next: most labels do not fit their bars and lie beside them among arrows.
Project fortyActions() {
  static const quint32 kPalette[] = {0xFF4CC9F0, 0xFF7BD88F, 0xFFFFD166, 0xFFFF8A5C,
                                     0xFFF472B6, 0xFFA78BFA, 0xFF38BDF8, 0xFF34D399};
  static const char* const kNames[] = {"上料", "夹紧定位", "检测", "冲压成形",
                                       "翻转",  "喷码标识", "下料", "视觉复检"};
  QList<Action> actions;
  for (int n = 0; n < 40; ++n) {
    QList<Dependency> deps;
    if (n > 0) {
      deps.append(Dependency{QStringLiteral("A%1").arg(n), QStringLiteral("A%1").arg(n + 1),
                             n % 3 == 0 ? DepType::ss : DepType::fs, n % 3 == 0 ? 10.0 : 0.0, 0});
    }
    const double durations[] = {6, 14, 40, 22};
    Action a;
    a.id = QStringLiteral("A%1").arg(n + 1);
    a.name = QString::fromUtf8(kNames[(n * 3) % 8]) + QString::number(n + 1);
    a.stationId = QStringLiteral("ST1");
    a.driver = QStringLiteral("气缸");
    a.startAngle = 4 + (n / 8) * 70 + (n % 8) * 3;
    a.durationAngle = durations[n % 4];
    a.layer = n % 8;
    a.color = kPalette[n % 8];
    a.deps = deps;
    actions.append(a);
  }
  Project p;
  p.name = QStringLiteral("四十步");
  p.stations = {Station{}};
  p.actions = actions;
  p.phaseZones = {};
  return p;
}

QString barLabel(const Project& p, const Action& a) {
  return a.name + QStringLiteral("  ") +
         tfmt(p.units, a.durationAngle / 360.0 * p.cycle.durationMs);
}

// A line's width and height in the faces the program draws with, at a fractional pixel size:
// measured at 100 pixels and scaled.
struct Face {
  double px;
  int weight;
  QFont font() const {
    QFont f;
    f.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(100);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
  }
  double width(const QString& text) const {
    return QFontMetricsF(font()).horizontalAdvance(text) * px / 100;
  }
  double height() const { return QFontMetricsF(font()).height() * px / 100; }
};

// ---- the bar view --------------------------------------------------------------------------------

// A label beside its bar reads on the white page (4.5:1 at least where its strokes are fullest)
// and nothing but the label is drawn on it: in the PNG (the canvas's own painter) and in the SVG
// as rsvg-convert draws it.
TEST_F(ExportLegibility, LabelsBesideBarsReadOnThePageWithNothingDrawnOverThem) {
  const Project p = fortyActions();
  open(1920);
  controller.loadProject(p, {.dirty = false});
  controller.setViewMode(ViewMode::bar);
  const Tokens page = exportTokens(lightTokens);
  const BarLayout layout(controller.project(), {1920, 1080});
  const ExportFit fit = computeExportFit(controller.project(), ViewMode::bar);

  const QImage png = QImage::fromData(exported(QStringLiteral("png")), "PNG");
  ASSERT_EQ(png.size(), QSize(3840, 2160));
  QString why;
  const QImage svg = QImage::fromData(
      outside_readers::rsvgPng(QString::fromUtf8(exported(QStringLiteral("svg"))), 2, &why), "PNG");
  ASSERT_EQ(svg.size(), QSize(3840, 2160)) << why.toStdString();

  const struct {
    const char* what;
    const QImage& image;
    double px;       // the label's size on the chart
    int weight;      // and weight beside the bar
    double fits;     // the margin a label inside its bar keeps
  } readers[] = {{"png", png, 11, 600, 20}, {"svg", svg, 12, 600, 16}};
  for (const auto& reader : readers) {
    int beside = 0, unreadable = 0, covered = 0;
    QStringList faults;
    for (const Action* a : layout.drawOrder()) {
      const QString label = barLabel(controller.project(), *a);
      const QString svgLabel = a->name + QLatin1Char(' ') +
                               tfmt(p.units, a->durationAngle / 360.0 * p.cycle.durationMs);
      const QString& text = reader.px == 11 ? label : svgLabel;
      const QRectF r = render::toQt(layout.rectFor(*a));
      if (r.width() >= Face{reader.px, 700}.width(text) + reader.fits) continue;
      ++beside;
      const double w = Face{reader.px, reader.weight}.width(text);
      const bool left = r.right() + 190 > layout.plotRight();
      const double x = left ? r.left() - 10 - w : r.right() + 10;
      // The middle of the text's strokes, a little inside its ends: the page's pixels, twice the
      // page's units.
      const QRectF chart(x + 1, r.center().y() - 0.3 * reader.px, w - 2, 0.6 * reader.px);
      const QRectF onPage(
          (chart.left() * fit.scale + fit.dx) * 2, (chart.top() * fit.scale + fit.dy) * 2,
          chart.width() * fit.scale * 2, chart.height() * fit.scale * 2);
      const quint32 colour = labelcolors::readableOn(a->color, page.background);
      const BoxLook l = look(reader.image, onPage, page.background, colour);
      if (l.darkest < 4.5) {
        ++unreadable;
        faults << QStringLiteral("%1 %2:1").arg(a->id).arg(l.darkest, 0, 'f', 2);
      }
      if (l.foreign > l.pixels / 50) {
        ++covered;
        faults << QStringLiteral("%1 drawn over (%2 of %3)").arg(a->id).arg(l.foreign).arg(l.pixels);
      }
    }
    SCOPED_TRACE(reader.what);
    EXPECT_GE(beside, 20) << "the chart puts most labels beside their bars";
    EXPECT_EQ(unreadable, 0) << faults.join(", ").toStdString();
    EXPECT_EQ(covered, 0) << faults.join(", ").toStdString();
  }
}

// ---- the architecture pictures -------------------------------------------------------------------

// Two connectors where the later one's line runs through the earlier one's label, and a short one
// whose label is longer than the line, ending in an arrowhead.
ArchDoc crossing() {
  using arch_export_docs::shape;
  ArchDoc d = ArchDoc();
  ArchConnector level;
  level.id = QStringLiteral("C1");
  level.from = {100, 300};
  level.to = {500, 300};
  level.route = ArchRoute::straight;
  level.label = QStringLiteral("订单同步");
  ArchConnector upright;
  upright.id = QStringLiteral("C2");
  upright.from = {300, 150};
  upright.to = {300, 450};
  upright.route = ArchRoute::straight;
  upright.color = 0xFFEF4444;
  ArchConnector shortOne;
  shortOne.id = QStringLiteral("C3");
  shortOne.from = {600, 300};
  shortOne.to = {640, 300};
  shortOne.route = ArchRoute::straight;
  shortOne.color = 0xFFF59E0B;
  shortOne.label = QStringLiteral("异步消息");
  d.connectors = {level, upright, shortOne};
  return d;
}

// Where a world point lies in an image of a picture drawn at `scale` and shifted by `shift`.
struct Placing {
  double scale;
  QPointF shift;
  QPointF at(geom::Point p) const { return QPointF(p.x, p.y) * scale + shift; }
  QRectF box(geom::Point centre, double w, double h) const {
    return QRectF(at({centre.x - w / 2, centre.y - h / 2}), QSizeF(w * scale, h * scale));
  }
};

// Labels over device details, connector labels under later lines, and labels on connectors
// shorter than themselves, in the PNG and in the SVG as rsvg-convert draws it: only the label's
// text on its plate or box, and the arrowhead still drawn.
TEST_F(ExportLegibility, ArchitectureLabelsKeepClearOfLinesHeadsAndDetails) {
  open(1920, AppMode::architecture);
  const Tokens page = exportTokens(lightTokens);
  for (const char* which : {"showcase", "crossing"}) {
    SCOPED_TRACE(which);
    const ArchDoc doc = QLatin1StringView(which) == QLatin1StringView("showcase")
                            ? arch_export_docs::fixture("showcase.arch.json")
                            : crossing();
    controller.loadArchDoc(doc, QString());
    const QImage png = QImage::fromData(exported(QStringLiteral("png")), "PNG");
    ASSERT_EQ(png.size(), QSize(3840, 2160));
    const ExportFit fit = _contentFit(archDrawnBounds(doc).inflate(40));
    const geom::Rect sheet = archDrawnBounds(doc).inflate(40);
    QString why;
    const QImage svg = QImage::fromData(
        outside_readers::rsvgPng(QString::fromUtf8(exported(QStringLiteral("svg"))), 2, &why),
        "PNG");
    ASSERT_FALSE(svg.isNull()) << why.toStdString();
    const struct {
      const char* what;
      const QImage& image;
      Placing place;
      quint32 labelText;
      quint32 connText;
      quint32 box;
    } readers[] = {
        {"png", png, {fit.scale * 2, QPointF(fit.dx, fit.dy) * 2}, page.text, page.textSecondary,
         page.panel},
        {"svg", svg, {2, QPointF(-sheet.left, -sheet.top) * 2}, 0xFF1B2740, 0xFF334155,
         0xFFFFFFFF}};
    for (const auto& r : readers) {
      SCOPED_TRACE(r.what);
      // Shape labels over the details drawn inside their shapes.
      for (const ArchShape& s : doc.shapes) {
        if (s.text.isEmpty() || (s.type != ArchShapeType::server && s.type != ArchShapeType::queue))
          continue;
        const double w = Face{12.5, 600}.width(s.text);
        const geom::Point c = archLabelAnchor(s);
        const BoxLook l = look(r.image, r.place.box(c, w, 7), labelcolors::over(s.fill, 0xFFFFFFFF),
                               r.labelText);
        EXPECT_LE(l.foreign, l.pixels / 50)
            << s.text.toStdString() << ": " << l.foreign << " of " << l.pixels;
      }
      // Connector labels: nothing but their text on their box, and the head they end in drawn.
      const QList<ArchConnGeometry> routes = archConnectorGeometries(doc);
      for (qsizetype i = 0; i < doc.connectors.size(); ++i) {
        const ArchConnector& c = doc.connectors[i];
        const ArchConnGeometry& g = routes[i];
        if (c.label.isEmpty() || c.label.size() > 10) continue;
        const Face f{10.5, 400};
        const double w = f.width(c.label);
        const geom::Point centre =
            archConnectorLabelCentre(g.points, g.labelPoint, w + 10, f.height() + 6);
        const BoxLook l = look(r.image, r.place.box(centre, w, 6), r.box, r.connText);
        EXPECT_LE(l.foreign, l.pixels / 50)
            << c.label.toStdString() << ": " << l.foreign << " of " << l.pixels;
        if (const auto head = archRouteArrowHead(g.points)) {
          const geom::Point mid = ((*head)[0] + (*head)[1] + (*head)[2]) / 3;
          const QPointF at = r.place.at(mid);
          const QRgb p = r.image.pixel(at.toPoint());
          EXPECT_LT(offBlend(p, c.color, c.color), 60)
              << c.label.toStdString() << ": its arrowhead is hidden";
        }
      }
    }
  }
}

// One point 1e20 away (the canonical file) leaves the rest of the diagram drawn in the PNG and in
// the SVG: the rounded box and its label, not an empty page.
TEST_F(ExportLegibility, OneItemFarAwayLeavesTheRestDrawn) {
  open(1920, AppMode::architecture);
  const ArchDoc doc = arch_export_docs::fixture("canonical.arch.json");
  controller.loadArchDoc(doc, QString());
  const ArchShape* box = nullptr;
  for (const ArchShape& s : doc.shapes)
    if (s.type == ArchShapeType::roundRect) box = &s;
  ASSERT_NE(box, nullptr);
  const auto inked = [](const QImage& image, const QRectF& r) {
    int n = 0;
    const QRect area = r.toAlignedRect().intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (labelcolors::contrastRatio(image.pixel(x, y) | 0xFF000000u, 0xFFFFFFFF) > 1.5) ++n;
    return n;
  };
  const QImage png = QImage::fromData(exported(QStringLiteral("png")), "PNG");
  ASSERT_EQ(png.size(), QSize(3840, 2160));
  const ExportFit fit = _contentFit(archDrawnBounds(doc).inflate(40));
  const Placing onPng{fit.scale * 2, QPointF(fit.dx, fit.dy) * 2};
  const geom::Rect& b = box->rect;
  EXPECT_GT(inked(png, onPng.box(b.center(), b.width(), b.height())), 200)
      << "the box is drawn in the PNG";

  QString why;
  const QString svgText = QString::fromUtf8(exported(QStringLiteral("svg")));
  const QImage svg = QImage::fromData(outside_readers::rsvgPng(svgText, 2, &why), "PNG");
  ASSERT_FALSE(svg.isNull()) << why.toStdString();
  EXPECT_LE(std::max(svg.width(), svg.height()), 8000) << "the sheet is cut to what is drawn";
  const geom::Rect sheet = archDrawnBounds(doc).inflate(40);
  const Placing onSvg{2, QPointF(-sheet.left, -sheet.top) * 2};
  EXPECT_GT(inked(svg, onSvg.box(b.center(), b.width(), b.height())), 200)
      << "the box is drawn in the SVG";
}

// ---- the DXF -------------------------------------------------------------------------------------

// The showcase's DXF as ezdxf reads it: every TEXT's box as ezdxf lays it out (its fonts as the
// system resolves them) against the lines of the file, its colour, and the letters of the symbols.
TEST_F(ExportLegibility, DxfLabelsLieBesideTheirLinesFitTheirShapesAndKeepTheirColours) {
  open(1920, AppMode::architecture);
  controller.loadArchDoc(arch_export_docs::fixture("showcase.arch.json"), QString());
  const QByteArray dxf = exported(QStringLiteral("dxf"));
  ASSERT_FALSE(dxf.isEmpty());
  static const char* kScript = R"PY(
import io, json, sys
from ezdxf import recover, bbox
from ezdxf.colors import aci2rgb
raw = sys.stdin.buffer.read()
doc, _ = recover.read(io.BytesIO(raw))
msp = doc.modelspace()
segments, texts, colours = [], [], []
for e in msp:
    t = e.dxftype()
    if t == 'POLYLINE':
        pts = [(v.dxf.location.x, v.dxf.location.y) for v in e.vertices]
        if e.is_closed: pts.append(pts[0])
        segments += [pts[i:i + 2] for i in range(len(pts) - 1)]
        if e.dxf.hasattr('color'): colours.append([e.dxf.color, list(aci2rgb(e.dxf.color))])
    elif t == 'LINE':
        segments.append([(e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)])
    elif t == 'TEXT':
        box = bbox.extents([e])
        texts.append({'text': e.dxf.text, 'colour': e.dxf.get('color', 256),
                      'box': [box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y]})
json.dump({'segments': segments, 'texts': texts, 'colours': colours}, sys.stdout)
)PY";
  const outside_readers::Run run = outside_readers::run(
      outside_readers::systemPython(), {QStringLiteral("-c"), QString::fromUtf8(kScript)}, dxf);
  ASSERT_TRUE(run.ran && run.exitCode == 0) << run.err.toStdString();
  const QJsonObject read = QJsonDocument::fromJson(run.out).object();

  // A segment meets a box (shrunk by a little for the readers' rounding) when it passes inside.
  const auto meets = [](const QJsonArray& seg, const QRectF& box) {
    const QPointF a(seg[0].toArray()[0].toDouble(), seg[0].toArray()[1].toDouble());
    const QPointF b(seg[1].toArray()[0].toDouble(), seg[1].toArray()[1].toDouble());
    for (int i = 0; i <= 64; ++i) {
      if (box.contains(a + (b - a) * (i / 64.0))) return true;
    }
    return false;
  };
  QStringList struck, letters, foreground;
  for (const QJsonValue& v : read.value("texts").toArray()) {
    const QJsonObject t = v.toObject();
    const QJsonArray b = t.value("box").toArray();
    const QRectF box = QRectF(QPointF(b[0].toDouble(), b[1].toDouble()),
                              QPointF(b[2].toDouble(), b[3].toDouble()))
                           .adjusted(0.6, 0.6, -0.6, -0.6);
    const QString text = t.value("text").toString();
    if (text.size() <= 2 && text == text.toUpper()) letters << text;
    if (t.value("colour").toInt() == 7) foreground << text;
    for (const QJsonValue& seg : read.value("segments").toArray()) {
      if (meets(seg.toArray(), box)) {
        struck << text;
        break;
      }
    }
  }
  EXPECT_TRUE(struck.isEmpty()) << "texts crossed by a line: " << struck.join(", ").toStdString();
  for (const char* letter : {"QF", "KM", "HL", "M", "R", "FU", "SB", "FR", "KA"})
    EXPECT_TRUE(letters.contains(QLatin1StringView(letter))) << letter;
  // Labels in the colour CAD programs draw text in on any background, not in their layer's cyan.
  for (const char* label : {"Web-01", "异步消息", "读写", "认证中心", "数据流"})
    EXPECT_TRUE(foreground.contains(QString::fromUtf8(label))) << label;

  // The warning triangle's red and the queue's orange reach the entities, near their own colours.
  const auto near = [&](quint32 rgb) {
    for (const QJsonValue& v : read.value("colours").toArray()) {
      const QJsonArray c = v.toArray()[1].toArray();
      const double d = std::hypot(std::hypot(c[0].toInt() - channel(rgb, 16),
                                             c[1].toInt() - channel(rgb, 8)),
                                  c[2].toInt() - channel(rgb, 0));
      // R12's 255 colours lie up to some 70 apart around these; the layer's cyan is 300 away.
      if (d < 90) return true;
    }
    return false;
  };
  EXPECT_TRUE(near(0xFFEF4444)) << "the red outline";
  EXPECT_TRUE(near(0xFFF59E0B)) << "the orange outline";
}

// The README's recipe for LibreCAD, followed as written: a Chinese font converted into the file
// it names, that file's folder set as LibreCAD's font path. LibreCAD then draws the labels in
// it, not as diamonds: far more of their glyphs' strokes than without the font.
TEST_F(ExportLegibility, LibreCadDrawsTheLabelsInTheFontTheReadmeNames) {
  for (const char* program : {"librecad", "pdftoppm"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
      GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
  }
  QFile readme(QStringLiteral(VELQUOR_FIXTURES_DIR "/../../README.md"));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  const QRegularExpressionMatch named =
      QRegularExpression(QStringLiteral("into a file named\\s+`([^`]+\\.lff)`"))
          .match(QString::fromUtf8(readme.readAll()));
  ASSERT_TRUE(named.hasMatch()) << "the README names the font file";

  open(1920, AppMode::architecture);
  ArchDoc doc;
  ArchShape box = arch_export_docs::shape(QStringLiteral("S1"), ArchShapeType::rect,
                                          geom::Rect::fromLTWH(0, 0, 400, 120));
  box.text = QStringLiteral("订单服务中心");
  doc.shapes = {box};
  controller.loadArchDoc(doc, QString());
  const QByteArray dxf = exported(QStringLiteral("dxf"));
  ASSERT_FALSE(dxf.isEmpty());

  const QDir work(out.path());
  work.mkpath(QStringLiteral("fonts"));
  work.mkpath(QStringLiteral("home/.config/LibreCAD"));
  QFile drawing(work.filePath(QStringLiteral("drawing.dxf")));
  ASSERT_TRUE(drawing.open(QIODevice::WriteOnly));
  drawing.write(dxf);
  drawing.close();
  // The glyphs of the label, outlines flattened into polylines, into the file the README names.
  static const char* kConvert = R"PY(
import subprocess, sys
from fontTools.ttLib import TTFont
from fontTools.pens.basePen import BasePen
out, text = sys.argv[1], sys.argv[2]
path, _, index = subprocess.run(['fc-match', '-f', '%{file}|%{index}', 'Noto Sans CJK SC:lang=zh-cn'],
                                capture_output=True, text=True).stdout.partition('|')
font = TTFont(path, fontNumber=int(index or 0), lazy=True)
cmap, glyphs = font.getBestCmap(), font.getGlyphSet()
k = 9.0 / (font['OS/2'].sCapHeight or 0.7 * font['head'].unitsPerEm)
class Pen(BasePen):
    def __init__(self, gs):
        super().__init__(gs); self.lines, self.cur = [], []
    def _moveTo(self, p): self.cur = [p]
    def _lineTo(self, p): self.cur.append(p)
    def _curveToOne(self, a, b, c):
        p = self.cur[-1]
        for i in range(1, 9):
            t = i / 8; u = 1 - t
            self.cur.append(tuple(u**3 * p[j] + 3 * u * u * t * a[j] + 3 * u * t * t * b[j] + t**3 * c[j] for j in (0, 1)))
    def _qCurveToOne(self, a, b):
        p = self.cur[-1]
        for i in range(1, 7):
            t = i / 6; u = 1 - t
            self.cur.append(tuple(u * u * p[j] + 2 * u * t * a[j] + t * t * b[j] for j in (0, 1)))
    def _closePath(self):
        if self.cur: self.lines.append(self.cur + [self.cur[0]])
        self.cur = []
    _endPath = _closePath
with open(out, 'w', encoding='utf-8') as f:
    f.write('# Format:            LibreCAD Font 1\n# Encoding:          UTF-8\n# LetterSpacing:     1\n# WordSpacing:       6.75\n# LineSpacingFactor: 1\n\n')
    for ch in sorted(set(text)):
        if ord(ch) not in cmap: continue
        pen = Pen(glyphs); glyphs[cmap[ord(ch)]].draw(pen)
        f.write('[%04x] %s\n' % (ord(ch), ch))
        for line in pen.lines: f.write(';'.join('%.3f,%.3f' % (x * k, y * k) for x, y in line) + '\n')
        f.write('\n')
)PY";
  const outside_readers::Run converted = outside_readers::run(
      outside_readers::systemPython(),
      {QStringLiteral("-c"), QString::fromUtf8(kConvert),
       work.filePath(QStringLiteral("fonts/") + named.captured(1)), box.text},
      {});
  ASSERT_TRUE(converted.ran && converted.exitCode == 0) << converted.err.toStdString();

  // The ink LibreCAD prints for the drawing, with its font path set as the README says or not.
  const auto ink = [&](bool withFonts) -> qint64 {
    QFile conf(work.filePath(QStringLiteral("home/.config/LibreCAD/LibreCAD.conf")));
    EXPECT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (withFonts) conf.write("[Paths]\nFonts=" + work.filePath(QStringLiteral("fonts")).toUtf8() + "\n");
    conf.close();
    QProcess lc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), work.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    lc.setProcessEnvironment(env);
    const QString pdf = work.filePath(QStringLiteral("drawing.pdf"));
    QFile::remove(pdf);
    lc.start(QStringLiteral("librecad"), {QStringLiteral("dxf2pdf"), QStringLiteral("-a"),
                                          QStringLiteral("-o"), pdf, drawing.fileName()});
    if (!lc.waitForFinished(60000)) {
      lc.kill();
      lc.waitForFinished();
      return -1;
    }
    const outside_readers::Run raster = outside_readers::run(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
         pdf},
        {});
    const QImage page = QImage::fromData(raster.out, "PNG");
    if (page.isNull()) return -1;
    qint64 n = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (qGray(page.pixel(x, y)) < 200) ++n;
    return n;
  };
  const qint64 diamonds = ink(false);
  const qint64 glyphs = ink(true);
  ASSERT_GT(diamonds, 0) << "LibreCAD printed the drawing";
  // The box's outline is in both; the label's glyphs add far more ink than its diamonds.
  EXPECT_GT(glyphs, diamonds * 3 / 2) << "with the font " << glyphs << ", without " << diamonds;
}

}  // namespace

// The export page: where each view's chart lands on it (the fit and its SVG form), the white
// palette taken from either theme, and the legend line.
#include "export/export_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "arch/arch_models.h"
#include "layout/bar_layout.h"
#include "layout/circular_layout.h"
#include "layout/flow_layout.h"
#include "layout_docs.h"

namespace {

using layout_docs::act;
using layout_docs::doc;

// No actions and no empty lanes kept: nothing for the bar view to draw.
Project withoutLanes() {
  Project p = doc({});
  p.keepEmptyLanes = false;
  return p;
}

// Each fit takes the smaller of the width and height ratios against a target 1824 by 888, then
// offsets by the target's centre (960, 572) minus the scaled content centre.
TEST(ExportFit, TheEmptyBarAndFlowPagesReadAsDocumented) {
  const Project p = withoutLanes();
  ASSERT_TRUE(p.renderLanes().isEmpty());
  EXPECT_EQ(exportContentRect(p, ViewMode::bar), geom::Rect::fromLTRB(12, 78, 1984, 246));
  const ExportFit bar = computeExportFit(p, ViewMode::bar);
  // The bar content is 1972 by 168, so the width decides: 1824 / 1972 = 0.92495, against 888 / 168
  // = 5.29 for the height. Its centre (998, 162) gives dx = 960 - 998 * 0.92495 = 36.90 and dy =
  // 572 - 162 * 0.92495 = 422.16.
  EXPECT_NEAR(bar.scale, 0.92495, 1e-5);
  EXPECT_NEAR(bar.dx, 36.90, 0.005);
  EXPECT_NEAR(bar.dy, 422.16, 0.005);
  EXPECT_EQ(bar.svgTransform(), "translate(36.9 422.2) scale(0.9249)");

  EXPECT_EQ(exportContentRect(p, ViewMode::flow), geom::Rect::fromLTWH(0, 0, 800, 600));
  const ExportFit flow = computeExportFit(p, ViewMode::flow);
  // Here the height decides: 888 / 600 = 1.48 is below 1824 / 800 = 2.28. The centre (400, 300)
  // gives 960 - 592 = 368 and 572 - 444 = 128.
  EXPECT_EQ(flow, (ExportFit{1.48, 368, 128}));
  EXPECT_EQ(flow.svgTransform(), "translate(368.0 128.0) scale(1.4800)");
}

TEST(ExportFit, ScaleStaysWithinItsBoundsAndTheContentStaysCentred) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Before clamping, the ratios are 888 / 409 = 2.17 for the square and 1824 / 20000 = 0.09 for
  // the very large content; 888 / 1110 and 1824 / 2280 both give 0.8 unclamped.
  struct Case {
    const char* what;
    geom::Rect content;
    double scale;
  } cases[] = {
      {"a content square 409 wide is enlarged no further than 1.6",
       geom::Rect::fromLTWH(700, 300, 409, 409), 1.6},
      {"very large content shrinks no further than 0.2", geom::Rect::fromLTWH(-50, 20, 20000, 9000),
       0.2},
      {"in between the height decides", geom::Rect::fromLTWH(0, 0, 1000, 1110), 0.8},
      {"or the width", geom::Rect::fromLTWH(10, 10, 2280, 100), 0.8},
      {"1 wide is no content", geom::Rect::fromLTWH(5, 5, 1, 300), 1},
      {"nor 1 high", geom::Rect::fromLTWH(5, 5, 300, 1), 1},
      {"nor a negative size", geom::Rect::fromLTRB(300, 5, 5, 300), 1},
      {"nor a size that is no number", geom::Rect::fromLTWH(0, 0, nan, 300), 1},
  };
  for (const Case& c : cases) {
    const ExportFit fit = fitContent(c.content);
    EXPECT_DOUBLE_EQ(fit.scale, c.scale) << c.what;
    const double w = c.content.width(), h = c.content.height();
    // Negating the whole condition also catches NaN, which fails every ordered comparison; testing
    // w <= 1 || h <= 1 instead would let it through to the centre checks.
    if (!(w > 1 && h > 1)) {
      EXPECT_EQ(fit, ExportFit{}) << c.what;
      continue;
    }
    // The content's centre lands on the target's centre, (960, 572), overflowing or not.
    const geom::Point centre = c.content.center();
    EXPECT_NEAR(centre.x * fit.scale + fit.dx, 960, 1e-9) << c.what;
    EXPECT_NEAR(centre.y * fit.scale + fit.dy, 572, 1e-9) << c.what;
  }
  // At the lower bound the content is still 20000 * 0.2 = 4000 wide, so centred on 960 its left
  // edge lands at -1040, well left of the target's 48.
  const ExportFit huge = fitContent(geom::Rect::fromLTWH(-50, 20, 20000, 9000));
  EXPECT_LT(-50 * huge.scale + huge.dx, exportpage::kTarget.left);  // it runs past the target
}

TEST(ExportFit, ContentOfEachViewComesFromItsLayoutAtFullHd) {
  const Project p = doc({act("A", 0, 90, 0), act("B", 100, 60, 3, 1)}, {{3, 2}});
  const geom::Size page{1920, 1080};

  const BarLayout bar(p, page);
  EXPECT_EQ(exportContentRect(p, ViewMode::bar),
            geom::Rect::fromLTRB(12, 78, 1984, bar.plotBottom() + 8));

  const CircularLayout circular(p, page);
  // Half the side of the square: half a ring width beyond rMax, then 38 and 100 more.
  const double a = circular.rMax() + circular.ringWidth() / 2 + 38 + 100;
  const geom::Rect square = exportContentRect(p, ViewMode::circular);
  EXPECT_EQ(square.center(), circular.center());
  EXPECT_DOUBLE_EQ(square.width(), 2 * a);
  EXPECT_DOUBLE_EQ(square.height(), 2 * a);

  EXPECT_EQ(exportContentRect(p, ViewMode::flow), FlowLayout(p).bounds());
  for (ViewMode mode : {ViewMode::bar, ViewMode::circular, ViewMode::flow}) {
    // The fit is the view's content rect passed through fitContent and nothing else, so the bounds
    // and centring tested above hold for these views too.
    EXPECT_EQ(computeExportFit(p, mode), fitContent(exportContentRect(p, mode)));
  }
}

// The architecture page fits the content bounds grown by 40, and shrinks down to 0.1.
TEST(ExportFit, TheArchitecturePageShrinksFurtherThanTheTimingCharts) {
  const ArchDoc empty;
  // The sheet is 1189 by 841, or 1269 by 921 once grown by 40 on each side. The height decides,
  // since the width would allow 1824 / 1269 = 1.44.
  const ExportFit sheet = _contentFit(empty.contentBounds().inflate(40));
  EXPECT_NEAR(sheet.scale, 888.0 / 921, 1e-12);
  EXPECT_EQ(QString::number(sheet.scale, 'f', 3), QStringLiteral("0.964"));
  // Centred across, the grown sheet's top on the target's.
  EXPECT_NEAR(sheet.dx, 48 + (1824 - 1269 * sheet.scale) / 2 + 40 * sheet.scale, 1e-9);
  // The grown sheet starts at -40, and its scaled height is exactly the target's 888, so centring
  // leaves no slack above it.
  EXPECT_NEAR(sheet.dy, 128 + 40 * sheet.scale, 1e-9);

  // 20 by 10 grows to 100 by 90, whose ratio of 9.87 is capped at 1.6. The 20000 wide case would
  // need 0.09 and is held at 0.1, while 1824 / 9120 = 0.2 needs no clamping.
  struct Case {
    geom::Rect content;
    double scale;
  } cases[] = {
      {geom::Rect::fromLTWH(0, 0, 20, 10).inflate(40), 1.6},  // enlarged no further
      {geom::Rect::fromLTWH(0, 0, 20000, 300), 0.1},          // the timing fit stops at 0.2
      {geom::Rect::fromLTWH(0, 0, 9120, 300), 0.2},
      {geom::Rect::fromLTWH(5, 5, 1, 400), 1},  // too thin: the identity
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(_contentFit(c.content).scale, c.scale);
  EXPECT_EQ(_contentFit(geom::Rect::fromLTWH(5, 5, 400, 1)), ExportFit{});
}

TEST(ExportTokens, ThePageIsWhiteAndTheRestComesFromTheLightSet) {
  const Tokens light = exportTokens(lightTokens);
  for (const quint32 white : {light.background, light.surfaceLow, light.canvas, light.panel,
                              light.card, light.dialog, light.onBadge, light.dial, light.note}) {
    EXPECT_EQ(white, 0xFFFFFFFFu);
  }
  EXPECT_EQ(light.shadowAlpha, 0.1);
  EXPECT_EQ(light.brightness, Brightness::light);
  // Every other field is the given set's.
  Tokens expected = lightTokens;
  expected.background = expected.surfaceLow = expected.canvas = expected.panel = expected.card =
      expected.dialog = expected.onBadge = expected.dial = expected.note = 0xFFFFFFFF;
  expected.shadowAlpha = 0.1;
  EXPECT_EQ(light, expected);

  // A light set of its own keeps its colours.
  Tokens custom = lightTokens;
  custom.text = 0xFF123456;
  custom.critical = 0xFFFF00FF;
  EXPECT_EQ(exportTokens(custom).text, 0xFF123456u);
  EXPECT_EQ(exportTokens(custom).critical, 0xFFFF00FFu);

  // The dark set's texts are near white: on the white page they take the light set's colours.
  const Tokens dark = exportTokens(darkTokens);
  // A dark set is replaced as a whole, brightness included, so none of its own colours show in the
  // result.
  EXPECT_EQ(dark, light);
  EXPECT_EQ(dark.text, lightTokens.text);
  EXPECT_EQ(dark.laneEven, lightTokens.laneEven);
}

TEST(ExportLegend, NamesTheChartAndItsCycleInTheDocumentsUnit) {
  Project p = doc({});
  p.name = QStringLiteral("装配线");
  p.cycle.durationMs = 1500;
  p.units.timeUnit = TimeUnit::s;
  // With precision -1 the unit sets the decimals: three for seconds, so 1500 ms reads 1.500 s, and
  // none for milliseconds.
  p.units.precision = -1;
  EXPECT_EQ(exportLegend(p), QStringLiteral("时序图设计 · 装配线 · 循环 1.500 s = 360°"));
  p.cycle.durationMs = 2000;
  p.units.timeUnit = TimeUnit::ms;
  EXPECT_EQ(exportLegend(p), QStringLiteral("时序图设计 · 装配线 · 循环 2000 ms = 360°"));
}

TEST(ExportPage, TitlesAndSubtitlesByView) {
  EXPECT_EQ(exportpage::title(ViewMode::bar), QStringLiteral("条形时序视图"));
  EXPECT_EQ(exportpage::title(ViewMode::circular), QStringLiteral("圆周时序视图"));
  EXPECT_EQ(exportpage::title(ViewMode::flow), QStringLiteral("流程图视图"));
  // The key explains the dependency line styles and is shared by the bar and circular pages; the
  // flow page goes without a subtitle.
  const QString key = QStringLiteral("（绿色实线 FS 严格顺序 / 琥珀虚线 SS 并行重叠）");
  EXPECT_EQ(exportpage::subtitle(ViewMode::bar), key);
  EXPECT_EQ(exportpage::subtitle(ViewMode::circular), key);
  EXPECT_TRUE(exportpage::subtitle(ViewMode::flow).isEmpty());
}

}  // namespace

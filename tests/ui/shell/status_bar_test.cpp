// The workspace's status bars: the items of the timing chart in its three views and of the
// architecture diagram with its tools and flags, the unsaved mark, and how they are drawn.
#include "ui/shell/status_bar.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QTemporaryDir>

#include "shell_fixture.h"
#include "state/app_controller.h"
#include "ui/kit/theme.h"
#include "ui/shell/shell_widgets.h"

namespace {

// Start and duration are the same for every action, so the sample's actions differ just in id,
// lane and dependencies.
Action action(const QString& id, qint64 layer, QList<Dependency> deps = {}) {
  Action a;
  a.id = id;
  a.startAngle = 10;
  a.durationAngle = 40;
  a.layer = layer;
  a.deps = deps;
  return a;
}

// Three actions on lanes 0, 2 and 2 with three dependencies, two stations, a cycle of 2400 ms
// shown in seconds with automatic precision.
Project sample(bool keepEmptyLanes) {
  Project p;
  p.cycle.durationMs = 2400;
  p.units.timeUnit = TimeUnit::s;
  p.units.precision = -1;
  p.stations = {Station{"ST1", "工位 1", 0, 0xFF4CC9F0}, Station{"ST2", "工位 2", 1, 0xFFFFD166}};
  const Dependency ab{"A1", "A2", DepType::fs, 0, 0};
  const Dependency ac{"A1", "A3", DepType::ss, 5, 0};
  const Dependency bc{"A2", "A3", DepType::fs, 0, 0};
  // Dependencies sit on the action they lead to: A2 carries one and A3 two, so the total over the
  // three actions is 0 + 1 + 2 = 3.
  p.actions = {action("A1", 0), action("A2", 2, {ab}), action("A3", 2, {ac, bc})};
  p.keepEmptyLanes = keepEmptyLanes;
  return p;
}

// The whole list is compared, so the order is checked along with the wording. Just the fifth and
// sixth items vary with the view; one degree is 2400 / 360 = 6.67 ms, shown as 6.7.
TEST(TimingStatusItems, EachViewShowsItsOwnLaneItems) {
  const struct {
    ViewMode view;
    bool keepEmptyLanes;
    QString fifth;
    QString sixth;
  } cases[] = {
      {ViewMode::bar, true, "工位 2", "时间轴 0–2.400 s"},
      // Shown lanes (with the empty lane 1 kept) against distinct lanes in use.
      {ViewMode::circular, true, "轨道 L1–L3", "同心圆 2"},
      {ViewMode::circular, false, "轨道 L1–L2", "同心圆 2"},
      {ViewMode::flow, true, "工位 2", "泳道 L1–L3（流程节点 3）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.view));
    AppController controller;
    Project p = sample(c.keepEmptyLanes);
    p.viewState.mode = c.view;
    controller.loadProject(p);
    // Set after loading, so the last item is this text whatever loading left as the status.
    controller.setStatus("已载入样例");
    EXPECT_EQ(ui::timingStatusItems(controller),
              (QStringList{"循环周期 2.400 s", "相位 360° = 100%", "动作 3", "依赖 3", c.fifth,
                           c.sixth, "单位 s / °", "1° = 6.7 ms", "已载入样例"}));
    EXPECT_EQ(ui::depCount(controller), 3);
  }
}

// Automatic precision gives no decimals for 3600 ms and four for 720000 / 60000 = 12 min. The time
// of one degree picks its own unit: 3600 / 360 is 10.0 ms, while 720000 / 360 = 2000 ms reads
// 2.000 s although the chart is set to minutes.
TEST(TimingStatusItems, UnitsAndTheTimeOfOneDegree) {
  const struct {
    TimeUnit unit;
    PhaseUnit phase;
    double cycle;
    QString first, seventh, eighth;
  } cases[] = {
      {TimeUnit::ms, PhaseUnit::percent, 3600, "循环周期 3600 ms", "单位 ms / %", "1° = 10.0 ms"},
      {TimeUnit::min, PhaseUnit::deg, 720000, "循环周期 12.0000 min", "单位 min / °",
       "1° = 2.000 s"},
  };
  for (const auto& c : cases) {
    AppController controller;
    Project p = sample(true);
    p.units.timeUnit = c.unit;
    p.units.phaseUnit = c.phase;
    p.cycle.durationMs = c.cycle;
    controller.loadProject(p);
    const QStringList items = ui::timingStatusItems(controller);
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[0], c.first);
    EXPECT_EQ(items[6], c.seventh);
    EXPECT_EQ(items[7], c.eighth);
  }
}

TEST(ArchStatusItems, ToolsFlagsZoomAndTheActiveLayer) {
  AppController c;
  c.setAppMode(AppMode::architecture);
  ArchDoc doc;
  doc.layers.clear();  // a document without layers names the default one
  // Exact in binary, so the item rounds 62.5 up to 63%.
  doc.zoom = 0.625;
  doc.strokes = {ArchStroke{}, ArchStroke{}};
  c.loadArchDoc(doc, "/tmp/x.arch.json");
  c.setStatus("就绪");
  EXPECT_EQ(ui::statusItems(c), (QStringList{"架构图模式", "元件 0", "连线 0", "墨迹 2",
                                             "图层 默认图层", "工具 选择", "缩放 63%", "就绪"}));

  // The steps build on one another in a single controller: the second keeps the pen chosen by the
  // first and just turns automatic recognition off, so the order of the rows matters.
  const struct {
    std::function<void(AppController&)> change;
    QString tool;
  } tools[] = {
      {[](AppController& a) { a.setArchTool(ArchTool::pen); }, "工具 手绘识别"},
      {[](AppController& a) { a.setArchAutoRecognize(false); }, "工具 手绘（待确认）"},
      {[](AppController& a) { a.setArchTool(ArchTool::connect); }, "工具 连线"},
      {[](AppController& a) { a.setArchTool(ArchTool::eraser); }, "工具 橡皮"},
  };
  for (const auto& t : tools) {
    t.change(c);
    EXPECT_EQ(ui::archStatusItems(c)[5], t.tool);
  }

  c.setArchOrtho(true);
  c.setArchPolar(true);
  c.setArchPolarDeg(22.6);
  const QStringList items = ui::archStatusItems(c);
  // The two flags add their items between tool and zoom, taking the list from eight to ten and the
  // zoom from index 6 to 8. The angle 22.6 is rounded to 23.
  ASSERT_EQ(items.size(), 10);
  EXPECT_EQ(items[6], "正交 开");
  EXPECT_EQ(items[7], "极轴 23°");
  EXPECT_EQ(items[8], "缩放 63%");
  EXPECT_EQ(items[9], c.status());
}

// The colour nearest to `target` among the pixels of a band of the image, as a distance.
int nearest(const QImage& image, QRect band, QColor target) {
  // The distance is the sum of the three channel differences, 0 to 765: (10, 20, 30) against (20,
  // 20, 10) gives 30. The start value lies above that range and comes back unchanged for an empty
  // band.
  int best = 1 << 30;
  for (int y = band.top(); y <= band.bottom(); ++y)
    for (int x = band.left(); x <= band.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int d = std::abs(c.red() - target.red()) + std::abs(c.green() - target.green()) +
                    std::abs(c.blue() - target.blue());
      best = std::min(best, d);
    }
  return best;
}

class StatusBarDrawing : public ShellTest {};

TEST_F(StatusBarDrawing, TheUnsavedMarkComesAndGoesAndTheStatusTextIsInTheSuccessColour) {
  Storage::instance().init();
  AppController controller;
  controller.newProject();
  ui::StatusBar bar(controller);
  bar.resize(1600, ui::StatusBar::kHeight);
  bar.show();
  QCoreApplication::processEvents();

  auto drawn = recordPaint(bar);
  EXPECT_TRUE(bar.showsUnsaved());
  EXPECT_TRUE(drawn->drew("● 未保存"));
  EXPECT_TRUE(drawn->drew("F1 帮助 · Ctrl+Z 撤销 · Ctrl+S 保存"));
  for (const QString& item : bar.items()) EXPECT_TRUE(drawn->drew(item)) << item.toStdString();

  controller.saveAs(path("a.seq.json"));
  bar.refresh();
  drawn = recordPaint(bar);
  EXPECT_FALSE(bar.showsUnsaved());
  EXPECT_FALSE(drawn->drew("未保存"));
  EXPECT_TRUE(drawn->drew("F1 帮助"));

  // Where the first item and the last (the status text) lie: 16 px in, 22 px between items.
  const QImage image = bar.grab().toImage();
  const QFontMetricsF m(ui::shellFont(11));
  double x = 16;
  // Stops before the last item, so x ends at that item's left edge: with two items, the first 100
  // px wide, 16 + 100 + 22 = 138.
  for (qsizetype i = 0; i + 1 < bar.items().size(); ++i)
    x += m.horizontalAdvance(bar.items()[i]) + 22;
  // Font metrics are in logical pixels and the bands in image pixels, so the two agree at a device
  // pixel ratio of 1.
  const QRect first(16, 8, static_cast<int>(m.horizontalAdvance(bar.items()[0])), 16);
  const QRect last(static_cast<int>(x), 8,
                   static_cast<int>(m.horizontalAdvance(bar.items().last())), 16);
  const Tokens& t = tok();
  // Smoothed glyph edges blend with the background, hence a limit instead of equality. The first
  // item must miss the success colour, which shows that the match comes from the status text and
  // not from the whole strip.
  EXPECT_LT(nearest(image, last, toQColor(t.success)), 60);
  EXPECT_GT(nearest(image, first, toQColor(t.success)), 60);
  EXPECT_LT(nearest(image, first, toQColor(t.textMuted)), 60);
  // The strip itself: the toolbar colour under a strong top line.
  EXPECT_EQ(image.pixelColor(800, 30), toQColor(t.toolbar));
  EXPECT_EQ(image.pixelColor(800, 0), toQColor(t.borderStrong));
}

}  // namespace

// How the three views name a dependency's type: the bar and flowchart chips and the circular
// label, with the lag shown for SS alone, in whole degrees.
#include <gtest/gtest.h>

#include <functional>

#include "core/layout_docs.h"
#include "paint_probe.h"
#include "render/bar_painter.h"
#include "render/circular_painter.h"
#include "render/flow_painter.h"

namespace {

using layout_docs::act;
using layout_docs::doc;
using namespace paint_probe;

// Each dependency type goes through all three painters as the second action's link in a two-action
// project. This helper runs one paint call against a recording device instead of an image and
// returns the strings it drew, so the test compares whole texts and not pixels.
QStringList textsOf(const std::function<void(QPainter&)>& paint) {
  RecordingDevice device;
  record(device, paint);
  return device.strings();
}

TEST(DependencyText, EveryViewShowsTheTypeAndOnlySsShowsItsLag) {
  struct Case {
    DepType type;
    double lag;
    const char* text;
  };
  // 12.6 is expected as 13 and 0.5 as 1, so a half rounds up, and a negative lag keeps its minus
  // after the fixed plus. The other types carry nonzero lags too, so a lag leaking into their text
  // would show.
  const Case cases[] = {
      {DepType::ss, 12.6, "SS+13°"}, {DepType::ss, -10, "SS+-10°"}, {DepType::ss, 0.5, "SS+1°"},
      {DepType::fs, 30, "FS"},       {DepType::ff, 7, "FF"},        {DepType::sf, -4, "SF"},
  };
  const Tokens& t = darkTokens;
  const IdSet none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Project p = doc({act("A1", 10, 40, 0),
                           act("A2", 100, 40, 1, -1, {Dependency{"A1", "A2", c.type, c.lag, 0}})});
    const QString text = QString::fromUtf8(c.text);
    // The list's contains matches entire strings, so a chip reading "FF+7°" would not pass for
    // "FF".
    EXPECT_TRUE(textsOf([&](QPainter& painter) {
                  BarPainter(p, t, none, none, none).paint(painter, {1920, 1080});
                }).contains(text));
    EXPECT_TRUE(textsOf([&](QPainter& painter) {
                  FlowchartPainter(p, t, none, none, none).paint(painter);
                }).contains(text));
    EXPECT_TRUE(textsOf([&](QPainter& painter) {
                  CircularPainter(p, t, none, none, none).paint(painter, {1920, 1080});
                }).contains("A1→A2 " + text));
  }
}

}  // namespace

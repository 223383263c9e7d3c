// The canvas's gesture recogniser driven by tables of synthetic pointer events: what becomes a
// tap, a double tap, a secondary tap, a drag or a pinch, and in which order the canvas hears it.
#include "ui/timing/canvas_gestures.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>

namespace {

using ui::CanvasGestures;
using ui::PointerButton;

// Turns every callback into one line of text, so a case can compare the whole conversation, order
// included, with a list of strings. An extra, missing or swapped call shows up as a difference in
// that list.
class RecordingSink : public ui::GestureSink {
 public:
  QStringList log;

  static QString pt(geom::Point p) { return QString("%1,%2").arg(p.x).arg(p.y); }
  void rawDown(geom::Point p) override { log << "down " + pt(p); }
  void tap(geom::Point p, ui::GestureMods m) override {
    // A tap is the one callback whose modifiers are written out. The presses and releases below
    // pass default modifiers, so no expected line carries the suffix.
    log << "tap " + pt(p) + (m.ctrl ? " ctrl" : "");
  }
  void doubleTap(geom::Point p, ui::GestureMods) override { log << "double " + pt(p); }
  void secondaryTap(geom::Point p) override { log << "secondary " + pt(p); }
  void scaleStart(geom::Point f, int n) override {
    log << QString("start %1 n%2").arg(pt(f)).arg(n);
  }
  void scaleUpdate(geom::Point f, geom::Offset d, double s, int n, ui::GestureMods) override {
    // The two points fill %1 and %2 in a single arg call, then the scale takes %3 and the pointer
    // count %4. The offset is the step since the previous update, not the total: moves to 30,10
    // and 35,12 log d20,0 and then d5,2.
    log << QString("update %1 d%2 s%3 n%4").arg(pt(f), pt(d)).arg(s).arg(n);
  }
  void scaleEnd() override { log << "end"; }
};

using Step = std::function<void(CanvasGestures&)>;
// Builds a step to be run later against a recogniser. The lambda captures by value because the
// arguments are gone by the time the loop calls it.
Step press(double x, double y, qint64 t = 0, PointerButton b = PointerButton::primary) {
  return [=](CanvasGestures& g) { g.press({x, y}, b, {}, t); };
}
Step move(double x, double y) {
  return [=](CanvasGestures& g) { g.move({x, y}, {}); };
}
Step release(double x, double y, qint64 t = 0, PointerButton b = PointerButton::primary) {
  return [=](CanvasGestures& g) { g.release({x, y}, b, {}, t); };
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  QStringList expected;
};

TEST(CanvasGestures, EventsBecomeTheRightGestures) {
  const PointerButton right = PointerButton::secondary;
  // The slop cases stray by about 3.6 and 4 units and stay taps, while a move of 20 starts a drag.
  // That drag starts at the press point, so its first offset holds the full 20. For double taps
  // the second press comes 200 after the first and counts, or 500 after and does not. A double tap
  // uses up both taps, which is why a third quick one logs a plain tap.
  const std::vector<Case> cases = {
      {"a press and release in place is a tap",
       {press(10, 10), release(10, 10)},
       {"down 10,10", "tap 10,10"}},
      {"a wobble within the slop is still a tap",
       {press(10, 10), move(13, 12), release(14, 10)},
       {"down 10,10", "tap 14,10"}},
      {"past the slop it is a drag from the press point, never a tap",
       {press(10, 10), move(30, 10), move(35, 12), release(35, 12)},
       {"down 10,10", "start 10,10 n1", "update 30,10 d20,0 s1 n1", "update 35,12 d5,2 s1 n1",
        "end"}},
      {"two quick close taps are a tap and a double tap",
       {press(10, 10, 0), release(10, 10, 50), press(12, 11, 200), release(12, 11, 250)},
       {"down 10,10", "tap 10,10", "down 12,11", "double 12,11"}},
      {"too slow for a double tap",
       {press(10, 10, 0), release(10, 10, 50), press(10, 10, 500), release(10, 10, 600)},
       {"down 10,10", "tap 10,10", "down 10,10", "tap 10,10"}},
      {"too far apart for a double tap",
       {press(10, 10, 0), release(10, 10, 50), press(60, 10, 100), release(60, 10, 150)},
       {"down 10,10", "tap 10,10", "down 60,10", "tap 60,10"}},
      {"a third quick tap starts over",
       {press(10, 10, 0), release(10, 10, 10), press(10, 10, 20), release(10, 10, 30),
        press(10, 10, 40), release(10, 10, 50)},
       {"down 10,10", "tap 10,10", "down 10,10", "double 10,10", "down 10,10", "tap 10,10"}},
      {"a tap after a drag is no double tap",
       {press(10, 10, 0), release(10, 10, 10), press(10, 10, 20), move(40, 10), release(40, 10, 30),
        press(40, 10, 40), release(40, 10, 50)},
       {"down 10,10", "tap 10,10", "down 10,10", "start 10,10 n1", "update 40,10 d30,0 s1 n1",
        "end", "down 40,10", "tap 40,10"}},
      {"a right click is a secondary tap at release",
       {press(5, 5, 0, right), release(6, 5, 10, right)},
       {"down 5,5", "secondary 6,5"}},
      {"a right press that wanders is nothing",
       {press(5, 5, 0, right), move(40, 5), release(40, 5, 10, right)},
       {"down 5,5"}},
      {"the other button's release does not end a press",
       {press(5, 5), release(5, 5, 0, right), release(5, 5)},
       {"down 5,5", "tap 5,5"}},
      {"a pinch joining a drag carries on the gesture and no tap follows",
       {press(10, 10), move(20, 10),
        [](CanvasGestures& g) {
          // Begins while the drag stands at 20,10. It logs neither a second start nor an update,
          // but moves the reference point to 50,50.
          g.pinchBegin({50, 50});
        },
        [](CanvasGestures& g) {
          // The offset is 52 − 50 = 2, measured from the pinch's own start. Measured from the
          // drag's last point it would be 32,40 and the canvas would jump.
          g.pinchUpdate({52, 50}, 2);
        },
        [](CanvasGestures& g) { g.pinchEnd(); }, release(20, 10)},
       {"down 10,10", "start 10,10 n1", "update 20,10 d10,0 s1 n1", "update 52,50 d2,0 s2 n2",
        "end"}},
      {"a pinch on its own starts with two pointers",
       {[](CanvasGestures& g) {
          // No begin came before this update, so it has to open the gesture itself. With no
          // earlier focus to measure from, the first offset is 0,0.
          g.pinchUpdate({5, 5}, 1.5);
        },
        [](CanvasGestures& g) { g.pinchEnd(); }},
       {"start 5,5 n2", "update 5,5 d0,0 s1.5 n2", "end"}},
      {"a cancelled drag ends without a tap",
       {press(10, 10), move(30, 10), [](CanvasGestures& g) { g.cancel(); }, release(30, 10)},
       {"down 10,10", "start 10,10 n1", "update 30,10 d20,0 s1 n1", "end"}},
  };
  for (const Case& c : cases) {
    // A new sink and recogniser for each case, so a tap left over from one row cannot pair with
    // the first tap of the next.
    RecordingSink sink;
    CanvasGestures gestures(sink, 400);
    for (const Step& step : c.steps) step(gestures);
    EXPECT_EQ(sink.log, c.expected) << c.name;
  }
}

}  // namespace

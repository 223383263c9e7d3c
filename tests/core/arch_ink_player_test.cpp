// The recognition player against a real controller on a hand-driven clock: live conversions,
// the batch run, and what a replaced document or a closed canvas leaves behind.
#include "state/arch_ink_player.h"

#include <gtest/gtest.h>

#include "pen_strokes.h"
#include "state/app_controller.h"
#include "support/manual_scheduler.h"

namespace {

// Each test starts from an empty, loaded architecture document and a player attached to it. Time
// moves only through clock.advance, so a test can stop between two frames.
class ArchInkPlayerTest : public ::testing::Test {
 protected:
  ArchInkPlayerTest() {
    c.loadArchDoc(ArchDoc{}, QStringLiteral("/d/plan.arch.json"));
    player = std::make_unique<ArchInkPlayer>(c);
    // A conversion leaves conversions() once it is committed, so its start has to be noted while
    // it runs. The connection belongs to this player: one made later in a test does not fill
    // started.
    QObject::connect(player.get(), &ArchInkPlayer::frame, [this] {
      for (const ArchConversion& conv : player->conversions()) {
        // The same conversion shows up in many frames. Without this check a later frame would
        // overwrite the start time.
        if (!started.contains(conv.shape.id)) started.insert(conv.shape.id, clock.now());
      }
    });
  }

  qint64 now() const { return clock.now().toMSecsSinceEpoch(); }
  const ArchDoc& arch() const { return c.project().arch; }
  QStringList shapeIds() const {
    QStringList ids;
    for (const ArchShape& s : arch().shapes) ids.append(s.id);
    return ids;
  }
  QStringList strokeIds() const {
    QStringList ids;
    for (const ArchStroke& s : arch().strokes) ids.append(s.id);
    return ids;
  }
  // Puts ink into the document through the controller, going round commitInk, so nothing is
  // recognised until a test gives the command. Each stroke is in the document before the next id
  // is chosen, which yields K1, K2, K3 in turn.
  void addInk(const ArchPoints& pts) {
    ArchStroke k;
    k.id = archNewId(QStringLiteral("K"), arch().allIds());
    k.pts = pts;
    c.addArchStroke(k);
  }
  // Four strokes that are each a shape by themselves.
  void addFourShapesOfInk() {
    // The order matters: a full run turns K1 to K4 into S1 to S4, and a run cut short leaves the
    // later ones as ink.
    addInk(pen::box(100, 100, 200, 160));
    addInk(pen::ellipse({400, 140}, 60, 40));
    addInk(pen::box(600, 100, 700, 180));
    addInk(pen::along({{100, 400}, {400, 400}}));
  }

  // Declared before the controller, which takes its address, and the controller before the player,
  // which is built on it. Destruction runs the other way, so the player goes first.
  ManualScheduler clock;
  AppController c{&clock};
  std::unique_ptr<ArchInkPlayer> player;
  // When each conversion was first seen running, by shape id.
  QMap<QString, QDateTime> started;
};

// A scribble that reads as nothing.
ArchPoints scribble() {
  return pen::along({{100, 100}, {160, 130}, {105, 140}, {170, 90}, {120, 170}, {175, 150}});
}

}  // namespace

TEST_F(ArchInkPlayerTest, ARecognisedStrokeIsCommittedAsOneUndoStepOnceItsAnimationHasRun) {
  const qsizetype steps = c.undoStack().size();
  player->commitInk(pen::box(100, 100, 200, 160));
  ASSERT_EQ(player->conversions().size(), 1);
  EXPECT_TRUE(arch().shapes.isEmpty());  // animating: not in the document yet

  // 272 is 17 frames of 16 ms. The next frame falls at 288, the first one past 280, and that is
  // where the shape is committed.
  clock.advance(272);  // the last frame before 280 ms
  EXPECT_TRUE(arch().shapes.isEmpty());
  clock.advance(16);
  EXPECT_EQ(shapeIds(), QStringList{"S1"});
  EXPECT_EQ(arch().shapes[0].layerId, "L0");
  EXPECT_EQ(c.status(), QStringLiteral("识别为矩形"));
  EXPECT_EQ(c.undoStack().size(), steps + 1);
  EXPECT_TRUE(player->conversions().isEmpty());
  // The frame ticker runs only while something is animated.
  EXPECT_TRUE(clock.live().empty());

  c.undo();
  EXPECT_TRUE(arch().shapes.isEmpty());
  EXPECT_TRUE(arch().strokes.isEmpty());  // the ink of a live conversion never entered
}

TEST_F(ArchInkPlayerTest, UnrecognisedInkIsKeptAsItsOwnStepAndManualModeCountsTheStrokes) {
  player->commitInk(scribble());
  EXPECT_EQ(strokeIds(), QStringList{"K1"});
  EXPECT_EQ(c.status(), QStringLiteral("手绘墨迹（未识别）"));
  EXPECT_EQ(player->memory().pendingInkId, "K1");
  EXPECT_TRUE(player->conversions().isEmpty());

  // From here even clean boxes stay ink. The count in the status includes the scribble kept
  // earlier: K1, K2 and K3 make 3.
  c.setArchAutoRecognize(false);
  player->commitInk(pen::box(300, 100, 400, 160));
  player->commitInk(pen::box(500, 100, 600, 160));
  EXPECT_EQ(strokeIds(), (QStringList{"K1", "K2", "K3"}));
  EXPECT_EQ(c.status(), QStringLiteral("墨迹已保留（3 笔待识别）· 点顶部「识别」确认"));
  EXPECT_EQ(c.undoStack().size(), 3);
}

TEST_F(ArchInkPlayerTest, ABatchRunConvertsFourStrokes230MillisecondsApartAsOneUndoStep) {
  addFourShapesOfInk();
  // Taken after the ink is added, so that only the steps of the run are counted.
  const qsizetype steps = c.undoStack().size();
  const QDateTime t0 = clock.now();
  c.archRecognizeInk();
  EXPECT_TRUE(player->playing());
  clock.advance(2000);

  EXPECT_EQ(shapeIds(), (QStringList{"S1", "S2", "S3", "S4"}));
  EXPECT_TRUE(arch().strokes.isEmpty());
  ASSERT_EQ(started.size(), 4);
  // The last start is at 3 * 230 = 690 ms. 230 is no multiple of the 16 ms frame, so the player
  // has to signal a frame at the very moment a conversion starts, not just on the next tick.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(started[QStringLiteral("S%1").arg(i + 1)], t0.addMSecs(230 * i));
  EXPECT_EQ(c.undoStack().size(), steps + 1) << "the whole run is one step";
  EXPECT_TRUE(c.dirty());
  EXPECT_FALSE(player->playing());
  EXPECT_TRUE(clock.live().empty());
}

TEST_F(ArchInkPlayerTest, InkThatConvertsToNothingCostsTheRunNoPause) {
  // Each step looks at one stroke; one that converts nothing hands on to the next at once.
  for (int i = 0; i < 3; ++i) {
    ArchPoints s = scribble();
    for (geom::Point& p : s) p.x += 150 * i;
    addInk(s);
  }
  addInk(pen::box(100, 400, 220, 480));
  const QDateTime t0 = clock.now();
  c.archRecognizeInk();
  // Runs what is due now without moving time. If each scribble cost a pause, S1 would start at 690
  // ms instead of t0.
  clock.advance(0);
  ASSERT_EQ(started.size(), 1);
  EXPECT_EQ(started["S1"], t0);
  clock.advance(2000);
  EXPECT_EQ(shapeIds(), QStringList{"S1"});
  EXPECT_EQ(arch().shapes[0].type, ArchShapeType::rect);
  EXPECT_EQ(strokeIds(), (QStringList{"K1", "K2", "K3"}));
  EXPECT_FALSE(player->playing());
  EXPECT_TRUE(clock.live().empty());
}

TEST_F(ArchInkPlayerTest, APenStrokeDuringARunTakesAnIdNoRunningConversionHas) {
  addFourShapesOfInk();
  c.archRecognizeInk();  // S1 starts now
  clock.advance(100);
  // At 100 ms S1 is still animating and not yet in the document, so an id chosen from the document
  // alone would be S1 again. The run's second stroke, at 230 ms, must likewise pass over S2 and
  // take S3.
  player->commitInk(pen::box(800, 500, 900, 560));  // live: S2
  clock.advance(2000);
  EXPECT_EQ(arch().shapes.size(), 5);
  const QStringList ids = shapeIds();
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()), (QSet<QString>{"S1", "S2", "S3", "S4", "S5"}));
  EXPECT_EQ(arch().shapeById(QStringLiteral("S2"))->rect.left, 800);
}

TEST_F(ArchInkPlayerTest, ASecondRecogniseCommandEndsTheRunBeforeItsNextStroke) {
  addFourShapesOfInk();
  c.archRecognizeInk();
  clock.advance(100);
  // Comes before the step at 230 ms. The run stops there, but S1, already started, still finishes
  // and replaces K1.
  c.archRecognizeInk();
  clock.advance(2000);
  EXPECT_EQ(shapeIds(), QStringList{"S1"});
  EXPECT_EQ(strokeIds(), (QStringList{"K2", "K3", "K4"}));
  EXPECT_FALSE(player->playing());
}

TEST_F(ArchInkPlayerTest, AReplacedDocumentDropsRunningConversionsAndTheMemories) {
  struct Case {
    const char* what;
    std::function<void(AppController&)> replace;
  };
  const Case cases[] = {
      {"new architecture document", [](AppController& c) { c.newArchProject(); }},
      {"opened document", [](AppController& c) { c.loadArchDoc(ArchDoc{}, "/d/b.arch.json"); }},
      {"cleared", [](AppController& c) { c.archClear(); }},
      {"new timing chart", [](AppController& c) { c.newProject(); }},
      {"opened timing chart", [](AppController& c) { c.loadProject(Project{}); }},
      {"going home", [](AppController& c) { c.goHome(); }},
  };
  for (const Case& k : cases) {
    c.loadArchDoc(ArchDoc{}, QStringLiteral("/d/plan.arch.json"));
    player->commitInk(scribble());                    // pending ink K1
    player->commitInk(pen::box(300, 100, 400, 160));  // S1 animating
    ASSERT_EQ(player->conversions().size(), 1) << k.what;
    k.replace(c);
    // Checked before the clock moves: the player has to let go during the replacement itself, not
    // at its next frame.
    EXPECT_TRUE(player->conversions().isEmpty()) << k.what;
    // Ids begin at K1 again in a new document, so a remembered K1 could name a different stroke
    // there.
    EXPECT_EQ(player->memory(), ArchInkMemory{}) << k.what;
    clock.advance(1000);
    EXPECT_TRUE(arch().shapes.isEmpty()) << k.what;  // S1 never lands in the new document
  }

  // A batch run stops with its document too.
  c.loadArchDoc(ArchDoc{}, QStringLiteral("/d/plan.arch.json"));
  addFourShapesOfInk();
  c.archRecognizeInk();
  clock.advance(100);
  // At this point S1 is animating and three strokes are still waiting, and neither may reach the
  // new document.
  c.newArchProject();
  EXPECT_FALSE(player->playing());
  clock.advance(2000);
  EXPECT_TRUE(arch().shapes.isEmpty());
}

TEST_F(ArchInkPlayerTest, ConversionsStillRunningWhenTheCanvasGoesAreNeverCommitted) {
  addInk(pen::box(100, 100, 200, 160));
  addInk(pen::box(300, 100, 400, 160));
  c.archRecognizeInk();
  player->commitInk(pen::box(600, 100, 700, 160));
  // One conversion from the batch, for K1, and one from the live stroke.
  ASSERT_EQ(player->conversions().size(), 2);
  player.reset();
  clock.advance(2000);
  EXPECT_TRUE(arch().shapes.isEmpty());
  // Ink is removed when its conversion is committed, not when it starts, so K1 survives the cut.
  EXPECT_EQ(strokeIds(), (QStringList{"K1", "K2"}));  // the batch's ink stays
  EXPECT_TRUE(clock.live().empty());
}

TEST_F(ArchInkPlayerTest, ACanvasMadeAfterARecogniseCommandDoesNotRunIt) {
  addInk(pen::box(100, 100, 200, 160));
  player.reset();
  c.archRecognizeInk();
  // The command was given while no player existed. The new one has to count it as past, or the
  // next notification would set off a run nobody asked of this canvas.
  player = std::make_unique<ArchInkPlayer>(c);
  c.setStatus(QStringLiteral("x"));  // any later notification
  clock.advance(1000);
  EXPECT_FALSE(player->playing());
  EXPECT_EQ(strokeIds(), QStringList{"K1"});
}

// The controller's architecture layers, grid, whole documents and canvas view, and which of all
// its architecture operations record a step, mark the document dirty and notify.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "arch_controller_fixture.h"

namespace {

using ArchLayers = ArchControllerTest;
using ArchDocuments = ArchControllerTest;
using ArchView = ArchControllerTest;
using ArchHistoryRules = ArchControllerTest;

// Serves below both as a stored zoom and as a zoom factor. The stored one is pulled back to the
// limit of 4, while the factor is refused and leaves the view alone.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The id doubles as the name, and each layer gets the same black. No row below expects black for a
// new layer, so a colour copied from a neighbour instead of taken from the palette would show up.
QList<ArchLayer> layersNamed(const QStringList& ids) {
  QList<ArchLayer> layers;
  for (const QString& id : ids) layers.append(ArchLayer{id, id, 0xFF000000, true, false});
  return layers;
}

// --- layers --------------------------------------------------------------------------------------

TEST_F(ArchLayers, AddTakesTheFirstFreeNumberFromTheCountAndThePaletteByCount) {
  // The number starts at the layer count plus one and rises until the id is free: L0 and LY3 make
  // two layers, so LY3 is tried, found taken, and LY4 is used. The colour follows the count, not
  // the number. Seven layers give the colour at index 7, and eight wrap round to index 0, the
  // colour an empty list gives.
  struct Case {
    QStringList layers;
    QString id;
    QString name;
    ArchColor color;
  } cases[] = {
      {{"L0", "LY3"}, "LY4", "图层 4", 0xFFFFD166},
      {{"L0"}, "LY2", "图层 2", 0xFF34D399},
      {{}, "LY1", "图层 1", 0xFF4CC9F0},
      {{"L0", "LY2", "LY3", "LY4", "LY5", "LY6", "LY7", "LY8"}, "LY9", "图层 9", 0xFF4CC9F0},
      {{"L0", "LY2", "LY3", "LY4", "LY5", "LY6", "LY7"}, "LY8", "图层 8", 0xFF94A3B8},
  };
  for (const Case& k : cases) {
    ArchDoc d;
    d.layers = layersNamed(k.layers);
    // Loading starts the history and the notification count afresh, so each row can expect exactly
    // one step and one notification whatever the row before it did.
    loadArch(d);
    c.addArchLayer();
    const ArchLayer& added = arch().layers.last();
    EXPECT_EQ(added, (ArchLayer{k.id, k.name, k.color, true, false})) << k.id.toStdString();
    EXPECT_EQ(arch().activeLayerId, k.id);
    EXPECT_EQ(c.archColor(), k.color) << "the pen takes the layer's colour";
    EXPECT_EQ(c.status(), QStringLiteral("新建图层「") + k.name + QStringLiteral("」"));
    EXPECT_EQ(c.undoStack().size(), 1);
    EXPECT_EQ(notified, 1);
    // A single undo has to take back both the new layer and its activation, because the whole
    // document is compared, active layer id included.
    c.undo();
    EXPECT_EQ(arch(), d);
  }
}

// One shape, one stroke and one connector are put on LY2, since each kind is kept in its own list
// and a removal that forgot one of them would leave items pointing at a layer that is gone.
TEST_F(ArchLayers, RemovingTheActiveLayerMovesItsItemsToTheFirstAndUndoBringsThemBack) {
  ArchDoc d = sample();
  d.activeLayerId = QStringLiteral("LY2");
  d.shapes[1].layerId = QStringLiteral("LY2");
  d.strokes[0].layerId = QStringLiteral("LY2");
  d.connectors[0].layerId = QStringLiteral("LY2");
  loadArch(d);

  c.removeArchLayer("LY2");
  EXPECT_EQ(arch().layers, QList<ArchLayer>{ArchLayer::defaultLayer()});
  EXPECT_EQ(shape("S2").layerId, QStringLiteral("L0"));
  EXPECT_EQ(arch().strokes[0].layerId, QStringLiteral("L0"));
  EXPECT_EQ(arch().connectors[0].layerId, QStringLiteral("L0"));
  EXPECT_EQ(arch().activeLayerId, QStringLiteral("L0"));
  EXPECT_EQ(c.status(), QStringLiteral("已删除图层（对象移入首个图层）"));
  EXPECT_EQ(c.undoStack().size(), 1);

  c.undo();
  EXPECT_EQ(arch(), d);
}

// Two rules meet here. Items of the removed layer go to the first layer that remains, so removing
// L0 puts S1 on LY2. The stored active id changes only if the removed layer was the active one in
// effect, and an empty or unknown id counts as the first layer for that decision.
TEST_F(ArchLayers, RemovingAnotherLayerKeepsTheStoredActiveLayer) {
  struct Case {
    QString stored;  // activeLayerId before
    QString removed;
    QString active;  // activeLayerId after
    QString itemsOn;
  } cases[] = {
      {"L0", "LY2", "L0", "L0"},
      {"LY2", "L0", "LY2", "LY2"},
      {"", "L0", "LY2", "LY2"},     // empty: L0 was the active one in effect
      {"LY7", "LY2", "LY7", "L0"},  // a stale id stays stored, L0 stays active in effect
  };
  for (const Case& k : cases) {
    ArchDoc d = sample();
    d.activeLayerId = k.stored;
    loadArch(d);
    c.removeArchLayer(k.removed);
    EXPECT_EQ(arch().activeLayerId, k.active) << k.removed.toStdString();
    EXPECT_EQ(shape("S1").layerId, k.itemsOn) << k.removed.toStdString();
  }
}

// What counts is whether a layer would remain, not how long the list is. The last row has two
// layers with the same id, so removing LY2 would take both and leave none. With an empty list the
// id falls back to L0. The refusal still notifies once, because the status text changes, but it
// records no step.
TEST_F(ArchLayers, TheLastLayerIsNeverRemoved) {
  struct Case {
    QStringList layers;
  } cases[] = {{{"L0"}}, {{}}, {{"LY2", "LY2"}}};
  for (const Case& k : cases) {
    ArchDoc d = sample();
    d.layers = layersNamed(k.layers);
    loadArch(d);
    c.removeArchLayer(k.layers.value(0, "L0"));
    EXPECT_EQ(c.status(), QStringLiteral("至少保留一个图层，无法删除"));
    EXPECT_EQ(arch(), d);
    EXPECT_FALSE(c.canUndo());
    EXPECT_EQ(notified, 1);
  }
}

TEST_F(ArchLayers, LockAndVisibilityToggleAsStepsAndAnUnknownIdMeansTheFirstLayer) {
  loadArch(sample());
  // These steps run one after another on the same document, unlike the case tables that reload for
  // each row. Their order matters: the second call of each pair has to find the flag the first one
  // set, or its text would be the opposite one.
  struct Step {
    std::function<void(AppController&)> toggle;
    QString status;
  } steps[] = {
      {[](AppController& c) { c.toggleArchLayerLocked("LY2"); },
       QStringLiteral("图层「图层 2」已锁定")},
      {[](AppController& c) { c.toggleArchLayerLocked("LY2"); },
       QStringLiteral("图层「图层 2」已解锁")},
      {[](AppController& c) { c.toggleArchLayerVisible("LY2"); },
       QStringLiteral("图层「图层 2」已隐藏")},
      {[](AppController& c) { c.toggleArchLayerVisible("LY2"); },
       QStringLiteral("图层「图层 2」已显示")},
      {[](AppController& c) { c.toggleArchLayerLocked("LY404"); },
       QStringLiteral("图层「默认图层」已锁定")},
  };
  for (const Step& s : steps) {
    s.toggle(c);
    EXPECT_EQ(c.status(), s.status);
  }
  EXPECT_TRUE(arch().layers[0].locked);
  // Both flags of LY2 were flipped twice, so the layer equals the sample again, although each flip
  // was recorded and notified. Only the unknown id left a lasting change, the lock on the first
  // layer.
  EXPECT_EQ(arch().layers[1], sample().layers[1]);
  EXPECT_EQ(c.undoStack().size(), 5);
  EXPECT_EQ(notified, 5);

  // The update finds the layer by its id and takes the status text from the caller, where the
  // toggles build theirs from the layer's name and new state.
  c.updateArchLayer(layer("LY2", QStringLiteral("数据库")), QStringLiteral("重命名图层"));
  EXPECT_EQ(arch().layers[1].name, QStringLiteral("数据库"));
  EXPECT_EQ(c.status(), QStringLiteral("重命名图层"));
  EXPECT_EQ(c.undoStack().size(), 6);
}

// Direct means that the change is saved with the document, hence dirty, but leaves no undo step.
// The pen colour follows the layer, so what is drawn next matches it.
TEST_F(ArchLayers, ActivatingALayerIsDirectAndTakesItsColour) {
  loadArch(sample());
  c.setArchActiveLayer("LY2");
  EXPECT_EQ(arch().activeLayerId, QStringLiteral("LY2"));
  EXPECT_EQ(c.archColor(), 0xFF34D399u);
  EXPECT_EQ(c.status(), QStringLiteral("活动图层：图层 2"));
  EXPECT_TRUE(c.dirty());
  EXPECT_FALSE(c.canUndo());
  EXPECT_EQ(notified, 1);

  c.setArchActiveLayer("LY2");
  EXPECT_EQ(notified, 1) << "already active";

  c.setArchActiveLayer("LY404");
  EXPECT_EQ(arch().activeLayerId, QStringLiteral("L0")) << "an unknown id means the first layer";
  EXPECT_EQ(c.status(), QStringLiteral("活动图层：默认图层"));
  // The unknown id is resolved before it is compared with the current layer. It already meant L0
  // in the call before, so this one changes nothing and the count stays at 2.
  c.setArchActiveLayer("LY404");
  EXPECT_EQ(notified, 2);
}

// The size is held between 4 and 200: 2 becomes 4 and 500 becomes 200. A field left out of the
// changes keeps its value, and a size that is not a number is treated as left out. The sample
// starts at 20 with snapping on, so a row that names just those values must do nothing at all.
TEST_F(ArchLayers, GridIsLimitedAndDirectAndIgnoresUnchangedValues) {
  struct Case {
    AppController::ArchGridChanges changes;
    double size;
    bool snap;
    QString status;  // empty: nothing happens
  } cases[] = {
      {{.size = 2}, 4, true, QStringLiteral("网格吸附：开（4 px）")},
      {{.size = 500}, 200, true, QStringLiteral("网格吸附：开（200 px）")},
      {{.size = 40, .snap = true}, 40, true, QStringLiteral("网格吸附：开（40 px）")},
      {{.snap = false}, 20, false, QStringLiteral("网格吸附：关")},
      {{.size = 20, .snap = true}, 20, true, {}},
      {{}, 20, true, {}},
      {{.size = std::nan("")}, 20, true, {}},
  };
  for (const Case& k : cases) {
    loadArch(sample());
    // Kept because a row without effect must leave the earlier text standing, and loading may have
    // written one of its own.
    const QString before = c.status();
    c.setArchGrid(k.changes);
    EXPECT_EQ(arch().gridSize, k.size) << k.status.toStdString();
    EXPECT_EQ(arch().gridSnap, k.snap) << k.status.toStdString();
    EXPECT_FALSE(c.canUndo());
    if (k.status.isEmpty()) {
      EXPECT_EQ(notified, 0);
      EXPECT_FALSE(c.dirty());
      EXPECT_EQ(c.status(), before);
    } else {
      EXPECT_EQ(c.status(), k.status);
      EXPECT_EQ(notified, 1);
      EXPECT_TRUE(c.dirty());
    }
  }
}

// --- documents -----------------------------------------------------------------------------------

TEST_F(ArchDocuments, NewDocumentBeforeTheCanvasIsLaidOutUsesTheFixedView) {
  // The setup leaves something for each later check to find cleared: a path, a selection and a
  // step waiting to be redone. The two actions belong to the timing chart and must survive, since
  // only the architecture half of the project is replaced.
  load(doc({act("A1", 0, 10), act("A2", 20, 10)}));
  c.loadArchDoc(sample(), QStringLiteral("/d/x.arch.json"));
  c.addArchShape(rect("S9", 0, 0, 1, 1));
  c.selectArch("S9");
  c.undo();
  notified = 0;

  c.newArchProject();
  EXPECT_EQ(arch().zoom, 0.62);
  EXPECT_EQ(arch().panX, 40);
  EXPECT_EQ(arch().panY, 40);
  // The view was checked just above, so it is set back to its defaults here. What remains, the
  // layers, items, grid and active layer, can then be compared with an empty document in one go.
  EXPECT_EQ(arch().copyWith({.zoom = 1, .panX = 0, .panY = 0}), ArchDoc{});
  EXPECT_FALSE(c.canUndo());
  EXPECT_FALSE(c.canRedo());
  EXPECT_TRUE(c.archSelection().isEmpty());
  EXPECT_EQ(c.archPath(), std::nullopt);
  EXPECT_TRUE(c.dirty());
  EXPECT_EQ(c.status(), QStringLiteral("新建架构图"));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(c.project().actions.size(), 2) << "the timing chart stays";
}

// The sheet is 1189 x 841 and keeps 45 free on each side. For 1279 x 931 that gives (1279 - 90) /
// 1189 = 1 and (931 - 90) / 841 = 1, with a pan of (1279 - 1189) / 2 = 45. The smaller of the two
// ratios wins, so a wider canvas only moves the sheet to the middle. The zoom is then held between
// 0.15 and 4, and at 0.15 the sheet is larger than a 100 x 100 canvas, which makes the pan
// negative.
TEST_F(ArchDocuments, NewDocumentCentresTheSheetInTheCanvas) {
  struct Case {
    geom::Size canvas;
    double zoom;
    double panX;
    double panY;
  } cases[] = {
      {{1279, 931}, 1, 45, 45},
      {{2468, 931}, 1, 639.5, 45},
      {{10, 500}, 0.62, 40, 40},  // not laid out yet: 10 is not enough
      {{100, 100}, 0.15, (100 - 1189 * 0.15) / 2, (100 - 841 * 0.15) / 2},
      {{10000, 10000}, 4, (10000 - 1189 * 4) / 2.0, (10000 - 841 * 4) / 2.0},
  };
  for (const Case& k : cases) {
    c.setArchCanvasSize(k.canvas);
    c.newArchProject();
    EXPECT_DOUBLE_EQ(arch().zoom, k.zoom) << k.canvas.width;
    EXPECT_DOUBLE_EQ(arch().panX, k.panX) << k.canvas.width;
    EXPECT_DOUBLE_EQ(arch().panY, k.panY) << k.canvas.width;
  }
}

TEST_F(ArchDocuments, OpeningADocumentIsCleanWithoutHistoryAndKeepsTheTimingChart) {
  load(doc({act("A1", 0, 10)}));
  // The edit and the selection matter: without them the later checks for a clean document, an
  // empty history and an empty selection would hold even if opening reset nothing.
  c.addArchShape(rect("S9", 0, 0, 1, 1));
  c.selectArch("S9");
  notified = 0;

  c.loadArchDoc(sample(), QStringLiteral("C:\\图纸\\厂区.arch.json"));
  EXPECT_EQ(arch(), sample());
  EXPECT_EQ(c.archPath(), QStringLiteral("C:\\图纸\\厂区.arch.json"));
  // The status shows only the part of the path after the last backslash, while archPath keeps the
  // path whole.
  EXPECT_EQ(c.status(), QStringLiteral("已打开 厂区.arch.json"));
  EXPECT_FALSE(c.dirty());
  EXPECT_FALSE(c.canUndo());
  EXPECT_TRUE(c.archSelection().isEmpty());
  EXPECT_EQ(c.project().actions.size(), 1);
  EXPECT_EQ(notified, 1);
}

// Grid, view and active layer are moved off their defaults first, so the comparison with an empty
// document shows that they are reset too. The view is part of the recorded step here, although
// zooming and panning by themselves record nothing.
TEST_F(ArchDocuments, ClearingIsOneStepThatNotifiesTwiceAndUndoesWhole) {
  ArchDoc d = sample();
  d.gridSize = 40;
  d.zoom = 2;
  d.panX = 30;
  d.activeLayerId = QStringLiteral("LY2");
  loadArch(d);
  c.selectArch("S1");
  notified = 0;

  c.archClear();
  EXPECT_EQ(arch(), ArchDoc{}) << "layers, grid, active layer and view back to their defaults";
  EXPECT_TRUE(c.archSelection().isEmpty());
  EXPECT_EQ(c.status(), QStringLiteral("已清空架构图"));
  EXPECT_EQ(c.undoStack().size(), 1);
  EXPECT_TRUE(c.dirty());
  EXPECT_EQ(notified, 2);

  c.undo();
  EXPECT_EQ(arch(), d);
}

// --- view ----------------------------------------------------------------------------------------

TEST_F(ArchView, ZoomAtKeepsTheWorldPointUnderThePointer) {
  ArchDoc d = sample();
  d.panX = 10;
  d.panY = 20;
  loadArch(d);
  c.archZoomAt({110, 220}, 2);
  EXPECT_EQ(arch().zoom, 2);
  EXPECT_EQ(arch().panX, -90);
  EXPECT_EQ(arch().panY, -180);
  EXPECT_EQ((110 - arch().panX) / arch().zoom, 100) << "world x 100 is still under the pointer";
  EXPECT_FALSE(c.dirty());
  EXPECT_FALSE(c.canUndo());
  EXPECT_EQ(notified, 1);

  // A factor of 10 would give 20, which is cut to 4. The two calls after it would also end above
  // 4, so the zoom stays where it is and nobody is notified.
  c.archZoomAt({0, 0}, 10);
  EXPECT_EQ(arch().zoom, 4);
  c.archZoomAt({0, 0}, 1.1);
  c.archZoomAt({0, 0}, 1.00001);
  EXPECT_EQ(notified, 2) << "at the limit, or by too little, nothing changes";
}

// The pan starts at 0 and the zoom at 1, so doubling about a point gives a pan of minus that
// point. A 200 x 100 canvas zooms about (100, 50). If either side is 0, the fixed point (400, 300)
// is used for both axes, not just for the missing one.
TEST_F(ArchView, ZoomByUsesTheCanvasCentreOrAFixedPoint) {
  struct Case {
    geom::Size canvas;
    double panX;
    double panY;
  } cases[] = {
      {{200, 100}, -100, -50},
      {{0, 0}, -400, -300},
      {{200, 0}, -400, -300},
  };
  for (const Case& k : cases) {
    loadArch(sample());
    c.setArchCanvasSize(k.canvas);
    c.archZoomBy(2);
    EXPECT_EQ(arch().panX, k.panX) << k.canvas.width << "x" << k.canvas.height;
    EXPECT_EQ(arch().panY, k.panY) << k.canvas.width << "x" << k.canvas.height;
  }
}

// A zoom of 0 or NaN can reach the document from code or an old value; zooming must still give
// a usable view rather than an infinite or NaN pan.
TEST_F(ArchView, ZoomingFromAnUnusableZoomNeverDividesByIt) {
  // The pan is kept against the nearest zoom of the range: 0.15, or 4 for an infinite one.
  struct Case {
    double stored;
    double zoom;
    double pan;
  } cases[] = {
      {0, 0.165, 1},
      {-1, 0.165, 1},
      {std::nan(""), 0.165, 1},
      {kInf, 4, 10},
  };
  for (const Case& k : cases) {
    ArchDoc d = sample();
    d.zoom = k.stored;
    d.panX = 10;
    d.panY = 10;
    loadArch(d);
    // With a stored 0 the base is 0.15, so the new zoom is 0.15 * 1.1 = 0.165 and the pan 100 -
    // (100 - 10) / 0.15 * 0.165 = 1. An infinite zoom starts from 4 and stays at 4, so the pan
    // stays at 10, yet the stored value changed and that is notified.
    c.archZoomAt({100, 100}, 1.1);
    EXPECT_DOUBLE_EQ(arch().zoom, k.zoom) << k.stored;
    EXPECT_NEAR(arch().panX, k.pan, 1e-9) << k.stored;
    EXPECT_NEAR(arch().panY, k.pan, 1e-9) << k.stored;
    EXPECT_EQ(notified, 1) << k.stored;
  }

  loadArch(sample());
  // A factor that is zero, negative, infinite or not a number is dropped before it reaches zoom or
  // pan, so the document stays equal to the sample.
  for (double factor : {0.0, -2.0, std::nan(""), kInf}) c.archZoomBy(factor);
  EXPECT_EQ(arch(), sample());
  EXPECT_EQ(notified, 0);
}

// Each argument is judged by itself: in the last call both the pan x and the zoom are not numbers
// and keep 7 and 4, while the pan y still moves to 9.
TEST_F(ArchView, SetViewLimitsTheZoomAndKeepsWhatIsNotANumber) {
  loadArch(sample());
  c.archSetView(5, 6, 10);
  EXPECT_EQ(arch().zoom, 4);
  EXPECT_EQ(arch().panX, 5);
  EXPECT_EQ(arch().panY, 6);
  c.archSetView(7, 8);
  EXPECT_EQ(arch().zoom, 4) << "no zoom keeps the current one";
  c.archSetView(std::nan(""), 9, std::nan(""));
  EXPECT_EQ(arch().zoom, 4);
  EXPECT_EQ(arch().panX, 7);
  EXPECT_EQ(arch().panY, 9);
  EXPECT_EQ(notified, 3);
  EXPECT_FALSE(c.dirty());
}

TEST_F(ArchView, FitCentresTheContentAndCapsTheZoom) {
  ArchDoc small;
  small.shapes = {rect("S1", 0, 0, 10, 10)};
  ArchDoc wide;
  wide.shapes = {rect("S1", 0, 0, 920, 100), rect("S2", 1000, 300, 80, 20)};
  struct Case {
    const char* name;
    ArchDoc doc;
    geom::Size canvas;
    double zoom;
    double panX;
    double panY;
  } cases[] = {
      // 80 x 80 at least, +80: min(800 / 160, 600 / 160) = 3.75, capped.
      {"small", small, {800, 600}, 2.5, 400 - 5 * 2.5, 300 - 5 * 2.5},
      // The sheet: min(1269 / 1269, 1842 / 921).
      {"empty", ArchDoc{}, {1269, 1842}, 1, 634.5 - 594.5, 921 - 420.5},
      // 1080 x 320: min(580 / 1160, 800 / 400) = 0.5.
      {"wide", wide, {580, 800}, 0.5, 290 - 540 * 0.5, 400 - 160 * 0.5},
      {"no canvas", small, {0, 0}, 1, 0, 0},
      {"thin canvas", small, {800, 10}, 1, 0, 0},
  };
  for (const Case& k : cases) {
    // The starting view differs from each expected one, so a fit that left it alone would fail,
    // also in the rows without a usable canvas, where the view goes back to zoom 1 and pan 0.
    loadArch(k.doc.copyWith({.zoom = 3, .panX = 1, .panY = 2}));
    c.setArchCanvasSize(k.canvas);
    c.archFit();
    EXPECT_DOUBLE_EQ(arch().zoom, k.zoom) << k.name;
    EXPECT_DOUBLE_EQ(arch().panX, k.panX) << k.name;
    EXPECT_DOUBLE_EQ(arch().panY, k.panY) << k.name;
    EXPECT_FALSE(c.dirty()) << k.name;
    EXPECT_EQ(notified, 1) << k.name;
  }
}

// --- undo and dirty rules, operation by operation ------------------------------------------------

// Each operation runs on a clean copy of the sample with S1..S3 selected. A second run starts
// with one undone step waiting, to see which operations throw the redo away.
TEST_F(ArchHistoryRules, EachOperationRecordsMarksAndNotifiesAsItShould) {
  using Op = std::function<void(AppController&)>;
  // The steps, the dirty flag and the redo do not follow from one another. Grid, active layer and
  // batch conversion add no step, yet mark the document dirty and drop the redo. Tool, selection
  // and view leave all three alone.
  struct Case {
    const char* name;
    Op op;
    qsizetype steps;  // undo entries afterwards
    bool dirty;
    int notifications;
    bool keepsRedo;
  } cases[] = {
      {"tool", [](AppController& c) { c.setArchTool(ArchTool::pen); }, 0, false, 1, true},
      {"select", [](AppController& c) { c.selectArch("K1"); }, 0, false, 1, true},
      {"zoom", [](AppController& c) { c.archZoomBy(1.1); }, 0, false, 1, true},
      {"fit", [](AppController& c) { c.archFit(); }, 0, false, 1, true},
      {"pan", [](AppController& c) { c.archSetView(5, 5); }, 0, false, 1, true},
      {"recognise", [](AppController& c) { c.archRecognizeInk(); }, 0, false, 1, true},
      {"grid", [](AppController& c) { c.setArchGrid({.size = 40}); }, 0, true, 1, false},
      {"active layer", [](AppController& c) { c.setArchActiveLayer("LY2"); }, 0, true, 1, false},
      {"batch conversion",
       [](AppController& c) { c.commitArchConversion(rect("S9", 0, 0, 5, 5), {"K1"}, false); }, 0,
       true, 1, false},
      {"live conversion",
       [](AppController& c) { c.commitArchConversion(rect("S9", 0, 0, 5, 5), {"K1"}, true); }, 1,
       true, 1, false},
      {"colour", [](AppController& c) { c.setArchColor(0xFF000000); }, 1, true, 1, false},
      {"add", [](AppController& c) { c.addArchShape(rect("S9", 0, 0, 5, 5)); }, 1, true, 1, false},
      {"move",
       [](AppController& c) {
         c.moveArchShapes({{"S1", {1, 1}}});
       },
       1, true, 1, false},
      {"z-order", [](AppController& c) { c.moveArchZ(rect("S1", 0, 0, 1, 1), 1); }, 1, true, 1,
       false},
      {"align", [](AppController& c) { c.alignArchSelection(ArchAlign::top); }, 1, true, 1, false},
      {"remove", [](AppController& c) { c.removeArchSelection(); }, 1, true, 1, false},
      {"add layer", [](AppController& c) { c.addArchLayer(); }, 1, true, 1, false},
      {"remove layer", [](AppController& c) { c.removeArchLayer("LY2"); }, 1, true, 1, false},
      {"lock layer", [](AppController& c) { c.toggleArchLayerLocked("L0"); }, 1, true, 1, false},
      {"clear", [](AppController& c) { c.archClear(); }, 1, true, 2, false},
      {"erase gesture",
       [](AppController& c) {
         // Starting the gesture records the step without notifying, and each erase that removes
         // something notifies once, which makes one step and two notifications.
         c.beginArchErase();
         c.eraseArchIds({"K1"});
         c.eraseArchIds({"C1"});
       },
       1, true, 2, false},
      {"new document", [](AppController& c) { c.newArchProject(); }, 0, true, 1, false},
      {"open document",
       [](AppController& c) { c.loadArchDoc(sample(), QStringLiteral("b.arch.json")); }, 0, false,
       1, false},
  };
  for (const bool withRedo : {false, true}) {
    for (const Case& k : cases) {
      loadArch(sample());
      if (withRedo) {
        c.addArchShape(rect("S8", 0, 0, 1, 1));
        c.undo();
        load(c.project());  // clean, no history, keeping the document
        // This second add and undo leaves an empty undo stack with one step to redo, on a history
        // that loading has just emptied.
        c.addArchShape(rect("S8", 0, 0, 1, 1));
        c.undo();
      }
      // The controller is shared by all rows and both passes, and choosing the current tool again
      // does nothing. If the pen stayed chosen, the first row would get no notification in the
      // second pass.
      c.setArchTool(ArchTool::select);  // editor options outlive the document
      // The selection gives the colour, align and remove rows something to work on: aligning needs
      // at least two shapes.
      c.selectArchIds({"S1", "S2", "S3"});
      notified = 0;
      k.op(c);
      const qsizetype expectedSteps = withRedo && k.keepsRedo ? 0 : k.steps;
      EXPECT_EQ(c.undoStack().size(), expectedSteps) << k.name << " redo " << withRedo;
      // The dirty flag is compared only in the plain pass, where the operation under test is the
      // only edit since loading. In the other pass the setup has already edited the document.
      if (withRedo) {
        EXPECT_EQ(c.canRedo(), k.keepsRedo) << k.name;
      } else {
        EXPECT_EQ(c.dirty(), k.dirty) << k.name;
      }
      EXPECT_EQ(notified, k.notifications) << k.name << " redo " << withRedo;
    }
  }
}

}  // namespace

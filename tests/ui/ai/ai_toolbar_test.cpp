// The toolbar's AI button on the real workspace: shown for the timing chart only, disabled with
// its reason in the flowchart view, and opening the AI generator, whose result the chart takes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "state/scheduler.h"
#include "support/chat_server.h"
#include "support/flood_server.h"
#include "ui/ai/ai_dialog.h"
#include "workspace_fixture.h"

namespace {

using AiToolbarTest = WorkspaceTest;

TEST_F(AiToolbarTest, TheAiButtonOpensTheGeneratorOutsideTheFlowchartView) {
  open(1920);
  QAbstractButton* ai = toolbarChild("aiButton");
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->text(), "AI 生成");
  EXPECT_TRUE(ai->isEnabled());
  EXPECT_EQ(ai->toolTip(), "");
  EXPECT_EQ(ai->height(), 34);
  // It stands between redo and the view switcher.
  const QWidget* redo = toolbarChild("redoButton");
  const QWidget* views = toolbarChild<QWidget>("viewSwitcher");
  EXPECT_EQ(ai->x(), redo->x() + redo->width() + 6 + 3);
  EXPECT_EQ(views->x(), ai->x() + ai->width() + 3 + 12);

  Project generated = Project::demo();
  generated.name = QStringLiteral("AI 的图");
  dialogs.aiAnswers.push_back([&](AppController& c) { c.loadProject(generated, {.dirty = true}); });
  click(ai);
  EXPECT_EQ(dialogs.aiGenerateCalls, 1);
  EXPECT_EQ(controller.project().name, "AI 的图");

  click(shell->toolbar()->segment("流程图"));
  ai = toolbarChild("aiButton");
  EXPECT_FALSE(ai->isEnabled());
  EXPECT_EQ(ai->toolTip(), "AI 生成仅针对时序图（条形 / 圆周视图）");
  click(ai);
  EXPECT_EQ(dialogs.aiGenerateCalls, 1) << "a disabled button opens nothing";

  click(shell->toolbar()->segment("圆周节拍"));
  EXPECT_TRUE(toolbarChild("aiButton")->isEnabled());
  resize(1600);
  ASSERT_TRUE(shell->toolbar()->compact());
  ai = toolbarChild("aiButton");
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(toolbarChild<QWidget>("viewSwitcher")->x(), ai->x() + ai->width() + 3 + 8);
}

// A server that floods the stream with events adding no text, while the UI thread is held up as
// by painting: the generator opened from the toolbar keeps counting its seconds on the wall clock,
// the process stays within 64 MiB, and "取消生成" ends it at once.
TEST_F(AiToolbarTest, AFloodOfEmptyEventsNeitherStallsTheGeneratorNorFillsTheMemory) {
  FloodServer flood({"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n",
                     "data: {\"choices\":[{\"delta\":{}}]}\n\n", true});
  open(1920);
  MemoryWatch memory(&flood);
  BusyLoop busy;
  int counted = 0;
  qint64 sentWhileCounting = 0;
  std::optional<QString> ended;
  dialogs.aiAnswers.push_back([&](AppController& c) {
    ui::AiGenerateDialog dialog(shell, c, AiEndpoint{flood.url(), &systemScheduler()});
    dialog.show();
    QTest::keyClicks(dialog.keyField(), "sk-test");
    QTest::mouseClick(dialog.exampleButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.mainButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.busy());
    ASSERT_TRUE(waitUntil([&] { return flood.sent.load() > 0; }));
    const qint64 before = flood.sent.load();
    waitUntil([&] { return dialog.elapsed() >= 2; }, 8000);
    counted = dialog.elapsed();
    sentWhileCounting = flood.sent.load() - before;
    EXPECT_TRUE(dialog.progressText().startsWith("生成中… 已用时 ")) << dialog.progressText().toStdString();
    EXPECT_EQ(dialog.countsText(), "等待模型响应…");
    QTest::mouseClick(dialog.mainButton(), Qt::LeftButton);  // "取消生成"
    waitUntil([&] { return !dialog.busy(); });
    ended = dialog.error();
  });
  click(toolbarChild("aiButton"));
  EXPECT_GE(counted, 2) << "the elapsed seconds stood still";
  EXPECT_GT(sentWhileCounting, 0) << "the flood went on meanwhile";
  EXPECT_EQ(ended, QStringLiteral("已取消"));
  EXPECT_FALSE(flood.stopped.load()) << "the watch had to stop the flood";
  if (kResidentSizeMeaningful) {
    EXPECT_LT(memory.peakGrowth(), qint64(64) << 20) << memory.peakGrowth();
  }
  EXPECT_TRUE(waitUntil([&] { return flood.closedByPeer.load() == 1; }));
}

TEST_F(AiToolbarTest, TheArchitectureDiagramHasNoAiButton) {
  open(1920, AppMode::architecture);
  EXPECT_EQ(toolbarChild("aiButton"), nullptr);
}

}  // namespace

// The toolbar's AI button on the real workspace: shown for the timing chart only, disabled with
// its reason in the flowchart view, and opening the AI generator, whose result the chart takes.
#include <gtest/gtest.h>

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

TEST_F(AiToolbarTest, TheArchitectureDiagramHasNoAiButton) {
  open(1920, AppMode::architecture);
  EXPECT_EQ(toolbarChild("aiButton"), nullptr);
}

}  // namespace

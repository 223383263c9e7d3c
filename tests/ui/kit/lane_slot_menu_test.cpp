// The lane-slot menu against the real controller: the count it opens with, a choice applied as
// one undo step, and the choices that change nothing.
#include <gtest/gtest.h>

#include "scripted_dialog_host.h"
#include "state/app_controller.h"
#include "ui/kit/dialogs.h"

namespace {

class LaneSlotMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Project p;
    p.laneSlots = {{2, 3}};
    controller.loadProject(p);
  }

  // Opens the menu for `lane` and answers it with `answer`.
  void choose(qint64 lane, std::optional<QString> answer) {
    host.laneSlotAnswers.push_back(std::move(answer));
    ui::showLaneSlotMenu(nullptr, controller, QPoint(40, 300), lane);
  }

  AppController controller;
  ScriptedDialogHost host;
  ui::ScopedDialogHost scoped{host};
};

TEST_F(LaneSlotMenuTest, OpensWithTheLanesCountAtTheGivenPoint) {
  choose(0, std::nullopt);  // a lane without an entry has one slot
  choose(2, std::nullopt);
  ASSERT_EQ(host.laneSlotMenus.size(), 2);
  EXPECT_EQ(host.laneSlotMenus[0].currentSlots, 1);
  EXPECT_EQ(host.laneSlotMenus[1].currentSlots, 3);
  EXPECT_EQ(host.laneSlotMenus[0].position, QPoint(40, 300));
}

TEST_F(LaneSlotMenuTest, AChoiceIsOneUndoStepWithItsStatus) {
  choose(0, QString("4"));
  EXPECT_EQ(controller.project().slotsOf(0), 4);
  EXPECT_EQ(controller.undoStack().size(), 1);
  EXPECT_TRUE(controller.dirty());
  EXPECT_EQ(controller.status(), "泳道 L1 已加宽为 4 槽（可并列 4 个动作）");
  controller.undo();
  EXPECT_EQ(controller.project().slotsOf(0), 1);
}

TEST_F(LaneSlotMenuTest, CurrentCountOrDismissLeavesDocumentHistoryAndDirtyFlag) {
  const Project before = controller.project();
  choose(0, QString("1"));  // the marked current count
  choose(2, QString("3"));
  choose(2, std::nullopt);  // dismissed
  EXPECT_EQ(controller.project().laneSlots, before.laneSlots);
  EXPECT_TRUE(controller.undoStack().isEmpty());
  EXPECT_FALSE(controller.dirty());
}

TEST_F(LaneSlotMenuTest, ValueThatIsNoIntegerMeansOneSlot) {
  choose(2, QString("三"));
  EXPECT_EQ(controller.project().slotsOf(2), 1);
  EXPECT_EQ(controller.status(), "泳道 L3 恢复 1 槽");
}

}  // namespace

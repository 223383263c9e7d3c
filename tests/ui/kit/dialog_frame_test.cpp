// Every dialog and message box wears the one shared frame: no frame of the window system, a face
// with 14-px rounded corners cut out of the window, and a border in the strong border colour
// drawn over its content, so that without a window manager a message box still stands apart from
// the dialog below it. The help centre is reached as the user reaches it, from the home screen.
#include "ui/kit/dialog_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "shell_fixture.h"
#include "ui/ai/ai_dialog.h"
#include "ui/arch/layer_color_dialog.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/file_browser_dialog.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/theme.h"
#include "ui/shell/help_dialog.h"
#include "ui/shell/home_view.h"
#include "ui/shell/recovery_dialog.h"
#include "ui/shell/software_settings_dialog.h"
#include "ui/timing/action_editor_dialog.h"
#include "ui/timing/cycle_stats_dialog.h"
#include "ui/timing/dependency_editor_dialog.h"
#include "ui/timing/phase_zone_dialog.h"
#include "ui/timing/settings_dialog.h"
#include "ui/timing/station_dialog.h"
#include "ui/update/update_dialog.h"

namespace {

int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

// What the frame promises of a dialog that is shown.
void expectSharedFrame(QDialog& dialog) {
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint) << "a window-system frame";
  const QSize size = dialog.size();
  ASSERT_GT(size.width(), 60);
  ASSERT_GT(size.height(), 60);
  const QRegion face = dialog.mask();
  ASSERT_FALSE(face.isEmpty()) << "square corners";
  const int r = static_cast<int>(ui::kDialogCornerRadius);
  for (const QPoint corner :
       {QPoint(0, 0), QPoint(size.width() - 1, 0), QPoint(0, size.height() - 1),
        QPoint(size.width() - 1, size.height() - 1)}) {
    EXPECT_FALSE(face.contains(corner)) << corner.x() << "," << corner.y();
  }
  // Just inside the rounding, and the edges between the corners, belong to the face.
  EXPECT_TRUE(face.contains(QPoint(r, r)));
  EXPECT_TRUE(face.contains(QPoint(0, size.height() / 2)));
  EXPECT_TRUE(face.contains(QPoint(size.width() / 2, 0)));
  EXPECT_FALSE(face.contains(QPoint(1, 1)));
  // The border runs along the edges over whatever the dialog holds there.
  const QImage drawn = dialog.grab().toImage();
  const QColor border = toQColor(tok().borderStrong);
  for (const QPoint edge :
       {QPoint(0, size.height() / 2), QPoint(size.width() - 1, size.height() / 2),
        QPoint(size.width() / 2, 0), QPoint(size.width() / 2, size.height() - 1)}) {
    const QPoint px(edge.x() * drawn.width() / size.width(),
                    edge.y() * drawn.height() / size.height());
    EXPECT_LE(distance(drawn.pixelColor(px), border), 12)
        << "edge " << edge.x() << "," << edge.y() << " is "
        << drawn.pixelColor(px).name().toStdString();
  }
}

class DialogFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1600, 1000);
    window.show();
    controller.loadProject(Project::demo(), {.dirty = false});
  }
  ManualScheduler clock;
  AppController controller{&clock};
  QWidget window;
};

TEST_F(DialogFrame, EveryDialogAndMessageBoxWearsTheSharedFrame) {
  const Action& action = controller.project().actions.first();
  UpdateInfo release;
  release.version = "1.4.0";
  release.assetName = "Velquor-1.4.0.zip";
  release.url = "http://127.0.0.1:1/p.zip";
  RecoveryInfo recovery;
  recovery.snapshotText = "{}";
  recovery.updatedAt = QDateTime::currentDateTime();
  QWidget* w = &window;
  AppController& c = controller;
  const struct {
    const char* label;
    std::function<QDialog*()> make;
  } cases[] = {
      {"message", [&] { return new ui::MessageDialog(w, "检查更新失败", "服务器返回 503"); }},
      {"question",
       [&] {
         return new ui::QuestionDialog(w,
                                       {"放弃未保存的修改？", "当前项目有未保存的修改。", "继续"});
       }},
      {"text edit", [&] { return new ui::TextEditDialog(w, "文字", "编辑文字"); }},
      {"document type", [&] { return new ui::DocumentTypeDialog(w); }},
      {"help centre", [&] { return new ui::HelpDialog(w); }},
      {"software settings", [&] { return new ui::SoftwareSettingsDialog(w, c, QUrl()); }},
      {"document settings", [&] { return new ui::SettingsDialog(w, c); }},
      {"stations", [&] { return new ui::StationDialog(w, c); }},
      {"phase zones", [&] { return new ui::PhaseZoneDialog(w, c); }},
      {"action editor", [&] { return new ui::ActionEditorDialog(w, c, action); }},
      {"dependency editor", [&] { return new ui::DependencyEditorDialog(w, c, action); }},
      {"cycle statistics", [&] { return new ui::_CycleStatsDialog(tok(), c, w); }},
      {"layer colour",
       [&] { return new ui::LayerColorDialog(w, ui::paletteColors(), ui::paletteColors()[0]); }},
      {"update", [&] { return new ui::UpdateDialog(w, c, release); }},
      {"AI generation", [&] { return new ui::AiGenerateDialog(w, c); }},
      {"file chooser", [&] { return new ui::FileBrowserDialog(w, false, ".seq.json", {}); }},
      {"crash recovery", [&] { return new ui::RecoveryDialog(w, recovery); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    std::unique_ptr<QDialog> dialog(k.make());
    dialog->show();
    QCoreApplication::processEvents();
    expectSharedFrame(*dialog);
    dialog->hide();
  }
}

// The way a user opens it: the home screen's "帮助中心", with the real dialog host.
class HelpCentreFrame : public ShellTest {};

TEST_F(HelpCentreFrame, TheHomeScreensHelpOpensTheHelpCentreInTheSharedFrame) {
  app::LumetraApp& root = start(QSize(1600, 1000));
  const ui::ScopedDialogHost real(ui::qtDialogHost());
  QAbstractButton* help = nullptr;
  for (QAbstractButton* b : root.homeView()->findChildren<QAbstractButton*>())
    if (b->toolTip() == "帮助中心") help = b;
  ASSERT_NE(help, nullptr);
  bool seen = false;
  int turns = 0;
  // Looks for the open help centre on each turn of its loop, and closes it once looked at.
  std::function<void()> look = [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<ui::HelpDialog*>(top);
      if (!dialog || !dialog->isVisible()) continue;
      seen = true;
      expectSharedFrame(*dialog);
      dialog->reject();
      return;
    }
    if (++turns < 200) {
      QTimer::singleShot(0, look);
    } else if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      other->reject();  // whatever opened instead, so that the test ends
    }
  };
  QTimer::singleShot(0, look);
  QTest::mouseClick(help, Qt::LeftButton);
  EXPECT_TRUE(seen) << "the help centre did not open";
}

}  // namespace

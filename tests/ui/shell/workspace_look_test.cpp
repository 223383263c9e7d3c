// The whole workspace at 1920 × 1080 as the program shows it: the toolbar, the docked panels, the
// canvas and the status bar in their colours and places, in both themes. With VELQUOR_SHOT_DIR set
// the pictures are kept there to be looked at.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "shell_fixture.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/toolbar.h"

namespace {

using WorkspaceLook = ShellTest;

void keep(const QImage& image, const char* name) {
  const QString dir = qEnvironmentVariable("VELQUOR_SHOT_DIR");
  if (!dir.isEmpty()) image.save(QDir(dir).filePath(QString::fromLatin1(name)));
}

TEST_F(WorkspaceLook, EveryPartOfTheFrameInItsPlaceAndColour) {
  QWidget window;
  app::LumetraApp* root = &startInWindow(window);
  AppController& c = root->controller();
  c.newProject();
  c.setAppMode(AppMode::sequence);
  QCoreApplication::processEvents();
  ASSERT_EQ(root->currentPage(), root->workspace());

  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    c.setTheme(brightness);
    clock.advance(300);  // past the theme switch
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    keep(shot, brightness == Brightness::light ? "workspace_light.png" : "workspace_dark.png");
    const Tokens& t = tokensFor(brightness);
    ASSERT_EQ(shot.size(), QSize(1920, 1080));
    const int statusTop = 1080 - ui::StatusBar::kHeight;
    const struct {
      const char* what;
      QPoint at;
      quint32 colour;
    } spots[] = {
        {"toolbar between its groups", {1000, 27}, t.toolbar},
        {"toolbar's bottom line", {1000, ui::Toolbar::kHeight - 1}, t.borderStrong},
        {"left panel", {150, 600}, t.panel},
        {"left panel's edge towards the canvas", {299, 600}, t.border},
        {"canvas", {960, 600}, t.canvas},
        {"right panel's edge towards the canvas", {1920 - 340, 600}, t.border},
        // In the body's margin: the selected action's cards fill the middle.
        {"right panel", {1920 - 334, 600}, t.panel},
        {"status bar's top line", {1000, statusTop}, t.borderStrong},
        {"status bar", {1000, statusTop + 20}, t.toolbar},
    };
    for (const auto& s : spots) EXPECT_EQ(shot.pixelColor(s.at), toQColor(s.colour)) << s.what;
  }
}

}  // namespace

// The program's version is read from its one constant wherever the screens show it: the home
// screen's subtitle, the software settings, the update dialog, the brand menu and the help
// centre's about page, so that the next release shows its own number everywhere.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QLabel>

#include "shell_fixture.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/help_dialog.h"
#include "ui/shell/home_view.h"
#include "ui/shell/shell_widgets.h"
#include "update/update_service.h"

namespace {

// No source of the program spells the version out but the constant itself.
TEST(VersionText, NoSourceSpellsOutTheVersion) {
  const QString root = QStringLiteral(VELQUOR_SOURCE_DIR "/app");
  const QString home = QStringLiteral("update/update_service.h");
  QStringList spelled;
  QDirIterator it(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    ++files;
    if (path.endsWith(home)) continue;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    if (QString::fromUtf8(file.readAll()).contains(kAppVersion)) spelled << path.mid(root.size());
  }
  EXPECT_GT(files, 100) << "the sources were not found";
  EXPECT_TRUE(spelled.isEmpty()) << spelled.join(", ").toStdString();
}

class VersionOnScreens : public ShellTest {};

TEST_F(VersionOnScreens, TheHomeScreenAndTheHelpCentreShowTheConstant) {
  app::LumetraApp& root = start();
  QStringList homeTexts;
  for (const ui::TextLine* line : root.homeView()->findChildren<ui::TextLine*>())
    homeTexts << line->text();
  EXPECT_TRUE(homeTexts.contains(QStringLiteral("工程总体绘策汇（Velquor） v") + kAppVersion))
      << homeTexts.join(" | ").toStdString();

  ui::HelpDialog help(root.shell());
  auto* about = help.findChild<QLabel*>("aboutVersion");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->text(), QStringLiteral("V") + kAppVersion + QStringLiteral("（Windows 版）"));
}

}  // namespace

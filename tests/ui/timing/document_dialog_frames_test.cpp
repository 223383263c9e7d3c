// The frames of the timing chart's dialogs over a main window: the design sizes at 1920 × 1080,
// the enlarged ones above it, and, when VELQUOR_SCREENSHOT_DIR names a folder, a picture of each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollArea>
#include <QStyle>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "state/app_controller.h"
#include "ui/kit/theme.h"
#include "ui/timing/action_editor_dialog.h"
#include "ui/timing/dependency_editor_dialog.h"
#include "ui/timing/phase_zone_dialog.h"
#include "ui/timing/settings_dialog.h"
#include "ui/timing/station_dialog.h"

namespace {

struct Frame {
  const char* name;
  std::function<QDialog*(QWidget*, AppController&)> open;
  QSize at1920;  // the width only, for the dialogs whose height follows their content
  bool scaled;
};

const Action& actionOf(AppController& c, qsizetype i) { return c.project().actions.at(i); }

const Frame kFrames[] = {
    {"settings",
     [](QWidget* w, AppController& c) { return new ui::SettingsDialog(w, c); },
     {860, 620},
     true},
    {"stations",
     [](QWidget* w, AppController& c) { return new ui::StationDialog(w, c); },
     {640, 560},
     true},
    {"phase_zones",
     [](QWidget* w, AppController& c) { return new ui::PhaseZoneDialog(w, c); },
     {620, 560},
     true},
    {"action_editor",
     [](QWidget* w, AppController& c) { return new ui::ActionEditorDialog(w, c, actionOf(c, 2)); },
     {460 + 48, 0},
     false},
    {"dependency_editor",
     [](QWidget* w, AppController& c) {
       return new ui::DependencyEditorDialog(w, c, actionOf(c, 4));
     },
     {420 + 48, 0},
     false},
};

TEST(DocumentDialogFrames, DesignSizeAt1920AndEnlargedOnlyTheLargeOnes) {
  AppController controller;
  for (const Frame& f : kFrames) {
    SCOPED_TRACE(f.name);
    QWidget window;
    window.resize(1920, 1080);
    std::unique_ptr<QDialog> d(f.open(&window, controller));
    d->show();
    if (f.at1920.height() > 0) {
      EXPECT_EQ(d->size(), f.at1920);
    } else {
      EXPECT_EQ(d->width(), f.at1920.width());
    }

    window.resize(2560, 1440);
    std::unique_ptr<QDialog> big(f.open(&window, controller));
    big->show();
    if (f.scaled) {
      EXPECT_EQ(big->size(),
                QSize(qRound(f.at1920.width() * 4 / 3.0), qRound(f.at1920.height() * 4 / 3.0)));
    } else {
      EXPECT_EQ(big->width(), f.at1920.width());
    }
  }
}

// Not a check: pictures to look at, written only when asked for.
TEST(DocumentDialogFrames, Screenshots) {
  const QString dir = qEnvironmentVariable("VELQUOR_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "set VELQUOR_SCREENSHOT_DIR to write the pictures";
  QDir().mkpath(dir);
  applyTheme(buildTheme(lightTokens));
  AppController controller;
  QWidget window;
  window.resize(1920, 1080);
  for (const Frame& f : kFrames) {
    std::unique_ptr<QDialog> d(f.open(&window, controller));
    d->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(
        d->grab().save(dir + QStringLiteral("/") + QLatin1String(f.name) + QStringLiteral(".png")));
    // The settings scroll: the sections below the first screen too.
    if (auto* scroll = d->findChild<QScrollArea*>(QStringLiteral("settingsScroll"))) {
      EXPECT_TRUE(scroll->widget()->grab().save(dir + QStringLiteral("/settings_sections.png")));
    }
  }
  // The other tests run without the application theme.
  qApp->setStyleSheet(QString());
  QApplication::setPalette(QApplication::style()->standardPalette());
}

}  // namespace

// The application entry: what it builds in the view it is given, and what it refuses.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>

#include "main.h"
#include "persistence/storage.h"

TEST(AppEntry, BuildsTheRootInsideTheView) {
  // The root starts the data folder and the recovery check: on a folder of the test's own.
  QTemporaryDir data;
  qputenv("APPDATA", data.path().toUtf8());
  Storage::instance().resetForTests();
  QWidget view;
  const char* argv[] = {"--ignored"};
  VqAppEntryArgs args{};
  args.struct_size = sizeof args;
  args.argc = 1;
  args.argv = argv;
  args.view = &view;
  ASSERT_EQ(VelquorAppMain(&args), 0);

  auto* root = view.findChild<QWidget*>(QStringLiteral("appRoot"));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->parentWidget(), &view);
  // The root fills the view, so the screens get the whole window.
  view.resize(640, 480);
  view.show();
  EXPECT_EQ(root->geometry(), QRect(0, 0, 640, 480));
  EXPECT_EQ(Storage::instance().appDir, data.path() + "/ZQV") << "the data folder comes first";
}

TEST(AppEntry, RefusesArgumentsItCannotUse) {
  EXPECT_NE(VelquorAppMain(nullptr), 0);
  VqAppEntryArgs noView{};
  noView.struct_size = sizeof noView;
  EXPECT_NE(VelquorAppMain(&noView), 0);
  QWidget view;
  VqAppEntryArgs oldCaller{};
  oldCaller.struct_size = sizeof(size_t);  // a caller built against a shorter struct
  oldCaller.view = &view;
  EXPECT_NE(VelquorAppMain(&oldCaller), 0);
  EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("appRoot")), nullptr);
}

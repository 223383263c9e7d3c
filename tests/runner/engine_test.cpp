// The engine embedding against the real application library: loading, the view, the first frame
// and the failures the runner relies on.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtWidgets/QWidget>
#include <string>

#include "engine/velquor_engine.h"

namespace {

const std::wstring kAppLibrary = QStringLiteral(VELQUOR_BUILD_DIR "/data/libapp.so").toStdWString();

VqEngineProject projectFor(const std::wstring& library) {
  VqEngineProject project{};
  project.assets_path = L"data/app_assets";
  project.icu_data_path = L"data/icudtl.dat";
  project.aot_library_path = library.c_str();
  return project;
}

}  // namespace

TEST(Engine, RunsTheApplicationLibraryInItsView) {
  const char* argv[] = {"one", "zwei"};
  VqEngineProject project = projectFor(kAppLibrary);
  project.entry_argc = 2;
  project.entry_argv = argv;
  VqViewControllerRef controller = VqViewControllerCreate(800, 600, VqEngineCreate(&project));
  ASSERT_NE(controller, nullptr);
  auto* view = static_cast<QWidget*>(VqViewControllerGetNativeWindow(controller));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->size(), QSize(800, 600));
  EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("appRoot")), nullptr);
  EXPECT_NE(VqEngineGetMessenger(VqViewControllerGetEngine(controller)), nullptr);
  VqViewControllerDestroy(controller);
}

TEST(Engine, NextFrameCallbackRunsOnceAfterAForcedRedraw) {
  VqEngineProject project = projectFor(kAppLibrary);
  VqViewControllerRef controller = VqViewControllerCreate(320, 200, VqEngineCreate(&project));
  ASSERT_NE(controller, nullptr);
  int calls = 0;
  VqEngineSetNextFrameCallback(
      VqViewControllerGetEngine(controller), [](void* n) { ++*static_cast<int*>(n); }, &calls);
  EXPECT_EQ(calls, 0);
  // The view is hidden, as the runner's window is before its first frame.
  VqViewControllerForceRedraw(controller);
  EXPECT_EQ(calls, 0) << "the callback waits until the frame is finished";
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_EQ(calls, 1);
  VqViewControllerForceRedraw(controller);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_EQ(calls, 1);
  VqViewControllerDestroy(controller);
}

TEST(Engine, ALibraryThatCannotRunGivesNoViewController) {
  const struct {
    const char* what;
    std::wstring library;
  } cases[] = {
      {"missing file", QStringLiteral(VELQUOR_BUILD_DIR "/data/no-such-lib.so").toStdWString()},
      {"no entry point",
       QStringLiteral(VELQUOR_BUILD_DIR "/app/libapp_core_linkcheck.so").toStdWString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VqEngineProject project = projectFor(c.library);
    testing::internal::CaptureStderr();
    VqViewControllerRef controller = VqViewControllerCreate(100, 100, VqEngineCreate(&project));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(controller, nullptr);
    EXPECT_EQ(err.rfind("Failed to create view controller.\n", 0), 0u) << err;
  }
  VqEngineProject none = projectFor(L"");
  EXPECT_EQ(VqEngineCreate(&none), nullptr);
  EXPECT_EQ(VqEngineCreate(nullptr), nullptr);
}

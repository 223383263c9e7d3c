// The engine embedding against the real application library: loading, the view, the first frame
// and the failures the runner relies on.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QLibrary>
#include <QtWidgets/QWidget>
#include <string>
#include <vector>

#include "engine/velquor_engine_win32.h"
#include "win32/layer.h"

namespace {

// Lives at namespace scope, so the pointer that projectFor takes from it stays valid through each
// test that uses it.
const std::wstring kAppLibrary = QStringLiteral(VELQUOR_BUILD_DIR "/data/libapp.so").toStdWString();

// The project points into `library`, which must outlive it.
VqEngineProject projectFor(const std::wstring& library) {
  // Value-initialised, so fields that are not set below are zero or null; a test that fills in no
  // entry arguments passes a count of 0.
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
  // The array has no closing null, so the count alone tells the engine where the arguments end.
  // Both fields must be set before VqEngineCreate gets the project.
  project.entry_argc = 2;
  project.entry_argv = argv;
  // The new engine goes straight into the controller and the test keeps no handle to it; later
  // calls fetch it with VqViewControllerGetEngine.
  VqViewControllerRef controller = VqViewControllerCreate(800, 600, VqEngineCreate(&project));
  ASSERT_NE(controller, nullptr);
  QWidget* view = win32::widgetFor(VqViewGetHWND(VqViewControllerGetView(controller)));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->size(), QSize(800, 600));
  // No events are processed between creation and this search, so the application's widgets must
  // already stand in the view when VqViewControllerCreate returns.
  EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("appRoot")), nullptr);
  EXPECT_NE(VqEngineGetMessenger(VqViewControllerGetEngine(controller)), nullptr);
  VqViewControllerDestroy(controller);
}

TEST(Engine, NextFrameCallbackRunsOnceAfterAForcedRedraw) {
  VqEngineProject project = projectFor(kAppLibrary);
  VqViewControllerRef controller = VqViewControllerCreate(320, 200, VqEngineCreate(&project));
  ASSERT_NE(controller, nullptr);
  int calls = 0;
  // A lambda without captures converts to a plain function pointer, so the counter has to travel
  // through the user pointer.
  VqEngineSetNextFrameCallback(
      VqViewControllerGetEngine(controller), [](void* n) { ++*static_cast<int*>(n); }, &calls);
  EXPECT_EQ(calls, 0);
  // The view is hidden, as the runner's window is before its first frame.
  VqViewControllerForceRedraw(controller);
  EXPECT_EQ(calls, 0) << "the callback waits until the frame is finished";
  // The redraw above only queued the callback; it runs from the event loop, and the count goes
  // from 0 to 1 here.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_EQ(calls, 1);
  // A second frame without registering again: the callback was used up by the first, so the count
  // stays at 1.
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
    // The capture spans both the engine's and the controller's creation, so the message is caught
    // whichever of them prints it.
    testing::internal::CaptureStderr();
    VqViewControllerRef controller = VqViewControllerCreate(100, 100, VqEngineCreate(&project));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(controller, nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // details may follow the first line.
    EXPECT_EQ(err.rfind("Failed to create view controller.\n", 0), 0u) << err;
  }
  // The project keeps a pointer into the string, which must outlive it.
  const std::wstring noLibrary;
  VqEngineProject none = projectFor(noLibrary);
  EXPECT_EQ(VqEngineCreate(&none), nullptr);
  EXPECT_EQ(VqEngineCreate(nullptr), nullptr);
}

namespace {

// Loads the probe library through the engine and reaches its recording functions.
struct Probe {
  VqViewControllerRef controller = nullptr;
  const VqAppMessenger* messenger = nullptr;
  const char* (*argument)(int) = nullptr;

  explicit Probe(std::vector<const char*> argv) {
    // Static because the project holds only a pointer to the characters, which would otherwise end
    // with the constructor.
    static const std::wstring path = QStringLiteral(PROBE_APP_PATH).toStdWString();
    VqEngineProject project = projectFor(path);
    project.entry_argc = static_cast<int>(argv.size());
    project.entry_argv = argv.data();
    // This has to come before the calls below: VelquorAppMain fills the globals that
    // ProbeMessenger and ProbeArgument read.
    controller = VqViewControllerCreate(10, 10, VqEngineCreate(&project));
    // Opening the same path reaches the copy the engine has already loaded, and so the same
    // globals. QLibrary's destructor does not unload, so the resolved functions outlive this
    // local.
    QLibrary library(QStringLiteral(PROBE_APP_PATH));
    messenger = reinterpret_cast<const VqAppMessenger* (*)()>(library.resolve("ProbeMessenger"))();
    argument = reinterpret_cast<const char* (*)(int)>(library.resolve("ProbeArgument"));
  }
  ~Probe() { VqViewControllerDestroy(controller); }
  // The runner's end of the messenger; the `messenger` field is the application's end of the same
  // engine.
  VqMessengerRef runnerSide() const {
    return VqEngineGetMessenger(VqViewControllerGetEngine(controller));
  }
};

}  // namespace

TEST(Engine, HandsTheEntryPointItsArgumentsInOrder) {
  Probe probe({"erste", "zweite", "三"});
  ASSERT_NE(probe.controller, nullptr);
  EXPECT_STREQ(probe.argument(0), "erste");
  EXPECT_STREQ(probe.argument(1), "zweite");
  EXPECT_STREQ(probe.argument(2), "三");
  // ProbeArgument gives null past the end, so this shows that exactly three arguments arrived.
  EXPECT_EQ(probe.argument(3), nullptr);
}

TEST(Engine, MessagesReachTheChannelHandlerAndRepliesComeBack) {
  Probe probe({});
  ASSERT_NE(probe.controller, nullptr);
  ASSERT_NE(probe.messenger, nullptr);
  struct Seen {
    std::string channel;
    std::string message;
  } seen;
  VqMessengerSetCallback(
      probe.runnerSide(), "orbaline/window",
      [](VqMessengerRef messenger, const VqPlatformMessage* m, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->channel = m->channel;
        // Built with an explicit size because the message holds a zero byte, at which a C string
        // would stop.
        s->message.assign(reinterpret_cast<const char*>(m->message), m->size);
        const uint8_t reply[] = {0, 42};
        VqMessengerSendResponse(messenger, m->response, reply, sizeof reply);
      },
      &seen);

  // A value no reply here would produce, so an untouched string can be told from an empty reply.
  std::string reply = "none";
  const auto onReply = [](const uint8_t* data, size_t size, void* user) {
    static_cast<std::string*>(user)->assign(reinterpret_cast<const char*>(data), size);
  };
  const uint8_t message[] = {'h', 'i', 0, 'x'};
  const VqAppMessenger* m = probe.messenger;
  // Handler and reply both run inside send: the checks below follow without any event processing.
  ASSERT_TRUE(m->send(m->context, "orbaline/window", message, sizeof message, onReply, &reply));
  EXPECT_EQ(seen.channel, "orbaline/window");
  EXPECT_EQ(seen.message, std::string("hi\0x", 4));
  // The handler's bytes 0 and 42, the latter being '*'; the length 2 keeps the leading zero byte.
  EXPECT_EQ(reply, std::string("\0*", 2));

  // Without a handler the send fails and no reply is made up.
  reply = "none";
  EXPECT_FALSE(m->send(m->context, "other/channel", message, sizeof message, onReply, &reply));
  // A null callback takes the handler away, after which the channel behaves like one that never
  // had any.
  VqMessengerSetCallback(probe.runnerSide(), "orbaline/window", nullptr, nullptr);
  EXPECT_FALSE(m->send(m->context, "orbaline/window", message, sizeof message, onReply, &reply));
  EXPECT_EQ(reply, "none");
}

// The runner over our Windows layer: the first window's geometry at the screen's DPI, the window
// class's life, the title bar after the theme setting, DPI moves, the command line and console,
// and the host window with the engine: showing on the first frame, the window channel, font
// changes and closing.
#include "runner.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QLibrary>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_window.h"
#include "offscreen_screens.h"
#include "rect_compare.h"
#include "win32/layer.h"
#include "win32_window.h"

namespace {

// In physical pixels of the screen. The rectangle starts zeroed, so a call that leaves it alone
// yields an empty one.
RECT windowRect(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

QSize physicalSize(HWND w) {
  const RECT r = windowRect(w);
  return QSize(r.right - r.left, r.bottom - r.top);
}

}  // namespace

TEST(RunnerGeometry, TheFirstWindowIsAFixedShareOfTheScreenInLogicalPixels) {
  // The expected size is 94 % of the logical screen, rounded down. At 120 DPI the scale is 1.25:
  // 1920 / 1.25 = 1536, of which 94 % is 1443.84, so 1443; 1080 / 1.25 = 864 gives 812. A negative
  // DPI counts as scale 1, just as 0 does.
  const struct {
    int dpi, width, height;
    WindowGeometry expected;
  } cases[] = {
      {96, 1920, 1080, {10, 10, 1804, 1015}},
      {144, 2880, 1620, {10, 10, 1804, 1015}},
      {120, 1920, 1080, {10, 10, 1443, 812}},
      {0, 1920, 1080, {10, 10, 1804, 1015}},  // no DPI reported: scale 1
      {-96, 1366, 768, {10, 10, 1284, 721}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    const WindowGeometry g = InitialWindowGeometry(c.dpi, c.width, c.height);
    EXPECT_EQ(g.x, c.expected.x);
    EXPECT_EQ(g.y, c.expected.y);
    EXPECT_EQ(g.width, c.expected.width);
    EXPECT_EQ(g.height, c.expected.height);
  }
}

TEST(RunnerGeometry, TheWindowIsMadeAtTheMonitorsScale) {
  // Puts the old screens back when it is destroyed. Declared outside the loop, it outlives each
  // window made on the changed screens.
  OffscreenScreens screens;
  // Both rows come from the same logical 10, 10, 1804 x 1015. At 144 DPI everything is multiplied
  // by 1.5: origin 15, width 2706, and height 1522.5 cut to 1522.
  const struct {
    OffscreenScreen screen;
    RECT physical;
  } cases[] = {
      {{0, 1920, 1080, 96}, {10, 10, 10 + 1804, 10 + 1015}},
      {{0, 2880, 1620, 144}, {15, 15, 15 + 2706, 15 + 1522}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen.dpi);
    // Must precede the calls below, which read DPI and size from whichever screen is current.
    screens.set({c.screen});
    // What wWinMain reads of the screen.
    HDC dc = GetDC(nullptr);
    const WindowGeometry g =
        InitialWindowGeometry(GetDeviceCaps(dc, LOGPIXELSX), GetSystemMetrics(SM_CXSCREEN),
                              GetSystemMetrics(SM_CYSCREEN));
    ReleaseDC(nullptr, dc);
    Win32Window window;
    ASSERT_TRUE(window.CreateNativeWindow(L"ZQV岚朴", {g.x, g.y}, {g.width, g.height}));
    EXPECT_EQ(windowRect(window.NativeHandle()), c.physical);
    // The client area is as large as the whole window rectangle, so no frame is counted in the
    // size.
    const RECT client = window.ClientArea();
    EXPECT_EQ(client.right, c.physical.right - c.physical.left);
    EXPECT_EQ(client.bottom, c.physical.bottom - c.physical.top);
    // Qt's own view of the same window, in its logical pixels.
    EXPECT_EQ(win32::widgetFor(window.NativeHandle())->geometry(), QRect(10, 10, 1804, 1015));
  }
}

TEST(RunnerWindowClass, RegisteredForTheFirstWindowAndGoneWithTheLastWindowObject) {
  // The count is shared by the whole process, so this also requires that earlier tests left no
  // window object behind.
  ASSERT_EQ(Win32Window::OpenWindowCount(), 0);
  ASSERT_FALSE(Win32Window::ClassRegistered());
  {
    // Never creates a native window; its mere existence is what keeps the class registered further
    // down.
    Win32Window kept;
    auto replaced = std::make_unique<Win32Window>();
    // The count follows the objects, not the native windows: it is 2 although neither has created
    // one yet.
    EXPECT_EQ(Win32Window::OpenWindowCount(), 2);
    ASSERT_TRUE(replaced->CreateNativeWindow(L"a", {0, 0}, {100, 100}));
    EXPECT_TRUE(Win32Window::ClassRegistered());
    // Saved now because NativeHandle returns the new window after the second creation.
    const HWND first = replaced->NativeHandle();
    ASSERT_TRUE(replaced->CreateNativeWindow(L"b", {0, 0}, {100, 100}));
    EXPECT_FALSE(IsWindow(first)) << "a second creation replaces the first window";
    EXPECT_TRUE(IsWindow(replaced->NativeHandle()));
    const HWND second = replaced->NativeHandle();
    replaced.reset();
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(Win32Window::OpenWindowCount(), 1);
    EXPECT_TRUE(Win32Window::ClassRegistered()) << "another window object is left";
  }
  EXPECT_EQ(Win32Window::OpenWindowCount(), 0);
  EXPECT_FALSE(Win32Window::ClassRegistered());
}

namespace {

const std::wstring kThemeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Empty when the attribute was never set on this window, which differs from being set to the light
// value.
std::optional<std::vector<BYTE>> darkMode(HWND w) {
  return win32::stand_in::windowAttribute(w, 20);
}

// The attribute is compared as raw bytes: a four-byte 1 with the low byte first.
const std::vector<BYTE> kDark{1, 0, 0, 0};
const std::vector<BYTE> kLight{0, 0, 0, 0};

// The destructor removes the value even when an ASSERT leaves the test early, so later windows
// start without a setting. Declare it before the windows that depend on it.
struct ThemeSetting {
  ~ThemeSetting() {
    win32::stand_in::removeRegistryValue(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme");
  }
  // The setting runs opposite to the window attribute: 0 asks for a dark title bar, 1 for a light
  // one.
  void set(DWORD v) {
    win32::stand_in::setRegistryDword(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", v);
  }
};

}  // namespace

TEST(RunnerTitleBar, FollowsTheAppThemeSetting) {
  ThemeSetting setting;
  {
    Win32Window unset;
    ASSERT_TRUE(unset.CreateNativeWindow(L"t", {0, 0}, {10, 10}));
    EXPECT_EQ(darkMode(unset.NativeHandle()), std::nullopt) << "no setting: the system's default";
  }
  // Set before the next window exists, because creation itself applies the setting; no message is
  // sent before the first check.
  setting.set(0);
  Win32Window window;
  ASSERT_TRUE(window.CreateNativeWindow(L"t", {0, 0}, {10, 10}));
  const HWND h = window.NativeHandle();
  EXPECT_EQ(darkMode(h), kDark);

  setting.set(1);
  EXPECT_EQ(darkMode(h), kDark) << "changes wait for the colour message";
  SendMessageW(h, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
  EXPECT_EQ(darkMode(h), kLight);

  // The desktop's theme change arrives as the same message.
  setting.set(0);
  QEvent themeChange(QEvent::ThemeChange);
  QCoreApplication::sendEvent(win32::widgetFor(h), &themeChange);
  EXPECT_EQ(darkMode(h), kDark);

  // A value of another type cannot be read: the title bar stays as it is.
  win32::stand_in::setRegistryString(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", L"1");
  // Read as a number, the text "1" would mean light; staying dark shows that it was not taken.
  SendMessageW(h, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
  EXPECT_EQ(darkMode(h), kDark);
}

TEST(RunnerDpi, AMoveToAMonitorOfAnotherDpiTakesTheSuggestedRectangle) {
  Win32Window window;
  ASSERT_TRUE(window.CreateNativeWindow(L"t", {10, 10}, {800, 600}));
  auto* content = new QWidget;
  window.SetContentWindow(win32::handleFor(content));
  // SetContentWindow fits the content to the client area at once, without waiting for a resize.
  EXPECT_EQ(physicalSize(win32::handleFor(content)), QSize(800, 600));

  // 800 x 600 at 150 % is 1200 x 900. The origin differs from the window's own, so the check also
  // proves that the position is taken from here.
  RECT suggested{100, 120, 100 + 1200, 120 + 900};
  // wParam carries the new DPI for both axes and lParam the rectangle's address. SendMessageW
  // returns only after the window has handled it, so a local is enough.
  SendMessageW(window.NativeHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(windowRect(window.NativeHandle()), suggested);
  EXPECT_EQ(physicalSize(win32::handleFor(content)), QSize(1200, 900)) << "the content follows";
}

TEST(RunnerDpi, MovingOntoAScreenOfAnotherDpiRescalesTheWindow) {
  OffscreenScreens screens;
  // The second screen starts at x = 1920, where the first one ends. OffscreenScreens numbers the
  // names from 0, so it is called "screen1".
  screens.set({{0, 1920, 1080, 96}, {1920, 2880, 1620, 144}});
  Win32Window window;
  ASSERT_TRUE(window.CreateNativeWindow(L"t", {10, 10}, {800, 600}));
  auto* content = new QWidget;
  window.SetContentWindow(win32::handleFor(content));
  window.Show();
  const HWND h = window.NativeHandle();
  // SWP_NOSIZE makes the two zeros for the size irrelevant; only the position changes, to 1950, 30
  // on the second screen.
  SetWindowPos(h, nullptr, 1920 + 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  QCoreApplication::processEvents();
  EXPECT_EQ(win32::widgetFor(h)->screen()->name(), QStringLiteral("screen1"));
  EXPECT_EQ(physicalSize(h), QSize(1200, 900)) << "the same logical size at 150 %";
  EXPECT_EQ(physicalSize(win32::handleFor(content)), QSize(1200, 900));
  // Qt's logical size is unchanged while the physical one grew by half: 1200 / 1.5 = 800 and 900 /
  // 1.5 = 600.
  EXPECT_EQ(content->size(), QSize(800, 600));
}

TEST(RunnerText, WideToUtf8) {
  EXPECT_EQ(WideToUtf8(nullptr), "");
  EXPECT_EQ(WideToUtf8(L""), "");
  EXPECT_EQ(WideToUtf8(L"D:\\图纸\\总体 布置.seq.json"), "D:\\图纸\\总体 布置.seq.json");
  // One wchar_t holds the whole code point, which needs a 32-bit wchar_t; in UTF-8 it becomes four
  // bytes.
  const std::wstring emoji(1, wchar_t(0x1F600));
  EXPECT_EQ(WideToUtf8(emoji.c_str()), "\xF0\x9F\x98\x80");
  // A lone low surrogate stands for no character. The valid "ab" before it is dropped too.
  const std::wstring invalid = L"ab" + std::wstring(1, wchar_t(0xDC00));
  EXPECT_EQ(WideToUtf8(invalid.c_str()), "") << "not valid text: nothing rather than half";
  // Text that is too long is cut rather than refused: of 40000 characters the first 32767 remain.
  const std::wstring longest(40000, L'x');
  EXPECT_EQ(WideToUtf8(longest.c_str()), std::string(32767, 'x'));
}

TEST(RunnerCommandLine, TheArgumentsAfterTheProgramNameInUtf8AndInOrder) {
  // The program name is dropped in each row. A quoted path with a space stays one argument, and a
  // pair of quotes with nothing between them still counts as an empty one.
  const struct {
    std::wstring line;
    std::vector<std::string> expected;
  } cases[] = {
      {L"Velquor.exe", {}},
      {LR"("C:\Program Files\Velquor\Velquor.exe" --open "D:\图纸\总体 布置.seq.json")",
       {"--open", "D:\\图纸\\总体 布置.seq.json"}},
      {L"Velquor one \"\" three", {"one", "", "three"}},
  };
  for (const auto& c : cases) {
    win32::stand_in::setCommandLine(c.line);
    EXPECT_EQ(CollectCommandLineArguments(), c.expected);
  }
  // Takes the command line set above away again, so that it does not reach later tests.
  win32::stand_in::setCommandLine(std::nullopt);
}

TEST(RunnerConsoleDeathTest, ADebugConsoleTakesOverBothStandardStreams) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string console = dir.filePath(QStringLiteral("console")).toStdString();
  // The statement runs in a child process, so this process keeps its own streams. _Exit skips the
  // usual flushing, hence the explicit fflush of all streams. The empty pattern accepts any
  // standard error; the text is looked for in the file afterwards.
  EXPECT_EXIT(
      {
        win32::stand_in::setConsoleDevice(console);
        AttachDebugConsole();
        std::printf("to standard output\n");
        std::fprintf(stderr, "to standard error\n");
        std::fflush(nullptr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  QFile written(QString::fromStdString(console));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray text = written.readAll();
  EXPECT_TRUE(text.contains("to standard output\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("to standard error\n")) << text.toStdString();

  // Without a console the streams stay where they were.
  EXPECT_EXIT(
      {
        win32::stand_in::setConsoleDevice(std::string());
        AttachDebugConsole();
        std::fprintf(stderr, "still the old standard error\n");
        std::fflush(nullptr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "still the old standard error");
}

namespace {

// A host window over the probe application library.
class HostWindowTest : public ::testing::Test {
 protected:
  static vq::EngineProject project(const QString& library) {
    vq::EngineProject p(L"data");
    p.aotLibraryPath = library.toStdWString();
    return p;
  }

  // Creating the window starts the engine and with it the probe's entry point, which records the
  // messenger. ProbeMessenger can therefore be asked only afterwards. A failed ASSERT here keeps
  // the test body from running.
  void SetUp() override {
    window = std::make_unique<HostWindow>(project(QStringLiteral(PROBE_APP_PATH)));
    ASSERT_TRUE(window->CreateNativeWindow(L"ZQV岚朴", {10, 10}, {640, 480}));
    QLibrary probe(QStringLiteral(PROBE_APP_PATH));
    messenger = reinterpret_cast<const VqAppMessenger* (*)()>(probe.resolve("ProbeMessenger"))();
    ASSERT_NE(messenger, nullptr);
  }

  // Sends a message on the window channel as the application does; the reply, when one came.
  std::optional<std::string> send(const vq::codec::Bytes& message) {
    // Stays without a value when no reply comes. An empty reply, which means not implemented,
    // becomes an empty string instead, so tests can tell the two apart.
    std::optional<std::string> reply;
    // The reply has to arrive before send returns, since the lambda writes into a local of this
    // function.
    const bool sent = messenger->send(
        messenger->context, "orbaline/window", message.data(), message.size(),
        [](const uint8_t* data, size_t size, void* user) {
          static_cast<std::optional<std::string>*>(user)->emplace(
              reinterpret_cast<const char*>(data), size);
        },
        &reply);
    EXPECT_TRUE(sent);
    return reply;
  }

  std::wstring title() const {
    // Room for 255 characters and the closing null; a longer title would be compared cut off.
    wchar_t buffer[256] = {};
    GetWindowTextW(window->NativeHandle(), buffer, 256);
    return buffer;
  }

  std::unique_ptr<HostWindow> window;
  const VqAppMessenger* messenger = nullptr;
};

// Brings an encoded reply into the form that send returns, so the two compare byte for byte.
std::string bytes(const vq::codec::Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST_F(HostWindowTest, HostsTheViewAndShowsOnTheFirstFrame) {
  const HWND h = window->NativeHandle();
  ASSERT_NE(window->ViewController(), nullptr);
  const HWND view = window->ViewController()->NativeWindow();
  EXPECT_EQ(GetParent(view), h);
  EXPECT_EQ(physicalSize(view), QSize(640, 480)) << "the view fills the client area";
  EXPECT_EQ(title(), L"ZQV岚朴");
  // SetUp created the window but processed no events, so the callback for the first frame is still
  // waiting.
  EXPECT_FALSE(IsWindowVisible(h)) << "nothing is shown before the application has drawn";
  QCoreApplication::processEvents();
  EXPECT_TRUE(IsWindowVisible(h));
}

TEST_F(HostWindowTest, SetTitleSetsTextTitlesAndAnswersSuccessWhateverItsArgument) {
  const std::string success = bytes(vq::codec::encodeSuccess());
  // The order of the rows matters: the arguments that are no text must leave the title set by the
  // row before them. The last row shows that an empty text is still a text and clears the title.
  const struct {
    vq::codec::Value argument;
    std::wstring title;
  } cases[] = {
      {std::string("ZQV岚朴 · 时序图设计 - 未命名文件 *"), L"ZQV岚朴 · 时序图设计 - 未命名文件 *"},
      {std::string("𝄞 Ünïcödé"), L"𝄞 Ünïcödé"},
      {int64_t{42}, L"𝄞 Ünïcödé"},  // not a text: unchanged
      {vq::codec::Value{}, L"𝄞 Ünïcödé"},
      {true, L"𝄞 Ünïcödé"},
      {std::string(), L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument.index());
    EXPECT_EQ(send(vq::codec::encodeMethodCall({"setTitle", c.argument})), success);
    EXPECT_EQ(title(), c.title);
    // Qt's own record of the title must agree with what GetWindowTextW reports.
    EXPECT_EQ(win32::widgetFor(window->NativeHandle())->windowTitle(),
              QString::fromStdWString(c.title));
  }
}

TEST_F(HostWindowTest, OtherMethodsAreNotImplemented) {
  // Near misses in case, a trailing space and an empty name: the method name has to match exactly.
  for (const char* method : {"getTitle", "SetTitle", "setTitle ", "close", ""}) {
    for (const vq::codec::Value& argument :
         {vq::codec::Value{std::string("新标题")}, vq::codec::Value{}, vq::codec::Value{1.5}}) {
      EXPECT_EQ(send(vq::codec::encodeMethodCall({method, argument})), std::string()) << method;
    }
  }
  EXPECT_EQ(title(), L"ZQV岚朴");
}

TEST_F(HostWindowTest, AMessageThatIsNoMethodCallIsNamedOnStandardError) {
  // Nothing at all, a lone type byte, and a text that announces 8 bytes but brings only 3.
  for (const vq::codec::Bytes& garbage :
       {vq::codec::Bytes{}, vq::codec::Bytes{0x07}, vq::codec::Bytes{5, 8, 's', 'e', 't'}}) {
    testing::internal::CaptureStderr();
    const std::optional<std::string> reply = send(garbage);
    const std::string err = testing::internal::GetCapturedStderr();
    // Comparing with an empty string also proves that a reply came, since an optional without a
    // value would not be equal.
    EXPECT_EQ(reply, std::string()) << "answered as not implemented";
    EXPECT_EQ(err, "Unable to construct method call from message on channel orbaline/window\n");
  }
  EXPECT_EQ(title(), L"ZQV岚朴");
}

namespace {

class FontChanges : public QObject {
 public:
  int count = 0;

 protected:
  // Returns false so that the event still reaches the view; the filter only counts.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::ApplicationFontChange) ++count;
    return false;
  }
};

}  // namespace

TEST_F(HostWindowTest, FontChangesReachTheApplicationOnlyWhileItRuns) {
  const HWND h = window->NativeHandle();
  QWidget* view = win32::widgetFor(window->ViewController()->NativeWindow());
  FontChanges changes;
  view->installEventFilter(&changes);
  // The event is delivered within SendMessageW, so the count can be checked without running the
  // event loop.
  EXPECT_EQ(SendMessageW(h, WM_FONTCHANGE, 0, 0), 0);
  EXPECT_EQ(changes.count, 1);

  // The controller goes first when the window is destroyed; a font change after it has nothing
  // left to tell.
  window->OnWindowDestroying();
  EXPECT_EQ(window->ViewController(), nullptr);
  // Tried twice without a controller: by a direct call here, then through the window's message
  // route below.
  EXPECT_EQ(window->HandleMessage(h, WM_FONTCHANGE, 0, 0), 0);
  EXPECT_EQ(SendMessageW(h, WM_FONTCHANGE, 0, 0), 0);
}

TEST_F(HostWindowTest, ClosingTellsTheApplicationFirstThenDestroysAndQuits) {
  window->SetQuitWhenClosed(true);
  // Both handles are saved first, because after closing the controller is gone and can no longer
  // be asked for its view.
  const HWND h = window->NativeHandle();
  const HWND view = window->ViewController()->NativeWindow();
  int heard = 0;
  bool viewStood = false;
  // Records at the moment of the signal whether the view still exists; checking after the dispatch
  // would come too late to show the order.
  const auto hook = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
    ++heard;
    viewStood = IsWindow(view) != 0;
  });
  // The close button's request, as the window system makes it.
  win32::widgetFor(h)->close();
  MSG m{};
  // The close request waits in the queue as a message, so nothing has been destroyed yet;
  // DispatchMessageW below does the work.
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
  DispatchMessageW(&m);
  // The lambda refers to locals of this test, so it must not stay connected to the application
  // object.
  QObject::disconnect(hook);
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(viewStood) << "the application hears of the exit while it still runs";
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(IsWindow(view));
  EXPECT_EQ(window->ViewController(), nullptr);
  // GetMessageW returns FALSE for WM_QUIT alone; its wParam, checked below, is the exit code.
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 0u);
}

TEST(HostWindowFailure, AnEngineThatCannotStartFailsTheCreation) {
  vq::EngineProject p(L"data");
  p.aotLibraryPath = QStringLiteral(VELQUOR_BUILD_DIR "/data/no-such-app.so").toStdWString();
  HostWindow window(p);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(window.CreateNativeWindow(L"ZQV岚朴", {10, 10}, {640, 480}));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Failed to create view controller.\n", 0), 0u) << err;
  // Gives a pending first-frame callback the chance to run; even then the window must not appear.
  QCoreApplication::processEvents();
  EXPECT_FALSE(IsWindowVisible(window.NativeHandle()));
}

TEST(RunnerResources, TheIconHoldsTheLogoInSevenSizesOf32BitPngImages) {
  QFile file(QStringLiteral(VELQUOR_BUILD_DIR "/runner/Velquor.ico"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray ico = file.readAll();
  // Reads two bytes, low byte first. The cast to quint8 matters because char may be signed, and a
  // byte such as 0x89 would otherwise become negative.
  const auto u16 = [&](qsizetype at) {
    return static_cast<int>(static_cast<quint8>(ico[at]) | (static_cast<quint8>(ico[at + 1]) << 8));
  };
  const auto u32 = [&](qsizetype at) { return u16(at) | (u16(at + 2) << 16); };
  // The header read below takes six bytes: a reserved field, the type and the number of images.
  ASSERT_GE(ico.size(), 6);
  EXPECT_EQ(u16(0), 0);
  EXPECT_EQ(u16(2), 1) << "an icon, not a cursor";
  ASSERT_EQ(u16(4), 7);
  const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(sizes[i]);
    // The directory follows the 6-byte header with 16 bytes per image, so the entry for 32 pixels
    // (i = 2) starts at 38.
    const qsizetype entry = 6 + 16 * i;
    // The width is a single byte and cannot hold 256, which is stored as 0; the remainder gives
    // just that and leaves the smaller sizes unchanged.
    EXPECT_EQ(static_cast<quint8>(ico[entry]), sizes[i] % 256);
    EXPECT_EQ(u16(entry + 6), 32) << "bits per pixel";
    // The entry stores the image's length at offset 8 and its position in the file at offset 12,
    // the reverse of the order mid expects.
    const QByteArray png = ico.mid(u32(entry + 12), u32(entry + 8));
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.size(), QSize(sizes[i], sizes[i]));
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the rounded corner is transparent";
    // The centre must be fully opaque, so an image that is transparent throughout cannot pass on
    // its corner alone.
    EXPECT_EQ(qAlpha(image.pixel(sizes[i] / 2, sizes[i] / 2)), 255);
  }
}

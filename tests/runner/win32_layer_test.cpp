// Our Windows layer on Qt: text conversion, the command line, windows and the messages their
// widgets send, the message loop over Qt's, the registry stand-in and screens as Windows counts.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>
#include <string>
#include <vector>

#include "offscreen_screens.h"
#include "rect_compare.h"
#include "win32/layer.h"

namespace {

// Calls the Windows functions of the layer as a Windows program would and compares the results
// with fixed values or with Qt's own objects. The text tests go through two helpers that turn a
// refused conversion into a marker string. The window tests register a class whose procedure
// records each message in g_sent before default handling, so a test clears that list just before
// the step it examines. The message loop test posts from zero timers, which fire only once
// GetMessageW is running Qt's event loop. Registry values are removed again by the test that sets
// them.
std::string toUtf8(const std::wstring& wide, DWORD flags) {
  // With no buffer the call only returns the length needed. Passing the text's own length keeps
  // embedded zeros and counts no terminator.
  const int n = WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
  // A result of 0 is right for empty text, so it means failure only when there was something to
  // convert.
  return n == 0 && !wide.empty() ? "<failed>" : out;
}

// Works in the same two passes as toUtf8: measure, then fill a string of exactly that length.
std::wstring toWide(const std::string& utf8, DWORD flags) {
  const int n =
      MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return n == 0 && !utf8.empty() ? L"<failed>" : out;
}

}  // namespace

TEST(Win32Text, ConvertsBetweenUtf8AndWideText) {
  // The third case puts U+1F600 into a single wchar_t, so it relies on wide characters of 32 bits
  // rather than surrogate pairs. The fourth gives its length explicitly, because a plain literal
  // would end at the embedded zero.
  const struct {
    std::wstring wide;
    std::string utf8;
  } cases[] = {
      {L"ZQV", "ZQV"},
      {L"ZQV岚朴 · 时序图设计", "ZQV岚朴 · 时序图设计"},
      {std::wstring(1, wchar_t(0x1F600)), "\xF0\x9F\x98\x80"},
      {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUtf8(c.wide, WC_ERR_INVALID_CHARS), c.utf8);
    EXPECT_EQ(toWide(c.utf8, MB_ERR_INVALID_CHARS), c.wide);
  }
}

TEST(Win32Text, IllFormedTextFailsWhenStrictAndIsReplacedOtherwise) {
  const std::wstring loneSurrogate = L"a" + std::wstring(1, wchar_t(0xD800)) + L"b";
  EXPECT_EQ(toUtf8(loneSurrogate, WC_ERR_INVALID_CHARS), "<failed>");
  // EF BF BD is U+FFFD in UTF-8. The literal is split because "b" is a hex digit and would
  // otherwise be read as part of the escape before it.
  EXPECT_EQ(toUtf8(loneSurrogate, 0),
            "a\xEF\xBF\xBD"
            "b");
  // In these cases every byte that belongs to no valid sequence gets its own U+FFFD: the three
  // bytes ED A0 80 give three. The "(" after the stray lead byte is valid by itself and is kept.
  const struct {
    std::string utf8;
    std::wstring replaced;
  } cases[] = {
      {"\xC3\x28", L"\xFFFD("},                 // a lead byte without its continuation
      {"\xC0\xAF", L"\xFFFD\xFFFD"},            // an overlong form
      {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},  // a surrogate written in UTF-8
      {"ab\xE5\xB2", L"ab\xFFFD\xFFFD"},        // cut off inside a character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toWide(c.utf8, MB_ERR_INVALID_CHARS), L"<failed>");
    EXPECT_EQ(toWide(c.utf8, 0), c.replaced);
  }
  // A buffer too small for the text takes none of it.
  char small[2];
  // The character takes three bytes in UTF-8 and the buffer holds two.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"岚", 1, small, 2, nullptr, nullptr), 0);
}

TEST(Win32CommandLine, SplitsAsWindowsDoes) {
  const struct {
    std::wstring line;
    std::vector<std::wstring> args;
  } cases[] = {
      {L"Velquor.exe", {L"Velquor.exe"}},
      {L"Velquor.exe  one\ttwo ", {L"Velquor.exe", L"one", L"two"}},
      {LR"("C:\Program Files\Velquor\Velquor.exe" "two words" 岚朴)",
       {LR"(C:\Program Files\Velquor\Velquor.exe)", L"two words", L"岚朴"}},
      {LR"(p C:\a\b\ "c d\\" e\\\"f)", {L"p", LR"(C:\a\b\)", LR"(c d\)", LR"(e\"f)"}},
      {LR"(p "" "say ""hi""" x"y z"w)", {L"p", L"", LR"(say "hi")", L"xy zw"}},
  };
  for (const auto& c : cases) {
    int count = -1;
    LPWSTR* argv = CommandLineToArgvW(c.line.c_str(), &count);
    ASSERT_NE(argv, nullptr);
    EXPECT_EQ(std::vector<std::wstring>(argv, argv + count), c.args);
    EXPECT_EQ(argv[count], nullptr);
    // The array is the only thing released; the strings are not freed one by one.
    LocalFree(argv);
  }
}

TEST(Win32CommandLine, TheProcessCommandLineSplitsBackIntoItsArguments) {
  // With no command line set, GetCommandLineW has to give one that splits back into the arguments
  // Qt reports for this process.
  win32::stand_in::setCommandLine(std::nullopt);
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  ASSERT_NE(argv, nullptr);
  const QStringList expected = QCoreApplication::arguments();
  // The loop indexes the expected list by this count, so a mismatch has to stop the test here.
  ASSERT_EQ(count, expected.size());
  for (int i = 0; i < count; ++i) EXPECT_EQ(QString::fromWCharArray(argv[i]), expected[i]);
  LocalFree(argv);
}

namespace {

// A window class whose procedure writes down what it is sent.
struct Sent {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
std::vector<Sent> g_sent;
// Copied out during WM_NCCREATE, because the CREATESTRUCTW that lparam points to is valid only
// while that message is handled.
LPVOID g_createParam = nullptr;

// The message is recorded before default handling runs, so messages sent from inside that handling
// come after it: WM_CLOSE stands ahead of the WM_DESTROY it causes.
LRESULT recordingProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  g_sent.push_back({message, wparam, lparam});
  if (message == WM_NCCREATE)
    g_createParam = reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams;
  return DefWindowProcW(window, message, wparam, lparam);
}

class Win32Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sent.clear();
    WNDCLASSW c{};
    c.lpfnWndProc = &recordingProcedure;
    c.lpszClassName = L"TEST_WINDOW";
    ASSERT_NE(RegisterClassW(&c), 0);
  }
  // Destroying a parent takes its children along, so a later handle in the list may already be
  // dead. The windows go before their class is unregistered.
  void TearDown() override {
    for (HWND w : made)
      if (IsWindow(w)) DestroyWindow(w);
    UnregisterClassW(L"TEST_WINDOW", nullptr);
  }
  HWND make(int x, int y, int width, int height, HWND parent = nullptr) {
    // The address of the list serves as the creation parameter; a test compares it with what
    // WM_NCCREATE delivered.
    HWND w = CreateWindowExW(0, L"TEST_WINDOW", L"测试", parent ? WS_CHILD : WS_OVERLAPPEDWINDOW, x,
                             y, width, height, parent, nullptr, GetModuleHandleW(nullptr), &made);
    made.push_back(w);
    return w;
  }
  std::vector<UINT> messages() const {
    std::vector<UINT> out;
    for (const Sent& s : g_sent) out.push_back(s.message);
    return out;
  }
  std::vector<HWND> made;
};

// The right and bottom edges lie just past the window: x 10 and width 300 give a right edge of
// 310.
RECT windowRect(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

}  // namespace

TEST_F(Win32Windows, CreationSendsItsMessagesAndTheWindowStartsHidden) {
  HWND w = make(10, 20, 300, 200);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
  EXPECT_EQ(g_createParam, &made);
  EXPECT_EQ(windowRect(w), (RECT{10, 20, 310, 220}));
  QWidget* widget = win32::widgetFor(w);
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->isWindow());
  EXPECT_EQ(widget->geometry(), QRect(10, 20, 300, 200)) << "one pixel is one pixel at 96 DPI";
  EXPECT_EQ(widget->windowTitle(), QStringLiteral("测试"));
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(ShowWindow(w, SW_SHOWNORMAL)) << "was hidden";
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_TRUE(ShowWindow(w, SW_SHOWNORMAL)) << "was visible";
  EXPECT_EQ(
      CreateWindowExW(0, L"NO_SUCH_CLASS", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
}

TEST_F(Win32Windows, MovingAndSizingTellTheWindowItsNewClientSizeAtOnce) {
  HWND w = make(0, 0, 100, 100);
  g_sent.clear();
  // No events are processed between this call and the check, so WM_SIZE has to be sent before
  // SetWindowPos returns.
  ASSERT_TRUE(SetWindowPos(w, nullptr, 50, 60, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE));
  ASSERT_EQ(messages(), std::vector<UINT>{WM_SIZE});
  // WM_SIZE packs the width into the low word of lparam and the height into the high word.
  EXPECT_EQ(LOWORD(g_sent[0].lparam), 640);
  EXPECT_EQ(HIWORD(g_sent[0].lparam), 480);
  EXPECT_EQ(windowRect(w), (RECT{50, 60, 690, 540}));
  RECT client{};
  GetClientRect(w, &client);
  EXPECT_EQ(client, (RECT{0, 0, 640, 480}));
  // Moving alone sends no size.
  g_sent.clear();
  // SWP_NOSIZE makes the call ignore the two zeros, so the window stays 640 × 480 and its right
  // edge is 5 + 640 = 645.
  SetWindowPos(w, nullptr, 5, 5, 0, 0, SWP_NOSIZE);
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(windowRect(w), (RECT{5, 5, 645, 485}));
  // A resize from outside (the window manager, the user) reaches the window too.
  ShowWindow(w, SW_SHOWNORMAL);
  // Lets the events of showing the window run first, so that their messages are cleared and not
  // counted with the resize.
  QCoreApplication::processEvents();
  g_sent.clear();
  win32::widgetFor(w)->resize(300, 200);
  QCoreApplication::processEvents();
  ASSERT_EQ(messages(), std::vector<UINT>{WM_SIZE});
  EXPECT_EQ(g_sent[0].lparam, MAKELPARAM(300, 200));
}

TEST_F(Win32Windows, ACloseRequestWaitsInTheQueueAndDefaultHandlingDestroysTheWindow) {
  HWND parent = make(0, 0, 200, 200);
  HWND child = make(0, 0, 50, 50, parent);
  ShowWindow(parent, SW_SHOWNORMAL);
  // Becomes null when the widget is deleted, which shows later that destroying the window took the
  // Qt object with it.
  QPointer<QWidget> widget = win32::widgetFor(parent);
  g_sent.clear();
  EXPECT_FALSE(widget->close()) << "Qt's close waits for the window's answer";
  EXPECT_TRUE(g_sent.empty()) << "nothing is sent while the request is on the stack";
  MSG m{};
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.hwnd, parent);
  EXPECT_EQ(m.message, WM_CLOSE);
  // The recording procedure passes WM_CLOSE on to DefWindowProcW, which destroys the window and
  // its child before this call returns.
  DispatchMessageW(&m);
  // The window first, then the one inside it, each while its handle still works.
  EXPECT_EQ(messages(),
            (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_TRUE(widget.isNull());
  EXPECT_FALSE(DestroyWindow(parent));
  EXPECT_NE(make(0, 0, 10, 10), parent) << "a handle is never given out twice";
}

TEST_F(Win32Windows, AWidgetMadeElsewhereBecomesAVisibleChild) {
  HWND top = make(0, 0, 400, 300);
  auto* foreign = new QWidget;
  // The widget was made by plain Qt code; asking for its handle is what lets the window functions
  // below work on it.
  HWND child = win32::handleFor(foreign);
  EXPECT_EQ(win32::handleFor(foreign), child) << "one handle for one widget";
  SetParent(child, top);
  MoveWindow(child, 0, 0, 400, 300, TRUE);
  EXPECT_EQ(foreign->parentWidget(), win32::widgetFor(top));
  EXPECT_EQ(foreign->geometry(), QRect(0, 0, 400, 300));
  EXPECT_EQ(GetParent(child), top);
  ShowWindow(top, SW_SHOWNORMAL);
  // Qt hides a widget when it is given a new parent, and nothing here calls ShowWindow on the
  // child, so SetParent has to see to it.
  EXPECT_TRUE(foreign->isVisible()) << "reparenting keeps a window shown";
  delete foreign;
  EXPECT_FALSE(IsWindow(child)) << "the handle goes with its widget";
}

TEST_F(Win32Windows, WindowTextIsTakenLiterally) {
  HWND w = make(0, 0, 10, 10);
  // Forces the native window into being; without it windowHandle() would be null in the title
  // check below.
  win32::widgetFor(w)->winId();
  for (const std::wstring text : {L"ZQV岚朴 · 时序图设计 - a[*]b.seq.json *", L""}) {
    ASSERT_TRUE(SetWindowTextW(w, text.c_str()));
    wchar_t buffer[128];
    // The returned length leaves out the terminating zero, so the empty title gives 0.
    EXPECT_EQ(GetWindowTextW(w, buffer, 128), static_cast<int>(text.size()));
    EXPECT_EQ(std::wstring(buffer), text);
    EXPECT_EQ(win32::widgetFor(w)->windowHandle()->title(), QString::fromStdWString(text))
        << "Qt's modified-marker placeholder stays text";
  }
}

TEST(Win32MessageLoop, WaitsInQtsEventLoopUntilAMessageIsPosted) {
  // deleteLater() takes effect only when an event loop runs, so this object shows whether
  // GetMessageW really enters Qt's loop while it waits.
  QPointer<QObject> doomed = new QObject;
  doomed->deleteLater();
  QTimer::singleShot(0, [] { PostMessageW(nullptr, WM_USER, 7, 8); });
  MSG m{};
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(m.lParam, 8);
  EXPECT_TRUE(doomed.isNull()) << "deferred deletions happen while the loop waits";

  QTimer::singleShot(0, [] { PostQuitMessage(3); });
  // WM_QUIT is the message for which GetMessageW returns FALSE, which ends the usual loop; the
  // exit code 3 arrives in wParam.
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
}

TEST(Win32Registry, ReadsValuesAsRegGetValueDoes) {
  const HKEY root = HKEY_CURRENT_USER;
  const std::wstring key = L"Software\\Velquor\\Test";
  win32::stand_in::setRegistryDword(root, key, L"Number", 0x01020304);
  win32::stand_in::setRegistryString(root, key, L"Text", L"岚");
  // size works both ways: it goes in as the room in the buffer and comes back as the bytes of the
  // value.
  DWORD value = 0, size = sizeof value, type = 0;
  EXPECT_EQ(RegGetValueW(root, L"software\\VELQUOR\\test", L"number", RRF_RT_REG_DWORD, &type,
                         &value, &size),
            ERROR_SUCCESS)
      << "names are compared without case";
  EXPECT_EQ(value, 0x01020304u);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  // The value exists but is a string, so asking for a DWORD fails with a type error and not as
  // missing.
  EXPECT_EQ(RegGetValueW(root, key.c_str(), L"Text", RRF_RT_REG_DWORD, nullptr, &value, &size),
            ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(RegGetValueW(root, key.c_str(), L"Missing", RRF_RT_REG_DWORD, nullptr, &value, &size),
            ERROR_FILE_NOT_FOUND);
  BYTE two[2];
  size = sizeof two;
  EXPECT_EQ(RegGetValueW(root, key.c_str(), L"Number", RRF_RT_REG_DWORD, nullptr, two, &size),
            ERROR_MORE_DATA);
  // On ERROR_MORE_DATA the size holds what the value needs, so a caller can try again with four
  // bytes.
  EXPECT_EQ(size, 4u);
  // Removing both values keeps them from other tests in the same process, and the check below
  // shows that a removed value reads as missing.
  win32::stand_in::removeRegistryValue(root, key, L"Number");
  win32::stand_in::removeRegistryValue(root, key, L"Text");
  EXPECT_EQ(RegGetValueW(root, key.c_str(), L"Number", RRF_RT_REG_DWORD, nullptr, &value, &size),
            ERROR_FILE_NOT_FOUND);
}

TEST(Win32Screens, SizeAndDpiComeFromQtsScreens) {
  OffscreenScreens screens;
  const struct {
    OffscreenScreen screen;
    int dpi;
  } cases[] = {
      {{0, 1920, 1080, 96}, 96},
      {{0, 2880, 1620, 144}, 144},
      {{0, 2560, 1440, 120}, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    screens.set({c.screen});
    // The metrics are physical pixels: the screen at 144 DPI reports its full width of 2880, not
    // the 1920 logical units that Qt counts at a scale of 1.5.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.screen.width);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.screen.height);
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
    ReleaseDC(nullptr, dc);
  }
  // Monitors are found by physical pixels; the nearest one stands in for a point outside all.
  screens.set({{0, 1920, 1080, 96}, {1920, 2880, 1620, 144}});
  // The second screen starts at 1920 and is 2880 pixels wide, so x = 3920 lies inside it. Counted
  // in logical units it would end at 1920 + 1920 = 3840 and the point would miss.
  QScreen* second = win32::screenFor(MonitorFromPoint({1920 + 2000, 100}, MONITOR_DEFAULTTONULL));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(win32::dpiOf(second), 144);
  // The point lies 50 pixels left of the first screen, which makes that one the nearest. With
  // MONITOR_DEFAULTTONULL the same point finds no monitor.
  EXPECT_EQ(win32::screenFor(MonitorFromPoint({-50, 100}, MONITOR_DEFAULTTONEAREST)),
            QGuiApplication::primaryScreen());
  EXPECT_EQ(MonitorFromPoint({-50, 100}, MONITOR_DEFAULTTONULL), nullptr);
}

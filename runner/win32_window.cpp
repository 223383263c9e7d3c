// The top-level window class the program's windows share, and the title-bar theme.
#include "win32_window.h"

#include "engine/velquor_engine_win32.h"
#include "resources/resource.h"

namespace {

// The window attribute that asks for a dark title bar (not named by every SDK's headers).
constexpr DWORD kUseImmersiveDarkMode = 20;

constexpr const wchar_t* kThemeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* kLightThemeValue = L"AppsUseLightTheme";

using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);

// Lets Windows scale the frame and title bar of a window with its monitor's DPI, on the Windows
// versions that can.
void EnableFullDpiSupportIfAvailable(HWND window) {
  // The function is looked up by name at run time, so a system without it just skips the step;
  // importing it directly could keep the program from starting there.
  HMODULE user32 = LoadLibraryA("User32.dll");
  if (user32 == nullptr) return;
  auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable != nullptr) enable(window);
  // Balances the load above; the looked-up pointer must not be used after this.
  FreeLibrary(user32);
}

// The one window class, registered on first use and unregistered with the last window object.
class WindowClassRegistrar {
 public:
  // The object is never deleted, so it still exists for a Win32Window destroyed late in the
  // program's exit.
  static WindowClassRegistrar& GetInstance() {
    static WindowClassRegistrar* instance = new WindowClassRegistrar();
    return *instance;
  }

  // Windows after the first return at the flag, until Unregister clears it.
  void Register() {
    if (classRegistered) return;
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = Win32Window::WindowProcedure;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Without a brush the system does not erase the client area, which the content window is meant
    // to fill.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = Win32Window::kWindowClassName;
    RegisterClassW(&windowClass);
    classRegistered = true;
  }

  // Windows will not remove a class that still has windows, so destroy those first. Clearing the
  // flag lets a later window register the class again.
  void Unregister() {
    UnregisterClassW(Win32Window::kWindowClassName, nullptr);
    classRegistered = false;
  }

  bool classRegistered = false;
};

// Null until WM_NCCREATE has stored the pointer, so WindowProcedure can tell that a message came
// too early for an object.
Win32Window* WindowObjectOf(HWND window) {
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

int Win32Window::openWindowCount = 0;

void ApplyTitleBarTheme(HWND window) {
  DWORD light = 0;
  DWORD size = sizeof(light);
  const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kLightThemeValue,
                                    RRF_RT_REG_DWORD, nullptr, &light, &size);
  if (read != ERROR_SUCCESS) return;
  // The setting says light, the attribute asks for dark, so the value is inverted: 0 gives TRUE,
  // and 1 or any other number gives FALSE.
  const BOOL dark = light == 0 ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

// Counts objects, not native windows: one that has no window yet still keeps the class registered.
Win32Window::Win32Window() { ++openWindowCount; }

Win32Window::~Win32Window() {
  // Must come before DestroyNativeWindow, which unregisters the class only at zero: going from 2
  // to 1 keeps it, from 1 to 0 drops it.
  --openWindowCount;
  // Virtual calls reach this class's own handling from here on.
  DestroyNativeWindow();
}

bool Win32Window::ClassRegistered() { return WindowClassRegistrar::GetInstance().classRegistered; }

bool Win32Window::CreateNativeWindow(const std::wstring& title, const Point& origin,
                                     const Size& size) {
  DestroyNativeWindow();
  WindowClassRegistrar::GetInstance().Register();

  const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  // At 144 DPI the scale is 1.5, so a width of 1280 becomes 1920; a DPI of 0 falls back to 1.0.
  // The monitor is picked with the origin still unscaled.
  const UINT dpi = VqEngineGetDpiForMonitor(monitor);
  const double scale = dpi > 0 ? dpi / 96.0 : 1.0;

  // Passing this object as the last argument lets WindowProcedure set the handle during the call,
  // which is why the result is not stored here.
  HWND window = CreateWindowExW(
      0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, static_cast<int>(origin.x * scale),
      static_cast<int>(origin.y * scale), static_cast<int>(size.width * scale),
      static_cast<int>(size.height * scale), nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr) return false;

  ApplyTitleBarTheme(window);
  return OnWindowCreated();
}

// OnWindowDestroying runs even when there is no window, and again when DestroyWindow brings
// WM_DESTROY back here, so overrides must bear repeated calls.
void Win32Window::DestroyNativeWindow() {
  OnWindowDestroying();
  if (handle != nullptr) {
    DestroyWindow(handle);
    handle = nullptr;
  }
  if (openWindowCount == 0) WindowClassRegistrar::GetInstance().Unregister();
}

// Win32's ShowWindow tells whether the window was visible before, so a first showing gives false.
bool Win32Window::Show() { return ShowWindow(handle, SW_SHOWNORMAL) != 0; }

void Win32Window::SetQuitWhenClosed(bool quit) { quitWhenClosed = quit; }

RECT Win32Window::ClientArea() const {
  RECT rect{};
  GetClientRect(handle, &rect);
  return rect;
}

// The child gets its parent before it is moved, because a child's position is measured from its
// parent's client area. The stored handle lets later size and activation messages reach it.
void Win32Window::SetContentWindow(HWND child) {
  contentWindow = child;
  SetParent(child, handle);
  const RECT area = ClientArea();
  MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  SetFocus(child);
}

// WM_NCCREATE ties the window to its object and then goes on to the default handling, whose result
// lets creation proceed. Later messages go to the virtual HandleMessage, so a derived window sees
// them first; those without an object get the default.
LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    EnableFullDpiSupportIfAvailable(window);
    static_cast<Win32Window*>(create->lpCreateParams)->handle = window;
  } else if (Win32Window* that = WindowObjectOf(window)) {
    return that->HandleMessage(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // Cleared first, so that the nested DestroyNativeWindow does not destroy the same window a
      // second time.
      handle = nullptr;
      DestroyNativeWindow();
      if (quitWhenClosed) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // Takes over the suggested rectangle without changing the stacking order or activating the
      // window.
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: {
      // Sizes can arrive before SetContentWindow has been called, when there is no child to fit.
      if (contentWindow != nullptr) {
        const RECT area = ClientArea();
        MoveWindow(contentWindow, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, TRUE);
      }
      return 0;
    }
    case WM_ACTIVATE:
      // Hands the keyboard back to the content, since activation concerns the top-level window.
      if (contentWindow != nullptr) SetFocus(contentWindow);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplyTitleBarTheme(window);
      return 0;
    default:
      return DefWindowProcW(handle, message, wparam, lparam);
  }
}

bool Win32Window::OnWindowCreated() { return true; }

// Empty, and also the version the destructor reaches, so a derived window must do its own clean-up
// in its own destructor.
void Win32Window::OnWindowDestroying() {}

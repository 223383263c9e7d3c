// A top-level window of the program: its window class, creation at the monitor's DPI, the window
// procedure and the message handling every such window shares, and its title-bar theme.
#pragma once

#include <cstdint>
#include <string>

#include "win32/api.h"

// Makes the window's title bar dark or light after the user's app theme setting; when the setting
// cannot be read the title bar keeps the system's default.
void ApplyTitleBarTheme(HWND window);

class Win32Window {
 public:
  // Logical pixels: multiplied by the monitor's scale when the window is made.
  struct Point {
    int32_t x;
    int32_t y;
  };
  struct Size {
    int32_t width;
    int32_t height;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Messages of this window that no derived window handles itself.
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Called once the native window exists; false undoes the creation.
  virtual bool OnWindowCreated();
  // Called before the native window goes.
  virtual void OnWindowDestroying();

  // Makes the native window, invisible, replacing one made before. True when it exists and
  // OnWindowCreated succeeded.
  bool CreateNativeWindow(const std::wstring& title, const Point& origin, const Size& size);
  void DestroyNativeWindow();
  bool Show();
  void SetQuitWhenClosed(bool quitWhenClosed);
  HWND NativeHandle() const { return handle; }
  RECT ClientArea() const;
  // Makes `child` the window that fills the client area and has the keyboard.
  void SetContentWindow(HWND child);

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // Live window objects, and whether the window class is registered.
  static int OpenWindowCount() { return openWindowCount; }
  static bool ClassRegistered();

  static constexpr const wchar_t* kWindowClassName = L"RUNNER_WIN32_WINDOW";

 private:
  bool quitWhenClosed = false;
  HWND handle = nullptr;
  HWND contentWindow = nullptr;

  static int openWindowCount;
};

// Our own layer of the Windows calls the runner makes, for systems without them, on top of Qt:
// window handles are widgets, Qt's events arrive as window messages, the message loop runs Qt's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>

// ---- Types --------------------------------------------------------------------------------------
// Wide strings are the platform's wchar_t strings: UTF-16 on Windows, UTF-32 here.

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using LSTATUS = LONG;
using HRESULT = std::int32_t;
using ATOM = WORD;
using WCHAR = wchar_t;
using PWSTR = wchar_t*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using UINT_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using INT_PTR = std::intptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using errno_t = int;

// Each handle points to its own struct type, left incomplete here, so the compiler refuses an HDC
// where an HWND is due and code that has only this header cannot dereference one. HMODULE and
// HINSTANCE are the same type and mix freely; HLOCAL is a bare void*.
struct HWND__;
struct HINSTANCE__;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HMENU__;
struct HDC__;
struct HMONITOR__;
struct HKEY__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HMENU = HMENU__*;
using HDC = HDC__*;
using HMONITOR = HMONITOR__*;
using HKEY = HKEY__*;
using HLOCAL = void*;

#define WINAPI
#define APIENTRY
#define CALLBACK

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using FARPROC = INT_PTR (*)();

struct POINT {
  LONG x;
  LONG y;
};

// The right and bottom edges lie just outside the area, so sizes are plain differences: left 10
// and right 110 make a width of 100, with no one to add.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

// The first four fields are the arguments a window procedure takes, in the same order.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

// WM_NCCREATE's lParam points to this. lpCreateParams carries the last argument of
// CreateWindowExW, which is how a window procedure finds its object. Mind the field order: cy
// comes before cx and y before x, so a positional initialiser written width first would swap them.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

// ---- Values -------------------------------------------------------------------------------------

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
// BOOL is an int and a true result may be any non-zero value, so test against zero and do not
// compare with TRUE.
#define FALSE 0
#endif

// The halves come out unsigned: 0x00030005 gives 5 here and 3 from HIWORD, but a packed -5 comes
// back as 65531 until it is cast to a signed 16-bit type.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
// Each half is cut to 16 bits first, so extra bits of lo cannot spill into hi: 800 and 600 give
// 0x02580320. Joining them as a DWORD keeps a high half of 0x8000 or more from turning into a
// negative value where LPARAM has 64 bits.
#define MAKELPARAM(lo, hi)                                          \
  (static_cast<LPARAM>(static_cast<DWORD>((static_cast<WORD>(lo)) | \
                                          (static_cast<DWORD>(static_cast<WORD>(hi)) << 16))))
#define MAKEWPARAM(lo, hi) (static_cast<WPARAM>(static_cast<DWORD>(MAKELPARAM(lo, hi))))
// Carries a 16-bit number in the pointer itself, so the result is not a string and must not be
// read as one.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
// Tells such a number from a real string: 32512 shifted right by 16 leaves 0. A null pointer
// passes this test too.
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
// Only the sign counts, so S_FALSE, which is 1, is a success although it differs from S_OK.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The top bit makes it negative, hence a failure, and the low 16 bits hold the Win32 error: 0x57
// is 87, ERROR_INVALID_PARAMETER.
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);

// LSTATUS codes are positive when they report an error, so compare them with this value; SUCCEEDED
// would take ERROR_FILE_NOT_FOUND, 2, for a success.
constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
constexpr LSTATUS ERROR_MORE_DATA = 234;
constexpr LSTATUS ERROR_UNSUPPORTED_TYPE = 1630;

// Window messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_FONTCHANGE = 0x001D;
// Comes before WM_CREATE despite its higher number, which makes it the place to tie a window to
// its object.
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
// The lParam points to a RECT with the suggested new window position and size.
constexpr UINT WM_DPICHANGED = 0x02E0;
constexpr UINT WM_DWMCOLORIZATIONCOLORCHANGED = 0x0320;
// Messages private to a window class start here; lower numbers belong to the system.
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;

// Class and window styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
// Being zero, this style cannot be tested for with a bitwise and.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// Works out to 0x00CF0000. WS_VISIBLE is not in it, so a window made with this style alone stays
// hidden until it is shown.
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;

// Negative indices name the window's built-in slots; this one is free for the program and holds
// the Win32Window pointer.
constexpr int GWLP_USERDATA = -21;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// These flags switch parts of SetWindowPos off: with SWP_NOZORDER, for example, its insertAfter
// argument is ignored.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;

// These choose what MonitorFromPoint answers when the point lies on no monitor.
constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;

constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

#define IDC_ARROW MAKEINTRESOURCEW(32512)

// Becomes 0xFFFFFFFF, which stands for the parent process and is not a process id.
constexpr DWORD ATTACH_PARENT_PROCESS = static_cast<DWORD>(-1);
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

constexpr UINT CP_UTF8 = 65001;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;

// Registry.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;
// The RRF flags are masks of accepted types, not the types themselves: 1 shifted left by the REG
// value, so REG_SZ 1 gives 0x2 and REG_DWORD 4 gives 0x10.
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;

// ---- kernel32 -----------------------------------------------------------------------------------

BOOL AttachConsole(DWORD processId);
BOOL AllocConsole();
BOOL IsDebuggerPresent();
HMODULE GetModuleHandleW(LPCWSTR moduleName);
HMODULE LoadLibraryA(LPCSTR fileName);
// The result has a placeholder signature and must be cast to the function's real type before it is
// called; check it for null first.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
LPWSTR GetCommandLineW();
HLOCAL LocalFree(HLOCAL memory);
// Wide counts are in wchar_t units, so a character such as U+1F600 counts as one here and as two
// on Windows.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multi,
                        int multiSize, LPCSTR defaultChar, BOOL* usedDefaultChar);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multi, int multiCount, LPWSTR wide,
                        int wideSize);

// ---- shell32, ole32, advapi32, dwmapi, gdi32 ----------------------------------------------------

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();
// The size is in bytes and goes both ways: the buffer's capacity on the way in, the data's size on
// the way out.
LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, DWORD* type, void* data,
                     DWORD* size);
HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD size);
int GetDeviceCaps(HDC dc, int index);

// ---- user32 -------------------------------------------------------------------------------------

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetSystemMetrics(int index);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
ATOM RegisterClassW(const WNDCLASSW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// The window procedure already runs inside this call, so whatever param points to must be ready to
// receive messages.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Posting queues the message and returns before it is handled, unlike SendMessageW, so anything
// lparam points to must live until then.
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exitCode);
// Gives 0 on WM_QUIT and -1 on an error in Win32, so a loop that tests only for non-zero would run
// on after an error.
BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
BOOL ShowWindow(HWND window, int command);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
HWND SetParent(HWND child, HWND parent);
HWND GetParent(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL SetWindowTextW(HWND window, LPCWSTR text);
// The size includes the closing null, which GetWindowTextLengthW leaves out: a title of 5 units
// needs a buffer of 6.
int GetWindowTextW(HWND window, LPWSTR text, int size);
int GetWindowTextLengthW(HWND window);
BOOL EnableNonClientDpiScaling(HWND window);

// ---- The C runtime's Windows names
// ----------------------------------------------------------------

// "CONOUT$" is the process's console: the controlling terminal here.
errno_t freopen_s(FILE** result, const char* path, const char* mode, FILE* stream);
int _dup2(int from, int to);
int _fileno(FILE* stream);

// ---- The entry point
// ------------------------------------------------------------------------------

// Defined by the program, called by our `main` once the QApplication exists.
int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int showCommand);

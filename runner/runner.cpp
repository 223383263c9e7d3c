// The runner's entry point: prepares the process, describes the engine project in "data" beside
// the executable, creates the main window and runs the message loop until it is closed.
#include "runner.h"

#include <cstdio>
#include <iostream>

#include "engine/engine_client.h"
#include "host_window.h"

namespace {

// The longest text WideToUtf8 reads, in wide units (Windows' limit for a string of its own).
constexpr size_t kMaxWideLength = 32767;

}  // namespace

void AttachDebugConsole() {
  if (!AllocConsole()) return;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
  VqEngineResyncOutputStreams();
}

std::vector<std::string> CollectCommandLineArguments() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return {};
  std::vector<std::string> arguments;
  // The first is the program itself.
  for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(argv[i]));
  LocalFree(argv);
  return arguments;
}

std::string WideToUtf8(const wchar_t* text) {
  if (text == nullptr) return {};
  size_t length = 0;
  while (length < kMaxWideLength && text[length] != 0) ++length;
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text,
                                       static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (size == 0) return {};
  std::string utf8(static_cast<size_t>(size), '\0');
  const int converted =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(length),
                          utf8.data(), size, nullptr, nullptr);
  if (converted == 0) return {};
  return utf8;
}

WindowGeometry InitialWindowGeometry(int dpi, int screenWidth, int screenHeight) {
  const double scale = dpi > 0 ? dpi / 96.0 : 1.0;
  return WindowGeometry{10, 10, static_cast<int>(screenWidth / scale * 0.94),
                        static_cast<int>(screenHeight / scale * 0.94)};
}

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE previous, wchar_t* commandLine,
                      int showCommand) {
  // The command line is read whole below; the show command gives way to showing on the first
  // frame.
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)showCommand;

  // Output for a console when there is one: the parent's, or a console of its own under a
  // debugger.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) AttachDebugConsole();

  // For what the engine and its plug-ins may need of COM.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  vq::EngineProject project(L"data");
  project.set_entrypoint_arguments(CollectCommandLineArguments());

  HostWindow window(project);

  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  const WindowGeometry geometry =
      InitialWindowGeometry(dpi, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  if (!window.CreateNativeWindow(L"ZQV岚朴", {geometry.x, geometry.y},
                                 {geometry.width, geometry.height}))
    return 1;
  window.SetQuitWhenClosed(true);

  MSG message;
  // GetMessageW answers -1 on failure: that ends the loop as well as the quit message does.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  CoUninitialize();
  return 0;
}

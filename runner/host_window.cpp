// The main window: the engine's view as its content, shown on the first frame, and the handler of
// the window channel, see host_window.h.
#include "host_window.h"

#include <string>
#include <variant>

HostWindow::HostWindow(const vq::EngineProject& project) : engineProject(project) {}

HostWindow::~HostWindow() = default;

bool HostWindow::OnWindowCreated() {
  if (!Win32Window::OnWindowCreated()) return false;

  const RECT frame = ClientArea();
  // The engine's client layer has said why on standard error when it could not start.
  viewController = std::make_unique<vq::ViewController>(frame.right - frame.left,
                                                        frame.bottom - frame.top, engineProject);
  if (viewController->engine() == nullptr || viewController->view() == nullptr) return false;
  // The application uses no engine plug-ins: there are none to register.
  SetContentWindow(viewController->NativeWindow());

  windowChannel = std::make_unique<vq::MethodChannel>(viewController->messenger(), kWindowChannel,
                                                      &vq::StandardMethodCodec::GetInstance());
  windowChannel->SetMethodCallHandler(
      [this](const vq::codec::MethodCall& call, std::unique_ptr<vq::MethodResult> result) {
        if (call.method != "setTitle") {
          result->NotImplemented();
          return;
        }
        const auto* title = std::get_if<std::string>(&call.argument);
        if (title != nullptr && NativeHandle() != nullptr) {
          // The whole null-terminated text, its terminator included.
          const int length = MultiByteToWideChar(CP_UTF8, 0, title->c_str(), -1, nullptr, 0);
          if (length > 0) {
            std::wstring wide(static_cast<size_t>(length), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, title->c_str(), -1, wide.data(), length);
            SetWindowTextW(NativeHandle(), wide.c_str());
          }
        }
        result->Success();
      });

  // Visible once the application has drawn its first frame, never empty.
  viewController->SetNextFrameCallback([this] { Show(); });
  viewController->ForceRedraw();
  return true;
}

void HostWindow::OnWindowDestroying() {
  if (viewController) {
    // The engine shuts down with its controller.
    std::unique_ptr<vq::ViewController> controller = std::move(viewController);
    controller.reset();
  }
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (viewController) {
    // The engine sees every message first; what it handles goes no further.
    if (const auto result =
            viewController->HandleTopLevelWindowProc(window, message, wparam, lparam))
      return *result;
  }
  if (message == WM_FONTCHANGE && viewController) viewController->ReloadSystemFonts();
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

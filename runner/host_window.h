// The program's main window: hosts the engine's view, in which the application runs, and answers
// the application's window channel.
#pragma once

#include <memory>

#include "engine/engine_client.h"
#include "win32_window.h"

class HostWindow : public Win32Window {
 public:
  static constexpr char kWindowChannel[] = "orbaline/window";

  explicit HostWindow(const vq::EngineProject& project);
  ~HostWindow() override;

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnWindowCreated() override;
  void OnWindowDestroying() override;

  // Null before the window is created and once it is being destroyed.
  vq::ViewController* ViewController() const { return viewController.get(); }

 private:
  // In this order, so that destruction frees the channel, then the controller, then the project.
  vq::EngineProject engineProject;
  std::unique_ptr<vq::ViewController> viewController;
  std::unique_ptr<vq::MethodChannel> windowChannel;
};

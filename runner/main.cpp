// Velquor, the program's executable: opens the main window, starts the engine with the application
// library from "data" beside the executable and carries the window channel.
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <string>
#include <vector>

#include "engine/method_codec.h"
#include "engine/velquor_engine.h"

namespace {

constexpr char kWindowChannel[] = "orbaline/window";

// The window channel's handler: "setTitle" with a text sets the window's title; the answer is
// success either way. Every other call is answered "not implemented" (an empty reply).
void onWindowChannel(VqMessengerRef messenger, const VqPlatformMessage* message, void* window) {
  const auto call = vq::codec::decodeMethodCall(message->message, message->size);
  if (!call || call->method != "setTitle") {
    VqMessengerSendResponse(messenger, message->response, nullptr, 0);
    return;
  }
  if (const auto* title = std::get_if<std::string>(&call->argument))
    static_cast<QWidget*>(window)->setWindowTitle(QString::fromStdString(*title));
  const vq::codec::Bytes ok = vq::codec::encodeSuccess();
  VqMessengerSendResponse(messenger, message->response, ok.data(), ok.size());
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);

  // The engine's view of the program: everything it needs lies in "data" beside the executable.
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<const char*> argumentPointers;
  for (const auto& a : arguments) argumentPointers.push_back(a.c_str());
  VqEngineProject project{};
  project.assets_path = L"data/app_assets";
  project.icu_data_path = L"data/icudtl.dat";
  project.aot_library_path = L"data/libapp.so";
  project.entry_argc = static_cast<int>(argumentPointers.size());
  project.entry_argv = argumentPointers.data();

  QWidget window;
  window.setWindowTitle(QStringLiteral("ZQV岚朴"));
  const QRect screen = QGuiApplication::primaryScreen()
                           ? QGuiApplication::primaryScreen()->geometry()
                           : QRect(0, 0, 1280, 800);
  window.setGeometry(10, 10, static_cast<int>(screen.width() * 0.94),
                     static_cast<int>(screen.height() * 0.94));

  VqEngineRef engine = VqEngineCreate(&project);
  VqViewControllerRef controller = VqViewControllerCreate(window.width(), window.height(), engine);
  if (controller == nullptr) return 1;
  engine = VqViewControllerGetEngine(controller);

  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(static_cast<QWidget*>(VqViewControllerGetNativeWindow(controller)));
  VqMessengerSetCallback(VqEngineGetMessenger(engine), kWindowChannel, &onWindowChannel, &window);

  // The window appears only once the application has drawn its first frame.
  VqEngineSetNextFrameCallback(
      engine, [](void* w) { static_cast<QWidget*>(w)->show(); }, &window);
  VqViewControllerForceRedraw(controller);

  const int code = application.exec();
  VqViewControllerDestroy(controller);
  return code;
}

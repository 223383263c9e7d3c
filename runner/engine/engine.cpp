// The UI engine's embedding on Qt: loads the application library, hosts its view, carries binary
// messages between the application and the runner's channel handlers, and answers the runner's
// window-level questions through our Windows layer.
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPaintEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/velquor_engine_win32.h"
#include "win32/layer.h"

namespace {

// Paths in the project are relative to the executable's folder, never to the working directory,
// so that starting the program from a shortcut or another folder finds the same files. They are
// written the Windows way, with backslashes.
QString resolveProjectPath(const wchar_t* path) {
  if (path == nullptr || *path == 0) return {};
  const QString p = QString::fromWCharArray(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (QDir::isAbsolutePath(p)) return QDir::cleanPath(p);
  return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(p));
}

// A shared library "X.so" is "libX.so" on disk here; a name already in that form stays.
QString platformLibraryPath(const QString& path) {
  const QFileInfo info(path);
  if (info.exists() || info.fileName().startsWith(QLatin1String("lib"))) return path;
  return info.dir().filePath(QStringLiteral("lib") + info.fileName());
}

using Callback = std::pair<VqVoidCallback, void*>;

// The widget the application draws into. It tells the engine when a frame has been presented.
class EngineView final : public QWidget {
 public:
  explicit EngineView(VqEngine* engine) : engine_(engine) { setFocusPolicy(Qt::StrongFocus); }
  void framePresented();

 protected:
  void paintEvent(QPaintEvent* event) override {
    QWidget::paintEvent(event);
    framePresented();
  }

 private:
  VqEngine* engine_;
};

}  // namespace

struct VqResponseHandle {
  VqReplyCallback reply = nullptr;
  void* user_data = nullptr;
};

struct VqMessenger {
  struct Handler {
    VqMessageCallback callback = nullptr;
    void* user_data = nullptr;
  };
  std::map<std::string, Handler> handlers;
};

struct VqEngine {
  QString assetsPath;
  QString icuDataPath;
  QString libraryPath;
  std::string entryPoint;
  std::vector<std::string> args;
  VqMessenger messenger;
  VqAppMessenger appMessenger{};
  std::unique_ptr<QLibrary> library;
  std::vector<Callback> nextFrame;
  bool frameQueued = false;
  QPointer<QWidget> view;
};

struct VqView {
  QPointer<EngineView> widget;
};

struct VqViewController {
  std::unique_ptr<VqEngine> engine;
  QPointer<EngineView> view;
  VqView viewHandle;
  bool exitRequested = false;
};

namespace {

void EngineView::framePresented() {
  if (engine_->nextFrame.empty() || engine_->frameQueued) return;
  engine_->frameQueued = true;
  // "After the frame is presented": the paint has finished once control is back in the loop.
  QPointer<EngineView> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    VqEngine* engine = self->engine_;
    engine->frameQueued = false;
    std::vector<Callback> callbacks;
    callbacks.swap(engine->nextFrame);
    for (const auto& [callback, user] : callbacks) callback(user);
  });
}

bool appSend(void* context, const char* channel, const uint8_t* message, size_t size,
             VqReplyCallback reply, void* user_data) {
  auto* engine = static_cast<VqEngine*>(context);
  if (channel == nullptr) return false;
  const auto it = engine->messenger.handlers.find(channel);
  if (it == engine->messenger.handlers.end() || it->second.callback == nullptr) return false;
  auto* handle = new VqResponseHandle{reply, user_data};
  const VqPlatformMessage platformMessage{channel, message, size, handle};
  it->second.callback(&engine->messenger, &platformMessage, it->second.user_data);
  return true;
}

}  // namespace

extern "C" {

VqEngineRef VqEngineCreate(const VqEngineProject* project) {
  if (project == nullptr) return nullptr;
  auto engine = std::make_unique<VqEngine>();
  engine->assetsPath = resolveProjectPath(project->assets_path);
  engine->icuDataPath = resolveProjectPath(project->icu_data_path);
  engine->libraryPath = resolveProjectPath(project->aot_library_path);
  if (engine->libraryPath.isEmpty()) return nullptr;
  engine->libraryPath = platformLibraryPath(engine->libraryPath);
  engine->entryPoint =
      (project->entry_point && *project->entry_point) ? project->entry_point : VQ_APP_ENTRY_SYMBOL;
  for (int i = 0; i < project->entry_argc; ++i)
    engine->args.emplace_back(project->entry_argv[i] ? project->entry_argv[i] : "");
  engine->appMessenger.context = engine.get();
  engine->appMessenger.send = &appSend;
  return engine.release();
}

void VqEngineDestroy(VqEngineRef engine) { delete engine; }

VqMessengerRef VqEngineGetMessenger(VqEngineRef engine) {
  return engine ? &engine->messenger : nullptr;
}

void VqEngineSetNextFrameCallback(VqEngineRef engine, VqVoidCallback callback, void* user_data) {
  if (engine && callback) engine->nextFrame.emplace_back(callback, user_data);
}

void VqEngineReloadSystemFonts(VqEngineRef engine) {
  if (engine == nullptr || engine->view == nullptr) return;
  // The fonts on offer changed: every widget of the application resolves its font again and lays
  // its text out anew, as it does when the application's font changes.
  QWidget* view = engine->view;
  QList<QWidget*> widgets = view->findChildren<QWidget*>();
  widgets.prepend(view);
  for (const QPointer<QWidget>& w : QList<QPointer<QWidget>>(widgets.begin(), widgets.end())) {
    if (!w) continue;
    QEvent change(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(w, &change);
  }
}

VqViewControllerRef VqViewControllerCreate(int width, int height, VqEngineRef engine) {
  std::unique_ptr<VqEngine> owned(engine);
  auto fail = [](const QString& why) -> VqViewControllerRef {
    std::fprintf(stderr, "Failed to create view controller.\n");
    if (!why.isEmpty()) std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    return nullptr;
  };
  if (!owned) return fail({});

  if (!QFileInfo::exists(owned->libraryPath))
    return fail(QStringLiteral("Application library not found: ") + owned->libraryPath);
  owned->library = std::make_unique<QLibrary>(owned->libraryPath);
  if (!owned->library->load()) return fail(owned->library->errorString());
  auto entry =
      reinterpret_cast<VqAppEntryPoint>(owned->library->resolve(owned->entryPoint.c_str()));
  if (entry == nullptr) return fail(owned->library->errorString());

  auto controller = std::make_unique<VqViewController>();
  controller->view = new EngineView(owned.get());
  controller->view->resize(std::max(width, 1), std::max(height, 1));

  std::vector<const char*> argv;
  argv.reserve(owned->args.size());
  for (const auto& a : owned->args) argv.push_back(a.c_str());
  VqAppEntryArgs args{};
  args.struct_size = sizeof(VqAppEntryArgs);
  args.argc = static_cast<int>(argv.size());
  args.argv = argv.data();
  args.view = controller->view.data();
  args.messenger = &owned->appMessenger;
  if (entry(&args) != 0) {
    delete controller->view.data();
    return fail(QStringLiteral("the application did not start"));
  }
  owned->view = controller->view.data();
  controller->viewHandle.widget = controller->view;
  controller->engine = std::move(owned);
  return controller.release();
}

void VqViewControllerDestroy(VqViewControllerRef controller) {
  if (controller == nullptr) return;
  // The view (and the application's widgets inside it) go before the library that holds their code.
  delete controller->view.data();
  delete controller;
}

VqEngineRef VqViewControllerGetEngine(VqViewControllerRef controller) {
  return controller ? controller->engine.get() : nullptr;
}

VqViewRef VqViewControllerGetView(VqViewControllerRef controller) {
  return controller && controller->view ? &controller->viewHandle : nullptr;
}

HWND VqViewGetHWND(VqViewRef view) {
  return view && view->widget ? win32::handleFor(view->widget.data()) : nullptr;
}

bool VqViewControllerHandleTopLevelWindowProc(VqViewControllerRef controller, HWND window,
                                              UINT message, WPARAM wparam, LPARAM lparam,
                                              LRESULT* result) {
  (void)window;
  (void)wparam;
  (void)lparam;
  (void)result;
  if (controller == nullptr) return false;
  if (message == WM_CLOSE && !controller->exitRequested) {
    // The application hears of the coming exit while all of it still stands (its exit hook
    // writes the last snapshot). A Qt application hears it as aboutToQuit; the window's own
    // handling then closes it.
    controller->exitRequested = true;
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, "aboutToQuit", Qt::DirectConnection);
  }
  return false;
}

UINT VqEngineGetDpiForMonitor(HMONITOR monitor) {
  QScreen* screen = win32::screenFor(monitor);
  return screen ? static_cast<UINT>(win32::dpiOf(screen)) : 96u;
}

void VqEngineResyncOutputStreams(void) {
  // The engine writes through the C streams, which follow a reopened descriptor by themselves;
  // what was buffered for the old one goes out first, and the C++ streams forget old failures.
  std::fflush(stdout);
  std::fflush(stderr);
  std::cout.clear();
  std::cerr.clear();
  std::clog.clear();
}

void VqViewControllerForceRedraw(VqViewControllerRef controller) {
  if (controller == nullptr || !controller->view) return;
  EngineView* view = controller->view;
  if (view->isVisible()) {
    view->update();
  } else {
    // A hidden view gets no paint events, yet the runner waits for the first frame before it
    // shows the window: render it once off screen.
    (void)view->grab();
  }
}

void VqMessengerSetCallback(VqMessengerRef messenger, const char* channel,
                            VqMessageCallback callback, void* user_data) {
  if (messenger == nullptr || channel == nullptr) return;
  if (callback == nullptr)
    messenger->handlers.erase(channel);
  else
    messenger->handlers[channel] = {callback, user_data};
}

void VqMessengerSendResponse(VqMessengerRef messenger, VqResponseHandle* handle,
                             const uint8_t* data, size_t size) {
  (void)messenger;
  if (handle == nullptr) return;
  if (handle->reply) handle->reply(data, size, handle->user_data);
  delete handle;
}

}  // extern "C"

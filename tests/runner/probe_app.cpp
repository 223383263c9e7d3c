// A stand-in application library for the engine's and the runner's tests: it records what the
// engine handed to its entry point so the tests can check the arguments and drive the messenger.
// Started by a real Velquor with VELQUOR_PROBE_REPORT set, it writes what it sees of its window
// to that file once the window shows, then closes the window.
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>
#include <string>
#include <vector>

#include "engine/velquor_engine.h"

namespace {
std::vector<std::string> g_args;
const VqAppMessenger* g_messenger = nullptr;

class Reporter final : public QObject {
 public:
  Reporter(QWidget* view, QString path) : QObject(view), view_(view), path_(std::move(path)) {
    view->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == view_ && event->type() == QEvent::Show && view_->window() != view_) {
      view_->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] { report(); });
    }
    return false;
  }

 private:
  void report() {
    QWidget* window = view_->window();
    QFile out(path_);
    if (!out.open(QIODevice::WriteOnly)) return;
    for (const std::string& a : g_args) out.write("arg " + QByteArray::fromStdString(a) + "\n");
    const QRect g = window->geometry();
    out.write(QStringLiteral("window %1 %2 %3 %4\nview %5 %6\nratio %7\ntitle %8\n")
                  .arg(g.x())
                  .arg(g.y())
                  .arg(g.width())
                  .arg(g.height())
                  .arg(view_->width())
                  .arg(view_->height())
                  .arg(window->devicePixelRatioF())
                  .arg(window->windowTitle())
                  .toUtf8());
    out.close();
    window->close();
  }

  QWidget* view_;
  QString path_;
};

}  // namespace

extern "C" VQ_EXPORT int VelquorAppMain(const VqAppEntryArgs* args) {
  g_args.assign(args->argv, args->argv + args->argc);
  g_messenger = args->messenger;
  const QString report = qEnvironmentVariable("VELQUOR_PROBE_REPORT");
  if (!report.isEmpty()) new Reporter(static_cast<QWidget*>(args->view), report);
  return 0;
}

extern "C" VQ_EXPORT const VqAppMessenger* ProbeMessenger() { return g_messenger; }

extern "C" VQ_EXPORT const char* ProbeArgument(int i) {
  return i >= 0 && i < static_cast<int>(g_args.size()) ? g_args[i].c_str() : nullptr;
}

// Real screens of any size and DPI for the tests: the off-screen platform takes a new set of
// screens while the program runs, as plugging monitors in or changing their scale does.
#pragma once

#include <QtGui/qpa/qplatformnativeinterface.h>
#include <QtGui/qpa/qwindowsysteminterface.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <vector>

struct OffscreenScreen {
  int x;
  int width;  // physical pixels
  int height;
  int dpi;  // 96 for 100 %
};

class OffscreenScreens {
 public:
  OffscreenScreens() : saved_(call<Get>("configuration")(native())) {}
  ~OffscreenScreens() { apply(saved_); }

  // Replaces the screens; the first is the primary one.
  void set(const std::vector<OffscreenScreen>& screens) {
    QJsonArray list;
    int n = 0;
    for (const OffscreenScreen& s : screens) {
      list.append(QJsonObject{{"name", QStringLiteral("screen%1").arg(n++)},
                              {"x", s.x},
                              {"y", 0},
                              {"width", s.width},
                              {"height", s.height},
                              {"logicalDpi", s.dpi},
                              {"logicalBaseDpi", 96},
                              {"dpr", 1}});
    }
    QJsonObject config = saved_;
    config.insert("screens", list);
    apply(config);
  }

 private:
  using Get = QJsonObject (*)(QPlatformNativeInterface*);
  using Set = void (*)(const QJsonObject&, QPlatformNativeInterface*);

  static QPlatformNativeInterface* native() { return QGuiApplication::platformNativeInterface(); }
  template <typename F>
  static F call(const char* name) {
    return reinterpret_cast<F>(native()->nativeResourceForIntegration(name));
  }
  static void apply(const QJsonObject& config) {
    call<Set>("setConfiguration")(config, native());
    QWindowSystemInterface::flushWindowSystemEvents();
  }

  QJsonObject saved_;
};

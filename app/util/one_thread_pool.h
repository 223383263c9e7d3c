// A pool of one thread for work that must run off the UI thread one piece after the other.
#pragma once

#include <QCoreApplication>
#include <QThreadPool>

namespace util {

// Made once by its user and kept for the whole run. Work under way may still measure or paint
// text with the application's fonts: it ends before the application does.
inline QThreadPool* newOneThreadPool() {
  auto* p = new QThreadPool;
  p->setMaxThreadCount(1);
  p->setExpiryTimeout(10000);
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QObject::connect(app, &QCoreApplication::aboutToQuit, [p] { p->waitForDone(); });
  }
  return p;
}

}  // namespace util

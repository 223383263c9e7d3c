// The one test main: core tests get a QCoreApplication (event loop, timers), UI tests a
// QApplication on the off-screen platform so that no display is needed.
#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#if VELQUOR_TEST_GUI
#include <QtWidgets/QApplication>
#endif

#include <memory>

int main(int argc, char** argv) {
  // Listing the tests (ctest's discovery) must work without a display, exactly like running them.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("VELQUOR_TEST_MODE", "true");
  // A data folder of the test run's own under every name the program falls back to when a test
  // sets no APPDATA: the user's real one may hold an unclean session, whose recovery prompt would
  // wait for an answer no test gives.
  QTemporaryDir data;
  if (!data.isValid()) return 2;
  qputenv("LOCALAPPDATA", data.path().toUtf8());
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  QLocale::setDefault(QLocale::c());
  ::testing::InitGoogleTest(&argc, argv);
#if VELQUOR_TEST_GUI
  QApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  const int failed = RUN_ALL_TESTS();
  // The tests turn the event loop with processEvents() and never enter exec(), so what they hand
  // to deleteLater() is still waiting; delete it now, while the event loop can still take its
  // teardown (a network manager's connections) to the end, as a running program's loop would.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  // Left as the program leaves it, through the event loop: what the program's own threads still
  // have under way (a picture painted in the background) is waited for before the fonts go.
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  QCoreApplication::exec();
  return failed;
}

// What the tests of the timing chart's dialogs share: a real controller holding a freshly loaded
// document (clean, no history) under a 1920 × 1080 window, and the few user gestures they need.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QWidget>
#include <QtTest/QTest>
#include <functional>
#include <ostream>

#include "model/models.h"
#include "state/app_controller.h"

// Readable failures for the document's parts.
inline void PrintTo(const PhaseZone& z, std::ostream* os) {
  *os << z.name.toStdString() << " " << z.startAngle << "–" << z.endAngle;
}
inline void PrintTo(const Station& s, std::ostream* os) {
  *os << s.id.toStdString() << " " << s.name.toStdString() << " #" << s.order << " " << std::hex
      << s.color << std::dec;
}
inline void PrintTo(const Dependency& d, std::ostream* os) {
  *os << d.key().toStdString() << " type " << int(d.type) << " offset " << d.offsetAngle;
}

namespace dialog_test {

template <typename W>
W* child(const QObject* parent, const QString& name) {
  W* w = parent->findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name.toStdString();
  return w;
}

inline void click(const QObject* parent, const QString& name) {
  if (auto* button = child<QAbstractButton>(parent, name))
    QTest::mouseClick(button, Qt::LeftButton);
}

inline void tap(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// Replaces the field's whole text at once, as pasting or an input method's commit does.
inline void pasteInto(QLineEdit* field, const QString& text) {
  field->selectAll();
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QCoreApplication::sendEvent(field, &commit);
}

// Replaces the field's whole text by typing it key by key, as a user selecting it and typing
// over it does. Chinese arrives the way an input method commits it; QTest's keys know only ASCII.
inline void typeInto(QLineEdit* field, const QString& text) {
  bool ascii = true;
  for (const QChar c : text) ascii = ascii && c.unicode() < 128;
  if (!ascii) return pasteInto(field, text);
  field->selectAll();
  if (text.isEmpty()) {
    QTest::keyClick(field, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(field, text);
  }
}

inline void typeInto(const QObject* parent, const QString& name, const QString& text) {
  if (auto* field = child<QLineEdit>(parent, name)) typeInto(field, text);
}

inline void pasteInto(const QObject* parent, const QString& name, const QString& text) {
  if (auto* field = child<QLineEdit>(parent, name)) pasteInto(field, text);
}

inline QString textOf(const QObject* parent, const QString& name) {
  auto* field = child<QLineEdit>(parent, name);
  return field ? field->text() : QString();
}

// A controller over the example document, loaded so that it is clean and has no history; `edit`
// changes the document first.
class DocumentDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    window.resize(1920, 1080);
    load(Project::demo());
  }

  void load(const Project& p) {
    controller.loadProject(p);
    statusBefore = controller.status();
  }
  void load(const std::function<void(Project&)>& edit) {
    Project p = Project::demo();
    edit(p);
    load(p);
  }

  // Nothing reached the document: no step, not dirty, the status as it was.
  void expectUntouched(const Project& before) {
    EXPECT_EQ(controller.project().stations, before.stations);
    EXPECT_EQ(controller.project().phaseZones, before.phaseZones);
    EXPECT_EQ(controller.project().units, before.units);
    EXPECT_EQ(controller.project().cycle, before.cycle);
    EXPECT_EQ(controller.project().name, before.name);
    EXPECT_EQ(controller.undoStack().size(), 0);
    EXPECT_FALSE(controller.dirty());
    EXPECT_EQ(controller.status(), statusBefore);
  }

  const Action& action(const QString& id) { return *controller.project().actionById(id); }

  AppController controller;
  QWidget window;
  QString statusBefore;
};

}  // namespace dialog_test

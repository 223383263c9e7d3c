// A controller with a count of its notifications, and small documents to load into it.
#pragma once

#include <gtest/gtest.h>

#include "state/app_controller.h"

class ControllerTest : public ::testing::Test {
 protected:
  ControllerTest() {
    QObject::connect(&c, &AppController::changed, [this] { ++notified; });
  }

  // Installs p with empty histories, clean, and starts counting afresh.
  void load(const Project& p) {
    c.loadProject(p);
    notified = 0;
  }

  static Action act(const QString& id, double start, double duration, qint64 layer = 0,
                    qint64 row = -1) {
    Action a;
    a.id = id;
    a.name = id;
    a.startAngle = start;
    a.durationAngle = duration;
    a.layer = layer;
    a.row = row;
    return a;
  }

  // One station "ST1", the given actions, lanes kept.
  static Project doc(const QList<Action>& actions) {
    Project p;
    p.stations = {Station{}};
    p.actions = actions;
    return p;
  }

  const Action& action(const QString& id) const {
    const Action* a = c.project().actionById(id);
    EXPECT_NE(a, nullptr) << id.toStdString();
    return *a;
  }

  AppController c;
  int notified = 0;
};

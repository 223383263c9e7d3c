// The architecture module's workspace with both side panels docked, over a controller of the
// test's own, and small builders of the documents the panel tests load.
#pragma once

#include <QCoreApplication>
#include <QtTest/QTest>

#include "arch/arch_models.h"
#include "ui/arch/arch_left_body.h"
#include "ui/arch/arch_panel_kit.h"
#include "ui/arch/arch_right_body.h"
#include "workspace_fixture.h"

namespace arch_panel_test {

inline ArchShape shape(const QString& id, ArchShapeType type = ArchShapeType::rect,
                       geom::Rect rect = geom::Rect::fromLTWH(100, 100, 176, 88)) {
  ArchShape s;
  s.id = id;
  s.type = type;
  s.rect = rect;
  s.layerId = QStringLiteral("L0");
  return s;
}

inline ArchConnector connector(const QString& id, const QString& label = QString()) {
  ArchConnector c;
  c.id = id;
  c.from = {10, 10};
  c.to = {200, 120};
  c.label = label;
  c.route = ArchRoute::ortho;
  c.layerId = QStringLiteral("L0");
  return c;
}

inline ArchStroke stroke(const QString& id, int points = 5) {
  ArchStroke k;
  k.id = id;
  for (int i = 0; i < points; ++i) k.pts.append({10.0 * i, 5.0 * i});
  k.layerId = QStringLiteral("L0");
  return k;
}

inline ArchDoc document(const QList<ArchShape>& shapes, const QList<ArchConnector>& connectors = {},
                        const QList<ArchStroke>& strokes = {}) {
  ArchDoc d;
  d.shapes = shapes;
  d.connectors = connectors;
  d.strokes = strokes;
  return d;
}

class ArchPanelTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    open(1920, AppMode::architecture);
    ASSERT_NE(shell->archLeftBody(), nullptr);
    ASSERT_NE(shell->archRightBody(), nullptr);
  }

  // The document as freshly opened: no history, not dirty.
  void load(const ArchDoc& doc) {
    controller.loadArchDoc(doc, QStringLiteral("/tmp/panel.arch.json"));
    settle();
  }
  void select(const QStringList& ids) {
    controller.selectArchIds(ids);
    settle();
  }
  // A wrapping row or a card that grows asks its column, which asks the scroll area.
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  void tap(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton);
    settle();
  }

  ui::ArchLeftBody& left() const { return *shell->archLeftBody(); }
  ui::ArchRightBody& right() const { return *shell->archRightBody(); }
  const ArchDoc& arch() const { return controller.project().arch; }
};

}  // namespace arch_panel_test

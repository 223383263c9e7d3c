// The whole architecture workspace at 1920 × 1080 as the program shows it, with a small system
// drawing open, in both themes: the panels' switches, chips, swatches, cards and layer rows in
// their theme's colours. With VELQUOR_SHOT_DIR set the pictures are kept there to be looked at.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "arch_panel_fixture.h"
#include "shell_fixture.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_shell.h"
#include "ui/timing/lane_panel.h"

namespace {

using arch_panel_test::connector;
using arch_panel_test::shape;
using arch_panel_test::stroke;

using ArchPanelsLook = ShellTest;

void keep(const QImage& image, const QString& name) {
  const QString dir = qEnvironmentVariable("VELQUOR_SHOT_DIR");
  if (!dir.isEmpty()) image.save(QDir(dir).filePath(name));
}

ArchDoc systemDrawing() {
  const auto item = [](const char* id, ArchShapeType type, double x, double y, const char* text,
                       const char* layer) {
    const geom::Size size = ui::archInsertSize(type).value();
    ArchShape s =
        shape(QString::fromLatin1(id), type, geom::Rect::fromLTWH(x, y, size.width, size.height));
    s.text = QString::fromUtf8(text);
    s.layerId = QString::fromLatin1(layer);
    return s;
  };
  ArchDoc d;
  d.shapes = {item("S1", ArchShapeType::client, 80, 120, "Web 前端", "L0"),
              item("S2", ArchShapeType::firewall, 300, 140, "边界防火墙", "LY2"),
              item("S3", ArchShapeType::server, 520, 110, "API 网关\n（双机热备）", "L0"),
              item("S4", ArchShapeType::queue, 720, 140, "Kafka", "L0"),
              item("S5", ArchShapeType::cylinder, 540, 360, "订单库", "LY3")};
  d.connectors = {connector("C1", "HTTPS"), connector("C2"), connector("C3", "事件")};
  d.strokes = {stroke("K1"), stroke("K2")};
  ArchLayer net = ArchLayer::defaultLayer().copyWith({.name = QStringLiteral("网络与安全")});
  net.id = QStringLiteral("LY2");
  net.color = 0xFF34D399;
  ArchLayer data = ArchLayer::defaultLayer().copyWith(
      {.name = QStringLiteral("数据"), .visible = false, .locked = true});
  data.id = QStringLiteral("LY3");
  data.color = 0xFFFFD166;
  d.layers = {ArchLayer::defaultLayer(), net, data};
  d.activeLayerId = QStringLiteral("LY2");
  return d;
}

QColor at(const QImage& shot, QWidget& window, QWidget* w, QPoint local) {
  return shot.pixelColor(w->mapTo(&window, local));
}

// Within a step or two on every channel: the smoothing of a thin line may blend its last bit.
testing::AssertionResult near(const QColor& seen, quint32 expected) {
  const QColor e = toQColor(expected);
  if (std::abs(seen.red() - e.red()) <= 2 && std::abs(seen.green() - e.green()) <= 2 &&
      std::abs(seen.blue() - e.blue()) <= 2)
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << seen.name().toStdString() << " is not " << e.name().toStdString();
}

TEST_F(ArchPanelsLook, TheArchitectureWorkspaceInBothThemes) {
  QWidget window;
  app::LumetraApp* root = &startInWindow(window);
  AppController& c = root->controller();
  c.setAppMode(AppMode::architecture);
  c.loadArchDoc(systemDrawing(), QStringLiteral("/tmp/系统架构.arch.json"));
  QCoreApplication::processEvents();
  auto* shell = qobject_cast<ui::AppShell*>(root->workspace());
  ASSERT_NE(shell, nullptr);
  ui::ArchLeftBody& left = *shell->archLeftBody();
  ui::ArchRightBody& right = *shell->archRightBody();

  const struct {
    Brightness brightness;
    const char* name;
    std::function<void()> arrange;
  } looks[] = {
      // One device selected, the options as they start.
      {Brightness::light, "arch_workspace_light.png", [&c] { c.selectArch(QStringLiteral("S3")); }},
      // Several items selected, polar tracking on and the ink kept for a later recognition.
      {Brightness::dark, "arch_workspace_dark.png",
       [&c] {
         c.selectArchIds({QStringLiteral("S1"), QStringLiteral("S3"), QStringLiteral("C1")});
         c.setArchPolar(true);
         c.setArchAutoRecognize(false);
       }},
  };
  for (const auto& look : looks) {
    SCOPED_TRACE(look.name);
    c.setTheme(look.brightness);
    clock.advance(300);  // past the theme switch
    look.arrange();
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    keep(shot, QString::fromLatin1(look.name));
    ASSERT_EQ(shot.size(), QSize(1920, 1080));
    const Tokens& t = tokensFor(look.brightness);

    // The rulers' switch is on: its track in the accent colour, clear of the thumb.
    ui::SwitchRow* rulers = left.rulersSwitch();
    EXPECT_EQ(at(shot, window, rulers, QPoint(rulers->width() - 29, rulers->height() / 2)),
              toQColor(t.accent));
    // The grid size in force: its chip framed in the accent colour.
    ui::ChoiceChip* twenty = left.gridChips()[1];
    ASSERT_TRUE(twenty->selected());
    EXPECT_TRUE(near(at(shot, window, twenty, QPoint(twenty->width() / 2, 0)), t.accent));
    // The selection's card on the card colour.
    ui::PanelCard* card = right.card(right.shownCard());
    EXPECT_EQ(at(shot, window, card, QPoint(card->width() - 4, card->height() / 2)),
              toQColor(t.card));
    // The active layer's row framed in the accent colour, the others in the border colour.
    ASSERT_EQ(right.layerRows().size(), 3);
    ui::ArchLayerRow* active = right.layerRows()[1];
    ASSERT_TRUE(active->content().active);
    EXPECT_TRUE(near(at(shot, window, active, QPoint(0, active->height() / 2)), t.accent));
    ui::ArchLayerRow* other = right.layerRows()[0];
    EXPECT_TRUE(near(at(shot, window, other, QPoint(0, other->height() / 2)), t.border));

    // Below the fold: the pen colours, the ringed one in the accent colour.
    auto* scroll = shell->findChild<QScrollArea*>(QStringLiteral("archLeftScroll"));
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(left.tipBox());
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const QImage lower = window.grab().toImage();
    keep(lower, QString::fromLatin1(look.name).replace(".png", "_scrolled.png"));
    ui::ColorDot* pen = left.swatches()[0];
    ASSERT_TRUE(pen->ringed());
    const QPoint centre(pen->width() / 2, pen->height() / 2);
    EXPECT_EQ(at(lower, window, pen, centre), toQColor(0xFF4CC9F0));
    EXPECT_EQ(at(lower, window, pen, centre + QPoint(11, 0)), toQColor(t.accent));
    scroll->verticalScrollBar()->setValue(0);
  }
}

}  // namespace

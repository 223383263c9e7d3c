// The layer colour dialog as the real host runs it: the eight swatches with the layer's own
// ringed, a tap on one answering with its colour, and "取消" and Escape answering nothing.
#include "ui/arch/layer_color_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "ui/arch/arch_panel_kit.h"
#include "ui/kit/dialogs.h"

namespace {

TEST(LayerColorDialog, ShowsThePaletteWithTheLayersColourRinged) {
  ui::LayerColorDialog d(nullptr, ui::archPenPalette(), 0xFFFFD166);
  EXPECT_EQ(d.windowTitle(), "图层颜色");
  ASSERT_EQ(d.swatches().size(), 8);
  for (qsizetype i = 0; i < 8; ++i) {
    EXPECT_EQ(d.swatches()[i]->color(), ui::archPenPalette()[i]);
    // The colour passed in is the palette's third, so the ring belongs on index 2 and on no other
    // swatch.
    EXPECT_EQ(d.swatches()[i]->ringed(), i == 2);
  }
}

TEST(LayerColorDialog, TheRealHostAnswersWithTheTappedSwatchOrNothing) {
  QWidget window;
  window.resize(1200, 800);
  window.show();
  const struct {
    // Named in the trace, so that a failure tells which case it came from.
    const char* how;
    std::function<void(QWidget&)> act;
    std::optional<quint32> expected;
  } cases[] = {
      {"a swatch",
       [](QWidget& d) {
         // The cast holds because the modal widget handed in is the dialog that layerColor()
         // opened.
         QTest::mouseClick(static_cast<ui::LayerColorDialog&>(d).swatches()[5], Qt::LeftButton);
       },
       ui::archPenPalette()[5]},
      {"the layer's own colour",
       [](QWidget& d) {
         // Tapping the colour the layer already has still answers with that colour; an empty
         // answer is left to cancelling.
         QTest::mouseClick(static_cast<ui::LayerColorDialog&>(d).swatches()[0], Qt::LeftButton);
       },
       ui::archPenPalette()[0]},
      {"取消",
       [](QWidget& d) {
         QTest::mouseClick(d.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
       },
       std::nullopt},
      {"Esc", [](QWidget& d) { QTest::keyClick(&d, Qt::Key_Escape); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // layerColor() blocks until the dialog closes, so the action is queued beforehand and runs
    // inside the dialog's own event loop. Capturing c by reference works because the call returns
    // before the loop moves on.
    QTimer::singleShot(0, [&c] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      c.act(*modal);
    });
    EXPECT_EQ(ui::qtDialogHost().layerColor(&window, ui::archPenPalette(), 0xFF4CC9F0), c.expected);
  }
  // No case may leave its dialog open behind it.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace

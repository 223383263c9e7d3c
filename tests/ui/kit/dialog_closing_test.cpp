// Every dialog and menu reached through the real dialog host closes without a result in the same
// three ways: its "取消" (or its one closing button), a click outside it, and Escape. The click
// that closes a dialog goes no further, a click inside a dialog does not close it, and of two
// dialogs one above the other only the upper one closes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <functional>

#include "document_dialog_support.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_widgets.h"
#include "ui/shell/export_commands.h"
#include "ui/shell/software_settings_dialog.h"
#include "ui/timing/station_dialog.h"
#include "update/update_service.h"

namespace {

using namespace dialog_test;

enum class Way { button, outside, escape };

const char* nameOf(Way way) {
  switch (way) {
    case Way::button:
      return "its button";
    case Way::outside:
      return "a click outside";
    case Way::escape:
      return "Escape";
  }
  return "";
}

// The dialog or menu that is open now: a popup menu above any dialog.
QWidget* openOne() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  return QApplication::activeModalWidget();
}

QAbstractButton* buttonLabelled(QWidget* dialog, const QString& text) {
  for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
    if (b->text() == text || b->toolTip() == text) return b;
  return nullptr;
}

class DialogClosing : public DocumentDialogTest {
 protected:
  void SetUp() override {
    DocumentDialogTest::SetUp();
    window.resize(1400, 900);
    mainButton = new QPushButton(QStringLiteral("主窗口按钮"), &window);
    mainButton->setGeometry(20, 20, 160, 40);
    QObject::connect(mainButton, &QPushButton::clicked, [this] { ++mainClicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // A press and release on the main window where its button is, delivered to the window as the
  // system delivers a real click.
  void clickMainWindow() {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(60, 40));
  }

  // Once the dialog that `open` shows is up, closes it the chosen way; then makes sure it did
  // close, so a dialog that stays open fails the test instead of waiting forever.
  void closeWhenOpen(Way way, const QString& buttonText) {
    QTimer::singleShot(0, [this, way, buttonText] {
      QPointer<QWidget> dialog = openOne();
      ASSERT_NE(dialog, nullptr);
      switch (way) {
        case Way::button: {
          QAbstractButton* b = buttonLabelled(dialog, buttonText);
          ASSERT_NE(b, nullptr) << buttonText.toStdString();
          QTest::mouseClick(b, Qt::LeftButton);
          break;
        }
        case Way::outside:
          clickMainWindow();
          break;
        case Way::escape:
          QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
          break;
      }
      QTimer::singleShot(0, [dialog] {
        if (dialog && dialog->isVisible()) {
          ADD_FAILURE() << "still open";
          dialog->close();
          if (auto* d = qobject_cast<QDialog*>(dialog.data())) d->reject();
        }
      });
    });
  }

  QPushButton* mainButton = nullptr;
  int mainClicks = 0;
};

TEST_F(DialogClosing, EveryDialogClosesWithoutAResultOnItsButtonAClickOutsideOrEscape) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ui::DialogHost& host = ui::qtDialogHost();
  const Project before = controller.project();
  const struct {
    const char* name;
    QString button;  // "取消", or the one button that closes a dialog without one
    // Opens the dialog through the real host and tells whether anything came back or changed.
    std::function<bool()> open;
  } dialogs[] = {
      {"message", "确定",
       [&] {
         ui::showMessage(&window, "打开失败", "文件不存在");
         return false;
       }},
      {"text edit", "取消",
       [&] { return ui::showTextEditDialog(&window, "文字", "编辑文字").has_value(); }},
      {"document type", "取消", [&] { return ui::showDocumentTypeDialog(&window).has_value(); }},
      {"question", "取消",
       [&] {
         return ui::askQuestion(&window, {"放弃未保存的修改？", "继续将丢失这些修改。", "继续"});
       }},
      {"overwrite", "取消",
       [&] { return host.confirmOverwrite(&window, folder.filePath("a.svg")); }},
      {"text prompt", "取消",
       [&] { return host.textPrompt(&window, "重命名", "名称", "旧名").has_value(); }},
      {"file chooser", "取消",
       [&] {
         return ui::pickFile(&window, true, ".seq.json",
                             {.initialPath = folder.path(), .defaultName = QString("a.seq.json")})
             .has_value();
       }},
      {"document settings", "取消",
       [&] {
         ui::showSettingsDialog(&window, controller);
         return controller.dirty();
       }},
      {"stations", "取消",
       [&] {
         ui::showStationDialog(&window, controller);
         return controller.dirty();
       }},
      {"phase zones", "取消",
       [&] {
         ui::showPhaseZoneDialog(&window, controller);
         return controller.dirty();
       }},
      {"cycle statistics", "关闭",
       [&] {
         ui::showCycleStatsDialog(&window, controller);
         return controller.dirty();
       }},
      {"action editor", "取消",
       [&] {
         ui::showActionEditor(&window, controller, action("A2"));
         return controller.dirty();
       }},
      {"help centre", "关闭",
       [&] {
         ui::showHelpDialog(&window);
         return false;
       }},
      {"dependency editor", "取消",
       [&] {
         ui::showDependencyEditor(&window, controller, action("A2"));
         return controller.dirty();
       }},
      {"software settings", "完成",
       [&] {
         ui::showSoftwareSettings(&window, controller, QUrl("http://127.0.0.1:9"));
         return controller.dirty();
       }},
  };
  for (const auto& d : dialogs) {
    for (Way way : {Way::button, Way::outside, Way::escape}) {
      SCOPED_TRACE(testing::Message() << d.name << ", " << nameOf(way));
      closeWhenOpen(way, d.button);
      EXPECT_FALSE(d.open());
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
      expectUntouched(before);
    }
  }
  EXPECT_EQ(mainClicks, 0) << "the click that closes a dialog goes no further";
}

// The update dialog keeps its own rule: a click outside does not end an update half way.
TEST_F(DialogClosing, TheUpdateDialogStaysOpenOnAClickOutside) {
  bool stayed = false;
  QTimer::singleShot(0, [&] {
    QPointer<QWidget> dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    clickMainWindow();
    QTimer::singleShot(0, [&, dialog] {
      stayed = dialog && dialog->isVisible();
      if (dialog) qobject_cast<QDialog*>(dialog.data())->reject();
    });
  });
  UpdateInfo info;
  info.version = "1.3.13";
  info.assetName = "Velquor-1.3.13.zip";
  info.url = "http://127.0.0.1:9/Velquor-1.3.13.zip";
  ui::qtDialogHost().updateDialog(&window, controller, info);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(mainClicks, 0) << "the click still does not reach the window below";
}

// The menus have no "取消": a click outside and Escape close them without a choice.
TEST_F(DialogClosing, EveryMenuClosesWithoutAChoiceOnAClickOutsideOrEscape) {
  ui::DialogHost& host = ui::qtDialogHost();
  const Project before = controller.project();
  const struct {
    const char* name;
    std::function<bool()> open;
  } menus[] = {
      {"lane slots",
       [&] {
         ui::showLaneSlotMenu(&window, controller, QPoint(300, 200), 0);
         return controller.dirty();
       }},
      {"popup menu",
       [&] {
         return host.popupMenu(&window, QPoint(300, 200), {{"a", "复位走线偏移"}}).has_value();
       }},
      {"colour menu", [&] { return host.colorMenu(mainButton, ui::paletteColors()).has_value(); }},
      {"export menu",
       [&] { return host.exportMenu(mainButton, ui::exportMenuEntries(false, true)).has_value(); }},
  };
  for (const auto& m : menus) {
    for (Way way : {Way::outside, Way::escape}) {
      SCOPED_TRACE(testing::Message() << m.name << ", " << nameOf(way));
      closeWhenOpen(way, QString());
      EXPECT_FALSE(m.open());
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
      expectUntouched(before);
    }
  }
}

// Presses on the dialog itself, on its fields and on the enlarged dialog's content inside its
// view are inside it; a press reaching the main window's widgets directly is outside.
TEST_F(DialogClosing, ClicksInsideADialogKeepItOpen) {
  for (const QSize size : {QSize(1400, 900), QSize(2560, 1440)}) {
    SCOPED_TRACE(size.width());
    window.resize(size);
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
      QPointer<QWidget> dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, QPoint(8, 8));
      auto* stations = dynamic_cast<ui::StationDialog*>(dialog.data());
      ASSERT_NE(stations, nullptr);
      // Enlarged, the rows live in the view's scene, not among the dialog's children.
      QWidget* field = stations->row(0)->findChild<QLineEdit*>();
      ASSERT_NE(field, nullptr);
      QTest::mouseClick(field, Qt::LeftButton);
      QTest::mouseClick(stations->row(1), Qt::LeftButton, {}, QPoint(2, 2));
      stillOpen = dialog && dialog->isVisible();
      // A press sent straight to a widget of the main window, as a test tool or an accessibility
      // client may, is outside as well.
      QTest::mouseClick(mainButton, Qt::LeftButton);
      QTimer::singleShot(0, [dialog] {
        if (dialog && dialog->isVisible()) {
          ADD_FAILURE() << "a press on the main window's widget left it open";
          qobject_cast<QDialog*>(dialog.data())->reject();
        }
      });
    });
    ui::showStationDialog(&window, controller);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(mainClicks, 0);
    EXPECT_FALSE(controller.dirty());
  }
}

// The phase zones opened from the document settings: a click on the settings dialog or on the
// main window closes only the upper dialog, and Escape then closes the settings as well.
TEST_F(DialogClosing, OfTwoDialogsOnlyTheUpperOneCloses) {
  for (const bool onTheMainWindow : {false, true}) {
    SCOPED_TRACE(onTheMainWindow ? "click on the main window" : "click on the lower dialog");
    QString lowerAfter, upperTitle;
    QTimer::singleShot(0, [&] {
      QPointer<QWidget> settings = QApplication::activeModalWidget();
      ASSERT_NE(settings, nullptr);
      QTimer::singleShot(0, [&, settings] {
        QPointer<QWidget> zones = QApplication::activeModalWidget();
        ASSERT_NE(zones, nullptr);
        ASSERT_NE(zones, settings);
        upperTitle = zones->windowTitle();
        if (onTheMainWindow) {
          clickMainWindow();
        } else {
          QTest::mouseClick(settings->windowHandle(), Qt::LeftButton, {}, QPoint(8, 8));
        }
        QTimer::singleShot(0, [&, settings, zones] {
          if (zones && zones->isVisible()) {
            ADD_FAILURE() << "the upper dialog stayed open";
            qobject_cast<QDialog*>(zones.data())->reject();
          }
          QTimer::singleShot(0, [&, settings] {
            ASSERT_TRUE(settings && settings->isVisible()) << "the lower dialog closed too";
            lowerAfter = QApplication::activeModalWidget() == settings ? "open" : "not on top";
            QTest::keyClick(settings->windowHandle(), Qt::Key_Escape);
            QTimer::singleShot(0, [settings] {
              if (settings && settings->isVisible()) {
                ADD_FAILURE() << "Escape left the settings open";
                qobject_cast<QDialog*>(settings.data())->reject();
              }
            });
          });
        });
      });
      click(settings, "phaseZonesButton");
    });
    ui::showSettingsDialog(&window, controller);
    EXPECT_EQ(upperTitle, "相位分区");
    EXPECT_EQ(lowerAfter, "open");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(controller.dirty());
    EXPECT_EQ(mainClicks, 0);
  }
}

}  // namespace

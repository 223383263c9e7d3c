// The lane panel's labels under texts of any length: a name, a station or a driver may run to
// millions of characters, and each label still shows the start that fits its width, cut where
// the whole text would be cut, whatever the script.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QtTest/QTest>

#include "modules/module_registry.h"
#include "persistence/file_io.h"
#include "shell_fixture.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/doc_commands.h"
#include "ui/shell/shell_widgets.h"
#include "ui/timing/lane_panel.h"

namespace {

// `length` characters of `unit` repeated.
QString repeatedTo(const QString& unit, qsizetype length) {
  return unit.repeated(length / unit.size() + 1).left(length);
}

// Latin words, Chinese, a mix with emoji (surrogate pairs) and combining marks, and text of no
// spaces at all.
const QStringList& units() {
  static const QStringList all = {
      QStringLiteral("lorem ipsum dolor sit amet "),
      QStringLiteral("气缸夹紧工位二号机械手"),
      QStringLiteral("Aé\u0301 取料🙂 fi ffl "),
      QStringLiteral("x"),
  };
  return all;
}

TEST(LongLabels, AreCutWhereQtCutsTheWholeText) {
  for (const QFont& font : {ui::shellFont(12.5), ui::shellFont(10.5, QFont::DemiBold)}) {
    const QFontMetricsF metrics(font);
    for (const QString& unit : units()) {
      for (const qsizetype length : {10, 255, 256, 257, 320, 1100, 5000, 60000}) {
        const QString text = repeatedTo(unit, length);
        for (const double width : {0.0, 1.0, 37.5, 150.0, 333.25, 2400.0, 30000.0}) {
          SCOPED_TRACE(
              QStringLiteral("%1 × %2 at %3").arg(unit).arg(length).arg(width).toStdString());
          EXPECT_EQ(ui::elideLong(metrics, text, width),
                    metrics.elidedText(text, Qt::ElideRight, width));
        }
      }
    }
    // Alternative lengths, which Qt picks among by width, marked in the start.
    const QString variants = repeatedTo(units()[0], 200) + QChar(0x9c) + QStringLiteral("short") +
                             QChar(0x9c) + repeatedTo(units()[1], 5000);
    for (const double width : {20.0, 150.0, 5000.0})
      EXPECT_EQ(ui::elideLong(metrics, variants, width),
                metrics.elidedText(variants, Qt::ElideRight, width));
  }
}

class LongLabelsInTheShell : public ShellTest {};

// A chart opened from its file as the open command opens it, its action named with a million
// characters, its station and driver 300,000 each: the row of its lane, its detail line
// and its station's load show their starts, cut.
TEST_F(LongLabelsInTheShell, ADocumentOfHugeNamesShowsTheStartOfEach) {
  const QString name = repeatedTo(units()[1] + units()[0], 1'000'000);
  const QString station = repeatedTo(QStringLiteral("工位 station "), 300'000);
  const QString driver = repeatedTo(QStringLiteral("driver 驱动 "), 300'000);
  Project p = Project::demo();
  QList<Station> stations = p.stations;
  stations[0].name = station;
  Action a;
  a.id = QStringLiteral("A1");
  a.name = name;
  a.stationId = stations[0].id;
  a.driver = driver;
  a.startAngle = 10;
  a.durationAngle = 60;
  const QString file = path("huge.seq.json");
  fileio::writeWhole(file,
                     p.copyWith({.stations = stations, .actions = ActionList(QList<Action>{a})})
                         .encode(false)
                         .toUtf8());

  app::LumetraApp& root = start(QSize(1920, 1080));
  dialogs.documentTypeAnswers = {*moduleById(QStringLiteral("sequence"))};
  dialogs.pickFileAnswers = {file};
  root.shell()->commands()._open();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(root.controller().project().actions.size(), 1);
  ASSERT_EQ(root.controller().project().actions.at(0).name.size(), name.size());

  ui::LanePanel& panel = *root.shell()->lanePanel();
  ASSERT_EQ(panel.laneRows().size(), 1);
  ui::LanePanelRow& row = *panel.laneRows()[0];
  ASSERT_TRUE(row.isVisible());
  const QStringList title = row.titleLines();
  ASSERT_EQ(title.size(), 1);
  ASSERT_TRUE(title[0].endsWith(QStringLiteral("…"))) << title[0].toStdString();
  EXPECT_GT(title[0].size(), 4);
  EXPECT_TRUE(name.startsWith(title[0].chopped(1)));

  const std::unique_ptr<RecordingPaintDevice> drawn = recordPaint(row);
  const QString detailStart = QStringLiteral("A1 · ") + station.left(3);
  EXPECT_TRUE(drawn->drew(title[0])) << title[0].toStdString() << "\n"
                                     << drawn->joined().toStdString();
  EXPECT_TRUE(drawn->drew(detailStart)) << drawn->joined().left(300).toStdString();
  EXPECT_LT(drawn->joined().size(), 1000) << "more was drawn than a row can show";

  bool loadShown = false;
  for (ui::StationLoadRow* load : panel.loadRows()) {
    const std::unique_ptr<RecordingPaintDevice> bar = recordPaint(*load);
    if (!bar->drew(station.left(3))) continue;
    loadShown = true;
    EXPECT_TRUE(bar->drew(QStringLiteral("…")));
    EXPECT_LT(bar->joined().size(), 1000);
  }
  EXPECT_TRUE(loadShown) << "the station's load is not shown";
}

}  // namespace

// The toolbar's export menu and the exports behind it on the real workspace: the entries and the
// tooltip by module and view, the six files written through the scripted chooser and read back by
// outside readers, the offered names, what is built before and after the chooser, cancelling,
// failing builders and writes, and a workspace taken down while a picture is rendered.
#include "ui/shell/export_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

#include "persistence/file_io.h"
#include "render/export_renderer.h"
#include "support/export_docs.h"
#include "support/outside_readers.h"
#include "ui/kit/dialogs.h"
#include "util/app_error.h"
#include "workspace_fixture.h"

namespace {

class Exports : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ASSERT_TRUE(out.isValid());
  }
  QString target(const QString& name) const { return QDir(out.path()).filePath(name); }
  // Chooses `key` in the menu of the toolbar's export button and answers the chooser with
  // `path` (nothing: cancelled). A text export is built off the window's thread: this waits for
  // it to be written (a picture goes on rendering).
  void exportVia(const QString& key, const std::optional<QString>& path) {
    dialogs.exportMenuAnswers.push_back(key);
    dialogs.pickFileAnswers.push_back(path);
    click(toolbarChild("exportButton"));
    ASSERT_TRUE(settle([&] { return !shell || !exports().building(); }));
  }
  // Lets the event loop run until `done` holds, for the renderings on Qt's thread pool; false
  // when it still does not after a minute.
  static bool settle(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(60000);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    QCoreApplication::processEvents();
    return true;
  }
  static QByteArray bytesOf(const QString& path) {
    return fileio::readWhole(path).value_or(QByteArray());
  }
  ui::ExportCommands& exports() const { return shell->exports(); }
  void loadChart(const Project& p) { controller.loadProject(p, {.dirty = false}); }

  QTemporaryDir out;
};

TEST_F(Exports, TheMenuAndTheTooltipOfferWhatTheModuleAndViewCanExport) {
  const struct {
    AppMode mode;
    ViewMode view;
    QStringList keys;
    QString tooltip;
    QString svgSubtitle;
  } cases[] = {
      {AppMode::sequence,
       ViewMode::bar,
       {"svg", "png"},
       "导出（SVG / PNG）",
       "矢量图：无损缩放 / 打印 / 二次编辑"},
      {AppMode::sequence,
       ViewMode::circular,
       {"svg", "png"},
       "导出（SVG / PNG）",
       "矢量图：无损缩放 / 打印 / 二次编辑"},
      {AppMode::sequence,
       ViewMode::flow,
       {"svg", "png", "drawio"},
       "导出（SVG / PNG / drawio）",
       "矢量图：无损缩放 / 打印 / 二次编辑"},
      {AppMode::architecture,
       ViewMode::flow,
       {"svg", "png", "dxf"},
       "导出（SVG / PNG / DXF）· 架构图",
       "矢量图：架构图无损缩放 / 二次编辑"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tooltip.toStdString() + " " + std::to_string(static_cast<int>(c.view)));
    open(1920, c.mode);
    if (c.mode == AppMode::sequence) controller.setViewMode(c.view);
    EXPECT_EQ(toolbarChild("exportButton")->toolTip(), c.tooltip);
    dialogs.exportMenuAnswers.push_back(std::nullopt);
    click(toolbarChild("exportButton"));
    ASSERT_FALSE(dialogs.exportMenus.isEmpty());
    const QList<ui::ExportMenuEntry> entries = dialogs.exportMenus.takeLast();
    QStringList keys;
    for (const ui::ExportMenuEntry& e : entries) keys << e.key;
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(entries[0].title, "导出 SVG");
    EXPECT_EQ(entries[0].subtitle, c.svgSubtitle);
    EXPECT_EQ(entries[1].title, "导出 PNG");
    EXPECT_EQ(entries[1].subtitle, "位图（3840×2160）：分享 / 汇报");
    if (keys.size() > 2) {
      EXPECT_EQ(entries[2].title, c.mode == AppMode::architecture ? "导出 DXF" : "导出 drawio");
      EXPECT_TRUE(entries[2].subtitle.endsWith(
          c.mode == AppMode::architecture ? "等可编辑的 CAD 图纸" : " 可编辑工程"));
    }
  }
  // Dismissing the menu exports nothing.
  EXPECT_TRUE(dialogs.pickFiles.isEmpty());
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Exports, TheThreeTimingExportsWriteFilesTheirOutsideReadersAccept) {
  open(1920);
  for (const auto& [label, doc] : export_docs::all()) {
    SCOPED_TRACE(label.toStdString());
    loadChart(doc);
    controller.setViewMode(ViewMode::flow);
    const QString base = target(QStringLiteral("chart"));

    exportVia("svg", base + ".svg");
    exportVia("drawio", base + ".drawio");
    exportVia("png", base + ".png");
    ASSERT_TRUE(
        settle([&] { return dialogs.pickFiles.size() == 3 && QFile::exists(base + ".png"); }));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.value(0).text.toStdString();
    EXPECT_EQ(controller.status(), "已导出 " + base + ".png");
    EXPECT_FALSE(controller.dirty()) << "an export never touches the document";

    const QString svg = QString::fromUtf8(bytesOf(base + ".svg"));
    EXPECT_EQ(outside_readers::svgProblems({svg}), QStringList{""});
    QString why;
    EXPECT_FALSE(outside_readers::rsvgPng(svg, 0.25, &why).isEmpty()) << why.toStdString();
    const QString drawio = QString::fromUtf8(bytesOf(base + ".drawio"));
    EXPECT_EQ(outside_readers::drawioProblems({drawio}), QStringList{""});
    EXPECT_EQ(outside_readers::pngCheck(bytesOf(base + ".png")), "3840x2160");
    dialogs.pickFiles.clear();
    for (const char* ext : {".svg", ".drawio", ".png"}) QFile::remove(base + ext);
  }
}

TEST_F(Exports, TheThreeArchitectureExportsWriteFilesTheirOutsideReadersAccept) {
  open(1920, AppMode::architecture);
  for (const char* fixture : {"canonical.arch.json", "showcase.arch.json"}) {
    SCOPED_TRACE(fixture);
    QFile f(QStringLiteral(VELQUOR_FIXTURES_DIR "/") + QString::fromLatin1(fixture));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    controller.loadArchDoc(ArchDoc::decode(f.readAll().toStdString()), f.fileName());
    ASSERT_FALSE(controller.project().arch.shapes.isEmpty());
    const QString base = target(QStringLiteral("arch"));
    dialogs.pickFiles.clear();
    exportVia("svg", base + ".svg");
    exportVia("dxf", base + ".dxf");
    exportVia("png", base + ".png");
    ASSERT_TRUE(settle([&] { return QFile::exists(base + ".png"); }));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.value(0).text.toStdString();
    EXPECT_EQ(controller.status(), "已导出 " + base + ".png");
    EXPECT_FALSE(controller.dirty());
    QStringList offered;
    for (const auto& pick : dialogs.pickFiles)
      offered << pick.suffix + " " + pick.options.defaultName.value_or("<none>");
    // Named after the diagram's own file, not after the timing chart.
    const QString stem = QFileInfo(f.fileName()).fileName().chopped(QString(".arch.json").size());
    EXPECT_EQ(offered, (QStringList{".svg " + stem + ".svg", ".dxf " + stem + ".dxf",
                                    ".png " + stem + ".png"}));

    const QString svg = QString::fromUtf8(bytesOf(base + ".svg"));
    EXPECT_EQ(outside_readers::svgProblems({svg}), QStringList{""});
    // The sheet is cut to the content, which in the canonical file reaches very far: the
    // renderer makes images of at most 32767 pixels, so it looks from afar.
    const geom::Rect sheet = controller.project().arch.contentBounds().inflate(40);
    const double zoom = std::min(1.0, 2000 / std::max({sheet.width(), sheet.height(), 1.0}));
    QString why;
    EXPECT_FALSE(outside_readers::rsvgPng(svg, zoom, &why).isEmpty()) << why.toStdString();
    EXPECT_EQ(outside_readers::pngCheck(bytesOf(base + ".png")), "3840x2160");
    const QJsonObject dxf =
        outside_readers::dxfRead({QString::fromUtf8(bytesOf(base + ".dxf"))}).value(0);
    EXPECT_TRUE(dxf.value("problems").toArray().isEmpty())
        << QJsonDocument(dxf.value("problems").toArray()).toJson().toStdString();
    EXPECT_EQ(dxf.value("version").toString(), "AC1009");
    EXPECT_FALSE(dxf.value("counts").toObject().isEmpty());
    for (const char* ext : {".svg", ".dxf", ".png"}) QFile::remove(base + ext);
  }

  // Cancelling the chooser drops the text already built: no file, the status as it was.
  controller.setStatus("编辑中");
  exportVia("svg", std::nullopt);
  EXPECT_TRUE(QDir(out.path()).isEmpty());
  EXPECT_EQ(controller.status(), "编辑中");
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Exports, TheChooserOffersTheDocumentNameMadeSafeWithTheExtension) {
  open(1920);
  const struct {
    QString name;
    QString stem;
  } cases[] = {
      {"装配线节拍", "装配线节拍"},
      {"../线体:A|B?", "..线体AB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    Project p = Project::demo();
    p.name = c.name;
    loadChart(p);
    controller.setViewMode(ViewMode::flow);
    dialogs.pickFiles.clear();
    for (const char* key : {"svg", "png", "drawio"}) exportVia(key, std::nullopt);
    ASSERT_TRUE(settle([&] { return dialogs.pickFiles.size() == 3; }));
    QStringList offered;
    for (const auto& pick : dialogs.pickFiles) {
      EXPECT_TRUE(pick.save);
      offered << pick.suffix + " " + pick.options.defaultName.value_or("<none>");
    }
    // The picture and the drawio are both made off the window's thread: their choosers open in
    // the order they are ready.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{".drawio " + c.stem + ".drawio", ".png " + c.stem + ".png",
                                    ".svg " + c.stem + ".svg"}));
    EXPECT_EQ(ui::exportFileName(c.name, true, ".dxf"), c.stem + "-架构图.dxf");
  }
  // Every chooser was cancelled: nothing written, nothing said.
  EXPECT_TRUE(QDir(out.path()).isEmpty());
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_FALSE(controller.status().startsWith("已导出"));
}

// A diagram is a file of its own: its save and its exports propose its own name (its file's
// name, or "架构图" before it has one), and its picture's footer names it, whatever the timing
// chart is called.
TEST_F(Exports, TheDiagramIsNamedAfterItsOwnFile) {
  open(1920, AppMode::architecture);
  Project chart = Project::demo();
  chart.name = "装配线节拍";
  controller.loadProject(chart, {.dirty = false});
  QStringList footers;
  const auto realPng = exports().builders.archPng;
  exports().builders.archPng = [&](const Tokens& t, const ArchDoc& d, const QString& name) {
    footers << name;
    return realPng(t, d, name);
  };
  const struct {
    std::optional<QString> path;
    QString name;
  } cases[] = {
      {std::nullopt, "架构图"},
      {QStringLiteral("/srv/设计/机房拓扑.arch.json"), "机房拓扑"},
      {QStringLiteral("C:\\图纸\\net.v2.arch.json"), "net.v2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    if (c.path) {
      controller.loadArchDoc(ArchDoc{}, *c.path);
    } else {
      controller.newArchProject();
    }
    ASSERT_EQ(controller.project().name, "装配线节拍");
    dialogs.pickFiles.clear();
    footers.clear();
    for (const char* key : {"svg", "dxf", "png"}) exportVia(key, std::nullopt);
    ASSERT_TRUE(settle([&] { return dialogs.pickFiles.size() == 3; }));
    if (!c.path) {
      dialogs.pickFileAnswers.push_back(std::nullopt);
      press(Qt::Key_S, Qt::ControlModifier);
      ASSERT_EQ(dialogs.pickFiles.size(), 4);
    }
    QStringList offered;
    for (const auto& pick : dialogs.pickFiles) offered << pick.options.defaultName.value_or("");
    QStringList expected{c.name + ".svg", c.name + ".dxf", c.name + ".png"};
    if (!c.path) expected << c.name + ".arch.json";
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(footers, QStringList{c.name});
  }
}

TEST_F(Exports, TheTimingSvgIsBuiltAfterTheChooserAndTheOthersBefore) {
  open(1920);
  loadChart(Project::demo());
  controller.setViewMode(ViewMode::flow);
  QList<qsizetype> choosersBeforeBuild;
  ui::ExportBuilders& b = exports().builders;
  const auto svg = b.timingSvg;
  b.timingSvg = [&, svg](ViewMode m, const Project& p, const Tokens& t) {
    choosersBeforeBuild << dialogs.pickFiles.size();
    return svg(m, p, t);
  };
  const auto drawio = b.drawio;
  b.drawio = [&, drawio](const Project& p, const Tokens& t) {
    choosersBeforeBuild << dialogs.pickFiles.size();
    return drawio(p, t);
  };
  exportVia("svg", target("a.svg"));
  exportVia("drawio", std::nullopt);
  exportVia("svg", std::nullopt);
  // The SVG is built once its chooser has answered with a path; the drawio before its chooser
  // opens, even though that one is then cancelled.
  EXPECT_EQ(choosersBeforeBuild, (QList<qsizetype>{1, 1}));
  EXPECT_TRUE(QFile::exists(target("a.svg")));
  EXPECT_FALSE(QFile::exists(target("a.drawio")));
}

TEST_F(Exports, ThePngCarriesTheCriticalPathAsTheControllerHasIt) {
  open(1920);
  loadChart(Project::demo());
  ASSERT_FALSE(controller.criticalIds().isEmpty()) << "the example has a critical path";
  const IdSet none;
  const QImage expected = renderExportImage(controller.criticalIds(), controller.criticalDeps(),
                                            controller.project(), lightTokens)
                              .convertToFormat(QImage::Format_RGB32);
  const QImage plain = renderExportImage(none, none, controller.project(), lightTokens)
                           .convertToFormat(QImage::Format_RGB32);
  ASSERT_NE(expected, plain);
  exportVia("png", target("c.png"));
  ASSERT_TRUE(settle([&] { return QFile::exists(target("c.png")); }));
  const QImage got =
      QImage::fromData(bytesOf(target("c.png")), "PNG").convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(got.size(), expected.size());
  // Where the critical path shows (the pixels in which the two renderings differ), the export
  // has the highlighted ones. Texts may come out of the glyph cache a shade apart from one
  // rendering to the next (a large title's edges differ by a few levels): only a difference
  // beyond such shades counts.
  qsizetype highlighted = 0, differing = 0;
  const auto rgb = [](QRgb c) { return c & 0xFFFFFF; };
  const auto apart = [](QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))}) > 24;
  };
  for (int y = 0; y < got.height(); ++y) {
    const auto* g = reinterpret_cast<const QRgb*>(got.constScanLine(y));
    const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
    const auto* n = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
    for (int x = 0; x < got.width(); ++x) {
      if (rgb(e[x]) == rgb(n[x])) continue;
      ++highlighted;
      differing += apart(g[x], e[x]);
    }
  }
  EXPECT_GT(highlighted, 1000);
  EXPECT_LT(differing, highlighted / 100) << "of " << highlighted;
}

TEST_F(Exports, DrawioOutsideTheFlowchartSaysSoAndWritesNothing) {
  open(1920);
  for (const ViewMode view : {ViewMode::bar, ViewMode::circular}) {
    controller.setViewMode(view);
    exports().run("drawio");
  }
  ASSERT_EQ(dialogs.messages.size(), 2);
  EXPECT_EQ(dialogs.messages[0].title, "导出 drawio");
  EXPECT_EQ(dialogs.messages[0].text,
            "仅流程图视图支持导出 drawio；条形 / 圆周视图请导出 SVG 或 PNG。");
  EXPECT_TRUE(dialogs.pickFiles.isEmpty());
}

TEST_F(Exports, AFailingBuilderOrWriteShowsExportFailedAndTheProgramGoesOn) {
  open(1920);
  loadChart(Project::demo());
  controller.setViewMode(ViewMode::flow);
  controller.setStatus("编辑中");
  ui::ExportBuilders& b = exports().builders;
  const ui::ExportBuilders real = b;

  // A builder that throws, before its chooser: no chooser, the error's own text.
  b.drawio = [](const Project&, const Tokens&) -> QString {
    throw std::runtime_error("bad drawio");
  };
  exportVia("drawio", std::nullopt);
  dialogs.pickFileAnswers.clear();
  // A rendering that fails on the thread pool: the chooser never opens either.
  b.timingPng = [](const IdSet&, const IdSet&, const Project&, const Tokens&) {
    QPromise<QByteArray> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(AppError("导出图片失败：PNG 编码出错")));
    promise.finish();
    return promise.future();
  };
  exportVia("png", std::nullopt);
  dialogs.pickFileAnswers.clear();
  ASSERT_TRUE(settle([&] { return dialogs.messages.size() == 2; }));
  // The SVG is built after its chooser: the failure comes after it.
  b.timingSvg = [](ViewMode, const Project&, const Tokens&) -> QString {
    throw AppError("坏 SVG");
  };
  exportVia("svg", target("never.svg"));

  // A path that cannot be written: a folder stands there.
  b = real;
  const QString blocked = target("blocked.svg");
  ASSERT_TRUE(QDir().mkpath(blocked));
  exportVia("svg", blocked);

  ASSERT_EQ(dialogs.messages.size(), 4);
  for (const auto& m : dialogs.messages) EXPECT_EQ(m.title, "导出失败");
  EXPECT_EQ(dialogs.messages[0].text, "bad drawio");
  EXPECT_EQ(dialogs.messages[1].text, "导出图片失败：PNG 编码出错");
  EXPECT_EQ(dialogs.messages[2].text, "坏 SVG");
  EXPECT_TRUE(dialogs.messages[3].text.contains(blocked)) << dialogs.messages[3].text.toStdString();
  EXPECT_EQ(dialogs.pickFiles.size(), 2) << "only the two SVG exports got as far as the chooser";
  EXPECT_EQ(controller.status(), "编辑中");
  EXPECT_FALSE(QFile::exists(target("never.svg")));
  EXPECT_TRUE(QFileInfo(blocked).isDir());

  // And the next export works.
  exportVia("drawio", target("after.drawio"));
  EXPECT_TRUE(QFile::exists(target("after.drawio")));
  EXPECT_EQ(controller.status(), "已导出 " + target("after.drawio"));
}

TEST_F(Exports, AnExistingFileIsReplacedWhole) {
  open(1920);
  controller.setViewMode(ViewMode::flow);
  fileio::writeWhole(target("old.drawio"), QByteArray(200000, 'x'));
  exportVia("drawio", target("old.drawio"));
  const QByteArray now = bytesOf(target("old.drawio"));
  EXPECT_TRUE(now.startsWith("<mxfile"));
  EXPECT_FALSE(now.contains("xxxx"));
}

TEST_F(Exports, AWorkspaceTakenDownWhileThePictureRendersEndsTheExportQuietly) {
  open(1920);
  loadChart(Project::demo());
  exportVia("png", target("gone.png"));
  dialogs.pickFileAnswers.clear();
  window.reset();
  shell = nullptr;
  waitForExportRenderings();
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(dialogs.pickFiles.isEmpty());
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_FALSE(QFile::exists(target("gone.png")));
}

// A heavy picture (thousands of shapes stacked on one spot, each painted large) is made off the
// window's thread: the export command comes back at once, the status line shows the rendering
// and how far it is, the window goes on taking edits, and another picture asked for meanwhile
// waits its turn while a text export, built off the window's thread as well, goes ahead; then the
// chooser opens and the file is the whole page.
TEST_F(Exports, APngRendersWhileTheWindowGoesOnAndShowsItsProgress) {
  open(1920, AppMode::architecture);
  ArchDoc d;
  for (int i = 0; i < 3000; ++i) {
    ArchShape s;
    s.id = QStringLiteral("S%1").arg(i + 1);
    s.rect = geom::Rect::fromLTWH(400, 300, 176, 88);
    d.shapes.append(s);
  }
  controller.loadArchDoc(d, target("stack.arch.json"));
  controller.setStatus("编辑中");
  QStringList statuses;
  QObject::connect(&controller, &AppController::changed, window.get(),
                   [&] { statuses.append(controller.status()); });
  // Whichever of the two exports below is ready first gets the first chooser's answer.
  exportVia("png", target("first"));
  EXPECT_TRUE(exports().busy());
  EXPECT_TRUE(controller.status().startsWith("正在导出 PNG…")) << controller.status().toStdString();
  EXPECT_TRUE(dialogs.pickFiles.isEmpty()) << "the chooser waits for the picture";

  // The window answers: an edit goes through while the picture is made.
  controller.selectAllArch();
  EXPECT_EQ(controller.archSelection().size(), 3000);
  dialogs.exportMenuAnswers.push_back("png");
  click(toolbarChild("exportButton"));
  EXPECT_EQ(controller.status(), "正在导出 PNG，请等它完成后再导出图片");
  // A text export goes ahead meanwhile, itself built off the window's thread, so its command
  // comes back at once too; another text export asked for while it is built waits its turn.
  dialogs.exportMenuAnswers.push_back("svg");
  dialogs.pickFileAnswers.push_back(target("second"));
  click(toolbarChild("exportButton"));
  EXPECT_TRUE(exports().building());
  EXPECT_EQ(controller.status(), "正在导出 SVG…");
  dialogs.exportMenuAnswers.push_back("dxf");
  click(toolbarChild("exportButton"));
  EXPECT_EQ(controller.status(), "正在导出 SVG，请等它完成后再导出");

  ASSERT_TRUE(settle([&] { return !exports().busy() && !exports().building(); }));
  EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.value(0).text.toStdString();
  ASSERT_EQ(dialogs.pickFiles.size(), 2) << "the second PNG and the DXF asked for meanwhile were "
                                            "not made";
  EXPECT_EQ(controller.status(), "已导出 " + target("second"));
  QStringList suffixes;
  for (const auto& pick : dialogs.pickFiles) suffixes << pick.suffix;
  suffixes.sort();
  EXPECT_EQ(suffixes, (QStringList{".png", ".svg"}));
  for (qsizetype i = 0; i < 2; ++i) {
    const QByteArray bytes = bytesOf(target(i == 0 ? "first" : "second"));
    if (dialogs.pickFiles[i].suffix == ".png") {
      EXPECT_EQ(outside_readers::pngCheck(bytes), "3840x2160");
    } else {
      EXPECT_EQ(outside_readers::svgProblems({QString::fromUtf8(bytes)}), QStringList{""});
    }
  }
  const bool showedProgress = std::any_of(statuses.begin(), statuses.end(), [](const QString& s) {
    return s.startsWith("正在导出 PNG… ") && s.endsWith("%");
  });
  EXPECT_TRUE(showedProgress) << statuses.join(" | ").toStdString();
}

// The real menu below the real button: a tap on a row hands back its key.
TEST_F(Exports, TheRealMenuHandsBackTheTappedEntrysKey) {
  open(1920);
  QWidget* anchor = toolbarChild("exportButton");
  std::optional<QString> key;
  QTimer::singleShot(0, [&] {
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr);
    EXPECT_GE(menu->mapToGlobal(QPoint(0, 0)).y(),
              anchor->mapToGlobal(QPoint(0, anchor->height())).y())
        << "the menu opens below the button";
    auto* row = menu->findChild<QWidget*>("exportEntry_png");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->height(), 46);
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
  });
  key = ui::qtDialogHost().exportMenu(anchor, ui::exportMenuEntries(false, false));
  EXPECT_EQ(key, "png");
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

}  // namespace

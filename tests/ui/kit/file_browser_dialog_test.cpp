// The real file chooser driven with mouse and keys on a temporary folder tree: confirming typed
// and picked names, moving between folders, the remembered folder, cancelling, a folder that
// cannot be listed, and the question before an export replaces a file.
#include "ui/kit/file_browser_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "scripted_dialog_host.h"

namespace {

using ui::FileBrowserDialog;

// Each test runs a real chooser against a fresh temporary folder tree and checks what it leaves
// behind. SetUp points APPDATA into that tree before storage starts, so the remembered folder can
// be read back from last_dir.txt under the storage folder. A test builds a dialog with open(),
// finds its widgets by object name, sends them mouse and key events, and then reads currentDir(),
// result() and that file. Questions about replacing a file go to the scripted host, which records
// them and gives the answers a test has queued.
class FileBrowserDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // The variable has to be in place before init(), and the storage singleton is reset first so
    // that nothing from an earlier test carries over.
    qputenv("APPDATA", tmp.filePath("appdata").toUtf8());
    Storage::instance().resetForTests();
    Storage::instance().init();
    // mkpath also creates the parents, so "work" comes from "work/sub". The folders must exist
    // before the files below, because touch() creates none.
    for (const char* d : {"work/sub", "work/empty", "other"}) QDir().mkpath(p(d));
    for (const char* f : {"work/plan.seq.json", "work/old.zqv.json", "work/chart.png",
                          "work/notes.txt", "work/sub/inner.seq.json"})
      touch(p(f));
  }
  // Runs before the members are destroyed, so storage is reset while the temporary folder still
  // exists.
  void TearDown() override {
    Storage::instance().resetForTests();
    qunsetenv("APPDATA");
  }

  // Cleaned paths use forward slashes and are what currentDir() is compared with. result() and
  // last_dir.txt hold native separators, so those expectations go through native() as well.
  QString p(const QString& rel) const { return QDir::cleanPath(tmp.filePath(rel)); }
  static QString native(const QString& path) { return QDir::toNativeSeparators(path); }
  // Opening for writing is enough to create an empty file. A failed ASSERT leaves only this
  // function, so the caller carries on with the test already marked as failed.
  static void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  }
  QString lastDirFile() const { return QDir(Storage::instance().appDir).filePath("last_dir.txt"); }
  // The marker keeps a file that could not be read distinct from an empty one when a comparison
  // fails.
  QByteArray lastDir() const { return fileio::readWhole(lastDirFile()).value_or("<missing>"); }

  // show() returns at once instead of running a modal loop, so the test itself can drive the
  // dialog. Without it the visibility checks would mean nothing.
  std::unique_ptr<FileBrowserDialog> open(bool save, const QString& suffix,
                                          const ui::PickFileOptions& options = {}) {
    auto dialog = std::make_unique<FileBrowserDialog>(nullptr, save, suffix, options);
    dialog->show();
    return dialog;
  }
  template <typename W>
  static W* child(QWidget* dialog, const char* name) {
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    // EXPECT is used because ASSERT works only in functions returning void; the message names the
    // widget that was not found.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static void click(QWidget* dialog, const char* name) {
    QTest::mouseClick(child<QPushButton>(dialog, name), Qt::LeftButton);
  }
  // Taps the list row showing `name` as a user would, then lets the queued tap run.
  static void tapRow(QWidget* dialog, const QString& name) {
    auto* list = child<QListWidget>(dialog, "entryList");
    const auto found = list->findItems(name, Qt::MatchExactly);
    // Exactly one row must match: none or two would make the tap below meaningless.
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to
    // the list widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
    QCoreApplication::processEvents();
  }
  static void typeName(QWidget* dialog, const QString& text) {
    auto* field = child<QLineEdit>(dialog, "nameField");
    // The field usually opens with a name in it, and typed keys would be added to that name.
    field->clear();
    QTest::keyClicks(field, text);
  }

  ScriptedDialogHost host;
  // Declared after the host it refers to, so it is destroyed first and never outlives it.
  ui::ScopedDialogHost scoped{host};
  QTemporaryDir tmp;
};

TEST_F(FileBrowserDialogTest, ConfirmingTheExportDefaultNameGivesOneSuffixAndRemembersTheFolder) {
  // The default name already ends in the requested suffix, so the result must not become
  // "项目.drawio.drawio". No such file exists in "work", hence no question.
  auto d = open(true, ".drawio", {.initialPath = p("work"), .defaultName = "项目.drawio"});
  EXPECT_EQ(d->currentDir(), p("work"));
  EXPECT_EQ(child<QLineEdit>(d.get(), "nameField")->text(), "项目.drawio");
  click(d.get(), "confirmButton");
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->result(), native(p("work/项目.drawio")));
  EXPECT_EQ(lastDir(), native(p("work")).toUtf8());
  EXPECT_TRUE(host.overwriteQuestions.isEmpty());
}

TEST_F(FileBrowserDialogTest, TypedAndPickedNamesInTheTimingChartsOpenDialog) {
  auto d = open(false, ".seq.json", {.initialPath = p("work/plan.seq.json")});
  EXPECT_EQ(d->currentDir(), p("work"));
  EXPECT_EQ(child<QLineEdit>(d.get(), "nameField")->text(), "plan.seq.json");
  typeName(d.get(), "plan");
  click(d.get(), "confirmButton");
  EXPECT_EQ(d->result(), native(p("work/plan.seq.json")));  // opening does not test existence

  // A listed legacy document comes back under its own name.
  auto legacy = open(false, ".seq.json", {.initialPath = p("work")});
  // Tapping a file only copies its name into the field; the choice still needs the confirm button.
  tapRow(legacy.get(), "old.zqv.json");
  EXPECT_EQ(child<QLineEdit>(legacy.get(), "nameField")->text(), "old.zqv.json");
  click(legacy.get(), "confirmButton");
  EXPECT_EQ(legacy->result(), native(p("work/old.zqv.json")));
}

TEST_F(FileBrowserDialogTest, EnterInTheNameFieldConfirmsAsTheButtonDoes) {
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "open");
    auto d = open(save, ".seq.json", {.initialPath = p("work")});
    typeName(d.get(), save ? "new plan" : "plan");
    QTest::keyClick(child<QLineEdit>(d.get(), "nameField"), Qt::Key_Return);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), native(p(save ? "work/new plan.seq.json" : "work/plan.seq.json")));
  }
  // A blank name is still no choice: the chooser stays open.
  auto blank = open(false, ".seq.json", {.initialPath = p("work")});
  typeName(blank.get(), "  ");
  QTest::keyClick(child<QLineEdit>(blank.get(), "nameField"), Qt::Key_Return);
  EXPECT_TRUE(blank->isVisible());
  EXPECT_EQ(blank->result(), std::nullopt);
}

TEST_F(FileBrowserDialogTest, AWholePathTypedInTheNameFieldIsTakenAsItIs) {
  auto d = open(false, ".seq.json", {.initialPath = p("work")});
  // The typed path leads through "other/.." to "work/sub/inner". The result has the ".." resolved
  // and the suffix added, and the folder on show is not put in front of it.
  typeName(d.get(), p("other") + "/../work/sub/inner");
  click(d.get(), "confirmButton");
  EXPECT_EQ(d->result(), native(p("work/sub/inner.seq.json")));
  // The folder of the chosen file is remembered, not "work", which the dialog was showing.
  EXPECT_EQ(lastDir(), native(p("work/sub")).toUtf8());
  // The next chooser starts where that file lies.
  auto next = open(false, ".seq.json");
  EXPECT_EQ(next->currentDir(), p("work/sub"));
}

TEST_F(FileBrowserDialogTest, StartsInAGivenFolderAndListsFoldersThenTheSuffixFiles) {
  auto d = open(false, ".png", {.initialPath = p("work")});
  EXPECT_EQ(d->currentDir(), p("work"));
  EXPECT_EQ(child<QLineEdit>(d.get(), "nameField")->text(), "work");  // its last component
  auto* list = child<QListWidget>(d.get(), "entryList");
  QStringList shown;
  for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
  // The two JSON documents and notes.txt are left out for ".png", while folders are listed
  // whatever the suffix.
  EXPECT_EQ(shown, (QStringList{"empty", "sub", "chart.png"}));
}

TEST_F(FileBrowserDialogTest, FoldersOpenOnTapAndUpGoesBackUntilTheRoot) {
  auto d = open(true, ".seq.json", {.initialPath = p("work")});
  tapRow(d.get(), "sub");
  EXPECT_EQ(d->currentDir(), p("work/sub"));
  EXPECT_EQ(child<QLabel>(d.get(), "pathLabel")->text(), native(p("work/sub")));
  // A single entry also shows that the listing has no row for the parent folder; going up is left
  // to the button.
  ASSERT_EQ(d->entries().size(), 1);
  EXPECT_EQ(d->entries()[0].name, "inner.seq.json");

  click(d.get(), "upButton");
  EXPECT_EQ(d->currentDir(), p("work"));

  // Jumps straight to the root, where going up must stay in place.
  d->goTo("/");
  click(d.get(), "upButton");
  EXPECT_EQ(d->currentDir(), "/");

  // The root chips take the user to a root from anywhere.
  d->goTo(p("work"));
  // The chips share one object name, so they are fetched as a list; the first one belongs to the
  // first of roots().
  QList<QPushButton*> roots = d->findChildren<QPushButton*>("rootChip");
  ASSERT_FALSE(roots.isEmpty());
  QTest::mouseClick(roots.first(), Qt::LeftButton);
  EXPECT_EQ(d->currentDir(), QDir::cleanPath(d->roots().first()));
}

TEST_F(FileBrowserDialogTest, TheRememberedFolderOpensTheNextChooser) {
  auto first = open(true, ".svg", {.defaultName = "a.svg"});
  first->goTo(p("other"));
  click(first.get(), "confirmButton");
  ASSERT_EQ(first->result(), native(p("other/a.svg")));

  // Opening writes it too; a start path that no longer exists falls back on it.
  auto second = open(false, ".svg", {.initialPath = p("gone/x.svg")});
  EXPECT_EQ(second->currentDir(), p("other"));
  EXPECT_EQ(child<QLineEdit>(second.get(), "nameField")->text(), "x.svg");
  second->goTo(p("work"));
  click(second.get(), "confirmButton");
  EXPECT_EQ(lastDir(), native(p("work")).toUtf8());

  // With neither a path nor a default name, the folder comes from the last confirmation and the
  // name is the untitled one plus the suffix.
  auto third = open(true, ".svg");
  EXPECT_EQ(third->currentDir(), p("work"));
  EXPECT_EQ(child<QLineEdit>(third.get(), "nameField")->text(), "未命名设计.svg");
}

TEST_F(FileBrowserDialogTest, BlankNameOrCancelChoosesNothingAndKeepsTheRememberedFolder) {
  // Remembers a different folder from the one on show, so an unwanted write of "work" would be
  // noticed.
  fileio::writeWhole(lastDirFile(), native(p("other")).toUtf8());
  auto d = open(true, ".png", {.initialPath = p("work")});
  typeName(d.get(), "   ");
  click(d.get(), "confirmButton");
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->result().has_value());

  click(d.get(), "cancelButton");
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->result(), std::nullopt);
  EXPECT_EQ(lastDir(), native(p("other")).toUtf8());

  auto escaped = open(true, ".png", {.initialPath = p("work")});
  // Escape is sent to the name field, so it has to close the dialog from the place where the user
  // types.
  QTest::keyClick(child<QLineEdit>(escaped.get(), "nameField"), Qt::Key_Escape);
  EXPECT_FALSE(escaped->isVisible());
  EXPECT_EQ(escaped->result(), std::nullopt);
}

TEST_F(FileBrowserDialogTest, ReplacingAnExportAsksFirstAndNoKeepsTheChooserOpen) {
  auto d = open(true, ".png", {.initialPath = p("work"), .defaultName = "chart"});
  // Answers are used in order: the first confirmation is refused, the second accepted.
  host.overwriteAnswers = {false, true};
  click(d.get(), "confirmButton");
  // The question names the full path with the suffix added, although the field holds only "chart".
  EXPECT_EQ(host.overwriteQuestions, QStringList{native(p("work/chart.png"))});
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->result().has_value());
  // A refused replacement must not change the remembered folder either; no file had been written
  // before.
  EXPECT_FALSE(QFile::exists(lastDirFile()));

  click(d.get(), "confirmButton");
  // The earlier refusal is not kept: confirming the same name asks again.
  EXPECT_EQ(host.overwriteQuestions.size(), 2);
  EXPECT_EQ(d->result(), native(p("work/chart.png")));
  EXPECT_EQ(lastDir(), native(p("work")).toUtf8());
}

TEST_F(FileBrowserDialogTest, SavingADocumentOverAnExistingOneDoesNotAsk) {
  // The target exists, as in the export test above, so only the document suffix explains why no
  // question comes.
  auto d = open(true, ".seq.json", {.initialPath = p("work/plan.seq.json")});
  click(d.get(), "confirmButton");
  EXPECT_TRUE(host.overwriteQuestions.isEmpty());
  EXPECT_EQ(d->result(), native(p("work/plan.seq.json")));
}

TEST_F(FileBrowserDialogTest, FolderRemovedMeanwhileShowsTheErrorAndTheUserCanMoveOn) {
  auto d = open(true, ".seq.json", {.initialPath = p("work")});
  // Removed after the listing was made, so its row is still there to tap and leads to a folder
  // that is gone.
  ASSERT_TRUE(QDir(p("work/empty")).removeRecursively());
  tapRow(d.get(), "empty");
  auto* error = child<QLabel>(d.get(), "errorText");
  EXPECT_TRUE(error->isVisible());
  EXPECT_TRUE(error->text().startsWith("无法读取目录："));
  EXPECT_FALSE(child<QListWidget>(d.get(), "entryList")->isVisible());

  // A name can still be confirmed there, and the way up still works.
  click(d.get(), "upButton");
  EXPECT_FALSE(d->errorText().has_value());
  EXPECT_FALSE(error->isVisible());
  EXPECT_TRUE(child<QListWidget>(d.get(), "entryList")->isVisible());
}

TEST_F(FileBrowserDialogTest, TextsFollowTheModeAndSuffix) {
  struct Case {
    bool save;
    const char* suffix;
    const char* title;
    const char* confirm;
  };
  for (const Case& c : {Case{true, ".png", "保存 .png 文件", "保存"},
                        Case{false, ".arch.json", "打开 .arch.json 文件", "打开"}}) {
    auto d = open(c.save, c.suffix, {.initialPath = p("work")});
    EXPECT_EQ(d->windowTitle(), c.title);
    EXPECT_EQ(child<QLabel>(d.get(), "dialogTitle")->text(), c.title);
    EXPECT_EQ(child<QPushButton>(d.get(), "confirmButton")->text(), c.confirm);
    // For ".png" the label reads "文件名（.png）" and the placeholder below "名称.png".
    EXPECT_EQ(child<QLabel>(d.get(), "nameLabel")->text(), QString("文件名（%1）").arg(c.suffix));
    EXPECT_EQ(child<QLineEdit>(d.get(), "nameField")->placeholderText(),
              QString("名称%1").arg(c.suffix));
  }
}

TEST_F(FileBrowserDialogTest, DesktopChipGoesToTheDesktopFolder) {
  // HOME belongs to the whole process, so it is saved here and put back at the end for the tests
  // that follow.
  const QByteArray home = qgetenv("HOME");
  qputenv("HOME", p("home").toUtf8());
  QDir().mkpath(p("home/Desktop"));
  auto d = open(true, ".png", {.initialPath = p("work")});
  click(d.get(), "desktopChip");
  EXPECT_EQ(d->currentDir(), p("home/Desktop"));

  // Without a desktop folder the chip does nothing.
  QDir(p("home/Desktop")).removeRecursively();
  // The same dialog is used again, so the chip must notice at the click that the desktop folder is
  // gone.
  d->goTo(p("work"));
  click(d.get(), "desktopChip");
  EXPECT_EQ(d->currentDir(), p("work"));
  qputenv("HOME", home);
}

TEST_F(FileBrowserDialogTest, OnALargeWindowTheWholeDialogIsDrawnEnlargedAndStillWorks) {
  QWidget window;
  window.resize(2560, 1440);
  // Built directly because open() passes no parent, and here the size depends on the parent
  // window. Being declared after the window, the dialog is destroyed before its parent.
  auto d = std::make_unique<FileBrowserDialog>(
      &window, true, ".png", ui::PickFileOptions{.initialPath = p("work"), .defaultName = "big"});
  d->show();
  // 760 × 4/3 = 1013.3 and 560 × 4/3 = 746.7, rounded to whole pixels.
  EXPECT_EQ(d->size(), QSize(1013, 747));  // 760 × 560 by 4/3
  auto* view = d->findChild<QGraphicsView*>();
  ASSERT_NE(view, nullptr);
  QGraphicsProxyWidget* proxy = nullptr;
  // The enlarged content is a widget embedded in a graphics scene, so it is reached through its
  // proxy item.
  for (QGraphicsItem* item : view->scene()->items())
    if (auto* w = dynamic_cast<QGraphicsProxyWidget*>(item)) proxy = w;
  ASSERT_NE(proxy, nullptr);
  QWidget* content = proxy->widget();
  EXPECT_EQ(content->size(), QSize(760, 560));  // laid out at the design size

  // A click on the enlarged confirm button reaches it.
  auto* ok = content->findChild<QPushButton*>("confirmButton");
  // The button's centre is taken in content coordinates and used as a scene point; mapFromScene()
  // then applies the enlargement to find the viewport pixel to click.
  const QPoint inContent = ok->mapTo(content, ok->rect().center());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(QPointF(inContent)));
  EXPECT_EQ(d->result(), native(p("work/big.png")));
}

}  // namespace

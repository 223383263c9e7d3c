// The update dialog against a feed on 127.0.0.1 with signed zip packages, on the hand-driven
// clock: what it shows idle, while downloading (with and without a stated length), after a
// failure and when ready; that only "取消下载" closes it while it works; the end of the program
// with the recovery snapshot; keep-awake released on every path; and the dialog-host entry.
#include "ui/update/update_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "scripted_dialog_host.h"
#include "state/app_controller.h"
#include "support/feed_server.h"
#include "support/update_packages.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/theme.h"
#include "ui/shell/shell_widgets.h"
#include "update/keep_awake.h"
#include "update/update_installer.h"
#include "util/json_io.h"

namespace {

// Logs each switch it is told to make, so a test can check the sequence as well as the final
// state: true, false means switched on once and off once.
class RecordingKeepAwake : public KeepAwakeBackend {
 public:
  void apply(bool on) override { calls.append(on); }
  QList<bool> calls;
};

class UpdateDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The variable has to point into the test's folder before init(), or the storage would work in
    // the user's own folder. The reset drops what an earlier test left in the shared instance.
    qputenv("APPDATA", path("appdata").toUtf8());
    Storage::instance().resetForTests();
    Storage::instance().init();
    install = path("Velquor");
    temp = path("tmp");
    ASSERT_TRUE(QDir().mkpath(install + "/data") && QDir().mkpath(temp));
    // Marks the installed state; its content later tells whether the installer has replaced the
    // files.
    ASSERT_TRUE(writeFile(install + "/data/libapp.so", "old code"));
    // The installer gets folders inside the test's directory, the test's public key and the
    // process id of a helper program. The callback counts the request to end the program instead
    // of ending the test run.
    environment.emplace(
        InstallEnvironment{temp, install, keys.publicKey, program.pid(), [this] { ++ended; }});
    // The counter is shared by the whole process. It is brought to zero first and the log cleared
    // afterwards, because the switch-off may itself be logged.
    KeepAwake::forceOff();
    awake.calls.clear();
    window.resize(1920, 1080);
  }
  // The dialog has to go first: its destruction drops keep-awake requests, and it uses the
  // controller and the storage that are reset next.
  void TearDown() override {
    dialog.reset();
    KeepAwake::forceOff();
    Storage::instance().resetForTests();
    qunsetenv("APPDATA");
  }

  QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

  // Publishes a signed package holding the new program; the info the check would give for it.
  UpdateInfo publish(const QByteArray& zip, bool statesLength = true,
                     const QByteArray& signedBytes = {}) {
    feed.answer("/v.zip", {200, zip, statesLength});
    // Null signedBytes, the default, means that the served zip is signed. Other bytes give a
    // signature that does not match the package, which is how a failed check is produced.
    feed.answer("/v.zip.sig", {200, keys.signRelease("1.3.13", "Velquor-1.3.13.zip",
                                                     signedBytes.isNull() ? zip : signedBytes)});
    return UpdateInfo{
        "1.3.13",   "· 更快的时序图\n· 修复导出", "Velquor-1.3.13.zip", feed.url("/v.zip"),
        zip.size(), feed.url("/v.zip.sig")};
  }
  // The padding makes the download long enough to be observed half-way; without it the package
  // holds two small entries.
  static QByteArray package(qsizetype padding = 0) {
    QList<ZipEntry> entries{ZipEntry::program("Velquor", markerProgram("1.3.13")),
                            {"data/libapp.so", "new code"}};
    if (padding > 0) entries.append({"data/resources.bin", noise(padding)});
    return buildZip(entries);
  }

  ui::UpdateDialog& open(const UpdateInfo& info) {
    dialog = std::make_unique<ui::UpdateDialog>(&window, controller, info);
    dialog->show();
    return *dialog;
  }

  // The texts live in two kinds of widget, so both are tried. An unknown name fails the test but
  // returns an empty text, so the remaining checks still run.
  QString text(const char* name) const {
    if (auto* l = dialog->findChild<QLabel*>(name)) return l->text();
    if (auto* t = dialog->findChild<ui::TextLine*>(name)) return t->text();
    ADD_FAILURE() << "no " << name;
    return {};
  }
  QPushButton* button(const char* name) const {
    auto* b = dialog->findChild<QPushButton*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
  // isVisibleTo() asks about the widget within the dialog, so it gives an answer even while the
  // dialog itself is hidden. A missing widget counts as not shown.
  bool shown(const char* name) const {
    auto* w = dialog->findChild<QWidget*>(name);
    return w && w->isVisibleTo(dialog.get());
  }
  // Whether the throttle waits now: a one-shot timer due within a second.
  bool pausing() const {
    // Repeating timers and one-shot timers due later are passed over, so a long limit running in
    // the background is not taken for a pause.
    for (const auto& t : clock.live())
      if (t->once && clock.now().msecsTo(t->due) <= 1000) return true;
    return false;
  }
  QStringList updateFolders() const { return QDir(temp).entryList({"seq_update_*"}, QDir::Dirs); }
  // A picture of the dialog for a look by eye, where the run asks for one.
  void snapshot(const QString& name) const {
    const QString shots = qEnvironmentVariable("VELQUOR_SHOTS");
    if (!shots.isEmpty()) dialog->grab().save(QDir(shots).filePath(name));
  }

  // Members are destroyed in reverse order, so what others point to is declared first: the clock
  // before the controller, and both of these and the window before the dialog.
  QTemporaryDir dir;
  ManualScheduler clock;
  AppController controller{&clock};
  QWidget window;
  FeedServer feed;
  TestKeys keys;
  StandIn program;
  QString install, temp;
  int ended = 0;
  // Optional because it needs the paths that SetUp() creates, so it cannot be built together with
  // the other members.
  std::optional<ScopedInstallEnvironment> environment;
  RecordingKeepAwake awake;
  // Declared after the recorder it refers to, so it lets go of it before the recorder is
  // destroyed.
  ScopedKeepAwakeBackend scopedAwake{awake};
  std::unique_ptr<ui::UpdateDialog> dialog;
};

TEST_F(UpdateDialogTest, ShowsTheReleaseItsPackageAndItsNotes) {
  // 52429 bytes are just over 0.05 of 1048576, so 3.05 rounds up to 3.1. A size of 0 drops the
  // bracket, while 1 byte is a stated size and shows as 0.0 MB. Notes made of white space count as
  // none.
  const struct {
    qint64 size;
    QString notes;
    const char* packageLine;
    const char* notesShown;
  } cases[] = {
      {3 * 1048576 + 52429, "· 新增导出", "安装包：Velquor-1.3.13.zip（3.1 MB）", "· 新增导出"},
      {0, "  \n\t ", "安装包：Velquor-1.3.13.zip", "（本次更新未提供说明）"},
      {1, "", "安装包：Velquor-1.3.13.zip（0.0 MB）", "（本次更新未提供说明）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.packageLine);
    // Nothing here presses 立即更新, so no server has to answer at this address.
    open(UpdateInfo{"1.3.13", c.notes, "Velquor-1.3.13.zip", "http://127.0.0.1:1/v.zip", c.size,
                    ""});
    EXPECT_EQ(text("dialogTitle"), "发现新版本 v1.3.13");
    EXPECT_EQ(text("targetLine"), "将直接升级到最新版本 v1.3.13（无需逐版本安装）");
    EXPECT_EQ(text("packageLine"), c.packageLine);
    EXPECT_EQ(dialog->findChild<QTextEdit*>("notesBox")->toPlainText(), c.notesShown);
    EXPECT_TRUE(dialog->findChild<QTextEdit*>("notesBox")->isReadOnly());
    EXPECT_EQ(button("closeButton")->text(), "关闭");
    EXPECT_EQ(button("updateButton")->text(), "立即更新");
    EXPECT_TRUE(button("updateButton")->isEnabled());
    EXPECT_FALSE(shown("progressBar"));
    EXPECT_FALSE(shown("errorBox"));
  }
  QStringList labels;
  // These labels are looked up by their text, in the dialog the last case left open.
  for (auto* l : dialog->findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.contains("当前 v1.3.12"));
  EXPECT_TRUE(labels.contains("绿色版原地覆盖，软件会自动重启"));
  EXPECT_TRUE(
      labels.contains("更新过程中软件会自动保持屏幕常亮；请保持界面打开、网络连接稳定，"
                      "不要退出软件，避免更新包下载中断。"));
  // "关闭" closes it.
  QTest::mouseClick(button("closeButton"), Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
}

// Pixels of pure blue: a picture loaded from a file named in markup, which a plain text never
// draws.
int bluePixels(const QImage& image) {
  // Exact matches only. Blended edge pixels are lost, but the inside of a 40 by 40 picture would
  // still give plenty.
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == qRgb(0, 0, 255)) ++n;
  return n;
}

// A release tag is whatever the feed says. Markup in it is shown as its characters: no headline,
// no picture from a local file.
TEST_F(UpdateDialogTest, TheReleaseTagIsShownAsPlainText) {
  QImage blue(40, 40, QImage::Format_RGB32);
  blue.fill(qRgb(0, 0, 255));
  const QString picture = path("blue.png");
  ASSERT_TRUE(blue.save(picture));
  // The tag names a picture that really exists. A label that took the text for markup could load
  // and draw it, so its absence in the grab means something.
  const QString version = QStringLiteral("9.<img src=\"%1\" width=\"40\" height=\"40\">").arg(picture);
  open(UpdateInfo{version, "", "Velquor-9.zip", "http://127.0.0.1:1/v.zip", 0, ""});
  // Lets pending layout and paint events run before the grab, so that the picture is of the
  // finished dialog.
  QCoreApplication::processEvents();
  EXPECT_EQ(bluePixels(dialog->grab().toImage()), 0);
  for (const char* name : {"dialogTitle", "targetLine"}) {
    SCOPED_TRACE(name);
    auto* label = dialog->findChild<QLabel*>(name);
    ASSERT_NE(label, nullptr);
    // The title ends with the tag, while the target line goes on with a bracket, hence the two
    // alternatives.
    EXPECT_TRUE(label->text().endsWith(version) || label->text().contains(version + "（"));
    // Laid out as one line of text, the markup's characters included.
    EXPECT_GT(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(version) - 2);
  }
}

TEST_F(UpdateDialogTest, GrowsWithTheWindowLikeTheOtherLargeDialogs) {
  const UpdateInfo info{"1.3.13", "", "v.zip", "http://127.0.0.1:1/v.zip", 0, ""};
  open(info);
  EXPECT_EQ(dialog->size(), QSize(620, 560));
  window.resize(2560, 1440);
  open(info);
  // The window grew by 4/3 in both directions: 620 × 4/3 = 826.7 and 560 × 4/3 = 746.7, each
  // rounded to the nearest pixel.
  EXPECT_EQ(dialog->size(), QSize(827, 747));
}

TEST_F(UpdateDialogTest, WhileDownloadingShowsItsShareAndOnlyCancelCloses) {
  // A megabyte at the limit of 320 KB/s takes more than three seconds, so the download can be
  // caught under way.
  const UpdateInfo info = publish(package(1024 * 1024));
  auto& d = open(info);
  QTest::mouseClick(button("updateButton"), Qt::LeftButton);
  EXPECT_TRUE(d.busy());
  EXPECT_EQ(KeepAwake::count(), 1);
  EXPECT_EQ(awake.calls, QList<bool>{true});
  // Stops in a pause of the throttle. The clock moves only by hand, so progress and received bytes
  // stand still and the figures below belong to the same moment.
  ASSERT_TRUE(drive(clock, [&] { return d.progress() >= 0.1 && pausing(); }));

  EXPECT_EQ(text("stageLabel"), "正在下载更新包…");
  const QString figures = text("rateLabel");
  EXPECT_EQ(figures, ui::updateRateText(d.progress(), d.received()));
  EXPECT_TRUE(figures.endsWith(" MB · 限速 320KB/s")) << figures.toStdString();
  // The text carries a whole percentage, so the exact share is rounded the same way before the
  // comparison.
  EXPECT_EQ(figures.left(figures.indexOf('%')).toInt(), qRound(d.progress() * 100));
  EXPECT_TRUE(shown("progressBar"));
  EXPECT_DOUBLE_EQ(*dialog->findChild<ui::UpdateProgressBar*>()->value(), d.progress());
  EXPECT_EQ(button("closeButton")->text(), "取消下载");
  EXPECT_FALSE(button("updateButton")->isEnabled());
  snapshot("update-dialog-downloading.png");

  // Neither Escape nor the window's close button ends it.
  QTest::keyClick(&d, Qt::Key_Escape);
  QCloseEvent close;
  // Sent directly, so the answer can be read from the event: an ignored close event leaves the
  // dialog open.
  QApplication::sendEvent(&d, &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_TRUE(d.isVisible());

  QTest::mouseClick(button("closeButton"), Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(d.cancelled());
  // The cancel hides the dialog at once, but the work behind it ends only as clock and events go
  // on, so busy() has to be waited for.
  ASSERT_TRUE(drive(clock, [&] { return !d.busy(); }));
  ASSERT_TRUE(d.error().has_value());
  // A cancel also ends in an error; the flag is what tells it from a real failure.
  EXPECT_TRUE(d.error()->cancelled);
  EXPECT_EQ(d.error()->text, "已取消");
  EXPECT_EQ(KeepAwake::count(), 0);
  EXPECT_EQ(awake.calls.last(), false);
  // The signature was not asked for, since the package did not arrive in full.
  EXPECT_EQ(feed.requests, QStringList{"/v.zip"});
  EXPECT_EQ(ended, 0);
}

// A server that sends the package a byte every 20 seconds never lets the 30-second stall limit
// see a silence: after a minute below the minimum rate the dialog says why it stopped, releases
// the keep-awake request and offers "立即更新" again.
TEST_F(UpdateDialogTest, ADownloadThatTricklesEndsWithItsReasonAfterAMinute) {
  const QByteArray zip = package();
  const UpdateInfo info = publish(zip);
  FeedServer::Answer slow{200, zip};
  // The server holds the body back from its first byte; writeMore() then hands the bytes out one
  // at a time.
  slow.stallAfter = 0;
  feed.answer("/v.zip", slow);
  auto& d = open(info);
  QTest::mouseClick(button("updateButton"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return feed.requests.size() == 1; }));
  // The condition never holds, so this simply lets the sockets work for a while. Network traffic
  // runs in real time, while the dialog's limits follow the manual clock.
  settle([] { return false; }, 50);
  // Fifty-nine steps of one second. Bytes go out at s = 19 and s = 39, so no silence is longer
  // than 20 seconds; the next would be due at s = 59, which the loop does not reach.
  for (int s = 0; s < 59 && d.busy(); ++s) {
    if (s % 20 == 19) feed.writeMore(zip.mid(s / 20, 1));
    settle([] { return false; }, 3);
    clock.advance(1000);
  }
  EXPECT_TRUE(d.busy());
  EXPECT_EQ(d.received(), 2);
  EXPECT_EQ(text("stageLabel"), "正在下载更新包…");
  // Completes the minute. Two bytes are far below the 120 KB that 2 KB/s would give in 60 seconds,
  // so the download stops by itself.
  clock.advance(1000);
  ASSERT_FALSE(d.busy());
  ASSERT_TRUE(d.error().has_value());
  const QString reason =
      QStringLiteral("下载速度过慢（60 秒内平均不到 2 KB/s），已停止下载，请检查网络后重试");
  EXPECT_EQ(d.error()->text, reason);
  EXPECT_TRUE(shown("errorBox"));
  EXPECT_TRUE(text("errorBox").contains(reason));
  EXPECT_TRUE(button("updateButton")->isEnabled());
  EXPECT_EQ(button("closeButton")->text(), "关闭");
  EXPECT_EQ(KeepAwake::count(), 0);
  // The failure comes before anything is installed, so the old file has to be intact.
  EXPECT_EQ(readFile(install + "/data/libapp.so"), "old code");
}

TEST_F(UpdateDialogTest, WithoutAStatedLengthTheBarRunsWithoutFigures) {
  // The update info still states the package size, but the share is taken from the length the
  // server gives. Without that, progress() stays at -1 although bytes arrive.
  auto& d = open(publish(package(600 * 1024), false));
  QTest::mouseClick(button("updateButton"), Qt::LeftButton);
  ASSERT_TRUE(drive(clock, [&] { return d.received() > 0 && pausing(); }));
  EXPECT_EQ(d.progress(), -1);
  // No value at all, rather than 0, is what makes the bar run without a share.
  EXPECT_FALSE(dialog->findChild<ui::UpdateProgressBar*>()->value().has_value());
  EXPECT_TRUE(shown("progressBar"));
  EXPECT_TRUE(shown("stageLabel"));
  EXPECT_FALSE(shown("rateLabel"));
  snapshot("update-dialog-indeterminate.png");
}

TEST_F(UpdateDialogTest, AFailureShowsItsTextAndATryAgainStartsAfresh) {
  const QByteArray good = package();
  QByteArray tampered = good;
  // Flips a single bit in the middle. The length still matches, and the signature was made for the
  // good package, so the signature check has to notice it.
  tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 4);
  UpdateInfo info = publish(tampered, true, good);
  auto& d = open(info);
  QTest::mouseClick(button("updateButton"), Qt::LeftButton);
  ASSERT_TRUE(drive(clock, [&] { return !d.busy(); }));
  ASSERT_TRUE(d.error().has_value());
  EXPECT_TRUE(d.error()->text.startsWith("更新包签名校验失败"));
  EXPECT_TRUE(shown("errorBox"));
  // The box holds the text in escaped form, so the expected text is escaped the same way.
  EXPECT_TRUE(text("errorBox").contains(d.error()->text.toHtmlEscaped()));
  // Danger colours for a real failure: its text in the danger colour on a 12 % fill.
  const QString style = dialog->findChild<QLabel*>("errorBox")->styleSheet();
  EXPECT_TRUE(style.contains(ui::cssColor(tok(&d).danger, 0.12))) << style.toStdString();
  EXPECT_TRUE(style.contains("color: " + ui::cssColor(tok(&d).danger)));
  EXPECT_EQ(button("closeButton")->text(), "关闭");
  EXPECT_TRUE(button("updateButton")->isEnabled());
  EXPECT_EQ(KeepAwake::count(), 0);
  EXPECT_EQ(readFile(install + "/data/libapp.so"), "old code");
  QCoreApplication::processEvents();
  snapshot("update-dialog-failed.png");

  // The release is mended; "立即更新" starts a new attempt in a folder of its own.
  publish(good);
  // The dialog keeps the info it was opened with; the same addresses now serve the good package.
  QTest::mouseClick(button("updateButton"), Qt::LeftButton);
  // The old error goes away with the click, before any new answer has arrived, and the figures
  // start again from their initial values.
  EXPECT_FALSE(d.error().has_value());
  EXPECT_FALSE(shown("errorBox"));
  EXPECT_EQ(d.progress(), -1);
  EXPECT_EQ(d.received(), 0);
  // Waits for success or failure, so a failed attempt ends the wait at once and the next check
  // tells which it was.
  ASSERT_TRUE(drive(clock, [&] { return d.isDone() || !d.busy(); }));
  EXPECT_TRUE(d.isDone());
  // One folder from the failed attempt and one from this one: the retry does not write into what
  // the first left behind.
  EXPECT_EQ(updateFolders().size(), 2);
}

TEST_F(UpdateDialogTest, ReadyEndsTheProgramAfterThePauseWithUnsavedWorkRecoverable) {
  // Gives the document an unsaved change that can be recognised in the recovery snapshot below.
  controller.setProjectName("未保存的节拍");
  ASSERT_TRUE(controller.dirty());
  auto& d = open(publish(package()));
  QTest::mouseClick(button("updateButton"), Qt::LeftButton);
  ASSERT_TRUE(drive(clock, [&] { return d.isDone() || !d.busy(); }));
  ASSERT_TRUE(d.isDone()) << (d.error() ? d.error()->text.toStdString() : "");
  EXPECT_EQ(text("stageLabel"), "更新就绪，软件即将重启完成覆盖…");
  EXPECT_EQ(button("updateButton")->text(), "已完成");
  EXPECT_FALSE(button("updateButton")->isEnabled());
  // The program has not ended yet, so the button still reads as it does during the work, not as
  // 关闭.
  EXPECT_EQ(button("closeButton")->text(), "取消下载");
  EXPECT_EQ(*dialog->findChild<ui::UpdateProgressBar*>()->value(), 1.0);
  EXPECT_EQ(text("rateLabel"), ui::updateRateText(1.0, d.received()));
  snapshot("update-dialog-ready.png");

  // The pause is exactly 900 ms: nothing has happened after 899, and the next millisecond ends the
  // program.
  clock.advance(899);
  EXPECT_EQ(ended, 0);
  clock.advance(1);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(KeepAwake::count(), 0);
  EXPECT_EQ(awake.calls, (QList<bool>{true, false}));
  // The exit wrote the snapshot as unsaved: the next start offers the work back.
  const Json session =
      json::parse(fileio::readWhole(Storage::instance().sessionFile)->toStdString());
  EXPECT_EQ(session["clean"], false);
  // Drops the running instance's state, so that the recovery check behaves as it would at the next
  // start.
  Storage::instance().resetForTests();
  const auto recovery = Storage::instance().checkRecovery();
  ASSERT_TRUE(recovery.has_value());
  EXPECT_TRUE(recovery->snapshotText.contains("未保存的节拍"));

  // The installer went ahead once the program had gone.
  program.end();
  // The installer works outside the manual clock, so this waits in real time, up to 15 seconds.
  // The replaced file is read only after the new program's mark has appeared.
  ASSERT_TRUE(settle([&] { return QFile::exists(install + "/started.txt"); }, 15000));
  EXPECT_EQ(readFile(install + "/data/libapp.so"), "new code");
}

TEST_F(UpdateDialogTest, GoingAwayDropsTheKeepAwakeRequest) {
  open(UpdateInfo{"1.3.13", "", "v.zip", "http://127.0.0.1:1/v.zip", 0, ""});
  // Two requests on purpose: a destructor that gave back only one would leave the count at 1 and
  // the screen awake.
  KeepAwake::enable();
  KeepAwake::enable();
  dialog.reset();
  EXPECT_EQ(KeepAwake::count(), 0);
  EXPECT_EQ(awake.calls.last(), false);
}

TEST_F(UpdateDialogTest, ScreensOpenItThroughTheDialogHost) {
  const UpdateInfo info{"1.3.13", "说明", "v.zip", "http://127.0.0.1:1/v.zip", 0, ""};
  {
    ScriptedDialogHost host;
    ui::ScopedDialogHost scoped(host);
    // An empty answer: the host only records the request, so this part checks which info is passed
    // on.
    host.updateAnswers = {nullptr};
    ui::showUpdateDialog(&window, controller, info);
    ASSERT_EQ(host.updateDialogs.size(), 1);
    EXPECT_EQ(host.updateDialogs[0], info);
  }
  // The real host runs it modally until "关闭".
  window.show();
  QString title;
  // updateDialog() does not return until the dialog closes, so the click has to be queued
  // beforehand. The zero timer fires once the modal loop handles events.
  QTimer::singleShot(0, [&title] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    // Copied out here and compared after the call, when the dialog is no longer there to ask.
    title = modal->findChild<QLabel*>("dialogTitle")->text();
    QTest::mouseClick(modal->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
  });
  ui::qtDialogHost().updateDialog(&window, controller, info);
  EXPECT_EQ(title, "发现新版本 v1.3.13");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace

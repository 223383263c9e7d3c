// The help centre: reached from F1, the toolbar and the home screen of the real program, its
// pages word for word, the page list, and the web-site link.
#include "ui/shell/help_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QtTest/QTest>

#include "shell_fixture.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_logo.h"
#include "ui/shell/home_view.h"
#include "ui/shell/shell_widgets.h"
#include "workspace_fixture.h"

namespace {

// The pages as the user must read them.
const QList<ui::HelpPage> kExpected = {
    {QStringLiteral("首页与模块"),
     {
         {QStringLiteral("打开软件是空白首页"),
          QStringLiteral("软件采用「空白启动」：打开后进入首页（不再直接进时序图）。在首页选择要新"
                         "建的文档类型，或打开已有文档。")},
         {QStringLiteral("六个设计模块"),
          QStringLiteral("首页与左上角品牌菜单一次列全：架构图、时序图已开放；电器原理图、IO "
                         "表、拓扑图、PID 图灰显「未开放」（暂不可进入）。")},
         {QStringLiteral("新建 / 打开 / 最近"),
          QStringLiteral("首页点模块卡片即新建对应文档；「打开文档…」先选类型再选文件；「最近打开」"
                         "记录最近文件（可单条删除 / 清空）。")},
         {QStringLiteral("切换模块 / 回首页"),
          QStringLiteral("左上角 logo 按钮 → "
                         "品牌菜单：首页、架构图设计、时序图设计、软件设置。切换模块前如有未保存修"
                         "改会先确认。")},
         {QStringLiteral("文档格式"),
          QStringLiteral("时序图保存为 *.seq.json（只含时序内容）；架构图保存为 "
                         "*.arch.json（只含架构内容）；旧版 .zqv.json 文件可继续打开。")},
         {QStringLiteral("数据保存在哪里"),
          QStringLiteral(
              "桌面：%APPDATA%/ZQV（autosave 快照、recent 最近列表、library "
              "素材库；旧目录自动复制迁移）。安卓：公共目录 Documents/ZQV（兼容旧目录读取）。")},
     }},
    {QStringLiteral("时序图 · 动作"),
     {
         {QStringLiteral("我要新建方案"),
          QStringLiteral("顶部「新建」创建空白时序设计；「打开」按时序 / 架构模块分别载入 "
                         ".seq.json / .arch.json（兼容旧版 .zqv.json）。")},
         {QStringLiteral("我要先看看示例"),
          QStringLiteral("首次启动载入 5 个动作的示例节拍（装配线节拍），可直接修改。")},
         {QStringLiteral("我要新增动作"),
          QStringLiteral("双击画布空白处在点击相位新增；或左侧「新建」在 0° 新增（默认最外层）。")},
         {QStringLiteral("我要删除动作"),
          QStringLiteral("选中后：左侧「删除」/ 行内删除图标 / Delete 键 / "
                         "右键菜单；至少保留一个动作 / 泳道。")},
         {QStringLiteral("我要改动作属性"),
          QStringLiteral("双击画布色块（条形块 / 圆弧）或左侧动作行 → "
                         "打开动作编辑对话框；也可选中后点左侧行内编辑图标。")},
         {QStringLiteral("我要编辑工位"),
          QStringLiteral("左侧「文档设置」→「编辑工位」：可增删工位、改名称与颜色、上下调整顺序；删"
                         "除工位后其动作自动改挂到第一个工位。")},
         {QStringLiteral("我要改时间轴长度"),
          QStringLiteral("左侧「文档设置」入口（或按 F2）→「循环与相位」→ 循环时长 → 应用。")},
         {QStringLiteral("我要调相位 / 时长"),
          QStringLiteral("拖动动作块平移相位；拖条形右端改持续角；圆周视图拖弧两端改起止角；右侧滑"
                         "杆可精调。")},
         {QStringLiteral("泳道加宽（并列动作）"),
          QStringLiteral("双击条形视图左侧泳道编号（或点左侧栏「N 槽」徽标）→ 选 1–5 "
                         "槽；拖拽动作可同时换道 + 换槽位。")},
         {QStringLiteral("空泳道的保留 / 移除"),
          QStringLiteral(
              "F2 文档设置 →「泳道」→ "
              "保留空泳道（默认开）：动作全部移走的泳道保留，序号不变；关闭则自动移除。")},
         {QStringLiteral("我要加前置依赖（输入）"),
          QStringLiteral("右侧「前置依赖 · 输入」→「添加前置依赖」；或右键动作 →「添加依赖」。FS "
                         "绿色实线＝完成后启动；SS 琥珀虚线＝可提前启动（带 +n°）。")},
         {QStringLiteral("连线重叠怎么办"),
          QStringLiteral("点选连线后拖动可沿法线方向平移整条线（圆周沿半径方向）；双击连线或右键「"
                         "复位走线偏移」恢复；同一组连线会自动错开。")},
         {QStringLiteral("我要编辑相位分区"),
          QStringLiteral("左侧「文档设置」→「编辑相位分区」；增删分区、改名称与起止角；可重叠、可留"
                         "空、>360° 表示跨圈。")},
     }},
    {QStringLiteral("时序图 · 视图导出"),
     {
         {QStringLiteral("我要切换视图"),
          QStringLiteral("顶部「条形节拍 / 圆周节拍 / "
                         "流程图」分段开关，三种视图共享同一份数据；流程图由时序图自动生成（只读）"
                         "。每次切换都会自动「适应窗口」。")},
         {QStringLiteral("我要缩放 / 平移"),
          QStringLiteral("Ctrl+滚轮 以光标为锚点缩放；普通滚轮或拖拽空白平移。")},
         {QStringLiteral("我要完整显示"),
          QStringLiteral("顶部「适应视图」：自动按内容（含刻度、箭头、跨圈标注）计算缩放与居中。")},
         {QStringLiteral("我要开关标注"),
          QStringLiteral(
              "左侧「显示选项」逐项开关双刻度、依赖箭头、圆环背景、层标注、跨循环高亮等。")},
         {QStringLiteral("我要 AI 生成"),
          QStringLiteral("顶部「AI 生成」→ 填 DeepSeek API Key → 选模型（Flash / Pro）→ 选强度（高 "
                         "/ 最高）→ 用自然语言描述 → 生成。")},
         {QStringLiteral("我要看节拍统计"),
          QStringLiteral("画布左下角「节拍统计」按钮 → "
                         "弹窗查看循环周期、动作数、关键路径、最大并行度、相位覆盖率与瓶颈工位。")},
         {QStringLiteral("我要导出 SVG / PNG"),
          QStringLiteral("顶部「导出」下拉菜单：SVG（矢量、分层、带语义 id）/ PNG（2 "
                         "倍像素位图）；三种视图通用。")},
         {QStringLiteral("我要导出 drawio"),
          QStringLiteral(
              "流程图视图专用：顶部「导出」→「导出 drawio」，输出 draw.io 可继续编辑的工程文件。")},
         {QStringLiteral("我要保存 / 恢复"),
          QStringLiteral("「保存」写入 .seq.json 并生成 .bak；每 5 "
                         "秒自动快照（异常退出可恢复）；「软件设置」中可开启「自动保存」（默认每 "
                         "10 分钟一次，需先手动保存过一次路径）。")},
     }},
    {QStringLiteral("架构图 · 绘制识别"),
     {
         {QStringLiteral("工具条怎么用"),
          QStringLiteral("架构图顶部工具：选择 / 手绘 / 连线 / 橡皮，旁边是「识别 N」确认按钮（N = "
                         "待识别墨迹笔数）。")},
         {QStringLiteral("手绘识别"),
          QStringLiteral("「手绘」工具下按住拖动：松手自动把笔迹扶正为标准图形（矩形 / 圆 / 箭头 / "
                         "折线 / 曲线 / 云 / 圆柱……）；识别不了的保留为墨迹，可用橡皮擦掉。")},
         {QStringLiteral("多笔组合识别"),
          QStringLiteral("支持两笔组合（如两笔试画一个矩形）、圆柱拼接（顶盖 + "
                         "柱体）；与上一笔刚生成的图形也能在 2.5 秒内合并。")},
         {QStringLiteral("平板手写总识别不准"),
          QStringLiteral("左栏「手绘识别」关闭「松手自动识别」（安卓默认关闭）：笔迹先保留为墨迹，"
                         "画完点顶部「识别（N）」按钮统一确认，识别更从容。")},
         {QStringLiteral("图形库"),
          QStringLiteral("左栏「图形库」内置标准图形（矩形 / 圆角矩形 / 椭圆 / 圆 / 三角 / 菱形 / "
                         "六边形 / 圆柱 / 云）与 IT 图元（服务器 / 客户端 / 移动端 / 防火墙 / "
                         "交换机 / 消息队列），点一下即插入画布。")},
         {QStringLiteral("橡皮"),
          QStringLiteral("「橡皮」工具：拖过图形 / 墨迹 / "
                         "连线即擦除；一次连续擦除算一步撤销（Ctrl+Z 可整段回退）。")},
         {QStringLiteral("文字怎么输入"),
          QStringLiteral("双击图形 → 编辑图形文字；双击连线 → 编辑标签；双击空白 → "
                         "新建文本（输入法直接打字）。")},
         {QStringLiteral("图层"),
          QStringLiteral(
              "左栏「图层」：新建 / 可见（眼睛）/ 锁定（锁）/ 颜色 / "
              "双击改名。隐藏图层不绘制不可选；锁定图层可见但不可选（仍可作吸附参照）。")},
         {QStringLiteral("标尺与辅助"),
          QStringLiteral("四边标尺单位固定为 mm（垂直轴数值在右侧）；F8 正交移动 / F10 "
                         "极轴追踪（角度在左栏设置）；支持网格吸附与磁力对齐线。")},
         {QStringLiteral("默认图纸"),
          QStringLiteral("新建架构图的画布为 A0 图纸（1189×841 mm，1 世界单位 = 1 "
                         "mm），自动适配视口；画布上绘制浅色 A0 边界。")},
     }},
    {QStringLiteral("架构图 · 编辑导出"),
     {
         {QStringLiteral("连线规则"),
          QStringLiteral("连线一律正交（横平竖直）：两端垂直出入图元边框（箭头不会乱指），同一图元"
                         "多条连线自动错开；选中后可拖端点换吸附、拖折点或线段平移走线（平板已加大"
                         "命中范围），拖动时有磁力对齐与虚线导引；鼠标悬停连线显示抓取光标。")},
         {QStringLiteral("对齐 / 均布"),
          QStringLiteral("框选或 Ctrl 多选后，右栏出现 8 个对齐按钮：左 / 横向居中 / 右、顶 / "
                         "纵向居中 / 底、横向均布、纵向均布（以选中范围为参照，均布需 ≥3 个）。")},
         {QStringLiteral("层级 / 复制 / 删除"),
          QStringLiteral("选中后右栏可「上移一层 / 下移一层」；拖拽移动、白色手柄缩放；Delete "
                         "删除选中；Ctrl+A 全选。")},
         {QStringLiteral("我要导出 DXF"),
          QStringLiteral("顶部「导出」→「导出 DXF」：AutoCAD R12 格式（图层 / 图形 / 连线 / "
                         "文字），可直接在 AutoCAD / DraftSight / ZWCAD 打开继续编辑。")},
         {QStringLiteral("我要导出 SVG / PNG"),
          QStringLiteral(
              "顶部「导出」→ SVG（矢量）/ PNG（位图）；导出使用纯白背景，与屏幕主题无关。")},
         {QStringLiteral("我要保存 / 恢复"),
          QStringLiteral(
              "「保存」写入 .arch.json 并生成 .bak；自动快照与「自动保存」设置与时序图通用。")},
     }},
    {QStringLiteral("界面与快捷键"),
     {
         {QStringLiteral("我要隐藏 / 显示侧栏"),
          QStringLiteral("工具栏右侧两个侧栏按钮，分别控制左、右侧栏；图钉可钉住侧栏（固定占位）或"
                         "悬浮（鼠标移开自动收起）。")},
         {QStringLiteral("拖拽 / 缩放"),
          QStringLiteral("左键拖拽移动或绘制；Ctrl+滚轮缩放；中键 / 右键拖拽平移。")},
         {QStringLiteral("撤销 / 保存"),
          QStringLiteral("Ctrl+Z / Ctrl+Y 撤销重做；Ctrl+S 保存；Ctrl+O / Ctrl+N 打开 / "
                         "新建；Delete 删除选中。")},
         {QStringLiteral("功能键"),
          QStringLiteral("F1 帮助（本窗口）；F2 文档设置（时序图：单位 / 循环 / 泳道 / "
                         "相位分区）；F3 切换深 / 浅主题。")},
         {QStringLiteral("检查更新"),
          QStringLiteral("首页右上角更新图标，或帮助 / "
                         "设置中「检查更新」：检测到新版本可直接下载升级（下载限速 320KB/s）。")},
     }}};

// The labels of a page in reading order, their texts without the markup of the line height.
QStringList shownTexts(QScrollArea* page) {
  QStringList texts;
  // findChildren follows the tree of parents and children, not positions on the screen. The order
  // is therefore right only while the page adds its labels in the order they are read.
  for (QLabel* label : page->widget()->findChildren<QLabel*>()) {
    QString text = label->text();
    // Only rich text goes through a document, which drops the tags and resolves the entities. A
    // plain label is taken as it stands, so that a character such as < in it would not be read as
    // markup.
    if (label->textFormat() == Qt::RichText) {
      QTextDocument doc;
      doc.setHtml(text);
      text = doc.toPlainText();
    }
    // Labels without text are left out, so the expected lists name only what the user can read.
    if (!text.isEmpty()) texts << text;
  }
  return texts;
}

void tap(QWidget* w) {
  // A fatal failure returns from tap() only. The calling test carries on without the click, so it
  // needs a check of its own for what the click should have done.
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

TEST(HelpDialogPages, EveryTopicPageShowsItsRowsWordForWord) {
  ui::HelpDialog dialog(nullptr);
  // Fatal, because the loop below uses the indices of kExpected on the program's own list. The
  // titles that follow have one entry more than the topic pages: the about page, which comes last.
  ASSERT_EQ(ui::helpTopicPages().size(), kExpected.size());
  EXPECT_EQ(ui::helpPageTitles(),
            (QStringList{"首页与模块", "时序图 · 动作", "时序图 · 视图导出", "架构图 · 绘制识别",
                         "架构图 · 编辑导出", "界面与快捷键", "关于"}));
  for (qsizetype i = 0; i < kExpected.size(); ++i) {
    QStringList expected;
    // Each row puts two labels on the page, the title and then the text, so the six rows of the
    // first page give twelve strings in that order.
    for (const ui::HelpRow& row : kExpected[i].rows) expected << row.title << row.text;
    EXPECT_EQ(ui::helpTopicPages()[i].title, kExpected[i].title);
    // The dialog is never shown here. Reading the labels' texts needs neither a layout nor the
    // page to be the current one. The whole lists are compared, so a missing, extra or misplaced
    // label fails as well as a changed word.
    EXPECT_EQ(shownTexts(dialog.pageScroll(int(i))), expected) << kExpected[i].title.toStdString();
  }
}

TEST(HelpDialogPages, TheAboutPageShowsTheProductAndTheSite) {
  ui::HelpDialog dialog(nullptr);
  // The six topic pages take the indices 0 to 5, so the about page is 6. A new topic page would
  // move it, here and in the tests below.
  const QStringList texts = shownTexts(dialog.pageScroll(6));
  EXPECT_EQ(texts,
            (QStringList{"ZQV岚朴 · Velquor", "V1.3.12（Windows 版）", "产品简介",
                         "绘策汇（Velquor）：时序图设计面向 PLC 流程节拍 / 相位角设计（条形 / "
                         "圆周 / 流程图三视图、FS / SS 依赖与关键路径、泳道加宽）；架构图设计"
                         "支持手绘识别标准图形、正交连线与标签；支持导出 SVG / PNG / drawio。",
                         "官网：", ui::helpSiteUrl().toString()}));
  EXPECT_EQ(ui::helpSiteUrl().scheme(), "https");
  QList<ui::AppLogo*> logos;  // AppLogo has no meta-object of its own: findChildren would take any
  for (QWidget* w : dialog.pageScroll(6)->widget()->findChildren<QWidget*>()) {
    // The cast looks at the real C++ type of each widget, which is what finds the logo without a
    // meta-object.
    if (auto* logo = dynamic_cast<ui::AppLogo*>(w)) logos << logo;
  }
  // Fatal, since the size is read from the first entry; it also catches a logo drawn twice.
  ASSERT_EQ(logos.size(), 1);
  EXPECT_EQ(logos[0]->logoSize(), 48);
}

TEST(HelpDialogPages, ThePageListSwitchesPagesAndEachKeepsItsScrollPosition) {
  ui::HelpDialog dialog(nullptr);
  dialog.show();
  // The events are run so that the dialog is laid out before its pages are looked at; the range of
  // a scroll bar comes from the layout.
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.page(), 0);
  EXPECT_TRUE(dialog.pageScroll(0)->isVisible());
  // The second page is long enough to scroll in the dialog's height.
  tap(dialog.navItem(1));
  ASSERT_EQ(dialog.page(), 1);
  QScrollBar* bar = dialog.pageScroll(1)->verticalScrollBar();
  // Without room to scroll, half the maximum would be 0 and the comparison at the end would hold
  // even if the position were lost.
  ASSERT_GT(bar->maximum(), 0);
  // Halfway is neither the top nor the end, so a page that jumps to either on its return is
  // noticed.
  bar->setValue(bar->maximum() / 2);
  // The value is read back from the bar rather than worked out again, so the comparison is with
  // the position the bar really took.
  const int kept = bar->value();
  tap(dialog.navItem(6));
  EXPECT_EQ(dialog.page(), 6);
  EXPECT_FALSE(dialog.pageScroll(1)->isVisible());
  EXPECT_TRUE(dialog.pageScroll(6)->isVisible());
  tap(dialog.navItem(1));
  // The same bar is asked again through the pointer taken before the switch, so the page has to be
  // hidden and shown again, not built anew.
  EXPECT_EQ(bar->value(), kept);
  // A new dialog starts on the first page whatever the last one showed.
  ui::HelpDialog again(nullptr);
  EXPECT_EQ(again.page(), 0);
}

TEST(HelpDialogPages, TheSiteOpensFromTheAddressAndTheGlobeAndAFailureKeepsTheDialogOpen) {
  QList<QUrl> opened;
  bool succeed = false;
  // The opener is replaced so that no browser starts during the test. It records each address and
  // answers with the current value of succeed, which lets the test choose between failure and
  // success for each click.
  ui::setUrlOpener([&](const QUrl& url) {
    opened << url;
    return succeed;
  });
  ui::HelpDialog dialog(nullptr);
  dialog.show();
  // The address and the globe are on the about page, so that page is brought to the front before
  // they are clicked.
  tap(dialog.navItem(6));
  tap(dialog.findChild<QWidget*>("siteAddress"));
  // The click on the address was told that opening failed; the click on the globe is told that it
  // worked.
  succeed = true;
  tap(dialog.findChild<QWidget*>("siteIcon"));
  // Two entries show that each of the two widgets asks once for the same address, and that the
  // failure of the first does not stop the second.
  EXPECT_EQ(opened, (QList<QUrl>{ui::helpSiteUrl(), ui::helpSiteUrl()}));
  EXPECT_TRUE(dialog.isVisible());
  // The opener refers to local variables of this test, so it has to be taken out before they go
  // out of scope. A failed tap() returns only from itself, so this line is still reached.
  ui::setUrlOpener({});
}

// Adds nothing to the workspace fixture; it only gives the tests below a suite name of their own.
class HelpEntryPoints : public WorkspaceTest {};

TEST_F(HelpEntryPoints, F1AndTheToolbarButtonOpenTheHelpCentreInBothModules) {
  for (const AppMode mode : {AppMode::sequence, AppMode::architecture}) {
    ui::AppShell& shell = open(1920, mode);
    // The count is taken anew for each module, so the check does not depend on calls made earlier
    // in the same test.
    const int before = dialogs.helpCalls;
    // The key is sent to the shell itself, not to the canvas or a panel inside it.
    QTest::keyClick(&shell, Qt::Key_F1);
    auto* button = toolbarChild<QAbstractButton>("helpButton");
    ASSERT_NE(button, nullptr);
    // A disabled button ignores clicks, so this check tells a button that is switched off from one
    // that is not connected.
    EXPECT_TRUE(button->isEnabled());
    tap(button);
    // One call comes from the key and one from the click. If either did nothing, or opened the
    // help twice, the sum would be off.
    EXPECT_EQ(dialogs.helpCalls, before + 2);
  }
}

class HelpFromHome : public ShellTest {};

TEST_F(HelpFromHome, TheHomeScreensHelpEntryOpensTheHelpCentre) {
  start();
  ui::GlyphButton* help = nullptr;
  // The button is found by its tooltip, and hidden ones are passed over because a click is only
  // meaningful on one the user can see.
  for (auto* b : view->findChildren<ui::GlyphButton*>()) {
    if (b->toolTip() == QStringLiteral("帮助中心") && b->isVisible()) help = b;
  }
  ASSERT_NE(help, nullptr);
  tap(help);
  // The fixture's dialogs count the request in place of showing the help; the real dialog is
  // opened in the next test.
  EXPECT_EQ(dialogs.helpCalls, 1);
}

TEST(HelpFromShell, TheRealDialogOpensOnItsFirstPageAndClosesWithItsButton) {
  QWidget window;
  window.resize(1920, 1080);
  window.show();
  // Stays -1 if the timer never finds the help dialog, which no real page number can be mistaken
  // for.
  int seenPage = -1;
  bool closed = false;
  // Queued before the dialog is opened, because showHelpDialog() does not return until the dialog
  // is closed. The dialog's own event loop then runs this function while the call is still
  // waiting.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (auto* help = dynamic_cast<ui::HelpDialog*>(dialog)) {
      seenPage = help->page();
      // Moves off the first page before closing, so the button is tried from a page other than the
      // one the dialog opened on.
      help->showPage(3);
      tap(help->findChild<QWidget*>("closeButton"));
      // Says only that this branch was run. That the button really closes the dialog is shown by
      // showHelpDialog() returning at all.
      closed = true;
    } else if (dialog) {
      // Some other modal dialog is dismissed so that the call can return; the test then fails on
      // its checks instead of hanging.
      dialog->reject();
    }
  });
  ui::showHelpDialog(&window);
  EXPECT_EQ(seenPage, 0);
  EXPECT_TRUE(closed);
}

// Not a check: every page in both themes to look at, written only when asked for.
TEST(HelpDialogShots, Screenshots) {
  // Without the variable the test is skipped, so an ordinary run writes no files.
  const QString dir = qEnvironmentVariable("VELQUOR_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "set VELQUOR_SCREENSHOT_DIR to write the pictures";
  QDir().mkpath(dir);
  for (const Brightness b : {Brightness::light, Brightness::dark}) {
    // The theme is applied before the dialog is made, so each dialog is built wholly in one theme.
    applyTheme(buildTheme(tokensFor(b)));
    ui::HelpDialog dialog(nullptr);
    dialog.show();
    for (int i = 0; i < ui::HelpDialog::kPageCount; ++i) {
      dialog.showPage(i);
      // Lets the switch of page be laid out and painted before the picture is taken.
      QCoreApplication::processEvents();
      const QString name = b == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
      // The page index and the theme make up the name, so the first page in the light theme
      // becomes help_0_light.png. A picture that cannot be saved fails the test.
      EXPECT_TRUE(dialog.grab().save(dir + QStringLiteral("/help_%1_%2.png").arg(i).arg(name)));
    }
  }
  // The theme is set on the whole application, so the style sheet and the palette are put back for
  // the tests that run after this one in the same process.
  qApp->setStyleSheet(QString());
  QApplication::setPalette(QApplication::style()->standardPalette());
}

}  // namespace

// The help centre, see help_dialog.h.
#include "ui/shell/help_dialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "ui/kit/form_widgets.h"
#include "ui/kit/hscroll_area.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_logo.h"
#include "ui/shell/shell_widgets.h"
#include "update/update_service.h"

#ifndef VELQUOR_WEBSITE_URL
// Used only when the build has not defined the address itself. A definition from the build must
// include the quotes, because helpSiteUrl pastes the macro into QStringLiteral, which takes a
// string literal and nothing else.
#define VELQUOR_WEBSITE_URL "https://velquor.example.com"
#endif

namespace ui {

namespace {

// Holds the one opener shared by every help dialog. It starts out empty, which _openUrl takes to
// mean the desktop's handler. It is returned by reference so that setUrlOpener can assign to it in
// place.
UrlOpener& installedOpener() {
  static UrlOpener opener;
  return opener;
}

// A glyph of the shell's set painted at a fixed size.
class GlyphLabel : public QWidget {
 public:
  GlyphLabel(const QString& glyph, int px, QWidget* parent) : QWidget(parent), glyph_(glyph) {
    // The glyph is painted into the whole of rect(), so this fixed square is what sets its size; a
    // layout cannot stretch it.
    setFixedSize(px, px);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The accent is looked up at each paint instead of being stored, so a repaint uses the tokens
    // in force at that moment.
    paintShellGlyph(p, QRectF(rect()), glyph_, toQColor(tok(this).accent));
  }

 private:
  QString glyph_;
};

// One entry of the page list: the current one on an accent wash with an accent border, a chevron
// and bold accent text; the others plain, with a small dot and grey text.
class NavItem : public QWidget {
 public:
  // `onTap` runs on a left click and may be empty. The title is drawn by hand and no child label
  // carries it, so it is also set as the accessible name; otherwise assistive tools would find a
  // row without text.
  NavItem(const QString& title, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), title_(title), onTap_(std::move(onTap)) {
    setFixedHeight(34);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
  }
  void setCurrent(bool current) {
    // showPage calls this on every row for each change of page, so rows whose state stays the same
    // return here without a repaint.
    if (current_ == current) return;
    current_ = current;
    update();
  }
  bool current() const { return current_; }
  const QString& title() const { return title_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path, so the box is pulled in by half a pixel to make
    // the border fill whole pixels and stay inside the widget. A row 136 by 34 gives a box from
    // 0.5 to 135.5 across and 0.5 to 33.5 down.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (current_) {
      p.setPen(QPen(toQColor(t.accent), 1));
      // The wash is 14% of the accent's own opacity, not a flat 14%: an opaque accent gives 0.14,
      // one with alpha 128 about 0.07.
      p.setBrush(withOpacity(t.accent, 0.14 * qAlpha(t.accent) / 255.0));
      p.drawRoundedRect(box, 8, 8);
      // In a row 34 high the chevron's top is at (34 - 14) / 2 = 10 and its centre at x = 4 + 7 =
      // 11, the same centre as the dot below, so the marker does not shift sideways when a row
      // becomes current.
      paintShellGlyph(p, QRectF(4, (height() - 14) / 2.0, 14, 14), QStringLiteral("chevron_right"),
                      toQColor(t.accent));
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(toQColor(t.textFaint));
      p.drawEllipse(QPointF(11, height() / 2.0), 2.2, 2.2);
    }
    // Set before the title is measured below: the elision uses the painter's font, and bold text
    // is usually wider, so a title may fit while plain and be shortened while current.
    p.setFont(pixelFont(12, current_ ? QFont::Bold : QFont::Medium));
    p.setPen(toQColor(current_ ? t.accent : t.textMuted));
    // The text starts 2 pixels after the chevron's right edge at 18 and stops 2 pixels before the
    // row's end: in a row 136 wide it runs from 20 to 134, which leaves 114 pixels before the
    // title is elided.
    const QRectF text(20, 0, width() - 22, height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(title_, Qt::ElideRight, text.width()));
  }
  // The click counts on release, and only inside the row, so a press can still be called off by
  // dragging away before letting go. Other buttons do nothing.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onTap_) {
      onTap_();
    }
  }

 private:
  QString title_;
  std::function<void()> onTap_;
  bool current_ = false;
};

// A label that calls back on a left click (the about page's globe and address).
class TapLabel : public QLabel {
 public:
  // The text may be empty: the globe on the about page is such a label with a glyph laid over it.
  TapLabel(const QString& text, std::function<void()> onTap, QWidget* parent)
      : QLabel(text, parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // The same rule as for the page list's rows: a left button released inside the label. QLabel's
  // own handler is not called, so its built-in handling of links and selection does not see the
  // release.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onTap_) {
      onTap_();
    }
  }

 private:
  std::function<void()> onTap_;
};

// Wrapped grey text at 1.5 times the line height, as the topic rows and the product row show it.
QLabel* bodyText(const QString& text, double px, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Rich text is what makes the line height possible: QLabel has no setting for it, so it is given
  // as a style on the surrounding div.
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setFont(pixelFont(px));
  // The help texts are plain text, so they are escaped before they go into the markup; the ">360°"
  // of the phase partition row becomes "&gt;360°" and is shown as written. The text is filled in
  // by a single arg() call, so percent signs inside it, as in "%APPDATA%", are left alone.
  label->setText(
      QStringLiteral("<div style=\"line-height:150%\">%1</div>").arg(text.toHtmlEscaped()));
  // Unlike the widgets that paint themselves, the label gets its colour written into its style
  // sheet once, when it is built.
  label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(parent).textMuted)));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// The title column of the topic rows and of the product row. It wraps, but sets no width itself:
// the callers fix it, at 150 and 120 pixels, so that the texts beside the titles line up.
QLabel* accentLabel(const QString& text, double px, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(pixelFont(px, QFont::DemiBold));
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(parent).accent)));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// A vertical hairline between the page list and the page.
class VerticalLine : public QWidget {
 public:
  // Only the width is fixed; the height comes from the row the line is placed in.
  explicit VerticalLine(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), toQColor(tok(this).borderStrong));
  }
};

}  // namespace

// The table is built on the first call and kept, so the reference stays valid. Its order is the
// order of the pages: an entry's index is also the index of its row in the page list and of its
// page in the stack. With the six pages here and the about page, kPageCount has to be 7; a page
// added here needs that constant raised too, since showPage ignores any index from kPageCount on.
const QList<HelpPage>& helpTopicPages() {
  static const QList<HelpPage> pages = {
      {QStringLiteral("首页与模块"),
       {
           {QStringLiteral("打开软件是空白首页"),
            QStringLiteral("软件采用「空白启动」：打开后进入首页（不再直接进时序图）。在首页选择要"
                           "新建的文档类型，或打开已有文档。")},
           {QStringLiteral("六个设计模块"),
            QStringLiteral("首页与左上角品牌菜单一次列全：架构图、时序图已开放；电器原理图、IO "
                           "表、拓扑图、PID 图灰显「未开放」（暂不可进入）。")},
           {QStringLiteral("新建 / 打开 / 最近"),
            QStringLiteral("首页点模块卡片即新建对应文档；「打开文档…」先选类型再选文件；「最近打开"
                           "」记录最近文件（可单条删除 / 清空）。")},
           {QStringLiteral("切换模块 / 回首页"),
            QStringLiteral("左上角 logo 按钮 → "
                           "品牌菜单：首页、架构图设计、时序图设计、软件设置。切换模块前如有未保存"
                           "修改会先确认。")},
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
            QStringLiteral(
                "双击画布空白处在点击相位新增；或左侧「新建」在 0° 新增（默认最外层）。")},
           {QStringLiteral("我要删除动作"),
            QStringLiteral("选中后：左侧「删除」/ 行内删除图标 / Delete 键 / "
                           "右键菜单；至少保留一个动作 / 泳道。")},
           {QStringLiteral("我要改动作属性"),
            QStringLiteral("双击画布色块（条形块 / 圆弧）或左侧动作行 → "
                           "打开动作编辑对话框；也可选中后点左侧行内编辑图标。")},
           {QStringLiteral("我要编辑工位"),
            QStringLiteral("左侧「文档设置」→「编辑工位」：可增删工位、改名称与颜色、上下调整顺序；"
                           "删除工位后其动作自动改挂到第一个工位。")},
           {QStringLiteral("我要改时间轴长度"),
            QStringLiteral("左侧「文档设置」入口（或按 F2）→「循环与相位」→ 循环时长 → 应用。")},
           {QStringLiteral("我要调相位 / 时长"),
            QStringLiteral("拖动动作块平移相位；拖条形右端改持续角；圆周视图拖弧两端改起止角；右侧"
                           "滑杆可精调。")},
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
            QStringLiteral("点选连线后拖动可沿法线方向平移整条线（圆周沿半径方向）；双击连线或右键"
                           "「复位走线偏移」恢复；同一组连线会自动错开。")},
           {QStringLiteral("我要编辑相位分区"),
            QStringLiteral("左侧「文档设置」→「编辑相位分区」；增删分区、改名称与起止角；可重叠、可"
                           "留空、>360° 表示跨圈。")},
       }},
      {QStringLiteral("时序图 · 视图导出"),
       {
           {QStringLiteral("我要切换视图"),
            QStringLiteral("顶部「条形节拍 / 圆周节拍 / "
                           "流程图」分段开关，三种视图共享同一份数据；流程图由时序图自动生成（只读"
                           "）。每次切换都会自动「适应窗口」。")},
           {QStringLiteral("我要缩放 / 平移"),
            QStringLiteral("Ctrl+滚轮 以光标为锚点缩放；普通滚轮或拖拽空白平移。")},
           {QStringLiteral("我要完整显示"),
            QStringLiteral(
                "顶部「适应视图」：自动按内容（含刻度、箭头、跨圈标注）计算缩放与居中。")},
           {QStringLiteral("我要开关标注"),
            QStringLiteral(
                "左侧「显示选项」逐项开关双刻度、依赖箭头、圆环背景、层标注、跨循环高亮等。")},
           {QStringLiteral("我要 AI 生成"),
            QStringLiteral("顶部「AI 生成」→ 填 DeepSeek API Key → 选模型（Flash / Pro）→ "
                           "选强度（高 / 最高）→ 用自然语言描述 → 生成。")},
           {QStringLiteral("我要看节拍统计"),
            QStringLiteral(
                "画布左下角「节拍统计」按钮 → "
                "弹窗查看循环周期、动作数、关键路径、最大并行度、相位覆盖率与瓶颈工位。")},
           {QStringLiteral("我要导出 SVG / PNG"),
            QStringLiteral("顶部「导出」下拉菜单：SVG（矢量、分层、带语义 id）/ PNG（2 "
                           "倍像素位图）；三种视图通用。")},
           {QStringLiteral("我要导出 drawio"),
            QStringLiteral("流程图视图专用：顶部「导出」→「导出 drawio」，输出 draw.io "
                           "可继续编辑的工程文件。")},
           {QStringLiteral("我要保存 / 恢复"),
            QStringLiteral("「保存」写入 .seq.json 并生成 .bak；每 5 "
                           "秒自动快照（异常退出可恢复）；「软件设置」中可开启「自动保存」（默认每 "
                           "10 分钟一次，需先手动保存过一次路径）。")},
       }},
      {QStringLiteral("架构图 · 绘制识别"),
       {
           {QStringLiteral("工具条怎么用"),
            QStringLiteral("架构图顶部工具：选择 / 手绘 / 连线 / 橡皮，旁边是「识别 N」确认按钮（N "
                           "= 待识别墨迹笔数）。")},
           {QStringLiteral("手绘识别"),
            QStringLiteral("「手绘」工具下按住拖动：松手自动把笔迹扶正为标准图形（矩形 / 圆 / 箭头 "
                           "/ 折线 / 曲线 / 云 / 圆柱……）；识别不了的保留为墨迹，可用橡皮擦掉。")},
           {QStringLiteral("多笔组合识别"),
            QStringLiteral("支持两笔组合（如两笔试画一个矩形）、圆柱拼接（顶盖 + "
                           "柱体）；与上一笔刚生成的图形也能在 2.5 秒内合并。")},
           {QStringLiteral("平板手写总识别不准"),
            QStringLiteral("左栏「手绘识别」关闭「松手自动识别」（安卓默认关闭）：笔迹先保留为墨迹"
                           "，画完点顶部「识别（N）」按钮统一确认，识别更从容。")},
           {QStringLiteral("图形库"),
            QStringLiteral("左栏「图形库」内置标准图形（矩形 / 圆角矩形 / 椭圆 / 圆 / 三角 / 菱形 "
                           "/ 六边形 / 圆柱 / 云）与 IT 图元（服务器 / 客户端 / 移动端 / 防火墙 / "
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
            QStringLiteral(
                "连线一律正交（横平竖直）：两端垂直出入图元边框（箭头不会乱指），同一图元多条连线自"
                "动错开；选中后可拖端点换吸附、拖折点或线段平移走线（平板已加大命中范围），拖动时有"
                "磁力对齐与虚线导引；鼠标悬停连线显示抓取光标。")},
           {QStringLiteral("对齐 / 均布"),
            QStringLiteral(
                "框选或 Ctrl 多选后，右栏出现 8 个对齐按钮：左 / 横向居中 / 右、顶 / 纵向居中 / "
                "底、横向均布、纵向均布（以选中范围为参照，均布需 ≥3 个）。")},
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
            QStringLiteral("工具栏右侧两个侧栏按钮，分别控制左、右侧栏；图钉可钉住侧栏（固定占位）"
                           "或悬浮（鼠标移开自动收起）。")},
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
       }},
  };
  return pages;
}

// Titles in the order in which the constructor adds the pages to the stack. buildNav numbers its
// rows by this list, so the two orders must stay the same.
QStringList helpPageTitles() {
  QStringList titles;
  for (const HelpPage& page : helpTopicPages()) titles.append(page.title);
  // The about page has a layout of its own and is not in the table. Its title comes last, at index
  // 6 after the six topics, just as the constructor adds its page last.
  titles.append(QStringLiteral("关于"));
  return titles;
}

QUrl helpSiteUrl() { return QUrl(QStringLiteral(VELQUOR_WEBSITE_URL)); }

// Replaces the opener for the whole program, including dialogs already open, since it is looked up
// at the moment of a click. Anything the opener refers to must live as long as it stays installed;
// an empty one brings back the desktop's handler.
void setUrlOpener(UrlOpener opener) { installedOpener() = std::move(opener); }

// Builds the header, the page list, the pages and the button row, then shows the first page. The
// rows of the page list are made before the stack exists; that works because their callbacks reach
// showPage only on a click, and the call to showPage here comes last.
HelpDialog::HelpDialog(QWidget* context) : ScaledDialog(context, QStringLiteral("帮助中心")) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("helpContent"));
  content->setStyleSheet(formStyleSheet());
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The header is made without a parent; adding it to the layout of `content` makes it a child of
  // `content`, which then owns it.
  column->addWidget(buildHeader());
  column->addWidget(divider(content));

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(buildNav());
  body->addWidget(new VerticalLine(content));
  auto* pageHost = new QWidget(content);
  stack_ = new QStackedLayout(pageHost);
  stack_->setContentsMargins(0, 0, 0, 0);
  // Every page is built once and kept, so each keeps its scroll position while the dialog is open.
  for (const HelpPage& page : helpTopicPages()) {
    // Topic pages go in first and in table order, so that stack index, page index and row index
    // agree. The scroll area comes without a parent and gets one from the stacked layout.
    QScrollArea* scroll = buildTopicPage(page);
    pages_.append(scroll);
    stack_->addWidget(scroll);
  }
  QScrollArea* about = buildAboutPage();
  pages_.append(about);
  stack_->addWidget(about);
  // The stretch gives the page all the width that the list's 150 pixels and the line's single
  // pixel leave over.
  body->addWidget(pageHost, 1);
  // `body` was made without a parent, so the page list added to it above gets its parent only
  // here, when the row joins the column of `content`.
  column->addLayout(body, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(24, 10, 24, 16);
  buttons->addStretch(1);
  QPushButton* close = filledButton(QStringLiteral("关闭"), content);
  close->setObjectName(QStringLiteral("closeButton"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(close);
  column->addLayout(buttons);

  setContent(content, kDesignWidth, kDesignHeight);
  // Needs both the rows and the stack filled: it marks row 0 as current, which no row is when
  // built, and sets the page index to match.
  showPage(0);
}

// Returns a widget without a parent; the caller must place it in a layout. The 24 pixel side
// margins match those of the button row at the bottom.
QWidget* HelpDialog::buildHeader() {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(24, 18, 24, 14);
  row->setSpacing(10);
  row->addWidget(new GlyphLabel(QStringLiteral("help_outline"), 22, header));
  auto* title = new QLabel(QStringLiteral("帮助中心"), header);
  title->setObjectName(QStringLiteral("dialogTitle"));
  title->setFont(pixelFont(17, QFont::Bold));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(header).text)));
  row->addWidget(title);
  row->addStretch(1);
  return header;
}

QWidget* HelpDialog::buildNav() {
  auto* nav = new QWidget;
  nav->setObjectName(QStringLiteral("helpNav"));
  // Less the margins of 8 and 6, this leaves 136 pixels for each row.
  nav->setFixedWidth(150);
  auto* column = new QVBoxLayout(nav);
  column->setContentsMargins(8, 14, 6, 14);
  column->setSpacing(4);
  const QStringList titles = helpPageTitles();
  for (int i = 0; i < titles.size(); ++i) {
    // The index is captured by value: the callback runs long after the loop variable is gone.
    auto* item = new NavItem(
        titles[i], [this, i] { showPage(i); }, nav);
    item->setObjectName(QStringLiteral("helpNav_%1").arg(i));
    // The list is kept under a more general pointer type, because NavItem is known only inside
    // this source file. showPage casts the entries back without a check, so nothing but a NavItem
    // may be appended.
    navItems_.append(item);
    column->addWidget(item);
  }
  // Takes up the height left below the rows, so they keep their spacing of 4 and stay at the top.
  // Seven rows need 7 × 34 + 6 × 4 = 262 pixels, or 290 with the margins.
  column->addStretch(1);
  return nav;
}

// Lays out one page of the table as rows of a title and its text, scrolling vertically when they
// do not fit. The scroll area is returned without a parent and belongs to the caller until it is
// added to the stack.
QScrollArea* HelpDialog::buildTopicPage(const HelpPage& page) {
  QScrollArea* scroll = verticalScrollArea(nullptr);
  auto* body = new QWidget;
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(22, 16, 22, 18);
  rows->setSpacing(12);
  for (const HelpRow& r : page.rows) {
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    QLabel* title = accentLabel(r.title, 12, body);
    // One width for all titles makes the texts start at the same place, 22 + 150 + 12 = 184 pixels
    // from the left edge. Longer titles wrap inside it.
    title->setFixedWidth(150);
    line->addWidget(title, 0, Qt::AlignTop);
    line->addWidget(bodyText(r.text, 11, body), 1, Qt::AlignTop);
    rows->addLayout(line);
  }
  // Keeps a short page's rows together at the top instead of spreading them over the height.
  rows->addStretch(1);
  setTransparentContent(scroll, body);
  return scroll;
}

// The last page of the stack, built by hand: logo, name and version, then the product description,
// then the site's address. As with the topic pages, the scroll area has no parent until the caller
// adds it.
QScrollArea* HelpDialog::buildAboutPage() {
  QScrollArea* scroll = verticalScrollArea(nullptr);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(22, 18, 22, 18);
  column->setSpacing(18);

  auto* header = new QHBoxLayout;
  header->setSpacing(14);
  header->addWidget(new AppLogo(48, body), 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  auto* title = new QLabel(QStringLiteral("ZQV岚朴 · Velquor"), body);
  title->setObjectName(QStringLiteral("aboutTitle"));
  title->setFont(pixelFont(15, QFont::Bold));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(body).text)));
  names->addWidget(title);
  auto* version =
      new QLabel(QStringLiteral("V") + kAppVersion + QStringLiteral("（Windows 版）"), body);
  version->setObjectName(QStringLiteral("aboutVersion"));
  version->setFont(pixelFont(12));
  version->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(body).textMuted)));
  names->addWidget(version);
  header->addLayout(names);
  header->addStretch(1);
  column->addLayout(header);

  auto* product = new QHBoxLayout;
  product->setSpacing(12);
  QLabel* productLabel = accentLabel(QStringLiteral("产品简介"), 12.5, body);
  // Narrower than the 150 of the topic pages, so the description starts at 22 + 120 + 12 = 154
  // pixels.
  productLabel->setFixedWidth(120);
  product->addWidget(productLabel, 0, Qt::AlignTop);
  QLabel* productText = bodyText(
      QStringLiteral("绘策汇（Velquor）：时序图设计面向 PLC 流程节拍 / 相位角设计（条形 / 圆周 / "
                     "流程图三视图、FS / SS 依赖与关键路径、泳道加宽）；架构图设计支持手绘识别标准"
                     "图形、正交连线与标签；支持导出 SVG / PNG / drawio。"),
      12.5, body);
  productText->setObjectName(QStringLiteral("aboutProduct"));
  productText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Added without an alignment, so the label fills the height of its row; its own top alignment
  // from bodyText keeps the first line level with the title.
  product->addWidget(productText, 1);
  column->addLayout(product);

  auto* site = new QHBoxLayout;
  site->setSpacing(8);
  // The label has no text and only supplies the clickable area and the hand cursor; the picture is
  // the glyph widget placed on it, of the same 20 pixels.
  auto* globe = new TapLabel(
      QString(), [this] { _openUrl(); }, body);
  globe->setObjectName(QStringLiteral("siteIcon"));
  globe->setFixedSize(20, 20);
  auto* globeGlyph = new GlyphLabel(QStringLiteral("language"), 20, globe);
  // The glyph covers the whole label, so it is made transparent to the mouse and clicks land
  // directly on the label below.
  globeGlyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  site->addWidget(globe, 0, Qt::AlignVCenter);
  auto* siteLabel = new QLabel(QStringLiteral("官网："), body);
  siteLabel->setFont(pixelFont(12));
  siteLabel->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(body).textMuted)));
  site->addWidget(siteLabel, 0, Qt::AlignVCenter);
  // The text shown and the address opened both come from helpSiteUrl, so they cannot differ.
  auto* address = new TapLabel(
      helpSiteUrl().toString(), [this] { _openUrl(); }, body);
  address->setObjectName(QStringLiteral("siteAddress"));
  QFont addressFont = pixelFont(12.5);
  addressFont.setUnderline(true);
  address->setFont(addressFont);
  address->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(tok(body).accent)));
  site->addWidget(address, 0, Qt::AlignVCenter);
  site->addStretch(1);
  column->addLayout(site);
  column->addStretch(1);

  setTransparentContent(scroll, body);
  return scroll;
}

// Keeps three things in step: the stored page index, the visible page and the marked row. An index
// outside the pages is ignored and the current page stays.
void HelpDialog::showPage(int index) {
  if (index < 0 || index >= kPageCount) return;
  _page = index;
  stack_->setCurrentIndex(index);
  // Goes over every row so that exactly one ends up current. From page 0 to page 3, only rows 0
  // and 3 change and repaint; the others return early from setCurrent.
  for (int i = 0; i < navItems_.size(); ++i)
    static_cast<NavItem*>(navItems_[i])->setCurrent(i == index);
}

void HelpDialog::_openUrl() {
  // The desktop's own handler opens the browser: no command line is put together, and a failure
  // leaves the dialog as it is without a word.
  const UrlOpener& opener = installedOpener();
  const QUrl url = helpSiteUrl();
  // An installed opener takes the place of the desktop's handler entirely: the desktop is not
  // tried after it.
  if (opener) {
    opener(url);
  } else {
    QDesktopServices::openUrl(url);
  }
}

}  // namespace ui

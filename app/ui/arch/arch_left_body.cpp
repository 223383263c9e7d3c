// The architecture module's left panel, see arch_left_body.h.
#include "ui/arch/arch_left_body.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "arch/arch_ink.h"
#include "arch/arch_snap.h"
#include "state/app_controller.h"
#include "ui/arch/arch_panel_kit.h"
#include "ui/kit/form_widgets.h"
#include "ui/timing/lane_panel.h"

namespace ui {

// Fills the architecture module's left panel and builds the shapes its library inserts. The
// constructor lays out the sections once and ends with a refresh, which copies the controller's
// state into the controls. A tap goes straight to the controller and changes no control by itself,
// so the panel shows the result when refresh next runs. Library taps take the path through
// _insert, which has archLibraryShape work out id, place and colours from the document, the canvas
// size and the pen, then adds and selects the shape.
ArchShape archLibraryShape(const ArchDoc& doc, geom::Size canvas, ArchShapeType type,
                           ArchColor pen, const QSet<QString>& pending) {
  // Lines, polylines, curves and symbols have no insert size and would take 176 × 88 here.
  const geom::Size size = archInsertSize(type).value_or(geom::Size{176, 88});
  geom::Point centre{400, 300};
  // Before the canvas has been laid out (or while it is too small to aim at) there is no visible
  // middle to speak of.
  if (canvas.width >= 10 && canvas.height >= 10) {
    // Turns the middle of the canvas from screen to document coordinates by undoing the pan, then
    // the zoom. With a canvas 800 wide, panX 100 and zoom 2, the x is (400 - 100) / 2 = 150.
    const geom::Point visible{(canvas.width / 2 - doc.panX) / doc.zoom,
                              (canvas.height / 2 - doc.panY) / doc.zoom};
    // A zoom of 0 makes the division infinite or NaN; the shape then stays at (400, 300) instead
    // of getting an unusable rectangle.
    if (std::isfinite(visible.x) && std::isfinite(visible.y)) centre = visible;
  }
  geom::Rect r = geom::Rect::fromCenter(centre, size.width, size.height);
  // The corner is snapped rather than the centre, and the size is kept, so a snapped shape may sit
  // a little off the middle. A 176 × 88 shape around (400, 300) has its corner at (312, 256)
  // before the snap.
  if (doc.gridSnap && doc.gridSize > 1) {
    const geom::Point corner = archSnapPoint(doc, r.topLeft());
    r = geom::Rect::fromLTWH(corner.x, corner.y, size.width, size.height);
  }
  const bool text = type == ArchShapeType::text;
  ArchShape s;
  // The pending ids are passed along because a conversion still running has claimed ids that the
  // document does not hold yet.
  s.id = archConversionShapeId(doc, pending);
  s.type = type;
  s.rect = r;
  s.radius = type == ArchShapeType::roundRect ? 16 : 0;
  s.dir = 0;
  s.arrow = false;
  // Keeps the pen's red, green and blue and swaps its alpha for 0x26, about 15 %: pen 0xFF4CC9F0
  // gives fill 0x264CC9F0. Text gets no fill at all.
  s.fill = text ? 0 : (pen & 0x00FFFFFFu) | 0x26000000u;
  s.stroke = pen;
  s.strokeWidth = 1.8;
  // A text item has neither fill nor outline radius to show for itself, so it starts with a sample
  // word; the other kinds start unlabelled.
  s.text = text ? QStringLiteral("文本") : QString();
  return s;
}

QString archRecognizeOffLine(qsizetype strokes) {
  return QStringLiteral("已关闭：笔迹先保留为墨迹（") + QString::number(strokes) +
         QStringLiteral(" 笔待识别），点顶部「识别」按钮统一确认（平板手写推荐）。");
}

namespace {

// The cap of 99 lines is far above what these hints need, so they wrap freely instead of being
// cut.
WrappedLabel* note(const QString& text, QWidget* parent) {
  return new WrappedLabel(text, 11, &Tokens::textFaint, 99, parent);
}

// A set of chips under their label, wrapping where the panel is narrow; the label has a line of
// its own so that the chips keep together below it.
QWidget* chipRow(const QString& label, QWidget* parent, WrapLayout*& layout) {
  // Hands the wrapping layout back through `layout`, for the caller to add its chips to; the
  // returned row is the widget to place or hide as a whole.
  auto* row = new QWidget(parent);
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 4);
  column->setSpacing(2);
  column->addWidget(new TextLine(label, 12, QFont::Normal, &Tokens::textMuted, row));
  // Made without a parent because the row already has `column` as its layout; addLayout below
  // takes ownership of it.
  layout = new WrapLayout(nullptr, 5, 6);
  column->addLayout(layout);
  return row;
}

QWidget* tileGrid(QWidget* parent, WrapLayout*& layout) {
  auto* grid = new QWidget(parent);
  layout = new WrapLayout(grid, 6, 6);
  // 50 is the least width of a column: the tiles widen together until they fill the row.
  layout->setUniformWidth(50);
  return grid;
}

}  // namespace

// Stacks the sections from top to bottom in one column. Tiles, colour dots and the clear button
// get their tap actions here for good, while switches and chips get theirs from refresh.
ArchLeftBody::ArchLeftBody(AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("archLeftBody"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(12, 2, 12, 16);
  v->setSpacing(0);
  // Keeps the sections at the top when the panel is higher than they need.
  v->setAlignment(Qt::AlignTop);

  // Recognition.
  v->addWidget(_sec(QStringLiteral("手绘识别"), this));
  v->addSpacing(2);
  v->addWidget(
      note(QStringLiteral("笔迹一律扶正为标准图形（矩形 / 圆 / 箭头 / 折线 / 曲线）："
                          "支持两笔组合、圆柱拼接；识别不了的保留为墨迹，可用「橡皮」擦除。"
                          "文字请双击图形 / 空白处直接输入。"),
           this));
  v->addSpacing(4);
  autoSwitch_ = new SwitchRow(QStringLiteral("松手自动识别"), this);
  autoSwitch_->setObjectName(QStringLiteral("autoRecognizeSwitch"));
  v->addWidget(autoSwitch_);
  // Starts empty; refresh supplies the text and the visibility, as both depend on the controller.
  offLine_ = new WrappedLabel(QString(), 11, &Tokens::warning, 99, this);
  offLine_->setObjectName(QStringLiteral("recognizeOffLine"));
  v->addWidget(offLine_);
  v->addSpacing(16);

  // Drawing aids.
  v->addWidget(_sec(QStringLiteral("绘图辅助（F8 / F10）"), this));
  v->addSpacing(6);
  auto* aids = new PanelCard(this);
  orthoSwitch_ = new SwitchRow(QStringLiteral("正交移动（F8）"), aids);
  orthoSwitch_->setObjectName(QStringLiteral("orthoSwitch"));
  polarSwitch_ = new SwitchRow(QStringLiteral("极轴追踪（F10）"), aids);
  polarSwitch_->setObjectName(QStringLiteral("polarSwitch"));
  WrapLayout* polarChips = nullptr;
  polarRow_ = chipRow(QStringLiteral("极轴角度"), aids, polarChips);
  polarRow_->setObjectName(QStringLiteral("polarRow"));
  // The chips are appended in the order of archPolarChoices(), and refresh finds a chip's angle by
  // its index, so the two lists must stay in step.
  for (const double deg : archPolarChoices()) {
    auto* chip = new ChoiceChip(archPolarChipLabel(deg), polarRow_);
    polarChips->addWidget(chip);
    polarChips_.append(chip);
  }
  rulersSwitch_ = new SwitchRow(QStringLiteral("四边标尺"), aids);
  rulersSwitch_->setObjectName(QStringLiteral("rulersSwitch"));
  aids->column()->setSpacing(2);
  aids->column()->addWidget(orthoSwitch_);
  aids->column()->addWidget(polarSwitch_);
  aids->column()->addWidget(polarRow_);
  aids->column()->addWidget(rulersSwitch_);
  aids->column()->addSpacing(4);
  aids->column()->addWidget(
      note(QStringLiteral("正交：移动只走水平 / 垂直；极轴：移动方向吸附到角度"
                          "倍数；标尺上的滑动虚线指示鼠标位置。"),
           aids));
  v->addWidget(aids);
  v->addSpacing(16);

  // Grid.
  v->addWidget(_sec(QStringLiteral("网格"), this));
  v->addSpacing(6);
  auto* grid = new PanelCard(this);
  gridSwitch_ = new SwitchRow(QStringLiteral("吸附网格"), grid);
  gridSwitch_->setObjectName(QStringLiteral("gridSnapSwitch"));
  WrapLayout* sizeChips = nullptr;
  QWidget* sizes = chipRow(QStringLiteral("粒度"), grid, sizeChips);
  // Paired by index with archGridChoices() in refresh, as the angle chips are with their table.
  for (const double size : archGridChoices()) {
    auto* chip = new ChoiceChip(archGridChipLabel(size), sizes);
    sizeChips->addWidget(chip);
    gridChips_.append(chip);
  }
  grid->column()->setSpacing(2);
  grid->column()->addWidget(gridSwitch_);
  grid->column()->addWidget(sizes);
  grid->column()->addSpacing(6);
  grid->column()->addWidget(note(QStringLiteral("识别、移动与缩放时会优先对位到网格。"), grid));
  v->addWidget(grid);
  v->addSpacing(16);

  // Connectors.
  v->addWidget(_sec(QStringLiteral("连线"), this));
  v->addSpacing(2);
  v->addWidget(note(QStringLiteral("画路径即出连线，一律横平竖直（正交）；端点自动吸附图元边框，"
                                   "选中后拖拽路径上的角点可调整走线位置。"),
                    this));
  v->addSpacing(16);

  // Shape library.
  v->addWidget(_sec(QStringLiteral("图形库"), this));
  v->addSpacing(6);
  WrapLayout* basic = nullptr;
  QWidget* basicGrid = tileGrid(this, basic);
  for (const ArchShapeType kind : archBasicTiles()) basic->addWidget(_libBtn(kind));
  v->addWidget(basicGrid);
  v->addSpacing(10);
  v->addWidget(
      new TextLine(QStringLiteral("IT / 系统设计"), 11, QFont::DemiBold, &Tokens::textMuted, this));
  v->addSpacing(6);
  WrapLayout* it = nullptr;
  QWidget* itGrid = tileGrid(this, it);
  for (const ArchShapeType kind : archItTiles()) it->addWidget(_libBtn(kind));
  v->addWidget(itGrid);
  v->addSpacing(16);

  // Pen colour.
  v->addWidget(_sec(QStringLiteral("颜色"), this));
  v->addSpacing(4);
  auto* dots = new QWidget(this);
  auto* dotRow = new WrapLayout(dots, 2, 2);
  for (const ArchColor color : archPenPalette()) dotRow->addWidget(_colorDot(color));
  v->addWidget(dots);
  v->addSpacing(4);
  v->addWidget(
      note(QStringLiteral("影响新绘制的图形；选中图形后点色块可直接换色（支持多选）。"), this));
  v->addSpacing(14);

  clear_ = new DangerTextButton(QStringLiteral("cleaning_services_outlined"),
                                QStringLiteral("清空画布"), this);
  clear_->setObjectName(QStringLiteral("clearCanvasButton"));
  // At once and without asking: the step can be undone.
  clear_->setOnTap([this] { controller_.archClear(); });
  v->addWidget(clear_);
  v->addSpacing(14);

  tips_ = new TipBox(this);
  tips_->setLines({QStringLiteral("手绘：按住拖动 → 松手自动识别"),
                   QStringLiteral("空白处左键拖拽 = 框选；中键 / 右键拖拽 = 平移"),
                   QStringLiteral("触屏：单指平移 · 长按框选 · 双指捏合缩放"),
                   QStringLiteral("双击图形 / 连线编辑文字 · Del 删除选中 · Ctrl+A 全选")});
  v->addWidget(tips_);

  // Must come last: refresh dereferences the switches, the polar row and the off line, which are
  // null until the sections above have made them.
  refresh();
}

// Also records the tile in tiles_, where tile() looks it up; placing it in a layout is left to the
// caller.
LibraryTile* ArchLeftBody::_libBtn(ArchShapeType kind) {
  auto* tile = new LibraryTile(kind, this);
  tile->setObjectName(QStringLiteral("libraryTile_") + archShapeTypeName(kind));
  tile->setOnTap([this, kind] { _insert(kind); });
  tiles_.append(tile);
  return tile;
}

// Records the dot in swatches_ too, so that refresh can move the ring to it.
ColorDot* ArchLeftBody::_colorDot(ArchColor color) {
  auto* dot = new ColorDot(color, 20, this);
  dot->setOnTap([this, color] { controller_.setArchColor(color); });
  swatches_.append(dot);
  return dot;
}

// Returns null for a kind without a tile, such as a line.
LibraryTile* ArchLeftBody::tile(ArchShapeType kind) const {
  for (LibraryTile* t : tiles_)
    if (t->kind() == kind) return t;
  return nullptr;
}

// Adds before selecting, so that the selection names a shape already handed to the document. Pan,
// zoom, canvas size and pen are read at the moment of the tap.
void ArchLeftBody::_insert(ArchShapeType type) {
  AppController& c = controller_;
  const ArchShape shape =
      archLibraryShape(c.project().arch, c.archCanvasSize(), type, c.archColor(),
                       c.archPendingShapeIds());
  c.addArchShape(shape);
  c.selectArch(shape.id);
}

// May be run at any time after construction. It has to follow a change of state, because a
// switch's tap sends the opposite of the value last given to it here.
void ArchLeftBody::refresh() {
  AppController& c = controller_;
  // The lambdas outlive this call, so they carry a copy of the pointer; the controller must
  // outlive the panel.
  AppController* ctl = &controller_;  // what the taps act on
  const ArchDoc& doc = c.project().arch;

  const bool autoOn = c.archAutoRecognize();
  autoSwitch_->setValue(autoOn, [ctl](bool v) { ctl->setArchAutoRecognize(v); });
  offLine_->setVisible(!autoOn);
  // Skipped while recognition is on, since the hidden line would show no count anyway.
  if (!autoOn) offLine_->setText(archRecognizeOffLine(doc.strokes.size()));

  orthoSwitch_->setValue(c.archOrtho(), [ctl](bool v) { ctl->setArchOrtho(v); });
  polarSwitch_->setValue(c.archPolar(), [ctl](bool v) { ctl->setArchPolar(v); });
  polarRow_->setVisible(c.archPolar());
  for (qsizetype i = 0; i < polarChips_.size(); ++i) {
    const double deg = archPolarChoices()[i];
    // An exact comparison: an angle that is not in the table leaves every chip unselected.
    polarChips_[i]->setSelected(deg == c.archPolarDeg());
    polarChips_[i]->setOnTap([ctl, deg] { ctl->setArchPolarDeg(deg); });
  }
  rulersSwitch_->setValue(c.archRulers(), [ctl](bool v) { ctl->setArchRulers(v); });

  // Names the snap flag alone, and the size chips below name the size alone, so either tap leaves
  // the other member at its default.
  gridSwitch_->setValue(doc.gridSnap, [ctl](bool v) { ctl->setArchGrid({.snap = v}); });
  for (qsizetype i = 0; i < gridChips_.size(); ++i) {
    const double size = archGridChoices()[i];
    gridChips_[i]->setSelected(size == doc.gridSize);
    gridChips_[i]->setOnTap([ctl, size] { ctl->setArchGrid({.size = size}); });
  }

  // Compares the whole colour, alpha included; a pen colour outside the palette leaves no dot
  // ringed.
  for (ColorDot* dot : swatches_) dot->setRinged(dot->color() == c.archColor());
}

}  // namespace ui

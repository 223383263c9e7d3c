// The left side panel of the architecture module: recognition on release, the drawing aids
// (orthogonal and polar move constraints, rulers), the grid, the shape library, the pen colours,
// clearing the canvas and the tips. Every control is one controller operation.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include "arch/arch_models.h"
#include "geom/size.h"

class AppController;

namespace ui {

class ChoiceChip;
class ColorDot;
class DangerTextButton;
class LibraryTile;
class SwitchRow;
class TipBox;
class WrappedLabel;

// The shape the library inserts for `type` into `doc` with the pen colour `pen`: the kind's insert
// size centred on the middle of the visible canvas of `canvas` (or on (400, 300) before the canvas
// measures 10 × 10), its corner on the grid when the document snaps, and the first "S" id free
// in the document and not held by a conversion still running (`pending`).
ArchShape archLibraryShape(const ArchDoc& doc, geom::Size canvas, ArchShapeType type,
                           ArchColor pen, const QSet<QString>& pending = {});

// The line under the recognition switch while it is off, for `strokes` ink strokes waiting.
QString archRecognizeOffLine(qsizetype strokes);

// The left panel's body: a column without scrolling of its own, laid out in the width it is
// given. It keeps nothing of the document; every refresh reads the controller afresh and sets its
// controls in place.
class ArchLeftBody : public QWidget {
  Q_OBJECT

 public:
  explicit ArchLeftBody(AppController& controller, QWidget* parent = nullptr);

  AppController& controller() const { return controller_; }
  // Shows the controller's present state.
  void refresh();

  // Inserts a shape of the kind from the library, as one undo step, and selects it alone.
  void _insert(ArchShapeType type);
  // A library tile whose tap inserts its kind.
  LibraryTile* _libBtn(ArchShapeType kind);
  // A palette swatch whose tap makes its colour the pen colour.
  ColorDot* _colorDot(ArchColor color);

  // The parts, for the tests and the screenshots.
  SwitchRow* autoRecognizeSwitch() const { return autoSwitch_; }
  WrappedLabel* recognizeOffLine() const { return offLine_; }
  SwitchRow* orthoSwitch() const { return orthoSwitch_; }
  SwitchRow* polarSwitch() const { return polarSwitch_; }
  QWidget* polarRow() const { return polarRow_; }
  const QList<ChoiceChip*>& polarChips() const { return polarChips_; }
  SwitchRow* rulersSwitch() const { return rulersSwitch_; }
  SwitchRow* gridSnapSwitch() const { return gridSwitch_; }
  const QList<ChoiceChip*>& gridChips() const { return gridChips_; }
  // The ten basic tiles, then the six IT tiles.
  const QList<LibraryTile*>& tiles() const { return tiles_; }
  LibraryTile* tile(ArchShapeType kind) const;
  const QList<ColorDot*>& swatches() const { return swatches_; }
  DangerTextButton* clearButton() const { return clear_; }
  TipBox* tipBox() const { return tips_; }

 private:
  AppController& controller_;
  SwitchRow* autoSwitch_ = nullptr;
  WrappedLabel* offLine_ = nullptr;
  SwitchRow* orthoSwitch_ = nullptr;
  SwitchRow* polarSwitch_ = nullptr;
  QWidget* polarRow_ = nullptr;
  QList<ChoiceChip*> polarChips_;
  SwitchRow* rulersSwitch_ = nullptr;
  SwitchRow* gridSwitch_ = nullptr;
  QList<ChoiceChip*> gridChips_;
  QList<LibraryTile*> tiles_;
  QList<ColorDot*> swatches_;
  DangerTextButton* clear_ = nullptr;
  TipBox* tips_ = nullptr;
};

}  // namespace ui

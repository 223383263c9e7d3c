// The colour dialog of an architecture layer: the pen palette as round swatches with the layer's
// colour ringed, and "取消". A tap on a swatch closes it with that colour.
#pragma once

#include <QDialog>
#include <QList>
#include <optional>

class QWidget;

namespace ui {

class ColorDot;

class LayerColorDialog : public QDialog {
 public:
  LayerColorDialog(QWidget* context, const QList<quint32>& colors, quint32 current);
  // The tapped colour; nothing when the dialog closed without one.
  std::optional<quint32> result() const { return result_; }
  const QList<ColorDot*>& swatches() const { return swatches_; }

 private:
  QList<ColorDot*> swatches_;
  std::optional<quint32> result_;
};

// Opens the dialog for a layer of colour `current`, through the installed dialog host.
std::optional<quint32> showLayerColorDialog(QWidget* context, quint32 current);

}  // namespace ui

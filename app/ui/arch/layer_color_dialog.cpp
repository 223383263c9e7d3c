// The layer colour dialog, see layer_color_dialog.h.
#include "ui/arch/layer_color_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/arch/arch_panel_kit.h"
#include "ui/kit/dialog_host.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_widgets.h"

namespace ui {

// A null `context` leaves the dialog without a parent. `result_` is set only by a swatch tap, so
// closing through the cancel button leaves it empty.
LayerColorDialog::LayerColorDialog(QWidget* context, const QList<quint32>& colors, quint32 current)
    : QDialog(context ? context->window() : nullptr) {
  const QString title = QStringLiteral("图层颜色");
  setWindowTitle(title);
  QVBoxLayout* column = alertColumn(this, 8 * 36);
  column->addWidget(dialogTitleLabel(title, this));
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  for (const quint32 color : colors) {
    auto* dot = new ColorDot(color, 26, this);
    dot->setObjectName(QStringLiteral("layerColorSwatch"));
    // The whole 32-bit value must match, so a `current` that is not among `colors` leaves every
    // swatch unringed.
    dot->setRinged(color == current);
    // `color` is captured by value because the tap comes after the loop has ended. Tapping the
    // ringed swatch also yields a colour, not an empty result.
    dot->setOnTap([this, color] {
      result_ = color;
      accept();
    });
    row->addWidget(dot);
    swatches_.append(dot);
  }
  row->addStretch(1);
  column->addLayout(row);
  QPushButton* cancel = textButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  column->addLayout(alertButtons({cancel}));
}

std::optional<quint32> showLayerColorDialog(QWidget* context, quint32 current) {
  // The host is looked up on each call, so a ScopedDialogHost alive at that moment answers.
  return dialogHost().layerColor(context, archPenPalette(), current);
}

}  // namespace ui

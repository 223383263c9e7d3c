// The frame every dialog and message box shares: no frame of the window system, a face with
// rounded corners on the dialog colour and a fine border, so that a dialog stands apart from the
// window or dialog below it whether or not a window manager draws frames and shadows.
#pragma once

#include <QRegion>
#include <QSize>

class QDialog;

namespace ui {

// The corner radius of every dialog's face.
inline constexpr double kDialogCornerRadius = 14;

// The face of a dialog of `size`: the rounded rectangle the dialog shows of itself; the window
// outside it is cut away.
QRegion dialogFaceRegion(QSize size);

// Gives `dialog` the shared frame; call it before the dialog is first shown. The dialog keeps
// painting its own content on the dialog colour; the frame cuts its corners and draws the border
// over everything in it.
void applyDialogFrame(QDialog* dialog);

}  // namespace ui

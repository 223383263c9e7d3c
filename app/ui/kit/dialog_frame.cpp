// The shared frame of the dialogs, see dialog_frame.h.
#include "ui/kit/dialog_frame.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <iterator>

#include "ui/kit/theme.h"

namespace ui {

namespace {

QPainterPath facePath(const QRectF& box, double inset) {
  QPainterPath path;
  const double r = std::max(0.0, kDialogCornerRadius - inset);
  path.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), r, r);
  return path;
}

// One piece of the border: a corner square or a thin strip along an edge, laid over the
// dialog's content (which fills the dialog to its edges in the large dialogs). The border is cut
// into pieces rather than laid over the whole dialog in one: a widget over the whole dialog that
// the window system turns into a window of its own (Qt does so once a child window opens) would
// take every click meant for the content below it.
class BorderPiece : public QWidget {
 public:
  explicit BorderPiece(QDialog* dialog) : QWidget(dialog), dialog_(dialog) {
    setObjectName(QStringLiteral("dialogFrameBorder"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-pos());
    p.setPen(QPen(toQColor(tok(this).borderStrong), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(facePath(QRectF(dialog_->rect()), 0.5));
  }

 private:
  QDialog* dialog_;
};

// Keeps the pieces along the dialog's edges and above its content, and the face's shape.
class FrameKeeper : public QObject {
 public:
  explicit FrameKeeper(QDialog* dialog) : QObject(dialog), dialog_(dialog) {
    setObjectName(QStringLiteral("dialogFrame"));
    for (BorderPiece*& piece : pieces_) piece = new BorderPiece(dialog);
    dialog->installEventFilter(this);
    follow();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Show:
        follow();
        break;
      case QEvent::ChildAdded:
      case QEvent::LayoutRequest:
        raise();  // content added later stays under the border
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void follow() {
    const int w = dialog_->width(), h = dialog_->height();
    const int c = static_cast<int>(kDialogCornerRadius) + 2;  // a corner's square
    const int t = 2;                                          // an edge's strip
    const QRect places[] = {
        {0, 0, c, c},         {w - c, 0, c, c},         {0, h - c, c, c},
        {w - c, h - c, c, c}, {c, 0, w - 2 * c, t},     {c, h - t, w - 2 * c, t},
        {0, c, t, h - 2 * c}, {w - t, c, t, h - 2 * c},
    };
    for (size_t i = 0; i < std::size(pieces_); ++i) pieces_[i]->setGeometry(places[i]);
    dialog_->setMask(dialogFaceRegion(dialog_->size()));
    raise();
  }
  void raise() {
    for (BorderPiece* piece : pieces_) piece->raise();
  }

  QDialog* dialog_;
  BorderPiece* pieces_[8] = {};
};

}  // namespace

QRegion dialogFaceRegion(QSize size) {
  if (size.isEmpty()) return QRegion();
  // A window's shape is whole pixels: the corners are cut where the rounded face covers less
  // than half a pixel, and the border's antialiased edge lies inside.
  return QRegion(facePath(QRectF(QPointF(0, 0), QSizeF(size)), 0).toFillPolygon().toPolygon());
}

void applyDialogFrame(QDialog* dialog) {
  if (dialog->findChild<QObject*>(QStringLiteral("dialogFrame"), Qt::FindDirectChildrenOnly))
    return;
  // The window system's frame would stand around the face; without a window manager there is
  // none at all, and the face and its border are the only frame the dialog has.
  dialog->setWindowFlag(Qt::FramelessWindowHint, true);
  new FrameKeeper(dialog);
}

}  // namespace ui

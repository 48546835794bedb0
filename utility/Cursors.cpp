/*
 * Turns a cursor number into a Qt cursor through one switch. Nearly all numbers map to a shape Qt
 * supplies, several sharing one; the table cell cursor alone is painted, anew on each call, into a
 * transparent pixmap.
 */
#include "Cursors.h"

#include <QPainter>
#include <QPixmap>

namespace {

// The cell cursor: a thick white cross outlined in black, its hot spot in the middle.
QCursor MakeCellCursor() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  {
    // The painter has a scope of its own, so it has finished with the pixmap before the cursor is
    // made from it.
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    QPolygon cross;
    // The outline runs from 5 to 27 both ways, centred on the hot spot at 16, with arms from 13 to
    // 19.
    cross << QPoint(13, 5) << QPoint(19, 5) << QPoint(19, 13) << QPoint(27, 13) << QPoint(27, 19) << QPoint(19, 19)
          << QPoint(19, 27) << QPoint(13, 27) << QPoint(13, 19) << QPoint(5, 19) << QPoint(5, 13) << QPoint(13, 13);
    p.drawPolygon(cross);
  }
  return QCursor(pixmap, 16, 16);
}

}  // namespace

QCursor CursorFromNumber(int Number) {
  switch (Number) {
    case crDefault:
    case crArrow:
      return QCursor(Qt::ArrowCursor);
    case crNone:
      return QCursor(Qt::BlankCursor);
    case crCross:
      return QCursor(Qt::CrossCursor);
    case crIBeam:
      return QCursor(Qt::IBeamCursor);
    case crSizeNESW:
      return QCursor(Qt::SizeBDiagCursor);
    case crSizeNS:
      return QCursor(Qt::SizeVerCursor);
    case crSizeNWSE:
      return QCursor(Qt::SizeFDiagCursor);
    case crSizeWE:
      return QCursor(Qt::SizeHorCursor);
    case crUpArrow:
      return QCursor(Qt::UpArrowCursor);
    case crHourGlass:
      return QCursor(Qt::WaitCursor);
    case crDrag:
      return QCursor(Qt::DragCopyCursor);
    case crNoDrop:
    case crNo:
      return QCursor(Qt::ForbiddenCursor);
    case crHSplit:
      return QCursor(Qt::SplitHCursor);
    case crVSplit:
      return QCursor(Qt::SplitVCursor);
    case crHandPoint:
      return QCursor(Qt::PointingHandCursor);
    case crSizeAll:
      return QCursor(Qt::SizeAllCursor);
    case crCellCursor:
      return MakeCellCursor();
    case crGrabCursor:
      return QCursor(Qt::OpenHandCursor);
    case crGrabbingCursor:
      return QCursor(Qt::ClosedHandCursor);
    case crLinkCursor:
      return QCursor(Qt::PointingHandCursor);
    // Numbers without a case fall back to the arrow, so callers always get a usable cursor.
    default:
      return QCursor(Qt::ArrowCursor);
  }
}

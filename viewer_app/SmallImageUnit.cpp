/*
 * Holds a tool window to the part its picture can still fill and keeps it in step with its paired
 * window on resizing and closing.
 */
#include "SmallImageUnit.h"

#include <QCloseEvent>
#include <QLabel>

#include "BigImageUnit.h"

TSmallImageForm::TSmallImageForm(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  Image = new QLabel(this);
  Image->move(0, 0);
}

QSize TSmallImageForm::ClampedSize(QSize wanted) const {
  if (!BigForm || BigForm->PictureWidth <= 0 || BigForm->PictureHeight <= 0) return wanted;
  // With a picture 800 wide and the image at x -300, at most 500 may show.
  const int maxWidth = BigForm->PictureWidth + Image->x();
  const int maxHeight = BigForm->PictureHeight + Image->y();
  return {std::max(1, std::min(wanted.width(), maxWidth)), std::max(1, std::min(wanted.height(), maxHeight))};
}

void TSmallImageForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!BigForm || !BigForm->Ready) return;
  const QSize clamped = ClampedSize(size());
  if (clamped != size()) {
    resize(clamped);  // comes back here with the allowed size
    return;
  }
  BigForm->SmallFormResized();
}

void TSmallImageForm::closeEvent(QCloseEvent* event) {
  // Set while the partner closes; together with the partner's own flag it keeps the two from
  // closing each other in a circle.
  Closing = true;
  if (BigForm && !BigForm->Closing) BigForm->close();
  Closing = false;
  QWidget::closeEvent(event);
}

/*
 * Swaps the pictures of a label to make it act as a button. Mouse events choose the hot, pressed
 * or normal picture through Show, which also records the state that later events test. Leaving the
 * button is noticed by a timer that polls the pointer, not by an event. Clicks are tracked apart
 * from the pictures, so a button without an image list still works.
 */
#include "TDImageButtonUnit.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPixmap>

QImage TImageList::Picture(int index) const {
  if (index < 0 || index >= Count()) return QImage();
  return Pictures[static_cast<std::size_t>(index)];
}

TDImageButton::TDImageButton(QWidget* owner) : QLabel(owner) {
  setGeometry(0, 0, 100, 30);
  setAlignment(Qt::AlignCenter);
  setAttribute(Qt::WA_TranslucentBackground);
  // Without tracking, move events come only while a mouse button is held, and the hot picture
  // would not appear on hovering.
  setMouseTracking(true);
  Timer_.setInterval(50);
  connect(&Timer_, &QTimer::timeout, this, [this] { CheckPointer(QCursor::pos()); });
  Timer_.start();
}

TDImageButton::~TDImageButton() { Timer_.stop(); }

void TDImageButton::Show(const QImage& picture, int state) {
  Shown_ = picture;
  // The state is recorded even when the picture is empty, so the transitions work the same with an
  // incomplete list.
  ShownState_ = state;
  if (picture.isNull())
    clear();
  else
    setPixmap(QPixmap::fromImage(picture));
  update();
}

void TDImageButton::SetProperty_Images(TImageList* images) {
  Images_ = images;
  if (!images) return;
  resize(images->Width, images->Height);
  NormalBitmap_ = images->Picture(0);
  HotBitmap_ = images->Picture(1);
  DownBitmap_ = images->Picture(2);
  DisabledBitmap_ = images->Count() == 3 ? QImage() : images->Picture(3);
  Show(NormalBitmap_, ssNormal);
}

void TDImageButton::SetProperty_Enabled(bool enabled) {
  ImageEnabled_ = enabled;
  // Without a list only the flag is stored; it takes effect on the mouse once Images_ is set.
  if (!Images_) return;
  if (enabled) {
    Show(NormalBitmap_, ssNormal);
    Timer_.start();
  } else {
    // Dropping a press in progress keeps its release from counting as a click, even if the button
    // is enabled again before it.
    Pressed_ = false;
    clickStarted_ = false;
    Show(DisabledBitmap_, ssDisabled);
    repaint();
    Timer_.stop();
  }
}

void TDImageButton::CheckPointer(const QPoint& globalPos) {
  const QRect screenRect(mapToGlobal(QPoint(0, 0)), size());
  // The far edges are one pixel generous: with left 10 and width 100, x = 110 is still inside and
  // 111 is not.
  const bool inside = globalPos.x() >= screenRect.left() && globalPos.x() <= screenRect.left() + screenRect.width() &&
                      globalPos.y() >= screenRect.top() && globalPos.y() <= screenRect.top() + screenRect.height();
  if (!inside && !Pressed_ && ShownState_ != ssNormal && ShownState_ != ssDisabled) Show(NormalBitmap_, ssNormal);
}

void TDImageButton::mouseMoveEvent(QMouseEvent* event) {
  // While pressed, the down picture stays even if the pointer moves.
  if (MouseTaken() && !Pressed_ && ShownState_ != ssHot) Show(HotBitmap_, ssHot);
  QLabel::mouseMoveEvent(event);
}

void TDImageButton::mousePressEvent(QMouseEvent* event) {
  if (MouseTaken()) {
    Pressed_ = true;
    Show(DownBitmap_, ssPressed);
  }
  // A button without pictures shows nothing but still clicks.
  clickStarted_ = ClickTaken() && event->button() == Qt::LeftButton;
  QLabel::mousePressEvent(event);
}

void TDImageButton::mouseReleaseEvent(QMouseEvent* event) {
  // Decided before the flags are reset below; a release outside the button cancels the click.
  const bool clicked = clickStarted_ && ClickTaken() && rect().contains(event->position().toPoint());
  clickStarted_ = false;
  if (MouseTaken()) {
    Pressed_ = false;
    Show(NormalBitmap_, ssNormal);
  }
  // Called after the normal picture is back, so the handler sees a settled button. The handler
  // must not delete the button, as the base class still gets the event afterwards.
  if (clicked && OnButtonClick) OnButtonClick(this);
  QLabel::mouseReleaseEvent(event);
}

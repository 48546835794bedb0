/*
 * Shows a picture as a scaled overview and moves a full-size copy behind a second window to match
 * a dragged rectangle. ShowImage loads the picture once for both windows and derives Ratio, which
 * every later conversion between overview and picture pixels uses. Mouse events on the rectangle
 * pass through eventFilter to the Shape methods, which shift the detail picture. The pair is
 * linked by CreateImageForms, and the Ready and Closing flags hold back resize and close calls
 * between the two.
 */
#include "Platform_Pictures.h"
#include "BigImageUnit.h"

#include <QCloseEvent>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <cmath>
#include <system_error>

#include "Platform_QtFonts.h"
#include "Platform_QtText.h"
#include "SmallImageUnit.h"

namespace fs = std::filesystem;

namespace {

constexpr int kOverviewWidth = 320;
constexpr int kOverviewHeight = 200;

int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

// The rectangle: a frame without fill in the form's pen colour.
class TShape : public QWidget {
 public:
  TShape(TBigImageForm* form, QWidget* parent) : QWidget(parent), form_(form) {
    setCursor(Qt::SizeAllCursor);
    setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(form_->ShapePenColor(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, width() - 1, height() - 1);
  }

 private:
  TBigImageForm* form_;
};

// These pointers become null when Qt destroys a window, for instance with its owner, which is how
// CreateImageForms notices that the pair is gone.
QPointer<TBigImageForm> bigForm;
QPointer<TSmallImageForm> smallForm;

}  // namespace

TBigImageForm::TBigImageForm(QWidget* Owner) : QWidget(Owner, Qt::Tool) {
  setFont(platform::MakeQFont("MS Sans Serif", 11, false, false));
  resize(kOverviewWidth, kOverviewHeight);
  Image = new QLabel(this);
  Image->setScaledContents(true);
  Image->setGeometry(0, 0, kOverviewWidth, kOverviewHeight);
  Shape = new TShape(this, this);
  Shape->setGeometry(1, 1, kOverviewWidth / 5, kOverviewHeight / 5);
  Shape->installEventFilter(this);
}

void TBigImageForm::ShowImage(const fs::path& FileName) {
  std::error_code ec;
  if (FileName.empty() || !fs::exists(FileName, ec)) return;
  // Until Ready is set again, SmallFormResized ignores the resizing done below, which would
  // otherwise change the rectangle while the sizes are still being worked out.
  Ready = false;
  // Through the platform's picture loader: by content (metafiles too), and never larger than its limits.
  QImage picture;
  // The QImage only borrows the raster's pixels, and the raster ends with this statement, so
  // copy() is needed to give the picture memory of its own.
  if (const auto raster = platform::LoadPictureFile(FileName))
    picture = QImage(reinterpret_cast<const uchar*>(raster->Pixels.data()), raster->Width, raster->Height,
                     raster->Width * 4, QImage::Format_ARGB32)
                  .copy();
  const QPixmap pixmap = QPixmap::fromImage(picture);
  Image->setPixmap(pixmap);
  if (SmallForm) {
    SmallForm->Image->setPixmap(pixmap);
    SmallForm->Image->move(0, 0);
    SmallForm->Image->resize(picture.size());
  }
  PictureWidth = picture.width();
  PictureHeight = picture.height();
  if (PictureWidth <= 0 || PictureHeight <= 0) return;

  // The longer side decides the scale: a 1600 x 800 picture gives Ratio 5, a client area of 321 x
  // 161, a rectangle of 64 x 32 and a detail window of 320 x 160.
  Ratio = PictureHeight < PictureWidth ? PictureWidth / double(kOverviewWidth)
                                       : PictureHeight / double(kOverviewHeight);
  const int clientWidth = Trunc(PictureWidth / Ratio) + 1;
  const int clientHeight = Trunc(PictureHeight / Ratio) + 1;
  resize(clientWidth, clientHeight);
  Image->setGeometry(0, 0, clientWidth, clientHeight);
  Shape->setGeometry(1, 1, clientWidth / 5, clientHeight / 5);

  move(20, 60);
  if (SmallForm) {
    const QSize detail(Trunc(Shape->width() * Ratio), Trunc(Shape->height() * Ratio));
    const QPoint at(20 + frameGeometry().width(), 60);
    SmallForm->move(at);
    SmallForm->resize(detail);
    SmallForm->show();
    SmallForm->move(at);
    SmallForm->resize(detail);
  }
  Ready = true;
  show();
}

void TBigImageForm::ShapeMouseDown(QPoint ScreenPos) {
  LastPos = ScreenPos;
  Dragging = true;
}

void TBigImageForm::ShapeMouseMove(QPoint ScreenPos) {
  if (!Dragging) return;
  const QRect moved = Shape->geometry().translated(ScreenPos - LastPos);
  // The rectangle must stay at least one pixel from the left and top edges but may touch the right
  // and bottom ones.
  const bool inside = moved.left() > 0 && moved.top() > 0 && moved.left() + moved.width() <= width() &&
                      moved.top() + moved.height() <= height();
  if (!inside) {
    // LastPos stays at the last accepted position and the cursor is put back there, so the pointer
    // and the rectangle do not drift apart.
    QCursor::setPos(LastPos);
    return;
  }
  Shape->move(moved.topLeft());
  LastPos = ScreenPos;
  shapePen_ = shapePen_ == QColor(Qt::green) ? QColor(Qt::red) : QColor(Qt::green);
  Shape->update();
  // The picture moves against the rectangle: with its left edge at 10 and Ratio 5, the detail
  // picture goes to -50.
  if (SmallForm) SmallForm->Image->move(-Trunc(moved.left() * Ratio), -Trunc(moved.top() * Ratio));
}

void TBigImageForm::ShapeMouseUp() { Dragging = false; }

void TBigImageForm::SmallFormResized() {
  if (!Ready || !SmallForm || Ratio <= 0) return;
  Shape->resize(Trunc(SmallForm->width() / Ratio), Trunc(SmallForm->height() / Ratio));
}

void TBigImageForm::closeEvent(QCloseEvent* event) {
  Closing = true;
  // A close that began in the detail window is not sent back to it, and Closing shows that this
  // window is already closing.
  if (SmallForm && !SmallForm->Closing) SmallForm->close();
  Closing = false;
  QWidget::closeEvent(event);
}

bool TBigImageForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Shape) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
          ShapeMouseDown(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
      case QEvent::MouseMove:
        ShapeMouseMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
      case QEvent::MouseButtonRelease:
        ShapeMouseUp();
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

TBigImageForm* CreateImageForms(QWidget* Owner) {
  // If either window is gone both are made anew, so that neither keeps a pointer to a deleted
  // partner.
  if (!bigForm || !smallForm) {
    delete bigForm.data();
    delete smallForm.data();
    bigForm = new TBigImageForm(Owner);
    smallForm = new TSmallImageForm(Owner);
    bigForm->SmallForm = smallForm;
    smallForm->BigForm = bigForm;
  }
  return bigForm;
}

TBigImageForm* BigImageForm() { return bigForm; }
TSmallImageForm* SmallImageForm() { return smallForm; }

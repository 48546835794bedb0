// The recorded picture over QPicture.
#include "Platform_EnhMetafile.h"

#include <QPainter>
#include <QPicture>

namespace platform {

struct TMetafile::TData {
  QPicture Picture;
};

// The display size is copied from the clamped frame members, which works because the class
// declares those first.
TMetafile::TMetafile(int Width, int Height)
    : data_(std::make_unique<TData>()),
      frameWidth_(Width < 0 ? 0 : Width),
      frameHeight_(Height < 0 ? 0 : Height),
      width_(frameWidth_),
      height_(frameHeight_) {}

TMetafile::~TMetafile() = default;

std::unique_ptr<TCanvas> TMetafile::BeginRecording() {
  if (frameWidth_ <= 0 || frameHeight_ <= 0) return nullptr;
  // Drops the earlier recording. The bounding box set next also gives the picture its width and
  // height, without which TCanvas::Painter() would refuse it as empty.
  data_->Picture = QPicture();
  // The picture's bounding box is the frame, whatever is drawn inside it.
  data_->Picture.setBoundingRect(QRect(0, 0, frameWidth_, frameHeight_));
  // The canvas points into this object, which must outlive it.
  return std::make_unique<TCanvas>(&data_->Picture);
}

bool TMetafile::Empty() const { return data_->Picture.isNull(); }

void TMetafile::Draw(TCanvas& Canvas, int X, int Y) const { StretchDraw(Canvas, TRect{X, Y, X + width_, Y + height_}); }

void TMetafile::StretchDraw(TCanvas& Canvas, const TRect& Rect) const {
  if (Empty() || frameWidth_ <= 0 || frameHeight_ <= 0 || Rect.Width() <= 0 || Rect.Height() <= 0) return;
  QPainter* p = Canvas.Painter();
  if (!p) return;
  p->save();
  p->translate(Rect.Left, Rect.Top);
  // Scaling after the translation leaves the offset unscaled; a 200x100 frame played into 100x100
  // gets factors 0.5 and 1.
  p->scale(static_cast<double>(Rect.Width()) / frameWidth_, static_cast<double>(Rect.Height()) / frameHeight_);
  p->drawPicture(0, 0, data_->Picture);
  p->restore();
}

}  // namespace platform

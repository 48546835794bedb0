/*
 * Drawing calls turn the public pen, brush and font settings into QPainter operations on a device
 * the canvas does not own. They get the painter from one accessor that opens it on demand, and
 * draw nothing when it gives null. Clip and pen position are kept here rather than in the painter,
 * so closing and reopening it between calls loses neither. Lines are plotted as filled squares
 * instead of being stroked, which fixes exactly which pixels they touch; line and text calls both
 * leave the pen position at their end.
 */
#include "Platform_Canvas.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "Platform_Fonts.h"
#include "Platform_QtFonts.h"
#include "Platform_QtText.h"

namespace platform {

TCanvas::TCanvas(QPaintDevice* device) : device_(device) {}

TCanvas::~TCanvas() { End(); }

void TCanvas::SetDevice(QPaintDevice* device) {
  // The open painter is bound to the old device and Painter() would go on returning it, so it is
  // closed before the pointer changes.
  End();
  device_ = device;
}

QPainter* TCanvas::Painter() {
  if (!device_) return nullptr;
  if (device_->width() <= 0 || device_->height() <= 0) return nullptr;
  if (!painter_) {
    painter_ = std::make_unique<QPainter>(device_);
    // A painter that could not start is dropped, so callers see null and a later call tries again.
    if (!painter_->isActive()) {
      painter_.reset();
      return nullptr;
    }
    // A new painter has no clipping; the stored rectangle carries the clip over from before End().
    if (clip_) painter_->setClipRect(QRect(clipRect_.Left, clipRect_.Top, clipRect_.Width(), clipRect_.Height()));
  }
  return painter_.get();
}

void TCanvas::End() {
  if (painter_) {
    painter_->end();
    painter_.reset();
  }
}

namespace {

QPainter::CompositionMode ModeOf(TPenMode mode) {
  switch (mode) {
    case pmNot:
      return QPainter::RasterOp_NotDestination;
    case pmXor:
      return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor:
      return QPainter::RasterOp_NotSourceXorDestination;
    // pmCopy leaves the switch, so it and any value outside the enumeration end in SourceOver.
    case pmCopy:
      break;
  }
  return QPainter::CompositionMode_SourceOver;
}

}  // namespace

void TCanvas::MoveTo(int x, int y) { pen_ = {x, y}; }

void TCanvas::LineTo(int x, int y) {
  QPainter* p = Painter();
  const TPoint from = pen_;
  // The position moves before the early return, so an invisible line or a missing device still
  // sets the start of the next line.
  pen_ = {x, y};
  if (!p || Pen.Style == psClear) return;
  p->save();
  p->setCompositionMode(ModeOf(Pen.Mode));
  const QColor color = ToQColor(Pen.Color);
  const int w = Pen.Width < 1 ? 1 : Pen.Width;
  // Centres the pen's square on the plotted pixel: width 3 gives 1 and covers x-1 to x+1, width 4
  // also gives 1 and covers x-1 to x+2.
  const int off = (w - 1) / 2;
  // A solid straight line is one rectangle: the union of its pixels' squares, the same pixels as plotting them one
  // by one wherever squares do not overlap (a one-pixel pen) or overlapping does not matter (copy mode).
  if (Pen.Style == psSolid && (from.X == x || from.Y == y) && !(from.X == x && from.Y == y) &&
      (w == 1 || Pen.Mode == pmCopy)) {
    // Steps one pixel back from the end, which is excluded. From (2,5) to (10,5) with width 1,
    // lastX is 9 and the rectangle covers 2 to 9; drawn the other way, lastX is 3 and it covers 3
    // to 10.
    const int lastX = from.X == x ? x : (from.X < x ? x - 1 : x + 1);
    const int lastY = from.Y == y ? y : (from.Y < y ? y - 1 : y + 1);
    const int left = std::min(from.X, lastX), top = std::min(from.Y, lastY);
    p->fillRect(QRect(left - off, top - off, std::abs(lastX - from.X) + w, std::abs(lastY - from.Y) + w), color);
    p->restore();
    return;
  }
  // Bresenham from the start to the end, the end pixel excluded. Neighbouring pixels of one row are filled together
  // under the same condition as above.
  const bool join = w == 1 || Pen.Mode == pmCopy;
  // The run starts empty (right before left), so a flush before the first pixel draws nothing.
  int runLeft = 0, runRight = -1, runY = 0;
  auto flush = [&] {
    if (runRight >= runLeft) p->fillRect(QRect(runLeft - off, runY - off, runRight - runLeft + w, w), color);
    runRight = runLeft - 1;
  };
  int x0 = from.X, y0 = from.Y;
  const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
  const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
  // With dy negative, one error term serves all directions. From (0,0) to (4,2) err starts at 2
  // and the pixels are (0,0), (1,1), (2,1), (3,2); the middle two share a row and are filled as
  // one run.
  int err = dx + dy;
  int step = 0;
  while (!(x0 == x && y0 == y)) {
    bool on = true;
    // The pattern counts plotted steps, whatever the pen width, and starts afresh with each
    // LineTo. Dash is 6 on, 3 off; dash-dot is 6 on, 3 off, 1 on, 2 off; dash-dot-dot is 6 on, 2
    // off, then twice 1 on, 2 off.
    if (Pen.Style == psDot) on = step % 2 == 0;
    if (Pen.Style == psDash) on = step % 9 < 6;
    if (Pen.Style == psDashDot) on = (step % 12 < 6) || (step % 12 == 9);
    if (Pen.Style == psDashDotDot) on = (step % 14 < 6) || (step % 14 == 8) || (step % 14 == 11);
    if (on) {  // the pen mode is the painter's composition
      if (!join) {
        // A wide pen's squares overlap, and in an inverting mode a pixel covered twice changes
        // twice; merging them would alter the result.
        p->fillRect(QRect(x0 - off, y0 - off, w, w), color);
      } else if (runRight >= runLeft && y0 == runY && (x0 == runRight + 1 || x0 == runLeft - 1)) {
        runLeft = std::min(runLeft, x0);
        runRight = std::max(runRight, x0);
      } else {
        flush();
        runLeft = runRight = x0;
        runY = y0;
      }
    }
    ++step;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  flush();
  p->restore();
}

void TCanvas::FillRect(const TRect& r) {
  QPainter* p = Painter();
  if (!p || r.IsEmpty() || Brush.Style == bsClear) return;
  p->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), ToQColor(Brush.Color));
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  // The fill stays one pixel inside the edges, leaving the border pixels to the outline; without a
  // pen the whole rectangle is filled below.
  if (Brush.Style != bsClear && x2 - x1 > 2 && y2 - y1 > 2) FillRect(Rect(x1 + 1, y1 + 1, x2 - 1, y2 - 1));
  if (Pen.Style == psClear) {
    if (Brush.Style != bsClear) FillRect(Rect(x1, y1, x2, y2));
    return;
  }
  MoveTo(x1, y1);
  // Each side leaves out its end pixel and the next side starts there, so from two pixels each way
  // a one-pixel pen plots every corner once, which matters in xor mode.
  LineTo(x2 - 1, y1);
  LineTo(x2 - 1, y2 - 1);
  LineTo(x1, y2 - 1);
  LineTo(x1, y1);
}

void TCanvas::FrameRect(const TRect& r) {
  QPainter* p = Painter();
  if (!p || r.IsEmpty()) return;
  // The brush colour is used even when the brush style is bsClear.
  const QColor c = ToQColor(Brush.Color);
  p->fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
  p->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
  p->fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
  p->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  QPainter* p = Painter();
  if (!p) return;
  p->save();
  p->setPen(Pen.Style == psClear ? QPen(Qt::NoPen) : QPen(ToQColor(Pen.Color), Pen.Width));
  p->setBrush(Brush.Style == bsClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(Brush.Color)));
  // QPainter's outline reaches one pen width beyond the rectangle's size, so one pixel less keeps
  // a one-pixel outline within the exclusive right and bottom edges.
  p->drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
  p->restore();
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  QPainter* p = Painter();
  if (!p) return;
  const TFontMetrics& m = Metrics(Font.Name, Font.Size, Font.Bold, Font.Italic);
  if (Brush.Style != bsClear) {
    p->fillRect(QRect(x, y, static_cast<int>(std::min<std::int64_t>(m.TextWidth(text), INT_MAX)), m.Height),
                ToQColor(Brush.Color));
  }
  // The text is placed by its baseline, hence the ascent added to the top; the returned width also
  // sizes the strike-out and moves the pen.
  const int w = DrawCp1251Text(*p, x, y + m.Ascent, text, Font.Name, Font.Size, Font.Bold, Font.Italic, Font.Underline,
                               Font.Color);
  if (Font.StrikeOut) {
    // A third of the ascent above the baseline: with an ascent of 12 the bar starts at y + 8.
    p->fillRect(QRect(x, y + m.Ascent - m.Ascent / 3, w, std::max(1, m.UnderlineThickness)), ToQColor(Font.Color));
  }
  pen_ = {x + w, y};
}

int TCanvas::TextWidth(std::string_view text) {
  return static_cast<int>(std::min<std::int64_t>(Metrics(Font.Name, Font.Size, Font.Bold, Font.Italic).TextWidth(text),
                                                 INT_MAX));
}

int TCanvas::TextHeight(std::string_view) { return Metrics(Font.Name, Font.Size, Font.Bold, Font.Italic).Height; }

void TCanvas::Draw(int x, int y, const QImage& image) {
  if (QPainter* p = Painter()) p->drawImage(QPoint(x, y), image);
}

void TCanvas::StretchDraw(const TRect& r, const QImage& image) {
  if (QPainter* p = Painter()) p->drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), image);
}

TColor TCanvas::Pixel(int x, int y) {
  auto* img = dynamic_cast<QImage*>(device_);
  if (!img || x < 0 || y < 0 || x >= img->width() || y >= img->height()) return clNone;
  // The painter is closed so that the image is not read while being painted on; the next drawing
  // call reopens it with the same clip.
  End();
  return FromQColor(img->pixelColor(x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  if (QPainter* p = Painter()) p->fillRect(QRect(x, y, 1, 1), ToQColor(color));
}

void TCanvas::SetClipRect(const TRect& r) {
  clip_ = true;
  clipRect_ = r;
  if (painter_) painter_->setClipRect(QRect(r.Left, r.Top, r.Width(), r.Height()));
}

void TCanvas::ClearClipRect() {
  clip_ = false;
  if (painter_) painter_->setClipping(false);
}

}  // namespace platform

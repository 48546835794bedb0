/*
 * Draws text, lines, blocks and a caret into an off-screen image. Most drawing goes through
 * canvas_, which paints on image_, while DrawGlass and the caret change pixels directly;
 * canvas_.End() therefore comes before any direct access to the image. SetFont chooses the metrics
 * that printing and caret positions rely on, so it must come before them.
 */
#include "Views.h"

#include <QPainter>
#include <algorithm>

#include "Platform_QtFonts.h"
#include "Platform_QtText.h"
#include "Platform_Text.h"

using namespace platform;

// Red ends up in the high byte and blue in the low one: red 1, green 2, blue 3 gives 0x010203.
TTrueColor TColorToTTrueColor(TColor color) {
  const TColor c = ColorToRGB(color);
  return (static_cast<TTrueColor>(GetRValue(c)) << 16) | (static_cast<TTrueColor>(GetGValue(c)) << 8) |
         static_cast<TTrueColor>(GetBValue(c));
}

TColor TTrueColorToTColor(TTrueColor color) {
  return RGBColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>(color & 0xFF));
}

namespace {
const TFontMetrics& ZeroMetrics() {
  static const TFontMetrics m;
  return m;
}
}  // namespace

TView::TView() : image_(), canvas_(&image_), metrics_(&ZeroMetrics()) {}

// Ends painting while the image still exists.
TView::~TView() { canvas_.End(); }

const QImage& TView::Image() {
  canvas_.End();
  return image_;
}

void TView::Resize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  canvas_.End();
  // The inverted caret pixels go with the old picture, so the flag must go too, or the next hide
  // would invert clean pixels.
  caretShown_ = false;
  image_ = (width > 0 && height > 0) ? QImage(width, height, QImage::Format_RGB32) : QImage();
  if (!image_.isNull()) image_.fill(Qt::white);
  canvas_.SetDevice(&image_);
}

void TView::Clear(TColor color) {
  canvas_.End();
  caretShown_ = false;
  if (!image_.isNull()) image_.fill(ToQColor(color));
}

void TView::SetFont(int size, std::string_view name, int /*charset*/, bool bold, bool italic, bool underline,
                    TColor color) {
  // A negative size counts by its absolute value.
  fontSize_ = size < 0 ? -size : size;
  fontName_ = name;
  bold_ = bold;
  italic_ = italic;
  underline_ = underline;
  fontColor_ = color;
  metrics_ = &Metrics(fontName_, fontSize_, bold, italic);
  FontHeight = metrics_->Height;
  FontAscent = metrics_->Ascent;
  FontSubOffset = metrics_->SubOffset;
  FontSuperOffset = metrics_->SuperOffset;
  FontUnderlineOffset = metrics_->UnderlineOffset;
  FontUnderlineHeight = metrics_->UnderlineThickness;
}

// y is the top of the line; the ascent moves it to the baseline, so y 10 with ascent 12 draws at
// 22.
void TView::Print(int x, int y, std::string_view text) {
  QPainter* p = canvas_.Painter();
  if (!p || fontSize_ == 0) return;
  DrawCp1251Text(*p, x, y + FontAscent, text, fontName_, fontSize_, bold_, italic_, underline_, fontColor_);
}

void TView::PrintAt(const int* Xs, int y, std::string_view text) {
  QPainter* p = canvas_.Painter();
  if (!p || fontSize_ == 0) return;
  DrawCp1251TextAt(*p, Xs, y + FontAscent, text, fontName_, fontSize_, bold_, italic_, underline_, fontColor_);
}

// Gives the left edge of each byte's character: advances 5, 7 and 6 yield 0, 5, 12. The total
// width is not included, and empty text gives an empty array.
TCaretArray TView::GetCaretArray(std::string_view text) const {
  TCaretArray out;
  out.reserve(text.size());
  int x = 0;
  for (char c : text) {
    out.push_back(x);
    x += metrics_->Advance[Byte(c)];
  }
  return out;
}

void TView::DrawBlock(int x, int y, int width, int height, TColor color) {
  QPainter* p = canvas_.Painter();
  if (!p || width <= 0 || height <= 0) return;
  p->fillRect(QRect(x, y, width, height), ToQColor(color));
}

// The edges lie inside the box: at x 0 with width 10 the right edge is column 9.
void TView::DrawFrame(int x, int y, int width, int height, TColor color) {
  if (width <= 0 || height <= 0) return;
  DrawHLine(x, y, width, color);
  DrawHLine(x, y + height - 1, width, color);
  DrawVLine(x, y, height, color);
  DrawVLine(x + width - 1, y, height, color);
}

void TView::DrawLine(int x1, int y1, int x2, int y2, TColor color) {
  canvas_.Pen.Color = color;
  canvas_.Pen.Width = 1;
  canvas_.Pen.Style = psSolid;
  canvas_.Pen.Mode = pmCopy;
  canvas_.MoveTo(x1, y1);
  canvas_.LineTo(x2, y2);
}

void TView::DrawHLine(int x, int y, int length, TColor color) { DrawBlock(x, y, length, 1, color); }

void TView::DrawVLine(int x, int y, int length, TColor color) { DrawBlock(x, y, 1, length, color); }

// Dashes and gaps are both one pitch long: pattern 3 and length 8 draw pixels 0 to 2 and 6 to 7,
// the last dash cut at the end. A pitch of at least 1 keeps the loop moving.
void TView::DrawStripeHLine(int x, int y, int length, int pattern, TColor color) {
  const int pitch = std::max(1, pattern);
  for (int i = 0; i < length; i += 2 * pitch) DrawBlock(x + i, y, std::min(pitch, length - i), 1, color);
}

void TView::DrawStripeVLine(int x, int y, int length, int pattern, TColor color) {
  const int pitch = std::max(1, pattern);
  for (int i = 0; i < length; i += 2 * pitch) DrawBlock(x, y + i, 1, std::min(pitch, length - i), color);
}

void TView::DrawGlass(int x, int y, int width, int height, TColor color, int, int) {
  canvas_.End();
  if (image_.isNull()) return;
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(image_.width(), x + width), y1 = std::min(image_.height(), y + height);
  const TTrueColor tint = TColorToTTrueColor(color);
  const TTrueColor half = (tint >> 1) & 0x7F7F7F;
  for (int yy = y0; yy < y1; ++yy) {
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(yy));
    for (int xx = x0; xx < x1; ++xx) {
      // Averages pixel and tint, all channels at once. The mask clears the bit each channel would
      // shift into its neighbour, and two halves of at most 0x7F cannot carry over; white tint on
      // black gives 0x7F.
      const TTrueColor p = line[xx] & 0xFFFFFF;
      line[xx] = 0xFF000000u | (((p >> 1) & 0x7F7F7F) + half);
    }
  }
}

// Inverting twice restores the picture, so one routine both shows and hides the caret, provided
// its pixels are not redrawn in between.
void TView::InvertCaret() {
  canvas_.End();
  if (image_.isNull() || caretH_ <= 0) return;
  for (int i = 0; i < caretH_; ++i) {
    const int yy = caretY_ + i;
    int xx = caretX_;
    // The top row moves by the full slant and the bottom row by none: height 5 and slant 4 shift
    // the rows by 4, 3, 2, 1, 0. INT_MAX means upright.
    if (caretSlant_ != INT_MAX && caretH_ > 1) xx += caretSlant_ * (caretH_ - 1 - i) / (caretH_ - 1);
    if (xx < 0 || yy < 0 || xx >= image_.width() || yy >= image_.height()) continue;
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(yy));
    line[xx] = 0xFF000000u | (~line[xx] & 0xFFFFFF);
  }
}

void TView::LocateCursor(int x, int y, int height, int slant) {
  const bool shown = caretShown_;
  // The caret is erased at its old place before the fields change, since InvertCaret reads them.
  if (shown) InvertCaret();
  caretX_ = x;
  caretY_ = y;
  caretH_ = height;
  caretSlant_ = slant;
  if (shown) InvertCaret();
}

void TView::SetCursorVisible(bool visible) {
  // Without this check a repeated call would invert the caret again and leave the flag wrong.
  if (visible == caretShown_) return;
  InvertCaret();
  caretShown_ = visible;
}

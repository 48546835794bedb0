// A canvas with the class library's conventions over QPainter: a line excludes its end pixel, a rectangle's right
// and bottom edges are exclusive, text is placed by its top-left, and pen modes include inverted and xor drawing.
#pragma once

#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <string_view>

#include "Platform_Colors.h"

namespace platform {

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};
inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }
inline TRect Bounds(int left, int top, int width, int height) { return TRect{left, top, left + width, top + height}; }

struct TPoint {
  int X = 0, Y = 0;
};

enum TPenMode { pmCopy, pmNot, pmXor, pmNotXor };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TBrushStyle { bsSolid, bsClear };

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

struct TCanvasFont {
  std::string Name = "MS Sans Serif";
  int Size = 11;  // pixels
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  TColor Color = clBlack;
  int Charset = 204;
};

// Draws on a QImage (or any paint device) it does not own. The painter is opened on first use and closed by End()
// or when the canvas is destroyed; an image must not be resized while its canvas is open.
class TCanvas {
 public:
  explicit TCanvas(QPaintDevice* device = nullptr);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  void SetDevice(QPaintDevice* device);
  QPaintDevice* Device() const { return device_; }
  // The open painter (nil without a device).
  QPainter* Painter();
  void End();

  TPen Pen;
  TBrush Brush;
  TCanvasFont Font;

  void MoveTo(int x, int y);
  // From the pen position to (x, y), the end pixel excluded, in the pen's colour, width and mode.
  void LineTo(int x, int y);
  TPoint PenPos() const { return pen_; }
  // Fills with the brush (right and bottom exclusive).
  void FillRect(const TRect& r);
  // Outline with the pen, inside filled with the brush unless bsClear.
  void Rectangle(int x1, int y1, int x2, int y2);
  // Outline one pixel wide in the brush colour.
  void FrameRect(const TRect& r);
  void Ellipse(int x1, int y1, int x2, int y2);
  // Text with its top-left at (x, y) in Font; the background is filled with the brush unless bsClear.
  void TextOut(int x, int y, std::string_view text);
  int TextWidth(std::string_view text);
  int TextHeight(std::string_view text);
  void Draw(int x, int y, const QImage& image);
  void StretchDraw(const TRect& r, const QImage& image);
  TColor Pixel(int x, int y);
  void SetPixel(int x, int y, TColor color);
  void SetClipRect(const TRect& r);
  void ClearClipRect();

 private:
  QPaintDevice* device_ = nullptr;
  std::unique_ptr<QPainter> painter_;
  TPoint pen_;
  bool clip_ = false;
  TRect clipRect_;
};

}  // namespace platform

// The off-screen drawing surface: an opaque RGB32 image with a canvas, the current font's metrics and the drawing
// calls the layout engine and the view component use.
#pragma once

#include <QImage>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform_Canvas.h"
#include "Platform_Colors.h"
#include "Platform_Fonts.h"

// Blue in the low byte, then green, red and 0 (the layout of an RGB32 pixel).
using TTrueColor = std::uint32_t;

constexpr TTrueColor TrueBlack = 0x000000;
constexpr TTrueColor TrueBtnFace = 0xD4D0C8;
constexpr TTrueColor TrueLBlue = 0xC0C0FF;
constexpr TTrueColor TrueLGreen = 0xC0FFC0;
constexpr TTrueColor TrueLRed = 0xFFC0C0;
constexpr TTrueColor TrueYellow = 0xFFFF00;

// TColor (0x00BBGGRR, system colours resolved) <-> TTrueColor (0x00RRGGBB).
TTrueColor TColorToTTrueColor(platform::TColor color);
platform::TColor TTrueColorToTColor(TTrueColor color);

// Per character of a text, the x of its left edge; the first is 0.
using TCaretArray = std::vector<int>;

class TView {
 public:
  TView();  // a fresh view is 0 x 0
  ~TView();
  TView(const TView&) = delete;
  TView& operator=(const TView&) = delete;

  // The size last given, also when one side is 0 and so no pixels are held.
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The pixels; the canvas is closed first so they are current.
  const QImage& Image();
  platform::TCanvas& Canvas() { return canvas_; }

  // New size; the content is undefined afterwards (callers clear it).
  void Resize(int width, int height);
  void Clear(platform::TColor color);

  // The current font; size in pixels. The metrics fields follow it.
  void SetFont(int size, std::string_view name, int charset, bool bold, bool italic, bool underline,
               platform::TColor color);
  int FontHeight = 0;
  int FontAscent = 0;
  int FontSubOffset = 0;
  int FontSuperOffset = 0;
  int FontUnderlineOffset = 0;
  int FontUnderlineHeight = 0;
  const platform::TFontMetrics& FontMetrics() const { return *metrics_; }

  // Text with its top-left at (x, y) in the current font, background left as it is.
  void Print(int x, int y, std::string_view text);
  // Each character of text with its top-left at (Xs[i], y): what printing them one by one there prints.
  void PrintAt(const int* Xs, int y, std::string_view text);
  TCaretArray GetCaretArray(std::string_view text) const;
  std::int64_t TextWidth(std::string_view text) const { return metrics_->TextWidth(text); }

  // Filled and outlined rectangles (right and bottom exclusive), lines with their end pixel excluded, one-pixel
  // horizontal and vertical lines of a length.
  void DrawBlock(int x, int y, int width, int height, platform::TColor color);
  void DrawFrame(int x, int y, int width, int height, platform::TColor color);
  void DrawLine(int x1, int y1, int x2, int y2, platform::TColor color);
  void DrawHLine(int x, int y, int length, platform::TColor color);
  void DrawVLine(int x, int y, int length, platform::TColor color);
  // Dashed lines: pattern is the pitch, pattern pixels on, pattern off (pitch below 1 counts as 1), counted from the
  // start of the line.
  void DrawStripeHLine(int x, int y, int length, int pattern, platform::TColor color);
  void DrawStripeVLine(int x, int y, int length, int pattern, platform::TColor color);
  // Tints a rectangle: every channel becomes the mean of the pixel and the colour.
  void DrawGlass(int x, int y, int width, int height, platform::TColor color, int reserved1 = 0, int reserved2 = 0);

  // The caret: a line `height` pixels tall at (x, y), drawn by inverting pixels; slant (pixels across its height)
  // leans it right at the top, INT_MAX draws it upright.
  void LocateCursor(int x, int y, int height, int slant = INT_MAX);
  void SetCursorVisible(bool visible);
  bool CursorVisible() const { return caretShown_; }

 private:
  void InvertCaret();
  QImage image_;
  int width_ = 0, height_ = 0;
  platform::TCanvas canvas_;
  const platform::TFontMetrics* metrics_;
  std::string fontName_;
  int fontSize_ = 0;
  bool bold_ = false, italic_ = false, underline_ = false;
  platform::TColor fontColor_ = platform::clBlack;
  int caretX_ = 0, caretY_ = 0, caretH_ = 0, caretSlant_ = INT_MAX;
  bool caretShown_ = false;
};

// The binary files of the sample publication, made byte by byte so that every run on every machine gives the same
// bytes: pictures (24-bit BMP), a short PCM sound (WAV), a short uncompressed video (AVI) and a small manual (PDF). Nothing here draws text with a
// font, so no installed font can change a picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace samples {

struct TRgb {
  std::uint8_t R = 0, G = 0, B = 0;
};

// A picture being drawn: integer coordinates, (0, 0) at the top left, everything clipped to the picture.
class TRaster {
 public:
  TRaster(int width, int height, TRgb background);

  int Width() const { return width_; }
  int Height() const { return height_; }
  TRgb Pixel(int x, int y) const;
  void SetPixel(int x, int y, TRgb c);

  // The rectangle from (x, y) of w x h pixels.
  void FillRect(int x, int y, int w, int h, TRgb c);
  // Its outline, `thickness` pixels inwards.
  void FrameRect(int x, int y, int w, int h, TRgb c, int thickness = 1);
  // The pixels whose centre lies within r of (cx, cy).
  void FillDisc(int cx, int cy, int r, TRgb c);
  // A ring between r - thickness and r.
  void Ring(int cx, int cy, int r, TRgb c, int thickness = 1);
  // A line of square pen `thickness` through both end points.
  void Line(int x0, int y0, int x1, int y1, TRgb c, int thickness = 1);
  // The pixels inside the triangle (edges included).
  void FillTriangle(int x0, int y0, int x1, int y1, int x2, int y2, TRgb c);
  // A decimal digit of a 3 x 5 cell pattern, each cell `scale` pixels square, its top left at (x, y).
  void Digit(int x, int y, int digit, TRgb c, int scale = 2);

  // The picture as a 24-bit uncompressed BMP file (bottom-up rows, 96 dpi).
  std::string BmpBytes() const;

 private:
  int width_, height_;
  std::vector<TRgb> pixels_;
};

// The pictures of the publication, by what they show.
std::string LogoBmp();            // the publication's logo for the information panel
std::string HeadingPictureBmp();  // shown beside the top-level headings that name it
std::string WarningIconBmp();     // the icon of warning tables
std::string ControlUnitBmp();     // figure: block diagram of the control unit
std::string AirDuctBmp();         // figure: the air duct
std::string WideSchemeBmp();      // figure: the whole system, 660 pixels wide (printed on a page of its own; with the
                                  // 90 units the page frame adds it still fits A4)
std::string PumpAssemblyBmp();    // catalogue illustration: the pump assembly

// A mono 16-bit PCM WAV at 8000 Hz: an alarm of two alternating tones, about 0.6 s.
std::string AlarmWav();

// An uncompressed AVI of 120 x 90 pixels, four frames at four a second (one second), every pixel steel blue.
std::string CheckVideoAvi();

// A PDF of `pages` pages with a title line and a few lines of text each (ASCII, Helvetica), no dates and no
// document identifier.
std::string ManualPdf(std::string_view title, const std::vector<std::vector<std::string>>& pages);

}  // namespace samples

/*
 * Draws on small in-memory images through a canvas and reads single pixels back, so shape bounds,
 * the inverting pen and the colour constants are checked without a window.
 */
#include <gtest/gtest.h>

#include "Platform_Canvas.h"

using namespace platform;

// The line from x 1 to 5 inks 1 to 4, yet the pen moves on to 5, so a following LineTo joins
// without a gap.
TEST(Canvas, LinesExcludeTheirEndPixelAndRectsTheirFarEdges) {
  QImage img(10, 10, QImage::Format_RGB32);
  img.fill(Qt::white);
  TCanvas c(&img);
  c.Pen.Color = clRed;
  c.MoveTo(1, 1);
  c.LineTo(5, 1);
  c.Brush.Color = clBlue;
  c.FillRect(Rect(2, 4, 4, 6));
  EXPECT_EQ(c.Pixel(1, 1), clRed);
  EXPECT_EQ(c.Pixel(4, 1), clRed);
  EXPECT_EQ(c.Pixel(5, 1), clWhite);
  EXPECT_EQ(c.Pixel(3, 5), clBlue);
  EXPECT_EQ(c.Pixel(4, 5), clWhite);
  EXPECT_EQ(c.Pixel(3, 6), clWhite);
  EXPECT_EQ(c.PenPos().X, 5);
}

TEST(Canvas, NotModeInvertsTwiceBackToTheOriginal) {
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(QColor(10, 20, 30));
  TCanvas c(&img);
  c.Pen.Mode = pmNot;
  c.MoveTo(0, 2);
  c.LineTo(4, 2);
  // Each channel becomes 255 minus itself: 10, 20, 30 give 245, 235, 225.
  EXPECT_EQ(c.Pixel(1, 2), RGBColor(245, 235, 225));
  c.MoveTo(0, 2);
  c.LineTo(4, 2);
  EXPECT_EQ(c.Pixel(1, 2), RGBColor(10, 20, 30));
}

TEST(Colors, SystemColoursResolve) {
  EXPECT_EQ(static_cast<unsigned>(clBtnFace), 0x8000000Fu);
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clBtnFace), RGBColor(212, 208, 200));
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  EXPECT_EQ(ColorToRGB(clRed), clRed);
  EXPECT_EQ(GetRValue(RGBColor(1, 2, 3)), 1);
  EXPECT_EQ(GetBValue(RGBColor(1, 2, 3)), 3);
}

/*
 * Checks the off-screen view by drawing on it and reading single pixels back. Tests that draw
 * first give the view a size and clear it, since Resize leaves the content undefined. The font
 * tests use a synthetic metrics provider where exact numbers matter and the ordinary fonts where
 * real glyphs must appear.
 */
#include <gtest/gtest.h>

#include "Platform_Fonts.h"
#include "Views.h"
#include "Platform_QtText.h"

using namespace platform;

namespace {
// Takes the view by non-const reference because Image() closes the canvas before handing out the
// pixels. The result is a TColor, so it compares directly with the cl constants.
TColor At(TView& v, int x, int y) { return FromQRgb(v.Image().pixel(x, y)); }
}  // namespace

TEST(Views, FreshViewIsEmptyAndResizes) {
  TView v;
  EXPECT_EQ(v.Width(), 0);
  EXPECT_EQ(v.Height(), 0);
  v.DrawBlock(0, 0, 5, 5, clRed);  // nothing to draw on, no crash
  v.Resize(20, 10);
  EXPECT_EQ(v.Width(), 20);
  EXPECT_EQ(v.Image().format(), QImage::Format_RGB32);
  v.Clear(clBtnFace);
  EXPECT_EQ(At(v, 19, 9), RGBColor(212, 208, 200));
  // A view folded to no height keeps its width (the layout takes its page width from it); it holds no pixels.
  v.Resize(20, 0);
  EXPECT_EQ(v.Width(), 20);
  EXPECT_EQ(v.Height(), 0);
  EXPECT_TRUE(v.Image().isNull());
  v.DrawBlock(0, 0, 5, 5, clRed);
  v.Resize(-3, 7);
  // A negative side counts as 0, while the other side is kept as given.
  EXPECT_EQ(v.Width(), 0);
  EXPECT_EQ(v.Height(), 7);
  v.Resize(20, 10);
  EXPECT_EQ(v.Image().size(), QSize(20, 10));
}

TEST(Views, BlocksFramesLinesAndStripes) {
  TView v;
  v.Resize(20, 20);
  v.Clear(clWhite);
  v.DrawBlock(2, 2, 3, 2, clRed);
  EXPECT_EQ(At(v, 2, 2), clRed);
  EXPECT_EQ(At(v, 4, 3), clRed);
  // The block covers x 2 to 4 and y 2 to 3, so (5, 3) and (4, 4) are the first pixels outside.
  EXPECT_EQ(At(v, 5, 3), clWhite);
  EXPECT_EQ(At(v, 4, 4), clWhite);

  v.DrawFrame(10, 10, 4, 4, clBlue);
  EXPECT_EQ(At(v, 10, 10), clBlue);
  EXPECT_EQ(At(v, 13, 13), clBlue);
  EXPECT_EQ(At(v, 11, 11), clWhite);

  v.DrawLine(0, 19, 5, 19, clBlack);
  EXPECT_EQ(At(v, 4, 19), clBlack);
  EXPECT_EQ(At(v, 5, 19), clWhite);

  v.DrawStripeHLine(0, 8, 10, 2, clGreen);  // on 0-1, off 2-3, on 4-5 ...
  EXPECT_EQ(At(v, 0, 8), clGreen);
  EXPECT_EQ(At(v, 1, 8), clGreen);
  EXPECT_EQ(At(v, 2, 8), clWhite);
  EXPECT_EQ(At(v, 4, 8), clGreen);
  // With a pitch of 1 the pixels alternate: 0 on, 1 off, 2 on, 3 off.
  v.DrawStripeVLine(18, 0, 4, 1, clGreen);
  EXPECT_EQ(At(v, 18, 0), clGreen);
  EXPECT_EQ(At(v, 18, 1), clWhite);
  EXPECT_EQ(At(v, 18, 2), clGreen);
}

TEST(Views, GlassTintsAndCaretInvertsReversibly) {
  TView v;
  v.Resize(10, 10);
  v.Clear(clWhite);
  v.DrawGlass(0, 0, 5, 5, clBlack);
  // The mean of 255 and 0 is 127.5, rounded down to 127.
  EXPECT_EQ(At(v, 0, 0), RGBColor(127, 127, 127));
  EXPECT_EQ(At(v, 5, 5), clWhite);
  v.DrawGlass(-3, -3, 100, 1, clBlack);  // clipped, no crash

  v.Clear(clWhite);
  v.LocateCursor(3, 2, 4);
  v.SetCursorVisible(true);
  EXPECT_EQ(At(v, 3, 2), clBlack);
  EXPECT_EQ(At(v, 3, 5), clBlack);
  // A caret of height 4 at y 2 covers rows 2 to 5, so row 6 stays white.
  EXPECT_EQ(At(v, 3, 6), clWhite);
  v.LocateCursor(6, 2, 4);  // moving a shown caret restores the old place
  EXPECT_EQ(At(v, 3, 2), clWhite);
  EXPECT_EQ(At(v, 6, 3), clBlack);
  v.SetCursorVisible(false);
  EXPECT_EQ(At(v, 6, 3), clWhite);
}

TEST(Views, FontMetricsAndCaretArrayFollowTheProvider) {
  TSyntheticMetricsProvider synthetic;
  // The order of declarations matters: the view, which holds a pointer to its metrics, is
  // destroyed first, then the scope, and the provider last.
  TScopedMetricsProvider scope(synthetic);
  TView v;
  v.SetFont(20, "Times New Roman", 204, false, false, false, clBlack);
  EXPECT_EQ(v.FontHeight, 20);
  EXPECT_EQ(v.FontAscent, 15);
  EXPECT_EQ(v.FontSubOffset, 5);
  EXPECT_EQ(v.FontSuperOffset, 6);
  EXPECT_EQ(v.FontUnderlineOffset, -2);
  EXPECT_EQ(v.FontUnderlineHeight, 1);
  EXPECT_EQ(v.GetCaretArray("abc$"), (TCaretArray{0, 10, 20, 30}));
  // Empty text gives an empty array, not one holding the leading 0.
  EXPECT_TRUE(v.GetCaretArray("").empty());
}

TEST(Views, PrintDrawsTextInsideItsCell) {
  TView v;
  v.Resize(80, 30);
  v.Clear(clWhite);
  v.SetFont(20, "Arial", 204, true, false, false, clBlack);
  v.Print(2, 2, "HH");
  int dark = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 80; ++x) {
      // Glyph edges may be smoothed into greys, so a pixel counts as text when it is nearer black
      // than white. The right limit allows one pixel beyond the measured width.
      if (GetRValue(At(v, x, y)) < 128) {
        ++dark;
        EXPECT_GE(x, 2);
        EXPECT_LT(x, 2 + v.TextWidth("HH") + 1);
        EXPECT_GE(y, 2);
        EXPECT_LT(y, 2 + v.FontHeight);
      }
    }
  }
  // Guards against passing with nothing drawn, as the limits above are checked just for dark
  // pixels.
  EXPECT_GT(dark, 20);
}

TEST(Views, TrueColorConversions) {
  EXPECT_EQ(TColorToTTrueColor(RGBColor(0x12, 0x34, 0x56)), 0x123456u);
  EXPECT_EQ(TTrueColorToTColor(0x123456), RGBColor(0x12, 0x34, 0x56));
  // A system colour has to be resolved to its RGB value before the channels are swapped.
  EXPECT_EQ(TColorToTTrueColor(clBtnFace), TrueBtnFace);
}

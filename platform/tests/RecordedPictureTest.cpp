// Recorded pictures: an empty frame records nothing, a recording plays at its display size, stretched or moved.
#include <gtest/gtest.h>

#include <QImage>

#include "Platform_EnhMetafile.h"

using platform::TCanvas;
using platform::TMetafile;

namespace {

// A 10 x 10 picture: black left half, white right half.
std::unique_ptr<TMetafile> HalfBlack() {
  auto m = std::make_unique<TMetafile>(10, 10);
  std::unique_ptr<TCanvas> c = m->BeginRecording();
  // White goes first over the whole frame, then black over columns 0 to 4, since the rectangle's
  // right edge, 5, is excluded. In the reverse order the white would cover the black.
  c->Brush.Color = 0xFFFFFF;
  c->FillRect(platform::Rect(0, 0, 10, 10));
  c->Brush.Color = 0;
  c->FillRect(platform::Rect(0, 0, 5, 10));
  c->End();
  return m;
}

// Drops the alpha byte, so that colours compare as plain 0xRRGGBB.
unsigned Rgb(const QImage& I, int X, int Y) { return I.pixel(X, Y) & 0xFFFFFF; }

}  // namespace

TEST(RecordedPicture, EmptyFramesRecordAndDrawNothing) {
  for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-3, -3}}) {
    TMetafile m(w, h);
    // With a zero or negative side there is no canvas to record on, so callers must be ready for
    // null.
    EXPECT_EQ(m.BeginRecording(), nullptr);
    EXPECT_TRUE(m.Empty());
    EXPECT_GE(m.Width(), 0);
    QImage image(4, 4, QImage::Format_RGB32);
    // Red does not occur in the recorded picture, so a pixel that is still red was not drawn on.
    image.fill(Qt::red);
    TCanvas canvas(&image);
    m.Draw(canvas, 0, 0);
    canvas.End();
    EXPECT_EQ(Rgb(image, 1, 1), 0xFF0000u);
  }
}

TEST(RecordedPicture, PlaysAtItsDisplaySizeWhereverItIsDrawn) {
  std::unique_ptr<TMetafile> m = HalfBlack();
  ASSERT_FALSE(m->Empty());
  const struct {
    int width, height, x, y;
    // This is x + width / 2 - 1: at width 40 and x 2 the black half covers columns 2 to 21.
    int blackUpTo;  // last black column
  } rows[] = {{10, 10, 0, 0, 4}, {20, 10, 0, 0, 9}, {10, 10, 5, 3, 9}, {40, 40, 2, 2, 21}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.width);
    // The same recording serves every row. Only its display size changes; the frame width checked
    // below stays 10.
    m->SetWidth(row.width);
    m->SetHeight(row.height);
    EXPECT_EQ(m->FrameWidth(), 10);
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::red);
    TCanvas canvas(&image);
    m->Draw(canvas, row.x, row.y);
    canvas.End();
    EXPECT_EQ(Rgb(image, row.blackUpTo, row.y + 1), 0u);
    EXPECT_EQ(Rgb(image, row.blackUpTo + 1, row.y + 1), 0xFFFFFFu);
    EXPECT_EQ(Rgb(image, row.x + row.width, row.y + 1), 0xFF0000u);  // nothing past the display size
    EXPECT_EQ(Rgb(image, row.x + 1, row.y + row.height), 0xFF0000u);
  }
}

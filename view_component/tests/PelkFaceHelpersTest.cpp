// The face's helpers that stand without a shown document: alignment codes, the hint window and the Qt mirror of
// the engine's scroll bars.
#include <gtest/gtest.h>

#include <QDir>
#include <QScrollBar>

#include "HintDialog.h"
#include "Pelk.h"
#include "PelkUtilities.h"
#include "Platform_Canvas.h"
#include "Platform_Colors.h"

namespace {

// Unknown codes fall back to left or baseline, so the trip back is lossy: 4 and -1 both become
// cuHAlign_Left and return as 0, not as themselves.
TEST(PelkUtilities, AlignmentCodesRoundTripAndUnknownCodesGiveZero) {
  const struct {
    int code;
    TUHAlignType h;
    int hBack;
  } hrows[] = {{0, cuHAlign_Left, 0},    {1, cuHAlign_Right, 1}, {2, cuHAlign_Center, 2},
               {3, cuHAlign_Justify, 3}, {4, cuHAlign_Left, 0},  {-1, cuHAlign_Left, 0}};
  for (const auto& row : hrows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(IntToTUHAlign(row.code), row.h);
    EXPECT_EQ(TUHAlignToInt(IntToTUHAlign(row.code)), row.hBack);
  }
  // This value has no code of its own: it shares 0 with cuHAlign_Left, so a trip through the
  // integer turns it into left alignment.
  EXPECT_EQ(TUHAlignToInt(cuHAlign_Justify_All), 0);

  const struct {
    int code;
    TUVAlignType v;
  } vrows[] = {{0, cuVAlign_Base}, {1, cuVAlign_Sub}, {2, cuVAlign_Super}, {3, cuVAlign_Base}, {-5, cuVAlign_Base}};
  for (const auto& row : vrows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(IntToTUVAlign(row.code), row.v);
  }
  EXPECT_EQ(TUVAlignToInt(cuVAlign_Sub), 1);
  EXPECT_EQ(TUVAlignToInt(cuVAlign_Super), 2);
  EXPECT_EQ(TUVAlignToInt(cuVAlign_Base), 0);
}

TEST(HintForm, SizedToTheTextFramedAndNeverFocused) {
  THintForm form;
  EXPECT_EQ(form.HintText(), "Hint");  // the text a new window shows
  form.SetHintText("Item 12: pump housing");

  // The one-pixel image only gives the canvas a surface to measure on. Font name and size must
  // match the form's own, or the expected extents below would differ.
  QImage probe(1, 1, QImage::Format_RGB32);
  platform::TCanvas canvas(&probe);
  canvas.Font.Name = THintForm::FontName;
  canvas.Font.Size = THintForm::FontPixelSize;
  const int w = canvas.TextWidth("Item 12: pump housing") + 7;
  const int h = canvas.TextHeight("Item 12: pump housing") + 5;
  EXPECT_EQ(form.size(), QSize(w, h));
  ASSERT_EQ(form.Bitmap().size(), QSize(w, h));

  const QImage& b = form.Bitmap();
  const QRgb black = qRgb(0, 0, 0);
  const QRgb info = platform::ColorToRGB(platform::clInfoBk);
  // A TColor holds red in its lowest byte while qRgb takes red first, so 0x0000FF has to become
  // qRgb(255, 0, 0).
  const auto rgb = [](platform::TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
  // The four corners and the middle of the top edge must be black. With the background already
  // expected at (1, 1), this pins the frame to one pixel.
  for (QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(w / 2, 0)}) {
    SCOPED_TRACE(p.x() * 1000 + p.y());
    // Forcing the alpha byte to opaque leaves only the colour to compare, whatever the bitmap's
    // format stores there.
    EXPECT_EQ(b.pixel(p) | 0xFF000000u, black);
  }
  EXPECT_EQ(b.pixel(1, 1) | 0xFF000000u, rgb(info));
  EXPECT_EQ(b.pixel(w - 2, h - 2) | 0xFF000000u, rgb(info));
  // Some text pixels differ from the background inside the text's box.
  int inked = 0;
  // The bounds stay inside the frame, whose black pixels would otherwise count as ink.
  for (int y = 2; y < h - 3; ++y)
    for (int x = 4; x < w - 3; ++x) inked += (b.pixel(x, y) | 0xFF000000u) != rgb(info);
  EXPECT_GT(inked, 20);

  EXPECT_EQ(form.focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
  form.show();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.hasFocus());
  form.close();
  EXPECT_FALSE(form.isVisible());

  // QImage::save does not create missing directories, so the folder has to exist first.
  QDir().mkpath("screenshots");
  b.save("screenshots/hint_form.png");
}

TEST(PelkScrollBarMirror, ClassLibraryValuesBecomeQtValuesWithoutSignals) {
  const struct {
    TPelkScrollBarValues vcl;
    int qtMin, qtMax, qtPage, qtValue;
  } rows[] = {
      // Max 999 with a page of 300: the last position is 700.
      {{0, 999, 250, 300, 10, 300, true, true}, 0, 700, 300, 250},
      // A position asked beyond the last one stays at it.
      {{0, 999, 900, 300, 10, 300, true, true}, 0, 700, 300, 700},
      // No page size: the last position is Max.
      {{0, 100, 40, 0, 1, 1, true, true}, 0, 100, 0, 40},
      // A page larger than the range: nothing to scroll.
      {{0, 199, 0, 400, 13, 400, false, false}, 0, 0, 400, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.vcl.Max * 1000 + row.vcl.Position);
    QScrollBar bar(Qt::Vertical);
    // Range and value start away from what every row expects, so the mirror has to change both and
    // an unblocked setter would fire. The signals are connected afterwards to keep this setup out
    // of the count.
    bar.setRange(0, 5000);
    bar.setValue(17);
    int fired = 0;
    QObject::connect(&bar, &QScrollBar::valueChanged, [&] { ++fired; });
    QObject::connect(&bar, &QScrollBar::rangeChanged, [&] { ++fired; });
    QObject::connect(&bar, &QScrollBar::actionTriggered, [&] { ++fired; });
    MirrorScrollBar(bar, row.vcl);
    // With a page, the maximum is Max - page + 1: 999 - 300 + 1 = 700. For the oversized page, 199
    // - 400 + 1 = -200 is raised to the minimum, 0.
    EXPECT_EQ(QtScrollBarMaximum(row.vcl), row.qtMax);
    EXPECT_EQ(bar.minimum(), row.qtMin);
    EXPECT_EQ(bar.maximum(), row.qtMax);
    EXPECT_EQ(bar.pageStep(), row.qtPage);
    EXPECT_EQ(bar.singleStep(), row.vcl.SmallChange);
    EXPECT_EQ(bar.value(), row.qtValue);
    EXPECT_EQ(bar.isEnabled(), row.vcl.Enabled);
    // With a null ancestor this equals isVisible(), so the parentless bar passes as visible only
    // once the mirror has shown it.
    EXPECT_EQ(bar.isVisibleTo(nullptr), row.vcl.Visible);
    EXPECT_EQ(fired, 0);
  }
}

}  // namespace

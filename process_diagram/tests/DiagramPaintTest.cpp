// Painting, read back from the bitmap's pixels at spots no text reaches: box outlines and shadows, the decision
// box's rounded corners, connectors ending plainly or in an arrow head, self loops, caption boxes, areas, and the
// scroll ranges growing under the zoom.
#include <QImage>
#include <gtest/gtest.h>

#include "DiagramTestSupport.h"

namespace {

TEST(DiagramPaint, ActivityBoxOutlineAndShadow) {
  TDiagramFixture f;
  f->AddActivity(100, 100, 150, 100);
  EXPECT_TRUE(IsBlack(f.Pixel(100, 100)));
  EXPECT_TRUE(IsBlack(f.Pixel(249, 150)));
  EXPECT_TRUE(IsRgb(f.Pixel(251, 150), 191, 191, 191));
  EXPECT_TRUE(IsRgb(f.Pixel(252, 202), 191, 191, 191));  // the shadow's last pixel
  EXPECT_TRUE(IsWhite(f.Pixel(253, 150)));
  EXPECT_TRUE(IsWhite(f.Pixel(251, 101)));
  EXPECT_TRUE(IsWhite(f.Pixel(101, 201)));
  f->Bitmap.save(QString::fromStdString((ScreenshotDir() / "activity_box.png").string()));
}

TEST(DiagramPaint, NegativePlaceMovesToOne) {
  TDiagramFixture f;
  TTkNote* note = f->AddNote(10, 10, 100, 100);
  note->Left = -30;
  note->Top = -2;
  f->DrawAll();
  EXPECT_EQ(note->Left, 1);
  EXPECT_EQ(note->Top, 1);
}

// The decision box's corners and its shadow's cut corners follow the zoom.
TEST(DiagramPaint, DecisionBoxCornersAtHalfAndQuarterScale) {
  struct TCase {
    double Scale;
    int ShadowX, ShadowY, ShadowH;  // the shadow's origin and height in pixels
    int Cut;                        // rows and columns cut at each corner (half the radius)
  };
  for (const TCase& c : {TCase{0.5, 53, 53, 50, 2}, TCase{0.25, 28, 28, 25, 1}}) {
    TDiagramFixture f;
    f->SetScale(c.Scale);
    TTkDecisionBox* d = f->AddDecision(0, 0, 150, 100);
    d->Left = 100;
    d->Top = 100;
    f->DrawAll();
    const int box = static_cast<int>(100 * c.Scale);
    // The rounded corner leaves the rectangle's corner pixel white; its straight side is drawn.
    EXPECT_TRUE(IsWhite(f.Pixel(box, box))) << c.Scale;
    EXPECT_TRUE(IsBlack(f.Pixel(static_cast<int>(250 * c.Scale) - 1, box + 10))) << c.Scale;
    // Below the box: the last shadow row starts Cut pixels in, the row above it Cut - 1.
    const int lastRow = c.ShadowY + c.ShadowH;
    EXPECT_TRUE(IsWhite(f.Pixel(c.ShadowX + c.Cut - 1, lastRow))) << c.Scale;
    EXPECT_TRUE(IsRgb(f.Pixel(c.ShadowX + c.Cut, lastRow), 191, 191, 191)) << c.Scale;
    EXPECT_TRUE(IsRgb(f.Pixel(c.ShadowX + c.Cut - 1, lastRow - 1), 191, 191, 191)) << c.Scale;
    f->Bitmap.save(QString::fromStdString(
        (ScreenshotDir() / ("decision_" + std::to_string(static_cast<int>(c.Scale * 100)) + ".png")).string()));
  }
}

struct TTwoBoxes : TDiagramFixture {
  TTwoBoxes() {
    A = D->AddActivity(100, 100, 150, 100);
    B = D->AddActivity(400, 100, 150, 100);
  }
  TTkActivityBox *A, *B;
};

TEST(DiagramPaint, ConnectorEndsPlainlyOrInAnArrowHead) {
  {
    TTwoBoxes f;
    TTkConnector* c = f->AddConnector(f.A, f.B, true);
    EXPECT_EQ(c->MidCoords().X, 325);
    EXPECT_EQ(c->MidCoords().Y, 150);
    for (int x = 253; x < 400; ++x) ASSERT_TRUE(IsBlack(f.Pixel(x, 150))) << x;
    EXPECT_TRUE(IsWhite(f.Pixel(300, 149)));
    EXPECT_TRUE(IsWhite(f.Pixel(390, 147)));  // no head
  }
  {
    TTwoBoxes f;
    f->AddConnector(f.A, f.B, false);
    for (int x = 253; x < 381; ++x) ASSERT_TRUE(IsBlack(f.Pixel(x, 150))) << x;
    // The head: the filled triangle (401, 150), (381, 146), (381, 153).
    EXPECT_TRUE(IsBlack(f.Pixel(381, 146)));
    EXPECT_TRUE(IsBlack(f.Pixel(381, 153)));
    EXPECT_TRUE(IsBlack(f.Pixel(390, 148)));
    EXPECT_TRUE(IsBlack(f.Pixel(399, 150)));
    EXPECT_TRUE(IsWhite(f.Pixel(381, 144)));
    EXPECT_TRUE(IsWhite(f.Pixel(381, 155)));
    f->Bitmap.save(QString::fromStdString((ScreenshotDir() / "arrow_head.png").string()));
  }
}

TEST(DiagramPaint, IntersectFindsTheBorderOrKeepsTheAnchor) {
  TTkConnector c(nullptr);
  struct TCase {
    int X1, Y1, X2, Y2;
    platform::TPoint Result;
  };
  // A rectangle (100, 100)-(200, 150) left from its centre (150, 125), or from an anchor beyond it.
  const TCase cases[] = {
      {150, 125, 400, 125, {201, 126}},  // right
      {150, 125, 0, 125, {101, 126}},    // left
      {150, 125, 150, 0, {151, 101}},    // up
      {150, 125, 150, 400, {151, 151}},  // down
      {150, 125, 400, 200, {201, 141}},  // right and down: leaves through the right side
      {150, 125, 160, 130, {201, 151}},  // towards a point inside: where the ray leaves
      {300, 300, 400, 310, {300, 300}},  // an anchor outside whose ray misses: the anchor itself
  };
  for (const TCase& t : cases) {
    const platform::TPoint p = c.Intersect(100, 100, 200, 150, t.X1, t.Y1, t.X2, t.Y2);
    EXPECT_EQ(p.X, t.Result.X) << t.X2 << "," << t.Y2;
    EXPECT_EQ(p.Y, t.Result.Y) << t.X2 << "," << t.Y2;
  }
  const platform::TPoint ring = c.IntersectRing(100, 100, 100, 300, 40);
  EXPECT_EQ(ring.X, 100);
  EXPECT_EQ(ring.Y, 120);
}

TEST(DiagramPaint, SelfLoopGoesRoundTheLowerRightCorner) {
  TDiagramFixture f;
  TTkActivityBox* a = f->AddActivity(100, 100, 150, 100);
  TTkConnector* loop = f->AddConnector(a, a, true);
  ASSERT_EQ(loop->Vertices.size(), 5u);
  EXPECT_EQ(loop->Vertices[1]->X, 300);
  EXPECT_EQ(loop->Vertices[1]->Y, 210);
  EXPECT_EQ(loop->Vertices[2]->Y, 250);
  EXPECT_EQ(loop->Vertices[3]->X, 260);
  EXPECT_EQ(loop->Vertices.front()->AnchorX, 90);
  EXPECT_EQ(loop->Vertices.back()->AnchorY, 90);
  f->DrawAll();
  EXPECT_EQ(loop->Vertices.size(), 5u);  // once only
  EXPECT_TRUE(IsBlack(f.Pixel(300, 230)));
  EXPECT_TRUE(IsBlack(f.Pixel(280, 250)));
}

TEST(DiagramPaint, CaptionBoxOnlyForACaption) {
  TTwoBoxes f;
  TTkConnector* empty = f->AddConnector(f.A, f.B, true);
  EXPECT_EQ(empty->Label->Width, 50);
  EXPECT_EQ(empty->Label->Height, 20);
  EXPECT_EQ(empty->Label->X, 0);
  // No caption box around the midpoint.
  for (int x = 300; x < 350; ++x) ASSERT_TRUE(IsWhite(f.Pixel(x, 140))) << x;

  empty->SetCaption(CaptionMarkup("Yes"));
  f->DrawAll();
  EXPECT_EQ(empty->Label->X, 325);
  EXPECT_EQ(empty->Label->Y, 150);
  EXPECT_GT(empty->Label->Width, 10);
  EXPECT_GT(empty->Label->Height, 10);
  // The silver frame's top-left corner stands at the midpoint.
  EXPECT_TRUE(IsRgb(f.Pixel(325, 150), 192, 192, 192));
  f->Bitmap.save(QString::fromStdString((ScreenshotDir() / "caption.png").string()));

  // The caption colour reaches the label.
  empty->SetCaptionColor(platform::clRed);
  EXPECT_EQ(empty->Label->CaptionColor, platform::clRed);
}

TEST(DiagramPaint, AreasDrawTwoOutlinesWhenSelectedAndClearOnesNone) {
  TDiagramFixture f;
  TTkArea* rect = f->AddAreaNote(100, 100, 100, 80, platform::clRed, asRect);
  EXPECT_TRUE(IsRgb(f.Pixel(100, 100), 255, 0, 0));
  EXPECT_TRUE(IsWhite(f.Pixel(99, 99)));
  rect->SetSelected(true);
  EXPECT_TRUE(IsRgb(f.Pixel(99, 99), 255, 0, 0));
  EXPECT_TRUE(IsRgb(f.Pixel(150, 181), 255, 0, 0));
  EXPECT_TRUE(IsWhite(f.Pixel(150, 150)));  // no fill

  TTkArea* clear = f->AddAreaNote(300, 100, 100, 80, platform::clBlue, asClear);
  clear->SetSelected(true);
  for (int x = 298; x < 402; ++x) ASSERT_TRUE(IsWhite(f.Pixel(x, 100))) << x;
}

TEST(DiagramPaint, ScrollRangeGrowsToTheZoomedRightEdge) {
  TDiagramFixture f;
  f->SetScale(2.0);
  TTkActivityBox* box = f->AddActivity(0, 0, 150, 100);
  box->Left = 1000;
  for (int i = 0; i < 4; ++i) f->DrawAll();
  EXPECT_GE(f->HorzBar->Max(), 2 * (1000 + 150));
  EXPECT_LT(f->HorzBar->Max(), 2 * (1000 + 150) + 400);
  EXPECT_EQ(f->HorzBar->Widget->maximum() + f->HorzBar->PageSize() - 1, f->HorzBar->Max());
}

TEST(DiagramPaint, LockedDiagramDrawsNothing) {
  TDiagramFixture f;
  f->BeginUpdate();
  const int before = f->DrawCount;
  f->AddActivity(10, 10, 100, 100);
  f->AddActivity(200, 10, 100, 100);
  EXPECT_EQ(f->DrawCount, before);
  EXPECT_TRUE(IsWhite(f.Pixel(10, 10)));
  f->EndUpdate();
  EXPECT_EQ(f->DrawCount, before + 1);
  EXPECT_TRUE(IsBlack(f.Pixel(10, 10)));
}

// Dark pixels in a pixel rectangle (right and bottom exclusive).
int DarkPixels(const TDiagramFixture& F, int X1, int Y1, int X2, int Y2) {
  int n = 0;
  for (int y = Y1; y < Y2; ++y)
    for (int x = X1; x < X2; ++x) n += F.Pixel(x, y).lightness() < 128 ? 1 : 0;
  return n;
}

TEST(DiagramPaint, CellTextsOnlyThroughPlaceAttrAndMemoLinesWhileTheyFit) {
  TDiagramFixture f;
  TTkActivityBox* box = f->AddActivity(100, 100, 150, 100);
  box->Place = "WWWW";
  box->Executors = "MMMM";
  box->SetShowAttr(true);
  // The two cells below the text area stay empty when the box paints itself.
  EXPECT_EQ(DarkPixels(f, 103, 184, 170, 197), 0);
  EXPECT_EQ(DarkPixels(f, 178, 184, 240, 197), 0);
  box->PlaceAttr(f->Origin);
  f->BitmapCanvas.End();
  EXPECT_GT(DarkPixels(f, 103, 184, 170, 197), 10);
  EXPECT_GT(DarkPixels(f, 178, 184, 240, 197), 10);

  // A note 40 high has room for one line of the memo (11-pixel font, 14-pixel lines).
  TTkMemo memo;
  TTkNote* note = f->AddNote(300, 300, 150, 40);
  note->Text = "AAAA\r\nBBBB";
  note->Memo = &memo;
  f->DrawAll();
  note->PlaceText(f->Origin);
  f->BitmapCanvas.End();
  EXPECT_GT(DarkPixels(f, 303, 301, 360, 314), 10);
  EXPECT_EQ(DarkPixels(f, 303, 316, 360, 328), 0);
  f->Bitmap.save(QString::fromStdString((ScreenshotDir() / "cells_and_memo.png").string()));
}

}  // namespace

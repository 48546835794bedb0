#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>
#include <cmath>

#include "ObservedExceptions.h"
#include "Platform_QtFonts.h"
#include "Plix_SDK_BitmapRegistry.h"
#include "Plix_SDK_OleRegistry.h"
#include "Plix_SDK_Utils.h"
#include "PlixRenderSupport.h"

using namespace plix_test;

namespace {

const TUColor kWhite = CreateTUColor(255, 255, 255);
const TUColor kRed = CreateTUColor(200, 0, 0);
const TUColor kBlue = CreateTUColor(0, 0, 200);
const TUColor kGreen = CreateTUColor(0, 160, 0);
const TUColor kBlack = CreateTUColor(0, 0, 0);
const TUColor kGrey = CreateTUColor(100, 100, 100);

// A view of 100 x 60 pixels at scale 1 over a white main container.
struct PixelFixture {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  TVDocument vdoc;
  TVContainer* main;
  PixelFixture(int w = 100, int h = 60) {
    vdoc.ResizeView(w, h);
    vdoc.Scale_PPL = 1.0;
    vdoc.MainBlock = NewMain(w, h);
    main = vdoc.MainBlock.get();
  }
  unsigned At(int x, int y) { return Rgb(*vdoc.View, x, y); }
};

}  // namespace

TEST(PlixRender, ContainerFillBordersAndDoubleBorders) {
  PixelFixture f;
  TVContainer* cell = AddContainer(f.main, cvBlock_UCell, 10, 10, 30, 20, kRed, false);
  SetBorder(cell, cuSide_Left, 2, cuBorder_Solid, kBlue);
  SetBorder(cell, cuSide_Right, 3, cuBorder_Double, kGreen);  // bars of 1: the last column and 2 in from it
  SetBorder(cell, cuSide_Top, 1, cuBorder_Solid, kBlack);
  SetBorder(cell, cuSide_Bottom, 6, cuBorder_Double, kGrey);  // bars of 2 at the bottom and 4 rows above it
  TVContainer* left = AddContainer(f.main, cvBlock_UCell, 50, 10, 20, 20, kRed, false);
  SetBorder(left, cuSide_Left, 3, cuBorder_Double, kBlue);  // bars at the edge and two pixels in
  f.vdoc.Render(false);

  struct Probe {
    int x, y;
    TUColor color;
  };
  const Probe probes[] = {
      {9, 15, kWhite},  {10, 15, kBlue},  {11, 15, kBlue},  {12, 15, kRed},   // left bar 2 wide
      {36, 15, kRed},   {37, 15, kGreen}, {38, 15, kRed},   {39, 15, kGreen}, {40, 15, kWhite},  // right double
      {25, 9, kWhite},  {25, 10, kBlack}, {25, 11, kRed},                                        // top
      {25, 23, kRed},   {25, 24, kGrey},  {25, 25, kGrey},  {25, 26, kRed},   {25, 27, kRed},
      {25, 28, kGrey},  {25, 29, kGrey},  {25, 30, kWhite},                                      // bottom double
      {10, 10, kBlack}, {39, 29, kGrey},                                                         // later sides win
      {50, 15, kBlue},  {51, 15, kRed},   {52, 15, kBlue},  {53, 15, kRed},                      // double of 3
  };
  for (const Probe& p : probes)
    EXPECT_EQ(f.At(p.x, p.y), Rgb(p.color)) << "pixel " << p.x << "," << p.y;
}

TEST(PlixRender, HairlinesOnlyWithDrawFrames) {
  for (bool frames : {false, true}) {
    PixelFixture f;
    TVContainer* cell = AddContainer(f.main, cvBlock_UCell, 10, 10, 30, 20, kWhite, false);
    SetBorder(cell, cuSide_Left, 0, cuBorder_Solid, kBlue);   // width 0
    SetBorder(cell, cuSide_Right, 2, cuBorder_None, kBlue);   // style None
    SetBorder(cell, cuSide_Bottom, 0, cuBorder_Solid, kBlue);
    f.vdoc.DrawFrames = frames;
    f.vdoc.Render(false);
    const unsigned hair = frames ? SemiColor(kWhite, TrueBlack) : Rgb(kWhite);
    EXPECT_EQ(f.At(10, 20), hair) << frames;
    EXPECT_EQ(f.At(39, 20), hair) << frames;
    EXPECT_EQ(f.At(20, 29), hair) << frames;
    EXPECT_EQ(f.At(20, 10), Rgb(kWhite)) << "no top slot, no hairline";
    EXPECT_EQ(f.At(11, 20), Rgb(kWhite));
  }
}

TEST(PlixRender, PixelBoxesShareEdgesAndFollowScrolling) {
  PixelFixture f(40, 40);
  f.vdoc.Scale_PPL = 1.5;
  TVContainer* line = AddContainer(f.main, cvBlock_Line, 0, 0, 20, 10);
  TVContainer* a = AddContainer(line, cvBlock_UBlock, 1.3, 0, 3.1, 4, kRed, false);
  TVContainer* b = AddContainer(line, cvBlock_UBlock, 4.4, 0, 2.2, 4, kBlue, false);
  f.vdoc.Render(false);
  EXPECT_EQ(a->LastPxX, 2);
  EXPECT_EQ(a->LastPxWidth, 5);
  EXPECT_EQ(b->LastPxX, a->LastPxX + a->LastPxWidth);  // no gap, no overlap
  EXPECT_EQ(b->LastPxWidth, 3);
  EXPECT_EQ(f.At(6, 1), Rgb(kRed));
  EXPECT_EQ(f.At(7, 1), Rgb(kBlue));
  EXPECT_EQ(f.At(9, 1), Rgb(kBlue));
  EXPECT_EQ(f.At(10, 1), Rgb(kWhite));

  // Scrolled by 10 at scale 1: a block half above the view is visible with a negative top, one wholly above is
  // not, and a container that is not drawn clears its descendants.
  PixelFixture g(40, 40);
  g.vdoc.YPos = 10;
  TVContainer* half = AddContainer(g.main, cvBlock_UBlock, 0, 5, 10, 10, kRed, false);
  TVContainer* above = AddContainer(g.main, cvBlock_UBlock, 20, 0, 10, 5, kBlue, false);
  auto* inner = new TVText;
  inner->Width = inner->Height = 2;
  above->Add(inner);
  inner->LastVisible = true;
  g.vdoc.Render(false);
  EXPECT_TRUE(half->LastVisible);
  EXPECT_EQ(half->LastPxY, -5);
  EXPECT_EQ(half->LastPxHeight, 10);
  EXPECT_EQ(g.At(5, 4), Rgb(kRed));
  EXPECT_EQ(g.At(5, 5), Rgb(kWhite));
  EXPECT_FALSE(above->LastVisible);
  EXPECT_FALSE(inner->LastVisible);
  EXPECT_EQ(above->LastPxY, -10);
}

TEST(PlixRender, DebugFramesAndLinks) {
  PixelFixture f;
  f.vdoc.DebugDrawContainerFrames = true;
  f.vdoc.DebugDrawNonContainerFrames = true;
  TVContainer* box = AddContainer(f.main, cvBlock_UBlock, 10, 10, 20, 20);
  auto* ole = new TVOle;
  ole->Kind = cvBlock_OLE;
  ole->X = 5;
  ole->Y = 5;
  ole->Width = ole->Height = 10;
  box->Add(ole);
  f.vdoc.Render(false);
  EXPECT_EQ(f.At(9, 9), TrueLRed);  // one pixel outside the container
  EXPECT_EQ(f.At(10, 10), Rgb(kWhite));
  EXPECT_EQ(f.At(15, 15), TrueLBlue);  // around the control place
  EXPECT_EQ(f.At(24, 24), TrueLBlue);
}

TEST(PlixRender, RevisionBarsOfTheVisiblePart) {
  PixelFixture f;
  f.main->Inset[cuSide_Left] = 10;
  f.vdoc.RevisionLineOffset = -6;
  f.vdoc.RevisionLineWidth = 2;
  f.vdoc.RevisionColorActive = kRed;
  f.vdoc.RevisionColorNonActive = kBlue;
  f.vdoc.RevisionIntervals = std::make_unique<std::vector<PVRevisionInterval>>();
  auto add = [&](double top, double bottom, bool active) {
    f.vdoc.RevisionIntervals->push_back(CreatePVRevisionInterval(nullptr, top, bottom));
    f.vdoc.RevisionIntervals->back()->Active = active;
  };
  add(20, 40, true);
  add(45, 55, false);

  struct Case {
    bool active, inactive;
    double yPos;
    unsigned at25, at50;  // colour of column 4 at document rows 25 and 50
  };
  const unsigned white = Rgb(kWhite);
  const Case cases[] = {
      {true, false, 0, Rgb(kRed), white},
      {false, true, 0, white, Rgb(kBlue)},
      {true, true, 0, Rgb(kRed), Rgb(kBlue)},
      {false, false, 0, white, white},
      {true, true, 42, white, Rgb(kBlue)},  // the first interval ends above the view
  };
  for (const Case& c : cases) {
    f.vdoc.RevisionDrawActive = c.active;
    f.vdoc.RevisionDrawNonActive = c.inactive;
    f.vdoc.YPos = c.yPos;
    f.vdoc.Render(true);
    const int r25 = 25 - static_cast<int>(c.yPos), r50 = 50 - static_cast<int>(c.yPos);
    if (r25 >= 0) {
      EXPECT_EQ(f.At(4, r25), c.at25) << c.active << c.inactive << c.yPos;
    }
    EXPECT_EQ(f.At(5, r50), c.at50) << c.active << c.inactive << c.yPos;
    EXPECT_EQ(f.At(6, r50), white) << "two columns wide";
    EXPECT_EQ(f.At(3, r50), white);
  }
  // Rows: from the top to just above the bottom (the end pixel of a line is left out).
  f.vdoc.YPos = 0;
  f.vdoc.RevisionDrawActive = true;
  f.vdoc.Render(true);
  EXPECT_EQ(f.At(4, 19), white);
  EXPECT_EQ(f.At(4, 20), Rgb(kRed));
  EXPECT_EQ(f.At(4, 39), Rgb(kRed));
  EXPECT_EQ(f.At(4, 40), white);
  f.vdoc.Render(false);
  EXPECT_EQ(f.At(4, 25), white);
}

TEST(PlixRender, CanvasRegionIsClippedAndScaled) {
  PixelFixture f;
  TVContainer* box = AddContainer(f.main, cvBlock_UBlock, 20, 10, 10, 5, kRed, false);
  QImage page(200, 200, QImage::Format_RGB32);
  page.fill(Qt::white);
  platform::TCanvas canvas(&page);
  f.vdoc.Canvas = &canvas;
  f.vdoc.CanvasScale = 2;
  f.vdoc.CanvasRegionX = 20;
  f.vdoc.CanvasRegionY = 10;
  f.vdoc.CanvasRegionWidth = 30;
  f.vdoc.CanvasRegionHeight = 20;
  f.vdoc.CanvasLeft = 50;
  f.vdoc.CanvasTop = 40;
  f.vdoc.RenderToCanvas(false);
  canvas.End();
  // The main container's white fill covers the clip (50,40)-(110,80) inclusive; the red box is its corner.
  EXPECT_EQ(box->LastPxX, 50);
  EXPECT_EQ(box->LastPxY, 40);
  EXPECT_EQ(box->LastPxWidth, 20);
  EXPECT_EQ(box->LastPxHeight, 10);
  EXPECT_EQ(Rgb(page, 50, 40), Rgb(kRed));
  EXPECT_EQ(Rgb(page, 69, 49), Rgb(kRed));
  EXPECT_EQ(Rgb(page, 70, 49), Rgb(kWhite));
  // Outside the clip the main container's fill and a grey frame around it must not reach the page.
  QImage probe(200, 200, QImage::Format_RGB32);
  probe.fill(Qt::black);
  canvas.SetDevice(&probe);
  f.main->BgColor = kGrey;
  f.vdoc.RenderToCanvas(false);
  canvas.End();
  EXPECT_EQ(Rgb(probe, 110, 80), Rgb(kGrey));
  EXPECT_EQ(Rgb(probe, 111, 60), 0u);
  EXPECT_EQ(Rgb(probe, 60, 81), 0u);
  EXPECT_EQ(Rgb(probe, 49, 60), 0u);
  EXPECT_EQ(Rgb(probe, 60, 39), 0u);
  // A block outside the region is not drawn and not visible.
  TVContainer* far = AddContainer(f.main, cvBlock_UBlock, 90, 50, 5, 5, kRed, false);
  f.vdoc.RenderToCanvas(false);
  EXPECT_FALSE(far->LastVisible);
  EXPECT_TRUE(box->LastVisible);

  // Revision bars stand where they stand on the screen, relative to the text.
  f.vdoc.RevisionIntervals = std::make_unique<std::vector<PVRevisionInterval>>();
  f.vdoc.RevisionIntervals->push_back(CreatePVRevisionInterval(nullptr, 12, 14));
  f.vdoc.RevisionIntervals->back()->Active = true;
  f.vdoc.RevisionDrawActive = true;
  f.vdoc.RevisionColorActive = kBlue;
  f.vdoc.RevisionLineOffset = 25;
  f.vdoc.RevisionLineWidth = 1;
  f.vdoc.RenderToCanvas(true);
  canvas.End();
  EXPECT_EQ(Rgb(probe, 60, 44), Rgb(kBlue));  // (25 - 20) x 2 + 50, (12 - 10) x 2 + 40
  EXPECT_EQ(Rgb(probe, 61, 44), Rgb(kBlue));
  EXPECT_EQ(Rgb(probe, 60, 48), Rgb(kRed));
}

TEST(PlixRender, WithoutMainContainerRaisesAndOtherFailuresAreReported) {
  TVDocument vdoc;
  vdoc.ResizeView(10, 10);
  try {
    vdoc.Render(false);
    FAIL() << "no exception";
  } catch (const EObservedException& e) {
    EXPECT_EQ(e.Id, "OEGeneral_InternalError");
    EXPECT_EQ(e.RoutineName, "TVDocument.Render");
    EXPECT_EQ(e.UnitName, "Plix_SDK_Plix");
    EXPECT_EQ(e.Args, std::vector<std::string>{"MainBlock = nil"});
  }
  QImage page(10, 10, QImage::Format_RGB32);
  platform::TCanvas canvas(&page);
  vdoc.Canvas = &canvas;
  EXPECT_THROW(vdoc.RenderToCanvas(false), EObservedException);

  // A line holding a block of an impossible kind: drawing goes on, the hit test raises.
  vdoc.MainBlock = NewMain(10, 10);
  vdoc.Scale_PPL = 1;
  TVContainer* line = AddContainer(vdoc.MainBlock.get(), cvBlock_Line, 0, 0, 10, 10);
  auto* image = new TVImage;
  image->Kind = cvBlock_UImage;
  image->Width = image->Height = 5;
  line->Add(image);
  TExceptionRecorder recorder;
  vdoc.Render(false);
  EXPECT_TRUE(recorder.Entries.empty());
  EXPECT_THROW(vdoc.QueryPoint(2, 2), EObservedException);
}

TEST(PlixRender, ControlsMoveShowAndHide) {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b{doc.get()};
  TUParagraph* para = b.Paragraph(doc.get());
  QWidget panel;
  TOleRegistry registry(doc.get(), &panel);
  registry.OnWinControlCreate = [](QObject*, TUBlock*, bool, QWidget*, QWidget*& control, bool&) {
    control = new QWidget;
  };
  TUControl* shown = b.Control(para, "Host");
  TUControl* scrolled = b.Control(para, "Host");
  registry.Add(shown);
  registry.Add(scrolled);

  TVDocument vdoc;
  vdoc.ResizeView(100, 100);
  vdoc.Scale_PPL = 1;
  vdoc.OleRegistry = &registry;
  vdoc.MainBlock = NewMain(100, 400);
  auto place = [&](TUControl* block, double y) {
    TVContainer* c = AddContainer(vdoc.MainBlock.get(), cvBlock_UBlock, 10, y, 40, 30);
    c->UObject = block;
    auto* ole = new TVOle;
    ole->Kind = cvBlock_OLE;
    ole->UObject = block;
    ole->X = ole->Y = 2;
    ole->Width = 36;
    ole->Height = 26;
    c->Add(ole);
    return ole;
  };
  TVOle* first = place(shown, 10);
  place(scrolled, 200);
  vdoc.Render(false);
  QWidget* a = registry.WinControlOf(shown);
  QWidget* c = registry.WinControlOf(scrolled);
  EXPECT_FALSE(a->isHidden());
  EXPECT_EQ(a->pos(), QPoint(12, 12));
  EXPECT_TRUE(c->isHidden());
  vdoc.YPos = 150;  // now the second is in view and the first scrolled out
  vdoc.Render(false);
  EXPECT_TRUE(a->isHidden());
  EXPECT_FALSE(c->isHidden());
  EXPECT_EQ(c->pos(), QPoint(12, 52));

  // Printed: the host's hook draws it; without a hook a black frame of its box.
  QImage page(100, 100, QImage::Format_RGB32);
  page.fill(Qt::white);
  platform::TCanvas canvas(&page);
  vdoc.Canvas = &canvas;
  vdoc.CanvasScale = 1;
  vdoc.CanvasRegionWidth = vdoc.CanvasRegionHeight = 100;
  vdoc.RenderToCanvas(false);
  canvas.End();
  EXPECT_EQ(Rgb(page, 12, 20), 0u);
  EXPECT_EQ(Rgb(page, 47, 20), 0u);
  EXPECT_EQ(Rgb(page, 20, 20), 0xFFFFFFu);
  int calls = 0;
  vdoc.OnOleDrawToCanvas = [&](TUBlock* block, QWidget* control, platform::TCanvas* cv, int x, int y, int w, int h,
                               double scale, bool& handled) {
    ++calls;
    EXPECT_EQ(block, shown);
    EXPECT_EQ(control, a);
    EXPECT_EQ(cv, &canvas);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 12);
    EXPECT_EQ(w, 36);
    EXPECT_EQ(h, 26);
    EXPECT_EQ(scale, 1.0);
    handled = true;
  };
  page.fill(Qt::white);
  vdoc.RenderToCanvas(false);
  canvas.End();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Rgb(page, 12, 20), 0xFFFFFFu);
  EXPECT_EQ(first->LastPxX, 12);
}

TEST(PlixRender, WordsUnderlinesAndMarksWithSyntheticMetrics) {
  PixelFixture f(120, 40);
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b{doc.get()};
  TUParagraph* para = b.Paragraph(doc.get(), {}, false);
  kelm_test::RunStyle style;
  style.Underline = true;
  style.Color = kBlue;
  TUChars* run = b.Run(para, "ab cd", style);
  run->Source = "field";
  f.vdoc.PreciseMetrics = false;
  TVContainer* line = AddTextLine(f.main, f.vdoc, para, {run}, 10, 5, 100);
  f.vdoc.DrawSourceBackground = false;
  f.vdoc.Render(false);
  ASSERT_EQ(line->Contents.size(), 3u);
  const TVBlock* blank = line->Contents[1];
  // The underline runs under the words and the enabled blank in the run colour (synthetic size 16: top 12 + 2).
  const int ulRow =
      line->LastPxY + static_cast<int>(std::floor(static_cast<const TVText*>(line->Contents[0])->UnderlinePos + 0.5));
  EXPECT_EQ(Rgb(*f.vdoc.View, blank->LastPxX + 2, ulRow), Rgb(kBlue));
  EXPECT_EQ(Rgb(*f.vdoc.View, 10, ulRow), Rgb(kBlue));
  EXPECT_EQ(Rgb(*f.vdoc.View, 9, ulRow), Rgb(kWhite));
  // The glass tint covers the field's blocks over the line's height.
  f.vdoc.DrawSourceBackground = true;
  f.vdoc.Render(false);
  EXPECT_EQ(Rgb(*f.vdoc.View, blank->LastPxX + 2, line->LastPxY), SemiColor(kWhite, TrueBtnFace));
  EXPECT_EQ(Rgb(*f.vdoc.View, 9, line->LastPxY), Rgb(kWhite));
}

TEST(PlixRender, PicturesFromTheRegistryAndAnchors) {
  PixelFixture f(60, 60);
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b{doc.get()};
  TUParagraph* para = b.Paragraph(doc.get());
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(qRgb(200, 0, 0));
  TBitmapRegistry registry(doc.get(), 1 << 20, red);  // a picture without a file shows the default picture
  TUImage* picture = b.Media<TUImage>(para, "");
  picture->Width = CreateTUSize(cuSize_Auto, 0);
  picture->Height = CreateTUSize(cuSize_Auto, 0);
  registry.Add(picture);
  f.vdoc.BitmapRegistry = &registry;
  TVContainer* box = AddContainer(f.main, cvBlock_UBlock, 0, 0, 10, 10);
  auto* image = new TVImage;
  image->Kind = cvBlock_UImage;
  image->UObject = picture;
  image->Width = image->Height = 10;
  box->Add(image);

  struct Case {
    double scale;
    TUSizeType width;
    int lastRed;  // the last red pixel along the diagonal
  };
  const Case cases[] = {
      {1.0, cuSize_Auto, 3},   // natural size at scale 1
      {1.0, cuSize_Abs, 9},    // stretched to the box
      {2.0, cuSize_Auto, 19},  // any other scale stretches
  };
  for (const Case& c : cases) {
    picture->Width.SizeType = c.width;
    f.vdoc.Scale_PPL = c.scale;
    f.vdoc.Render(false);
    EXPECT_EQ(image->Bitmap, registry.BitmapOf(picture)) << "fetched at every draw";
    EXPECT_EQ(f.At(c.lastRed, c.lastRed), 0xC80000u) << c.scale << " " << c.width;
    EXPECT_EQ(f.At(c.lastRed + 1, c.lastRed + 1), Rgb(kWhite)) << c.scale << " " << c.width;
  }
  // Without a registry nothing is drawn.
  f.vdoc.BitmapRegistry = nullptr;
  f.vdoc.Scale_PPL = 1;
  f.vdoc.Render(false);
  EXPECT_EQ(image->Bitmap, nullptr);
  EXPECT_EQ(f.At(1, 1), Rgb(kWhite));

  // A float anchor shows the anchor picture centred at the top of its box when anchors are drawn.
  QImage mark(4, 2, QImage::Format_RGB32);
  mark.fill(qRgb(0, 0, 200));
  f.vdoc.AnchorPicture = &mark;
  TVContainer* line = AddContainer(f.main, cvBlock_Line, 20, 20, 30, 10);
  auto* anchor = new TVSpace;
  anchor->Kind = cvBlock_Anchor;
  anchor->Width = anchor->NaturalWidth = 10;
  anchor->Height = 10;
  line->Add(anchor);
  for (bool draw : {false, true}) {
    f.vdoc.DrawAnchors = draw;
    f.vdoc.Render(false);
    EXPECT_EQ(f.At(23, 20), draw ? 0x0000C8u : Rgb(kWhite)) << draw;
    EXPECT_EQ(f.At(26, 21), draw ? 0x0000C8u : Rgb(kWhite)) << draw;
    EXPECT_EQ(f.At(27, 20), Rgb(kWhite)) << draw;
    EXPECT_EQ(f.At(23, 22), Rgb(kWhite)) << draw;
  }
}

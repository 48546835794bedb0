/*
 * Checks where page breaks fall by placing lines, pictures, controls and tables by hand at known
 * heights, without running the layout builder, and comparing the resulting break lists as text. A
 * Tree holds the source objects and the main container; a test fills it from the top down, sets
 * the total height with End and then calls MakePageBreaks. Breaks are in document units, starting
 * at 0 and ending at the extent of the document. The last test looks one level lower, at the
 * allowed spans stored in each container and the searches that read them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Plix_SDK_PageBreaks.h"
#include "PlixRenderSupport.h"

using namespace plix_test;

namespace {

// A line from y of height h whose text band is the whole line (touching lines, line spacing 0), or the band given.
TVContainer* Line(TVContainer* area, double y, double h, double textTop = 0, double textHeight = -1) {
  TVContainer* line = AddContainer(area, cvBlock_Line, 0, y, area->Width, h);
  // A negative textHeight stands for the full line height, so a break can touch the line's top and
  // bottom but not fall between them.
  line->LineInfo = TLineInfo{textTop, textHeight < 0 ? h : textHeight, 0};
  return line;
}

// A document with one picture and one control, there just to give hand-placed blocks a UObject of
// the right type, since that type decides how a block may be cut. The source document is declared
// before the builder and the view that point into it, so it outlives them.
struct Tree {
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b{doc.get()};
  TUParagraph* para = b.Paragraph(doc.get());
  TUImage* picture = b.Media<TUImage>(para, "a.png");
  TUControl* control = b.Control(para, "Host");
  TVDocument vdoc;
  TVContainer* main;
  explicit Tree(double w = 500) {
    vdoc.MainBlock = NewMain(w, 0);
    main = vdoc.MainBlock.get();
  }
  void Lines(double from, double to, double h) {
    // The small tolerance keeps the last line when the sums of h drift slightly; Lines(0, 100, 20)
    // places five lines, at 0 to 80.
    for (double y = from; y + h <= to + 1e-9; y += h) Line(main, y, h);
  }
  TVContainer* Block(TUObject* obj, double y, double h) {
    TVContainer* c = AddContainer(main, cvBlock_UBlock, 0, y, 100, h);
    c->UObject = obj;
    return c;
  }
  // Adding blocks does not set the height here, so each case states its own; it becomes the final
  // break.
  void End(double h) { main->Height = h; }
};

std::string Text(const TPageBreaks& v) {
  std::string s;
  for (double d : v) s += (s.empty() ? "" : " ") + platform::FloatToStr(d);
  return s;
}

}  // namespace

TEST(PageBreaks, BreakingTable) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*build)(Tree&);
    int mode;
    double pageHeight, edge;
    const char* expected;
  };
  const Case cases[] = {
      {"fixed steps", [](Tree& t) { t.End(1000); }, 1, 400, 0, "0 400 800 1000"},
      {"an exact multiple: no empty page", [](Tree& t) { t.End(900); }, 1, 300, 0, "0 300 600 900"},
      {"an exact multiple of touching lines, mode 2",
       [](Tree& t) {
         t.Lines(0, 900, 30);
         t.End(900);
       },
       2, 300, 0, "0 300 600 900"},
      {"touching lines keep the breaks between them",
       [](Tree& t) {
         // The page end at 100 lies inside the line from 90 to 120, so the break goes back to 90;
         // 190 and 280 go back to 180 and 270 likewise.
         t.Lines(0, 300, 30);
         t.End(300);
       },
       2, 100, 0, "0 90 180 270 300"},
      {"a picture taller than a page is cut at a full page step",
       [](Tree& t) {
         // The first page end, 300, is inside the picture and goes back to its top at 20. From
         // there no allowed position lies ahead within a page, so a full step gives 320. The edge
         // space of 10 does not apply to pictures, or the first break would be 30.
         Line(t.main, 0, 20);
         t.Block(t.picture, 20, 500);
         Line(t.main, 520, 20);
         t.End(540);
       },
       2, 300, 10, "0 20 320 540"},
      {"a picture shorter than a page moves whole to the next page",
       [](Tree& t) {
         // The page end at 300 falls in the picture from 100 to 350, so the break goes back to
         // 100; the remaining 270 units fit on one page.
         t.Lines(0, 100, 20);
         t.Block(t.picture, 100, 250);
         Line(t.main, 350, 20);
         t.End(370);
       },
       2, 300, 10, "0 100 370"},
      {"mode 3 cuts a picture anywhere",
       [](Tree& t) {
         t.Lines(0, 100, 20);
         t.Block(t.picture, 100, 250);
         Line(t.main, 350, 20);
         t.End(370);
       },
       3, 300, 10, "0 300 370"},
      {"a control is cut only near its edges",
       [](Tree& t) {
         // With an edge space of 10 the control may be cut from 50 to 60 and from 340 to 350. The
         // page end at 200 goes back to 60; the next, 260, finds nothing after 60 and stays a full
         // step.
         Line(t.main, 0, 50);
         t.Block(t.control, 50, 300);
         Line(t.main, 350, 20);
         t.End(370);
       },
       2, 200, 10, "0 60 260 370"},
      {"a control without edge space is not cut",
       [](Tree& t) {
         // Without edge bands only the control's top at 50 is left to go back to, and the
         // following break is a full step to 250.
         Line(t.main, 0, 50);
         t.Block(t.control, 50, 300);
         Line(t.main, 350, 20);
         t.End(370);
       },
       2, 200, 0, "0 50 250 370"},
      {"mode 3 cuts a control anywhere",
       [](Tree& t) {
         Line(t.main, 0, 50);
         t.Block(t.control, 50, 300);
         Line(t.main, 350, 20);
         t.End(370);
       },
       3, 200, 10, "0 200 370"},
      {"never inside a line's text band",
       [](Tree& t) {
         // The text bands are 5 to 25, 35 to 55, 65 to 85 and 95 to 115. The page end at 50 goes
         // back to 35, while 85 is the very end of a band and is allowed.
         for (int i = 0; i < 4; ++i) Line(t.main, 30.0 * i, 30, 5, 20);
         t.End(120);
       },
       2, 50, 0, "0 35 85 120"},
      {"a table breaks where every cell allows it",
       [](Tree& t) {
         // The left cell could break at 60, but there the right cell is inside its line from 40 to
         // 80; 40 is the last position up to 70 that suits both.
         TVContainer* table = AddContainer(t.main, cvBlock_UTable, 0, 0, 200, 100);
         TVContainer* a = AddContainer(table, cvBlock_UCell, 0, 0, 100, 100);
         TVContainer* b = AddContainer(table, cvBlock_UCell, 100, 0, 100, 100);
         for (int i = 0; i < 5; ++i) Line(a, 20.0 * i, 20);
         for (int i = 0; i < 2; ++i) Line(b, 40.0 * i, 40);
         t.End(100);
       },
       2, 70, 0, "0 40 100"},
      {"nowhere allowed: full pages",
       [](Tree& t) {
         // Position 0 is allowed but would make no progress, so the breaks advance by whole pages.
         t.Block(t.picture, 0, 250);
         t.End(250);
       },
       2, 100, 0, "0 100 200 250"},
  };
  for (const Case& c : cases) {
    Tree t;
    c.build(t);
    // The stale 7 in both arrays must vanish, since nothing is kept when both start counts are 0.
    TPageBreaks h{7}, v{7};
    MakePageBreaks(&t.vdoc, 400, c.pageHeight, c.mode, c.edge, h, v, 0, 0);
    EXPECT_EQ(Text(v), c.expected) << c.what;
    EXPECT_EQ(Text(h), "0 400 500") << c.what;
  }
}

TEST(PageBreaks, HorizontalStepsKeptBreaksAndOtherModes) {
  Tree t(1000);
  t.End(100);
  TPageBreaks h, v;
  MakePageBreaks(&t.vdoc, 400, 40, 1, 0, h, v, 0, 0);
  EXPECT_EQ(Text(h), "0 400 800 1000");
  EXPECT_EQ(Text(v), "0 40 80 100");
  // Kept breaks: the first three stay, the rest is recomputed from the third.
  v = {0, 11, 22, 33, 44};
  MakePageBreaks(&t.vdoc, 400, 40, 1, 0, h, v, 0, 3);
  EXPECT_EQ(Text(v), "0 11 22 62 100");
  // Two horizontal breaks are kept, so the steps of 400 go on from 150: 550, 950 and the width
  // 1000.
  h = {0, 150, 300};
  MakePageBreaks(&t.vdoc, 400, 40, 2, 0, h, v, 2, 9);  // FromV beyond the array: all kept
  EXPECT_EQ(Text(h), "0 150 550 950 1000");
  EXPECT_EQ(Text(v), "0 11 22 62 100");
  // Kept breaks beyond a document that shrank are dropped.
  v = {0, 60, 120, 180};
  // All four are offered for keeping, but 120 and 180 exceed the height of 100; the steps resume
  // at 60 and end at 100.
  MakePageBreaks(&t.vdoc, 400, 40, 1, 0, h, v, 0, 4);
  EXPECT_EQ(Text(v), "0 60 100");
  // Any other mode leaves both arrays as they were.
  for (int mode : {0, 4, -1}) {
    TPageBreaks hh{1, 2}, vv{3};
    MakePageBreaks(&t.vdoc, 400, 40, mode, 0, hh, vv, 0, 0);
    EXPECT_EQ(Text(hh), "1 2") << mode;
    EXPECT_EQ(Text(vv), "3") << mode;
  }
  // Without a document or main container nothing happens.
  TPageBreaks hh{5};
  MakePageBreaks(nullptr, 400, 40, 1, 0, hh, v, 0, 0);
  // A fresh TVDocument has no main container yet.
  TVDocument empty;
  MakePageBreaks(&empty, 400, 40, 1, 0, hh, v, 0, 0);
  EXPECT_EQ(Text(hh), "5");
}

TEST(PageBreaks, BadSizesGiveOnePageAndNeverLoop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double docWidth, docHeight, pageWidth, pageHeight;
    const char *h, *v;
  };
  // A page size that is zero, negative or not finite gives one page over the whole extent. An
  // extent that is negative or not finite counts as 0 and still gives two breaks, "0 0".
  const Case cases[] = {
      {500, 300, 0, 0, "0 500", "0 300"},
      {500, 300, -10, -1, "0 500", "0 300"},
      {500, 300, nan, nan, "0 500", "0 300"},
      {500, 300, inf, inf, "0 500", "0 300"},
      {0, 0, 100, 100, "0 0", "0 0"},
      {nan, nan, 100, 100, "0 0", "0 0"},
      {inf, inf, 100, 100, "0 0", "0 0"},
      {-5, -5, 100, 100, "0 0", "0 0"},
      {500, 300, 1e-300, 1e-300, "0 500", "0 300"},  // a huge page count: bounded, still ends at the extent
  };
  for (int mode = 1; mode <= 3; ++mode) {
    for (const Case& c : cases) {
      // The tiny page size runs in mode 1 alone; the other modes skip it.
      if (c.pageWidth == 1e-300 && mode != 1) continue;
      Tree t(c.docWidth);
      t.End(c.docHeight);
      TPageBreaks h, v;
      // The edge space is not a number in each of these calls, so it must not disturb the result
      // either.
      MakePageBreaks(&t.vdoc, c.pageWidth, c.pageHeight, mode, nan, h, v, 0, 0);
      if (c.pageWidth == 1e-300) {
        EXPECT_EQ(h.front(), 0);
        EXPECT_EQ(h.back(), 500);
        EXPECT_LE(h.size(), 1000003u);  // 0, the bounded steps, the extent
        continue;
      }
      EXPECT_EQ(Text(h), c.h) << mode << " " << c.docWidth << " " << c.pageWidth;
      EXPECT_EQ(Text(v), c.v) << mode << " " << c.docHeight << " " << c.pageHeight;
    }
  }
  // Rounding: 1.1 / 0.1 is a little above 11, yet no sliver of a last page is added.
  Tree t(1.1);
  t.End(0.7);
  TPageBreaks h, v;
  MakePageBreaks(&t.vdoc, 0.1, 0.1, 1, 0, h, v, 0, 0);
  // Twelve breaks are 0, ten steps and the width itself, eleven pages in all; the height of 0.7
  // gives seven pages and eight breaks.
  EXPECT_EQ(h.size(), 12u) << Text(h);
  EXPECT_EQ(h.back(), 1.1);
  EXPECT_EQ(v.size(), 8u) << Text(v);
  for (std::size_t i = 1; i < h.size(); ++i) EXPECT_GT(h[i] - h[i - 1], 0.05) << Text(h);
}

TEST(PageBreaks, AvailableSpacesAndNearestPositions) {
  Tree t;
  Line(t.main, 0, 20);
  TVContainer* ctl = t.Block(t.control, 20, 100);
  Line(t.main, 120, 20, 5, 10);
  t.End(140);
  // Must run first: it stores the spans in the containers, and the searches below read them from
  // there.
  GetAvailableSpaces(t.main, 10, false);
  auto text = [](const TVContainer* c) {
    std::string s;
    for (const auto& a : c->AvailableSpaces)
      s += "[" + platform::FloatToStr(a.Start) + "," + platform::FloatToStr(a.End) + "]";
    return s;
  };
  // Spans count from the container's own top, so the control at 20 has its bands at 0 and 90, not
  // at 20 and 110.
  EXPECT_EQ(text(ctl), "[0,10][90,100]");
  // The open spans the lines and the control forbid leave their ends allowed: the top of the document, the
  // control's edge bands, the gap below the last line's text.
  EXPECT_EQ(text(t.main), "[0,0][20,30][110,125][135,140]");
  // Despite the name, a position inside an allowed span comes back unchanged, and one that is
  // forbidden or outside 0 to 140 gives -1.
  EXPECT_EQ(GetNearestSpacePos(t.main, 25), 25);
  EXPECT_EQ(GetNearestSpacePos(t.main, 50), -1);
  EXPECT_EQ(GetNearestSpacePos(t.main, -1), -1);
  EXPECT_EQ(GetNearestSpacePos(t.main, 141), -1);
  // The target 0 + 100 lies inside the control, and 30, the end of its upper edge band, is the
  // last allowed position before it.
  EXPECT_EQ(GetAvailableY(t.main, 0, 100, false), 30);
  EXPECT_EQ(GetAvailableY(t.main, -5, 100, false), 30);
  EXPECT_EQ(GetAvailableY(t.main, 50, 0, false), 50);
  // A target of 1050 is cut down to the container's height of 140.
  EXPECT_EQ(GetAvailableY(t.main, 50, 1000, false), 140);
  EXPECT_EQ(GetAvailableY(t.main, 25, 100, true), 25);
  // No allowed position lies between 50 and 80, so the full step is returned.
  EXPECT_EQ(GetAvailableY(t.main, 50, 30, true), 80);
}

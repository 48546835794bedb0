// Drawing, hit testing, caret movement and page breaking over documents laid out by the builder.
#include <gtest/gtest.h>

#include <memory>

#include "Platform_QtFonts.h"
#include "Platform_Text.h"
#include "Plix_SDK_PageBreaks.h"
#include "Plix_SDK_PlixBuilder.h"
#include "Plix_SDK_Utils.h"
#include "PlixRenderSupport.h"

using namespace plix_test;

namespace {

struct Built {
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b{doc.get()};
  TVDocument vdoc;
  TPlixBuilder builder;
  Built(double pageWidth, int viewW, int viewH) {
    vdoc.EOPChar = '\xB6';
    vdoc.SpaceChar = '\xB7';
    vdoc.ResizeView(viewW, viewH);
    vdoc.Scale_PPL = 1;
    builder.VDocument = &vdoc;
    builder.UDocument = doc.get();
    builder.PageWidth = pageWidth;
  }
  void Global() { builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0)); }
  TVContainer* Main() { return vdoc.MainBlock.get(); }
  std::vector<TVContainer*> Lines() {
    std::vector<TVContainer*> out;
    for (TVBlock* b : Main()->Contents)
      if (auto* l = dynamic_cast<TVContainer*>(b); l && l->Kind == cvBlock_Line) out.push_back(l);
    return out;
  }
};

struct SyntheticBuilt : Built {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  TUParagraph* p1;
  TUParagraph* p2;
  TUParagraph* p3;
  TUChars* run;
  TUTable* table;
  // Synthetic Arial 16: 8 per character and blank, lines 16 high. A page of 60: "aa bb " on line 1, "cc dd" and
  // the end of paragraph on line 2; "ee" on line 3; then a table of two cells.
  SyntheticBuilt() : Built(60, 200, 200) {
    vdoc.PreciseMetrics = false;
    p1 = b.Paragraph(doc.get(), {"aa bb cc dd"});
    p2 = b.Paragraph(doc.get(), {"ee"});
    p3 = b.Paragraph(doc.get(), {});
    table = b.Table(p3, {{"x", "y"}}, 0);
    run = static_cast<TUChars*>(p1->Fragments[0]);
    Global();
    vdoc.Render(false);
  }
};

}  // namespace

TEST(PlixBuilt, HitTestsAndCaretMovesOverBuiltLines) {
  SyntheticBuilt f;
  const std::vector<TVContainer*> lines = f.Lines();
  ASSERT_GE(lines.size(), 4u);
  TVBlock* cc = FindVBlock(f.run, 6);
  ASSERT_NE(cc, nullptr);
  ASSERT_EQ(cc->Parent, lines[1]) << "\"cc\" starts the second line";
  const TVCoords abs = GetVBlockAbsCoords(cc);
  EXPECT_DOUBLE_EQ(abs.X, lines[1]->X);
  EXPECT_DOUBLE_EQ(abs.Y, lines[1]->Y + cc->Y);

  // A click on the first half of "cc" answers it at offset 0; on its second character's right half, offset 2
  // moves on to the blank.
  TVPointInfo p = f.vdoc.QueryPoint(cc->LastPxX + 1, cc->LastPxY + 2);
  EXPECT_EQ(p.Kind, cvPoint_Text);
  EXPECT_EQ(p.Block, cc);
  EXPECT_EQ(p.Index, 0);
  p = f.vdoc.QueryPoint(cc->LastPxX + cc->LastPxWidth - 1, cc->LastPxY + 2);
  EXPECT_EQ(p.Block, FindVBlock(f.run, 8));
  // Right of the second line.
  p = f.vdoc.QueryPoint(55, lines[1]->LastPxY + 1);  // the main container is 60 wide
  EXPECT_EQ(p.Kind, cvPoint_Line);
  EXPECT_EQ(p.Block, lines[1]);
  EXPECT_EQ(p.Side, cuSide_Right);

  // The table: depth 1 answers the cell; without a limit the cell's text.
  TVContainer* tableBox = dynamic_cast<TVContainer*>(FindVBlock(f.table, 0));
  ASSERT_NE(tableBox, nullptr);
  TVContainer* cell0 = dynamic_cast<TVContainer*>(f.table->GetCell(0, 0)->VBlocks->front());
  ASSERT_NE(cell0, nullptr);
  const int cx = cell0->LastPxX + cell0->LastPxWidth / 2, cy = cell0->LastPxY + cell0->LastPxHeight / 2;
  p = f.vdoc.QueryPoint(cx, cy, tableBox, 1);
  EXPECT_EQ(p.Kind, cvPoint_Cell);
  EXPECT_EQ(p.Block, cell0);
  EXPECT_EQ(p.Side, cuSide_Right);

  // Caret: down from "aa" keeps the x; the end of line 1; right from the last character of the run.
  TUCursorPos pos;
  pos.UDocument = f.doc.get();
  pos.Kind = cuCursorPos_Text;
  pos.Fragment = f.run;
  pos.Index = 1;
  std::unique_ptr<TUCursorPos> down(CursorPosMovement(&pos, cuSide_Bottom, 0, true, lines[0]->X + 9, false));
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->Fragment, f.run);
  EXPECT_EQ(down->Index, 7);  // "c|c": the same x on the line below
  std::unique_ptr<TUCursorPos> end(CursorPosMovement(&pos, cuSide_Right, 2, true, -1, false));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->Fragment, f.run);
  EXPECT_EQ(end->Index, 5);  // the blank that closes line 1
  pos.Index = 10;
  std::unique_ptr<TUCursorPos> right(CursorPosMovement(&pos, cuSide_Right, 0, true, -1, false));
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->Fragment, f.p1->Fragments[1]);
  EXPECT_EQ(right->Index, 0);

  // An incremental build started from SetStartPosition lays out the same lines as before.
  TUModification m = CreateTUModification(pkModification_Insert, nullptr, 0, false, false, 0);
  pos.Index = 3;
  SetStartPosition(m, &pos, nullptr);
  EXPECT_EQ(m.Fragment, f.run);
  EXPECT_EQ(m.Index, 2);
  f.run->Text.insert(3, "b");  // "aa bbb cc dd"
  f.builder.BuildVDocument(m);
  f.vdoc.Render(false);
  EXPECT_EQ(FindVBlock(f.run, 3)->Width, 24);
  EXPECT_TRUE(FindVBlock(f.run, 3)->LastVisible);
}

TEST(PlixBuilt, PageBreaksFallBetweenBuiltLines) {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  Built f(100, 200, 200);
  f.vdoc.PreciseMetrics = false;
  for (int i = 0; i < 12; ++i) {
    TUParagraph* p = f.b.Paragraph(f.doc.get(), {"one two three four"});
    p->Margin[cuSide_Bottom] = i % 3;  // gaps between some paragraphs
  }
  f.Global();
  const double h = f.Main()->Height;
  for (int mode : {2, 3}) {
    TPageBreaks hb, vb;
    MakePageBreaks(&f.vdoc, 100, 45, mode, 0, hb, vb, 0, 0);
    ASSERT_GE(vb.size(), 3u);
    EXPECT_EQ(vb.front(), 0);
    EXPECT_EQ(vb.back(), h);
    for (std::size_t i = 1; i < vb.size(); ++i) {
      EXPECT_GT(vb[i], vb[i - 1]);
      EXPECT_LE(vb[i] - vb[i - 1], 45);
      for (TVContainer* line : f.Lines()) {
        const double top = line->Y + line->LineInfo->TextTop;
        EXPECT_FALSE(vb[i] > top && vb[i] < top + line->LineInfo->TextHeight)
            << "break " << vb[i] << " cuts the line at " << line->Y;
      }
    }
  }
}

TEST(PlixBuilt, RevisionBarsOfBuiltParagraphs) {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  Built f(100, 120, 120);
  f.vdoc.PreciseMetrics = false;
  f.builder.MainLeftMargin = 10;
  f.b.Paragraph(f.doc.get(), {"plain"});
  TUParagraph* revised = f.b.Paragraph(f.doc.get(), {"revised"});
  revised->Revision = "R2";
  f.Global();
  ASSERT_TRUE(f.vdoc.RevisionIntervals);
  ASSERT_EQ(f.vdoc.RevisionIntervals->size(), 1u);
  const double top = (*f.vdoc.RevisionIntervals)[0]->Top, bottom = (*f.vdoc.RevisionIntervals)[0]->Bottom;
  EXPECT_GT(bottom, top);
  f.vdoc.RevisionDrawNonActive = true;
  f.vdoc.RevisionColorNonActive = CreateTUColor(0, 0, 200);
  f.vdoc.RevisionLineOffset = -6;
  f.vdoc.RevisionLineWidth = 2;
  f.vdoc.Render(true);
  const int mid = static_cast<int>((top + bottom) / 2);
  EXPECT_EQ(Rgb(*f.vdoc.View, 4, mid), 0x0000C8u);
  EXPECT_EQ(Rgb(*f.vdoc.View, 5, mid), 0x0000C8u);
  EXPECT_EQ(Rgb(*f.vdoc.View, 4, static_cast<int>(top) - 2), Rgb(f.vdoc.MainBlock->BgColor));
}

TEST(PlixBuilt, ScreenshotOfABuiltDocumentWithQtMetrics) {
  platform::TScopedMetricsProvider scope{platform::QtMetricsProvider()};
  Built f(460, 480, 300);
  f.vdoc.DrawSpaces = false;
  f.vdoc.DrawEOPs = true;
  f.vdoc.DrawFrames = true;
  f.vdoc.BgColor = CreateTUColor(255, 255, 255);
  f.doc->ID = "1";
  f.builder.MainLeftMargin = f.builder.MainRightMargin = 20;
  f.builder.MainTopMargin = 10;
  kelm_test::RunStyle heading;
  heading.Font = "Times New Roman";
  heading.Size = 24;
  heading.Bold = true;
  TUParagraph* h = f.b.Paragraph(f.doc.get(), {}, false);
  f.b.Run(h, platform::Cp1251FromUtf8(u8"Руководство по ремонту"), heading);
  f.b.EndRun(h, heading);
  h->Margin[cuSide_Bottom] = 8;
  kelm_test::RunStyle text;
  text.Font = "Arial";
  text.Size = 15;
  TUParagraph* body = f.b.Paragraph(f.doc.get(), {}, false);
  body->HAlign = cuHAlign_Justify;
  body->Margin[cuSide_Bottom] = 8;
  f.b.Run(body,
          "Remove the access panel and disconnect the connector before the unit is taken out. Keep the fasteners; "
          "they are used again when the panel is installed.",
          text);
  kelm_test::RunStyle link = text;
  link.Underline = true;
  link.Color = CreateTUColor(0, 0, 190);
  f.b.Run(body, " See the figure.", link);
  f.b.EndRun(body, text);
  body->Revision = "R1";
  TUParagraph* tp = f.b.Paragraph(f.doc.get(), {}, false);
  TUTable* table = f.b.Table(tp, {{"Item", platform::Cp1251FromUtf8(u8"Наименование")}, {"1", "Panel"}, {"2", "Connector"}});
  f.b.EndRun(tp, text);
  for (TURow* r : table->Rows)
    for (TUCell* c : r->Cells) {
      c->BorderWidth = {1, 1, 1, 1};
      c->BorderStyle = {cuBorder_Solid, cuBorder_Solid, cuBorder_Solid, cuBorder_Solid};
      c->BorderColor = {CreateTUColor(0, 0, 0), CreateTUColor(0, 0, 0), CreateTUColor(0, 0, 0),
                        CreateTUColor(0, 0, 0)};
    }
  for (TUCell* c : table->Rows[0]->Cells) {
    c->BgColor = CreateTUColor(220, 230, 245);
    c->Transparent = false;
  }
  f.Global();
  f.vdoc.RevisionDrawNonActive = true;
  f.vdoc.RevisionColorNonActive = CreateTUColor(200, 0, 0);
  f.vdoc.RevisionLineOffset = -10;
  f.vdoc.RevisionLineWidth = 3;
  f.vdoc.Render(true);
  const QImage shot = f.vdoc.View->Image().copy();
  ASSERT_TRUE(shot.save(QString::fromStdString(ScreenshotPath("plix_built_qt").string())));
  ASSERT_GE(f.Lines().size(), 3u);
  TVContainer* bodyLine = dynamic_cast<TVContainer*>(FindVBlock(body->Fragments[0], 0)->Parent);
  ASSERT_NE(bodyLine, nullptr);
  EXPECT_EQ(Rgb(shot, 11, bodyLine->LastPxY + 2), 0xC80000u);  // the revision bar beside the body
  TVContainer* head = dynamic_cast<TVContainer*>(table->Rows[0]->Cells[1]->VBlocks->front());
  EXPECT_EQ(Rgb(shot, head->LastPxX + head->LastPxWidth - 3, head->LastPxY + head->LastPxHeight - 3), 0xDCE6F5u);
  // Every word of the justified body was drawn inside the page.
  for (TVBlock* b : *body->Fragments[0]->VBlocks) {
    EXPECT_TRUE(b->LastVisible);
    EXPECT_LE(b->LastPxX + b->LastPxWidth, 460 + 1);
  }
}

namespace {

// A cell's end-of-paragraph mark past the cell's right edge is cut at the edge, not drawn into the next cell.
TEST(PlixBuilt, ACellsEndOfParagraphMarkStaysInTheCell) {
  platform::TScopedMetricsProvider scope{platform::QtMetricsProvider()};
  Built f(400, 600, 150);
  f.vdoc.Scale_PPL = 3;
  f.vdoc.PreciseMetrics = false;
  f.vdoc.DrawEOPs = true;
  f.vdoc.BgColor = CreateTUColor(255, 255, 255);
  const int adv = platform::Metrics("Arial", 16, false, false).Advance['m'];
  ASSERT_GT(adv, 0);
  TUParagraph* tp = f.b.Paragraph(f.doc.get(), {});
  TUTable* table = f.b.Table(tp, {{std::string(6, 'm'), ""}});
  // The word nearly fills the first cell: the mark after it starts inside and ends beyond the cell.
  const double colWidth = 6 * adv + 6;
  for (TUCol* c : table->Cols) c->Width = CreateTUSize(cuSize_Abs, colWidth);
  table->Width = CreateTUSize(cuSize_Abs, 2 * colWidth);
  for (TURow* r : table->Rows)
    for (TUCell* c : r->Cells) {
      c->BorderWidth = {1, 1, 1, 1};  // transparent cells: nothing paints over a spilled mark
    }
  // The second cell's own mark stands at its right end, away from where the first one's would spill.
  static_cast<TUParagraph*>(table->Rows[0]->Cells[1]->Parts[0])->HAlign = cuHAlign_Center;
  f.Global();
  f.vdoc.Render(false);
  const QImage shot = f.vdoc.View->Image().copy();
  ASSERT_TRUE(shot.save(QString::fromStdString(ScreenshotPath("plix_cell_eop_clipped").string())));
  auto* first = dynamic_cast<TVContainer*>(table->Rows[0]->Cells[0]->VBlocks->front());
  auto* second = dynamic_cast<TVContainer*>(table->Rows[0]->Cells[1]->VBlocks->front());
  ASSERT_TRUE(first && second);
  int inked = 0;
  for (int x = second->LastPxX + 4; x < second->LastPxX + 30; ++x)
    for (int y = second->LastPxY + 4; y < second->LastPxY + second->LastPxHeight - 4; ++y)  // inside the borders
      if (Rgb(shot, x, y) != 0xFFFFFFu) ++inked;
  EXPECT_EQ(inked, 0) << "the first cell's mark shows in the second";
  // The mark itself is drawn, inside its own cell.
  int own = 0;
  for (int x = first->LastPxX + 3 * 6 * adv; x < first->LastPxX + first->LastPxWidth - 2; ++x)
    for (int y = first->LastPxY + 4; y < first->LastPxY + first->LastPxHeight - 4; ++y)
      if (Rgb(shot, x, y) != 0xFFFFFFu) ++own;
  EXPECT_GT(own, 0);
}

}  // namespace

namespace {

// A very long word scrolled into the middle: only its visible characters are printed, at their places, so the view
// is inked from edge to edge and the same in both measuring modes.
TEST(PlixBuilt, AScrolledLongWordFillsTheView) {
  platform::TScopedMetricsProvider scope{platform::QtMetricsProvider()};
  for (bool precise : {false, true}) {
    Built f(300, 400, 40);
    f.vdoc.PreciseMetrics = precise;
    f.vdoc.BgColor = CreateTUColor(255, 255, 255);
    std::string word;
    for (int i = 0; i < 4000; ++i) word += "mi";
    f.b.Paragraph(f.doc.get(), {word});
    f.Global();
    f.vdoc.XPos = 20000;
    f.vdoc.Render(false);
    // The word's line, and with it the document, is as wide as the word.
    ASSERT_GT(f.Main()->Width, 20400);
    const QImage shot = f.vdoc.View->Image().copy();
    if (precise) {
      ASSERT_TRUE(shot.save(QString::fromStdString(ScreenshotPath("plix_long_word_scrolled").string())));
    }
    for (int band = 0; band < 400; band += 40) {
      int inked = 0;
      for (int x = band; x < band + 40; ++x)
        for (int y = 0; y < 20; ++y)
          if (Rgb(shot, x, y) != 0xFFFFFFu) ++inked;
      EXPECT_GT(inked, 20) << "band at " << band << (precise ? " precise" : " plain");
    }
  }
}

}  // namespace

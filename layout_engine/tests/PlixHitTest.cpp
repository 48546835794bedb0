/*
 * Lays a small document out by hand, renders it, and checks the answers to three questions: what
 * lies under a pixel, where the caret goes from a position, and where a modification starts for a
 * caret or selection. The fixture links document objects and blocks in both directions, because
 * lookups go from a run to its blocks and from a hit block back to its run, paragraph or cell. Hit
 * tests read the pixel boxes left by the last Render, so a change of scale, scroll position or
 * view size counts only after another Render. The expected values are tables of cases whose
 * coordinates follow from the fixture's fixed character width of 8.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Plix_SDK_Utils.h"
#include "PlixRenderSupport.h"

using namespace plix_test;

namespace {

// A rendered document measured with the synthetic metrics at size 16 (every character and blank 8 pixels wide,
// lines 16 high), at scale 1 with the main container's corner at pixel (0, 0):
//   line 1 at (10, 0):  "ab" 10-25, blank 26-33, "cd" 34-49, end of paragraph 50-57   (paragraph 1, revised)
//   line 2 at (10, 16): "ef" 10-25                                                     (paragraph 2, a field)
//   line 3 at (10, 32): end of paragraph 2
//   line 4 at (10, 48), 40 high: a table of three 50 x 40 cells, then the end of paragraph 3 at x 160
//     cell 0 (10-59): its left border slot has width 0, its right one width 1; a line at (4, 4): "gh" 14-29, end
//     cell 1 (60-109): not hittable; cell 2 (110-159): no paragraphs
struct HitFixture {
  // The order of these members matters: the scope refers to the provider, the builder to the
  // document, and the paragraphs below are made through the builder.
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b{doc.get()};
  TVDocument vdoc;
  // The paragraphs start without an end run; the constructor adds runs and end runs itself so that
  // it can keep a pointer to each of them.
  TUParagraph* p1 = b.Paragraph(doc.get(), {}, false);
  TUParagraph* p2 = b.Paragraph(doc.get(), {}, false);
  TUParagraph* p3 = b.Paragraph(doc.get(), {}, false);
  TUChars *run1, *eop1, *ef, *eop2, *gh, *cellEop, *eop3;
  TUTable* table;
  TVContainer *line1, *line2, *line3, *line4, *tableBox, *cell0, *cell1, *cell2, *cellLine;

  HitFixture() {
    vdoc.PreciseMetrics = false;
    // The width in pixels of the zone along a cell's edge that answers for the border: for cell 0,
    // x 10 to 12 on the left and 57 to 59 on the right.
    vdoc.CaptureWidth = 3;
    vdoc.ResizeView(300, 120);
    vdoc.Scale_PPL = 1;
    vdoc.MainBlock = NewMain(300, 100);
    TVContainer* main = vdoc.MainBlock.get();
    kelm_test::RunStyle link;
    run1 = b.Run(p1, "ab cd");
    eop1 = b.EndRun(p1);
    p1->Revision = "r1";
    ef = b.Run(p2, "ef", link);
    // The source makes this run a field, which the caret steps over as a whole unless it is told
    // to stay inside.
    ef->Source = "FIELD";
    ef->SourceFlags = 3;
    eop2 = b.EndRun(p2);
    table = b.Table(p3, {{"gh", "x", ""}});
    eop3 = b.EndRun(p3);
    link.Link = "target";
    line1 = AddTextLine(main, vdoc, p1, {run1, eop1}, 10, 0, 200);
    line2 = AddTextLine(main, vdoc, p2, {ef}, 10, 16, 200);
    // The end of paragraph 2 gets a line of its own, so moving down from "ef" meets nothing but
    // the end run, however large x is.
    line3 = AddTextLine(main, vdoc, p2, {eop2}, 10, 32, 200);

    // This line is put together by hand because it mixes a table with text. The table and its box
    // must point at each other, since FindVBlock starts at the object and a hit starts at the
    // block.
    line4 = AddContainer(main, cvBlock_Line, 10, 48, 200, 40);
    line4->UObject = p3;
    tableBox = AddContainer(line4, cvBlock_UTable, 0, 0, 150, 40);
    tableBox->UObject = table;
    table->VBlocks = std::make_unique<TVBlockList>(TVBlockList{tableBox});
    TTextInfo info;
    TVBlockList eopBlocks = TUCharsToVBlocks(eop3, &vdoc, info, 0);
    eop3->VBlocks = std::make_unique<TVBlockList>(eopBlocks);
    // Positions are relative to the line: 10 + 150 puts the end run at x 160, just behind the
    // three cells, and 24 plus its height of 16 reaches the line's bottom at 40.
    eopBlocks[0]->X = 150;
    eopBlocks[0]->Y = 24;
    line4->Add(eopBlocks[0]);

    cell0 = AddCell(0);
    cell1 = AddCell(1);
    cell2 = AddCell(2);
    // A slot of width 0 is still a slot; the hit table checks that the zone on this side answers
    // all the same.
    SetBorder(cell0, cuSide_Left, 0, cuBorder_Solid, {});
    SetBorder(cell0, cuSide_Right, 1, cuBorder_Solid, {});
    auto* cellPara = static_cast<TUParagraph*>(table->GetCell(0, 0)->Parts[0]);
    gh = static_cast<TUChars*>(cellPara->Fragments[0]);
    cellEop = static_cast<TUChars*>(cellPara->Fragments[1]);
    // Offset (4, 4) inside the cell, so the text starts at 10 + 4 = 14 across and 48 + 4 = 52 down
    // in the main container.
    cellLine = AddTextLine(cell0, vdoc, cellPara, {gh, cellEop}, 4, 4, 40);
    table->GetCell(0, 1)->Status = std::make_unique<TUCellStatus>();
    // With these flags a point inside the cell hits nothing, not even the cell.
    table->GetCell(0, 1)->Status->Flags = 4;
    DetachUObject(table->GetCell(0, 2)->Parts[0]);  // freed here: the cell has no paragraphs
    // Has to come last: it fills the pixel boxes and visibility that QueryPoint works on.
    vdoc.Render(false);
  }
  // Uses both table and tableBox, so it can be called only after these are set. Columns are 50
  // wide: column 2 starts at 100 in the table, which is 110 in the main container.
  TVContainer* AddCell(int col) {
    TVContainer* c = AddContainer(tableBox, cvBlock_UCell, 50.0 * col, 0, 50, 40, CreateTUColor(255, 255, 255));
    TUCell* cell = table->GetCell(0, col);
    c->UObject = cell;
    cell->VBlocks = std::make_unique<TVBlockList>(TVBlockList{c});
    return c;
  }
  // Counts blocks, not characters: "ab cd" has "ab" at 0, the blank at 1 and "cd" at 2. There is
  // no range check, and the run must already have its blocks.
  TVBlock* Block(TUChars* run, int i) { return (*run->VBlocks)[static_cast<std::size_t>(i)]; }
};

// Indexed by the enumerator's value, so the names must stay in the order of TVPointKind and cover
// each kind a test can meet. Comparing names instead of numbers makes a failure readable.
const char* KindName(TVPointKind k) {
  static const char* const names[] = {"None", "Cell", "Block", "Text", "EmptyCell", "Line"};
  return names[k];
}

}  // namespace

TEST(PlixHit, QueryPointTable) {
  HitFixture f;
  // The cases below use fixed pixel coordinates, so the test stops here if the boxes are not where
  // they assume.
  ASSERT_EQ(f.line1->LastPxX, 10);
  ASSERT_EQ(f.cell0->LastPxX, 10);
  ASSERT_EQ(f.cell0->LastPxY, 48);
  TVBlock* ab = f.Block(f.run1, 0);
  TVBlock* blank = f.Block(f.run1, 1);
  TVBlock* cd = f.Block(f.run1, 2);
  TVBlock* efWord = f.Block(f.ef, 0);
  TVBlock* ghWord = f.Block(f.gh, 0);

  // A null limit asks the whole tree. With a limit and a depth the search ends that many levels
  // below the given block.
  struct Case {
    const char* what;
    int x, y;
    TVBlock* limit;
    int depth;
    TVPointKind kind;
    TVBlock* block;
    int index;
    TUSideType side;
  };
  // The nearer character edge decides. The midpoint of "a" is 10 + 4 = 14, so x 13 gives index 0
  // and x 14 gives 1. From 22, the midpoint of "b", the answer moves on to index 0 of the next
  // block; likewise x 30, the middle of the blank, already belongs to "cd". "ef" has no block
  // behind it in its line, so x 23 stays with its last character and says so by the right side.
  // With depth 1 below the table the same point that hits "gh" stops at the cell.
  const Case cases[] = {
      {"left of the line", 5, 5, nullptr, 0, cvPoint_Line, f.line1, 0, cuSide_Left},
      {"right of the line", 100, 5, nullptr, 0, cvPoint_Line, f.line1, 0, cuSide_Right},
      {"first half of a", 13, 5, nullptr, 0, cvPoint_Text, ab, 0, cuSide_Left},
      {"midpoint of a", 14, 9, nullptr, 0, cvPoint_Text, ab, 1, cuSide_Left},
      {"left of b's midpoint", 21, 15, nullptr, 0, cvPoint_Text, ab, 1, cuSide_Left},
      {"behind ab: the blank", 22, 0, nullptr, 0, cvPoint_Text, blank, 0, cuSide_Left},
      {"blank, left half", 27, 3, nullptr, 0, cvPoint_Text, blank, 0, cuSide_Left},
      {"blank, right half: cd", 30, 3, nullptr, 0, cvPoint_Text, cd, 0, cuSide_Left},
      {"last word of a line, right half", 23, 20, nullptr, 0, cvPoint_Text, efWord, 1, cuSide_Right},
      {"cell, left zone of a border of width 0", 11, 60, nullptr, 0, cvPoint_Cell, f.cell0, 0, cuSide_Left},
      {"cell, right zone", 58, 60, nullptr, 0, cvPoint_Cell, f.cell0, 0, cuSide_Right},
      {"cell, top zone", 30, 49, nullptr, 0, cvPoint_Cell, f.cell0, 0, cuSide_Top},
      {"cell, bottom zone", 30, 86, nullptr, 0, cvPoint_Cell, f.cell0, 0, cuSide_Bottom},
      {"text in a cell", 20, 60, nullptr, 0, cvPoint_Text, ghWord, 1, cuSide_Left},
      {"cell below its text", 30, 80, nullptr, 0, cvPoint_Cell, f.cell0, 0, cuSide_Left},
      {"depth 1 on the table: the cell", 20, 60, f.tableBox, 1, cvPoint_Cell, f.cell0, 0, cuSide_Right},
      {"unhittable cell", 80, 60, nullptr, 0, cvPoint_None, nullptr, 0, cuSide_Left},
      {"empty cell", 130, 60, nullptr, 0, cvPoint_EmptyCell, f.cell2, 0, cuSide_Left},
      {"below the document", 30, 110, nullptr, 0, cvPoint_None, nullptr, 0, cuSide_Left},
  };
  for (const Case& c : cases) {
    const TVPointInfo p = f.vdoc.QueryPoint(c.x, c.y, c.limit, c.depth);
    EXPECT_EQ(KindName(p.Kind), std::string(KindName(c.kind))) << c.what;
    EXPECT_EQ(p.Block, c.block) << c.what;
    // An index is compared for text hits only, since it counts characters.
    if (c.kind == cvPoint_Text) {
      EXPECT_EQ(p.Index, c.index) << c.what;
    }
    if (c.kind != cvPoint_None) {
      EXPECT_EQ(p.Side, c.side) << c.what;
    }
    // A miss is marked by a relative position of -1, which can't be confused with 0 at a block's
    // left edge.
    if (c.kind == cvPoint_None) {
      EXPECT_EQ(p.RelX, -1.0) << c.what;
    }
  }
}

TEST(PlixHit, AnswersCarryRevisionLinkAndRelativePosition) {
  HitFixture f;
  f.run1->Link = "jump";
  // The link was set after the fixture's Render and is still found, so it is read from the run at
  // the time of the question. "cd" starts at 34, hence the relative x of 2.
  TVPointInfo p = f.vdoc.QueryPoint(36, 7);
  EXPECT_EQ(p.Block, f.Block(f.run1, 2));
  EXPECT_EQ(p.Link, "jump");
  EXPECT_EQ(p.Revision, "r1");
  EXPECT_DOUBLE_EQ(p.RelX, 2.0);
  EXPECT_DOUBLE_EQ(p.RelY, 0.0);  // a line asks its children at their own top row
  p = f.vdoc.QueryPoint(5, 20);
  EXPECT_EQ(p.Revision, "");
  // A scrolled view hits by the boxes of the last Render.
  f.vdoc.YPos = 16;
  // Scrolling by 16 takes the first line out of view and brings the second one to the top, so y 2
  // now falls on "ef".
  f.vdoc.Render(false);
  p = f.vdoc.QueryPoint(12, 2);
  EXPECT_EQ(p.Block, f.Block(f.ef, 0));
  EXPECT_FALSE(f.line1->LastVisible);
  // A read-only cell answers read-only, a content-reference table's cells ConRef.
  f.table->ConRef = "DMC-X";
  f.cell0->ReadOnly = true;
  f.vdoc.YPos = 0;
  f.vdoc.Render(false);
  // This point hits the word, not the cell, so both flags have to come from the blocks around it.
  // The next point, in the border zone, hits the cell itself.
  p = f.vdoc.QueryPoint(20, 60);
  EXPECT_TRUE(p.ReadOnly);
  EXPECT_TRUE(p.ConRef);
  p = f.vdoc.QueryPoint(11, 60);
  EXPECT_TRUE(p.ReadOnly);
  EXPECT_TRUE(p.ConRef);
  EXPECT_EQ(p.Kind, cvPoint_Cell);
  // Nothing was drawn: nothing can be hit.
  TVDocument fresh;
  EXPECT_EQ(fresh.QueryPoint(1, 1).Kind, cvPoint_None);
}

TEST(PlixHit, FindVBlockAndAbsoluteCoordinates) {
  HitFixture f;
  // The index is a character index in the run: 0 and 1 lie in "ab", 2 is the blank, 3 and 4 lie in
  // "cd".
  EXPECT_EQ(FindVBlock(f.run1, 0), f.Block(f.run1, 0));
  EXPECT_EQ(FindVBlock(f.run1, 1), f.Block(f.run1, 0));
  EXPECT_EQ(FindVBlock(f.run1, 2), f.Block(f.run1, 1));
  EXPECT_EQ(FindVBlock(f.run1, 4), f.Block(f.run1, 2));
  EXPECT_EQ(FindVBlock(f.run1, 9), f.Block(f.run1, 0));  // no match: the first block
  EXPECT_EQ(FindVBlock(f.table, 0), f.tableBox);
  EXPECT_EQ(FindVBlock(nullptr, 0), nullptr);
  EXPECT_EQ(FindVBlock(f.eop2, 0), f.Block(f.eop2, 0));
  const TVCoords c = GetVBlockAbsCoords(f.Block(f.gh, 0));
  // The terms are the offsets of the line, the table box, the cell, the line in the cell and the
  // word; a block's own position is relative to its parent, so they add up.
  EXPECT_DOUBLE_EQ(c.X, 10 + 0 + 0 + 4 + 0);
  EXPECT_DOUBLE_EQ(c.Y, 48 + 0 + 0 + 4 + f.Block(f.gh, 0)->Y);
}

TEST(PlixHit, CaretMovementTable) {
  HitFixture f;
  // Step 0 moves by one character sideways or by one line up and down, 1 by a word, 2 to the
  // line's start or end. The x is the column to aim for when changing lines; sideways moves pass
  // -1.
  struct Case {
    const char* what;
    TUFragment* from;
    int fromIndex;
    TUSideType side;
    int step;
    double x;
    bool keepInField;
    TUFragment* to;  // nil: no move
    int toIndex;
  };
  // Index 1 on an end run exists only for the last one of the area, as the place behind
  // everything. A word move to the left first goes to the start of the current word (4 to 3 in "ab
  // cd") and from there to the one before (3 to 0). Changing lines keeps to x: 44 lies left of the
  // midpoint of "d" at 46 and gives index 4, while 31 is past the middle of the blank at 30 and
  // gives 3.
  const Case cases[] = {
      {"one character on", f.run1, 0, cuSide_Right, 0, -1, false, f.run1, 1},
      {"behind a run's last character", f.run1, 4, cuSide_Right, 0, -1, false, f.eop1, 0},
      {"end of area: index 1 of the end run", f.eop3, 0, cuSide_Right, 0, -1, false, f.eop3, 1},
      {"past the end marker: no move", f.eop3, 1, cuSide_Right, 0, -1, false, nullptr, 0},
      {"one character back", f.run1, 3, cuSide_Left, 0, -1, false, f.run1, 2},
      {"paragraph start left: previous end of paragraph", f.table, 0, cuSide_Left, 0, -1, false, f.eop2, 0},
      {"area start left: no move", f.run1, 0, cuSide_Left, 0, -1, false, nullptr, 0},
      {"into a field from the right: its start", f.eop2, 0, cuSide_Left, 0, -1, false, f.ef, 0},
      {"field: left from inside leaves it", f.ef, 1, cuSide_Left, 0, -1, false, f.eop1, 0},
      {"field: right from its start leaves it", f.ef, 0, cuSide_Right, 0, -1, false, f.eop2, 0},
      {"word start left", f.run1, 4, cuSide_Left, 1, -1, false, f.run1, 3},
      {"previous word start", f.run1, 3, cuSide_Left, 1, -1, false, f.run1, 0},
      {"next word start", f.run1, 0, cuSide_Right, 1, -1, false, f.run1, 3},
      {"next word in the next paragraph", f.run1, 3, cuSide_Right, 1, -1, false, f.ef, 0},
      {"a block met is the target", f.eop2, 0, cuSide_Right, 1, -1, false, f.table, 0},
      {"line start", f.run1, 4, cuSide_Left, 2, -1, false, f.run1, 0},
      {"line end", f.run1, 0, cuSide_Right, 2, -1, false, f.eop1, 0},
      {"first line up: no move", f.run1, 1, cuSide_Top, 0, 19, false, nullptr, 0},
      {"down onto a table: before it", f.eop2, 0, cuSide_Bottom, 0, 30, false, f.table, 0},
      {"down onto the last space", f.eop2, 0, cuSide_Bottom, 0, 164, false, f.eop3, 0},
      {"down onto a field, leaving it", f.run1, 1, cuSide_Bottom, 0, 12, false, f.eop2, 0},
      {"down onto a field, kept in it", f.run1, 1, cuSide_Bottom, 0, 12, true, f.ef, 1},
      {"down beyond the line's end", f.ef, 0, cuSide_Bottom, 0, 500, false, f.eop2, 0},
      {"up from the end of paragraph 2", f.eop2, 0, cuSide_Top, 0, 11, false, f.ef, 0},
      {"up with x left of the line", f.ef, 1, cuSide_Top, 0, 0, false, f.run1, 0},
      {"up with x inside the last word", f.ef, 1, cuSide_Top, 0, 44, false, f.run1, 4},
      {"up with x on the right half of a blank", f.ef, 1, cuSide_Top, 0, 31, false, f.run1, 3},
      {"step 1 down: no move", f.run1, 1, cuSide_Bottom, 1, 19, false, nullptr, 0},
      {"other steps: no move", f.run1, 1, cuSide_Left, 3, -1, false, nullptr, 0},
  };
  for (const Case& c : cases) {
    // Made anew for each case, because the second call below moves it in place.
    TUCursorPos pos;
    pos.UDocument = f.doc.get();
    pos.Kind = cuCursorPos_Text;
    pos.Fragment = c.from;
    pos.Index = c.fromIndex;
    // With AsNew true the result is a separate object that the caller must delete, or null when
    // there is no move.
    std::unique_ptr<TUCursorPos> moved(CursorPosMovement(&pos, c.side, c.step, true, c.x, c.keepInField));
    EXPECT_EQ(pos.Fragment, c.from) << c.what << ": AsNew leaves the position alone";
    EXPECT_EQ(pos.Index, c.fromIndex) << c.what;
    if (!c.to) {
      EXPECT_EQ(moved, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(moved, nullptr) << c.what;
    EXPECT_EQ(moved->Fragment, c.to) << c.what;
    EXPECT_EQ(moved->Index, c.toIndex) << c.what;
    EXPECT_EQ(moved->UDocument, f.doc.get()) << c.what;
    // The same move in place.
    TUCursorPos* same = CursorPosMovement(&pos, c.side, c.step, false, c.x, c.keepInField);
    // Without AsNew the position passed in is moved and returned itself, so there is nothing to
    // delete. This call has to follow the checks above, which need the old position.
    EXPECT_EQ(same, &pos) << c.what;
    EXPECT_EQ(pos.Fragment, c.to) << c.what;
    EXPECT_EQ(pos.Index, c.toIndex) << c.what;
  }
}

TEST(PlixHit, SetStartPosition) {
  HitFixture f;
  auto caret = [&](TUFragment* fr, int i) {
    auto p = std::make_unique<TUCursorPos>();
    p->UDocument = f.doc.get();
    p->Kind = cuCursorPos_Text;
    p->Fragment = fr;
    p->Index = i;
    return p;
  };
  // A null target stands for the start of the area: then the index must be -1 and the fragment is
  // not compared.
  struct Case {
    const char* what;
    TUFragment* fragment;
    int index;
    TUFragment* to;
    int toIndex;
  };
  // A modification starts at the last character before the caret: index 2 in a run becomes 1, and
  // the start of paragraph 2 becomes the end run of paragraph 1. Index 1 on the last end run is
  // first taken as 0, so the step back from there leads to the table.
  const Case cases[] = {
      {"very start of the document", f.run1, 0, nullptr, -1},
      {"inside a run", f.run1, 2, f.run1, 1},
      {"start of a paragraph", f.ef, 0, f.eop1, 0},
      {"the end marker counts as the end run's index 0", f.eop3, 1, f.table, 0},
  };
  for (const Case& c : cases) {
    TUModification m = CreateTUModification(pkModification_Insert, nullptr, 0, false, false, 0);
    auto pos = caret(c.fragment, c.index);
    SetStartPosition(m, pos.get(), nullptr);
    EXPECT_EQ(m.Index, c.toIndex) << c.what;
    if (c.to) {
      EXPECT_EQ(m.Fragment, c.to) << c.what;
    }
    EXPECT_EQ(pos->Fragment, c.fragment) << c.what << ": the caret is not moved";
  }
  // A range selection starts from its start; a cell selection from the area start; nothing else changes nothing.
  TUSelection range;
  range.Kind = cuSelection_Range;
  range.StartFragment = f.run1;
  // Index 4 becomes 3, by the same step back as for a caret.
  range.StartIndex = 4;
  range.EndFragment = f.eop1;
  TUModification m = CreateTUModification(pkModification_Delete, nullptr, 0, false, false, 0);
  SetStartPosition(m, nullptr, &range);
  EXPECT_EQ(m.Fragment, f.run1);
  EXPECT_EQ(m.Index, 3);
  TUSelection cells;
  cells.Kind = cuSelection_Cells;
  m = CreateTUModification(pkModification_Delete, nullptr, 0, false, false, 0);
  SetStartPosition(m, nullptr, &cells);
  EXPECT_EQ(m.Index, -1);
  TUSelection none;
  // Starts from a fragment and an index that no rule would produce, so that any change by an empty
  // selection would show.
  m = CreateTUModification(pkModification_Delete, f.eop1, 5, false, false, 0);
  SetStartPosition(m, nullptr, &none);
  EXPECT_EQ(m.Fragment, f.eop1);
  EXPECT_EQ(m.Index, 5);
  NormalizeEndPosition(m.Fragment, m.Index);  // not the end marker: unchanged
  EXPECT_EQ(m.Index, 5);
}

// The same hits at view scales 1.5 and 2: characters by their midpoints in document units, cell border zones of
// CaptureWidth pixels whatever the scale.
TEST(PlixHit, QueryPointAtLargerScales) {
  // Each scale gets a fixture of its own, so no pixel boxes are left over from the other.
  for (double k : {1.5, 2.0}) {
    HitFixture f;
    f.vdoc.Scale_PPL = k;
    // The view grows with the scale, so the same part of the document stays in sight. Render then
    // has to renew the boxes that the fixture drew at scale 1.
    f.vdoc.ResizeView(static_cast<int>(300 * k), static_cast<int>(120 * k));
    f.vdoc.Render(false);
    // Rounding moves a point slightly: 13 at scale 1.5 is 19.5 and becomes pixel 20, which is
    // 13.33 in document units. The coordinates used below stay on their side of the midpoint
    // nevertheless.
    const auto px = [k](double doc) { return static_cast<int>(std::lround(doc * k)); };
    TVBlock* ab = f.Block(f.run1, 0);
    TVBlock* cd = f.Block(f.run1, 2);
    TVBlock* efWord = f.Block(f.ef, 0);
    TVBlock* ghWord = f.Block(f.gh, 0);
    const TVContainer* c0 = f.cell0;
    struct Case {
      const char* what;
      int x, y;
      TVPointKind kind;
      TVBlock* block;
      int index;
      TUSideType side;
    };
    // Text points go through px, but points near a cell's edge are counted in pixels from its
    // drawn box: 1 inside the left or top, and the last pixel but one at the right or bottom. They
    // stay within the 3 pixels of the zone at either scale. In the cell "g" spans 14-22, so 16 is
    // left of its midpoint 18 and 20 is right of it.
    const Case cases[] = {
        // "ab" spans 10-26 in document units, a's midpoint at 14, b's at 22; "cd" 34-50, midpoints 38 and 46.
        {"left half of a", px(13), px(5), cvPoint_Text, ab, 0, cuSide_Left},
        {"right half of a", px(15), px(5), cvPoint_Text, ab, 1, cuSide_Left},
        {"left half of b", px(21), px(5), cvPoint_Text, ab, 1, cuSide_Left},
        {"left half of d", px(45), px(5), cvPoint_Text, cd, 1, cuSide_Left},
        {"right half of the last character of a line", px(24), px(20), cvPoint_Text, efWord, 1, cuSide_Right},
        {"left of the line", px(5), px(5), cvPoint_Line, f.line1, 0, cuSide_Left},
        {"cell, left zone of a border of width 0", c0->LastPxX + 1, c0->LastPxY + px(12), cvPoint_Cell, f.cell0, 0,
         cuSide_Left},
        {"cell, right zone", c0->LastPxX + c0->LastPxWidth - 2, c0->LastPxY + px(12), cvPoint_Cell, f.cell0, 0,
         cuSide_Right},
        {"cell, top zone", c0->LastPxX + px(20), c0->LastPxY + 1, cvPoint_Cell, f.cell0, 0, cuSide_Top},
        {"cell, bottom zone", c0->LastPxX + px(20), c0->LastPxY + c0->LastPxHeight - 2, cvPoint_Cell, f.cell0, 0,
         cuSide_Bottom},
        {"text in a cell, right half of g", px(20), px(60), cvPoint_Text, ghWord, 1, cuSide_Left},
        {"text in a cell, left half of g", px(16), px(60), cvPoint_Text, ghWord, 0, cuSide_Left},
    };
    for (const Case& c : cases) {
      const TVPointInfo p = f.vdoc.QueryPoint(c.x, c.y);
      const std::string what = std::string(c.what) + " at scale " + std::to_string(k);
      EXPECT_EQ(KindName(p.Kind), std::string(KindName(c.kind))) << what;
      EXPECT_EQ(p.Block, c.block) << what;
      if (c.kind == cvPoint_Text) {
        EXPECT_EQ(p.Index, c.index) << what;
      }
      // Compared without a condition, unlike in the table at scale 1, because each case here
      // expects a hit.
      EXPECT_EQ(p.Side, c.side) << what;
    }
  }
}

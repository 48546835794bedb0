// Positions, fragment walks at the edges of their areas, comparisons, object lookups, content-reference membership
// and the diagnostic texts of the editing layer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KelmBuilders.h"
#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_Kelm.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;

namespace {

// A document of four paragraphs and a table:
//   P0: "ab" "cd" EOP
//   P1: (no fragments)
//   P2: "ef" [T] EOP        T is 2 x 2; cell (0,0) holds Q0 "x" EOP and Q1 EOP; cell (0,1) holds a nested table
//                           N (1 x 1, "n"); cell (1,0) holds an image in a TUAbsolute; cell (1,1) is empty
//   P3: EOP
class WalkFixture : public ::testing::Test {
 protected:
  // Runs and blocks added to a paragraph that already has its end run land before it, which is how
  // the table comes to stand between "ef" and EOP. Only p1 is built without an end run, so it has
  // no fragments at all.
  void SetUp() override {
    p0 = b.Paragraph(doc.get(), {"ab", "cd"});
    p1 = b.Paragraph(doc.get(), {}, false);
    p2 = b.Paragraph(doc.get(), {"ef"});
    table = b.Table(p2, 2, 2);
    p3 = b.Paragraph(doc.get());
    TUCell* c00 = table->GetCell(0, 0);
    // A cell made by the builder already holds one paragraph with its end run. Adding "x" gives
    // Q0, and a second paragraph in the same cell gives Q1.
    q0 = static_cast<TUParagraph*>(c00->Parts[0]);
    b.Run(q0, "x");
    q1 = b.Paragraph(c00);
    auto* holder = static_cast<TUParagraph*>(table->GetCell(0, 1)->Parts[0]);
    nested = b.Table(holder, {{"n"}});
    absolute = b.Absolute(table->GetCell(1, 0), b.NewMedia<TUImage>("pic.png"));
    // Frees the only paragraph of the cell, so cell (1,1) is left with no parts.
    FreeUObject(table->GetCell(1, 1)->Parts[0]);
  }

  TUFragment* F(TUParagraph* p, int i) const { return p->Fragments[i]; }
  // The cast is unchecked and relies on the builder placing a paragraph first in the cell. The
  // nested table must keep its single cell for these two helpers to hold.
  TUParagraph* NestedPara() const { return static_cast<TUParagraph*>(nested->GetCell(0, 0)->Parts[0]); }
  TUChars* NestedRun() const { return static_cast<TUChars*>(NestedPara()->Fragments[0]); }

  TUPtr<TUDocument> doc = NewDocument();
  KelmBuilder b{doc.get()};
  // These pointers have no value until SetUp assigns them. They refer to objects inside doc and
  // must not be used after it is gone.
  TUParagraph *p0, *p1, *p2, *p3, *q0, *q1;
  TUTable *table, *nested;
  TUAbsolute* absolute;
};

// ---------------------------------------------------------------------------------------------------------------
// Walks

TEST_F(WalkFixture, NextAndPreviousFragmentStayInTheirArea) {
  // A nullptr in next or prev means that the walk has reached the edge of its area, be it the
  // document or one cell.
  struct Case {
    const char* name;
    TUFragment* from;
    TUFragment* next;
    TUFragment* prev;
  };
  // From the EOP of p0 the next fragment is "ef" in p2, because p1 has nothing to offer, and the
  // way back skips p1 too. The walk passes the table as a single fragment without entering its
  // cells, and a walk begun inside a cell ends at that cell's last EOP.
  const Case cases[] = {
      {"first run of the document", F(p0, 0), F(p0, 1), nullptr},
      {"EOP skips the paragraph without fragments", F(p0, 2), F(p2, 0), F(p0, 1)},
      {"after the empty paragraph, back over it", F(p2, 0), F(p2, 1), F(p0, 2)},
      {"a table block is one fragment", F(p2, 1), F(p2, 2), F(p2, 0)},
      {"last EOP of the document", F(p3, 0), nullptr, F(p2, 2)},
      {"first run of a cell", F(q0, 0), F(q0, 1), nullptr},
      {"cell EOP to the next paragraph of the cell", F(q0, 1), F(q1, 0), F(q0, 0)},
      {"last EOP of a cell never leaves it", F(q1, 0), nullptr, F(q0, 1)},
      {"first run of a nested cell", NestedRun(), F(NestedPara(), 1), nullptr},
      {"last EOP of a nested cell", F(NestedPara(), 1), nullptr, NestedRun()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TUEdit::GetNextFragment(c.from), c.next) << c.name;
    EXPECT_EQ(TUEdit::GetPrevFragment(c.from), c.prev) << c.name;
  }
}

TEST_F(WalkFixture, WalksOfNothingAndOfBlocksOutsideParagraphs) {
  // A null start is allowed and gives nullptr in both directions.
  EXPECT_EQ(TUEdit::GetNextFragment(nullptr), nullptr);
  EXPECT_EQ(TUEdit::GetPrevFragment(nullptr), nullptr);
  // A block held by a TUAbsolute stands in no paragraph, so it has no neighbours.
  EXPECT_EQ(TUEdit::GetNextFragment(absolute->Block.get()), nullptr);
  EXPECT_EQ(TUEdit::GetPrevFragment(absolute->Block.get()), nullptr);
  // A paragraph attached nowhere is an area of its own.
  TUPtr<TUParagraph> loose = TUParagraph::CreateDefault();
  // The run is the last fragment of its paragraph, and with no parent there is no other paragraph
  // in which to go on.
  TUChars* run = b.Run(loose.get(), "z");
  EXPECT_EQ(TUEdit::GetNextFragment(run), nullptr);
}

TEST(EditWalks, SegmentObjectsAreAnAreaThatSkipsBlocks) {
  auto doc = NewDocument();
  KelmBuilder b(doc.get());
  TUPtr<TUSegment> seg = TUSegment::Create(doc.get());
  // Built without an end run, so the step forward from "a" has to leave the paragraph at once and
  // meets the image standing directly in the segment's Objects.
  TUParagraph* a = b.Paragraph(seg.get(), {"a"}, false);
  seg->AddTo(seg->Objects, b.NewMedia<TUImage>("i.png"));
  TUParagraph* c = b.Paragraph(seg.get(), {"c"});
  // The image is an object of the segment itself, not a fragment of a paragraph, so both walks
  // pass over it. A table inside a paragraph, by contrast, is a stop of its own.
  EXPECT_EQ(TUEdit::GetNextFragment(a->Fragments[0]), c->Fragments[0]);
  EXPECT_EQ(TUEdit::GetPrevFragment(c->Fragments[0]), a->Fragments[0]);
}

// ---------------------------------------------------------------------------------------------------------------
// Comparisons

TEST_F(WalkFixture, FollowComparesIndexesFragmentsAndParagraphs) {
  // The expected value answers whether position a stands at or after position b, so equal
  // positions count as following.
  struct Case {
    const char* name;
    TUFragment* a;
    int ia;
    TUFragment* b;
    int ib;
    bool follows;
  };
  // Paragraph order decides first, then fragment order, and the index only within one fragment.
  // Index 5 of "ab" therefore still comes before index 0 of "cd", although "ab" has just two
  // characters.
  const Case cases[] = {
      {"a position with itself", F(p0, 0), 1, F(p0, 0), 1, true},
      {"a later index of one run", F(p0, 0), 2, F(p0, 0), 1, true},
      {"an earlier index of one run", F(p0, 0), 0, F(p0, 0), 1, false},
      {"a later fragment whatever the indexes", F(p0, 1), 0, F(p0, 0), 5, true},
      {"an earlier fragment whatever the indexes", F(p0, 0), 5, F(p0, 1), 0, false},
      {"a later paragraph", F(p2, 0), 0, F(p0, 2), 0, true},
      {"an earlier paragraph", F(p0, 2), 0, F(p2, 0), 0, false},
      {"paragraphs of a cell", F(q1, 0), 0, F(q0, 1), 0, true},
      {"nil", nullptr, 0, F(p0, 0), 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TUEdit::Follow(c.a, c.ia, c.b, c.ib), c.follows) << c.name;
}

TEST_F(WalkFixture, EqualPositionsIgnoreTheirDocuments) {
  // Both positions point to the same fragment of doc and differ only in the document they name, so
  // equality must rest on fragment, index and kind alone.
  auto other = NewDocument();
  auto a = TUEdit::CreateTUCursorPos(doc.get(), F(p0, 0), 1, cuCursorPos_Text);
  auto b2 = TUEdit::CreateTUCursorPos(other.get(), F(p0, 0), 1, cuCursorPos_Text);
  EXPECT_TRUE(TUEdit::EqualTUCursorPos(a.get(), b2.get()));
  auto clone = TUEdit::CloneTUCursorPos(a.get());
  // Checked separately, because equality ignores the document and would not reveal a clone that
  // lost it.
  EXPECT_EQ(clone->UDocument, doc.get());
  EXPECT_TRUE(TUEdit::EqualTUCursorPos(clone.get(), F(p0, 0), 1, cuCursorPos_Text));
  // From here each check changes one part of the matching position, first the index, then the
  // kind, then the fragment, so every part is shown to count.
  EXPECT_FALSE(TUEdit::EqualTUCursorPos(clone.get(), F(p0, 0), 2, cuCursorPos_Text));
  EXPECT_FALSE(TUEdit::EqualTUCursorPos(clone.get(), F(p0, 0), 1, cuCursorPos_None));
  EXPECT_FALSE(TUEdit::EqualTUCursorPos(clone.get(), F(p0, 1), 1, cuCursorPos_Text));
  EXPECT_FALSE(TUEdit::EqualTUCursorPos(a.get(), nullptr));
}

TEST_F(WalkFixture, PositionsBelongToARangeOfTheirAreaAndToTables) {
  // Each call creates a new position owned by the returned pointer. Where .get() is used on the
  // result directly, the position lives until the end of that full expression, long enough for the
  // call it is passed to.
  auto at = [&](TUFragment* f, int i) { return TUEdit::CreateTUCursorPos(doc.get(), f, i, cuCursorPos_Text); };
  // The range from (p0 "cd", 1) to (p2 "ef", 0), both ends included.
  struct Case {
    const char* name;
    std::unique_ptr<TUCursorPos> pos;
    bool inRange;
  };
  // The last case guards against comparing bare paragraph numbers: q1 is paragraph 1 of its cell,
  // which would fall between p0 at 0 and p2 at 2, yet it belongs to another area.
  Case cases[] = {
      {"the start", at(F(p0, 1), 1), true},
      {"before the start", at(F(p0, 1), 0), false},
      {"between", at(F(p0, 2), 0), true},
      {"the end", at(F(p2, 0), 0), true},
      {"after the end", at(F(p2, 0), 1), false},
      {"another area, at a paragraph position in between", at(F(q1, 0), 0), false},
  };
  // A case owns its position through a unique_ptr and cannot be copied, hence the loop by
  // reference. The range is passed as both fragments first and then both indexes: 1 for the start,
  // 0 for the end.
  for (Case& c : cases)
    EXPECT_EQ(TUEdit::UCursorPosBelongsToRange(c.pos.get(), F(p0, 1), F(p2, 0), 1, 0), c.inRange) << c.name;
  // The EOP of p0 lies inside the range, as the case "between" shows, so here the kind None alone
  // makes the answer false.
  auto none = TUEdit::CreateTUCursorPos(doc.get(), F(p0, 2), 0, cuCursorPos_None);
  EXPECT_FALSE(TUEdit::UCursorPosBelongsToRange(none.get(), F(p0, 1), F(p2, 0), 1, 0));

  EXPECT_TRUE(TUEdit::UCursorPosBelongsToTable(at(F(q1, 0), 0).get(), table));
  // Belonging reaches through any depth: the run of the nested table is inside both tables, while
  // a position in cell (0,0) is inside the outer one only.
  EXPECT_TRUE(TUEdit::UCursorPosBelongsToTable(at(NestedRun(), 0).get(), table));
  EXPECT_TRUE(TUEdit::UCursorPosBelongsToTable(at(NestedRun(), 0).get(), nested));
  EXPECT_FALSE(TUEdit::UCursorPosBelongsToTable(at(F(q1, 0), 0).get(), nested));
  // A run that shares a paragraph with the table is beside it, not in it.
  EXPECT_FALSE(TUEdit::UCursorPosBelongsToTable(at(F(p2, 0), 0).get(), table));
  EXPECT_FALSE(TUEdit::UCursorPosBelongsToTable(nullptr, table));
}

// ---------------------------------------------------------------------------------------------------------------
// Runs and objects

TEST_F(WalkFixture, EndOfParagraphRunsAndLastIndexes) {
  EXPECT_TRUE(TUEdit::IsEop(F(p0, 2)));
  EXPECT_FALSE(TUEdit::IsEop(F(p0, 0)));
  EXPECT_FALSE(TUEdit::IsEop(F(p2, 1)));
  EXPECT_FALSE(TUEdit::IsEop(nullptr));
  // An end run is exactly one mark, so text that merely begins with it does not qualify. The
  // change is harmless to the checks below, which use other fragments.
  static_cast<TUChars*>(F(p0, 0))->Text = "\r\r";
  EXPECT_FALSE(TUEdit::IsEop(F(p0, 0)));

  // The new end run belongs to the caller and has no parent until it is placed in a paragraph.
  TUPtr<TUChars> eop = TUEdit::CreateDefaultEOP("17", 12.5, "Arial");
  EXPECT_EQ(eop->ID, "17");
  EXPECT_EQ(eop->Size, 12.5);
  EXPECT_EQ(eop->Font, "Arial");
  EXPECT_TRUE(TUEdit::IsEop(eop.get()));
  EXPECT_EQ(eop->Parent, nullptr);
  EXPECT_EQ(eop->Color, CreateTUColor(0, 0, 0));

  // The last index is the length less one, 1 for "cd" and 0 for an end run. A block and a null
  // pointer give 0 as well, so 0 alone does not tell that there is text.
  EXPECT_EQ(TUEdit::UObjectLastIndex(F(p0, 1)), 1);
  EXPECT_EQ(TUEdit::UObjectLastIndex(eop.get()), 0);
  EXPECT_EQ(TUEdit::UObjectLastIndex(F(p2, 1)), 0);
  EXPECT_EQ(TUEdit::UObjectLastIndex(nullptr), 0);
}

TEST_F(WalkFixture, DocumentsAncestorsAndLookups) {
  // This run lies several levels down, in the nested table inside cell (0,1), so finding its
  // document takes a climb through both tables.
  TUChars* deep = NestedRun();
  EXPECT_EQ(TUEdit::GetUDocument(deep), doc.get());
  EXPECT_EQ(TUEdit::GetUDocument(doc.get()), doc.get());
  EXPECT_EQ(TUEdit::GetUDocument(absolute->Block.get()), doc.get());
  TUPtr<TUParagraph> loose = TUParagraph::CreateDefault();
  // The climb ends at a paragraph without a parent, and a chain that does not reach a document
  // gives nullptr.
  EXPECT_EQ(TUEdit::GetUDocument(loose.get()), nullptr);
  EXPECT_EQ(TUEdit::GetUDocument(nullptr), nullptr);

  EXPECT_TRUE(TUEdit::IsChildOf(deep, table));
  EXPECT_TRUE(TUEdit::IsChildOf(deep, doc.get()));
  // Only true ancestors count; an object is not a child of itself.
  EXPECT_FALSE(TUEdit::IsChildOf(deep, deep));
  EXPECT_FALSE(TUEdit::IsChildOf(table, deep));
  EXPECT_FALSE(TUEdit::IsChildOf(nullptr, doc.get()));

  TUObject* found = table;
  EXPECT_TRUE(TUEdit::IsChildOf(deep, table->ID, found));
  EXPECT_EQ(found, table);
  EXPECT_FALSE(TUEdit::IsChildOf(deep, deep->ID, found));  // the object itself does not count
  // A failed search clears the output argument. It still held the table from the call before, so
  // callers cannot rely on an earlier value surviving.
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(TUEdit::IsChildOf(deep, "", found));
  // The identifier does match the document's own, but the document has no ancestors to compare
  // with.
  EXPECT_FALSE(TUEdit::IsChildOf(doc.get(), doc->ID, found));

  EXPECT_EQ(TUEdit::FindUObject(doc.get(), table->ID), table);
  // The type narrows the search and a base class is enough: the nested table is found as TUTable
  // and as TUBlock, but not as TUChars, though the identifier exists.
  EXPECT_EQ(TUEdit::FindUObject<TUTable>(doc.get(), nested->ID), nested);
  EXPECT_EQ(TUEdit::FindUObject<TUBlock>(doc.get(), nested->ID), nested);
  EXPECT_EQ(TUEdit::FindUObject<TUChars>(doc.get(), nested->ID), nullptr);
  EXPECT_EQ(TUEdit::FindUObject(doc.get(), "no such id"), nullptr);
  EXPECT_EQ(TUEdit::FindUObject<TUTable>(nullptr, table->ID), nullptr);
  // This overload takes the class as a value at run time and follows the same rule for base
  // classes; a null class finds nothing.
  EXPECT_EQ(TUEdit::FindUObject(doc.get(), &TUBlock::ClassInfo, nested->ID), nested);
  EXPECT_EQ(TUEdit::FindUObject(doc.get(), &TUParagraph::ClassInfo, nested->ID), nullptr);
  EXPECT_EQ(TUEdit::FindUObject(doc.get(), nullptr, nested->ID), nullptr);
  // Objects with empty identifiers are never found by an empty ID.
  F(p0, 0)->ID.clear();
  EXPECT_EQ(TUEdit::FindUObject(doc.get(), ""), nullptr);
  // The first in pre-order wins when identifiers repeat.
  F(p3, 0)->ID = F(p2, 0)->ID;
  EXPECT_EQ(TUEdit::FindUObject(doc.get(), F(p2, 0)->ID), F(p2, 0));
}

// ---------------------------------------------------------------------------------------------------------------
// Content references

TEST(EditConRef, EverythingInsideAReferencedTableButTheTableItself) {
  auto doc = NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* top = b.Paragraph(doc.get(), {"top"});
  TUTable* plain = b.Table(top, {{"p"}});
  TUParagraph* holder = b.Paragraph(doc.get());
  TUTable* ref = b.Table(holder, {{"r", "s"}});
  // Only this table carries a ConRef. The table named plain has none, so its contents serve as the
  // counterexample below.
  ref->ConRef = "DMC-X|T1";
  TUCell* cell = ref->GetCell(0, 0);
  auto* cellPara = static_cast<TUParagraph*>(cell->Parts[0]);
  TUImage* image = b.Media<TUImage>(cellPara, "in.png");
  TUControl* control = b.Control(cellPara, "Gauge", {{"Max", "10"}}, {"g.dat"});
  TUTable* inner = b.Table(cellPara, {{"i"}});
  TUAbsolute* abs = b.Absolute(ref->GetCell(0, 1), b.NewMedia<TUVideo>("v.avi"));
  // The table in this holder is separated from ref by the holder and the inner table, which has no
  // ConRef of its own. The search must therefore go on past the nearest table.
  TUAbsolute* absTable = b.Absolute(inner->GetCell(0, 0), b.New<TUTable>());

  // A file of a block of a free segment, whose parents end early.
  TUPtr<TUSegment> free = TUSegment::Create();
  // The parents of this image's file end at the segment, with neither a table nor a document
  // above, so the climb has to stop there without a result.
  TUImage* freeImage = free->AddTo(free->Objects, b.NewMedia<TUImage>("f.png"));
  TUPtr<TUFile> looseFile = TUFile::CreateDefault();

  struct Case {
    const char* name;
    const TUObject* obj;
    bool inside;
  };
  // An object is inside when some table above it has a ConRef, which leaves out the table itself
  // and the paragraph holding it. Parameters are the exception: the control's file counts as
  // inside, its parameter does not.
  const Case cases[] = {
      {"the document", doc.get(), false},
      {"a run outside tables", top->Fragments[0], false},
      {"a run of an ordinary table", static_cast<TUParagraph*>(plain->GetCell(0, 0)->Parts[0])->Fragments[0], false},
      {"the referenced table itself", ref, false},
      {"its paragraph", holder, false},
      {"a column", ref->Cols[0], true},
      {"a row", ref->Rows[0], true},
      {"a cell", cell, true},
      {"a cell paragraph", cellPara, true},
      {"a cell run", cellPara->Fragments[0], true},
      {"an image in the cell", image, true},
      {"the image's file", image->File.get(), true},
      {"a control's file", control->Files[0], true},
      {"a control parameter stays editable", control->Params[0], false},
      {"a nested table", inner, true},
      {"a nested table's cell", inner->GetCell(0, 0), true},
      {"an absolute", abs, true},
      {"the absolute's block", abs->Block.get(), true},
      {"the absolute block's file", static_cast<TUVideo*>(abs->Block.get())->File.get(), true},
      {"a table held by an absolute deeper down", absTable->Block.get(), true},
      {"a file of a free segment's block", freeImage->File.get(), false},
      {"a file attached nowhere", looseFile.get(), false},
      {"the free segment", free.get(), false},
      {"nothing", nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TUEdit::IsConRefChild(c.obj), c.inside) << c.name;
}

// ---------------------------------------------------------------------------------------------------------------
// Diagnostic texts

TEST_F(WalkFixture, DumpTextsOfSelectionsPositionsAndScrollBars) {
  // The texts quote identifiers, so these are fixed before any text is made.
  F(p0, 0)->ID = "5";
  F(p2, 0)->ID = "9";
  table->GetCell(0, 0)->ID = "21";
  table->GetCell(1, 1)->ID = "24";

  TUSelection none;
  TUSelection range;
  range.Kind = cuSelection_Range;
  range.StartFragment = F(p0, 0);
  range.StartIndex = 1;
  range.EndFragment = F(p2, 0);
  range.EndIndex = 0;
  TUSelection cells;
  cells.Kind = cuSelection_Cells;
  cells.UpperLeftCell = table->GetCell(0, 0);
  cells.LowerRightCell = table->GetCell(1, 1);
  TUSelection block;
  // This kind is printed as its number, 2, and the block itself does not appear in the text.
  block.Kind = cuSelection_Block;
  block.Block = table;
  TUSelection broken;  // a range whose ends are missing
  broken.Kind = cuSelection_Range;

  // Index 3 lies beyond the two characters of "ef"; the text shows the stored value as it is,
  // without limiting it.
  auto caret = TUEdit::CreateTUCursorPos(doc.get(), F(p2, 0), 3, cuCursorPos_Text);
  auto noCaret = TUEdit::CreateTUCursorPos(doc.get(), nullptr, 0, cuCursorPos_None);
  // The six numbers all differ, so two fields printed in each other's place would change the text.
  TUScrollBarValues vert;
  vert.Kind = cuScrollBar_Vert;
  vert.Enabled = false;
  vert.Min = -2;
  vert.Max = 480;
  vert.Position = 17;
  vert.PageSize = 120;
  vert.SmallChange = 8;
  vert.LargeChange = 96;
  // Left untouched, so its expected text also pins the defaults: horizontal, enabled, a range from
  // 0 to 100 and steps of 1.
  TUScrollBarValues horz;
  TUHighlight highlight;
  TUEdit edit;

  struct Case {
    std::string text, expected;
  };
  // The texts are made while this table is initialized, so everything they describe must be set up
  // above it. Objects without a format of their own give their class name in angle brackets, and
  // the casts of nullptr select the overloads for selections and for objects.
  const Case cases[] = {
      {TUEdit::DumpToString(&none), "<USelection  Kind = None >"},
      {TUEdit::DumpToString(&range),
       "<USelection  Kind = Range  StartFragment.ID = 5  EndFragment.ID = 9  StartIndex = 1  EndIndex = 0 >"},
      {TUEdit::DumpToString(&cells), "<USelection  Kind = Cells  UpperLeftCell.ID = 21  LowerRightCell.ID = 24 >"},
      {TUEdit::DumpToString(&block), "<USelection  Kind = 2 >"},
      {TUEdit::DumpToString(&broken),
       "<USelection  Kind = Range  StartFragment.ID = nil  EndFragment.ID = nil  StartIndex = 0  EndIndex = 0 >"},
      {TUEdit::DumpToString(caret.get()), "<UCursorPos  Kind = Text  Fragment.ID = 9  Index = 3 >"},
      {TUEdit::DumpToString(noCaret.get()), "<UCursorPos  Kind = None >"},
      {TUEdit::DumpToString(&vert),
       "<ScrollBar  Kind = sbVert  Enabled = 0  Min = -2  Max = 480  Position = 17  PageSize = 120  SmallChange = 8  "
       "LargeChange = 96 >"},
      {TUEdit::DumpToString(&horz),
       "<ScrollBar  Kind = sbHorz  Enabled = 1  Min = 0  Max = 100  Position = 0  PageSize = 0  SmallChange = 1  "
       "LargeChange = 1 >"},
      {TUEdit::DumpToString(p0), "<TUParagraph>"},
      {TUEdit::DumpToString(table->GetCell(0, 0)), "<TUCell>"},
      {TUEdit::DumpToString(&highlight), "<TUHighlight>"},
      {TUEdit::DumpToString(&edit), "<TUEdit>"},
      {TUEdit::DumpToString(nullptr), "<nil>"},
      {TUEdit::DumpToString(static_cast<TUSelection*>(nullptr)), "<nil>"},
      {TUEdit::DumpToString(static_cast<TUObject*>(nullptr)), "<nil>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace

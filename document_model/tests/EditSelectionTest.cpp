// Selection operations and typing: typing, Delete and Backspace, clearing, copying and pasting ranges, blocks and
// cells, identifiers on paste, the three run splits and field flags, joining, trimming.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditCaseSupport.h"
#include "KelmBuilders.h"
#include "Kelm_SDK_Edit.h"

using namespace kelm_test;

namespace {

// A document of a case with an editor on it.
struct Fixture {
  // Declared first because the builder's initializer reads it: members are initialized in
  // declaration order. Destruction runs in reverse, so the editor and the builder are gone before
  // the document they point to.
  TUPtr<TUDocument> doc = NewDocument();
  KelmBuilder b{doc.get()};
  TUEdit edit;
  explicit Fixture(const Doc& content) {
    // CopySelection puts this path into the ID of the segments it makes, and the copying tests
    // compare against it. The identifier tests also depend on a segment being recognised as coming
    // from this document.
    doc->DocumentPath = "C:\\doc.sgm";
    edit.UDocument = doc.get();
    BuildParas(b, doc.get(), content);
  }
  // Returned by reference, so a picture taken after an edit shows the current paragraphs rather
  // than a snapshot.
  const TUListBase& area() const { return doc->Parts; }
};

// Expected strings draw the fragments of a paragraph separated by |, the end run as ^, a block as
// #, the caret as @ and paragraphs separated by /. A prefix {b} marks a bold run and {f3} a field
// run with flags 3. So "{b}ab|x|{b}@cd|^" is a bold run split by a plain x, with the caret at the
// start of the tail.
TEST(EditTyping, Cases) {
  struct Case {
    const char* name;
    Doc content;
    // Paragraph, fragment and offset, all counted from 0. In "abcd" the position {0, 0, 2} lies
    // between b and c; the end run counts as a fragment, so in an empty paragraph {0, 0, 0} is the
    // end run itself.
    At caret;
    std::string keys;
    bool bold;
    std::string expected;
  };
  const Case cases[] = {
      {"into an empty paragraph", {{}}, {0, 0, 0}, "a", false, "a|@^"},
      {"a second character joins the new run", {{}}, {0, 0, 0}, "ab", false, "ab|@^"},
      {"at index 0 after a similar run", {{T("ab"), B("cd")}}, {0, 1, 0}, "x", false, "abx|{b}@cd|^"},
      {"after a field run a new run is made", {{Field("12", 3), B("cd")}}, {0, 1, 0}, "x", false, "{f3}12|x|{b}@cd|^"},
      {"inside a similar run", {{T("abcd")}}, {0, 0, 2}, "xy", false, "abxy@cd|^"},
      {"inside an unlike run: split, the new run between", {{B("abcd")}}, {0, 0, 2}, "x", false, "{b}ab|x|{b}@cd|^"},
      {"bold typed at the start of a plain run", {{T("abcd")}}, {0, 0, 0}, "x", true, "{b}x|@abcd|^"},
      {"before a block", {{B("ab"), Blk()}}, {0, 1, 0}, "x", false, "{b}ab|x|@#|^"},
      // The typing split copies the whole run: both pieces keep the field data and its flags.
      {"inside a field run", {{Field("1234", 3)}}, {0, 0, 2}, "x", false, "{f3}12|x|{f3}@34|^"},
  };
  for (const Case& c : cases) {
    Fixture f(c.content);
    auto caret = CaretAt(f.doc.get(), f.area(), c.caret);
    // The same caret is passed for every key, so each call must leave it behind the character just
    // typed: "xy" at offset 2 of "abcd" goes through "abx@cd" to "abxy@cd". The fixed attributes
    // have to match those of a plain T run, or the cases that expect a join would produce a
    // separate run.
    for (char ch : c.keys)
      f.edit.InsertSymbol(caret.get(), ch, "", cuVAlign_Base, "", "Arial", 16, TUColor{}, c.bold, false, false);
    EXPECT_EQ(Picture(f.area(), caret.get()), c.expected) << c.name;
    // Splitting a run or making a new one adds an object to the document, and it must not share an
    // identifier with the run it was copied from.
    EXPECT_TRUE(DuplicateIDs(f.doc.get()).empty()) << c.name;
  }
}

TEST(EditTyping, NewRunsCarryExactlyTheTypedAttributes) {
  Fixture f({{Field("12", 3)}});
  // Fragment 1 is the end run behind the field run, so the typed run takes index 1 and pushes the
  // end run to index 2.
  auto caret = CaretAt(f.doc.get(), f.area(), {0, 1, 0});
  f.edit.InsertSymbol(caret.get(), 'x', "Emph", cuVAlign_Super, "L1", "Courier New", 12, CreateTUColor(1, 2, 3), false,
                      true, true);
  auto* run = dynamic_cast<TUChars*>(ParaAt(f.area(), 0)->Fragments[1]);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->Text, "x");
  // The two empty strings and the zero after "Emph", and the last empty string, have no
  // counterpart in the InsertSymbol call. They must come out empty even though the run before the
  // caret is a field run.
  EXPECT_TRUE(TUEdit::IsSimilar(run, "Emph", "", "", 0, cuVAlign_Super, "L1", "Courier New", 12, CreateTUColor(1, 2, 3),
                                false, true, true, ""));
  EXPECT_FALSE(run->ID.empty());
  EXPECT_NE(run->ID, "0");
}

// When two paragraphs merge, the end run between them disappears and the runs that now meet are
// joined if they are similar. For "ab" and "cd" the caret then sits at offset 2 of "abcd"; if "cd"
// is bold it stays a run of its own with the caret at its start. The same join happens when a
// fragment between two similar runs is deleted.
TEST(EditDeleting, Cases) {
  struct Case {
    const char* name;
    Doc content;
    At caret;
    // True is Delete, which takes what follows the caret; false is Backspace, which takes what
    // precedes it.
    bool forward;
    std::string expected;
  };
  const Case cases[] = {
      {"Backspace at the start of the area", {{T("ab")}, {T("cd")}}, {0, 0, 0}, false, "@ab|^ / cd|^"},
      {"Delete at the last paragraph end", {{T("ab")}, {T("cd")}}, {1, 1, 0}, true, "ab|^ / cd|@^"},
      {"Backspace at a paragraph start joins similar runs", {{T("ab")}, {T("cd")}}, {1, 0, 0}, false, "ab@cd|^"},
      {"Backspace at a paragraph start keeps unlike runs", {{T("ab")}, {B("cd")}}, {1, 0, 0}, false, "ab|{b}@cd|^"},
      {"Delete at a paragraph end merges the next one", {{T("ab")}, {T("cd")}}, {0, 1, 0}, true, "ab@cd|^"},
      {"Backspace into an empty paragraph removes it", {{T("ab")}, {}, {T("cd")}}, {2, 0, 0}, false, "ab|^ / @cd|^"},
      {"Delete an empty paragraph", {{}, {T("cd")}}, {0, 0, 0}, true, "@cd|^"},
      {"Delete a one-character run between similar runs", {{T("ab"), B("x"), T("cd")}}, {0, 1, 0}, true, "ab@cd|^"},
      {"Backspace the last character of a run", {{T("ab"), B("cd")}}, {0, 1, 0}, false, "a|{b}@cd|^"},
      {"Delete inside a run", {{T("abc")}}, {0, 0, 1}, true, "a@c|^"},
      {"Delete the last character of a run", {{T("ab"), B("cd")}}, {0, 0, 1}, true, "a|{b}@cd|^"},
      {"Backspace a block", {{T("ab"), Blk(), T("cd")}}, {0, 2, 0}, false, "ab@cd|^"},
      {"Delete a block", {{B("ab"), Blk(), T("cd")}}, {0, 1, 0}, true, "{b}ab|@cd|^"},
  };
  for (const Case& c : cases) {
    Fixture f(c.content);
    auto caret = CaretAt(f.doc.get(), f.area(), c.caret);
    f.edit.DeleteSymbol(caret.get(), c.forward);
    EXPECT_EQ(Picture(f.area(), caret.get()), c.expected) << c.name;
  }
}

// A carriage-return run that is not its paragraph's last fragment is an ordinary one-character run: Delete,
// Backspace and clearing take it away and never merge the paragraph into itself.
TEST(EditDeleting, CarriageReturnRunsInsideAParagraph) {
  enum { kDelete, kBackspace, kClear };
  struct Case {
    const char* name;
    int op;
    At at;
    std::string expected;
  };
  const Case cases[] = {
      {"Delete before it", kDelete, {0, 1, 0}, "a@b|^ / c|^"},
      {"Backspace after it", kBackspace, {0, 2, 0}, "a@b|^ / c|^"},
      {"clearing it alone", kClear, {0, 1, 0}, "a@b|^ / c|^"},
      {"Delete at the paragraph's own end still merges", kDelete, {0, 3, 0}, "a|{b}^|b@c|^"},
  };
  for (const Case& c : cases) {
    // The second paragraph is there to expose a wrong merge: it must stay separate in the first
    // three cases and is pulled in only when the real end run is deleted.
    Fixture f({{T("a"), T("b")}, {T("c")}});
    TUParagraph* p = ParaAt(f.area(), 0);
    // Bold makes the inner carriage return unlike its plain neighbours and lets the picture tell
    // it apart: {b}^ is the inner one, ^ the paragraph's own end.
    RunStyle bold;
    bold.Bold = true;
    f.b.Run(p, kEndOfParagraph, bold, 1);  // a | {b}CR | b | CR
    auto caret = CaretAt(f.doc.get(), f.area(), c.at);
    if (c.op == kClear) {
      // The end of a range is inclusive, so using one position for both ends selects exactly the
      // one character there.
      TUSelection s = RangeOf(f.doc.get(), f.area(), c.at, c.at);
      f.edit.ClearSelection(&s, caret.get());
    } else {
      f.edit.DeleteSymbol(caret.get(), c.op == kDelete);
    }
    EXPECT_EQ(Picture(f.area(), caret.get()), c.expected) << c.name;
  }
}

TEST(EditDeleting, AreaEdgesOfACell) {
  Fixture f({{T("x")}});
  TUTable* t = f.b.Table(ParaAt(f.area(), 0), {{"ab"}});
  TUCell* cell = t->GetCell(0, 0);
  // The caret path is relative to the list passed in, here the cell's own paragraphs: paragraph 0,
  // fragment 1 is the cell's end run.
  auto caret = CaretAt(f.doc.get(), cell->Parts, {0, 1, 0});
  f.edit.DeleteSymbol(caret.get(), true);
  EXPECT_EQ(Picture(cell->Parts, caret.get()), "ab|@^") << "the last end run of a cell stays";
  caret = CaretAt(f.doc.get(), cell->Parts, {0, 0, 0});
  f.edit.DeleteSymbol(caret.get(), false);
  EXPECT_EQ(Picture(cell->Parts, caret.get()), "@ab|^") << "Backspace never leaves the cell";
  // The outer paragraph must be as it was: neither key at the edge of the cell may reach the table
  // or the text around it.
  EXPECT_EQ(Picture(f.area()), "x|#|^");
  // A caret without a position and a null caret must both be accepted; these calls just have to
  // return.
  TUCursorPos none;
  f.edit.DeleteSymbol(&none, true);
  f.edit.DeleteSymbol(nullptr, false);
}

// Ranges include their end position: {0, 0, 1} to {0, 0, 3} in "abcdef" removes b, c and d and
// leaves "a@ef". A range ending on an end run therefore takes that end too and pulls up the next
// paragraph, except at the last end of the area, which is kept so that a paragraph remains.
TEST(EditClearing, Ranges) {
  struct Case {
    const char* name;
    Doc content;
    At start, end;
    std::string expected;
  };
  // Similar runs are not joined in every case. If the range begins in a run and ends with a
  // paragraph end, "a" and "ghi" stay two runs, while clearing the paragraph end alone turns "ab"
  // and "cd" into one.
  const Case cases[] = {
      {"across three paragraphs, similar ends join",
       {{T("abc")}, {T("def")}, {T("ghi")}},
       {0, 0, 1},
       {2, 0, 1},
       "a@i|^"},
      {"across three paragraphs, unlike ends stay apart",
       {{T("abc")}, {T("def")}, {B("ghi")}},
       {0, 0, 1},
       {2, 0, 1},
       "a|{b}@i|^"},
      {"ending with a paragraph end: the next paragraph is merged, unjoined",
       {{T("abc")}, {T("def")}, {T("ghi")}},
       {0, 0, 1},
       {1, 1, 0},
       "a|@ghi|^"},
      {"ending at the last paragraph end keeps it", {{T("abc")}, {T("def")}}, {0, 0, 1}, {1, 1, 0}, "a|@^"},
      {"exactly the last paragraph end: nothing", {{T("abc")}, {T("def")}}, {1, 1, 0}, {1, 1, 0}, "abc|^ / def|@^"},
      {"inside one run", {{T("abcdef")}}, {0, 0, 1}, {0, 0, 3}, "a@ef|^"},
      {"a whole run; its neighbours join", {{T("ab"), B("cd"), T("ef")}}, {0, 1, 0}, {0, 1, 1}, "ab@ef|^"},
      {"a paragraph end alone", {{T("ab")}, {T("cd")}}, {0, 1, 0}, {0, 1, 0}, "ab@cd|^"},
      {"a block alone", {{T("ab"), Blk(), T("cd")}}, {0, 1, 0}, {0, 1, 0}, "ab@cd|^"},
      {"from a run's middle over a block to the end of a run",
       {{T("ab"), Blk(), T("cd"), B("ef")}},
       {0, 0, 1},
       {0, 2, 1},
       "a|{b}@ef|^"},
      {"whole first paragraph up to its end", {{T("ab")}, {T("cd")}}, {0, 0, 0}, {0, 1, 0}, "@cd|^"},
      {"up to the end of a last, empty paragraph", {{T("ab")}, {}}, {0, 0, 0}, {1, 0, 0}, "@^"},
      {"a table inside the range goes", {{T("ab"), Tbl("x"), T("cd")}}, {0, 0, 1}, {0, 2, 0}, "a@d|^"},
      {"from a paragraph end into a run", {{T("ab")}, {T("cd")}}, {0, 1, 0}, {1, 0, 0}, "ab@d|^"},
  };
  for (const Case& c : cases) {
    Fixture f(c.content);
    TUSelection s = RangeOf(f.doc.get(), f.area(), c.start, c.end);
    // Starts without a position, so the text position checked below can only have come from
    // ClearSelection.
    TUCursorPos caret;
    f.edit.ClearSelection(&s, &caret);
    EXPECT_EQ(Picture(f.area(), &caret), c.expected) << c.name;
    EXPECT_EQ(caret.Kind, cuCursorPos_Text) << c.name;
  }
}

TEST(EditClearing, ReversedRangeAndNilsChangeNothing) {
  Fixture f({{T("abc")}, {T("def")}});
  // The start lies in the second paragraph and the end in the first. Such a range is ignored, not
  // swapped into order.
  TUSelection s = RangeOf(f.doc.get(), f.area(), {1, 0, 1}, {0, 0, 1});
  f.edit.ClearSelection(&s, nullptr);
  f.edit.ClearSelection(nullptr, nullptr);
  TUSelection none;
  f.edit.ClearSelection(&none, nullptr);
  EXPECT_EQ(Picture(f.area()), "abc|^ / def|^");
}

TEST(EditClearing, RangeEndingAtTheLastEndOfACell) {
  Fixture f({{T("x")}});
  TUTable* t = f.b.Table(ParaAt(f.area(), 0), {{"ab"}});
  TUCell* cell = t->GetCell(0, 0);
  // The range covers "ab" and the cell's only end run. That end run is kept, so the cell is left
  // with one empty paragraph for the caret.
  TUSelection s = RangeOf(f.doc.get(), cell->Parts, {0, 0, 0}, {0, 1, 0});
  TUCursorPos caret;
  f.edit.ClearSelection(&s, &caret);
  EXPECT_EQ(Picture(cell->Parts, &caret), "@^");
}

TEST(EditClearing, BlocksAndCells) {
  Fixture f({{T("ab"), T("cd")}});
  TUParagraph* p = ParaAt(f.area(), 0);
  TUTable* t = f.b.Table(p, {{"a", "b"}, {"c", "d"}}, 1);  // between the two runs
  TUCell* inner = t->GetCell(1, 1);
  // Gives the cell an absolute object besides its text, so that clearing the cell is seen to empty
  // both lists.
  f.b.Absolute(inner, f.b.NewMedia<TUImage>("abs.png"));
  auto caret = CaretAt(f.doc.get(), inner->Parts, {0, 0, 0});

  // The cells of the right column lose their content; the caret is gone.
  TUSelection cells;
  cells.UDocument = f.doc.get();
  cells.Kind = cuSelection_Cells;
  // The two corners (0, 1) and (1, 1) span the right column of the 2 by 2 table; the caret above
  // stands in its lower cell.
  cells.UpperLeftCell = t->GetCell(0, 1);
  cells.LowerRightCell = inner;
  f.edit.ClearSelection(&cells, caret.get());
  EXPECT_EQ(caret->Kind, cuCursorPos_None);
  // Clearing cells removes even the last paragraph, whereas clearing a text range inside a cell
  // leaves an empty one. With no paragraph left there is no place for the caret, hence its kind
  // None.
  EXPECT_TRUE(inner->Parts.empty());
  EXPECT_TRUE(inner->Absolutes.empty());
  EXPECT_EQ(t->Rows[0]->Cells.Count(), 2) << "cells stay";
  EXPECT_EQ(Picture(t->GetCell(1, 0)->Parts), "c|^");

  // A block selection of the table: the caret inside it goes; the runs around it join.
  caret = CaretAt(f.doc.get(), t->GetCell(0, 0)->Parts, {0, 0, 0});
  TUSelection block;
  block.UDocument = f.doc.get();
  block.Kind = cuSelection_Block;
  block.Block = t;
  f.edit.ClearSelection(&block, caret.get());
  EXPECT_EQ(caret->Kind, cuCursorPos_None);
  // The table stood between "ab" and "cd"; once it is gone the two plain runs meet and become one.
  EXPECT_EQ(Picture(f.area()), "abcd|^");

  // A block held by a TUAbsolute goes with its holder.
  TUTable* t2 = f.b.Table(p, 1, 1);
  TUAbsolute* abs = f.b.Absolute(t2->GetCell(0, 0), f.b.NewMedia<TUImage>("x.png"));
  // The selection names the inner block, not its holder, so ClearSelection has to find the holder
  // itself. Neither pointer may be used after the call.
  block.Block = abs->Block.get();
  f.edit.ClearSelection(&block, nullptr);
  EXPECT_TRUE(t2->GetCell(0, 0)->Absolutes.empty());

  // A caret at the selected block moves behind it.
  caret = CaretAt(f.doc.get(), f.area(), {0, 1, 0});
  block.Block = t2;
  f.edit.ClearSelection(&block, caret.get());
  EXPECT_EQ(Picture(f.area(), caret.get()), "abcd|@^");
}

// The end position is included here as well: offsets 1 to 3 of "abcdef" give "bcd". The last
// copied paragraph has an end run only if the range reaches it, and that later decides whether a
// paste splits the paragraph at the caret.
TEST(EditCopying, Ranges) {
  struct Case {
    const char* name;
    Doc content;
    At start, end;
    std::string expected;
  };
  const Case cases[] = {
      {"inside one run: one run, no paragraph end", {{T("abcdef")}}, {0, 0, 1}, {0, 0, 3}, "bcd"},
      {"across paragraphs", {{T("abc"), B("x")}, {T("def")}}, {0, 0, 1}, {1, 0, 1}, "bc|{b}x|^ / de"},
      {"ending with a paragraph end", {{T("abc")}, {T("def")}}, {0, 0, 1}, {1, 1, 0}, "bc|^ / def|^"},
      {"a block", {{T("a"), Blk()}}, {0, 1, 0}, {0, 1, 0}, "#"},
  };
  for (const Case& c : cases) {
    Fixture f(c.content);
    const std::string before = Picture(f.area());
    TUSelection s = RangeOf(f.doc.get(), f.area(), c.start, c.end);
    TUPtr<TUSegment> seg = f.edit.CopySelection(&s);
    ASSERT_TRUE(seg) << c.name;
    EXPECT_EQ(Picture(seg->Objects), c.expected) << c.name;
    EXPECT_EQ(Picture(f.area()), before) << c.name << ": the document does not change";
    // The segment remembers which document it came from; pasting uses this to decide whether
    // identifiers may be kept.
    EXPECT_EQ(seg->ID, "C:\\doc.sgm") << c.name;
    EXPECT_EQ(seg->Parent, f.doc.get()) << c.name;
  }
}

TEST(EditCopying, NoneReversedBlockAndCells) {
  Fixture f({{T("ab")}, {T("cd")}});
  TUSelection none;
  EXPECT_FALSE(f.edit.CopySelection(&none));
  // As with clearing, a range whose end precedes its start is not turned round; the result is
  // null, just as for an empty selection.
  TUSelection reversed = RangeOf(f.doc.get(), f.area(), {1, 0, 0}, {0, 0, 0});
  EXPECT_FALSE(f.edit.CopySelection(&reversed));

  TUTable* t = f.b.Table(ParaAt(f.area(), 0), {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
  Span(t, 1, 1, 1, 2);  // "e" covers two columns
  // No document is set on this selection: copying cells works from the two corner cells alone.
  TUSelection cells;
  cells.Kind = cuSelection_Cells;
  cells.UpperLeftCell = t->GetCell(0, 1);
  // The corners name rows 0 to 1 of column 1 only. Because "e" reaches into column 2, the copied
  // rectangle grows to two columns, so that no spanned cell is cut in half.
  cells.LowerRightCell = t->GetCell(1, 1);
  TUPtr<TUSegment> seg = f.edit.CopySelection(&cells);
  ASSERT_TRUE(seg);
  ASSERT_EQ(seg->Objects.Count(), 1);
  auto* copy = dynamic_cast<TUTable*>(seg->Objects.First());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->Rows.Count(), 2);
  ASSERT_EQ(copy->Cols.Count(), 2) << "the span widens the rectangle";
  EXPECT_EQ(ParagraphText(static_cast<TUParagraph*>(copy->GetCell(0, 0)->Parts[0])), "b");
  EXPECT_EQ(ParagraphText(static_cast<TUParagraph*>(copy->GetCell(1, 0)->Parts[0])), "e");
  EXPECT_EQ(t->Rows.Count(), 3) << "the source table is untouched";

  TUSelection block;
  block.Kind = cuSelection_Block;
  block.Block = t;
  seg = f.edit.CopySelection(&block);
  ASSERT_TRUE(seg);
  EXPECT_EQ(dynamic_cast<TUTable*>(seg->Objects.First())->Rows.Count(), 3);
}

// A paste splits the run at the caret, inserts the content and joins similar neighbours: "xy" at
// offset 2 of "abcd" ends as the single run "abxycd". If the segment's last paragraph has its end
// run, the tail "cd" moves to a new paragraph; without it, the tail follows the last pasted text.
// Pasting with an end run at a paragraph end therefore leaves an empty paragraph holding the
// caret.
TEST(EditPasting, Cases) {
  struct Case {
    const char* name;
    Doc content;
    At caret;
    Doc segment;
    bool segmentEnds;  // the segment's last paragraph has its end run
    std::string expected;
  };
  const Case cases[] = {
      {"one run into a similar run joins", {{T("abcd")}}, {0, 0, 2}, {{T("xy")}}, false, "abxy@cd|^"},
      {"with a final end run the paragraph splits", {{T("abcd")}}, {0, 0, 2}, {{T("xy")}}, true, "abxy|^ / @cd|^"},
      {"two paragraphs, the last without end", {{T("abcd")}}, {0, 0, 2}, {{T("x")}, {T("y")}}, false, "abx|^ / y@cd|^"},
      {"unlike content stays in its own run", {{T("abcd")}}, {0, 0, 2}, {{B("xy")}}, false, "ab|{b}xy|@cd|^"},
      {"at a paragraph end", {{T("ab")}}, {0, 1, 0}, {{T("x")}, {B("y")}}, true, "abx|^ / {b}y|^ / @^"},
      // The paste split gives the tail the run's look but none of its field data.
      {"inside a field run", {{Field("abcd", 3)}}, {0, 0, 2}, {{B("x")}}, false, "{f3}ab|{b}x|@cd|^"},
  };
  for (const Case& c : cases) {
    Fixture f(c.content);
    auto caret = CaretAt(f.doc.get(), f.area(), c.caret);
    // Created without a document, so this segment counts as foreign and its objects are numbered
    // anew when pasted.
    TUPtr<TUSegment> seg = TUSegment::Create(nullptr);
    BuildParas(KelmBuilder(), seg.get(), c.segment, c.segmentEnds);
    f.edit.PasteSelection(caret.get(), seg.get());
    EXPECT_EQ(Picture(f.area(), caret.get()), c.expected) << c.name;
    EXPECT_TRUE(DuplicateIDs(f.doc.get()).empty()) << c.name;
  }
}

TEST(EditPasting, OneBlockAndRefusedSegments) {
  Fixture f({{T("abcd")}});
  auto caret = CaretAt(f.doc.get(), f.area(), {0, 0, 2});
  TUPtr<TUSegment> seg = TUSegment::Create(nullptr);
  seg->AddTo(seg->Objects, KelmBuilder().NewMedia<TUImage>("p.png"));
  std::vector<std::string> announced;
  // Recording the identifier at the moment of the call shows whether the block already has its
  // final number when it is announced; it is compared with the pasted fragment below.
  f.edit.OnInsertUObject = [&](TUEdit* edit, TUObject* obj) {
    EXPECT_EQ(edit, &f.edit);
    announced.push_back(obj->ID);
  };
  f.edit.PasteSelection(caret.get(), seg.get());
  // After a segment that is just one block the caret stands at the block, not behind it as it does
  // after pasted text.
  EXPECT_EQ(Picture(f.area(), caret.get()), "ab|@#|cd|^");
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0], caret->Fragment->ID);
  // Pasting moves the objects out of the segment. A segment can be pasted once; the next call
  // finds it empty and does nothing.
  EXPECT_TRUE(seg->Objects.empty());

  // Nothing for an empty segment, a caret of kind None, or a segment of a row.
  const std::string before = Picture(f.area());
  f.edit.PasteSelection(caret.get(), seg.get());
  TUCursorPos none;
  seg->AddTo(seg->Objects, TURow::CreateDefault());
  f.edit.PasteSelection(caret.get(), seg.get());
  f.edit.PasteSelection(&none, seg.get());
  f.edit.PasteSelection(nullptr, seg.get());
  EXPECT_EQ(Picture(f.area()), before);

  // A caret inside the segment itself.
  TUPtr<TUSegment> self = TUSegment::Create(nullptr);
  BuildParas(KelmBuilder(), self.get(), {{T("ab")}});
  // The target paragraph belongs to the very list the paste would empty, so the call has to leave
  // both the segment and the caret as they are.
  auto inside = CaretAt(f.doc.get(), self->Objects, {0, 0, 1});
  f.edit.PasteSelection(inside.get(), self.get());
  EXPECT_EQ(Picture(self->Objects, inside.get()), "a@b|^");
}

// Identifiers: kept only when the segment comes from this document and nothing in it carries them.
TEST(EditPasting, Identifiers) {
  Fixture f({{T("abc"), Blk()}, {T("def")}});
  const TUListBase& area = f.area();
  // Collects the identifiers of everything below the segment, nested objects included: the image's
  // file is later looked up in this list.
  auto ids = [](TUSegment* seg) {
    std::vector<std::string> v;
    for (TUObject* o : seg->Children()) v.push_back(o->ID);
    return v;
  };

  // Copy, then paste into the same document: everything is renumbered, no duplicate.
  TUSelection s = RangeOf(f.doc.get(), area, {0, 0, 0}, {0, 2, 0});
  TUPtr<TUSegment> copy = f.edit.CopySelection(&s);
  // Taken before the paste, which empties the segment.
  const std::vector<std::string> copied = ids(copy.get());
  std::vector<std::string> announcedFileIDs;
  // The ASSERT leaves just this handler when it fails, not the test, so the number of recorded
  // calls is checked separately afterwards.
  f.edit.OnInsertUObject = [&](TUEdit*, TUObject* obj) {
    auto* image = dynamic_cast<TUImage*>(obj);
    ASSERT_NE(image, nullptr);
    announcedFileIDs.push_back(image->File->ID);  // still the old one: the block is announced first
  };
  auto caret = CaretAt(f.doc.get(), area, {1, 0, 0});
  f.edit.PasteSelection(caret.get(), copy.get());
  EXPECT_TRUE(DuplicateIDs(f.doc.get()).empty());
  ASSERT_EQ(announcedFileIDs.size(), 1u);
  EXPECT_NE(std::find(copied.begin(), copied.end(), announcedFileIDs[0]), copied.end());

  // Cut, then paste into the same document: the identifiers stay.
  f.edit.OnInsertUObject = nullptr;
  // Ends at the block, not at the end run, so the cut leaves an empty first paragraph to paste
  // back into.
  TUSelection s2 = RangeOf(f.doc.get(), area, {0, 0, 0}, {0, 1, 0});
  caret = std::make_unique<TUCursorPos>();
  // Read before the cut, because afterwards these positions no longer exist. The second paragraph
  // holds a look-alike copy with other identifiers, so the lookups below must lead back to the
  // first.
  const std::string runID = FragAt(area, {0, 0, 0})->ID;
  const std::string imageID = FragAt(area, {0, 1, 0})->ID;
  TUPtr<TUSegment> cut = f.edit.CutSelection(&s2, caret.get());
  EXPECT_EQ(Picture(area, caret.get()), "@^ / abc|#|^ / def|^");
  f.edit.PasteSelection(caret.get(), cut.get());
  EXPECT_EQ(Picture(area, caret.get()), "abc|#|@^ / abc|#|^ / def|^");
  auto* run = TUEdit::FindUObject<TUChars>(f.doc.get(), runID);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->Text, "abc");
  EXPECT_EQ(run->Parent, area.ObjectAt(0)) << "the pasted run kept its identifier";
  EXPECT_EQ(TUEdit::FindUObject<TUImage>(f.doc.get(), imageID), FragAt(area, {0, 1, 0}));
  EXPECT_TRUE(DuplicateIDs(f.doc.get()).empty());

  // A segment of this document's path whose identifiers the counter has not handed out yet (the document was
  // opened again) is renumbered.
  TUPtr<TUSegment> stale = TUSegment::Create(f.doc.get());
  KelmBuilder(nullptr).Paragraph(stale.get(), {"st"}, false);
  // The document's own ID holds the number counter as text. With a counter of 40 the runs get 45:
  // free now, but a later object would be given the same number if the paste kept it.
  const long long counter = std::stoll(f.doc->ID);
  for (TUObject* o : stale->Children()) o->ID = std::to_string(counter + 5);
  stale->Objects.First()->ID = "named";
  f.edit.PasteSelection(caret.get(), stale.get());
  EXPECT_EQ(TUEdit::FindUObject(f.doc.get(), std::to_string(counter + 5)), nullptr);
  EXPECT_TRUE(DuplicateIDs(f.doc.get()).empty());

  // Two pasted objects bringing one free identifier: the first keeps it, the second is numbered anew.
  TUPtr<TUSegment> twins = TUSegment::Create(f.doc.get());
  RunStyle bold;  // not joined with the run the paste meets
  bold.Bold = true;
  TUParagraph* twinPara = KelmBuilder(nullptr).Paragraph(twins.get(), {}, false);
  KelmBuilder(nullptr).Run(twinPara, "t1", bold);
  KelmBuilder(nullptr).Run(twinPara, "t2", bold);
  // Without this the identifier would still be in use and neither twin could keep it.
  FreeUObject(FragAt(area, {0, 0, 0}));  // frees the identifier of the run "abc"
  for (TUFragment* run : static_cast<TUParagraph*>(twins->Objects.First())->Fragments) run->ID = runID;
  f.edit.PasteSelection(caret.get(), twins.get());
  EXPECT_NE(TUEdit::FindUObject(f.doc.get(), runID), nullptr);
  EXPECT_TRUE(DuplicateIDs(f.doc.get()).empty());

  // A segment from elsewhere is renumbered even where its identifiers are free.
  TUPtr<TUSegment> foreign = TUSegment::Create(nullptr);
  foreign->ID = "C:\\other.sgm";
  KelmBuilder(nullptr).Paragraph(foreign.get(), {"zz"}, false);
  // These numbers are not in the document, so it is the segment's origin alone that makes the
  // paste replace them.
  for (TUObject* o : foreign->Children()) o->ID = "9999";
  foreign->Objects.First()->ID = "9998";
  f.edit.PasteSelection(caret.get(), foreign.get());
  EXPECT_EQ(TUEdit::FindUObject(f.doc.get(), "9999"), nullptr);
  EXPECT_EQ(TUEdit::FindUObject(f.doc.get(), "9998"), nullptr);
  EXPECT_TRUE(DuplicateIDs(f.doc.get()).empty());
}

// The three splits differ on field data: BreakUChars splits the flags, typing copies the whole run (EditTyping),
// pasting leaves the tail without field data (EditPasting).
TEST(EditRuns, BreakAndUniteKeepFieldFlags) {
  // Flag 1 marks the start of a field and flag 2 its end. A split leaves 1 with the first piece
  // and 2 with the second, and copies other bits to both: 3 becomes 1 and 2, 7 becomes 5 and 6.
  // Joining combines the bits again, 5 and 6 giving 7.
  struct Case {
    int flags;
    int index;
    bool newIsTail;
    // A caret at or behind the split point moves to the second piece, whichever piece is new.
    // Offset 3 with a split at 2 becomes offset 1 of the second piece, and joining adds the 2
    // back; offset 2 becomes offset 0.
    At caret;
    std::string split;   // after the split
    std::string joined;  // after joining the two pieces again
  };
  const Case cases[] = {
      {3, 2, true, {0, 0, 3}, "{f1}ab|{f2}c@d|^", "{f3}abc@d|^"},
      {3, 2, false, {0, 0, 1}, "{f1}a@b|{f2}cd|^", "{f3}a@bcd|^"},
      {3, 2, false, {0, 0, 2}, "{f1}ab|{f2}@cd|^", "{f3}ab@cd|^"},
      {7, 1, true, {0, 0, 0}, "{f5}@a|{f6}bcd|^", "{f7}@abcd|^"},
      {0, 3, true, {0, 0, 3}, "{f0}abc|{f0}@d|^", "{f0}abc@d|^"},
  };
  for (const Case& c : cases) {
    Fixture f({{Field("abcd", c.flags)}});
    auto caret = CaretAt(f.doc.get(), f.area(), c.caret);
    auto* run = static_cast<TUChars*>(FragAt(f.area(), {0, 0, 0}));
    int released = 0;
    run->OnLayoutRelease = [&released](TUObject*) { ++released; };
    // The document argument is null here, so the number for the new run has to come by way of the
    // caret. With neither given the split is refused, as BreakRefusesBadArguments shows.
    TUEdit::BreakUChars(run, c.index, caret.get(), nullptr, c.newIsTail);
    EXPECT_EQ(Picture(f.area(), caret.get()), c.split) << c.split;
    TUParagraph* p = ParaAt(f.area(), 0);
    // Read back by position, since newIsTail decides whether the original run is the first or the
    // second piece.
    auto* first = static_cast<TUChars*>(p->Fragments[0]);
    auto* second = static_cast<TUChars*>(p->Fragments[1]);
    EXPECT_NE(first->ID, second->ID);
    // The new piece must carry the handler too; otherwise the count below would depend on which of
    // the two the join frees.
    EXPECT_TRUE(static_cast<bool>(first->OnLayoutRelease) && static_cast<bool>(second->OnLayoutRelease));
    TUEdit::UniteUCharsIfSimilar(first, second, caret.get());
    EXPECT_EQ(Picture(f.area(), caret.get()), c.joined) << c.split;
    EXPECT_EQ(released, 1) << "the joined piece was freed";
    // The handler refers to the local counter, which is destroyed before the fixture. Left in
    // place, it would write to a dead variable when the document frees the run.
    p->Fragments[0]->OnLayoutRelease = nullptr;
  }
}

TEST(EditRuns, BreakRefusesBadArguments) {
  Fixture f({{T("abcd")}});
  auto* run = static_cast<TUChars*>(FragAt(f.area(), {0, 0, 0}));
  // For four characters the valid split points are 1 to 3; 0 and 4 would leave an empty piece.
  for (int index : {0, 4, -1}) TUEdit::BreakUChars(run, index, nullptr, f.doc.get(), true);
  TUEdit::BreakUChars(run, 2, nullptr, nullptr, true);  // no document to number the new run
  TUEdit::BreakUChars(nullptr, 2, nullptr, f.doc.get(), true);
  EXPECT_EQ(Picture(f.area()), "abcd|^");
}

// Field runs join only within one field: a first run with flag 2 or a second with flag 1 means a
// field boundary lies between them, and a field run never joins a plain one.
TEST(EditRuns, UniteRefusals) {
  struct Case {
    const char* name;
    Para content;
    bool joins;
  };
  const Case cases[] = {
      {"similar plain runs", {T("ab"), T("cd")}, true},
      {"unlike runs", {T("ab"), B("cd")}, false},
      {"first ends a field", {Field("ab", 2), Field("cd", 0)}, false},
      {"second starts a field", {Field("ab", 0), Field("cd", 1)}, false},
      {"inside one field", {Field("ab", 1), Field("cd", 2)}, true},
      {"a field and a plain run", {Field("ab", 0), T("cd")}, false},
  };
  for (const Case& c : cases) {
    Fixture f({c.content});
    TUParagraph* p = ParaAt(f.area(), 0);
    const int moved = TUEdit::UniteUCharsIfSimilar(static_cast<TUChars*>(p->Fragments[0]),
                                                   static_cast<TUChars*>(p->Fragments[1]), nullptr);
    // The result is the number of characters taken over from the second run, 2 for "cd". The
    // fragment count below includes the end run, so 2 means joined and 3 means both runs are still
    // there.
    EXPECT_EQ(moved, c.joins ? 2 : 0) << c.name;
    EXPECT_EQ(p->Fragments.Count(), c.joins ? 2 : 3) << c.name;
  }
  Fixture f({{T("ab")}});
  TUParagraph* p = ParaAt(f.area(), 0);
  auto* eop = static_cast<TUChars*>(p->Fragments[1]);
  // An end run is never merged into text, and a run is never joined with itself.
  EXPECT_EQ(TUEdit::UniteUCharsIfSimilar(static_cast<TUChars*>(p->Fragments[0]), eop, nullptr), 0);
  EXPECT_EQ(TUEdit::UniteUCharsIfSimilar(eop, eop, nullptr), 0);

  // An empty second run goes; a caret in it has nowhere to stand.
  Fixture g({{T("ab"), T("")}});
  TUParagraph* q = ParaAt(g.area(), 0);
  auto caret = CaretAt(g.doc.get(), g.area(), {0, 1, 0});
  // Zero does not mean that nothing happened: no characters moved, yet the empty run was removed.
  EXPECT_EQ(TUEdit::UniteUCharsIfSimilar(static_cast<TUChars*>(q->Fragments[0]), static_cast<TUChars*>(q->Fragments[1]),
                                         caret.get()),
            0);
  EXPECT_EQ(Picture(g.area()), "ab|^");
  EXPECT_EQ(caret->Kind, cuCursorPos_None);
}

TEST(EditRuns, UniteAllReachesNestedTables) {
  Fixture f({{T("a"), T("b"), T("c"), B("d"), B("e")}});
  TUParagraph* p = ParaAt(f.area(), 0);
  TUTable* t = f.b.Table(p, {{"x"}});
  TUParagraph* cellPara = static_cast<TUParagraph*>(t->GetCell(0, 0)->Parts[0]);
  f.b.Run(cellPara, "y");
  // Built by hand and kept in an owning pointer because it is handed over to the absolute holder.
  // The paragraph pointer taken below stays valid, since the move transfers ownership and not the
  // objects.
  TUPtr<TUTable> absTable = f.b.New<TUTable>();
  absTable->AddTo(absTable->Cols, f.b.New<TUCol>());
  TURow* row = absTable->AddTo(absTable->Rows, f.b.New<TURow>());
  TUParagraph* absPara = f.b.Paragraph(row->AddTo(row->Cells, f.b.New<TUCell>()), {"u", "v"});
  f.b.Absolute(t->GetCell(0, 0), std::move(absTable));
  // One call on the top-level list must reach the cell of the inline table and the table held as
  // an absolute object inside that cell.
  TUEdit::UniteAllSimilarUChars(f.doc->Parts);
  EXPECT_EQ(Picture(f.area()), "abc|{b}de|#|^");
  EXPECT_EQ(Picture(t->GetCell(0, 0)->Parts), "xy|^");
  EXPECT_EQ(ParaPicture(absPara, nullptr), "uv|^");
}

// Paragraph ends count as blanks. Trimming the right of "cd  " takes its end run along with the
// spaces, and a segment of nothing but blanks ends up empty. A block stops the walk from either
// side, so the blank before "a" survives a trim from the left.
TEST(EditTrimming, Cases) {
  struct Case {
    const char* name;
    Doc segment;
    bool ends;
    std::string left, right, both;
  };
  const Case cases[] = {
      {"blank paragraphs", {{T("  ")}, {T(" \t"), T("\n")}}, true, "", "", ""},
      {"text with blanks", {{T("  ab ")}, {T("cd  ")}}, true, "ab |^ / cd  |^", "  ab |^ / cd", "ab |^ / cd"},
      {"a block ends the walk", {{T(" "), Blk(), T(" a ")}}, false, "#| a ", " |#| a", "#| a"},
      {"non-breaking spaces are blanks", {{T("\n\nx\n")}}, false, "x\n", "\n\nx", "x"},
  };
  for (const Case& c : cases) {
    for (int which = 0; which < 3; ++which) {
      // Trimming changes the segment in place, so each of the three variants starts from a newly
      // built one.
      TUPtr<TUSegment> seg = TUSegment::Create(nullptr);
      BuildParas(KelmBuilder(), seg.get(), c.segment, c.ends);
      if (which == 0) TUEdit::TrimUSegmentLeft(seg.get());
      if (which == 1) TUEdit::TrimUSegmentRight(seg.get());
      if (which == 2) TUEdit::TrimUSegment(seg.get());
      EXPECT_EQ(Picture(seg->Objects), which == 0 ? c.left : which == 1 ? c.right : c.both) << c.name << which;
    }
  }
  TUPtr<TUSegment> block = TUSegment::Create(nullptr);
  // The block lies directly in the segment, with no paragraph around it; trimming must cope with
  // that and keep it.
  block->AddTo(block->Objects, KelmBuilder().NewMedia<TUImage>(""));
  TUEdit::TrimUSegment(block.get());
  TUEdit::TrimUSegment(nullptr);
  EXPECT_EQ(block->Objects.Count(), 1);
}

}  // namespace

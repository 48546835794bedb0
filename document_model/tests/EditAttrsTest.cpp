// Character and paragraph attributes: the selection rule of the sets, comparison and copy, applying character
// attributes over ranges, blocks and cells (splits, joins, relative sizes, tables at any depth), reading them back,
// paragraph attributes with relative indents and margins through tables, revisions, reading them back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EditCaseSupport.h"
#include "KelmBuilders.h"
#include "Kelm_SDK_Edit.h"

using namespace kelm_test;

namespace {

// The notation used throughout: an At holds the indexes of paragraph and fragment and the position
// in the fragment. In a Picture, | separates fragments, / separates paragraphs, ^ is the fragment
// that ends a paragraph, # a block and @ the caret. Braces before a run show its attributes, such
// as b for bold, f3 for field flags 3 and s12 for size 12. The document is declared first because
// b and edit use it and must not outlive it.
struct Fixture {
  TUPtr<TUDocument> doc = NewDocument();
  KelmBuilder b{doc.get()};
  TUEdit edit;
  explicit Fixture(const Doc& content) {
    edit.UDocument = doc.get();
    BuildParas(b, doc.get(), content);
  }
  const TUListBase& area() const { return doc->Parts; }
};

// Applies bold on or off (nothing else) to a selection.
void SetBold(TUSelection* s, TUCursorPos* caret, bool bold) {
  // Only Bold is in the set, so the empty strings, the zero size and the other flags are fillers
  // that do not reach the runs. The last argument would make the size relative.
  TUEdit::SetCharsAttrs(s, caret, TUAttrsSet{cuAttr_Bold}, "", cuVAlign_Base, "", "", 0, TUColor{}, bold, false, false,
                        false);
}

TEST(EditAttrSets, SelectionRule) {
  // Without cuAttr_All a set selects the members listed in it. With cuAttr_All the meaning is
  // reversed: the other members are the exceptions, so {All, Link} selects Bold and Source but not
  // Link.
  const TUAttrsSet listed{cuAttr_Link, cuAttr_Size};
  const TUAttrsSet except{cuAttr_All, cuAttr_Link};
  EXPECT_TRUE(listed.Selects(cuAttr_Link));
  EXPECT_FALSE(listed.Selects(cuAttr_Bold));
  EXPECT_FALSE(except.Selects(cuAttr_Link));
  EXPECT_TRUE(except.Selects(cuAttr_Bold));
  EXPECT_TRUE(except.Selects(cuAttr_Source));
  EXPECT_FALSE(TUAttrsSet{}.Selects(cuAttr_Style));
  // The position of a member in the enumeration is its bit number, so inserting or reordering
  // members changes these values.
  EXPECT_EQ(TUAttrsSet({cuAttr_Bold}).Bits(), 1u << 10) << "members are bits numbered in order";
  EXPECT_EQ(TUParaAttrsSet({cuParaAttr_Revision}).Bits(), 1u << 13);
}

TEST(EditAttrSets, IsSimilarAndEqualColours) {
  Fixture f({{T("ab"), T("cd")}});
  auto* a = static_cast<TUChars*>(FragAt(f.area(), {0, 0, 0}));
  auto* c = static_cast<TUChars*>(FragAt(f.area(), {0, 1, 0}));
  EXPECT_TRUE(TUEdit::EqualTUColor(CreateTUColor(1, 2, 3), CreateTUColor(1, 2, 3)));
  EXPECT_FALSE(TUEdit::EqualTUColor(CreateTUColor(1, 2, 3), CreateTUColor(1, 2, 4)));

  struct Case {
    const char* name;
    std::function<void(TUChars*)> change;
    TUAttrsSet attrs;
    bool similar;
  };
  // An empty set means every attribute in this comparison, although its Selects() is false for
  // each single one. Sizes are compared without tolerance and font names by exact letters.
  const Case cases[] = {
      {"equal runs, every attribute", [](TUChars*) {}, {}, true},
      {"the empty set compares Source", [](TUChars* r) { r->Source = "F"; }, {}, false},
      {"the empty set compares Category", [](TUChars* r) { r->Category = "K"; }, {}, false},
      {"flags left out", [](TUChars* r) { r->SourceFlags = 2; }, {cuAttr_All, cuAttr_SourceFlags}, true},
      {"size exactly", [](TUChars* r) { r->Size = 16.0000001; }, {cuAttr_All}, false},
      {"font name with its letter case", [](TUChars* r) { r->Font = "arial"; }, {cuAttr_All}, false},
      {"only the listed member", [](TUChars* r) { r->Bold = true; }, {cuAttr_Size}, true},
      {"a listed member differs", [](TUChars* r) { r->Bold = true; }, {cuAttr_Bold}, false},
      {"colour", [](TUChars* r) { r->Color = CreateTUColor(0, 0, 1); }, {cuAttr_Color}, false},
  };
  for (const Case& k : cases) {
    // Each case builds its own document, so a change to the second run does not carry over to the
    // next case.
    Fixture g({{T("ab"), T("cd")}});
    auto* x = static_cast<TUChars*>(FragAt(g.area(), {0, 0, 0}));
    auto* y = static_cast<TUChars*>(FragAt(g.area(), {0, 1, 0}));
    k.change(y);
    EXPECT_EQ(TUEdit::IsSimilar(x, y, k.attrs), k.similar) << k.name;
  }
  // A block as the other side counts as an empty, plain run; its own character attributes are never compared.
  TUImage* image = f.b.Media<TUImage>(ParaAt(f.area(), 0), "p.png");
  image->Category = "K";
  EXPECT_FALSE(TUEdit::IsSimilar(a, image, TUAttrsSet{cuAttr_FontName}));
  // With font and size emptied the run equals the plain, empty run that a block stands for on this
  // side. The image's Category K does not count here, because the block is the second argument.
  a->Font.clear();
  a->Size = 0;
  EXPECT_TRUE(TUEdit::IsSimilar(a, image, TUAttrsSet{cuAttr_All}));
  // The order of the arguments matters. With the block first, its missing font and size are not
  // held against the run, and with Category excluded nothing is left that differs.
  EXPECT_TRUE(TUEdit::IsSimilar(image, c, TUAttrsSet{cuAttr_All, cuAttr_Category}));
  EXPECT_FALSE(TUEdit::IsSimilar(image, c, TUAttrsSet{})) << "the block's Category counts when it is compared";
}

TEST(EditAttrSets, CopyAttrs) {
  struct Case {
    const char* name;
    TUAttrsSet attrs;
    std::string link, font, source;
    bool bold;
  };
  // In CopyAttrs the set follows the selection rule strictly: All takes Source along, and an empty
  // set copies nothing, unlike in IsSimilar, where it means everything.
  const Case cases[] = {
      {"All but the link", {cuAttr_All, cuAttr_Link}, "", "Courier New", "F", true},
      {"only the link", {cuAttr_Link}, "L", "Arial", "", false},
      {"All", {cuAttr_All}, "L", "Courier New", "F", true},
      {"nothing", {}, "", "Arial", "", false},
  };
  for (const Case& c : cases) {
    Fixture f({{T("ab"), T("cd")}});
    auto* dest = static_cast<TUChars*>(FragAt(f.area(), {0, 0, 0}));
    auto* src = static_cast<TUChars*>(FragAt(f.area(), {0, 1, 0}));
    src->Link = "L";
    src->Font = "Courier New";
    src->Bold = true;
    src->Source = "F";
    // Set only so that the last check in the loop would notice if Category were copied.
    src->Category = "K";
    TUEdit::CopyAttrs(dest, src, c.attrs);
    EXPECT_EQ(dest->Link, c.link) << c.name;
    EXPECT_EQ(dest->Font, c.font) << c.name;
    EXPECT_EQ(dest->Source, c.source) << c.name;
    EXPECT_EQ(dest->Bold, c.bold) << c.name;
    EXPECT_EQ(dest->Category, "") << c.name << ": Category is never written";
  }
  Fixture f({{T("ab"), Field("cd", 3)}});
  auto* dest = static_cast<TUChars*>(FragAt(f.area(), {0, 0, 0}));
  // The form with a flag decides only whether the field data goes along: false leaves Source
  // empty, and true brings F1 with its flags 3.
  TUEdit::CopyAttrs(dest, FragAt(f.area(), {0, 1, 0}), false);
  EXPECT_EQ(dest->Source, "");
  TUEdit::CopyAttrs(dest, FragAt(f.area(), {0, 1, 0}), true);
  EXPECT_EQ(dest->Source, "F1");
  EXPECT_EQ(dest->SourceFlags, 3);
  // From a block: the empty character values.
  TUImage* image = f.b.Media<TUImage>(ParaAt(f.area(), 0), "p.png");
  // Link is an attribute of fragments in general, so it does come from the image. Font and size
  // belong to runs, and an image supplies them as empty and 0.
  image->Link = "X";
  TUEdit::CopyAttrs(dest, image, TUAttrsSet{cuAttr_Link, cuAttr_FontName, cuAttr_Size});
  EXPECT_EQ(dest->Link, "X");
  EXPECT_EQ(dest->Font, "");
  EXPECT_EQ(dest->Size, 0);
  TUEdit::CopyAttrs(image, dest, true);  // a block takes only the fragment attributes
  EXPECT_EQ(image->Source, "F1");
}

TEST(EditCharsAttrs, BoldOnAndOffTheMiddleOfARun) {
  Fixture f({{T("abcdefg")}});
  // The end position is inclusive: 2 to 4 in abcdefg covers c, d and e.
  TUSelection s = RangeOf(f.doc.get(), f.area(), {0, 0, 2}, {0, 0, 4});
  auto caret = CaretAt(f.doc.get(), f.area(), {0, 0, 3});
  SetBold(&s, caret.get(), true);
  // The run is split in three and the caret stays in front of d. The selection moves to the new
  // middle run, where the same characters have the positions 0 to 2.
  EXPECT_EQ(Picture(f.area(), caret.get()), "ab|{b}c@de|fg|^");
  EXPECT_EQ(s.StartFragment, FragAt(f.area(), {0, 1, 0}));
  EXPECT_EQ(s.StartIndex, 0);
  EXPECT_EQ(s.EndFragment, FragAt(f.area(), {0, 1, 0}));
  EXPECT_EQ(s.EndIndex, 2);
  SetBold(&s, caret.get(), false);
  // Once the middle is plain again its neighbours have equal attributes and are joined. The
  // selection is back in the first run at 2 to 4, so switching on and off restores the starting
  // state.
  EXPECT_EQ(Picture(f.area(), caret.get()), "abc@defg|^");
  EXPECT_EQ(s.StartFragment, FragAt(f.area(), {0, 0, 0}));
  EXPECT_EQ(s.StartIndex, 2);
  EXPECT_EQ(s.EndIndex, 4);
}

TEST(EditCharsAttrs, Ranges) {
  struct Case {
    const char* name;
    Doc content;
    At start, end;
    bool bold;
    std::string expected;
    // Splitting and joining change which fragment holds a character, so the selection must be
    // moved along or it would point to a fragment that no longer holds its text.
    At selStart, selEnd;  // the adjusted selection, as indexes into the result
  };
  // In the second case 1 to 2 of abc covers b and c. They are split off and joined with the bold
  // de, so the selection starts at 0 of the new run bcde. In the third case c and d are added to
  // ab, and their positions 0 and 1 become 2 and 3. Runs join only within a paragraph, and neither
  // across a block nor between two fields.
  const Case cases[] = {
      {"already bold: no split", {{B("abcd")}}, {0, 0, 1}, {0, 0, 2}, true, "{b}abcd|^", {0, 0, 1}, {0, 0, 2}},
      {"the end of a run joins the next bold run",
       {{T("abc"), B("de")}},
       {0, 0, 1},
       {0, 0, 2},
       true,
       "a|{b}bcde|^",
       {0, 1, 0},
       {0, 1, 1}},
      {"the start of a run joins the bold run before",
       {{B("ab"), T("cde")}},
       {0, 1, 0},
       {0, 1, 1},
       true,
       "{b}abcd|e|^",
       {0, 0, 2},
       {0, 0, 3}},
      {"over two paragraphs, paragraph ends included",
       {{T("ab")}, {T("cd")}},
       {0, 0, 1},
       {1, 0, 0},
       true,
       "a|{b}b|{b}^ / {b}c|d|^",
       {0, 1, 0},
       {1, 0, 0}},
      {"plain again over runs of two paragraphs",
       {{T("a"), B("b")}, {B("c"), T("d")}},
       {0, 1, 0},
       {1, 0, 0},
       false,
       "ab|^ / cd|^",
       {0, 0, 1},
       {1, 0, 0}},
      {"a block inside the range keeps runs apart",
       {{T("ab"), Blk(), T("cd")}},
       {0, 0, 0},
       {0, 2, 1},
       true,
       "{b}ab|#|{b}cd|^",
       {0, 0, 0},
       {0, 2, 1}},
      {"field runs stay apart at their edges",
       {{Field("ab", 3), Field("cd", 3)}},
       {0, 0, 0},
       {0, 1, 1},
       true,
       "{bf3}ab|{bf3}cd|^",
       {0, 0, 0},
       {0, 1, 1}},
  };
  for (const Case& c : cases) {
    Fixture f(c.content);
    TUSelection s = RangeOf(f.doc.get(), f.area(), c.start, c.end);
    // The caret is optional; with a null pointer only the selection is adjusted.
    SetBold(&s, nullptr, c.bold);
    EXPECT_EQ(Picture(f.area()), c.expected) << c.name;
    // The comparison is by pointer, so the selection must refer to the very fragments that are in
    // the paragraph after the change.
    EXPECT_EQ(s.StartFragment, FragAt(f.area(), c.selStart)) << c.name;
    EXPECT_EQ(s.StartIndex, c.selStart.Index) << c.name;
    EXPECT_EQ(s.EndFragment, FragAt(f.area(), c.selEnd)) << c.name;
    EXPECT_EQ(s.EndIndex, c.selEnd.Index) << c.name;
  }
}

TEST(EditCharsAttrs, RelativeSizes) {
  struct Case {
    double delta;
    bool relative;
    std::string expected;
  };
  // The end of the paragraph has size 16 before the change. With 2.0 the sizes 10, 12 and 16
  // become 12, 14 and 18. With -11.5 the runs would reach -1.5 and 0.5, so both are held at the
  // lower limit of 1 and join, while the paragraph end gets 4.5. In the last case 9.0 is not a
  // change but the new size itself.
  const Case cases[] = {
      {2.0, true, "{s12}ab|{s14}cd|{s18}^"},
      {-11.5, true, "{s1}abcd|{s4.5}^"},
      {-30, true, "{s1}abcd|{s1}^"},
      {9.0, false, "{s9}abcd|{s9}^"},
  };
  for (const Case& c : cases) {
    Fixture f({{Sized("ab", 10), Sized("cd", 12)}});
    // Fragment 2 is the end of the paragraph, so it is part of the range and is resized with the
    // two runs.
    TUSelection s = RangeOf(f.doc.get(), f.area(), {0, 0, 0}, {0, 2, 0});
    TUEdit::SetCharsAttrs(&s, nullptr, TUAttrsSet{cuAttr_Size}, "", cuVAlign_Base, "", "", c.delta, TUColor{}, false,
                          false, false, c.relative);
    EXPECT_EQ(Picture(f.area()), c.expected) << c.delta;
  }
}

TEST(EditCharsAttrs, AllLeavesFieldDataAlone) {
  Fixture f({{Field("ab", 3)}});
  TUSelection s = RangeOf(f.doc.get(), f.area(), {0, 0, 0}, {0, 0, 1});
  // SetCharsAttrs has no parameters for field data, so even All must leave Source and its flags as
  // they were. CopyAttrs differs in this: there All includes them.
  TUEdit::SetCharsAttrs(&s, nullptr, TUAttrsSet{cuAttr_All}, "S", cuVAlign_Sub, "L", "Courier New", 20,
                        CreateTUColor(9, 9, 9), true, true, true, false);
  auto* run = static_cast<TUChars*>(FragAt(f.area(), {0, 0, 0}));
  EXPECT_EQ(run->Source, "F1");
  EXPECT_EQ(run->SourceFlags, 3);
  // The form that takes values instead of a second run checks all other attributes in one call.
  // The three field members are excluded because they kept their old values.
  EXPECT_TRUE(TUEdit::IsSimilar(run, TUAttrsSet{cuAttr_All, cuAttr_Source, cuAttr_SourceType, cuAttr_SourceFlags}, "S",
                                "", "", 0, cuVAlign_Sub, "L", "Courier New", 20, CreateTUColor(9, 9, 9), true, true,
                                true, ""));
}

// A table as a block selection: every run of every cell, nested tables included, and a caret inside is kept.
TEST(EditCharsAttrs, TableBlockAndNestedTables) {
  Fixture f({{T("x")}});
  TUTable* t = f.b.Table(ParaAt(f.area(), 0), {{"a", "b"}, {"c", "d"}});
  // GetCell takes the row first and then the column, so this is the cell with d. The nested table
  // goes into its paragraph and must be reached through it.
  TUParagraph* cellPara = static_cast<TUParagraph*>(t->GetCell(1, 1)->Parts[0]);
  TUTable* nested = f.b.Table(cellPara, {{"e"}});
  auto caret = CaretAt(f.doc.get(), nested->GetCell(0, 0)->Parts, {0, 0, 0});
  TUSelection block;
  block.UDocument = f.doc.get();
  // A block selection names a single fragment, here the whole table, and has no start or end
  // position.
  block.Kind = cuSelection_Block;
  block.Block = t;
  SetBold(&block, caret.get(), true);
  EXPECT_EQ(Picture(f.area()), "x|#|^") << "the runs around the table are not touched";
  EXPECT_EQ(Picture(t->GetCell(0, 0)->Parts), "{b}a|{b}^");
  EXPECT_EQ(Picture(t->GetCell(1, 1)->Parts), "{b}d|#|{b}^");
  EXPECT_EQ(Picture(nested->GetCell(0, 0)->Parts, caret.get()), "{b}@e|{b}^");

  // Cells: only the rectangle's cells.
  TUSelection cells;
  cells.UDocument = f.doc.get();
  cells.Kind = cuSelection_Cells;
  // The rectangle is the second column. It includes the cell with the nested table, so e becomes
  // plain as well, while a in the first column stays bold.
  cells.UpperLeftCell = t->GetCell(0, 1);
  cells.LowerRightCell = t->GetCell(1, 1);
  SetBold(&cells, nullptr, false);
  EXPECT_EQ(Picture(t->GetCell(0, 0)->Parts), "{b}a|{b}^");
  EXPECT_EQ(Picture(t->GetCell(0, 1)->Parts), "b|^");
  EXPECT_EQ(Picture(nested->GetCell(0, 0)->Parts), "e|^");
}

TEST(EditCharsAttrs, GetCharsAttrs) {
  struct Case {
    const char* name;
    Doc content;
    At start, end;
    TUAttrsSet expected;
  };
  // These nine are all that GetCharsAttrs can report; field data is not among them. The result
  // holds the attributes that are equal over the whole selection, and the output values come from
  // its first fragment.
  const TUAttrsSet every{cuAttr_Style, cuAttr_VAlign, cuAttr_Link,   cuAttr_FontName, cuAttr_Size,
                         cuAttr_Color, cuAttr_Bold,   cuAttr_Italic, cuAttr_Underline};
  TUAttrsSet noSize = every;
  noSize.Exclude(cuAttr_Size);
  TUAttrsSet noBold = every;
  noBold.Exclude(cuAttr_Bold);
  // A block counts as having no font and size 0, so these two differ from the run. Its other
  // values match those of a plain run, so they stay in the result.
  TUAttrsSet blockThenRun = every;
  blockThenRun.Exclude(cuAttr_FontName).Exclude(cuAttr_Size);
  const Case cases[] = {
      {"one run", {{T("abc")}}, {0, 0, 0}, {0, 0, 1}, every},
      {"equal font, different sizes", {{Sized("ab", 10), Sized("cd", 12)}}, {0, 0, 0}, {0, 1, 0}, noSize},
      {"bold and plain over two paragraphs", {{T("ab")}, {B("cd")}}, {0, 0, 0}, {1, 0, 0}, noBold},
      {"a block first gives empty character values", {{Blk(), T("ab")}}, {0, 0, 0}, {0, 1, 0}, blockThenRun},
      {"a reversed range", {{T("ab"), T("cd")}}, {0, 1, 0}, {0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    Fixture f(c.content);
    TUSelection s = RangeOf(f.doc.get(), f.area(), c.start, c.end);
    // The outputs start with values that no case expects, so an output that was left untouched
    // shows up in the comparison.
    std::string style = "old", link = "old", font = "old";
    TUVAlignType valign = cuVAlign_Sub;
    double size = -1;
    TUColor color = CreateTUColor(1, 1, 1);
    bool bold = true, italic = true, underline = true;
    EXPECT_EQ(f.edit.GetCharsAttrs(&s, style, valign, link, font, size, color, bold, italic, underline), c.expected)
        << c.name;
    if (c.expected.Empty()) {
      EXPECT_EQ(font, "") << c.name << ": the strings are emptied";
      continue;
    }
    // The cast gives null when the range starts with a block, and the expected values are then
    // empty text, 0 and false.
    auto* first = dynamic_cast<TUChars*>(FragAt(f.area(), c.start));
    EXPECT_EQ(font, first ? first->Font : "") << c.name;
    EXPECT_EQ(size, first ? first->Size : 0) << c.name;
    EXPECT_EQ(bold, first && first->Bold) << c.name;
    EXPECT_EQ(valign, cuVAlign_Base) << c.name;
  }

  // A block: its fragment values and the empty set; cells: every fragment of the rectangle.
  Fixture f({{T("x")}});
  TUTable* t = f.b.Table(ParaAt(f.area(), 0), {{"a", "b"}});
  t->Style = "TS";
  TUSelection s;
  s.Kind = cuSelection_Block;
  s.Block = t;
  std::string style, link, font;
  TUVAlignType valign = cuVAlign_Base;
  double size = 0;
  TUColor color;
  bool bold = false, italic = false, underline = false;
  // An empty set does not mean that nothing was read: for a block the style still arrives in the
  // output, as the next check shows.
  EXPECT_TRUE(f.edit.GetCharsAttrs(&s, style, valign, link, font, size, color, bold, italic, underline).Empty());
  EXPECT_EQ(style, "TS");
  s.Kind = cuSelection_Cells;
  s.UpperLeftCell = t->GetCell(0, 0);
  s.LowerRightCell = t->GetCell(0, 1);
  EXPECT_EQ(f.edit.GetCharsAttrs(&s, style, valign, link, font, size, color, bold, italic, underline), every);
  // One run in the second cell is enough to take Italic out of the result, because every cell of
  // the rectangle is compared.
  static_cast<TUChars*>(static_cast<TUParagraph*>(t->GetCell(0, 1)->Parts[0])->Fragments[0])->Italic = true;
  TUAttrsSet noItalic = every;
  noItalic.Exclude(cuAttr_Italic);
  EXPECT_EQ(f.edit.GetCharsAttrs(&s, style, valign, link, font, size, color, bold, italic, underline), noItalic);
  // With both paragraphs gone the rectangle has no fragment to read from, and the result must be
  // the empty set.
  FreeUObject(t->GetCell(0, 0)->Parts[0]);
  FreeUObject(t->GetCell(0, 1)->Parts[0]);
  EXPECT_TRUE(f.edit.GetCharsAttrs(&s, style, valign, link, font, size, color, bold, italic, underline).Empty());
  s.Kind = cuSelection_None;
  EXPECT_TRUE(f.edit.GetCharsAttrs(&s, style, valign, link, font, size, color, bold, italic, underline).Empty());
}

// Paragraph attributes ------------------------------------------------------------------------------------------

struct ParaValues {
  // Bundles the long list of values, so a test sets only those it is about. The reading helper
  // fills the same structure.
  std::string Style;
  TUHAlignType HAlign = cuHAlign_Left;
  double Indent = 0, Left = 0, Right = 0, Top = 0, Bottom = 0, Spacing = 0;
  bool Clear = false;
  std::string Revision;
};

void SetParas(TUEdit& edit, const TUSelection* s, const TUCursorPos* caret, TUParaAttrsSet attrs, const ParaValues& v,
              bool indentRel = false, bool leftRel = false, bool rightRel = false) {
  // Indent, left margin and right margin can each be given as a change to the old value by their
  // own flag. The other values are absolute.
  edit.SetParaAttrs(s, caret, attrs, v.Style, v.HAlign, v.Indent, v.Left, v.Right, v.Top, v.Bottom, v.Spacing, v.Clear,
                    v.Revision, indentRel, leftRel, rightRel);
}

TUParaAttrsSet GetParas(const TUParagraph* first, const TUParagraph* last, ParaValues& v) {
  return TUEdit::GetParaAttrs(first, last, v.Style, v.HAlign, v.Indent, v.Left, v.Right, v.Top, v.Bottom, v.Spacing,
                              v.Clear, v.Revision);
}

// The ten attributes that GetParaAttrs can report. Field data is missing here because it is never
// part of the result.
const TUParaAttrsSet kEveryPara{cuParaAttr_Style,        cuParaAttr_HAlign,       cuParaAttr_Indent,
                                cuParaAttr_MarginLeft,   cuParaAttr_MarginRight,  cuParaAttr_MarginTop,
                                cuParaAttr_MarginBottom, cuParaAttr_LinesSpacing, cuParaAttr_Clear,
                                cuParaAttr_Revision};

TEST(EditParaAttrs, RelativeMarginsThroughATableHolder) {
  Fixture f({{T("a")}, {T("b")}});
  TUParagraph* holder = ParaAt(f.area(), 0);
  holder->Margin[cuSide_Left] = 5.0;
  holder->Indent = 1.0;
  TUTable* t = f.b.Table(holder, {{"x", "y"}});
  TUParagraph* inner = static_cast<TUParagraph*>(t->GetCell(0, 1)->Parts[0]);
  TUTable* nested = f.b.Table(inner, {{"z"}});
  TUParagraph* deepest = static_cast<TUParagraph*>(nested->GetCell(0, 0)->Parts[0]);
  deepest->Margin[cuSide_Left] = 2.0;
  // With no selection the paragraph of the caret is the one changed, together with the paragraphs
  // in its tables at any depth.
  auto caret = CaretAt(f.doc.get(), f.area(), {0, 0, 0});
  ParaValues v;
  v.Left = 10.0;
  v.Indent = 3.0;
  // The left margin is relative, so 10 is added to each paragraph's own old value: 5 becomes 15, 0
  // becomes 10 and 2 becomes 12. The indent is given as absolute and simply becomes 3.
  SetParas(f.edit, nullptr, caret.get(), {cuParaAttr_MarginLeft, cuParaAttr_Indent}, v, false, true);
  EXPECT_EQ(holder->Margin[cuSide_Left], 15.0);
  EXPECT_EQ(holder->Indent, 3.0) << "the indent is absolute here";
  EXPECT_EQ(inner->Margin[cuSide_Left], 10.0);
  EXPECT_EQ(deepest->Margin[cuSide_Left], 12.0);
  EXPECT_EQ(ParaAt(f.area(), 1)->Margin[cuSide_Left], 0.0) << "only the caret's paragraph";
}

TEST(EditParaAttrs, SetsRevisionsAndSelections) {
  Fixture f({{T("a")}, {T("b")}, {T("c")}});
  std::vector<std::string> calls;
  // The handler receives the new revision and, by reference, the paragraph's current one, and what
  // it leaves there is what the paragraph keeps. Recording both shows that it runs once for each
  // paragraph of the selection.
  f.edit.OnAppendRevision = [&](const std::string& rev, std::string& current) {
    calls.push_back(rev + "<" + current);
    current = current.empty() ? rev : current + "," + rev;
  };
  ParaAt(f.area(), 1)->Revision = "R1";
  ParaAt(f.area(), 1)->Source = "S";
  // The range covers one character in each of the first two paragraphs; paragraph attributes still
  // apply to the whole of both.
  TUSelection s = RangeOf(f.doc.get(), f.area(), {0, 0, 0}, {1, 0, 0});
  ParaValues v;
  v.Style = "Body";
  v.HAlign = cuHAlign_Center;
  v.Revision = "R2";
  v.Top = 4;
  SetParas(f.edit, &s, nullptr, {cuParaAttr_All}, v);
  EXPECT_EQ(calls, (std::vector<std::string>{"R2<", "R2<R1"}));
  EXPECT_EQ(ParaAt(f.area(), 0)->Revision, "R2");
  // The handler appends to what was there, so R1 becomes R1,R2, while the empty revision of the
  // first paragraph becomes just R2.
  EXPECT_EQ(ParaAt(f.area(), 1)->Revision, "R1,R2");
  EXPECT_EQ(ParaAt(f.area(), 1)->Style, "Body");
  EXPECT_EQ(ParaAt(f.area(), 1)->Margin[cuSide_Top], 4);
  EXPECT_EQ(ParaAt(f.area(), 1)->Source, "S") << "All never touches the field data";
  EXPECT_EQ(ParaAt(f.area(), 2)->Style, "") << "outside the range";

  // Without All, listed Source members are cleared; a block selection changes nothing.
  calls.clear();
  // There is no parameter for a new Source, so naming it in the set can only empty it. This needs
  // the explicit name, since All leaves field data alone.
  SetParas(f.edit, &s, nullptr, {cuParaAttr_Source, cuParaAttr_HAlign}, v);
  EXPECT_EQ(ParaAt(f.area(), 1)->Source, "");
  EXPECT_TRUE(calls.empty()) << "Revision not selected";
  TUSelection block;
  block.Kind = cuSelection_Block;
  block.Block = FragAt(f.area(), {2, 0, 0});
  v.Style = "Other";
  SetParas(f.edit, &block, nullptr, {cuParaAttr_All}, v);
  EXPECT_EQ(ParaAt(f.area(), 2)->Style, "");

  // Without a handler the given revision is stored.
  f.edit.OnAppendRevision = nullptr;
  // The style Other is still in v from the step before, but only Revision is selected, so it is
  // not applied.
  auto caret = CaretAt(f.doc.get(), f.area(), {2, 0, 0});
  v.Revision = "R9";
  SetParas(f.edit, nullptr, caret.get(), {cuParaAttr_Revision}, v);
  EXPECT_EQ(ParaAt(f.area(), 2)->Revision, "R9");
}

TEST(EditParaAttrs, CellRectangleWithSpans) {
  Fixture f({{T("x")}});
  TUTable* t = f.b.Table(ParaAt(f.area(), 0), {{"a", "b", "c"}, {"d", "e", "f"}});
  Span(t, 0, 0, 2, 2);  // the first cell covers two rows and two columns
  TUSelection cells;
  cells.Kind = cuSelection_Cells;
  // Both corners are the same cell, but its span reaches to row 1 and column 1, so the rectangle
  // grows from one cell to four.
  cells.UpperLeftCell = t->GetCell(0, 0);
  cells.LowerRightCell = t->GetCell(0, 0);
  ParaValues v;
  v.Style = "In";
  SetParas(f.edit, &cells, nullptr, {cuParaAttr_Style}, v);
  auto styleAt = [&](int r, int c) { return static_cast<TUParagraph*>(t->GetCell(r, c)->Parts[0])->Style; };
  EXPECT_EQ(styleAt(0, 0), "In");
  // The cell at row 1 and column 1 is covered by the span and still keeps its own paragraph, which
  // takes the style too. The third column is outside.
  EXPECT_EQ(styleAt(1, 1), "In") << "the span widens the rectangle";
  EXPECT_EQ(styleAt(0, 2), "");
  EXPECT_EQ(styleAt(1, 2), "");
}

TEST(EditParaAttrs, GetParaAttrs) {
  Fixture f({{T("a")}, {T("b")}, {T("c")}});
  TUParagraph* p0 = ParaAt(f.area(), 0);
  TUParagraph* p1 = ParaAt(f.area(), 1);
  TUParagraph* p2 = ParaAt(f.area(), 2);
  // All three paragraphs agree on Style, while the left margin and the revision are set on the
  // first alone. A range that includes it must lose exactly these two, and a range from the second
  // on reports everything.
  p0->Style = p1->Style = p2->Style = "Body";
  p0->Margin[cuSide_Left] = 5;
  p0->Revision = "R";
  ParaValues v;
  v.Style = "old";
  EXPECT_EQ(GetParas(p0, p0, v), kEveryPara) << "a single paragraph";
  EXPECT_EQ(v.Style, "Body");
  EXPECT_EQ(v.Left, 5);
  EXPECT_EQ(v.Revision, "R");
  TUParaAttrsSet expected = kEveryPara;
  expected.Exclude(cuParaAttr_MarginLeft).Exclude(cuParaAttr_Revision);
  EXPECT_EQ(GetParas(p0, p2, v), expected);
  EXPECT_EQ(GetParas(p1, p2, v), kEveryPara);
  // The order of the two paragraphs matters: a reversed range is not swapped but gives the empty
  // set, as does a null first paragraph.
  EXPECT_TRUE(GetParas(p2, p0, v).Empty()) << "Last before First";
  EXPECT_EQ(v.Style, "") << "the strings are emptied";
  EXPECT_TRUE(GetParas(nullptr, p0, v).Empty());
  TUTable* t = f.b.Table(p0, {{"z"}});
  // The first paragraph is in the document and the last in a cell of a table, so no single list of
  // paragraphs connects them and nothing is reported.
  EXPECT_TRUE(GetParas(p0, static_cast<TUParagraph*>(t->GetCell(0, 0)->Parts[0]), v).Empty()) << "two areas";

  // CopyParaAttrs copies every paragraph attribute, the field data included.
  p2->Source = "S";
  p2->SourceFlags = 3;
  p2->HAlign = cuHAlign_Right;
  // The destination comes first. There is no set to choose from, so Source and its flags are
  // overwritten, unlike with SetParaAttrs and All.
  TUEdit::CopyParaAttrs(p1, p2);
  EXPECT_EQ(p1->Source, "S");
  EXPECT_EQ(p1->SourceFlags, 3);
  EXPECT_EQ(p1->HAlign, cuHAlign_Right);
  EXPECT_EQ(Picture(f.area()), "a|#|^ / b|^ / c|^") << "fragments stay where they are";
}

}  // namespace

// The view engine's formatting: the toolbar state at the caret and over selections, character and paragraph
// commands, styles by name and from a style table, list markers, and a view formatted by these commands.
#include <gtest/gtest.h>

#include <QApplication>

#include "../../layout_engine/tests/PlixIncrementalSupport.h"
#include "Kavr_StyleTables.h"
#include "KernelEditSupport.h"
#include "Pelk.h"
#include "PelkUtilities.h"
#include "Platform_TestSupport.h"
#include "Platform_QtText.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;
using kelm_test::ParagraphText;
using kelm_test::RunStyle;
using pelk_test::AreaText;
using pelk_test::TEditFixture;

namespace {

// Serializes the whole document to one string. Tests take it before and after a command and
// compare the two, which shows that nothing in the markup moved without checking run by run.
std::string Markup(TUDocument* d) { return TUEdit::GetStringByUDocument(d, false); }
// The cast is unchecked, so index i must exist and hold a text run. For a fragment that may be a
// picture the tests use dynamic_cast instead.
TUChars* RunAt(TUParagraph* p, int i) { return static_cast<TUChars*>(p->Fragments[i]); }

// Attributes other than size and weight keep the RunStyle defaults, so two runs built with the
// same arguments differ in their text alone.
RunStyle Sized(double size, bool bold = false) {
  RunStyle s;
  s.Size = size;
  s.Bold = bold;
  return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Toolbar state and character commands

TEST(FormatToolbar, BoldAtACaretChangesNoRunButTheTemplate) {
  // With a caret and no selection there is no text to format, so SetBold has to store the value in
  // DefaultUChars and announce it. The unchanged markup and the single event check both halves of
  // that.
  TEditFixture f;
  auto d = NewDocument();
  TUParagraph* p = KelmBuilder(d.get()).Paragraph(d.get(), {"abc"});
  f.Open(std::move(d));
  f.Caret(p->Fragments[0], 1);
  // The toolbar is computed before the handler is attached, so the recorded events come from
  // SetBold and not from this first announcement.
  f.k.SetToolbarAtContext();
  std::vector<std::string> events;
  f.k.OnChangeBold = [&](TPelkSender s, bool e, bool df, bool v) {
    EXPECT_EQ(s, &f.k);
    // A bool prints as 0 or 1, so the entry reads enabled, defined, value: "111" means enabled,
    // defined and bold.
    events.push_back(std::to_string(e) + std::to_string(df) + std::to_string(v));
  };
  const std::string before = Markup(f.doc);
  f.k.SetBold(true);
  EXPECT_EQ(Markup(f.doc), before);
  EXPECT_EQ(events, std::vector<std::string>{"111"});
  EXPECT_TRUE(f.k.DefaultUChars->Bold) << "text typed next takes it";
  f.k.SetBold(true);
  EXPECT_EQ(events.size(), 1u) << "the same value again does nothing";
}

// Follows two runs through relative and absolute sizes. 10 and 12 plus 2 give 12 and 14; minus 20
// would give -8 and -6, and the lower limit makes that 1; the absolute 9 then makes both runs
// equal.
TEST(FormatToolbar, SizesOverASelectionAddUpAndStopAtOne) {
  TEditFixture f;
  auto d = NewDocument();
  KelmBuilder b(d.get());
  TUParagraph* p = b.Paragraph(d.get());
  b.Run(p, "aa", Sized(10));
  b.Run(p, "bb", Sized(12));
  f.Open(std::move(d));
  // The end index names the last character taken, not the one after it: index 1 in "bb" covers the
  // whole run, so the command has no reason to split it.
  f.Range(p->Fragments[0], 0, p->Fragments[1], 1);
  f.k.SetToolbarAtContext();
  // Sizes 10 and 12 disagree, so there is no common value to show, yet the item stays enabled
  // because the text can still be changed.
  EXPECT_FALSE(f.k.Toolbar.FontSizeDefined);
  EXPECT_TRUE(f.k.Toolbar.FontSizeEnabled);
  f.k.SetFontSize(2.0, true);
  EXPECT_EQ(RunAt(p, 0)->Size, 12.0);
  EXPECT_EQ(RunAt(p, 1)->Size, 14.0);
  EXPECT_FALSE(f.k.Toolbar.FontSizeDefined);
  f.k.SetFontSize(-20.0, true);
  // From here on just run 0 is read. Equal neighbouring runs are joined, so a run at index 1 may
  // no longer be a text run of this word.
  EXPECT_EQ(RunAt(p, 0)->Size, 1.0);
  EXPECT_GE(f.k.Toolbar.FontSize, 1.0);
  f.k.SetFontSize(9.0, false);
  EXPECT_EQ(AreaText(f.doc->Parts), "aabb");
  EXPECT_EQ(RunAt(p, 0)->Size, 9.0) << "the two runs, now alike, are one";
  EXPECT_TRUE(f.k.Toolbar.FontSizeDefined);
}

// A caret takes its toolbar values from a reference run, which need not be the run it stands in.
// The paragraphs place the caret in a picture, a plain run, a symbol run and a field run, and the
// sizes 20, 11 and 30 tell which run was used.
TEST(FormatToolbar, TheReferenceRunAtACaret) {
  TEditFixture f;
  auto d = NewDocument();
  KelmBuilder b(d.get());
  TUParagraph* p1 = b.Paragraph(d.get());
  TUImage* img = b.Media<TUImage>(p1, "");
  b.Run(p1, "xy", Sized(20, true));
  TUParagraph* p2 = b.Paragraph(d.get());
  RunStyle symbol;
  symbol.Font = "Symbol";
  b.Run(p2, "plain", Sized(11));
  b.Run(p2, "abg", symbol);
  TUChars* field = b.Run(p2, "FLD", Sized(30, true));
  // A source makes this text run a field. Its size 30 and bold weight differ from its neighbours,
  // so values taken from it by mistake would show in the checks below.
  field->Source = "F";
  field->SourceFlags = 3;
  f.Open(std::move(d));
  f.Caret(img, 0);
  f.k.SetToolbarAtContext();
  EXPECT_TRUE(f.k.Toolbar.Bold) << "after a leading picture the next run counts";
  EXPECT_EQ(f.k.Toolbar.FontSize, 20.0);
  EXPECT_TRUE(f.k.Toolbar.CreateTableEnabled);
  f.Caret(p2->Fragments[0], 2);
  f.k.SetToolbarAtContext();
  EXPECT_EQ(f.k.Toolbar.FontName, "Arial");
  f.Caret(p2->Fragments[1], 1);
  f.k.SetToolbarAtContext();
  EXPECT_EQ(f.k.Toolbar.FontName, "Arial") << "a special font keeps the name";
  EXPECT_TRUE(f.k.Toolbar.FontNameDefined);
  f.Caret(field, 1);
  f.k.SetToolbarAtContext();
  // Going back from the field, the next run is "abg". It was built without a size, so 16 is the
  // default run size, not the 11 of "plain" or the 30 of the field.
  EXPECT_EQ(f.k.Toolbar.FontSize, 16.0) << "a field run is passed over backwards";
  EXPECT_FALSE(f.k.Toolbar.Bold);
}

TEST(FormatToolbar, AnnouncedInOrderAndDisabledWhereNothingCanChange) {
  TEditFixture f;
  auto d = NewDocument();
  KelmBuilder b(d.get());
  TUParagraph* p = b.Paragraph(d.get(), {"abc"});
  TUTable* t = b.Table(b.Paragraph(d.get()), {{"x"}});
  t->GetCell(0, 0)->Status = std::make_unique<TUCellStatus>();
  // This flag protects the cell: a caret inside it must find all toolbar items disabled, and
  // commands must leave its text as it is.
  t->GetCell(0, 0)->Status->Flags = 1;
  f.Open(std::move(d));
  std::vector<std::string> order;
  // Each handler ANDs its flag in, so a single enabled item turns this false for good. It has to
  // be set back to true before a second round.
  bool allDisabled = true;
  auto rec = [&](const char* n) {
    // The name is captured by value because n is a parameter of rec and is gone once rec returns.
    // The list and the flag live in the test body, so they can be captured by reference.
    return [&, n](TPelkSender, bool e, bool, const std::string&) {
      order.push_back(n);
      allDisabled = allDisabled && !e;
    };
  };
  auto recI = [&](const char* n) {
    return [&, n](TPelkSender, bool e, bool, int) {
      order.push_back(n);
      allDisabled = allDisabled && !e;
    };
  };
  auto recB = [&](const char* n) {
    return [&, n](TPelkSender, bool e, bool, bool) {
      order.push_back(n);
      allDisabled = allDisabled && !e;
    };
  };
  // This event carries no enabled flag, so it adds to the order and leaves allDisabled alone.
  f.k.OnChangeToolbar = [&](TPelkSender) { order.push_back("Toolbar"); };
  f.k.OnChangeFontStyle = rec("FontStyle");
  f.k.OnChangeParaStyle = rec("ParaStyle");
  f.k.OnChangeRevision = rec("Revision");
  f.k.OnChangeCreateTable = [&](TPelkSender, bool e) {
    order.push_back("CreateTable");
    allDisabled = allDisabled && !e;
  };
  f.k.OnChangeHAlign = recI("HAlign");
  f.k.OnChangeVAlign = recI("VAlign");
  f.k.OnChangeLink = rec("Link");
  f.k.OnChangeBold = recB("Bold");
  f.k.OnChangeItalic = recB("Italic");
  f.k.OnChangeUnderline = recB("Underline");
  f.k.OnChangeFontName = rec("FontName");
  f.k.OnChangeFontSize = [&](TPelkSender, bool e, bool, double) {
    order.push_back("FontSize");
    allDisabled = allDisabled && !e;
  };
  f.k.OnChangeFontColor = [&](TPelkSender, bool e, bool, std::uint8_t, std::uint8_t, std::uint8_t) {
    order.push_back("FontColor");
    allDisabled = allDisabled && !e;
  };
  f.Caret(static_cast<TUParagraph*>(t->GetCell(0, 0)->Parts[0])->Fragments[0], 0);
  f.k.SetToolbarAtContext();
  EXPECT_EQ(order, (std::vector<std::string>{"Toolbar", "FontStyle", "ParaStyle", "Revision", "CreateTable", "HAlign",
                                             "VAlign", "Link", "Bold", "Italic", "Underline", "FontName", "FontSize",
                                             "FontColor"}));
  EXPECT_TRUE(allDisabled) << "a protected cell";
  // The toolbar was just computed for the protected cell, so the command must be refused there;
  // the run is read back to show it stayed regular.
  f.k.SetBold(true);
  EXPECT_FALSE(static_cast<TUChars*>(f.Para(t->GetCell(0, 0))->Fragments[0])->Bold);
  // After the reset one enabled item is enough to make the flag false, which is what a caret in
  // the ordinary paragraph must produce.
  allDisabled = true;
  f.Caret(p->Fragments[0], 1);
  f.k.SetToolbarAtContext();
  EXPECT_FALSE(allDisabled);
}

TEST(FormatToolbar, ParagraphItemsOverCellsStayDefinedOnlyWhileEqual) {
  TEditFixture f;
  auto d = NewDocument();
  KelmBuilder b(d.get());
  TUTable* t = b.Table(b.Paragraph(d.get()), {{"a", "b", "c"}});
  // Two cells are right-aligned and the third is centred, while all three share the style "Body".
  // Widening the selection from two to three cells therefore loses the common alignment but keeps
  // the common style.
  f.Para(t->GetCell(0, 0))->HAlign = cuHAlign_Right;
  f.Para(t->GetCell(0, 1))->HAlign = cuHAlign_Right;
  f.Para(t->GetCell(0, 2))->HAlign = cuHAlign_Center;
  for (int c = 0; c < 3; ++c) f.Para(t->GetCell(0, c))->Style = "Body";
  f.Open(std::move(d));
  f.Cells(t->GetCell(0, 0), t->GetCell(0, 1));
  f.k.SetToolbarAtContext();
  EXPECT_TRUE(f.k.Toolbar.HAlignDefined);
  EXPECT_EQ(f.k.Toolbar.HAlign, cuHAlign_Right);
  EXPECT_FALSE(f.k.Toolbar.CreateTableEnabled);
  f.Cells(t->GetCell(0, 0), t->GetCell(0, 2));
  f.k.SetToolbarAtContext();
  EXPECT_FALSE(f.k.Toolbar.HAlignDefined);
  EXPECT_TRUE(f.k.Toolbar.ParaStyleDefined);
  EXPECT_EQ(f.k.Toolbar.ParaStyle, "Body");
  // Commands take alignment as a number: 3 justifies here, and 2 centres in the tests that follow.
  // Once the cells agree again, the toolbar must be recomputed without a new call from the test.
  f.k.SetParaHAlign(3);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(f.Para(t->GetCell(0, c))->HAlign, cuHAlign_Justify);
  EXPECT_TRUE(f.k.Toolbar.HAlignDefined) << "recomputed afterwards";
}

// ---------------------------------------------------------------------------------------------------------------
// Styles by name, paragraph commands

TEST(FormatStyles, FontStyleAtACaretAndOverTheDocument) {
  // The same call is used in two scopes. With a final argument of 1 it formats the paragraph at
  // the caret; with 4 | 1 it reaches the runs in the document that already carry the named style.
  TEditFixture f;
  auto d = NewDocument();
  KelmBuilder b(d.get());
  RunStyle s;
  s.Style = "S";
  TUParagraph* p1 = b.Paragraph(d.get(), {"one "});
  b.Run(p1, "two", s);
  TUParagraph* p2 = b.Paragraph(d.get(), {"three"});
  TUTable* t = b.Table(b.Paragraph(d.get()), {{""}});
  // The cell's paragraph already has content, so the run goes in at position 0, where RunAt(...,
  // 0) finds it later.
  b.Run(f.Para(t->GetCell(0, 0)), "cell", s, 0);
  f.Open(std::move(d));
  f.Caret(p2->Fragments[0], 2);
  f.k.SetFontStyle({5}, "Strong", 0, "", "", 0, 0, 0, 0, true, false, false, 1);
  // The loop includes the paragraph's end run, so that run has to take the style name and the
  // weight too, although the caret stood in the middle of the word.
  for (TUFragment* fr : p2->Fragments) {
    EXPECT_EQ(fr->Style, "Strong") << "the caret's whole paragraph";
    EXPECT_TRUE(static_cast<TUChars*>(fr)->Bold);
  }
  EXPECT_FALSE(RunAt(p1, 0)->Bold);
  // The caret is still in p2, whose runs are now named "Strong". They must stay upright, which
  // shows that the style name selects the runs here and not the caret.
  f.k.SetFontStyle({6, 3}, "S", 0, "", "", 22, 0, 0, 0, false, true, false, 4 | 1);
  EXPECT_TRUE(RunAt(p1, 1)->Italic);
  EXPECT_EQ(RunAt(p1, 1)->Size, 22);
  EXPECT_TRUE(RunAt(f.Para(t->GetCell(0, 0)), 0)->Italic) << "nested runs too";
  EXPECT_FALSE(RunAt(p1, 0)->Italic) << "other styles stay";
  EXPECT_FALSE(RunAt(p2, 0)->Italic);
  // Nothing is compared here: the full rendering checks that the document can still be laid out
  // after the style changes.
  f.k.RenderAll(true, true);
}

TEST(FormatStyles, ParagraphStyleOverTheDocumentAndMargins) {
  // Style "P" sits on a top-level paragraph and on one inside a table cell, while the caret stands
  // in a third paragraph without it. Whatever changes in p2 would have come from the caret and not
  // from the style name.
  TEditFixture f;
  auto d = NewDocument();
  KelmBuilder b(d.get());
  TUParagraph* p1 = b.Paragraph(d.get(), {"one"});
  TUParagraph* p2 = b.Paragraph(d.get(), {"two"});
  TUTable* t = b.Table(b.Paragraph(d.get()), {{"x"}});
  p1->Style = "P";
  f.Para(t->GetCell(0, 0))->Style = "P";
  f.Open(std::move(d));
  f.Caret(p2->Fragments[0], 0);
  // The alignment is read instead of assumed, so the later check holds whatever default the
  // builder gives a paragraph.
  const TUHAlignType own = p2->HAlign;
  f.k.SetParaStyle({0, 1}, "P", 2, 12.0, 0, 0, 0, 0, 0, false, "", 4 | 1);
  EXPECT_EQ(p1->HAlign, cuHAlign_Center);
  EXPECT_EQ(p1->Indent, 12.0);
  EXPECT_EQ(f.Para(t->GetCell(0, 0))->HAlign, cuHAlign_Center) << "nested paragraphs too";
  EXPECT_EQ(p2->HAlign, own);
  const std::string before = Markup(f.doc);
  // Side numbers 2 to 5 are the usable range: 2 is left and 4 is top below. 1 and 6 lie just
  // outside it, and the markup taken before proves they are ignored.
  f.k.SetParaMargin(9.0, 1, false);
  f.k.SetParaMargin(9.0, 6, false);
  EXPECT_EQ(Markup(f.doc), before) << "sides 1 and 6 do nothing";
  const double left = p2->Margin[cuSide_Left];
  // The last argument makes the value relative for the left side, so 5 is added to the margin
  // found. The same flag has no such effect on the top side, where 7 is stored as given.
  f.k.SetParaMargin(5.0, 2, true);
  EXPECT_EQ(p2->Margin[cuSide_Left], left + 5.0);
  f.k.SetParaMargin(7.0, 4, true);
  EXPECT_EQ(p2->Margin[cuSide_Top], 7.0) << "top and bottom are always set";
  f.k.SetParaIndent(3.0, false);
  EXPECT_EQ(p2->Indent, 3.0);
  // The revision does not depend on the caret: it stands in p2, yet p1 and the paragraph in the
  // cell are marked as well.
  f.k.SetParaRevisionHax("R1");
  EXPECT_EQ(p1->Revision, "R1");
  EXPECT_EQ(f.Para(t->GetCell(0, 0))->Revision, "R1") << "every paragraph, nested ones included";
}

TEST(FormatStyles, ApplyStyleCombinedWidensThenLaysOut) {
  QWidget host;
  // The view is declared after its parent widget and so is destroyed first and leaves the parent's
  // child list. In the opposite order the parent would delete an object that lives on the stack.
  TPelk pelk(&host);
  pelk.SetBounds(0, 0, 400, 300);
  auto d = NewDocument();
  KelmBuilder b(d.get());
  RunStyle link;
  link.Link = "L";
  TUParagraph* p1 = b.Paragraph(d.get(), {"first "});
  b.Run(p1, "linked", link);
  TUParagraph* p2 = b.Paragraph(d.get(), {"second"});
  p1->Revision = "R0";
  // The raw pointer is taken before the move, since d is empty once the kernel owns the document.
  TUDocument* doc = d.get();
  pelk.Kernel->Open(std::move(d), "", false, "");
  int builds = 0;
  pelk.OnDocumentChanged() = [&](int) { ++builds; };
  pelk.SetUCursorPos(nullptr);
  // The selection covers two characters inside the first run. All of p1, with its second run
  // "linked", must still get the style, while p2 stays as it was.
  pelk.SetUSelection(pelk_test::NewRange(doc, p1->Fragments[0], 1, p1->Fragments[0], 2));
  TKavrFontStyle font;
  font.Name = "Head";
  font.FontName = "Arial";
  font.FontSize = 24;
  font.Bold = true;
  font.VAlign = 0;
  TKavrParaStyle para;
  para.Name = "HeadPara";
  para.HAlign = 2;
  para.MarginTop = 6;
  TKavrComboStyle combo;
  combo.Name = "Heading";
  // The combined style points to the two others and does not hold them, so font and para have to
  // live until ApplyStyle returns.
  combo.FontStyleRef = &font;
  combo.ParaStyleRef = &para;
  ApplyStyle(&combo, &pelk);
  for (TUFragment* fr : p1->Fragments) {
    auto* r = static_cast<TUChars*>(fr);
    EXPECT_EQ(r->Style, "Head") << "the range widened to the whole paragraph: " << r->Text;
    EXPECT_TRUE(r->Bold);
    EXPECT_EQ(r->Size, 24);
  }
  EXPECT_EQ(RunAt(p1, 1)->Link, "L") << "a style keeps links";
  EXPECT_FALSE(RunAt(p2, 0)->Bold);
  EXPECT_EQ(p1->Style, "HeadPara");
  EXPECT_EQ(p1->HAlign, cuHAlign_Center);
  EXPECT_EQ(p1->Margin[cuSide_Top], 6);
  EXPECT_EQ(p1->Revision, "R0") << "and revision marks";
  EXPECT_EQ(p2->Style, "");
  // At least one build is required; the exact number is left open, because a combined style
  // applies a character part and a paragraph part.
  EXPECT_GE(builds, 1);
  EXPECT_TRUE(pelk.Kernel->Toolbar.BoldDefined && pelk.Kernel->Toolbar.Bold);
  // Neither call has a style to apply. They must simply return, without dereferencing the null
  // pointer or failing on the untyped style.
  ApplyStyle(nullptr, &pelk);
  TKavrStyle plain;
  ApplyStyle(&plain, &pelk);  // no style type: nothing
}

// A formatting command that re-lays only the paragraphs it touched leaves what a global build gives.
TEST(FormatIncremental, BoldOverParagraphsEqualsAGlobalBuild) {
  // Each case formats one of five equal paragraphs or a span of them, then compares the partial
  // layout with a full one. The cases cover the first and last paragraph, where a neighbour on one
  // side is absent.
  const char kText[] = "one two three four five six seven eight nine ten eleven twelve thirteen";
  struct Case {
    const char* Name;
    int First, FirstIndex, Last, LastIndex;
  };
  const Case cases[] = {{"inside one paragraph", 1, 4, 1, 9},
                        {"over three paragraphs", 1, 4, 3, 9},
                        {"from the first paragraph", 0, 0, 1, 3},
                        {"to the last paragraph's end", 3, 2, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TEditFixture f;
    auto d = NewDocument();
    KelmBuilder b(d.get());
    std::vector<TUParagraph*> ps;
    for (int i = 0; i < 5; ++i) ps.push_back(b.Paragraph(d.get(), {kText}));
    // An extra top margin makes the spacing uneven, so a partial build that placed paragraphs by a
    // uniform step would differ from the global one.
    ps[2]->Margin[cuSide_Top] = 4;
    f.Open(std::move(d));
    // For the last paragraph the selection ends in its end run at index 0, which takes the
    // paragraph mark in as well; the other cases end inside the text.
    TUFragment* last = c.Last == 4 ? ps[4]->Fragments.Last() : ps[static_cast<std::size_t>(c.Last)]->Fragments[0];
    f.Range(ps[static_cast<std::size_t>(c.First)]->Fragments[0], c.FirstIndex, last, c.LastIndex);
    f.k.SetToolbarAtContext();
    std::vector<int> kinds;
    f.k.OnDocumentChanged = [&](int kind) { kinds.push_back(kind); };
    f.k.SetBold(true);
    // Exactly one build of kind 1 is expected. An additional or global build would hide a wrong
    // partial layout, because the comparison below would find a fresh one.
    EXPECT_EQ(kinds, std::vector<int>{1}) << "an incremental build";
    EXPECT_TRUE(plix_test::IncrementalEqualsGlobal(*f.k.PlixBuilder, *f.k.VDocument,
                                                   [&] { f.k.RenderAll(true, false); }));
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Lists

struct ListDoc {
  TEditFixture f;
  // Borrowed from the document that the fixture owns, so it stays valid as long as f does.
  TUTable* t = nullptr;
  // The marker cells start as "old", "x" and empty, so a rewritten marker can be told from an
  // untouched one in each row.
  explicit ListDoc(TUListType type, const char* source = "") {
    auto d = NewDocument();
    KelmBuilder b(d.get());
    t = b.Table(b.Paragraph(d.get(), {"list"}), {{"old", "first row"}, {"x", "second row"}, {"", "third row"}});
    for (TURow* r : t->Rows) {
      r->ListType = type;
      r->MarkerPostfix = ".";
      r->MarkerSource = source;
    }
    f.Open(std::move(d));
    // The selection covers the text column and leaves the marker column out. List commands must
    // therefore go from the selected cells to their rows and write into cell 0 of each.
    f.Cells(t->GetCell(0, 1), t->GetCell(2, 1));
    f.k.SetToolbarAtContext();
  }
  // Joins the first cell of each row with slashes. An empty last marker leaves a trailing slash,
  // as in "old/4./" for a table whose third row has none.
  std::string Markers() {
    std::string s;
    for (TURow* r : t->Rows) s += (s.empty() ? "" : "/") + AreaText(r->Cells[0]->Parts);
    return s;
  }
};

TEST(FormatLists, RomanRowsAreNumberedInDecimalAndTheCaretGoesToTheFirst) {
  ListDoc l(cuList_Roman);
  // The argument is the number of the first selected row, and the following rows count up from it:
  // 1, 2, 3.
  l.f.k.RebuildList(1);
  EXPECT_EQ(l.Markers(), "1./2./3.");
  for (TURow* r : l.t->Rows) {
    TUParagraph* p = TEditFixture::Para(r->Cells[0]);
    // Exactly two fragments means that the old text was replaced and not added to: the marker and
    // the end run.
    ASSERT_EQ(p->Fragments.Count(), 2);
    EXPECT_TRUE(TUEdit::IsEop(p->Fragments[1])) << "the marker stands before the end run";
  }
  ASSERT_TRUE(l.f.k.UCursorPos);
  EXPECT_FALSE(l.f.k.USelection);
  EXPECT_TRUE(TUEdit::IsChildOf(l.f.k.UCursorPos->Fragment, l.t->GetCell(0, 0)));
  EXPECT_EQ(AreaText(l.t->GetCell(0, 1)->Parts), "first row") << "only the marker cell changes";
  l.f.k.RenderAll(true, true);
  // The rows' own numbers, when no start is given.
  l.f.Cells(l.t->GetCell(1, 1), l.t->GetCell(2, 1));
  // An argument of 0 means no start is given, so each row uses its ListIndex. Row 1 has just been
  // set to 7, row 2 still has 3 from the first rebuild, and row 0 lies outside the selection and
  // keeps "1.".
  l.t->Rows[1]->ListIndex = 7;
  l.f.k.RebuildList(0);
  EXPECT_EQ(l.Markers(), "1./7./3.");
}

TEST(FormatLists, ACaretInTheMarkerCellGoesWithItsParagraphs) {
  ListDoc l(cuList_Roman);
  // A caret selects just its own row, so "x" becomes "4." and the neighbours stay. The rebuild
  // replaces the paragraph the caret points into, so the caret must be placed again or it would
  // refer to a removed fragment.
  l.f.Caret(TEditFixture::Para(l.t->GetCell(1, 0))->Fragments[0], 1);
  l.f.k.RebuildList(4);
  EXPECT_EQ(l.Markers(), "old/4./");
  ASSERT_TRUE(l.f.k.UCursorPos);
  EXPECT_TRUE(TUEdit::IsChildOf(l.f.k.UCursorPos->Fragment, l.t->GetCell(1, 0))) << "placed again in the new marker";
  l.f.k.RenderAll(true, true);
}

TEST(FormatLists, HandlerTextSymbolAndImageMarkers) {
  {
    ListDoc l(cuList_Arabic);
    // The handler's text is used as it stands, without the postfix: "(1)" and not "(1).". For row
    // 2 it fills in text but leaves set false, so that text is dropped and number plus postfix
    // give "2.".
    l.f.k.OnSetListMarker = [](TURow* r, std::string& text, bool& set) {
      text = "(" + std::to_string(r->ListIndex) + ")";
      set = r->ListIndex != 2;
    };
    l.f.k.RebuildList(1);
    EXPECT_EQ(l.Markers(), "(1)/2./(3)") << "an unset answer falls back to the number";
  }
  {
    // A symbol marker takes its text from the row's MarkerSource, with no postfix added. The
    // symbol font goes on the marker run alone; the end run keeps the default font, as the last
    // check shows.
    ListDoc l(cuList_Symbol, "\xB7");
    l.f.k.RebuildList(1);
    TUParagraph* p = TEditFixture::Para(l.t->GetCell(0, 0));
    EXPECT_EQ(RunAt(p, 0)->Font, "Symbol");
    EXPECT_EQ(RunAt(p, 0)->Text, "\xB7");
    EXPECT_EQ(RunAt(p, 1)->Font, l.f.k.DefaultFontName);
  }
  {
    ListDoc l(cuList_Image, "dot.bmp");
    l.f.k.RebuildList(1);
    TUParagraph* p = TEditFixture::Para(l.t->GetCell(0, 0));
    // The cast gives null for a fragment that is not a picture, and the assertion then stops the
    // test before img is used.
    auto* img = dynamic_cast<TUImage*>(p->Fragments[0]);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->File->Name, "dot.bmp");
    EXPECT_TRUE(l.f.k.BitmapRegistry->IsRegistered(img));
    l.f.k.RenderAll(true, true);
  }
}

TEST(FormatLists, TypeAndPostfixChangeTheRowsOnly) {
  ListDoc l(cuList_Roman);
  l.f.k.RebuildList(1);
  // The rebuild dropped the selection and left a caret in the first marker cell, so the rows have
  // to be selected again before further commands.
  l.f.Cells(l.t->GetCell(0, 1), l.t->GetCell(2, 1));
  l.f.k.SetListType(3);
  for (TURow* r : l.t->Rows) EXPECT_EQ(r->ListType, cuList_Roman);
  l.f.k.SetMarkerPostfix(")");
  l.f.k.SetListType(2);
  for (TURow* r : l.t->Rows) {
    EXPECT_EQ(r->ListType, cuList_Arabic);
    EXPECT_EQ(r->MarkerPostfix, ")");
  }
  EXPECT_EQ(l.Markers(), "1./2./3.") << "markers change only with the next rebuild";
  l.f.k.SetListType(0);
  for (TURow* r : l.t->Rows) EXPECT_EQ(r->ListType, cuList_None);
  EXPECT_EQ(l.Markers(), "1./2./3.");
  // Type 0 turned the rows into ordinary ones, so a rebuild passes over them and "1./2./3." stays
  // as plain text.
  l.f.k.RebuildList(1);
  EXPECT_EQ(l.Markers(), "1./2./3.") << "ordinary rows keep what they hold";
}

// ---------------------------------------------------------------------------------------------------------------
// A view formatted by the commands

TEST(FormatScreenshot, ADocumentFormattedByTheCommands) {
  // The folder is declared first and so outlives the view and the document that uses its path.
  platform::TTempFolder dir("pelk-format-shot");
  TPelk pelk;
  pelk.SetBounds(0, 0, 520, 400);
  auto d = NewDocument(dir.Text());
  KelmBuilder b(d.get());
  RunStyle base;
  base.Font = "Times New Roman";
  TUParagraph* title = b.Paragraph(d.get());
  b.Run(title, "Pump maintenance", base);
  TUParagraph* body = b.Paragraph(d.get());
  b.Run(body, "Remove the cover and check the seal before you start the pump.", base);
  TUParagraph* list = b.Paragraph(d.get());
  TUTable* t = b.Table(list, {{"", "Drain the housing."}, {"", "Replace the seal."}, {"", "Refill with oil."}});
  for (TURow* r : t->Rows) {
    r->ListType = cuList_Arabic;
    r->MarkerPostfix = ".";
  }
  t->Cols[0]->Width = CreateTUSize(cuSize_Abs, 30);
  t->Cols[1]->Width = CreateTUSize(cuSize_Abs, 300);
  TUParagraph* note = b.Paragraph(d.get());
  b.Run(note, "See the parts list.", base);
  TUDocument* doc = d.get();
  pelk.Kernel->Open(std::move(d), "", false, "");
  TPelkKernel& k = *pelk.Kernel;
  // Sets the selection directly in the kernel and then recomputes the toolbar. Without the second
  // step the commands would work from the state of the previous selection, and a value equal to
  // the old one would be ignored.
  auto range = [&](TUFragment* a, int ai, TUFragment* z, int zi) {
    k.UCursorPos.reset();
    k.USelection = pelk_test::NewRange(doc, a, ai, z, zi);
    k.SetToolbarAtContext();
  };
  // "Pump maintenance" has 16 characters and the end index is inclusive, so 0 to 15 covers the
  // title.
  range(title->Fragments[0], 0, title->Fragments[0], 15);
  // Relative to the default 16 this gives the 28 checked at the end.
  pelk.SetFontSize(12, true);
  pelk.SetBold(true);
  pelk.SetParaHAlign(2);
  range(body->Fragments[0], 11, body->Fragments[0], 15);  // "cover"
  pelk.SetItalic(true);
  // The italic split the run: "seal" is found in the run that holds it now.
  for (TUFragment* fr : body->Fragments)
    if (auto* r = dynamic_cast<TUChars*>(fr); r && r->Text.find("seal") != std::string::npos) {
      // "seal" has four letters, hence at to at + 3. The loop just selects: formatting inside it
      // would split the run and change the list being walked.
      const int at = static_cast<int>(r->Text.find("seal"));
      range(r, at, r, at + 3);
    }
  pelk.SetUnderline(true);
  pelk.SetFontColor(200, 0, 0);
  k.UCursorPos.reset();
  // Built by hand because range makes character ranges, while numbering the list needs a cell
  // selection over the text column.
  k.USelection = std::make_unique<TUSelection>();
  k.USelection->UDocument = doc;
  k.USelection->Kind = cuSelection_Cells;
  k.USelection->UpperLeftCell = t->GetCell(0, 1);
  k.USelection->LowerRightCell = t->GetCell(2, 1);
  pelk.RebuildList(1);
  // Index 17 is the "t" of "list", so the link leaves out the full stop at index 18.
  range(note->Fragments[0], 0, note->Fragments[0], 17);
  pelk.SetLink("LINK:PARTS|1");
  pelk.SetFontColor(0, 0, 255);
  pelk.SetUnderline(true);
  pelk.SetParaMargin(24.0, 4, false);
  // Selection and caret are removed before the picture is taken, so neither shows up in it.
  k.USelection.reset();
  k.CaretVisible = false;
  pelk.UpdateVisuals();
  const QImage shot = pelk.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_EQ(AreaText(t->GetCell(2, 0)->Parts), "3.");
  EXPECT_TRUE(RunAt(title, 0)->Bold);
  EXPECT_EQ(RunAt(title, 0)->Size, 28);
  const std::filesystem::path file = pelk_test::Screenshot("pelk_formatted_by_commands");
  ASSERT_TRUE(shot.save(platform::PathToQString(file)));
}

}  // namespace

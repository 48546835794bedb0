// An incremental rebuild after an edit must lay the document out exactly as a fresh global build does: for a table
// of documents and edits, the debug dump after the incremental build is compared with the dump of a global build of
// the edited document.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "PlixIncrementalSupport.h"
#include "PlixTestSupport.h"
#include "Plix_SDK_PlixBuilder.h"

using namespace plix_test;

namespace {

// One test document with its own layout and builder. The member order matters: the scope uses the
// provider, so the provider is declared first and destroyed last, and the builder, which holds
// plain pointers to doc and vdoc, goes before both of them.
struct Doc {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b{doc.get()};
  TVDocument vdoc;
  TPlixBuilder builder;
  // Kinds reported through OnCommonBuild, in build order. A global build made first is entry 0, so
  // the first edit's report is entry 1.
  std::vector<TUModificationKind> builds;
  // Filled by a case's build step and read by its edit step by position. The pointers own nothing,
  // and an edit that frees an entry leaves a dangling pointer that must not be used again.
  std::vector<TUObject*> at;  // objects the edit works on

  Doc() {
    vdoc.PreciseMetrics = false;
    vdoc.EOPChar = '\xB6';
    builder.VDocument = &vdoc;
    builder.UDocument = doc.get();
    builder.PageWidth = 200;
    builder.MainTopMargin = builder.MainBottomMargin = builder.MainLeftMargin = builder.MainRightMargin = 10;
    // The callback captures this, so a Doc must stay where it was constructed; the tests keep it
    // as a local and pass it by reference.
    builder.OnCommonBuild = [this](TPlixBuilder*, TUModificationKind k) { builds.push_back(k); };
  }
  TUParagraph* Para(std::initializer_list<std::string_view> runs) { return b.Paragraph(doc.get(), runs); }
  // The index counts all fragments, pictures included: after a picture is put in at 1, the run
  // that was at 1 is found at 2. The cast is unchecked, so the caller must know that a run stands
  // there.
  static TUChars* Run(TUParagraph* p, int i) { return static_cast<TUChars*>(p->Fragments[i]); }
  // Only for entries that are runs; some cases also store paragraphs or pictures, which they read
  // from at directly. A bad index throws instead of reading past the end.
  TUChars* RunAt(std::size_t i) { return static_cast<TUChars*>(at.at(i)); }
  TUImage* Float(TUParagraph* p, double w, double h, TUFloatType side) { return FloatingPicture(b, p, w, h, side, 0); }
  TUTable* Table(TUParagraph* p, const std::vector<std::vector<std::string>>& texts, double colWidth) {
    return BorderedTable(b, p, texts, colWidth);
  }
  // Rows, columns, paragraphs and runs all count from 0. The first part of the cell must be a
  // paragraph when para is left at 0, as the cast is not checked.
  static TUChars* CellRun(TUTable* t, int r, int c, int para = 0, int run = 0) {
    return Run(static_cast<TUParagraph*>(t->GetCell(r, c)->Parts[para]), run);
  }
};

// Describes a change but makes none: the caller edits the document first and then hands the result
// to the builder. An index of -1 stands for a change in front of the run's first character.
TUModification Insert(TUFragment* f, int index) {
  return CreateTUModification(pkModification_Insert, f, index, false, false, 0);
}

// Types Text before character Pos of Run; the change starts one character to the left.
TUModification Type(TUChars* run, int pos, const std::string& text) {
  // With "ab", position 2 and " cd", the run becomes "ab cd" and the change is reported at index
  // 1, the "b". Position 0 would report -1.
  run->Text.insert(static_cast<std::size_t>(pos), text);
  return Insert(run, pos - 1);
}

// Reports the last character kept in front of the gap, since the erased ones can no longer be
// pointed at. Erasing 30 characters at 4 reports index 3.
TUModification Erase(TUChars* run, int pos, int count) {
  run->Text.erase(static_cast<std::size_t>(pos), static_cast<std::size_t>(count));
  return CreateTUModification(pkModification_Delete, run, pos - 1, false, false, 0);
}

// 62 characters in words of three to six letters, which gives the line breaker many places to cut.
// Some cases count on positions in it, so changing the text changes what they test.
const char kText[] = "one two three four five six seven eight nine ten eleven twelve";

// One row of the table below. build makes the document and fills at; edit runs after the first
// global build, changes the document and returns the matching modification. reported is the kind
// the builder must announce for that edit, which need not be the kind passed in.
struct Case {
  const char* name;
  std::function<void(Doc&)> build;
  std::function<TUModification(Doc&)> edit;
  TUModificationKind reported = pkModification_Insert;
};

// The names become test names with every character other than a letter or digit turned into an
// underscore, so two names must not differ in punctuation alone.
const Case kCases[] = {
    {"typing at the area start",
     [](Doc& d) {
       d.at.push_back(Doc::Run(d.Para({kText}), 0));
       d.Para({"second"});
     },
     [](Doc& d) {
       // No character stands to the left of the new text, so the change is reported at -1. Type
       // would give the same index for position 0.
       d.RunAt(0)->Text.insert(0, "a few more words ");
       return Insert(d.RunAt(0), -1);
     }},
    {"typing at an end run",
     [](Doc& d) {
       TUParagraph* p = d.Para({"aaa bbb ", "ccc"});
       // Fragment 1 is "ccc", the last text of the paragraph, and the typing goes after its third
       // character, so the change runs right up to the end of the paragraph.
       d.at.push_back(Doc::Run(p, 1));
       d.Para({kText});
     },
     [](Doc& d) { return Type(d.RunAt(0), 3, " ddd eee fff ggg hhh iii jjj"); }},
    {"typing before float-free paragraphs",
     [](Doc& d) {
       // The second of five paragraphs is edited, so the three after it must move by the added
       // height with their margins and line spacing intact.
       for (int i = 0; i < 5; ++i) {
         TUParagraph* p = d.Para({kText});
         p->Margin = {2, 3, 0, 0};
         p->LinesSpacing = 1;
         d.at.push_back(Doc::Run(p, 0));
       }
     },
     [](Doc& d) { return Type(d.RunAt(1), 8, "inserted words make another line "); }},
    {"typing that keeps the line count",
     [](Doc& d) {
       for (int i = 0; i < 3; ++i) d.at.push_back(Doc::Run(d.Para({kText}), 0));
     },
     [](Doc& d) { return Type(d.RunAt(1), 3, "x"); }},
    {"deleting a line's worth",
     [](Doc& d) {
       for (int i = 0; i < 3; ++i) d.at.push_back(Doc::Run(d.Para({kText}), 0));
     },
     [](Doc& d) { return Erase(d.RunAt(1), 4, 30); },
     pkModification_Delete},
    {"typing beside a left float",
     [](Doc& d) {
       TUParagraph* p = d.Para({"float here"});
       d.Float(p, 50, 70, cuFloat_Left);
       d.at.push_back(Doc::Run(d.Para({kText}), 0));
       d.Para({kText});
       d.Para({kText});
     },
     [](Doc& d) { return Type(d.RunAt(0), 4, "and a few more words "); }},
    {"typing beside a right float",
     [](Doc& d) {
       TUParagraph* p = d.Para({"float here"});
       d.Float(p, 60, 40, cuFloat_Right);
       d.at.push_back(Doc::Run(d.Para({kText}), 0));
       TUParagraph* c = d.Para({kText});
       c->Clear = true;
     },
     [](Doc& d) { return Type(d.RunAt(0), 0 + 3, " wider"); }},
    {"a new paragraph after an end of paragraph",
     [](Doc& d) {
       TUParagraph* p = d.Para({kText});
       d.at.push_back(p);
       d.Para({kText});
     },
     [](Doc& d) {
       auto* p = static_cast<TUParagraph*>(d.at[0]);
       // The new paragraph goes in at position 1, right after the one stored in at. The change is
       // reported on the last fragment of that earlier paragraph, its end-of-paragraph run,
       // because the layout is the same up to there.
       d.b.Paragraph(d.doc.get(), {"a new paragraph in between"}, true, 1);
       return Insert(p->Fragments[p->Fragments.Count() - 1], 0);
     }},
    {"a deleted run",
     [](Doc& d) {
       TUParagraph* p = d.Para({"aaa ", "bbb ccc ddd eee ", "fff ggg hhh iii jjj"});
       d.at.push_back(Doc::Run(p, 0));
       d.at.push_back(Doc::Run(p, 1));
       d.Para({kText});
     },
     [](Doc& d) {
       // The freed run cannot be named in the modification, so the change is put on the run before
       // it: "aaa " has four characters and index 3 is its last.
       FreeUObject(d.at[1]);
       return CreateTUModification(pkModification_Delete, d.RunAt(0), 3, false, false, 0);
     },
     pkModification_Delete},
    {"a deleted paragraph",
     [](Doc& d) {
       d.at.push_back(Doc::Run(d.Para({kText}), 0));
       d.at.push_back(d.Para({kText}));
       d.Para({kText});
     },
     [](Doc& d) {
       FreeUObject(d.at[1]);
       // Index 5 lies inside "two", far ahead of the end of this 62-character run. A modification
       // may start earlier than the real change; it must not start later.
       return CreateTUModification(pkModification_Delete, d.RunAt(0), 5, false, false, 0);
     },
     pkModification_Delete},
    {"a deleted float",
     [](Doc& d) {
       TUParagraph* p = d.Para({"aaa bbb ccc ", "ddd eee fff ggg hhh iii jjj kkk lll mmm nnn"});
       // The picture sits between the two runs as fragment 1. Its removal is reported at index 11,
       // the last of the 12 characters of "aaa bbb ccc ", and lines that made room for it must get
       // their full width back.
       TUImage* img = d.b.Media<TUImage>(p, "", 1);
       img->Width = CreateTUSize(cuSize_Abs, 50);
       img->Height = CreateTUSize(cuSize_Abs, 60);
       img->Float = cuFloat_Left;
       d.at.push_back(Doc::Run(p, 0));
       d.at.push_back(img);
       d.Para({kText});
     },
     [](Doc& d) {
       FreeUObject(d.at[1]);
       return CreateTUModification(pkModification_Delete, d.RunAt(0), 11, false, false, 0);
     },
     pkModification_Delete},
    {"typing in a bottom-aligned cell",
     [](Doc& d) {
       TUTable* t = d.Table(d.Para({"before"}), {{"tall cell with many words in it", "ab"}}, 90);
       // The left cell has the longer text and sets the row height, so the edited text has room
       // above it and its offset in the cell must be worked out again.
       t->GetCell(0, 1)->VCellAlign = cuVCellAlign_Bottom;
       d.at.push_back(Doc::CellRun(t, 0, 1));
       d.Para({"after"});
     },
     [](Doc& d) { return Type(d.RunAt(0), 2, " cd"); }},
    {"typing in a middle-aligned cell that grows its row",
     [](Doc& d) {
       TUTable* t = d.Table(d.Para({"before"}), {{"aa bb", "ab"}, {"x", "y"}}, 90);
       // The cell that is not edited is aligned too: when its neighbour makes the row taller, its
       // content must shift although none of its text changed.
       t->GetCell(0, 0)->VCellAlign = cuVCellAlign_Middle;
       t->GetCell(0, 1)->VCellAlign = cuVCellAlign_Bottom;
       d.at.push_back(Doc::CellRun(t, 0, 1));
       d.Para({"after"});
     },
     [](Doc& d) { return Type(d.RunAt(0), 2, " cd ef gh ij kl mn op qr st"); }},
    {"typing in a row-spanning cell",
     [](Doc& d) {
       TUTable* t = d.Table(d.Para({}), {{"aa", "bb"}, {"cc", "dd"}}, 90);
       // The edited cell covers two rows, so its growth concerns the heights of both rows and not
       // just the one it starts in.
       kelm_test::Span(t, 0, 0, 2, 1);
       d.at.push_back(Doc::CellRun(t, 0, 0));
       d.Para({"after"});
     },
     [](Doc& d) { return Type(d.RunAt(0), 2, " more words that need lines"); }},
    {"typing in a cell of a relative table",
     [](Doc& d) {
       TUTable* t = d.Table(d.Para({"in front"}), {{"aa", "bb"}}, 0);
       // These relative widths replace the zero width given to Table, so the cells depend on the
       // width available to the table.
       t->Width = CreateTUSize(cuSize_Rel, 100);
       for (TUCol* c : t->Cols) c->Width = CreateTUSize(cuSize_Rel, 50);
       d.at.push_back(Doc::CellRun(t, 0, 1));
       d.Para({"after"});
     },
     [](Doc& d) { return Type(d.RunAt(0), 2, " more words that need lines"); }},
    {"typing before a float anchored in mid-line",
     [](Doc& d) {
       TUParagraph* p = d.Para({"aaa bbb ccc ", "ddd eee fff ggg hhh iii jjj kkk lll mmm nnn"});
       TUImage* img = d.b.Media<TUImage>(p, "", 1);
       img->Width = CreateTUSize(cuSize_Abs, 70);
       img->Height = CreateTUSize(cuSize_Abs, 40);
       img->Float = cuFloat_Right;
       // Typing six characters in the run ahead of the picture moves its anchor along the line and
       // perhaps onto another one, so the float has to be placed again.
       d.at.push_back(Doc::Run(p, 0));
       d.Para({kText});
     },
     [](Doc& d) { return Type(d.RunAt(0), 4, "xx yy "); }},
    {"typing after a relative picture that is built again",
     [](Doc& d) {
       TUParagraph* p = d.Para({"aaa bbb ccc ", "ddd eee"});
       TUImage* img = d.b.Media<TUImage>(p, "", 1);
       img->Width = CreateTUSize(cuSize_Rel, 50);
       img->Height = CreateTUSize(cuSize_Abs, 20);
       // The picture took fragment 1, which makes "ddd eee" fragment 2.
       d.at.push_back(Doc::Run(p, 2));
       d.Para({kText});
     },
     [](Doc& d) {
       TUModification m = Type(d.RunAt(0), 3, " more");
       // Type fills in the usual options, so the option under test is set on its result.
       m.Options = ModificationOption(pkRebuildRelBlocks);
       return m;
     }},
    {"typing in a bottom-aligned cell that is cleared",
     [](Doc& d) {
       // The same document and typing as the earlier bottom-aligned case; only the option differs,
       // so both ways of rebuilding the cell must end in the same layout.
       TUTable* t = d.Table(d.Para({"before"}), {{"tall cell with many words in it", "ab"}}, 90);
       t->GetCell(0, 1)->VCellAlign = cuVCellAlign_Bottom;
       d.at.push_back(Doc::CellRun(t, 0, 1));
       d.Para({"after"});
     },
     [](Doc& d) {
       TUModification m = Type(d.RunAt(0), 2, " cd");
       m.Options = ModificationOption(pkClearCell);
       return m;
     }},
    {"typing in a cell with absolutes",
     [](Doc& d) {
       TUTable* t = d.Table(d.Para({"before"}), {{"aa bb", "ab"}}, 90);
       // Opposite corners on purpose: as the text makes the cell taller, the picture anchored at
       // the bottom right must follow the edge while the one at the top left keeps its place.
       for (TUAnchorType a : {cuAnchor_LeftTop, cuAnchor_RightBottom}) {
         TUPtr<TUImage> img = d.b.NewMedia<TUImage>("");
         img->Width = CreateTUSize(cuSize_Abs, 10);
         img->Height = CreateTUSize(cuSize_Abs, 8);
         // The picture is handed over with std::move, so img must not be used after this call.
         d.b.Absolute(t->GetCell(0, 1), std::move(img), a, 2, 3);
       }
       d.at.push_back(Doc::CellRun(t, 0, 1));
       d.Para({"after"});
     },
     [](Doc& d) { return Type(d.RunAt(0), 2, " cd ef gh ij kl mn"); }},
    {"typing in a cell of an automatic-width column",
     [](Doc& d) {
       // Without fixed column widths, the typed text can change the columns and with them the
       // other cells. The builder is expected to answer with a global build, hence the reported
       // kind that differs from the insert passed in.
       TUTable* t = d.Table(d.Para({}), {{"aa", "bb"}}, 0);
       d.at.push_back(Doc::CellRun(t, 0, 1));
     },
     [](Doc& d) { return Type(d.RunAt(0), 2, " wider"); },
     pkModification_Global},
};

// The fixture holds no state; the test body makes a fresh Doc, so no case sees the layout of
// another.
class IncrementalEqualsGlobal : public ::testing::TestWithParam<Case> {};

TEST_P(IncrementalEqualsGlobal, DumpsAgree) {
  const Case& c = GetParam();
  Doc d;
  c.build(d);
  d.builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  // Taken before the edit, for the last check of the test.
  const std::string before = d.vdoc.DumpToString();
  d.builder.BuildVDocument(c.edit(d));
  ASSERT_EQ(d.builds.size(), 2u);  // one report per edit, however many rebuilds it took inside
  // Must come before the comparison below, which makes a global build of its own and so adds
  // another report.
  EXPECT_EQ(d.builds[1], c.reported);
  // The qualified name is needed because the fixture class in this namespace has the same name as
  // the helper function.
  EXPECT_TRUE(plix_test::IncrementalEqualsGlobal(d.builder, d.vdoc));
  // The helper has left a global layout of the edited document. If it equalled the first dump, the
  // comparison above would have passed without testing anything.
  EXPECT_NE(before, d.vdoc.DumpToString()) << "the edit changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Edits, IncrementalEqualsGlobal, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n;
                           // GoogleTest does not accept spaces or punctuation in these names. The
                           // cast is there because std::isalnum is undefined for negative values,
                           // which a plain char can hold.
                           for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

// Several edits one after another keep agreeing, and a rebuild after nothing changed gives the same model.
TEST(IncrementalBuild, SuccessiveEditsAgreeWithGlobalBuilds) {
  Doc d;
  TUParagraph* p = d.Para({kText});
  d.Float(p, 40, 50, cuFloat_Left);
  // The float was put in as fragment 0, so the text run is now fragment 1.
  TUChars* r = Doc::Run(p, 1);
  TUChars* r2 = Doc::Run(d.Para({kText}), 0);
  d.Para({kText});
  d.builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  const std::string first = d.vdoc.DumpToString();
  // Announces a change at index 2 although the text is untouched; the rebuild must reproduce the
  // same dump.
  d.builder.BuildVDocument(Insert(r, 2));
  EXPECT_EQ(d.vdoc.DumpToString(), first);
  for (int i = 0; i < 12; ++i) {
    // Alternates between the paragraph with the float and the one after it, and the text piles up.
    // The first round turns "one two" into "onw e two".
    d.builder.BuildVDocument(i % 2 ? Type(r2, 5, "qq ") : Type(r, 2, "w "));
    const std::string inc = d.vdoc.DumpToString();
    d.builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
    ASSERT_EQ(inc, d.vdoc.DumpToString()) << i;
  }
}

}  // namespace

namespace {

// The rebuild re-lays only what the edit reaches: the lines of the paragraphs after the stop and the words of the
// runs it does not re-cut stay the same objects.
TEST(IncrementalBuild, ReLaysOnlyWhatTheEditReaches) {
  Doc d;
  std::vector<TUChars*> runs;
  for (int i = 0; i < 6; ++i) runs.push_back(Doc::Run(d.Para({kText}), 0));
  d.builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  TVContainer* main = d.vdoc.MainBlock.get();
  // Pointers are compared rather than dumps, since a dump cannot tell a reused block from an equal
  // one built anew.
  TVBlock* lastLine = main->Contents.back();
  TVBlock* firstLine = main->Contents.front();
  TVBlock* word = (*runs[2]->VBlocks)[0];  // before the change: reused
  TVBlock* nextWord = (*runs[3]->VBlocks)[0];
  double height = main->Height;
  double y = lastLine->Y;
  // Typing after the last character leaves the first word of the same run ahead of the change, so
  // that word must survive as the same object.
  d.builder.BuildVDocument(Type(runs[2], static_cast<int>(runs[2]->Text.size()), "x"));
  EXPECT_EQ(main, d.vdoc.MainBlock.get());
  EXPECT_EQ(main->Contents.back(), lastLine);
  EXPECT_EQ(main->Contents.front(), firstLine);
  EXPECT_EQ((*runs[2]->VBlocks)[0], word);
  EXPECT_EQ((*runs[3]->VBlocks)[0], nextWord);
  // Holds whether or not the extra character adds a line: the last line moves by exactly what the
  // whole area gained, which may be nothing.
  EXPECT_EQ(lastLine->Y - y, main->Height - height);
  // More lines: the rest moves down by what they add.
  y = lastLine->Y;
  height = main->Height;
  d.builder.BuildVDocument(Type(runs[2], 3, " a few words that need more lines"));
  EXPECT_EQ(main->Contents.back(), lastLine);
  EXPECT_GT(lastLine->Y, y);
  EXPECT_EQ(lastLine->Y - y, main->Height - height);
}

}  // namespace

namespace {

// An edit in a cell re-lays the cell; when its row keeps its height, nothing outside the cell is touched, and when
// the row grows the paragraphs after the table move down.
TEST(IncrementalBuild, ACellEditStaysInItsCellWhileTheRowFits) {
  Doc d;
  TUTable* t = d.Table(d.Para({"before"}), {{"tall cell with many words in it", "ab"}}, 90);
  TUChars* run = Doc::CellRun(t, 0, 1);
  TUChars* other = Doc::CellRun(t, 0, 0);
  d.Para({"after"});
  d.builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  TVContainer* main = d.vdoc.MainBlock.get();
  TVBlock* after = main->Contents.back();
  // Contents[0] is the line of "before" and Contents[1] the line holding the table of the same
  // paragraph.
  TVBlock* tableLine = main->Contents[1];
  TVBlock* otherWord = (*other->VBlocks)[0];
  const double y = after->Y;
  d.builder.BuildVDocument(Type(run, 2, " cd"));
  EXPECT_EQ(main->Contents.back(), after);
  EXPECT_EQ(main->Contents[1], tableLine);
  EXPECT_EQ((*other->VBlocks)[0], otherWord);
  EXPECT_EQ(after->Y, y);
  // Goes in at position 2 again, in front of the earlier " cd". The 33 new characters make this
  // cell the taller one, so the row has to grow.
  d.builder.BuildVDocument(Type(run, 2, " ef gh ij kl mn op qr st uv wx yz"));
  EXPECT_EQ(main->Contents.back(), after);
  EXPECT_GT(after->Y, y);
  // Even with a taller row, the neighbouring cell keeps its word blocks.
  EXPECT_EQ((*other->VBlocks)[0], otherWord);
}

}  // namespace

namespace {

// Random typing and deleting all over a document with floats and a table: after every edit the incremental
// layout equals a global one.
class RandomEdits : public ::testing::TestWithParam<unsigned> {};
TEST_P(RandomEdits, AgreeWithGlobalBuilds) {
  Doc d;
  // The runs that edits may pick: six paragraphs, then three cells, then the closing paragraph. It
  // must follow each insertion and deletion of a paragraph, or a later round would use a freed
  // run.
  std::vector<TUChars*> runs;
  for (int i = 0; i < 6; ++i) {
    TUParagraph* p = d.Para({kText});
    runs.push_back(Doc::Run(p, 0));
    if (i == 1) d.Float(p, 40, 70, cuFloat_Left);
    if (i == 3) d.Float(p, 50, 30, cuFloat_Right);
  }
  TUTable* t = d.Table(d.Para({"table"}), {{"aa bb cc", "dd"}, {"ee", "ff gg"}}, 90);
  t->GetCell(0, 1)->VCellAlign = cuVCellAlign_Bottom;
  t->GetCell(1, 0)->VCellAlign = cuVCellAlign_Middle;
  runs.push_back(Doc::CellRun(t, 0, 0));
  runs.push_back(Doc::CellRun(t, 0, 1));
  runs.push_back(Doc::CellRun(t, 1, 1));
  runs.push_back(Doc::Run(d.Para({kText}), 0));
  d.builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  unsigned seed = GetParam();
  // A small generator of its own makes a seed give the same edits everywhere; unsigned overflow
  // wraps by definition. The upper bits are used because the low ones repeat quickly. With seed 1
  // the first draw is 16838, and with ten runs that picks runs[8], the cell at row 1, column 1. n
  // must not be 0, and adding or reordering calls changes all later edits.
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const char* const inserts[] = {"x", "ab ", " cd", "longer words here ", " "};
  for (int i = 0; i < 80; ++i) {
    TUChars* r = runs[next(static_cast<unsigned>(runs.size()))];
    const int len = static_cast<int>(r->Text.size());
    TUModification m;
    auto* para = static_cast<TUParagraph*>(r->Parent);
    // The parent of a cell's paragraph is the cell, so paragraphs in the table get typing and
    // erasing only.
    const bool inMain = dynamic_cast<TUDocument*>(para->Parent) != nullptr;
    const int at = inMain ? d.doc->Parts.IndexOf(para) : -1;
    bool plain = false;
    for (TUFragment* f : para->Fragments) plain = plain || dynamic_cast<TUBlock*>(f) == nullptr;
    // Needs a paragraph in front to carry the change, so the first one is never deleted, and at
    // least four remain. The draw comes last and is made only when the other conditions hold.
    if (inMain && at > 0 && d.doc->Parts.Count() > 4 && next(10) == 0) {
      // The paragraph goes; the change starts at the end of the one before.
      auto* prev = static_cast<TUParagraph*>(d.doc->Parts[at - 1]);
      TUChars* before = nullptr;
      for (TUFragment* f : prev->Fragments)
        if (auto* c = dynamic_cast<TUChars*>(f); c && !TUEdit::IsEop(c)) before = c;
      if (!before) continue;
      // Must happen before the paragraph is freed, while its fragments can still be walked.
      for (TUFragment* f : para->Fragments) runs.erase(std::remove(runs.begin(), runs.end(), f), runs.end());
      if (dynamic_cast<TUTable*>(para->Fragments[0])) continue;
      // A paragraph with a table stays, because runs also holds runs from inside the cells, which
      // would be freed with it.
      bool hasTable = false;
      for (TUFragment* f : para->Fragments) hasTable = hasTable || dynamic_cast<TUTable*>(f);
      if (hasTable) continue;
      FreeUObject(para);
      m = CreateTUModification(pkModification_Delete, before, static_cast<int>(before->Text.size()) - 1, false,
                               false, 0);
    } else if (inMain && at == 0 && next(4) == 0) {
      r->Text.insert(0, inserts[next(5)]);  // typing at the very start of the area
      // The first paragraph has no float in front of its text, so -1 on this run is the very start
      // of the area.
      m = Insert(r, -1);
    } else if (inMain && plain && next(8) == 0) {
      // A new paragraph after this one (the change ends the paragraph at its end of paragraph).
      TUParagraph* np = d.b.Paragraph(d.doc.get(), {inserts[next(5)]}, true, at + 1);
      np->Clear = next(2) == 0;
      // Later rounds can then type into the new paragraph, erase from it or delete it.
      runs.push_back(Doc::Run(np, 0));
      m = Insert(para->Fragments[para->Fragments.Count() - 1], 0);
    } else if (len > 3 && next(3) == 0) {
      // The position runs from 1 to len - 1 and the count is cut to what remains: with len 4 and
      // pos 3, one character goes. The first character always stays, so no run becomes empty and
      // the draw over len in the typing branch never divides by zero.
      const int pos = 1 + static_cast<int>(next(static_cast<unsigned>(len - 1)));
      m = Erase(r, pos, std::min(1 + static_cast<int>(next(6)), len - pos));
    } else {
      // From 1 to len, where len itself appends after the last character.
      const int pos = 1 + static_cast<int>(next(static_cast<unsigned>(len)));
      m = Type(r, pos, inserts[next(5)]);
    }
    d.builder.BuildVDocument(m);
    ASSERT_TRUE(plix_test::IncrementalEqualsGlobal(d.builder, d.vdoc)) << "edit " << i << " in \"" << r->Text << "\"";
  }
}
// The upper end of Range is left out, so the seeds are 1 to 8.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomEdits, ::testing::Range(1u, 9u));

}  // namespace

// The print preparation: the working document's content, pagination with synthetic metrics and the page frames.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "ObservedExceptions.h"
#include "Platform_Fonts.h"
#include "PrepareTestSupport.h"
#include "PrintPreparator.h"

using namespace prep_test;
namespace fs = std::filesystem;

namespace {

// In the working document the content is cell (0, 0) of the frame table. This differs from a
// finished page, where the body is in row 1. The pointer belongs to the document and dies with it.
TUCell* ContentOf(TUDocument* work) {
  auto* frame = dynamic_cast<TUParagraph*>(work->Parts[0]);
  return CellAt(dynamic_cast<TUTable*>(frame->Fragments[0]), 0, 0);
}

// The texts (end runs left out) of every run below an object, joined by "|".
std::string Texts(TUObject* obj) {
  // Empty runs are kept here, so a number followed by an empty title shows as "2|". An empty text
  // at the very start leaves no bar, since the separator depends on what has been collected so
  // far.
  std::string out;
  for (TUObject* o : obj->Children())
    if (auto* c = dynamic_cast<TUChars*>(o); c && !TUEdit::IsEop(c)) out += (out.empty() ? "" : "|") + c->Text;
  return out;
}

// Gives null for a part that is no paragraph, has no fragments or doesn't start with a table. The
// tests use that to tell parts placed straight into the content cell from those wrapped in a
// number column and a text column.
TUTable* WrapperTable(TUAreaPart* part) {
  auto* p = dynamic_cast<TUParagraph*>(part);
  return p && !p->Fragments.empty() ? dynamic_cast<TUTable*>(p->Fragments[0]) : nullptr;
}

TPageData Standard() {
  TPageData d;
  d.BodyWidth = 710;
  d.BodyHeight = 910;
  return d;
}

// The fixture keeps the working document in work because the cell that Build returns points into
// it. Build moves the module's document out, so it can be called once per fixture, after all
// content has been added. The provider must stay declared before the scope that refers to it.
struct ContentFixture {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  Module m = NewModule();
  TPrintPreparator prep;
  TUPtr<TUDocument> work;

  // Null means that the document was refused; the tests assert on it before going into the
  // content.
  TUCell* Build(TPageData data = Standard()) {
    work = prep.PrepareWorkDocument(std::move(m.doc), data);
    return work ? ContentOf(work.get()) : nullptr;
  }
};

// The list tables: the parts after the top lines that hold a list table (left margin 90).
std::vector<TUTable*> ListTables(TUCell* content) {
  std::vector<TUTable*> lists;
  for (TUAreaPart* part : content->Parts) {
    auto* p = dynamic_cast<TUParagraph*>(part);
    // The left margin separates a list from the wrappers of ordinary content, which are also
    // paragraphs starting with a table.
    if (p && p->Margin[cuSide_Left] == 90 && WrapperTable(p)) lists.push_back(WrapperTable(p));
  }
  return lists;
}

}  // namespace

TEST(PrintContent, HeadingsAreNumberedWithSkippedLevelsAsZeroAndListed) {
  ContentFixture f;
  for (auto [style, text] : std::vector<std::pair<std::string, std::string>>{{"sidehead1", "A"},
                                                                             {"sidehead2", "B"},
                                                                             {"sidehead2", "C"},
                                                                             {"sidehead0", "Z"},
                                                                             {"sidehead1", "D"},
                                                                             {"sidehead3", "E"},
                                                                             {"centerhead2", "T"}})
    Para(f.m.content, style, text);
  TUCell* content = f.Build();
  ASSERT_TRUE(content);
  // Contents heading and its list, then the body.
  ASSERT_EQ(content->Parts.Count(), 2 + 7);
  EXPECT_EQ(Texts(content->Parts[0]), Cp(u8"Оглавление"));
  std::vector<std::string> numbers, texts;
  // Parts 0 and 1 are the contents title and its list, so the seven source headings start at index
  // 2.
  for (int i = 2; i < content->Parts.Count(); ++i) {
    TUTable* w = WrapperTable(content->Parts[i]);
    if (!w) {  // sidehead0: straight into the content cell
      EXPECT_EQ(static_cast<TUParagraph*>(content->Parts[i])->Style, "sidehead0");
      // The placeholder keeps both vectors in step, so that entry i of each speaks of the same
      // heading.
      numbers.push_back("-");
      texts.push_back(Texts(content->Parts[i]));
      continue;
    }
    numbers.push_back(Texts(CellAt(w, 0, 0)));
    texts.push_back(Texts(CellAt(w, 0, 1)));
  }
  // A deeper level starts again after a higher one: B and C count 1.1 and 1.2 under A, and D goes
  // on with 2. E is of level 3 directly under D, so the missing level 2 counts as zero and gives
  // 2.0.1. Z and T take no number and don't disturb the count.
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "1.1", "1.2", "-", "2", "2.0.1", ""}));
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "B", "C", "Z", "D", "E", "T"}));

  std::vector<TUTable*> lists = ListTables(content);
  ASSERT_EQ(lists.size(), 1u);
  TUTable* toc = lists[0];
  ASSERT_EQ(toc->Rows.Count(), 6);  // no entry for sidehead0
  // With Z left out, the rows are A, B, C, D, E, T, so index 4 is E.
  EXPECT_EQ(Texts(toc->Rows[4]), "2.0.1|E");
  TUCell* title = CellAt(toc, 5, 0);
  // A centred heading has no number, so its title cell takes over the number column too.
  EXPECT_EQ(title->ColSpan, 2);
  EXPECT_EQ(Texts(title), "T");
  // One placement is kept for each of the six list rows.
  EXPECT_EQ(f.prep.PlacementsForTest().Count(), 6);
}

TEST(PrintContent, CaptionsMakeListEntriesOnlyWithTextAfterTheirMarker) {
  ContentFixture f;
  KelmBuilder b;
  struct Case {
    std::string source, after;
    bool endRun;
  };
  // In order: a title to be trimmed, an ordinary figure, a marker as the very last fragment, a
  // marker followed only by the end run, and a caption without marker. The third and fourth differ
  // just in the end run, and that decides whether there is an entry.
  const std::vector<Case> cases = {{"table", "  Heads  ", true}, {"ill", " Pump", true}, {"ill", "", false},
                                   {"ill", "", true},            {"", " Plain", true}};
  for (const Case& c : cases) {
    // All cases begin with the same word, so the list an entry goes to can depend only on the
    // Source of the marker run.
    TUParagraph* p = b.Paragraph(f.m.content, {Cp(u8"Таблица")}, false);
    p->Style = "caption";
    // The marker reads "1" every time, yet the second figure is listed as 2: the list number comes
    // from the preparer's own count and not from the text.
    if (!c.source.empty()) b.Run(p, "1")->Source = c.source;
    if (!c.after.empty()) b.Run(p, c.after);
    if (c.endRun) b.EndRun(p);
  }
  TUCell* content = f.Build();
  ASSERT_TRUE(content);
  std::vector<TUTable*> lists = ListTables(content);
  ASSERT_EQ(lists.size(), 2u);  // tables, figures
  ASSERT_EQ(lists[0]->Rows.Count(), 1);
  EXPECT_EQ(Texts(lists[0]->Rows[0]), "1|Heads");
  ASSERT_EQ(lists[1]->Rows.Count(), 2);  // the marker-last caption gets none and takes no number
  EXPECT_EQ(Texts(lists[1]->Rows[0]), "1|Pump");
  EXPECT_EQ(Texts(lists[1]->Rows[1]), "2|");  // an empty title
  // The caption without marker still prints, centred.
  auto* last = WrapperTable(content->Parts[content->Parts.Count() - 1]);
  ASSERT_TRUE(last);
  auto* plain = static_cast<TUParagraph*>(CellAt(last, 0, 1)->Parts[0]);
  EXPECT_EQ(plain->HAlign, cuHAlign_Center);
  EXPECT_EQ(Texts(plain), Cp(u8"Таблица") + "| Plain");
}

TEST(PrintContent, RunsAreRestyledAndFontsMapped) {
  ContentFixture f;
  KelmBuilder b;
  TUParagraph* p = b.Paragraph(f.m.content, {}, true);
  // The font names are written in unusual case on purpose, to show that the mapping ignores it.
  for (auto [font, text] : std::vector<std::pair<std::string, std::string>>{
           {"Times New Roman", "a"}, {"SYMBOL", "b"}, {"WingDings", "c"}}) {
    kelm_test::RunStyle s;
    s.Font = font;
    s.Size = 30;
    s.Underline = true;
    // Only the first run is bold, so the check below can tell keeping the attribute from setting
    // it for all runs.
    s.Bold = text == "a";
    s.Color = CreateTUColor(255, 0, 0);
    b.Run(p, text, s);
  }
  TUCell* content = f.Build();
  ASSERT_TRUE(content);
  TUParagraph* printed = static_cast<TUParagraph*>(CellAt(WrapperTable(content->Parts[0]), 0, 1)->Parts[0]);
  std::vector<std::string> fonts;
  for (TUFragment* fr : printed->Fragments) {
    auto* c = static_cast<TUChars*>(fr);
    // The end run is left out of the checks, which leaves the three runs added above.
    if (TUEdit::IsEop(c)) continue;
    fonts.push_back(c->Font);
    // Size, underline and colour of the source are replaced (30 becomes the small print size, red
    // 255 becomes 0), while bold survives.
    EXPECT_DOUBLE_EQ(c->Size, print_sizes::Small);
    EXPECT_FALSE(c->Underline);
    EXPECT_EQ(c->Color.R, 0);
    EXPECT_EQ(c->Style, "paragraph");
    EXPECT_EQ(c->Bold, c->Text == "a");
  }
  // Times New Roman turns into Arial, but the symbol fonts must stay themselves, or their
  // characters would print as other signs.
  EXPECT_EQ(fonts, (std::vector<std::string>{"Arial", "Symbol", "Wingdings"}));
  EXPECT_EQ(printed->Margin[cuSide_Left], 3);
}

TEST(PrintContent, HeaderTablesRuleEveryOtherDataRowAndDropAnEmptyLastRow) {
  ContentFixture f;
  KelmBuilder b;
  TUParagraph* holder = b.Paragraph(f.m.content);
  TUTable* t = b.Table(holder, {{"H1", "H2"}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"", ""}});
  t->GetCell(0, 0)->Category = t->GetCell(0, 1)->Category = "tableheader";
  t->GetCell(4, 1)->RowSpan = 3;  // reaches into the empty last row and beyond
  TUCell* content = f.Build();
  ASSERT_TRUE(content);
  TUTable* w = WrapperTable(content->Parts[0]);
  auto* p = static_cast<TUParagraph*>(CellAt(w, 0, 1)->Parts[0]);
  auto* copy = dynamic_cast<TUTable*>(p->Fragments[0]);
  ASSERT_TRUE(copy);
  // Seven source rows, header included, become six because the last one holds no text.
  ASSERT_EQ(copy->Rows.Count(), 6);
  std::vector<bool> ruled;
  // Looks at data rows 1 to 5 of the copy: the top rule belongs to rows 1, 3 and 5.
  for (int r = 1; r < 6; ++r) ruled.push_back(copy->GetCell(r, 0)->BorderStyle[cuSide_Top] == cuBorder_Solid);
  EXPECT_EQ(ruled, (std::vector<bool>{true, false, true, false, true}));
  // A bottom rule closes the header (row 0) and the table (row 5), so the rows between have none.
  for (int r = 0; r < 6; ++r)
    EXPECT_EQ(copy->GetCell(r, 0)->BorderStyle[cuSide_Bottom] == cuBorder_Solid, r == 0 || r == 5) << r;
  EXPECT_EQ(copy->GetCell(0, 0)->BorderWidth[cuSide_Bottom], 1.0);
  // The cell spanned rows 4 to 6. With row 6 gone the span is cut to 2, or it would point past the
  // end of the table.
  EXPECT_EQ(copy->GetCell(4, 1)->RowSpan, 2);
  EXPECT_EQ(static_cast<TUChars*>(static_cast<TUParagraph*>(copy->GetCell(0, 0)->Parts[0])->Fragments[0])->Style,
            "tableheader");
}

TEST(PrintContent, NoticesImagesAndTopLines) {
  ContentFixture f;
  KelmBuilder b;
  TUParagraph* holder = b.Paragraph(f.m.content);
  // The first row is left empty because the preparation writes the heading word for the category
  // into the notice, as the text check below shows.
  TUTable* warning = b.Table(holder, {{"", ""}, {"", "Hot"}});
  warning->Category = "warning";
  TUParagraph* pictures = b.Paragraph(f.m.content);
  Illustration(pictures, "ill1")->Category = "0";
  Illustration(pictures, "ill2", "pic.png", "");  // no source type: dropped
  TPageData data = Standard();
  // Chapter and title become the first two parts, which shifts the notice to index 2 and the
  // pictures to index 3.
  data.Chapter = "7.2";
  data.Title = "Pump";
  TUCell* content = f.Build(data);
  ASSERT_TRUE(content);
  EXPECT_EQ(Texts(content->Parts[0]), "7.2");
  EXPECT_EQ(static_cast<TUParagraph*>(content->Parts[0])->Style, "centerhead1");
  EXPECT_EQ(Texts(content->Parts[1]), "Pump");
  auto* notice = dynamic_cast<TUTable*>(
      static_cast<TUParagraph*>(CellAt(WrapperTable(content->Parts[2]), 0, 1)->Parts[0])->Fragments[0]);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->Category, "warning");
  EXPECT_EQ(Texts(notice), Cp(u8"ВНИМАНИЕ") + "|Hot");
  auto* pictureRow = static_cast<TUParagraph*>(CellAt(WrapperTable(content->Parts[3]), 0, 1)->Parts[0]);
  // Only one image is left before the end run, so the picture without source type has gone from
  // the row.
  EXPECT_EQ(Form(pictureRow), "[I]|$");
  EXPECT_EQ(static_cast<TUImage*>(pictureRow->Fragments[0])->Width.SizeType, cuSize_Rel);
}

TEST(PrintContent, AWrongShapeKeepsPagesAndFreesTheDocument) {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  TPrintPreparator prep;
  // Kind 0 has a wrong category, kind 1 has lost the part with the table, and kind 2 is only
  // touched where it doesn't matter, as the control that must succeed.
  for (int kind = 0; kind < 3; ++kind) {
    Module m = NewModule();
    if (kind == 0) m.content->Category = "other";
    // The content table dies with this part, so m.table and m.content must not be used in this
    // round any more.
    if (kind == 1) FreeUObject(m.doc->Parts[0]);
    if (kind == 2) static_cast<TUParagraph*>(m.doc->Parts[0])->Fragments[0]->ID = "x";  // shape fine: pages made
    bool freed = false;
    // The hook is set before the document is moved away, since afterwards the test has no handle
    // on it. It has to fire for refused documents too: the preparer owns what it is given,
    // whatever the outcome.
    m.doc->OnRelease = [&](TUObject*) { freed = true; };
    // The list exists beforehand so that a failed call can be seen to leave the caller's old pages
    // in place. The saved pointer is only compared, as a successful call replaces the list.
    auto pages = std::make_unique<TUDocuments>();
    TUDocuments* before = pages.get();
    prep.Prepare(std::move(m.doc), Standard(), pages, true);
    EXPECT_TRUE(freed) << kind;
    EXPECT_EQ(pages.get() == before, kind != 2) << kind;
  }
}

TEST(PrintContent, CountersGoOnOverPrepareCalls) {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  TPrintPreparator prep;
  std::vector<std::string> numbers;
  for (int call = 0; call < 2; ++call) {
    Module m = NewModule();
    Para(m.content, "sidehead1", "A");
    TUPtr<TUDocument> work = prep.PrepareWorkDocument(std::move(m.doc), Standard());
    TUCell* content = ContentOf(work.get());
    // The heading is the last part, behind the contents title and list, so it is reached from the
    // end.
    numbers.push_back(Texts(CellAt(WrapperTable(content->Parts[content->Parts.Count() - 1]), 0, 0)));
  }
  // The count lives in the preparer and not in the document, so the second document goes on with
  // 2. Whoever wants numbering from 1 needs a new preparer.
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2"}));
}

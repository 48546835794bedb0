// Pagination of the print preparation with synthetic metrics (page body 200 units) and the page frames.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <filesystem>

#include "Platform_Fonts.h"
#include "Platform_Paths.h"
#include "Platform_QtText.h"
#include "Platform_Text.h"
#include "PrepareTestSupport.h"
#include "PrintPreparator.h"

using namespace prep_test;

namespace {

// End runs and empty runs are skipped, so a cell without printed text gives an empty vector and
// s[0] is valid on each returned string. The runs come in the order of Children(), which reaches
// down through paragraphs and nested tables.
std::vector<std::string> RunTexts(TUObject* obj) {
  std::vector<std::string> out;
  for (TUObject* o : obj->Children())
    if (auto* c = dynamic_cast<TUChars*>(o); c && !TUEdit::IsEop(c) && !c->Text.empty()) out.push_back(c->Text);
  return out;
}

// The bar goes in only once something has been collected, so {"p0", "p1"} becomes "p0|p1" and an
// empty list becomes "".
std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& t : v) s += (s.empty() ? "" : "|") + t;
  return s;
}

// A finished page is one table, the first fragment of its first paragraph. Its rows are the header
// (0), the body (1) and the footer (2). The result is null if that fragment is not a table, but
// the page must have a part with a fragment.
TUTable* FrameOf(TUDocument* page) {
  return dynamic_cast<TUTable*>(static_cast<TUParagraph*>(page->Parts[0])->Fragments[0]);
}
TUCell* BodyOf(TUDocument* page) { return CellAt(FrameOf(page), 1, 0); }
TUCell* FooterOf(TUDocument* page) { return CellAt(FrameOf(page), 2, 0); }

int CountImages(TUObject* obj) {
  int n = 0;
  for (TUObject* o : obj->Children()) n += dynamic_cast<TUImage*>(o) != nullptr;
  return n;
}

// Member order matters: the provider must exist before the scope that refers to it and outlive it,
// and the scope is in force before the module and the preparer are built. A fixture serves one
// Run, because Run gives the document away and m.content must not be used afterwards; the tests
// therefore make a new fixture in each loop round.
struct PageFixture {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  Module m = NewModule();
  TPrintPreparator prep;
  std::unique_ptr<TUDocuments> pages;
  std::vector<std::string> warnings;
  TPageData data;

  PageFixture() {
    // The body is low on purpose, so that a few dozen one-line paragraphs already need several
    // pages.
    data.BodyWidth = 710;
    data.BodyHeight = 200;
    data.Footer.Reserve = 0;
  }
  void Plain(int count, const std::string& prefix = "p") {
    for (int i = 0; i < count; ++i) Para(m.content, "", prefix + std::to_string(i));
  }
  // Hands the document to the preparer and gathers its warnings in the fixture. The result is the
  // page count, or -1 when no page list was made, which differs from an empty list.
  int Run(bool quiet = true) {
    prep.OnWarning = [this](const std::string& text) { warnings.push_back(text); };
    prep.Prepare(std::move(m.doc), data, pages, quiet);
    return pages ? pages->Count() : -1;
  }
  std::vector<std::string> Body(int page) { return RunTexts(BodyOf(pages->Items(page))); }
  // Every body text of every page, in order.
  std::vector<std::string> All() {
    std::vector<std::string> all;
    for (int i = 0; i < pages->Count(); ++i)
      for (auto& t : Body(i)) all.push_back(t);
    return all;
  }
};

// Builds the texts that Plain writes, for comparison: Numbered("p", 3) gives p0, p1, p2.
std::vector<std::string> Numbered(const std::string& prefix, int count) {
  std::vector<std::string> v;
  for (int i = 0; i < count; ++i) v.push_back(prefix + std::to_string(i));
  return v;
}

// A picture file of the given pixel size in Folder.
std::string Picture(const QTemporaryDir& dir, const std::string& name, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::gray);
  // The caller gets the bare name back, and the tests pair it with a document Folder set to this
  // directory.
  image.save(dir.filePath(QString::fromStdString(name)));
  return name;
}

// Builds the paragraph piece by piece, because the run carrying the marker in its Source must
// stand between the caption word and the title. The end run is held back by the false argument and
// added last.
TUParagraph* Caption(TUCell* cell, const std::string& marker, const std::string& title) {
  KelmBuilder b;
  TUParagraph* p = b.Paragraph(cell, {Cp(u8"Рисунок")}, false);
  p->Style = "caption";
  b.Run(p, "1")->Source = marker;
  b.Run(p, title);
  b.EndRun(p);
  return p;
}

}  // namespace

TEST(PrintPagination, ContentThatFitsGivesOnePageAndLongContentFlowsOverPagesOnce) {
  // Three paragraphs fit on one page; 40 and 90 do not.
  for (int count : {3, 40, 90}) {
    PageFixture f;
    f.Plain(count);
    const int pages = f.Run();
    if (count == 3) EXPECT_EQ(pages, 1);
    else EXPECT_GT(pages, 1);
    // Comparing the whole sequence shows at once that no paragraph is lost, doubled or put out of
    // order at a page break.
    EXPECT_EQ(f.All(), Numbered("p", count)) << count;
    for (int i = 0; i < pages; ++i) EXPECT_FALSE(f.Body(i).empty()) << count << " page " << i;
  }
}

TEST(PrintPagination, AHeadingNeverEndsAPageWithoutItsNextLine) {
  // The heading is moved down one line at a time over the page bottom.
  for (int before = 8; before <= 16; ++before) {
    PageFixture f;
    f.Plain(before);
    Para(f.m.content, "sidehead1", "HEAD");
    f.Plain(12, "q");
    const int pages = f.Run();
    ASSERT_GT(pages, 1);
    bool seen = false;
    for (int i = 0; i < pages; ++i) {
      std::vector<std::string> body = f.Body(i);
      // The search runs from the back because page 0 may hold HEAD twice, first in the contents
      // list and then as the heading. base() points one past the match: for {"1", "HEAD", "q0"} it
      // gives index 2, and the decrement below brings it to 1. Without a match it equals begin(),
      // so the page is skipped.
      auto at = std::find(body.rbegin(), body.rend(), "HEAD").base();
      if (at == body.begin()) continue;
      --at;
      // The list starts with its title, then number, text and page, so its HEAD has index 2. The
      // real heading has at least eight paragraphs before it and can't fall below 4.
      if (i == 0 && at - body.begin() < 4) continue;  // only the contents entry
      seen = true;
      // The contents entry must name the page where the heading really landed. Pages are counted
      // from 1 there, so index 1 is looked up as "1|HEAD|2".
      EXPECT_NE(Joined(f.Body(0)).find("1|HEAD|" + std::to_string(i + 1)), std::string::npos) << before;
      // This has to stop the test, since the next line reads the element after the heading.
      ASSERT_NE(at + 1, body.end()) << before << ": heading last on page " << i;
      EXPECT_EQ(*(at + 1), "q0");
      // Its number stands on the same page, just before it.
      ASSERT_NE(at, body.begin());
      EXPECT_EQ(*(at - 1), "1");
    }
    // Guards against a loop that skipped every page and so checked nothing.
    EXPECT_TRUE(seen) << before;
  }
}

TEST(PrintPagination, HeaderRowsAndTheCaptionRepeatOnEveryPageOfALongTable) {
  // The different counts shift the start of the table against the page bottom, so the first cut
  // falls in different places.
  for (int before : {0, 9, 11, 12}) {
    PageFixture f;
    f.Plain(before);
    KelmBuilder b;
    TUParagraph* p = b.Paragraph(f.m.content, {Cp(u8"Таблица")}, false);
    p->Style = "caption";
    b.Run(p, "1")->Source = "table";
    b.Run(p, " Long");
    b.EndRun(p);
    std::vector<std::vector<std::string>> rows = {{"H1", "H2"}};
    // Only data rows start with 'r'; the other texts start with p, H, v, a, a blank, a digit or a
    // Cyrillic letter. The checks below pick out rows by that first character, so new texts here
    // must not begin with it.
    for (int r = 0; r < 40; ++r) rows.push_back({"r" + std::to_string(r), "v"});
    TUTable* t = b.Table(b.Paragraph(f.m.content), rows);
    // Both cells of the first row get the category, which makes it the header row to be repeated.
    t->GetCell(0, 0)->Category = t->GetCell(0, 1)->Category = "tableheader";
    f.Plain(2, "after");
    const int pages = f.Run();
    ASSERT_GE(pages, 3) << before;
    std::vector<std::string> data;
    int tablePages = 0, firstTablePage = -1;
    for (int i = 0; i < pages; ++i) {
      std::vector<std::string> body = f.Body(i);
      const bool hasRows = std::any_of(body.begin(), body.end(), [](const std::string& s) { return s[0] == 'r'; });
      if (!hasRows) continue;
      if (++tablePages == 1) firstTablePage = i;
      const std::string text = Joined(body);
      // Caption first, then the header, then rows.
      const std::string caption = tablePages == 1 ? " Long|H1" : " Long" + Cp(u8" (продолжение)") + "|H1";
      EXPECT_NE(text.find(caption), std::string::npos) << before << " page " << i << ": " << text;
      if (tablePages > 1) {
        // On a continuation page the repeated caption is the very first text, with nothing left
        // over from before it.
        EXPECT_EQ(body[0], Cp(u8"Таблица")) << before;
      }
      for (auto& s : body)
        if (s[0] == 'r') data.push_back(s);
    }
    EXPECT_GE(tablePages, 3);
    // The rows gathered from all pages must be r0 to r39 once each, so repeating the header must
    // not repeat or drop a data row.
    EXPECT_EQ(data, Numbered("r", 40)) << before;
    // The list of tables gives the table's first page.
    const std::string first = Joined(f.Body(0));
    EXPECT_NE(first.find("1|Long|" + std::to_string(firstTablePage + 1)), std::string::npos) << first;
  }
}

TEST(PrintPagination, ATableWithoutRoomForHeaderAndCaptionMovesWithItsCaption) {
  // Moves the caption and table down line by line, so that in some rounds the caption would still
  // fit on a page while the header would not.
  for (int before = 9; before <= 14; ++before) {
    PageFixture f;
    f.Plain(before);
    KelmBuilder b;
    TUParagraph* p = b.Paragraph(f.m.content, {"Tab"}, false);
    p->Style = "caption";
    b.Run(p, "1")->Source = "table";
    b.Run(p, " Cap");
    b.EndRun(p);
    TUTable* t = b.Table(b.Paragraph(f.m.content), {{"H1"}, {"r0"}, {"r1"}});
    t->GetCell(0, 0)->Category = "tableheader";
    const int pages = f.Run();
    for (int i = 0; i < pages; ++i) {
      std::vector<std::string> body = f.Body(i);
      // The leading blank tells the caption from its entry in the list of tables, where the title
      // is trimmed to "Cap".
      if (std::find(body.begin(), body.end(), " Cap") == body.end()) continue;
      EXPECT_NE(std::find(body.begin(), body.end(), "H1"), body.end()) << before << " page " << i;
    }
  }
}

TEST(PrintPagination, ACategoryOneFigureStandsAloneWithItsCaptionAndWidensThePage) {
  QTemporaryDir dir;
  PageFixture f;
  f.m.doc->Folder = platform::FromQString(dir.path());
  f.Plain(3);
  KelmBuilder b;
  TUParagraph* p = b.Paragraph(f.m.content);
  Illustration(p, "ill1", Picture(dir, "wide.png", 700, 60))->Category = "1";
  Caption(f.m.content, "ill", " Wide");
  f.Plain(3, "q");
  const int pages = f.Run();
  // One page for the list and the text before, one for the figure, one for the text after: neither
  // p2 nor q0 may share the figure's page, though there would be room in a body of 200 for a
  // picture 60 high.
  ASSERT_EQ(pages, 3);
  // The list of figures names the figure's page; then the text before it.
  EXPECT_EQ(Joined(f.Body(0)), Cp(u8"Перечень иллюстраций") + "|1|Wide|2|p0|p1|p2");
  EXPECT_EQ(CountImages(BodyOf(f.pages->Items(1))), 1);
  EXPECT_EQ(Joined(f.Body(1)), Cp(u8"Рисунок") + "|1| Wide");
  EXPECT_EQ(Joined(f.Body(2)), "q0|q1|q2");
  // The widening is per page: the figure's frame column becomes 790 while the text page before it
  // stays at the 710 set in the data.
  EXPECT_EQ(FrameOf(f.pages->Items(1))->Cols[0]->Width.Value, 790);
  EXPECT_EQ(FrameOf(f.pages->Items(0))->Cols[0]->Width.Value, 710);
}

TEST(PrintPagination, ASplitRunKeepsItsAttributesAndStartsWithAWord) {
  PageFixture f;
  std::string text;
  // One paragraph of 400 numbered words has to be cut inside its only run, and the numbers make a
  // lost or doubled word visible.
  for (int i = 0; i < 400; ++i) text += "w" + std::to_string(i) + " ";
  KelmBuilder b;
  TUParagraph* p = b.Paragraph(f.m.content, {}, true);
  kelm_test::RunStyle style;
  style.Bold = style.Italic = true;
  style.Font = "Arial";
  style.Size = 10;
  b.Run(p, text, style);
  const int pages = f.Run();
  ASSERT_GT(pages, 1);
  std::string joined;
  for (int i = 0; i < pages; ++i)
    for (TUObject* o : BodyOf(f.pages->Items(i))->Children())
      if (auto* c = dynamic_cast<TUChars*>(o); c && !TUEdit::IsEop(c) && !c->Text.empty()) {
        EXPECT_TRUE(c->Bold && c->Italic) << i;
        EXPECT_EQ(c->Font, "Arial");
        EXPECT_NE(c->Text[0], ' ') << i;
        joined += c->Text;
        // A piece may end without the blank at which it was cut. Putting one back turns "w57"
        // followed by "w58" into "w57 w58", so the sum can be compared with the source text.
        // back() is valid because a non-empty text was just added.
        if (joined.back() != ' ') joined += ' ';
      }
  EXPECT_EQ(joined, text);
}

TEST(PrintPagination, FootersCarryPageLabelsAndTheEndMarkOnTheLastPageOnly) {
  PageFixture f;
  f.data.Footer.Security = "SEC";
  f.data.Footer.Code = "CODE";
  f.data.Footer.IssueDate = "2005";
  f.data.Footer.IssueNo = "02";
  f.Plain(40);
  const int pages = f.Run();
  ASSERT_GT(pages, 1);
  for (int i = 0; i < pages; ++i) {
    const std::string footer = Joined(RunTexts(FooterOf(f.pages->Items(i))));
    // On the last page the end mark is a run of its own ahead of the other footer texts; on the
    // other pages there must be no trace of it.
    const std::string mark = i == pages - 1 ? Cp(u8"Конец модуля данных") + "|" : "";
    // Issue date and page label share one run, which is why two blanks and not a bar stand between
    // them. The issue number 02 appears in the header instead, next to the security text.
    EXPECT_EQ(footer, mark + "SEC|CODE|2005  " + Cp(u8"Страница ") + std::to_string(i + 1)) << i;
    EXPECT_EQ(Joined(RunTexts(CellAt(FrameOf(f.pages->Items(i)), 0, 0))), "SEC|02");
    EXPECT_EQ(CellAt(FrameOf(f.pages->Items(i)), 1, 0)->Parts.Count(), 1);
  }
}

TEST(PrintPagination, CutsThatWouldLeaveNoWindowStillEnd) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    bool headingFirst;
    const char* category;
    int height;
  };
  // Each case gives the page cutter a piece that it can't place in the ordinary way: two figures
  // are 400 high against a body of 200, and the third would fit but must stand alone and has no
  // caption to go with it.
  for (const Case& c : {Case{"heading over a tall figure", true, "2", 400},
                        Case{"figure of its own without caption", false, "1", 120},
                        Case{"tall figure of its own", false, "1", 400}}) {
    PageFixture f;
    f.m.doc->Folder = platform::FromQString(dir.path());
    if (c.headingFirst) Para(f.m.content, "sidehead1", "HEAD");
    KelmBuilder b;
    Illustration(b.Paragraph(f.m.content), "ill", Picture(dir, "p.png", 100, c.height))->Category = c.category;
    f.Plain(2, "q");
    const int pages = f.Run(false);
    EXPECT_GT(pages, 0) << c.name;
    // The upper bound catches a cutter that gets to an end but puts out a string of needless pages
    // on the way.
    EXPECT_LT(pages, 8) << c.name;
    int images = 0;
    for (int i = 0; i < pages; ++i) images += CountImages(BodyOf(f.pages->Items(i)));
    // Forcing progress must not cost content: the figure appears once, neither dropped nor
    // repeated on the next page, and the last paragraph after it still prints once.
    EXPECT_EQ(images, 1) << c.name;
    std::vector<std::string> all = f.All();
    EXPECT_EQ(std::count(all.begin(), all.end(), "q1"), 1) << c.name;
  }
}

TEST(PrintPagination, AnOversizedFigureStartsTheNextPageWithAWarningUnlessQuiet) {
  QTemporaryDir dir;
  for (bool quiet : {false, true}) {
    PageFixture f;
    f.m.doc->Folder = platform::FromQString(dir.path());
    f.Plain(2);
    KelmBuilder b;
    // At 400 high the figure can't fit on any page of 200, so moving it to a new page doesn't
    // solve the problem and the user is warned.
    Illustration(b.Paragraph(f.m.content), "ill", Picture(dir, "tall.png", 100, 400))->Category = "2";
    const int pages = f.Run(quiet);
    ASSERT_GE(pages, 2);
    // The two paragraphs stay on page 0, and the figure opens page 1 whether or not warnings are
    // wanted.
    EXPECT_EQ(CountImages(BodyOf(f.pages->Items(1))), 1);
    // Quiet only silences the message; the layout checked above is the same. The assertion also
    // protects the access to warnings[0].
    ASSERT_EQ(f.warnings.size(), quiet ? 0u : 1u);
    if (!quiet) {
      EXPECT_NE(f.warnings[0].find(Cp(u8"№1 обнаружена")), std::string::npos);
    }
  }
}

// The view engine's pages: counting on hand-made and built layouts, page-layout mode, printing to PDF files read
// back page by page with poppler's tools, templates under the pages, the print command with a scripted dialog and a
// failing printer.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KernelTestSupport.h"
#include "Pelk.h"
#include "Platform_Canvas.h"
#include "Platform_Printer.h"
#include "Platform_Services.h"
#include "Platform_TestSupport.h"
#include "Platform_Text.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;
using pelk_test::NewMainBlock;
using pelk_test::TKernelFixture;

namespace {

// Document text is held in code page 1251, while the test sources and the text read back from a
// PDF are UTF-8. Text for a document passes through here; expected PDF words do not.
std::string U(const char8_t* s) { return platform::Cp1251FromUtf8(s); }

// An earlier result is deleted first, so a print that writes nothing cannot pass on an old file.
// For the same reason two tests must not share a name.
std::filesystem::path PdfPath(const std::string& name) {
  auto dir = std::filesystem::current_path() / "print_jobs";
  std::filesystem::create_directories(dir);
  auto file = dir / (name + ".pdf");
  std::filesystem::remove(file);
  return file;
}

// Reads the number after "Pages:", with stoi skipping the blanks in between. If the tool or the
// file is missing the output is empty and the result is -1, which no expected count equals.
int PdfPages(const std::filesystem::path& file) {
  std::istringstream in(platform::CommandOutput("pdfinfo '" + file.string() + "' 2>/dev/null"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
  return -1;
}

// Coordinates run from the top left corner of the page, so YMin is the upper edge of the word.
struct TPdfWord {
  double XMin, YMin, XMax, YMax;
  std::string Text;  // UTF-8
};

// The words of one page with their boxes (points), from pdftotext -bbox.
std::vector<TPdfWord> PdfWords(const std::filesystem::path& file, int page) {
  const std::string html = platform::CommandOutput("pdftotext -q -bbox -f " + std::to_string(page) + " -l " +
                                                   std::to_string(page) + " '" + file.string() + "' - 2>/dev/null");
  std::vector<TPdfWord> words;
  // The search goes on from at + 1, so an entry whose four numbers cannot be read is skipped
  // without stopping the scan. A word without its closing tag ends the scan.
  for (std::size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    TPdfWord w{};
    if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.XMin, &w.YMin,
                    &w.XMax, &w.YMax) != 4)
      continue;
    const std::size_t open = html.find('>', at), close = html.find("</word>", at);
    if (open == std::string::npos || close == std::string::npos) break;
    w.Text = html.substr(open + 1, close - open - 1);
    words.push_back(std::move(w));
  }
  return words;
}

// The words of a page whose middle lies between two heights (millimetres from the top), joined by blanks. A page's
// clip lets one pixel of the lines before and after it in, whose text a PDF keeps: they lie outside the band.
std::string PdfText(const std::filesystem::path& file, int page, double FromMM, double ToMM) {
  std::string out;
  for (const TPdfWord& w : PdfWords(file, page)) {
    // Points to millimetres. A word from 56.7 to 70.9 points has its middle at 63.8, which is 22.5
    // mm and inside a band of 19.5 to 25.
    const double middle = (w.YMin + w.YMax) / 2 * 25.4 / 72;
    if (middle < FromMM || middle > ToMM) continue;
    if (!out.empty()) out += ' ';
    out += w.Text;
  }
  return out;
}

// The left edge (points) of the first word on a page.
double FirstWordLeft(const std::filesystem::path& file, int page) {
  // First means first in the order pdftotext lists the words, not leftmost. A page without words
  // gives -1, which no real margin would.
  const auto words = PdfWords(file, page);
  return words.empty() ? -1 : words.front().XMin;
}

constexpr double kPtPerMM = 72.0 / 25.4;

// Sheets of 210 x 60 mm holding one line of text each: the page's text band runs from 20 to 27 mm, the templates'
// text sits at 40 mm. A sheet reads as its template's words, then the page's.
constexpr double kSheetHeightMM = 60;
template <class K>
void OneLinePages(K& k) {
  k.PageHeightMM = kSheetHeightMM;
  // 60 mm less 20 at the top and 33 at the bottom leaves 7 mm: enough for one line and too little
  // for two, so each word gets its own sheet.
  k.PageBottomMarginMM = 33;
  k.EvenTopMarginMM = k.OddTopMarginMM = 40;
}
// The two bands do not overlap, so a word is counted in one of them at most. The blank is added
// when both have text, which lets a sheet without a template compare equal to the bare word.
std::string Sheet(const std::filesystem::path& file, int page) {
  std::string tpl = PdfText(file, page, 36, 52), text = PdfText(file, page, 19.5, 25);
  return tpl.empty() ? text : text.empty() ? tpl : tpl + " " + text;
}

// A kernel showing a document of one-word paragraphs; the main margins are 0 so text starts at the page margin.
template <class Base>
struct TShownWords : Base {
  // Members are reached through this because Base is a template parameter and its names are not
  // looked up otherwise. The margins are set before Open, so the first layout already uses them.
  explicit TShownWords(const std::vector<std::string>& words) {
    auto doc = NewDocument();
    KelmBuilder b(doc.get());
    for (const std::string& w : words) b.Paragraph(doc.get(), {w});
    this->k.MainTopMargin = this->k.MainBottomMargin = this->k.MainLeftMargin = this->k.MainRightMargin = 0;
    this->k.BgColor = CreateTUColor(255, 255, 255);
    this->k.Open(std::move(doc), "", true, "");
  }
};
using TPrintFixture = TShownWords<TKernelFixture>;
// Text read back from a PDF needs the glyph advances of the installed fonts.
using TRealFixture = TShownWords<pelk_test::TKernelSurfaces>;

// A template page: "Лист <n> <word>", the number run returned.
TUChars* NumberedTemplate(TUPtr<TUDocument>& doc, const std::string& word) {
  // The document is handed back through the parameter and owns the returned run, so the run is
  // valid no longer than the document. The "0" is a placeholder that printing overwrites with the
  // page number.
  doc = NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get(), {}, false);
  b.Run(p, U(u8"Лист "));
  TUChars* number = b.Run(p, "0");
  b.Run(p, " " + word);
  b.EndRun(p);
  return number;
}

// ---- Counting ---------------------------------------------------------------------------------------------------

TEST(KernelPageCount, BreaksOfTwoColumnsAndThreeRowsWithAndWithoutBlankPages) {
  TPrintFixture f({"a"});
  TVContainer* main = NewMainBlock(f.k, 200, 300);
  f.k.PageLayoutMode = true;
  // Two columns by three rows, written straight into the kernel. The mode is set as a field and
  // not through its setter, so no layout runs and PageCount has to use these breaks.
  f.k.HBreaks = {0, 100, 200};
  f.k.VBreaks = {0, 100, 200, 300};
  // One block across both columns of row 0, one on column 0 of row 2 that starts exactly at the row's break, one
  // ending exactly at a column break (it does not reach column 1).
  plix_test::AddContainer(main, cvBlock_Line, 50, 10, 100, 20);
  // The block ends at x = 100, exactly on the column break, and starts at y = 200, exactly on the
  // row break. An end on a break does not reach the next page, a start on it belongs to that page,
  // so just column 0 of row 2 is touched.
  plix_test::AddContainer(main, cvBlock_Line, 0, 200, 100, 20);
  f.k.PageSkipBlank = false;
  EXPECT_EQ(f.k.PageCount(), 6);
  int c = -1, r = -1;
  // Pages count across and then down: with two columns, page 4 is column 4 % 2 = 0 and row 4 / 2 =
  // 2.
  f.k.GetPageXY(4, c, r);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 2);
  f.k.PageSkipBlank = true;
  // Of the six pages, those with a block are (0,0), (1,0) and (0,2). The numbering closes up over
  // the blank ones, so page 2 is now in row 2.
  EXPECT_EQ(f.k.PageCount(), 3);
  struct Case {
    int Page, Column, Row;
  };
  for (const Case& cs : {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 0, 2}}) {
    f.k.GetPageXY(cs.Page, c, r);
    EXPECT_EQ(c, cs.Column) << cs.Page;
    EXPECT_EQ(r, cs.Row) << cs.Page;
  }
  EXPECT_TRUE(f.k.PageIsBlank(1, 2));
  EXPECT_TRUE(f.k.PageIsBlank(2, 0)) << "outside the columns";
  EXPECT_TRUE(f.k.PageIsBlank(0, -1));
}

// The count and the page order agree with the blank-page test of each page, for blocks on, across and between
// breaks, of zero size and beyond the last break.
TEST(KernelPageCount, CountAndOrderFollowTheBlankPageTest) {
  TPrintFixture f({"a"});
  struct Box {
    double X, Y, W, H;
  };
  // The 1 x 1 box at 99.5 crosses both breaks and touches four pages. The boxes at 350 lie past
  // the last break at 300 and belong to none, so the last layout covers an empty result.
  const std::vector<std::vector<Box>> layouts = {
      {{0, 0, 10, 10}},
      {{99.5, 99.5, 1, 1}},
      {{100, 100, 0, 0}, {250, 250, 100, 100}},
      {{-50, -50, 400, 400}},
      {{150, 0, 10, 300}, {0, 199, 200, 2}},
      {{350, 0, 10, 10}, {0, 350, 10, 10}},
  };
  for (std::size_t l = 0; l < layouts.size(); ++l) {
    // A new main block for each layout keeps the boxes of the one before out of the count.
    TVContainer* main = NewMainBlock(f.k, 300, 300);
    for (const Box& b : layouts[l]) plix_test::AddContainer(main, cvBlock_Line, b.X, b.Y, b.W, b.H);
    f.k.PageLayoutMode = true;
    f.k.PageSkipBlank = true;
    f.k.HBreaks = {0, 100, 200, 300};
    f.k.VBreaks = {0, 100, 200, 300};
    // Collected row by row, which is also the order GetPageXY must return. PageIsBlank is the
    // reference here, so the count and the order are tested for agreement with it and not against
    // fixed numbers.
    std::vector<std::pair<int, int>> expected;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        if (!f.k.PageIsBlank(c, r)) expected.emplace_back(c, r);
    ASSERT_EQ(f.k.PageCount(), static_cast<int>(expected.size())) << "layout " << l;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      int c = -1, r = -1;
      f.k.GetPageXY(static_cast<int>(i), c, r);
      EXPECT_EQ(std::make_pair(c, r), expected[i]) << "layout " << l << " page " << i;
    }
  }
}

TEST(KernelPageCount, A4WithTwentyMillimetreMarginsGivesTheTextArea) {
  TPrintFixture f(std::vector<std::string>(100, "word"));
  f.k.PageBreaksMode = 1;  // fixed steps: the second break is the text height
  f.k.SetPageLayoutMode(true);
  ASSERT_TRUE(f.k.PageLayoutMode);
  EXPECT_TRUE(f.k.VDocument->PreciseMetrics);
  // 210 mm less 2 x 20 leaves 170 mm, and at 96 units per 25.4 mm that is 642.52.
  EXPECT_NEAR(f.k.PlixBuilder->PageWidth, 642.52, 0.005);
  ASSERT_EQ(f.k.HBreaks.size(), 2u);
  ASSERT_GE(f.k.VBreaks.size(), 3u);
  // 297 mm less 2 x 20 leaves 257 mm, or 971.34 units. The first break is 0, so index 1 is where
  // the first page ends.
  EXPECT_NEAR(f.k.VBreaks[1], 971.34, 0.005);
  f.k.SetPageLayoutMode(false);
  EXPECT_FALSE(f.k.VDocument->PreciseMetrics);
}

TEST(KernelPageCount, CountAndPrintLeaveTheScreenLayoutAsFound) {
  TPrintFixture f({"alpha", "bravo", "charlie"});
  // Both display switches are turned on first, so a count or a print that turned them off without
  // putting them back would be noticed.
  f.k.VDocument->DrawSpaces = true;
  f.k.VDocument->DrawEOPs = true;
  const double width = f.k.VDocument->MainBlock->Width;
  int changes = 0;
  f.k.OnDocumentChanged = [&](int) { ++changes; };
  // The state to find after each operation. Outside page-layout mode the page width is 0 and there
  // are no breaks, so any leftover from a temporary page layout shows up here, as do the two
  // blocking flags.
  auto check = [&](const char* what) {
    EXPECT_EQ(f.k.PlixBuilder->PageWidth, 0) << what;
    EXPECT_TRUE(f.k.HBreaks.empty()) << what;
    EXPECT_TRUE(f.k.VBreaks.empty()) << what;
    EXPECT_TRUE(f.k.VDocument->DrawSpaces) << what;
    EXPECT_TRUE(f.k.VDocument->DrawEOPs) << what;
    EXPECT_FALSE(f.k.BlockKeys) << what;
    EXPECT_FALSE(f.k.BlockUpdateVisuals) << what;
    EXPECT_DOUBLE_EQ(f.k.VDocument->MainBlock->Width, width) << what;
  };
  // 47 mm less the two 20 mm margins leaves 7 mm, one line to a page, so three words make three
  // pages.
  f.k.PageHeightMM = 47;
  EXPECT_EQ(f.k.PageCount(), 3);
  check("count");

  platform::TRecordingPrinter printer(96, 794, 178);  // 210 x 47 mm at 96 dpi
  platform::TScopedPrinter scope(printer);
  // The caller begins and ends the job; PrintDocument draws into a job already running. The range
  // 0 to 100 is cut down to the three pages there are.
  printer.BeginDoc();
  EXPECT_TRUE(f.k.PrintDocument(0, 100, 1, false));
  printer.EndDoc();
  check("print");
  EXPECT_EQ(printer.PagesPrinted(), 3);

  TExceptionRecorder recorder;
  printer.FailOnPage = 2;
  printer.BeginDoc();
  EXPECT_FALSE(f.k.PrintDocument(0, 100, 1, false));
  // A failed print returns false and leaves the job open, so the caller has to abort it. The
  // layout must be restored on this path too, which is why the same check follows.
  printer.Abort();
  check("failed print");
  ASSERT_EQ(recorder.Entries.size(), 1u);
  EXPECT_EQ(recorder.Entries[0].Id, "OEGeneral_InternalError");
  EXPECT_EQ(recorder.Entries[0].UnitName, "PelkKernels");
  EXPECT_EQ(recorder.Entries[0].RoutineName, "TPelkKernel.PrintDocument");
  EXPECT_GT(changes, 0);
}

TEST(KernelPageCount, FailuresAndEmptyTextAreasAreReportedWithTheirRoutine) {
  TPrintFixture f({"alpha"});
  TExceptionRecorder recorder;
  struct Case {
    double Left, Right, Top, Bottom;
  };
  // Each pair of margins uses up the paper exactly: 100 + 110 = 210 mm across, then 150 + 147 =
  // 297 mm down. A text area of size zero must already count as none.
  for (const Case& cs : {Case{100, 110, 20, 20}, Case{20, 20, 150, 147}}) {
    recorder.Entries.clear();
    f.k.PageLeftMarginMM = cs.Left;
    f.k.PageRightMarginMM = cs.Right;
    f.k.PageTopMarginMM = cs.Top;
    f.k.PageBottomMarginMM = cs.Bottom;
    EXPECT_EQ(f.k.PageCount(), 0);
    ASSERT_EQ(recorder.Entries.size(), 1u);
    EXPECT_EQ(recorder.Entries[0].Id, "OEPelkKernels_NoPageTextArea");
    EXPECT_EQ(recorder.Entries[0].RoutineName, "TPelkKernel.PageCount");
    platform::TRecordingPrinter printer;
    platform::TScopedPrinter scope(printer);
    printer.BeginDoc();
    recorder.Entries.clear();
    EXPECT_FALSE(f.k.PrintDocument(0, 10, 1, false));
    ASSERT_EQ(recorder.Entries.size(), 1u);
    // The same fault is reported under the routine the caller used, so counting and printing can
    // be told apart in the report.
    EXPECT_EQ(recorder.Entries[0].RoutineName, "TPelkKernel.PrintDocument");
    printer.EndDoc();
    EXPECT_EQ(printer.PagesPrinted(), 1) << "the job's first sheet stays empty";
  }
  // No job begun: the printer has no canvas.
  f.k.PageLeftMarginMM = f.k.PageRightMarginMM = f.k.PageTopMarginMM = f.k.PageBottomMarginMM = 20;
  // The margins are valid again, so the failure can come just from the missing job. It is reported
  // as an internal error and not as a missing text area.
  platform::TRecordingPrinter idle;
  platform::TScopedPrinter scope(idle);
  recorder.Entries.clear();
  EXPECT_FALSE(f.k.PrintDocument(0, 10, 1, false));
  ASSERT_EQ(recorder.Entries.size(), 1u);
  EXPECT_EQ(recorder.Entries[0].Id, "OEGeneral_InternalError");
  EXPECT_EQ(recorder.Entries[0].RoutineName, "TPelkKernel.PrintDocument");
}

// ---- Page-layout mode ---------------------------------------------------------------------------------------------

TEST(KernelPageLayout, BreaksFollowBuildsAndLeavingPutsTheHostsHookBack) {
  TPrintFixture f({"alpha", "bravo"});
  int changes = 0;
  f.k.OnDocumentChanged = [&](int) { ++changes; };
  f.k.PageHeightMM = 47;  // one line a page
  f.k.SetPageLayoutMode(true);
  ASSERT_TRUE(f.k.PageLayoutMode);
  // Entering the mode builds the layout and may notify the host, so the counter starts anew here
  // and counts just what the later build causes.
  changes = 0;
  // There is one break more than there are pages: the start of the first page and the end of each,
  // so three breaks mean two pages.
  EXPECT_EQ(f.k.VBreaks.size(), 3u);
  EXPECT_EQ(f.k.PageCount(), 2);
  KelmBuilder b(f.k.UDocument.get());
  b.Paragraph(f.k.UDocument.get(), {"charlie"});
  // The paragraph was added behind the kernel's back, so the layout is built by hand. The mode's
  // own hook must update the breaks and still pass the call on to the host.
  f.k.PlixBuilder->BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  EXPECT_EQ(f.k.VBreaks.size(), 4u) << "the new paragraph got its page";
  EXPECT_EQ(changes, 1) << "the host still hears of builds in the mode";
  // A page setter re-lays: a taller page holds everything.
  f.k.SetPageHeightMM(297);
  EXPECT_EQ(f.k.VBreaks.size(), 2u);
  // Printing on other paper keeps the layout's breaks.
  const TPageBreaks layoutBreaks = f.k.VBreaks;
  {
    platform::TRecordingPrinter printer(96, 794, 178);
    platform::TScopedPrinter scope(printer);
    printer.BeginDoc();
    // On paper 47 mm high the three words need three sheets, though the layout on screen holds
    // them on one page. Printing thus uses breaks of its own and must give the layout's back.
    EXPECT_TRUE(f.k.PrintDocument(0, 10, 1, false));
    printer.EndDoc();
    EXPECT_EQ(printer.PagesPrinted(), 3);
  }
  EXPECT_EQ(f.k.VBreaks, layoutBreaks);
  EXPECT_NEAR(f.k.PlixBuilder->PageWidth, 642.52, 0.005);
  // Margins leaving no text area: the view's width, no pages, reported.
  {
    TExceptionRecorder recorder;
    // 200 mm on the left and 20 on the right exceed the 210 mm of paper. Setting the margin back
    // to 20 must be enough to recover, without leaving the mode.
    f.k.SetPageLeftMarginMM(200);
    EXPECT_EQ(f.k.PlixBuilder->PageWidth, 0);
    EXPECT_TRUE(f.k.VBreaks.empty());
    ASSERT_FALSE(recorder.Entries.empty());
    EXPECT_EQ(recorder.Entries[0].Id, "OEPelkKernels_NoPageTextArea");
    f.k.SetPageLeftMarginMM(20);
    EXPECT_EQ(f.k.VBreaks.size(), 2u);
  }
  f.k.SetPageLayoutMode(false);
  EXPECT_TRUE(f.k.HBreaks.empty());
  EXPECT_EQ(f.k.PlixBuilder->PageWidth, 0);
  changes = 0;
  // One notification shows that the host's handler is back in place, and the empty breaks show
  // that the mode's hook is no longer called with it.
  f.k.PlixBuilder->BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(f.k.VBreaks.empty()) << "no page hook after leaving";
}

TEST(KernelPageLayout, AdjustScaleFitsTheDocumentOnOnePageAcross) {
  TPrintFixture f({"alpha"});
  f.k.SetPageLayoutMode(true);
  // A document wider than the page: a table of fixed width.
  TVContainer* main = NewMainBlock(f.k, 1000, 100);
  (void)main;
  f.k.HBreaks = {0, 642.52, 1000};
  // Assigned as a field so that no new layout replaces the breaks above. The last break is 1000
  // and the page 642.52 wide, so the scale must shrink by that ratio: 2 x 0.64252 = 1.28504.
  f.k.PageScale = 2.0;
  // Only the breaks of the hand-made layout count; the setter then re-lays the real document.
  f.k.AdjustScale();
  EXPECT_NEAR(f.k.PageScale, 2.0 * 642.52 / 1000, 1e-9);
}

// ---- Printing to PDF ----------------------------------------------------------------------------------------------

TEST(KernelPrintPdf, RangeClampedCopiesCollatedAndTemplatesByParity) {
  TRealFixture f({"alpha", "bravo", "charlie", "delta"});
  OneLinePages(f.k);
  {
    const auto file = PdfPath("range");
    auto printer = platform::NewPdfPrinter(file, 210, kSheetHeightMM);
    platform::TScopedPrinter scope(*printer);
    printer->BeginDoc();
    // Page indexes start at 0 and are limited to what exists: -3 to 100 becomes 0 to 3. The PDF
    // tools count from 1, hence p - 1 when the words are compared.
    EXPECT_TRUE(f.k.PrintDocument(-3, 100, 1, false));
    printer->EndDoc();
    ASSERT_EQ(PdfPages(file), 4);
    const char* words[] = {"alpha", "bravo", "charlie", "delta"};
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(Sheet(file, p), words[p - 1]) << p;
  }
  TUPtr<TUDocument> even, odd;
  f.k.EvenPageNumberUChars = NumberedTemplate(even, U(u8"чётная"));
  f.k.OddPageNumberUChars = NumberedTemplate(odd, U(u8"нечётная"));
  // The kernel gets plain pointers; the documents stay owned by even and odd, which must live
  // until printing is done.
  f.k.EvenUDocument = even.get();
  f.k.OddUDocument = odd.get();
  struct Case {
    bool UseTemplates, Collate;
    std::vector<std::string> Pages;
  };
  // Index 0 prints as page number 1, so the first page takes the odd template and the second the
  // even one.
  const std::string odd1 = "Лист 1 нечётная alpha", even2 = "Лист 2 чётная bravo";
  // Two pages in two copies make four sheets. Collated they come as 1 2 1 2, uncollated as 1 1 2
  // 2; the third case has templates set but switched off.
  for (const Case& cs : {Case{true, true, {odd1, even2, odd1, even2}}, Case{true, false, {odd1, odd1, even2, even2}},
                         Case{false, true, {"alpha", "bravo", "alpha", "bravo"}}}) {
    f.k.PageUseTemplates = cs.UseTemplates;
    // The case's flags go into the name, giving copies_ct, copies_nt and copies_c, so each case
    // reads back its own file.
    const auto file = PdfPath(std::string("copies_") + (cs.Collate ? "c" : "n") + (cs.UseTemplates ? "t" : ""));
    auto printer = platform::NewPdfPrinter(file, 210, kSheetHeightMM);
    platform::TScopedPrinter scope(*printer);
    printer->BeginDoc();
    EXPECT_TRUE(f.k.PrintDocument(0, 1, 2, cs.Collate));
    printer->EndDoc();
    ASSERT_EQ(PdfPages(file), 4);
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(Sheet(file, p), cs.Pages[p - 1]) << p << " collate " << cs.Collate;
  }
  // The template keeps the number of the last page printed on it and its run's font.
  EXPECT_EQ(f.k.OddPageNumberUChars->Text, "1");
  EXPECT_EQ(f.k.EvenPageNumberUChars->Text, "2");
  // Freeing the templates after printing calls no hook of the freed registries.
  f.k.EvenUDocument = f.k.OddUDocument = nullptr;
  even.reset();
  odd.reset();
}

TEST(KernelPrintPdf, FlippedMarginsMoveOddPagesToTheRightMargin) {
  TRealFixture f({"alpha", "bravo"});
  OneLinePages(f.k);
  f.k.PageLeftMarginMM = 20;
  f.k.PageRightMarginMM = 60;
  // The margins are swapped on odd pages: page 1 starts at 60 mm and page 2 at 20 mm. The
  // difference is 40 mm, or 113.4 points.
  f.k.PageFlipOddMargins = true;
  const auto file = PdfPath("flipped");
  auto printer = platform::NewPdfPrinter(file, 210, kSheetHeightMM);
  platform::TScopedPrinter scope(*printer);
  printer->BeginDoc();
  EXPECT_TRUE(f.k.PrintDocument(0, 1, 1, false));
  printer->EndDoc();
  const double odd = FirstWordLeft(file, 1), even = FirstWordLeft(file, 2);
  EXPECT_NEAR(odd - even, 40 * kPtPerMM, 0.5) << "page 1 is odd";
  // The absolute position has a wider tolerance than the difference above, because an offset
  // common to both pages cancels out there and not here.
  EXPECT_NEAR(even, 20 * kPtPerMM, 2.0);
}

// A scripted print dialog answering with its fields set.
struct TScriptedPrint {
  platform::TScriptedDialogService dialogs;
  // Declared after dialogs because it refers to it: members are built in this order and destroyed
  // in reverse.
  platform::TScopedDialogService scope{dialogs};
  platform::TPrintDialog shown;
  TScriptedPrint(int copies, bool collate, platform::TPrintRange range, int from, int to) {
    // The answers are copied into the handler, as the constructor's parameters are gone when the
    // dialog opens. The handler also keeps this, so the object must stay where it was created.
    dialogs.ModalHandlers["TPrintDialog"] = [=, this](void* d) {
      auto* dialog = static_cast<platform::TPrintDialog*>(d);
      // Copied before the fields are overwritten, so a test can check what the command offered and
      // not what the script answered.
      shown = *dialog;
      dialog->Copies = copies;
      dialog->Collate = collate;
      dialog->PrintRange = range;
      dialog->FromPage = from;
      dialog->ToPage = to;
      return platform::IDOK;
    };
  }
};

TEST(KernelPrintPdf, PrintCommandTakesPageNumbersFromTheDialog) {
  TRealFixture f({"alpha", "bravo", "charlie", "delta"});
  OneLinePages(f.k);
  // Numbering from 2 separates page numbers from page indexes: the dialog's 2 to 3 must select the
  // first two pages. Parity follows the number too, so the first page takes the even template.
  f.k.PageStartNumber = 2;
  TUPtr<TUDocument> even, odd;
  f.k.EvenPageNumberUChars = NumberedTemplate(even, "e");
  f.k.OddPageNumberUChars = NumberedTemplate(odd, "o");
  f.k.EvenUDocument = even.get();
  f.k.OddUDocument = odd.get();
  f.k.PageUseTemplates = true;
  TScriptedPrint script(2, true, platform::prPageNums, 2, 3);
  const auto file = PdfPath("dialog");
  auto printer = platform::NewPdfPrinter(file, 210, kSheetHeightMM);
  platform::TScopedPrinter scope(*printer);
  // Unlike PrintDocument, this command runs the whole job: it shows the dialog, then begins and
  // ends the job itself.
  f.k.Print();
  EXPECT_EQ(script.shown.FromPage, 2);
  EXPECT_EQ(script.shown.ToPage, 2);
  EXPECT_EQ(script.shown.Copies, 1);
  EXPECT_FALSE(script.shown.Collate);
  EXPECT_EQ(script.shown.PrintRange, platform::prAllPages);
  EXPECT_EQ(printer->Copies, 1) << "copies are made by the engine alone";
  ASSERT_EQ(PdfPages(file), 4);
  const char* pages[] = {"Лист 2 e alpha", "Лист 3 o bravo", "Лист 2 e alpha", "Лист 3 o bravo"};
  for (int p = 1; p <= 4; ++p) EXPECT_EQ(Sheet(file, p), pages[p - 1]) << p;
}

TEST(KernelPrintPdf, APrinterFailingOnPageTwoAbortsTheJobReportedOnce) {
  TPrintFixture f({"alpha", "bravo", "charlie"});
  f.k.PageHeightMM = 47;
  TScriptedPrint script(1, false, platform::prAllPages, 0, 0);
  platform::TRecordingPrinter printer(96, 794, 178);
  printer.FailOnPage = 2;
  platform::TScopedPrinter scope(printer);
  TExceptionRecorder recorder;
  f.k.Print();
  // Page 1 is drawn, moving on to page 2 fails, and the job is aborted instead of ended. The
  // single report comes from PrintDocument; Print must not add a second.
  EXPECT_EQ(printer.Log, (std::vector<std::string>{"begin", "page", "abort"}));
  ASSERT_EQ(recorder.Entries.size(), 1u);
  EXPECT_EQ(recorder.Entries[0].RoutineName, "TPelkKernel.PrintDocument");
  EXPECT_FALSE(printer.Printing());
  // Cancelled: nothing is printed.
  script.dialogs.ModalHandlers.clear();
  printer.Log.clear();
  f.k.Print();
  EXPECT_TRUE(printer.Log.empty());
}

TEST(KernelPrintPdf, ATemplateAtScaleTwoFillsThePaperBetweenItsMargins) {
  TRealFixture f({"alpha"});
  TUPtr<TUDocument> tpl = NewDocument();
  KelmBuilder b(tpl.get());
  TUTable* table = b.Table(b.Paragraph(tpl.get(), {}, false), 2, 1);
  b.EndRun(static_cast<TUParagraph*>(table->Parent));
  // The table takes the full width, and the row given as stretch row fills the height left over.
  // Its borders therefore mark the template's printable area, which is what the pixels are
  // measured for.
  table->Width = TUSize{cuSize_Rel, 100};
  table->Cols[0]->Width = TUSize{cuSize_Rel, 100};
  for (int r = 0; r < 2; ++r) {
    TUCell* cell = table->GetCell(r, 0);
    cell->Transparent = true;
    for (int s = 0; s < 4; ++s) {
      cell->BorderWidth[s] = 1;
      cell->BorderStyle[s] = cuBorder_Solid;
      cell->BorderColor[s] = CreateTUColor(0, 0, 0);
    }
  }
  f.k.OddUDocument = tpl.get();
  f.k.OddMaxHeightURow = table->Rows[1];
  // Doubling the scale must not move the frame: the template is laid out on a correspondingly
  // smaller area, and its edges stay at the same paper margins.
  f.k.OddScale = 2.0;
  f.k.PageUseTemplates = true;
  const auto file = PdfPath("template_frame");
  auto printer = platform::NewPdfPrinter(file, 210, 297);
  platform::TScopedPrinter scope(*printer);
  printer->BeginDoc();
  EXPECT_TRUE(f.k.PrintDocument(0, 0, 1, false));
  printer->EndDoc();
  EXPECT_GT(table->Rows[1]->MinHeight, 0) << "the stretch row keeps its height";
  const auto png = pelk_test::Screenshot("print_template_page1");
  // With -singlefile pdftoppm adds ".png" to the name itself, so it is given the path without its
  // extension.
  const std::string stem = (png.parent_path() / png.stem()).string();
  platform::CommandOutput("pdftoppm -r 100 -f 1 -l 1 -singlefile -png '" + file.string() + "' '" + stem + "'");
  QImage page(QString::fromStdString(png.string()));
  ASSERT_FALSE(page.isNull());
  auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
  // The frame's edges: first and last dark pixel along the middle row and column.
  const int midY = page.height() / 2, midX = page.width() / 2;
  // -1 stands for no dark pixel found yet. The first hit sets left or top and each further one
  // moves right or bottom, so the border between the two rows does not disturb the result.
  int left = -1, right = -1, top = -1, bottom = -1;
  for (int x = 0; x < page.width(); ++x)
    if (dark(x, midY)) {
      if (left < 0) left = x;
      right = x;
    }
  for (int y = 0; y < page.height(); ++y)
    if (dark(midX, y)) {
      if (top < 0) top = y;
      bottom = y;
    }
  // Pixels per millimetre at 100 dpi, about 3.94. A 10 mm margin puts the left edge near pixel 39;
  // right and bottom get + 1 because they name the last dark pixel and not the edge behind it.
  const double px = 100 / 25.4;
  EXPECT_NEAR(left, 10 * px, 1.5);
  EXPECT_NEAR(right + 1, 200 * px, 1.5);
  EXPECT_NEAR(top, 10 * px, 1.5);
  EXPECT_NEAR(bottom + 1, 287 * px, 1.5);
}

TEST(KernelPrintPdf, PageLayoutModeScreenshotShowsItsBreaks) {
  TRealFixture f({"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"});
  f.k.SetPageBreakColor(CreateTUColor(255, 0, 0));
  // With margins of 20 mm this leaves 20 mm of text height, so six paragraphs need more than one
  // page and a break line falls inside the picture.
  f.k.SetPageHeightMM(60);
  f.k.SetPageWidthMM(100);
  f.k.SetPageLayoutMode(true);
  f.k.RenderAll(true, true);
  const QImage& frame = f.k.VDocument->ShownView->Image();
  frame.save(QString::fromStdString(pelk_test::Screenshot("kernel_page_layout_mode").string()));
  ASSERT_GE(f.k.VBreaks.size(), 3u);
  // Turns the break from layout units into a pixel row: the scroll position is taken off, then the
  // scale applied, then the result rounded to the nearest row.
  const int y = static_cast<int>(std::floor((f.k.VBreaks[1] - f.k.VDocument->YPos) * f.k.VDocument->Scale_PPL + 0.5));
  bool red = false;
  // The mask drops the alpha byte, so the comparison is on colour alone. One red pixel in the row
  // is enough.
  for (int x = 0; x < frame.width(); ++x) red = red || (frame.pixel(x, y) & 0xFFFFFFu) == 0xFF0000u;
  EXPECT_TRUE(red) << "a break line at the first page's end";
}

}  // namespace

namespace {

// The template keeps what printing put into it (default font, page number, stretched row) and no hook of the
// registry made for it, so freeing it afterwards calls nothing freed (the sanitizers watch this).
TEST(KernelPrintTemplates, TheTemplateKeepsItsChangesAndNoHooks) {
  TPrintFixture f({"alpha"});
  TUPtr<TUDocument> tpl = NewDocument();
  KelmBuilder b(tpl.get());
  TUParagraph* p = b.Paragraph(tpl.get(), {}, false);
  TUChars* plain = b.Run(p, "sheet");
  // An empty font name is what printing must fill in with the kernel's default, set to "Courier
  // New" below.
  plain->Font.clear();
  TUChars* number = b.Run(p, "0");
  TUImage* image = b.Media<TUImage>(p, "stamp.bmp");
  TUTable* table = b.Table(p, 2, 1);
  b.EndRun(p);
  f.k.DefaultFontName = "Courier New";
  f.k.EvenUDocument = tpl.get();
  f.k.EvenPageNumberUChars = number;
  f.k.EvenMaxHeightURow = table->Rows[0];
  // Page index 0 prints as number 4, which is even, so the even template is used and its number
  // run must read "4".
  f.k.PageStartNumber = 4;
  f.k.PageUseTemplates = true;
  platform::TRecordingPrinter printer;
  platform::TScopedPrinter scope(printer);
  printer.BeginDoc();
  EXPECT_TRUE(f.k.PrintDocument(0, 0, 1, false));
  printer.EndDoc();
  EXPECT_EQ(plain->Font, "Courier New");
  EXPECT_EQ(number->Text, "4");
  EXPECT_GT(table->Rows[0]->MinHeight, 500) << "the row fills the template's height";
  // The registry used for printing hooks into pictures through OnRelease. A hook left behind would
  // be called when the template is freed, after that registry is gone.
  EXPECT_FALSE(static_cast<bool>(image->OnRelease));
  // Objects must not keep references to layout blocks either, as the template's layout exists just
  // for the print.
  for (TUObject* obj : tpl->Children()) EXPECT_FALSE(obj->VBlocks) << obj->ClassName();
  printer.SavePage(0, pelk_test::Screenshot("print_recorded_template_page"));
  // The kernel's three pointers all lead into the template, so they are cleared before it is
  // freed. The second print then has to work without them.
  f.k.EvenUDocument = nullptr;
  f.k.EvenPageNumberUChars = nullptr;
  f.k.EvenMaxHeightURow = nullptr;
  tpl.reset();
  // Unticked, the templates are left out.
  printer.BeginDoc();
  f.k.PageUseTemplates = false;
  EXPECT_TRUE(f.k.PrintDocument(0, 0, 1, false));
  printer.EndDoc();
}

TEST(PelkPages, TheComponentsPageSettersReLayItsPages) {
  TPelk pelk;
  pelk.SetBounds(0, 0, 400, 300);
  pelk.show();
  auto doc = NewDocument();
  KelmBuilder(doc.get()).Paragraph(doc.get(), {"alpha"});
  pelk.Kernel->Open(std::move(doc), "", true, "");
  pelk.SetPageLayoutMode(true);
  ASSERT_TRUE(pelk.PageLayoutMode());
  struct Case {
    // A pointer to a member function lets one table drive four setters. The settings add up from
    // case to case, so the order of the rows matters.
    void (TPelk::*Set)(double);
    double Value, Width;
  };
  // 480 / 127 equals 96 / 25.4, the layout units in a millimetre. The widths follow as 150 - 20 -
  // 20 = 110, then 150 - 30 - 20 = 100, then 150 - 30 - 10 = 110, and at scale 2 half of that, 55.
  const double mm = 480.0 / 127;
  for (const Case& c : {Case{&TPelk::SetPageWidthMM, 150, 110 * mm}, Case{&TPelk::SetPageLeftMarginMM, 30, 100 * mm},
                        Case{&TPelk::SetPageRightMarginMM, 10, 110 * mm}, Case{&TPelk::SetPageScale, 2, 55 * mm}}) {
    (pelk.*c.Set)(c.Value);
    EXPECT_NEAR(pelk.Kernel->PlixBuilder->PageWidth, c.Width, 1e-9) << c.Value;
  }
  EXPECT_EQ(pelk.PageCount(), 1);
  pelk.SetPageLayoutMode(false);
  EXPECT_EQ(pelk.Kernel->PlixBuilder->PageWidth, 0);
}

}  // namespace

// ---- Printing the selection -------------------------------------------------------------------------------------

TEST(KernelPopupPrint, TheSelectionAlonePrintsAndTheViewIsAsBefore) {
  TRealFixture f({"alpha", "bravo", "charlie", "delta"});
  // The mode is on before printing so that there are breaks and a page width to restore, not just
  // a document and a selection.
  f.k.SetPageLayoutMode(true);
  TUDocument* shown = f.k.UDocument.get();
  auto* bravo = static_cast<TUParagraph*>(shown->Parts[1]);
  auto* charlie = static_cast<TUParagraph*>(shown->Parts[2]);
  f.k.USelection = std::make_unique<TUSelection>();
  f.k.USelection->UDocument = shown;
  f.k.USelection->Kind = cuSelection_Range;
  f.k.USelection->StartFragment = bravo->Fragments[0];
  f.k.USelection->EndFragment = charlie->Fragments[0];
  // Index 6 is the last letter of "charlie", so the selection runs from "bravo" to the end of the
  // third paragraph.
  f.k.USelection->EndIndex = 6;
  // Kept as an address: after printing, the kernel must hold this very object and not an equal
  // copy, since other code may point to it.
  TUSelection* selection = f.k.USelection.get();
  const std::vector<double> hbreaks = f.k.HBreaks, vbreaks = f.k.VBreaks;
  TScriptedPrint script(1, false, platform::prAllPages, 0, 0);
  {
    const auto file = PdfPath("selection");
    auto printer = platform::NewPdfPrinter(file, 210, 297);
    platform::TScopedPrinter scope(*printer);
    f.k.PopupPrint(nullptr);
    printer.reset();
    const std::string text = platform::CommandOutput("pdftotext -q '" + file.string() + "' - 2>/dev/null");
    EXPECT_NE(text.find("bravo"), std::string::npos) << text;
    EXPECT_NE(text.find("charlie"), std::string::npos) << text;
    EXPECT_EQ(text.find("alpha"), std::string::npos) << text;
    EXPECT_EQ(text.find("delta"), std::string::npos) << text;
  }
  // Run after a successful and after a failed print, so both ways out have to restore the same
  // document, selection, breaks and flags.
  auto same = [&] {
    EXPECT_EQ(f.k.UDocument.get(), shown);
    EXPECT_EQ(f.k.USelection.get(), selection);
    EXPECT_EQ(f.k.PlixBuilder->UDocument, shown);
    EXPECT_TRUE(f.k.PageLayoutMode);
    EXPECT_EQ(f.k.HBreaks, hbreaks);
    EXPECT_EQ(f.k.VBreaks, vbreaks);
    EXPECT_FALSE(f.k.BlockKeys);
    EXPECT_FALSE(f.k.BlockUpdateVisuals);
  };
  same();
  // A printer that fails on the first page: reported, and the view is the same again.
  TExceptionRecorder recorder;
  platform::TRecordingPrinter failing(96, 794, 1123);
  failing.FailOnPage = 1;
  platform::TScopedPrinter scope(failing);
  f.k.PopupPrint(nullptr);
  // The assertion guards the call to front(), which must not be made on an empty log.
  ASSERT_FALSE(failing.Log.empty());
  EXPECT_EQ(failing.Log.front(), "begin");
  EXPECT_FALSE(failing.Printing());
  EXPECT_EQ(recorder.Entries.size(), 1u) << "the failed page is reported";
  same();
  // Nothing without a selection.
  f.k.USelection.reset();
  failing.Log.clear();
  f.k.PopupPrint(nullptr);
  EXPECT_TRUE(failing.Log.empty());
}

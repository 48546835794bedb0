// The view engine's pages: page-layout mode with breaks that follow every build, the page count, printing a range of
// pages with the even and odd page templates under them, the print command and the page setup.
#include <algorithm>
#include <climits>
#include <cmath>

#include "ObservedExceptions.h"
#include "PageSetupDlg.h"
#include "PelkKernels.h"
#include "PelkKernels_CommonUtils.h"
#include "Platform_Canvas.h"
#include "Platform_Printer.h"
#include "Plix_SDK_PageBreaks.h"

namespace {

const char* const kUnit = "PelkKernels";

// Millimetres to document units at a print scale.
double MMToUnits(double MM, double Scale) { return MM * 480.0 / (127.0 * Scale); }

// Printed positions are rounded half up.
int RoundHalfUp(double X) { return Floor(X + 0.5); }

// Reports a failure of a page routine: an observed exception by itself, anything else as an internal error.
void ReportPageFailure(const char* Routine) { NotifyCaughtException(std::current_exception(), kUnit, Routine); }

// The margins leave no text area: nothing is counted or printed.
void ReportNoTextArea(const char* Routine) { NotifyExceptionObserver("OEPelkKernels_NoPageTextArea", kUnit, Routine, {}); }

// Sets both blocking flags for its lifetime and clears them at its end.
struct TBlockFlags {
  // The flags are plain booleans and not counters, so two guards must not overlap: the inner one's
  // end would clear the flags for the outer one too. Callers that refresh the view do so after the
  // guard's scope has closed.
  TPelkKernel& K;
  explicit TBlockFlags(TPelkKernel& k) : K(k) { K.BlockKeys = K.BlockUpdateVisuals = true; }
  ~TBlockFlags() { K.BlockKeys = K.BlockUpdateVisuals = false; }
  // A copy would clear the flags when it died, while the original was still meant to hold them, so
  // copying is ruled out.
  TBlockFlags(const TBlockFlags&) = delete;
  TBlockFlags& operator=(const TBlockFlags&) = delete;
};

// Does the block's extent [Pos, Pos + Size) reach the interval [From, To) of breaks?
bool Overlaps(double Pos, double Size, double From, double To) {
  // Either the interval starts strictly inside the block, or the block starts in the interval. For
  // [100, 200), a block at 50 of size 50 ends on the break and does not reach it, while one at 100
  // of size 0 does.
  return (Pos < From && From < Pos + Size) || (From <= Pos && Pos < To);
}

// The intervals of a break list a block's extent [Pos, Pos + Size) reaches by the test above: the interval holding
// Pos and every one whose start lies strictly inside the extent. False when it reaches none.
bool ReachedBreaks(const TPageBreaks& Breaks, double Pos, double Size, int& First, int& Last) {
  // n breaks plus one closing break bound n intervals. First = n and Last = -1 stand for an empty
  // result until something is found. The breaks must be in ascending order for the bisection to
  // work.
  const int n = static_cast<int>(Breaks.size()) - 1;
  First = n;
  Last = -1;
  // Index of the first break beyond Pos, so the interval holding Pos is the one before it. With
  // breaks 0, 100, 200, 300 and Pos 150 this is 2, and the holding interval is 1. Before the first
  // break or from the last one on, no interval holds Pos.
  const int above = static_cast<int>(std::upper_bound(Breaks.begin(), Breaks.end(), Pos) - Breaks.begin());
  if (const int k = above - 1; k >= 0 && k < n && Breaks[k] <= Pos && Pos < Breaks[k + 1]) First = Last = k;
  // Last interval that starts before the block's end. In the same breaks, Pos 150 and size 100
  // give 2, so intervals 1 to 2 are reached. Size 50 ends exactly on 200 and gives 1, which adds
  // nothing. The cap at n - 1 keeps the closing break from counting as a start.
  const int inside =
      std::min(n - 1, static_cast<int>(std::lower_bound(Breaks.begin(), Breaks.end(), Pos + Size) - Breaks.begin()) - 1);
  if (above <= inside) {
    // For a block that begins before the first break no holding interval was found, and First is
    // still n; the minimum replaces it. Breaks 0, 100 with Pos -20 and size 50 give interval 0
    // alone.
    First = std::min(First, above);
    Last = std::max(Last, inside);
  }
  return First <= Last;
}

}  // namespace

// ---- Page text area and breaks ------------------------------------------------------------------------------------

double TPelkKernel::PageTextWidth(double PaperWidthMM) const {
  // The factor amounts to 96 units per inch. Paper of 210 mm with two margins of 20 mm leaves 170
  // mm, about 642.5 units at scale 1 and 1285 at scale 0.5: a smaller scale fits more units on the
  // same paper. Margins wider than the paper give a negative result, which callers test for.
  return MMToUnits(PaperWidthMM - PageLeftMarginMM - PageRightMarginMM, PageScale);
}

double TPelkKernel::PageTextHeight(double PaperHeightMM) const {
  return MMToUnits(PaperHeightMM - PageTopMarginMM - PageBottomMarginMM, PageScale);
}

void TPelkKernel::MakeLayoutBreaks(double Width, double Height) {
  // Cleared before the tests, so an unusable size leaves empty lists, which mean no pages, and not
  // those of an earlier layout. The negated comparisons also catch a size that is not a number.
  HBreaks.clear();
  VBreaks.clear();
  if (!VDocument || !VDocument->MainBlock || !(Width > 0) || !(Height > 0)) return;
  MakePageBreaks(VDocument.get(), Width, Height, PageBreaksMode, CaptureWidth, HBreaks, VBreaks, 0, 0);
}

int TPelkKernel::CountBreakPages() const {
  // A page lies between two breaks, so fewer than two on either axis make no page. Four horizontal
  // and three vertical breaks give 3 columns by 2 rows, 6 pages when blank ones are counted.
  if (HBreaks.size() < 2 || VBreaks.size() < 2) return 0;
  const int columns = static_cast<int>(HBreaks.size()) - 1, rows = static_cast<int>(VBreaks.size()) - 1;
  if (!PageSkipBlank) return columns * rows;
  return static_cast<int>(NonBlankPages().size());
}

// Returns grid numbers, row * columns + column, in ascending order. An entry's place in the list
// is the page index used elsewhere when blank pages are skipped.
std::vector<int> TPelkKernel::NonBlankPages() const {
  std::vector<int> pages;
  if (!VDocument || !VDocument->MainBlock || HBreaks.size() < 2 || VBreaks.size() < 2) return pages;
  const int columns = static_cast<int>(HBreaks.size()) - 1, rows = static_cast<int>(VBreaks.size()) - 1;
  // Each top-level block marks the pages it reaches, found in the break lists by bisection, so the cost grows with
  // the blocks and the pages and not with their product.
  std::vector<char> reached(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
  for (const TVBlock* b : VDocument->MainBlock->Contents) {
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    // A block has to reach a column and a row to mark anything. The reached ranges are contiguous,
    // so the marked pages form a rectangle of the grid.
    if (!b || !ReachedBreaks(HBreaks, b->X, b->Width, c0, c1) || !ReachedBreaks(VBreaks, b->Y, b->Height, r0, r1))
      continue;
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) reached[static_cast<std::size_t>(r) * columns + c] = 1;
  }
  for (std::size_t i = 0; i < reached.size(); ++i)
    if (reached[i]) pages.push_back(static_cast<int>(i));
  return pages;
}

// Tests one page by the same overlap rule NonBlankPages uses, but walks the blocks for it, so it
// suits single questions better than a loop over the pages. A position outside the grid counts as
// blank.
bool TPelkKernel::PageIsBlank(int Column, int Row) const {
  if (!VDocument || !VDocument->MainBlock || HBreaks.empty() || VBreaks.empty()) return true;
  const int columns = static_cast<int>(HBreaks.size()) - 1, rows = static_cast<int>(VBreaks.size()) - 1;
  if (Column < 0 || Column >= columns || Row < 0 || Row >= rows) return true;
  const double x0 = HBreaks[Column], x1 = HBreaks[Column + 1], y0 = VBreaks[Row], y1 = VBreaks[Row + 1];
  for (const TVBlock* b : VDocument->MainBlock->Contents)
    if (b && Overlaps(b->X, b->Width, x0, x1) && Overlaps(b->Y, b->Height, y0, y1)) return false;
  return true;
}

void TPelkKernel::GetPageXY(int Page, int& Column, int& Row) const {
  // Page counts from 0. An index that does not exist leaves 0, 0, which is also the answer for the
  // first page, so callers must check the range themselves.
  Column = Row = 0;
  const int columns = static_cast<int>(HBreaks.size()) - 1, rows = static_cast<int>(VBreaks.size()) - 1;
  if (columns <= 0 || rows <= 0 || Page < 0) return;
  if (PageSkipBlank) {
    const std::vector<int> pages = NonBlankPages();
    if (static_cast<std::size_t>(Page) >= pages.size()) return;
    // Turns the index among non-blank pages into a grid number. With 3 columns and non-blank pages
    // 0, 4, 5, Page 1 becomes 4, which is column 1, row 1.
    Page = pages[static_cast<std::size_t>(Page)];
  }
  Column = Page % columns;
  Row = Page / columns;
}

// ---- Page-layout mode ---------------------------------------------------------------------------------------------

void TPelkKernel::RelayAtPageWidth() {
  // Shared by entering page-layout mode and by later changes of its settings. Callers hold the
  // blocking flags around it and refresh the view afterwards.
  const double w = PageTextWidth(PageWidthMM), h = PageTextHeight(PageHeightMM);
  if (!(w > 0) || !(h > 0)) {
    // Margins that leave no text area: the view's own width and no pages.
    ReportNoTextArea("TPelkKernel.UpdatePageLayout");
    PlixBuilder->PageWidth = 0;
    GlobalBuild();
    HBreaks.clear();
    VBreaks.clear();
    return;
  }
  PlixBuilder->PageWidth = w;
  GlobalBuild();
  // The breaks are cut from the blocks as laid out, so the build at the new width has to come
  // first.
  MakeLayoutBreaks(w, h);
}

void TPelkKernel::SetPageLayoutMode(bool Value) {
  // The test for an unchanged value also protects the hook: entering the mode twice would save our
  // own hook as the host's, and DoPrintBuild would then call itself without end.
  if (!UDocument || !PlixBuilder || !VDocument || Value == PageLayoutMode) return;
  {
    TBlockFlags flags(*this);
    PageLayoutMode = Value;
    VDocument->PreciseMetrics = Value;
    if (Value) {
      RelayAtPageWidth();
      // The hook goes in only after the first layout, which has made its breaks itself. The host's
      // hook is kept so DoPrintBuild can pass builds on to it.
      SavedCommonBuild = PlixBuilder->OnCommonBuild;
      PlixBuilder->OnCommonBuild = [this](TPlixBuilder*, TUModificationKind Kind) { DoPrintBuild(Kind); };
    } else {
      // The hook found on entering goes back, so the host hears of changes again.
      PlixBuilder->OnCommonBuild = std::move(SavedCommonBuild);
      // A moved-from std::function may still hold something, so it is emptied explicitly;
      // DoPrintBuild tests it before calling.
      SavedCommonBuild = nullptr;
      HBreaks.clear();
      VBreaks.clear();
      PlixBuilder->PageWidth = 0;
      GlobalBuild();
    }
  }
  // Runs outside the braces above, once the guard has cleared BlockUpdateVisuals.
  UpdateVisuals();
}

void TPelkKernel::DoPrintBuild(TUModificationKind Kind) {
  // The breaks are remade before the host's hook is called, so a host that asks for pages there
  // gets those of the new layout.
  if (PageLayoutMode) MakeLayoutBreaks(PageTextWidth(PageWidthMM), PageTextHeight(PageHeightMM));
  if (SavedCommonBuild) SavedCommonBuild(PlixBuilder.get(), Kind);
}

void TPelkKernel::UpdatePageLayout() {
  // Outside page-layout mode the setters below only store their value; it takes effect at the next
  // count, print or change of mode.
  if (!PageLayoutMode || !PlixBuilder) return;
  {
    TBlockFlags flags(*this);
    RelayAtPageWidth();
  }
  UpdateVisuals();
}

void TPelkKernel::SetPageWidthMM(double Value) {
  // Like the other setters here, it lays out the whole document again in page-layout mode, so
  // setting several values one by one costs a build for each. PageSetup writes the fields directly
  // for that reason and relays once.
  PageWidthMM = Value;
  UpdatePageLayout();
}
void TPelkKernel::SetPageHeightMM(double Value) {
  PageHeightMM = Value;
  UpdatePageLayout();
}
void TPelkKernel::SetPageBreaksMode(int Value) {
  PageBreaksMode = Value;
  UpdatePageLayout();
}
void TPelkKernel::SetPageTopMarginMM(double Value) {
  PageTopMarginMM = Value;
  UpdatePageLayout();
}
void TPelkKernel::SetPageBottomMarginMM(double Value) {
  PageBottomMarginMM = Value;
  UpdatePageLayout();
}
void TPelkKernel::SetPageLeftMarginMM(double Value) {
  PageLeftMarginMM = Value;
  UpdatePageLayout();
}
void TPelkKernel::SetPageRightMarginMM(double Value) {
  PageRightMarginMM = Value;
  UpdatePageLayout();
}
void TPelkKernel::SetPageScale(double Value) {
  PageScale = Value;
  UpdatePageLayout();
}

// ---- Counting -----------------------------------------------------------------------------------------------------

int TPelkKernel::PageCount() {
  try {
    if (!UDocument || !PlixBuilder) return 0;
    const double w = PageTextWidth(PageWidthMM), h = PageTextHeight(PageHeightMM);
    if (!(w > 0) || !(h > 0)) {
      ReportNoTextArea("TPelkKernel.PageCount");
      return 0;
    }
    // In page-layout mode the current breaks already describe the pages. Otherwise the document is
    // laid out at page width for the count and then laid out again as before, so a call costs two
    // full builds.
    if (PageLayoutMode) return CountBreakPages();
    TBlockFlags flags(*this);
    const double oldWidth = PlixBuilder->PageWidth;
    int count = 0;
    try {
      PlixBuilder->PageWidth = w;
      GlobalBuild();
      MakeLayoutBreaks(w, h);
      count = CountBreakPages();
    } catch (...) {
      // The same restoring as on success, needed here because the exception would skip it. It is
      // thrown on to the outer handler, which reports it and returns 0.
      HBreaks.clear();
      VBreaks.clear();
      PlixBuilder->PageWidth = oldWidth;
      GlobalBuild();
      throw;
    }
    HBreaks.clear();
    VBreaks.clear();
    PlixBuilder->PageWidth = oldWidth;
    GlobalBuild();
    return count;
  } catch (...) {
    ReportPageFailure("TPelkKernel.PageCount");
    return 0;
  }
}

// ---- Printing -----------------------------------------------------------------------------------------------------

void TPelkKernel::RenderPageToCanvas(int Column, int Row, double LeftMM, double TopMM, double Scale) {
  platform::IPrinter& printer = platform::Printer();
  // Printer dots per document unit: 600 dpi at scale 1 gives 6.25.
  VDocument->CanvasScale = printer.XDpi() * Scale / 96.0;
  // The breaks must still be those of the layout being printed. at() throws for a column or row
  // outside them, which PrintDocument turns into a failed print.
  VDocument->CanvasRegionX = HBreaks.at(Column);
  VDocument->CanvasRegionY = VBreaks.at(Row);
  VDocument->CanvasRegionWidth = HBreaks.at(Column + 1) - HBreaks[Column];
  VDocument->CanvasRegionHeight = VBreaks.at(Row + 1) - VBreaks[Row];
  // The margin in dots less the printer's own offset. At 600 dpi, 20 mm is 472.44 dots; with an
  // offset of 100 the page starts at 372.
  VDocument->CanvasLeft = RoundHalfUp(printer.XDpi() * LeftMM / 25.4 - printer.OffsetX());
  VDocument->CanvasTop = RoundHalfUp(printer.YDpi() * TopMM / 25.4 - printer.OffsetY());
  VDocument->Canvas = printer.Canvas();
  VDocument->RenderToCanvas(true);
}

void TPelkKernel::RenderTemplateToCanvas(int PageNumber, TUDocument* Template, TUChars* PageNumberChars,
                                         TURow* MaxHeightRow, double Scale, double LeftMM, double RightMM,
                                         double TopMM, double BottomMM) {
  if (!Template) return;
  platform::IPrinter& printer = platform::Printer();
  std::vector<TUObject*> objects = Template->Children();
  auto registry = std::make_unique<TBitmapRegistry>(Template, 10000000, DefaultBitmap);
  auto builder = std::make_unique<TPlixBuilder>();
  auto doc = std::make_unique<TVDocument>();
  // Whatever happens, the template keeps no hook into the registry and no laid-out block of the freed document.
  struct TRelease {
    // Holds references to the three owners, so it frees the objects themselves. Being declared
    // after them, it is destroyed first, on a normal return as well as on an exception, and the
    // document, registry and builder go in the order written here.
    std::unique_ptr<TVDocument>& Doc;
    std::unique_ptr<TBitmapRegistry>& Registry;
    std::unique_ptr<TPlixBuilder>& Builder;
    TUDocument* Template;
    std::vector<TUObject*>& Objects;
    ~TRelease() {
      Doc.reset();
      Registry.reset();
      Builder.reset();
      Template->VBlocks.reset();
      for (TUObject* obj : Objects) {
        obj->VBlocks.reset();
        if (dynamic_cast<TUImage*>(obj)) obj->OnRelease = nullptr;
      }
    }
  } release{doc, registry, builder, Template, objects};

  builder->VDocument = doc.get();
  builder->UDocument = Template;
  builder->BitmapRegistry = registry.get();
  builder->AttachIcons = &AttachIconList;
  // No margins in the layout: the template's margins are already taken out of the canvas region
  // and added to its position below, and would otherwise count twice.
  builder->MainTopMargin = builder->MainBottomMargin = 0;
  builder->MainLeftMargin = builder->MainRightMargin = 0;
  builder->MinSize = 10.0;
  for (TUObject* obj : objects) {
    // This writes to the template itself, so characters without a font keep the default font's
    // name after the call.
    if (auto* chars = dynamic_cast<TUChars*>(obj); chars && chars->Font.empty()) chars->Font = DefaultFontName;
    if (auto* image = dynamic_cast<TUImage*>(obj)) registry->Add(image);
  }
  doc->BgColor = BgColor;
  doc->CaptureWidth = CaptureWidth;
  doc->SpaceChar = SpaceChar;
  doc->EOPChar = EOPChar;
  doc->NbspChar = NbspChar;
  doc->Scale_PPL = Scale_PPL;
  doc->FontCharSet = FontCharSet;
  doc->DrawFrames = doc->DrawSpaces = doc->DrawEOPs = doc->DrawAnchors = false;
  doc->AnchorPicture = &AnchorBitmap;
  doc->BitmapRegistry = registry.get();
  doc->OleRegistry = nullptr;
  doc->CanvasScale = printer.XDpi() * Scale / 96.0;
  doc->CanvasRegionX = doc->CanvasRegionY = 0;
  // The same Scale goes into the units and into CanvasScale and cancels out on paper. At 600 dpi
  // and scale 0.5, 170 mm is about 1285 units at 3.125 dots each, 4016 dots, which is 170 mm
  // again.
  doc->CanvasRegionWidth = MMToUnits(PrintPaperWidthMM - LeftMM - RightMM, Scale);
  doc->CanvasRegionHeight = MMToUnits(PrintPaperHeightMM - TopMM - BottomMM, Scale);
  doc->CanvasLeft = RoundHalfUp(printer.XDpi() * LeftMM / 25.4 - printer.OffsetX());
  doc->CanvasTop = RoundHalfUp(printer.YDpi() * TopMM / 25.4 - printer.OffsetY());
  doc->Canvas = printer.Canvas();
  // Set before the build, which lays out this text; set later, the layout would still be that of
  // the former number.
  if (PageNumberChars) PageNumberChars->Text = std::to_string(PageNumber);
  builder->PageWidth = doc->CanvasRegionWidth;
  const TUModification global = CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0);
  builder->BuildVDocument(global);
  // Stretches one row so that the table fills the page height. It takes two builds: the first
  // yields the heights of the other rows, the second applies the remainder.
  if (MaxHeightRow) {
    auto* table = dynamic_cast<TUTable*>(MaxHeightRow->Parent);
    const TVBlockList* blocks = table ? table->VBlocks.get() : nullptr;
    const std::size_t which = table && table->Float != cuFloat_None ? 1 : 0;
    auto* container = blocks && blocks->size() > which ? dynamic_cast<TVContainer*>((*blocks)[which]) : nullptr;
    if (container && container->TableInfo) {
      const std::vector<double>& heights = container->TableInfo->RowHeights;
      double others = 0;
      for (int i = 0; i < table->Rows.Count() && i < static_cast<int>(heights.size()); ++i)
        if (table->Rows[i] != MaxHeightRow) others += heights[static_cast<std::size_t>(i)];
      // With a region 1000 units high and other rows of 60 and 40, the row gets at least 900. Rows
      // already taller than the region give 0, never a negative height. The row's own height is
      // left out of the sum, so a value left from the previous page does no harm.
      MaxHeightRow->MinHeight = std::max(0.0, doc->CanvasRegionHeight - others);
      builder->BuildVDocument(global);
    }
  }
  doc->RenderToCanvas(false);
}

bool TPelkKernel::PrintDocument(int FromPage, int ToPage, int Copies, bool Collate) {
  // With no document there is nothing to print, and that counts as success.
  if (!UDocument || !PlixBuilder || !VDocument) return true;
  TBlockFlags flags(*this);
  const double oldWidth = PlixBuilder->PageWidth;
  const TPageBreaks oldH = HBreaks, oldV = VBreaks;
  const bool frames = VDocument->DrawFrames, spaces = VDocument->DrawSpaces, eops = VDocument->DrawEOPs,
             anchors = VDocument->DrawAnchors;
  bool ok = true;
  try {
    platform::IPrinter& printer = platform::Printer();
    // The caller must have begun the print job. The exception is caught below, so it becomes a
    // report and a false result.
    if (!printer.Printing() || !printer.Canvas()) throw platform::EPrinter("Printer is not printing");
    // Paper size in whole millimetres: 4960 dots at 600 dpi are 209.97 mm and become 210. These
    // sizes, not the ones set for the page layout, decide the breaks of the print.
    PrintPaperWidthMM = RoundHalfUp(printer.PaperWidth() * 25.4 / printer.XDpi());
    PrintPaperHeightMM = RoundHalfUp(printer.PaperHeight() * 25.4 / printer.YDpi());
    const double w = PageTextWidth(PrintPaperWidthMM), h = PageTextHeight(PrintPaperHeightMM);
    if (!(w > 0) || !(h > 0)) {
      ReportNoTextArea("TPelkKernel.PrintDocument");
      // Leaving here is possible without the restoring below, as the layout and the drawing flags
      // have not been touched yet.
      return false;
    }
    if (!PageSyncHiddenChars)
      VDocument->DrawFrames = VDocument->DrawSpaces = VDocument->DrawEOPs = VDocument->DrawAnchors = false;
    PlixBuilder->PageWidth = w;
    GlobalBuild();
    // Comes after the build, so the breaks for the printer's paper stand even if DoPrintBuild has
    // made some for the set page size.
    MakeLayoutBreaks(w, h);
    const int n = CountBreakPages();
    FromPage = std::max(FromPage, 0);
    // The range is inclusive and counts from 0. Print passes INT_MAX for an open end, which
    // becomes the last page here. A range wholly outside the document prints nothing and is no
    // failure.
    ToPage = std::min(ToPage, n - 1);
    if (FromPage < n && FromPage <= ToPage && Copies > 0) {
      const int columns = static_cast<int>(HBreaks.size()) - 1;
      // Worked out once for the whole job; the breaks do not change while the pages are printed.
      const std::vector<int> nonBlank = PageSkipBlank ? NonBlankPages() : std::vector<int>{};
      auto printPage = [&](int i) {
        const int index = PageSkipBlank ? nonBlank[static_cast<std::size_t>(i)] : i;
        const int c = index % columns, r = index / columns;
        // Numbers follow the index among printed pages, so skipped blank pages use none up: with a
        // start number of 5, index 2 is page 7. The wider type keeps a large start number from
        // overflowing.
        const long long number = static_cast<long long>(PageStartNumber) + i;
        const bool odd = number % 2 != 0;
        if (!PageUseTemplates) {
        } else if (!odd) {
          RenderTemplateToCanvas(static_cast<int>(number), EvenUDocument, EvenPageNumberUChars, EvenMaxHeightURow,
                                 EvenScale, EvenLeftMarginMM, EvenRightMarginMM, EvenTopMarginMM, EvenBottomMarginMM);
        } else {
          RenderTemplateToCanvas(static_cast<int>(number), OddUDocument, OddPageNumberUChars, OddMaxHeightURow,
                                 OddScale, OddLeftMarginMM, OddRightMarginMM, OddTopMarginMM, OddBottomMarginMM);
        }
        // Only the starting margin is swapped. The text width depends on the sum of both margins,
        // so one set of breaks fits all pages. With 30 mm left and 15 mm right, flipped odd pages
        // start at 15 mm.
        RenderPageToCanvas(c, r, PageFlipOddMargins && odd ? PageRightMarginMM : PageLeftMarginMM, PageTopMarginMM,
                           PageScale);
      };
      const int pages = ToPage - FromPage + 1;
      const long long total = static_cast<long long>(pages) * Copies;
      long long printed = 0;
      // For pages 0 to 2 in two copies, collated order is 0 1 2 0 1 2 and uncollated order is 0 0
      // 1 1 2 2.
      for (int outer = 0; outer < (Collate ? Copies : pages); ++outer)
        for (int inner = 0; inner < (Collate ? pages : Copies); ++inner) {
          printPage(FromPage + (Collate ? inner : outer));
          // A new sheet is asked for only between pages, so the job does not end with an empty
          // one.
          if (++printed < total) printer.NewPage();
        }
    }
  } catch (...) {
    ReportPageFailure("TPelkKernel.PrintDocument");
    ok = false;
  }
  // The screen layout as it was, failure or not.
  try {
    PlixBuilder->PageWidth = oldWidth;
    VDocument->DrawFrames = frames;
    VDocument->DrawSpaces = spaces;
    VDocument->DrawEOPs = eops;
    VDocument->DrawAnchors = anchors;
    // The canvas belongs to the printer, so the view's document must not keep pointing to it after
    // the job.
    VDocument->Canvas = nullptr;
    GlobalBuild();
    // Put back after the build, so that breaks made during it or for the print do not remain.
    HBreaks = oldH;
    VBreaks = oldV;
  } catch (...) {
    ReportPageFailure("TPelkKernel.PrintDocument");
    ok = false;
  }
  return ok;
}

void TPelkKernel::Print() {
  try {
    if (!UDocument) return;
    platform::TPrintDialog dialog;
    dialog.Collate = false;
    dialog.Copies = 1;
    dialog.FromPage = dialog.ToPage = PageStartNumber;
    dialog.MinPage = std::min(1, PageStartNumber);
    dialog.MaxPage = INT_MAX;
    dialog.PrintRange = platform::prAllPages;
    dialog.PageNumsOnly = true;
    if (!dialog.Execute()) return;
    // Dialog numbers are page numbers; page n is index n - PageStartNumber.
    int from = 0, to = INT_MAX;
    if (dialog.PrintRange != platform::prAllPages) {
      // With a start number of 5, page 7 becomes index 2. The subtraction is done in the wider
      // type and clamped, since extreme numbers would overflow an int. A negative start is raised
      // to 0 by PrintDocument.
      from = static_cast<int>(std::clamp<long long>(static_cast<long long>(dialog.FromPage) - PageStartNumber,
                                                    INT_MIN, INT_MAX));
      to = static_cast<int>(std::clamp<long long>(static_cast<long long>(dialog.ToPage) - PageStartNumber,
                                                  INT_MIN, INT_MAX));
    }
    // The copies are printed by PrintDocument alone; the printer makes one of each.
    platform::IPrinter& printer = platform::Printer();
    printer.Copies = 1;
    printer.Collate = false;
    printer.BeginDoc();
    // A false result aborts the job, so a print that failed midway is not ended as if it were
    // complete.
    if (PrintDocument(from, to, dialog.Copies, dialog.Collate))
      printer.EndDoc();
    else
      printer.Abort();
  } catch (...) {
    // An exception can come before or after BeginDoc; only a job that is really open is aborted.
    if (platform::Printer().Printing()) platform::Printer().Abort();
    ReportPageFailure("TPelkKernel.Print");
  }
}

// ---- Page setup ---------------------------------------------------------------------------------------------------

void TPelkKernel::AdjustScale() {
  // Two breaks or fewer mean at most one column, so the width already fits and the scale stays.
  if (!UDocument || !HasView() || !PageLayoutMode || HBreaks.size() <= 2) return;
  const double width = VDocument->MainBlock->Width;
  if (!(width > 0)) return;
  // Shrinks the scale by the ratio of the first column's end to the document's width. At scale 1
  // with the break at 640 and a width of 800 it becomes 0.8, and the page then holds 640 / 0.8 =
  // 800 units. The setter lays everything out again.
  SetPageScale(PageScale * HBreaks[1] / width);
}

void TPelkKernel::PageSetup() {
  // The dialog edits a separate copy, so cancelling leaves every setting as it was.
  auto info = std::make_unique<TPageSetupInfo>();
  info->SetPaperSize(PageWidthMM, PageHeightMM);
  // Any mode other than 1 or 3 is shown as smart and comes back as 2 when the dialog is accepted.
  info->PageBreaksMode = PageBreaksMode == 1 ? pbtSimple : PageBreaksMode == 3 ? pbtCruelSmart : pbtSmart;
  info->TopMarginMM = PageTopMarginMM;
  info->BottomMarginMM = PageBottomMarginMM;
  info->LeftMarginMM = PageLeftMarginMM;
  info->RightMarginMM = PageRightMarginMM;
  info->FlipOddMargins = PageFlipOddMargins;
  info->Scale = PageScale;
  info->SyncHiddenChars = PageSyncHiddenChars;
  info->SkipBlank = PageSkipBlank;
  info->StartNumber = PageStartNumber;
  info->UseTemplates = PageUseTemplates;
  info->UseTemplatesVisible = EvenUDocument || OddUDocument;
  if (!ExecutePageSetupDialog(info.get())) return;
  if (info->Orientation == potPortrait) {
    PageWidthMM = info->PaperWidthMM;
    PageHeightMM = info->PaperHeightMM;
  } else {
    // The dialog's two paper sizes are swapped for any orientation but portrait: a sheet of 210 by
    // 297 mm gives a page 297 mm wide.
    PageWidthMM = info->PaperHeightMM;
    PageHeightMM = info->PaperWidthMM;
  }
  PageBreaksMode = info->PageBreaksMode == pbtSimple ? 1 : info->PageBreaksMode == pbtCruelSmart ? 3 : 2;
  PageTopMarginMM = info->TopMarginMM;
  PageBottomMarginMM = info->BottomMarginMM;
  PageLeftMarginMM = info->LeftMarginMM;
  PageRightMarginMM = info->RightMarginMM;
  PageFlipOddMargins = info->FlipOddMargins;
  PageScale = info->Scale;
  PageSyncHiddenChars = info->SyncHiddenChars;
  PageSkipBlank = info->SkipBlank;
  PageStartNumber = info->StartNumber;
  PageUseTemplates = info->UseTemplates;
  // The new settings are laid out first, so the scale is fitted on their breaks.
  UpdatePageLayout();
  // Has an effect only in page-layout mode, since it needs breaks to measure against, and then
  // costs a second layout.
  if (info->AdjustScale) AdjustScale();
}

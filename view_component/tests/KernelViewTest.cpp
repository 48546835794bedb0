// The view engine's frame: fitting the scroll bars, scrolling, zoom, the overlays and what each view setting does.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KernelTestSupport.h"
#include "PelkKernels_CommonUtils.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;
using pelk_test::NewMainBlock;
using pelk_test::TKernelFixture;

namespace {

// Drives a kernel through a fixture that supplies its scroll bars, panel and paint surface, then
// checks the kernel's state, the bar positions and pixels of the drawn frame. Many tests start
// from TShown, which opens equal one-word paragraphs; others put in a bare main block of chosen
// size with NewMainBlock, so the expected numbers follow from plain arithmetic. A setter or
// UpdateVisuals produces the frame, Frame hands out its image, and Pixel reads a colour from it
// without the alpha byte. Layout blocks last only until the next build, so hand-made blocks and
// saved line pointers must not be used across one.
unsigned Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

// The background that TShown sets. A probe that reads it back shows that no overlay touched that
// pixel.
constexpr unsigned kWhite = 0xFFFFFF;
// White under a black glass: every channel halved.
constexpr unsigned kBlackGlass = 0x7F7F7F;
// White under the button-face shade.
constexpr unsigned kShade = 0xE9E7E3;

// A shown document of `paragraphs` one-word paragraphs, one line each, laid out by the builder without main
// margins on a white background.
struct TShown : TKernelFixture {
  // Plain pointers into the document. They stay usable after the constructor because Open takes
  // over the document object itself, not a copy.
  std::vector<TUParagraph*> paras;
  // Filled once by the constructor. After anything that builds again, call Lines() before reading
  // these pointers.
  std::vector<TVContainer*> lines;

  // The margins and the background are written to the fields before Open, so the first build
  // already uses them. With zero margins, line i starts at i times the line height, which the
  // scrolling and caret tests rely on.
  explicit TShown(int paragraphs, bool readOnly = true, int width = 400, int height = 300)
      : TKernelFixture(width, height) {
    auto doc = NewDocument();
    KelmBuilder b(doc.get());
    // Four letters in one word: tests take a quarter of the word's width as the advance of one
    // letter, so a text with letters of unequal width would break their expected positions.
    for (int i = 0; i < paragraphs; ++i) paras.push_back(b.Paragraph(doc.get(), {"abcd"}));
    k.MainTopMargin = k.MainBottomMargin = k.MainLeftMargin = k.MainRightMargin = 0;
    k.BgColor = CreateTUColor(255, 255, 255);
    k.Open(std::move(doc), "", readOnly, "");
    Lines();
  }
  // The lines of the current layout (a build frees the old ones).
  std::vector<TVContainer*>& Lines() {
    lines.clear();
    // Empty slots and blocks of other kinds are skipped. Index i matches paragraph i only as long
    // as each paragraph fits on one line.
    for (TVBlock* b : k.VDocument->MainBlock->Contents)
      if (b && b->Kind == cvBlock_Line) lines.push_back(static_cast<TVContainer*>(b));
    return lines;
  }
  // Tests fetch the image again after each redraw rather than keep a reference across one.
  const QImage& Frame() { return k.VDocument->ShownView->Image(); }
};

TEST(KernelScrollBars, ContentTallerThanTheViewGetsAVerticalBar) {
  TShown s(1);
  // The block is exactly as wide as the 400 px view and taller than its 300 px, so just the
  // vertical bar is needed. Max becomes the last pixel row, 1000 - 1 = 999, and one page is the
  // view height.
  NewMainBlock(s.k, 400, 1000);
  s.k.UpdateVisuals();
  EXPECT_TRUE(s.vert.Enabled);
  EXPECT_EQ(s.vert.Min(), 0);
  EXPECT_EQ(s.vert.Max(), 999);
  EXPECT_EQ(s.vert.PageSize(), 300);
  EXPECT_EQ(s.vert.LargeChange, 300);
  EXPECT_EQ(s.vert.SmallChange, 10);
  EXPECT_EQ(s.vert.Position(), 0);
  EXPECT_FALSE(s.horz.Enabled) << "400 px of width fit";
  struct Step {
    int Proposed, Position;
  };
  // The furthest position is content less one page, 1000 - 300 = 700, and not Max. So 900 is cut
  // to 700, 700 itself is accepted, and -5 becomes 0.
  for (const Step st : {Step{250, 250}, Step{900, 700}, Step{700, 700}, Step{-5, 0}}) {
    s.vert.Scroll(scTrack, st.Proposed);
    EXPECT_EQ(s.vert.Position(), st.Position) << st.Proposed;
    EXPECT_EQ(s.k.VDocument->YPos, st.Position) << st.Proposed;
  }
}

TEST(KernelScrollBars, FittingWithTheComponentsLayoutShowsAndHidesTheBar) {
  TShown s(1);
  int hookCalls = 0;
  // Plays the part of the surrounding component: it works out the client size left over by the
  // visible bars, offers it to OnCanResize, applies it and then reports it through OnResize. With
  // the 17 px bar showing, the width is 400 - 17 = 383.
  s.k.OnResizeHook = [&] {
    ++hookCalls;
    int w = 400 - (s.vert.Visible ? s.vert.Size : 0), h = 300 - (s.horz.Visible ? s.horz.Size : 0);
    bool resize = true;
    if (s.panel.OnCanResize) s.panel.OnCanResize(&s.panel, w, h, resize);
    s.panel.Width = s.paint.Width = w;
    s.panel.Height = s.paint.Height = h;
    if (s.panel.OnResize) s.panel.OnResize(&s.panel);
  };
  // Adding paragraphs to the open document lays out nothing by itself; the 41 paragraphs reach the
  // view with the build that the margin setter starts.
  KelmBuilder b(s.k.UDocument.get());
  for (int i = 0; i < 40; ++i) b.Paragraph(s.k.UDocument.get(), {"more"});
  s.k.SetMainTopMargin(1);  // a global build and a redraw
  EXPECT_TRUE(s.vert.Visible && s.vert.Enabled);
  EXPECT_EQ(s.vert.Size, 17);
  EXPECT_EQ(s.k.VDocument->View->Width(), 383);
  EXPECT_EQ(s.panel.Tag, 1) << "the bar's width changed: the text is laid out again";
  EXPECT_DOUBLE_EQ(s.k.VDocument->MainBlock->Width, 383);
  // Same rule as for a whole-number height, with a fractional height rounded up first so that the
  // last partial pixel row can still be reached.
  EXPECT_EQ(s.vert.Max(), static_cast<int>(std::ceil(s.k.VDocument->MainBlock->Height)) - 1);
  while (s.k.UDocument->Parts.Count() > 1) FreeUObject(s.k.UDocument->Parts.Last());
  // The value has to differ from the current 1, since setting the same margin again starts no
  // build. The single paragraph left fits, so the bar goes and the full width comes back.
  s.k.SetMainTopMargin(0);
  EXPECT_FALSE(s.vert.Visible || s.vert.Enabled);
  EXPECT_EQ(s.vert.Size, 0);
  EXPECT_EQ(s.k.VDocument->View->Width(), 400);
  EXPECT_DOUBLE_EQ(s.k.VDocument->MainBlock->Width, 400);
  EXPECT_EQ(s.k.VDocument->YPos, 0);
  // One layout pass for the bar appearing and one for it going away.
  EXPECT_EQ(hookCalls, 2);
}

TEST(KernelScrollBars, ABarShownInOneFittingPassStaysShown) {
  // Content that fits only while the bar takes its room: without the rule the bar would come and go for ever.
  TShown s(1);
  int hookCalls = 0;
  // The height depends on the bar: 1000 px at full width, but 200 px once the bar narrows the
  // paint surface. The 200 px fit into 300, which would hide the bar, widen the view and bring the
  // 1000 px back. The hook also calls UpdateVisuals itself, so the fitting is entered again from
  // within.
  s.k.OnResizeHook = [&] {
    ++hookCalls;
    s.paint.Width = s.panel.Width = 400 - (s.vert.Visible ? s.vert.Size : 0);
    s.k.VDocument->ResizeView(s.paint.Width, s.paint.Height);
    NewMainBlock(s.k, 300, s.paint.Width < 400 ? 200 : 1000);
    s.k.UpdateVisuals();
  };
  NewMainBlock(s.k, 300, 1000);
  s.k.UpdateVisuals();
  EXPECT_LE(hookCalls, 2);
  // The bar keeps its room but is disabled, because the 200 px content leaves nothing to scroll.
  EXPECT_TRUE(s.vert.Visible);
  EXPECT_FALSE(s.vert.Enabled);
  EXPECT_EQ(s.k.VDocument->YPos, 0);
}

TEST(KernelScrollBars, PageLayoutCentresANarrowDocument) {
  TShown s(1);
  NewMainBlock(s.k, 200, 100);
  s.k.PageLayoutMode = true;
  s.k.UpdateVisuals();
  // Centring gives a negative origin: (200 - 400) / 2 = -100, so the document's left edge lies 100
  // px inside the view.
  EXPECT_DOUBLE_EQ(s.k.VDocument->XPos, -100);
  s.k.PageLayoutMode = false;
  s.k.UpdateVisuals();
  EXPECT_DOUBLE_EQ(s.k.VDocument->XPos, 0);
}

TEST(KernelScrollBars, TheNextDocumentOpensAtTheTop) {
  TShown s(1);
  NewMainBlock(s.k, 400, 1000);
  s.k.UpdateVisuals();
  s.vert.Scroll(scTrack, 500);
  ASSERT_EQ(s.k.VDocument->YPos, 500);
  auto doc = NewDocument();
  KelmBuilder(doc.get()).Paragraph(doc.get(), {"next"});
  s.k.Open(std::move(doc), "", true, "");
  EXPECT_EQ(s.vert.Position(), 0);
  // The new document has a single line and could not scroll. Giving it the same 1000 px height
  // makes 500 a legal position again, so a position left over from the previous document would
  // show up here.
  NewMainBlock(s.k, 400, 1000);
  s.k.UpdateVisuals();
  EXPECT_EQ(s.vert.Position(), 0);
  EXPECT_EQ(s.k.VDocument->YPos, 0);
}

TEST(KernelScrollBars, ScrollToFindsTheLineAndStopsAtTheLastPage) {
  TShown s(60);
  const double lineH = s.lines[0]->Height;
  s.k.OnDocumentChanged = [](int) {};
  ASSERT_GT(60 * lineH, 600);
  int scrolls = 0;
  s.k.OnScroll = [&] { ++scrolls; };
  s.k.ScrollTo(s.paras[20]->ID);
  // The line's top is rounded to the nearest whole pixel, and the document's offset then follows
  // the rounded bar position, not the exact line top.
  EXPECT_EQ(s.vert.Position(), Floor(20 * lineH + 0.5));
  EXPECT_DOUBLE_EQ(s.k.VDocument->YPos, s.vert.Position());
  EXPECT_EQ(scrolls, 1);
  s.k.ScrollTo(s.paras[59]->Fragments[0]);
  // The last line cannot come to the top, so the view stops at the last page. This limit is Max
  // less the page, one pixel less than a drag can reach: for 1000 px of content it would be 999 -
  // 300 = 699 against 700.
  EXPECT_EQ(s.vert.Position(), s.vert.Max() - s.vert.PageSize());
  const int before = s.vert.Position();
  s.k.ScrollTo(std::string("no such id"));
  // The cast picks the object overload. An unknown id and a null object both leave the position
  // alone.
  s.k.ScrollTo(static_cast<TUObject*>(nullptr));
  EXPECT_EQ(s.vert.Position(), before);
}

TEST(KernelZoom, ScaledPositionsAndRefusedValues) {
  TShown s(80);
  ASSERT_TRUE(s.vert.Enabled);
  s.vert.SetPosition(300);
  ASSERT_EQ(s.k.VDocument->YPos, 300);
  s.k.SetScale_PPL(2.0);
  // The bar counts screen pixels while YPos is in document units. Doubling the scale therefore
  // moves the bar from 300 to 600 and leaves YPos at 300, so the same text stays at the top.
  EXPECT_EQ(s.vert.Position(), 600);
  EXPECT_DOUBLE_EQ(s.k.VDocument->YPos, 300);
  EXPECT_DOUBLE_EQ(s.k.VDocument->Scale_PPL, 2.0);
  EXPECT_DOUBLE_EQ(s.k.OleRegistry->DrawScale, 2.0);
  const int frames = s.paint.FramesDrawn;
  // Zero, negative, not-a-number and infinite scales are refused. The final 2.0 is a valid scale
  // but equals the current one, so it too must change nothing and draw no frame.
  for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), 2.0}) {
    s.k.SetScale_PPL(bad);
    EXPECT_DOUBLE_EQ(s.k.Scale_PPL, 2.0) << bad;
    EXPECT_EQ(s.vert.Position(), 600) << bad;
  }
  EXPECT_EQ(s.paint.FramesDrawn, frames);
}

TEST(KernelZoom, ViewParametersInDocumentUnits) {
  TShown s(80);
  // Copied before the zoom, because changing the scale builds again and frees the lines.
  const double lineH = s.lines[0]->Height;
  s.vert.SetPosition(120);
  s.k.SetScale_PPL(2.0);
  double x = 0, y = 0, w = 0, h = 0;
  s.k.GetVDocumentViewParam(x, y, w, h);
  EXPECT_DOUBLE_EQ(x, 0);
  EXPECT_DOUBLE_EQ(y, 120);
  // The view's size is divided by the scale: 400 / 2 = 200 wide and 300 / 2 = 150 high. The offset
  // stays at 120 although the bar now counts in doubled pixels.
  EXPECT_DOUBLE_EQ(w, 200);
  EXPECT_DOUBLE_EQ(h, 150);
  double px = 0, py = 0;
  s.k.GetUParagraphPos(s.paras[3], px, py);
  EXPECT_DOUBLE_EQ(px, 0);
  // The paragraph's position is measured from the top of the document, so neither the scroll
  // offset nor the scale enters into it.
  EXPECT_DOUBLE_EQ(py, 3 * lineH);
  s.k.CloseLocal();
  s.k.GetVDocumentViewParam(x, y, w, h);
  // With no document open, the four results add up to -4, as they do when each is -1. The two
  // coordinates for a null paragraph below likewise add up to -2.
  EXPECT_EQ(x + y + w + h, -4.0);
  s.k.GetUParagraphPos(nullptr, px, py);
  EXPECT_EQ(px + py, -2.0);
}

TEST(KernelOverlays, LightGlassColourFollowsTheGlassColour) {
  TPelkKernel k;
  k.SetGlassColor(CreateTUColor(0, 120, 215));
  // Each channel moves four fifths of the way to white, 255 - (255 - c) / 5: 0 gives 204, 120
  // gives 255 - 27 = 228, and 215 gives 255 - 8 = 247. White stays white. No document is needed
  // for this.
  EXPECT_EQ(k.LightGlassColor, CreateTUColor(204, 228, 247));
  k.SetGlassColor(CreateTUColor(255, 255, 255));
  EXPECT_EQ(k.LightGlassColor, CreateTUColor(255, 255, 255));
}

TEST(KernelOverlays, AThreeLineSelectionTintsTheMiddleLineWhole) {
  TShown s(3);
  s.k.SetGlassColor(CreateTUColor(0, 0, 0));
  s.k.USelection = std::make_unique<TUSelection>();
  TUSelection& sel = *s.k.USelection;
  sel.Kind = cuSelection_Range;
  sel.StartFragment = s.paras[0]->Fragments[0];
  sel.StartIndex = 1;
  sel.EndFragment = s.paras[2]->Fragments[0];
  // The end index is inclusive: letter 1 of the last line is tinted as well, so the selection ends
  // at two advances, while the start index 1 leaves just letter 0 of the first line clear.
  sel.EndIndex = 1;
  s.k.UpdateVisuals();
  const QImage& frame = s.Frame();
  frame.save(QString::fromStdString(pelk_test::Screenshot("kernel_three_line_selection").string()));
  // Rounded to a whole pixel, since the probes below sit directly on both sides of the tint's
  // edges.
  const int advance = Floor(s.lines[0]->Contents[0]->Width / 4 + 0.5);
  auto top = [&](int line) { return s.lines[static_cast<std::size_t>(line)]->LastPxY; };
  struct Probe {
    int Line, X;
    unsigned Expected;
  };
  // The first line is tinted from the start letter to the right edge of the view, the middle line
  // across all 400 px and not just under its word, and the last line from the left edge to the end
  // letter.
  for (const Probe p : {Probe{0, 0, kWhite}, Probe{0, advance - 1, kWhite}, Probe{0, advance, kBlackGlass},
                        Probe{0, 399, kBlackGlass}, Probe{1, 0, kBlackGlass}, Probe{1, 399, kBlackGlass},
                        Probe{2, 0, kBlackGlass}, Probe{2, 2 * advance - 1, kBlackGlass},
                        Probe{2, 2 * advance, kWhite}, Probe{2, 399, kWhite}})
    EXPECT_EQ(Pixel(frame, p.X, top(p.Line)), p.Expected) << "line " << p.Line << " x " << p.X;
  EXPECT_DOUBLE_EQ(s.k.SelStartX, advance);
  EXPECT_DOUBLE_EQ(s.k.SelStartY, 0);
  EXPECT_DOUBLE_EQ(s.k.SelEndX, 2 * advance);
  // The stored end lies at the bottom of the last selected line, while the start lies at the top
  // of the first.
  EXPECT_DOUBLE_EQ(s.k.SelEndY, 3 * s.lines[0]->Height);
}

TEST(KernelOverlays, NoCaretInTheHiddenBlinkPhase) {
  TShown s(2, false);
  s.k.UCursorPos->Fragment = s.paras[1]->Fragments[0];
  s.k.UCursorPos->Index = 2;
  s.k.UpdateVisuals();
  ASSERT_TRUE(s.k.CaretDrawn);
  // Remembers one pixel in the caret's bottom row, so that the same spot can be compared in the
  // shown and the hidden phase.
  const int x = s.k.CaretPxX, y = s.k.CaretPxY + s.k.CaretPxHeight - 1;
  EXPECT_EQ(y >= 0 && x > 0, true);
  EXPECT_EQ(s.k.CaretPxY, s.lines[1]->LastPxY);
  EXPECT_NE(Pixel(s.Frame(), x, y), kWhite) << "the caret is drawn inverted";
  // The caret is on the second line: one full line above it plus half of its own gives 1.5 line
  // heights.
  EXPECT_DOUBLE_EQ(s.k.CaretMidY, s.lines[1]->Height * 1.5);
  // Called directly, so the blink phase flips at once without waiting for the timer.
  s.k.CursorTimer();  // hidden phase
  EXPECT_FALSE(s.k.CaretVisible);
  EXPECT_TRUE(s.k.CaretDrawn) << "keeps the value of the last drawn frame";
  EXPECT_EQ(Pixel(s.Frame(), x, y), kWhite);
  EXPECT_FALSE(s.k.VDocument->ShownView->CursorVisible());
  s.k.CursorTimer();
  EXPECT_NE(Pixel(s.Frame(), x, y), kWhite);
  // A caret whose kind became None is dropped at the next frame.
  s.k.UCursorPos->Kind = cuCursorPos_None;
  s.k.UpdateVisuals();
  EXPECT_FALSE(s.k.UCursorPos);
}

// A cell's laid-out block placed straight into the main block.
TVContainer* AddCellBlock(TPelkKernel& k, TUCell* cell, double x, double y, double w, double h) {
  TVContainer* block = plix_test::AddContainer(k.VDocument->MainBlock.get(), cvBlock_UCell, x, y, w, h);
  // Links block and cell in both directions, as a build would leave them, so that an overlay can
  // get from the cell to its rectangle. The coordinates are relative to the main block; unscrolled
  // and at scale 1 they equal frame pixels.
  block->UObject = cell;
  cell->VBlocks = std::make_unique<TVBlockList>(TVBlockList{block});
  return block;
}

TEST(KernelOverlays, ActiveCellShadowWholeViewOrFourBands) {
  TShown s(1, false);
  NewMainBlock(s.k, 400, 1000);
  auto doc = s.k.UDocument.get();
  KelmBuilder b(doc);
  // The table exists just in the document, as no build runs after this point. Its layout is the
  // one block added below, and a setter that builds would replace it.
  TUTable* t = b.Table(b.Paragraph(doc), 1, 1);
  TUCell* cell = t->GetCell(0, 0);
  AddCellBlock(s.k, cell, 100, 50, 100, 40);
  s.k.ActiveCell = cell;
  // The cell is assigned first because the mode setter draws the frame.
  s.k.SetActiveCellMode(2);
  const QImage& frame = s.Frame();
  frame.save(QString::fromStdString(pelk_test::Screenshot("kernel_active_cell_bands").string()));
  struct Probe {
    int X, Y;
    unsigned Expected;
  };
  // The cell covers x 100 to 199 and y 50 to 89. Its corner pixels stay clear, and the pixels one
  // step outside each side, such as 49 and 90, belong to the four shaded bands around it.
  for (const Probe p : {Probe{150, 70, kWhite}, Probe{100, 50, kWhite}, Probe{199, 89, kWhite}, Probe{150, 49, kShade},
                        Probe{150, 90, kShade}, Probe{99, 70, kShade}, Probe{200, 70, kShade}, Probe{0, 0, kShade},
                        Probe{399, 299, kShade}})
    EXPECT_EQ(Pixel(frame, p.X, p.Y), p.Expected) << p.X << "," << p.Y;
  // Scrolled out of sight, and the no-cell marker: the whole view.
  s.vert.SetPosition(500);
  EXPECT_EQ(Pixel(s.Frame(), 150, 70), kShade);
  s.vert.SetPosition(0);
  s.k.ActiveCell = TPelkKernel::NoActiveCellMarker();
  s.k.UpdateVisuals();
  EXPECT_EQ(Pixel(s.Frame(), 150, 70), kShade);
  // Without bit 2 nothing is shaded.
  s.k.SetActiveCellMode(1);
  EXPECT_EQ(Pixel(s.Frame(), 0, 0), kWhite);
}

TEST(KernelOverlays, CellHighlightOnlyInEditableViews) {
  for (bool readOnly : {false, true}) {
    TShown s(1, readOnly);
    NewMainBlock(s.k, 400, 300);
    KelmBuilder b(s.k.UDocument.get());
    TUCell* cell = b.Table(b.Paragraph(s.k.UDocument.get()), 1, 1)->GetCell(0, 0);
    AddCellBlock(s.k, cell, 10, 10, 50, 20);
    s.k.SetGlassColor(CreateTUColor(0, 0, 0));  // light glass 204,204,204
    s.k.SetHighlightedCell(cell);
    s.k.UpdateVisuals();
    // The light glass is mixed half and half with white: (204 + 255) / 2 = 229 rounded down, which
    // is E5. In a read-only view the highlighted cell ends up null and nothing is tinted.
    EXPECT_EQ(Pixel(s.Frame(), 20, 20), readOnly ? kWhite : 0xE5E5E5u) << readOnly;
    EXPECT_EQ(s.k.HighlightedCell, readOnly ? nullptr : cell);
  }
}

TEST(KernelOverlays, CellSelectionTintsEveryCellOfTheRectangle) {
  TShown s(1, false);
  NewMainBlock(s.k, 400, 300);
  KelmBuilder b(s.k.UDocument.get());
  TUTable* t = b.Table(b.Paragraph(s.k.UDocument.get()), 2, 3);
  TVContainer* tableBlock = plix_test::AddContainer(s.k.VDocument->MainBlock.get(), cvBlock_UTable, 0, 0, 300, 100);
  tableBlock->UObject = t;
  t->VBlocks = std::make_unique<TVBlockList>(TVBlockList{tableBlock});
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) AddCellBlock(s.k, t->GetCell(r, c), c * 100, r * 50, 100, 50);
  s.k.SetGlassColor(CreateTUColor(0, 0, 0));
  s.k.UCursorPos.reset();
  s.k.USelection = std::make_unique<TUSelection>();
  s.k.USelection->Kind = cuSelection_Cells;
  // The two corners span column 1 of both rows, so x 100 to 199 is tinted over the full 100 px
  // height while columns 0 and 2 stay white.
  s.k.USelection->UpperLeftCell = t->GetCell(0, 1);
  s.k.USelection->LowerRightCell = t->GetCell(1, 1);
  // A leftover value from a text selection. Drawing a cell selection has to reset it to 0, which
  // the last check confirms.
  s.k.SelStartX = 5;
  s.k.UpdateVisuals();
  EXPECT_EQ(Pixel(s.Frame(), 50, 25), kWhite);
  EXPECT_EQ(Pixel(s.Frame(), 150, 25), kBlackGlass);
  EXPECT_EQ(Pixel(s.Frame(), 150, 75), kBlackGlass);
  EXPECT_EQ(Pixel(s.Frame(), 250, 75), kWhite);
  EXPECT_EQ(s.k.SelStartX, 0);
}

TEST(KernelOverlays, HighlightsAreDrawnAndClearedByTheirEvent) {
  TShown s(3);
  // Adds a highlight over one paragraph, from its word to the fragment after it, so the line's
  // first pixel is covered. Black is mixed like the black glass, and the list takes ownership of
  // the entry.
  auto add = [&](int para, TUHighlightClearEvent event) {
    auto h = std::make_unique<TUHighlight>();
    h->Selection = std::make_unique<TUSelection>();
    h->Selection->Kind = cuSelection_Range;
    h->Selection->StartFragment = s.paras[static_cast<std::size_t>(para)]->Fragments[0];
    h->Selection->EndFragment = s.paras[static_cast<std::size_t>(para)]->Fragments[1];
    h->Color = CreateTUColor(0, 0, 0);
    h->ClearEvent = event;
    s.k.Highlights->push_back(std::move(h));
  };
  add(0, cuClear_Rebuild);
  add(1, cuClear_CurSelChanged);
  add(2, cuClear_Scroll);
  s.k.UpdateVisuals();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Pixel(s.Frame(), 0, s.lines[static_cast<std::size_t>(i)]->LastPxY), kBlackGlass) << i;
  s.vert.Enabled = true;
  // The handler is called directly and the position does not move; the change event alone removes
  // the highlight tied to scrolling and redraws. The other two remain until their own events come.
  s.k.VertScrollBarChange(&s.vert);  // a scroll
  ASSERT_EQ(s.k.Highlights->size(), 2u);
  EXPECT_EQ(Pixel(s.Frame(), 0, s.lines[2]->LastPxY), kWhite);
  s.k.ClearHighlights(cuClear_CurSelChanged);
  EXPECT_EQ(s.k.Highlights->size(), 1u);
  s.k.ClearHighlights(cuClear_Rebuild);
  EXPECT_TRUE(s.k.Highlights->empty());
}

TEST(KernelOverlays, PageBreaksAreStripedLines) {
  TShown s(1);
  NewMainBlock(s.k, 400, 300);
  s.k.PageLayoutMode = true;
  // HBreaks holds x positions and VBreaks y positions. The last entry of each list is drawn one
  // pixel earlier, so 300 appears at 299 and 250 at 249.
  s.k.HBreaks = {100, 300};
  s.k.VBreaks = {150, 250};
  // The lists and the mode are plain fields, so it is this setter that draws the frame with them.
  s.k.SetPageBreakColor(CreateTUColor(255, 0, 0));
  const QImage& frame = s.Frame();
  frame.save(QString::fromStdString(pelk_test::Screenshot("kernel_page_breaks").string()));
  // The lines are striped, so a pixel further along may be unpainted. Each probe takes the line's
  // first pixel.
  EXPECT_EQ(Pixel(frame, 100, 0), 0xFF0000u);
  EXPECT_EQ(Pixel(frame, 299, 0), 0xFF0000u) << "the last break one pixel to the left";
  EXPECT_EQ(Pixel(frame, 0, 150), 0xFF0000u);
  EXPECT_EQ(Pixel(frame, 0, 249), 0xFF0000u);
  EXPECT_EQ(Pixel(frame, 50, 50), kWhite);
}

TEST(KernelOverlays, AThrowingOverlayIsReportedAndTheFrameGoesOn) {
  TShown s(1, false);
  NewMainBlock(s.k, 400, 300);
  KelmBuilder b(s.k.UDocument.get());
  TUTable* t = b.Table(b.Paragraph(s.k.UDocument.get()), 1, 1);
  TVContainer* tableBlock = plix_test::AddContainer(s.k.VDocument->MainBlock.get(), cvBlock_UTable, 0, 0, 100, 50);
  tableBlock->UObject = t;
  t->VBlocks = std::make_unique<TVBlockList>(TVBlockList{tableBlock});
  // A stale selection: its cell's row no longer sits in the table.
  TUPtr<TURow> row = DetachUObject(t->Rows[0]);
  // The row claims a table that no longer lists it, which makes the drawing of the selection
  // throw.
  row->Parent = t;
  s.k.USelection = std::make_unique<TUSelection>();
  s.k.USelection->Kind = cuSelection_Cells;
  s.k.USelection->UpperLeftCell = row->Cells[0];
  s.k.USelection->LowerRightCell = row->Cells[0];
  s.k.ActiveCell = TPelkKernel::NoActiveCellMarker();
  // Written to the field because the setter would draw a frame, and the error would then be raised
  // before the recorder and the frame counter are ready.
  s.k.ActiveCellMode = 2;
  TExceptionRecorder recorder;
  const int frames = s.paint.FramesDrawn;
  s.k.UpdateVisuals();
  ASSERT_EQ(recorder.Entries.size(), 1u);
  EXPECT_EQ(recorder.Entries[0].Id, "OEGeneral_InternalError");
  EXPECT_EQ(recorder.Entries[0].UnitName, "PelkKernels");
  EXPECT_EQ(recorder.Entries[0].RoutineName, "TPelkKernel.RenderSelection");
  EXPECT_EQ(s.paint.FramesDrawn, frames + 1);
  EXPECT_EQ(Pixel(s.Frame(), 200, 200), kShade) << "the overlays after it are drawn";
  // The order matters at the end: the selection points at cells of the detached row, which is
  // freed before the kernel, so the selection goes first. The made-up parent link is then undone,
  // before the row is destroyed.
  s.k.USelection.reset();
  row->Parent = nullptr;
}

TEST(KernelScrollBars, SetCursorToPlacesTheCaretAndScrolls) {
  TShown s(60);
  ASSERT_FALSE(s.k.UCursorPos);
  // The id is assigned after opening and is still found, so the lookup sees the live document.
  s.paras[40]->ID = "p40";
  s.k.SetCursorTo("p40");
  ASSERT_TRUE(s.k.UCursorPos);
  EXPECT_EQ(s.k.UCursorPos->Fragment, s.paras[40]->Fragments[0]);
  EXPECT_EQ(s.k.UCursorPos->Index, 0);
  // The caret's line comes to the top unless the last page is reached first, hence the smaller of
  // the two. The view is read-only and had no caret before the call.
  EXPECT_EQ(s.vert.Position(), std::min(Floor(40 * s.lines[0]->Height + 0.5), s.vert.Max() - s.vert.PageSize()));
  s.k.SetCursorTo("no such id");
  EXPECT_EQ(s.k.UCursorPos->Fragment, s.paras[40]->Fragments[0]);
}

TEST(KernelScrollBars, PositionCoordinatesInsideAWord) {
  TShown s(2);
  const TVBlock* word = s.paras[1]->Fragments[0]->VBlocks->front();
  const double advance = word->Width / 4;
  struct Case {
    int Index;
    double X;
  };
  // X grows by one advance per letter, while Y, width and height belong to the whole word whatever
  // the index. Y is one line height because the word is in the second paragraph.
  for (const Case c : {Case{0, 0}, Case{1, advance}, Case{3, 3 * advance}}) {
    const TPositionAbsCoord p = GetPositionAbsCoord(s.paras[1]->Fragments[0], c.Index);
    EXPECT_DOUBLE_EQ(p.X, c.X) << c.Index;
    EXPECT_DOUBLE_EQ(p.Y, s.lines[0]->Height) << c.Index;
    EXPECT_DOUBLE_EQ(p.Width, word->Width);
    EXPECT_DOUBLE_EQ(p.Height, word->Height);
  }
  const TPositionAbsCoord none = GetPositionAbsCoord(nullptr, 0);
  // A null fragment gives all zeros here, unlike GetUParagraphPos, which marks a missing paragraph
  // with negative values.
  EXPECT_EQ(none.X + none.Y + none.Width + none.Height, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Opening at a target

TEST(KernelTarget, AParagraphTargetScrollsToItsFirstLineAndSelectsIt) {
  TKernelFixture f;
  f.k.MainTopMargin = 0;
  auto doc = NewDocument();
  KelmBuilder b(doc.get());
  std::vector<TUParagraph*> paras;
  for (int i = 0; i < 60; ++i) paras.push_back(b.Paragraph(doc.get(), {"one ", "two"}));
  paras[30]->ID = "target";
  TUCell* cell = b.Table(b.Paragraph(doc.get()), 2, 2)->GetCell(1, 0);
  cell->ID = "cell";
  // Enough text below the targets that the last-page limit does not keep them from the top of the
  // view.
  for (int i = 0; i < 40; ++i) b.Paragraph(doc.get(), {"tail"});
  f.k.OpenUDocument(doc.get(), "", true, "target");
  // The kernel works on its own copy, as the same source document is opened several times here.
  // Objects must therefore be looked up by id in the kernel's document.
  TUParagraph* shown = TUEdit::FindUObject<TUParagraph>(f.k.UDocument.get(), "target");
  const double lineY = f.k.FindVBlockY(shown->Fragments[0]->VBlocks->front()->Parent);
  // The target lies below the first 300 px, so the open really has to scroll.
  EXPECT_GT(lineY, 300);
  // Opening at a target sets the exact line top as the offset and rounds just the bar position.
  // ScrollTo, in contrast, leaves the offset equal to the rounded bar position.
  EXPECT_DOUBLE_EQ(f.k.VDocument->YPos, lineY);
  EXPECT_EQ(f.vert.Position(), Floor(lineY + 0.5));
  ASSERT_TRUE(f.k.USelection);
  EXPECT_EQ(f.k.USelection->Kind, cuSelection_Range);
  EXPECT_EQ(f.k.USelection->StartFragment, shown->Fragments[0]);
  EXPECT_EQ(f.k.USelection->StartIndex, 0);
  EXPECT_EQ(f.k.USelection->EndFragment, shown->Fragments.Last());
  EXPECT_EQ(f.k.USelection->EndIndex, 0);
  EXPECT_FALSE(f.k.UCursorPos);
  EXPECT_EQ(f.k.CloseLocal(), "target");

  f.k.OpenUDocument(doc.get(), "", true, "cell");
  TUCell* shownCell = TUEdit::FindUObject<TUCell>(f.k.UDocument.get(), "cell");
  // For a cell the top of the cell's own block is used, not a line inside it, and the selection is
  // a cell range whose two corners are the same cell.
  EXPECT_DOUBLE_EQ(f.k.VDocument->YPos, f.k.FindVBlockY(shownCell->VBlocks->front()));
  ASSERT_TRUE(f.k.USelection);
  EXPECT_EQ(f.k.USelection->Kind, cuSelection_Cells);
  EXPECT_EQ(f.k.USelection->UpperLeftCell, shownCell);
  EXPECT_EQ(f.k.USelection->LowerRightCell, shownCell);
  EXPECT_EQ(f.k.CloseLocal(), "cell");

  for (const char* id : {"no such id", ""}) {
    f.k.OpenUDocument(doc.get(), "", true, id);
    EXPECT_EQ(f.k.VDocument->YPos, 0) << id;
    EXPECT_EQ(f.vert.Position(), 0) << id;
    EXPECT_FALSE(f.k.USelection) << id;
  }
}

TEST(KernelTarget, AnEditableOpenStaysAtTheTop) {
  TKernelFixture f;
  auto doc = NewDocument();
  KelmBuilder b(doc.get());
  // The ids exist and p40 is far down, so staying at the top is due to the editable mode and not
  // to a missing target.
  for (int i = 0; i < 60; ++i) b.Paragraph(doc.get(), {"line"})->ID = "p" + std::to_string(i);
  f.k.OpenUDocument(doc.get(), "", false, "p40");
  EXPECT_EQ(f.k.VDocument->YPos, 0);
  EXPECT_FALSE(f.k.USelection);
  EXPECT_TRUE(f.k.UCursorPos);
}

// ---------------------------------------------------------------------------------------------------------------
// Builds

TEST(KernelBuilds, TheFirstBuildReportsNothingLaterBuildsReportAndClearHighlights) {
  TShown s(3, false);
  std::vector<int> kinds;
  // Opening has already built once, so this hook sees later builds only.
  s.k.OnDocumentChanged = [&](int kind) { kinds.push_back(kind); };
  s.k.Highlights->push_back(std::make_unique<TUHighlight>());
  // Tied to scrolling, yet a build drops it too.
  s.k.Highlights->back()->ClearEvent = cuClear_Scroll;
  s.k.SetMainLeftMargin(5);
  EXPECT_EQ(kinds, std::vector<int>{0});
  EXPECT_TRUE(s.k.Highlights->empty());
  // A build for a single modification reports kind 1, where the global build after a margin change
  // reports 0.
  s.k.PlixBuilder->BuildVDocument(CreateTUModification(pkModification_Insert, s.paras[0]->Fragments[0], 1, false,
                                                       false, 0));
  EXPECT_EQ(kinds, (std::vector<int>{0, 1}));
}

TEST(KernelBuilds, BuildsAndFramesPerSettingChange) {
  TShown s(3, false);
  int builds = 0;
  s.k.OnDocumentChanged = [&](int) { ++builds; };
  struct Case {
    const char* Name;
    std::function<void(TPelkKernel&)> Change;
    int Builds, Frames;
  };
  // The cases run in order on one kernel and build on each other: a "same" row repeats the value
  // just set. Font names are compared with case, so COURIER NEW after Courier New counts as a
  // change.
  const std::vector<Case> cases = {
      {"MainTopMargin", [](TPelkKernel& k) { k.SetMainTopMargin(7); }, 1, 1},
      {"MainTopMargin same", [](TPelkKernel& k) { k.SetMainTopMargin(7); }, 0, 0},
      {"MainBottomMargin", [](TPelkKernel& k) { k.SetMainBottomMargin(7); }, 1, 1},
      {"MainLeftMargin", [](TPelkKernel& k) { k.SetMainLeftMargin(7); }, 1, 1},
      {"MainRightMargin", [](TPelkKernel& k) { k.SetMainRightMargin(7); }, 1, 1},
      {"AttachFontName", [](TPelkKernel& k) { k.SetAttachFontName("Courier New"); }, 1, 1},
      {"AttachFontName other case", [](TPelkKernel& k) { k.SetAttachFontName("COURIER NEW"); }, 1, 1},
      {"AttachFontName same", [](TPelkKernel& k) { k.SetAttachFontName("COURIER NEW"); }, 0, 0},
      {"AttachFontSize", [](TPelkKernel& k) { k.SetAttachFontSize(14); }, 1, 1},
      {"DrawAttachName", [](TPelkKernel& k) { k.SetDrawAttachName(true); }, 1, 1},
      {"FontCharSet", [](TPelkKernel& k) { k.SetFontCharSet(0); }, 1, 1},
      {"FontCharSet same", [](TPelkKernel& k) { k.SetFontCharSet(0); }, 0, 0},
      {"Scale_PPL", [](TPelkKernel& k) { k.SetScale_PPL(1.5); }, 1, 1},
      {"Scale_PPL refused", [](TPelkKernel& k) { k.SetScale_PPL(-2); }, 0, 0},
      {"MinSize", [](TPelkKernel& k) { k.SetMinSize(15); }, 0, 0},
      {"DrawFrames", [](TPelkKernel& k) { k.SetDrawFrames(true); }, 0, 1},
      {"BgColor", [](TPelkKernel& k) { k.SetBgColor(CreateTUColor(9, 9, 9)); }, 0, 1},
      {"RevisionActive", [](TPelkKernel& k) { k.SetRevisionActive("R2"); }, 0, 1},
  };
  for (const Case& c : cases) {
    const int buildsBefore = builds, framesBefore = s.paint.FramesDrawn;
    c.Change(s.k);
    EXPECT_EQ(builds - buildsBefore, c.Builds) << c.Name;
    EXPECT_EQ(s.paint.FramesDrawn - framesBefore, c.Frames) << c.Name;
  }
  EXPECT_EQ(s.k.PlixBuilder->MainTopMargin, 7);
  EXPECT_EQ(s.k.PlixBuilder->AttachFontName, "COURIER NEW");
  // MinSize started neither a build nor a frame, but the builder still has to receive it for the
  // next build.
  EXPECT_EQ(s.k.PlixBuilder->MinSize, 15);
  EXPECT_TRUE(s.k.PlixBuilder->DrawAttachName);
  EXPECT_EQ(s.k.VDocument->FontCharSet, 0);
  // The first line starts at the top margin in document units, so it stays 7 although the scale is
  // now 1.5.
  EXPECT_DOUBLE_EQ(s.k.VDocument->MainBlock->Contents[0]->Y, 7);
}

TEST(KernelBuilds, AFreedParagraphTakesItsRevisionRecordsAlong) {
  TKernelFixture f;
  auto doc = NewDocument();
  KelmBuilder b(doc.get());
  b.Paragraph(doc.get(), {"a"})->Revision = "R1";
  b.Paragraph(doc.get(), {"b"})->Revision = "R2";
  // Has to be set before Open, because the intervals are made while the document is opened. It
  // files the whole text as a single entry.
  f.k.OnParseRevisionString = [](const std::string& text, std::vector<std::string>& list) { list.push_back(text); };
  f.k.Open(std::move(doc), "", false, "");
  ASSERT_TRUE(f.k.VDocument->RevisionIntervals);
  ASSERT_EQ(f.k.VDocument->RevisionIntervals->size(), 2u);
  TUParagraph* first = static_cast<TUParagraph*>(f.k.UDocument->Parts[0]);
  FreeUObject(first);
  // No build is started in between: freeing the paragraph is enough to remove its interval, and
  // the one for R2 stays.
  ASSERT_EQ(f.k.VDocument->RevisionIntervals->size(), 1u);
  EXPECT_EQ((*f.k.VDocument->RevisionIntervals)[0]->RevisionList, std::vector<std::string>{"R2"});
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

TEST(KernelSettings, FramesPerSettingChange) {
  TShown s(3, false);
  struct Case {
    const char* Name;
    std::function<void(TPelkKernel&)> Change;
    int Frames;
  };
  // The "same" rows rely on the defaults: a pitch of 4, frames off and character 182. Settings
  // with 0 frames are still stored, and the checks after the loop follow several of them to the
  // objects that use them.
  const std::vector<Case> cases = {
      {"BgColor", [](TPelkKernel& k) { k.SetBgColor(CreateTUColor(1, 2, 3)); }, 1},
      {"GlassColor", [](TPelkKernel& k) { k.SetGlassColor(CreateTUColor(1, 2, 3)); }, 1},
      {"FieldBgColor", [](TPelkKernel& k) { k.SetFieldBgColor(CreateTUColor(1, 2, 3)); }, 1},
      {"PageBreakColor", [](TPelkKernel& k) { k.SetPageBreakColor(CreateTUColor(1, 2, 3)); }, 1},
      {"PageBreakPitch same", [](TPelkKernel& k) { k.SetPageBreakPitch(4); }, 0},
      {"PageBreakPitch", [](TPelkKernel& k) { k.SetPageBreakPitch(6); }, 1},
      {"CaptureWidth", [](TPelkKernel& k) { k.SetCaptureWidth(5); }, 0},
      {"MinSize", [](TPelkKernel& k) { k.SetMinSize(12); }, 0},
      {"DrawFrames same", [](TPelkKernel& k) { k.SetDrawFrames(false); }, 0},
      {"DrawFrames", [](TPelkKernel& k) { k.SetDrawFrames(true); }, 1},
      {"DrawSpaces", [](TPelkKernel& k) { k.SetDrawSpaces(true); }, 1},
      {"DrawEOPs", [](TPelkKernel& k) { k.SetDrawEOPs(true); }, 1},
      {"DrawAnchors", [](TPelkKernel& k) { k.SetDrawAnchors(true); }, 1},
      {"SpaceChar", [](TPelkKernel& k) { k.SetSpaceChar('.'); }, 1},
      {"EOPChar same", [](TPelkKernel& k) { k.SetEOPChar(static_cast<char>(182)); }, 0},
      {"NbspChar", [](TPelkKernel& k) { k.SetNbspChar('_'); }, 1},
      {"PixelsPerInch", [](TPelkKernel& k) { k.SetPixelsPerInch(120); }, 0},
      {"LeftMargin", [](TPelkKernel& k) { k.SetLeftMargin(5); }, 0},
      {"MaxBitmapMem", [](TPelkKernel& k) { k.SetMaxBitmapMem(5000); }, 0},
      {"DefaultFontName", [](TPelkKernel& k) { k.SetDefaultFontName("Arial"); }, 0},
      {"CursorBlinkRate", [](TPelkKernel& k) { k.SetCursorBlinkRate(300); }, 0},
      {"RevisionActive", [](TPelkKernel& k) { k.SetRevisionActive("R1"); }, 1},
      {"RevisionLineWidth", [](TPelkKernel& k) { k.SetRevisionLineWidth(2); }, 1},
      {"DrawSourceBackground", [](TPelkKernel& k) { k.SetDrawSourceBackground(true); }, 0},
      {"ActiveCellMode", [](TPelkKernel& k) { k.SetActiveCellMode(1); }, 1},
  };
  for (const Case& c : cases) {
    const int before = s.paint.FramesDrawn;
    c.Change(s.k);
    EXPECT_EQ(s.paint.FramesDrawn - before, c.Frames) << c.Name;
  }
  EXPECT_EQ(s.k.VDocument->BgColor, CreateTUColor(1, 2, 3));
  EXPECT_EQ(s.k.VDocument->CaptureWidth, 5);
  EXPECT_EQ(s.k.ResourceForm->MinSize, 12);
  EXPECT_TRUE(s.k.VDocument->DrawFrames && s.k.VDocument->DrawSpaces && s.k.VDocument->DrawEOPs);
  EXPECT_EQ(s.k.VDocument->SpaceChar, '.');
  EXPECT_EQ(s.k.UInOut->PixelsPerInch, 120);
  // LeftMargin goes to the default paragraph's margin and draws nothing, unlike MainLeftMargin,
  // which lays the text out again.
  EXPECT_EQ(s.k.DefaultUParagraph->Margin[cuSide_Left], 5);
  EXPECT_EQ(s.k.BitmapRegistry->GetMaxMem(), 5000);
  EXPECT_EQ(s.k.DefaultUChars->Font, "Arial");
  EXPECT_EQ(s.k.CaretTimer.interval(), 300);
  EXPECT_EQ(s.k.VDocument->RevisionActive, "R1");
  EXPECT_TRUE(s.k.VDocument->DrawSourceBackground);
}

TEST(KernelSettings, StringListsAreUpperCasedCommaTexts) {
  TPelkKernel k;
  // Commas and unquoted spaces both separate entries, so the quotes are what holds the two-word
  // name together. Reading the list back joins it with commas and quotes just the entry with a
  // space.
  k.SetSpecialFontList("Symbol, \"Zapf Dingbats\",wingdings");
  EXPECT_EQ(k.SpecialFontList, (std::vector<std::string>{"SYMBOL", "ZAPF DINGBATS", "WINGDINGS"}));
  EXPECT_EQ(k.GetSpecialFontList(), "SYMBOL,\"ZAPF DINGBATS\",WINGDINGS");
  k.SetAudioExtList("wav mp3");
  EXPECT_EQ(k.GetAudioExtList(), "WAV,MP3");
}

TEST(KernelFocus, RemoveAndRestoreFocusDriveTheCaret) {
  TShown s(1, false);
  s.k.RemoveFocus();
  EXPECT_FALSE(s.k.HasFocus || s.k.CaretVisible || s.k.CaretTimer.isActive());
  s.k.RestoreFocus();
  EXPECT_TRUE(s.k.HasFocus && s.k.CaretVisible && s.k.CaretTimer.isActive());
  s.k.RemoveFocus();
  // With the cursor frozen, regaining focus shows the caret but leaves the blink timer stopped, so
  // it stays steadily visible.
  s.k.FreezeCursor = true;
  s.k.RestoreFocus();
  EXPECT_FALSE(s.k.CaretTimer.isActive());
  EXPECT_TRUE(s.k.CaretVisible);
}

TEST(KernelTimers, AutoScrollStepsSixtyPixelsWithinTheRange) {
  TShown s(80);
  struct Step {
    int Y, Position;
  };
  s.vert.SetPosition(100);
  // In the 300 px view, a pointer at 10 scrolls up and one at 290 scrolls down by 60, while 150
  // does nothing. From 100 the first step gives 40, and the second would give -20 and stops at 0.
  for (const Step st : {Step{10, 40}, Step{10, 0}, Step{150, 0}, Step{290, 60}}) {
    s.k.AutoScrollY = st.Y;
    s.k.AutoScrollX = 200;
    s.k.ScrollTimerTick();
    EXPECT_EQ(s.vert.Position(), st.Position) << st.Y;
  }
  // Ten pixels short of the last page, so the 60 px step is cut to 10.
  s.vert.SetPosition(s.vert.Max() - s.vert.PageSize() - 10);
  s.k.AutoScrollY = 290;
  s.k.ScrollTimerTick();
  EXPECT_EQ(s.vert.Position(), s.vert.Max() - s.vert.PageSize());
}

}  // namespace

// TPelkKernel: the frame and its overlays, scrolling, zoom, resizing, timers, focus and the view settings.
#include <algorithm>
#include <cmath>

#include "ObservedExceptions.h"
#include "PelkKernels.h"
#include "PelkKernels_CommonUtils.h"
#include "Platform_Text.h"
#include "Plix_SDK_Utils.h"

namespace {

const char* const kUnit = "PelkKernels";

// Runs one overlay; what it raises is reported and drawing goes on.
template <class F>
void Guarded(const char* Routine, F&& Body) {
  // A throwing overlay is abandoned at that point, so whatever it had already drawn or stored
  // stays. The catch takes every exception type, because one failed overlay must not stop the
  // later steps of RenderAll.
  try {
    Body();
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnit, Routine);
  }
}

}  // namespace

// Guards nearly every drawing and measuring routine here. It does not cover ShownView, which
// PaintPaint checks for itself.
bool TPelkKernel::HasView() const { return VDocument && VDocument->View && VDocument->MainBlock; }

// Lays out the whole document again, with no particular object named as modified. It draws
// nothing, so callers follow it with UpdateVisuals, and without a builder it does nothing.
void TPelkKernel::GlobalBuild() {
  if (PlixBuilder) PlixBuilder->BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
}

// The builder receives the margins even when no document is loaded, so a later build starts from
// the current values. Only the rebuild and the redraw need a document.
void TPelkKernel::MainMarginChanged() {
  if (!PlixBuilder) return;
  PlixBuilder->MainTopMargin = MainTopMargin;
  PlixBuilder->MainBottomMargin = MainBottomMargin;
  PlixBuilder->MainLeftMargin = MainLeftMargin;
  PlixBuilder->MainRightMargin = MainRightMargin;
  if (!UDocument) return;
  GlobalBuild();
  UpdateVisuals();
}

int TPelkKernel::ModificationKindToInt(TUModificationKind Kind) {
  switch (Kind) {
    case pkModification_Insert: return 1;
    case pkModification_Delete: return 2;
    default: return 0;
  }
}

// Block positions are relative to the parent, so the offsets are summed upwards, with the main
// block's own Y as the last one added. The result is in layout units, not pixels, and a null block
// gives 0.
double TPelkKernel::FindVBlockY(const TVBlock* Block) const {
  double y = 0;
  for (const TVBlock* b = Block; b; b = b->Parent) {
    y += b->Y;
    if (b->Kind == cvBlock_Main) break;
  }
  return y;
}

// ---------------------------------------------------------------------------------------------------------------
// Fitting the scroll bars and the frame

void TPelkKernel::AttachScrollBarHandlers(TPelkScrollBar* Bar, bool Attach) {
  // Handlers are taken off while code moves a bar, so that such a change does not run
  // ScrollBarChanged and start a redraw in the middle of fitting or zooming. Each detach must be
  // paired with an attach. A bar other than HorzScrollBar gets the vertical handlers.
  if (!Bar) return;
  if (!Attach) {
    Bar->OnChange = nullptr;
    Bar->OnScroll = nullptr;
    return;
  }
  if (Bar == HorzScrollBar) {
    Bar->OnChange = [this](TPelkSender Sender) { HorzScrollBarChange(Sender); };
    Bar->OnScroll = [this](TPelkSender Sender, TScrollCode Code, int& Pos) { HorzScrollBarScroll(Sender, Code, Pos); };
  } else {
    Bar->OnChange = [this](TPelkSender Sender) { VertScrollBarChange(Sender); };
    Bar->OnScroll = [this](TPelkSender Sender, TScrollCode Code, int& Pos) { VertScrollBarScroll(Sender, Code, Pos); };
  }
}

bool TPelkKernel::FitScrollBar(TPelkScrollBar* Bar, int ViewSize, int ContentSize, int NaturalSize, double& Pos,
                               bool Centre) {
  // Returns true when the bar is settled and Pos holds the matching document offset in layout
  // units. False means the bar was shown or hidden and OnResizeHook has run. The sizes the caller
  // measured are then stale and it must stop. Without a hook the result is always true.
  const double scale = VDocument->Scale_PPL;
  bool& shownInPass = Bar == HorzScrollBar ? horzShownInPass_ : vertShownInPass_;
  if (ViewSize >= ContentSize) {
    AttachScrollBarHandlers(Bar, false);
    // Everything fits, so the bar goes back to its start. The handlers are off because Pos is set
    // below and not through ScrollBarChanged.
    Bar->SetPosition(Bar->Min());
    AttachScrollBarHandlers(Bar, true);
    // A bar shown earlier in this fitting pass stays (disabled): hiding it again could undo the room it took and
    // start the fitting over without end.
    if (Bar->Enabled && OnResizeHook && !shownInPass) {
      Bar->Enabled = false;
      Bar->Visible = false;
      Bar->Size = 0;
      Bar->Changed();
      OnResizeHook();
      return false;
    }
    Bar->Enabled = false;
    Bar->Changed();
    // A negative offset starts the view before the page and so centres it. With ViewSize 800,
    // scale 2 and a block 300 wide, the view spans 400 units, so Pos is -(400 - 300) * 0.5 = -50,
    // which leaves 100 pixels on each side.
    Pos = Centre && PageLayoutMode ? -(ViewSize / scale - (Bar == HorzScrollBar ? VDocument->MainBlock->Width
                                                                                 : VDocument->MainBlock->Height)) *
                                         0.5
                                   : 0.0;
    return true;
  }
  // Enabled is set before the hook runs, so a fitting pass started from the hook skips this branch
  // and goes on to set the range. A bar already visible at its natural size takes no new room, so
  // it is fitted in this same pass.
  if (!Bar->Enabled) {
    Bar->Enabled = true;
    if (OnResizeHook && !(Bar->Visible && Bar->Size == NaturalSize)) {
      Bar->Size = NaturalSize;
      Bar->Visible = true;
      shownInPass = true;
      Bar->Changed();
      OnResizeHook();
      return false;
    }
  }
  // Positions are whole pixels and the last page ends exactly at the content's end. With content
  // 1000 and view 300, max is 999 and the position is at most 700. A position left over from
  // longer content is pulled back here.
  const int max = ContentSize - 1;
  const int position = std::min(Bar->Position(), ContentSize - ViewSize);
  Pos = position / scale;
  if (Bar->PageSize() != ViewSize || Bar->Position() != position || Bar->Max() != max) {
    AttachScrollBarHandlers(Bar, false);
    // The page size is dropped to 0 before the range changes and is set again last, so the old
    // page size is never combined with the new range.
    Bar->SetPageSize(0);
    Bar->SetParams(position, 0, max);
    Bar->SetPageSize(ViewSize);
    Bar->LargeChange = ViewSize;
    // One small step is a thirtieth of the view: 20 pixels when the view is 600 pixels high.
    Bar->SmallChange = ViewSize / 30;
    AttachScrollBarHandlers(Bar, true);
  }
  Bar->Changed();
  return true;
}

void TPelkKernel::UpdateVisuals() {
  // Fits the horizontal bar, then the vertical one, then draws. BlockUpdateVisuals turns the whole
  // call into a no-op, so whoever sets it must ask for a redraw afterwards.
  if (!HasView() || BlockUpdateVisuals) return;
  // OnResizeHook can lead back into this method, for example through PanelResize. Only the
  // outermost call clears the shown-in-pass flags. Nested calls must see them, or the bars could
  // be shown and hidden in turn without end.
  const bool outer = !fitting_;
  if (outer) {
    fitting_ = true;
    horzShownInPass_ = vertShownInPass_ = false;
  }
  // Clears fitting_ on every way out, the early returns and exceptions included. If it stayed set,
  // later calls would count as nested and never reset the flags.
  struct TPassEnd {
    TPelkKernel* k;
    bool outer;
    ~TPassEnd() {
      if (outer) k->fitting_ = false;
    }
  } passEnd{this, outer};

  TView* view = VDocument->View;
  const int w = view->Width(), h = view->Height();
  // Rounded up so that a partly covered last pixel can still be scrolled to: 600.6 pixels of
  // content count as 601.
  const int cw = static_cast<int>(std::ceil(VDocument->MainBlock->Width * VDocument->Scale_PPL));
  const int ch = static_cast<int>(std::ceil(VDocument->MainBlock->Height * VDocument->Scale_PPL));
  // On false this call draws nothing, since w and h no longer describe the frame. PanelResize
  // comes back here with the new sizes.
  if (!FitScrollBar(HorzScrollBar, w, cw, HorzScrollBarSize, VDocument->XPos, true)) return;
  // Fitting calls out to the bar and possibly to the resize hook, so the document is checked again
  // before MainBlock is used.
  if (!HasView()) return;
  if (!FitScrollBar(VertScrollBar, h, ch, VertScrollBarSize, VDocument->YPos, false)) return;
  if (!HasView()) return;
  MainPaint->Color = TUColorToTColor(VDocument->MainBlock->BgColor);
  MainPaint->Changed();
  RenderAll(true, true);
}

void TPelkKernel::RenderAll(bool UpdateView, bool Paint) {
  if (!HasView()) return;
  // The document must be drawn before the overlays, because they place themselves by the pixel
  // boxes and LastVisible flags of the last draw. The overlays draw into View while PaintPaint
  // shows ShownView, so UpdateView comes after the last overlay and before the paint.
  VDocument->Render(false);
  RenderHighlights();
  RenderCursor();
  RenderSelection();
  RenderNonActiveCellShadow();
  RenderCellHighlight();
  RenderPageBreaks();
  VDocument->RenderRevisions();
  if (UpdateView) VDocument->UpdateView();
  if (Paint) PaintPaint(this);
}

void TPelkKernel::PaintPaint(TPelkSender) {
  // Puts the finished image on screen without rendering again, so it can serve a plain repaint.
  // The OLE objects are refreshed after the frame, once the new picture is in place.
  if (!VDocument || !VDocument->ShownView || !MainPaint) return;
  MainPaint->DrawFrame(VDocument->ShownView->Image());
  if (OleRegistry) OleRegistry->RefreshAll();
}

// ---------------------------------------------------------------------------------------------------------------
// Overlays

void TPelkKernel::DrawGlass(int X, int Y, int W, int H, TUColor Color, int SlantLeft, int SlantRight) {
  // The slant arguments act only as on/off switches. The amount of lean is worked out per row
  // below, whatever nonzero value is passed.
  if (W <= 0 || H <= 0) return;
  TView* view = VDocument->View;
  const platform::TColor color = TUColorToTColor(Color);
  if (SlantLeft == 0 && SlantRight == 0) {
    view->DrawGlass(X, Y, W, H, color);
    return;
  }
  // A slanted end leans right at the top, as italic letters do.
  for (int row = 0; row < H; ++row) {
    // The lean falls from 4 pixels in the top row to 0 in the bottom row. With H = 21, row 0 gives
    // 4, row 10 gives 2 and row 20 gives 0. A single row has no lean, which also avoids dividing
    // by zero.
    const int lean = H > 1 ? (H - 1 - row) * 4 / (H - 1) : 0;
    const int left = X + (SlantLeft ? lean : 0);
    const int right = X + W + (SlantRight ? lean : 0);
    view->DrawGlass(left, Y + row, right - left, 1, color);
  }
}

bool TPelkKernel::CellPixelBox(TUObject* Cell, int& X, int& Y, int& W, int& H) const {
  // The box is the one from the last draw, so it is valid only after Render. For a cell that was
  // not drawn the result is false and the output arguments are left untouched.
  TVBlock* block = FirstVBlock(Cell);
  if (!block || !block->LastVisible) return false;
  X = block->LastPxX;
  Y = block->LastPxY;
  W = block->LastPxWidth;
  H = block->LastPxHeight;
  return true;
}


void TPelkKernel::RenderCursor() {
  Guarded("TPelkKernel.RenderCursor", [&] {
    // A cursor position of kind None is dropped for good, so later code has to test only for a
    // null UCursorPos.
    if (UCursorPos && UCursorPos->Kind == cuCursorPos_None) UCursorPos.reset();
    if (!HasView() || !UCursorPos || !FirstVBlock(UCursorPos->Fragment)) return;
    TView* view = VDocument->View;
    TUFragment* fragment = UCursorPos->Fragment;
    const int index = UCursorPos->Index;
    // The caret is hidden first and shown again only at the very end, so each early return below
    // leaves it off.
    view->SetCursorVisible(false);
    TVBlock* block = FindVBlock(fragment, index);
    if (!block) return;
    const TVCoords abs = GetVBlockAbsCoords(block);
    // CaretX and CaretMidY are in layout units, unlike the CaretPx fields. They are updated before
    // the blink test, so they follow the cursor even in the dark half of a blink or when the caret
    // is scrolled out of view.
    CaretX = abs.X;
    if (auto* text = dynamic_cast<TVText*>(block); text && index > text->StartIndex) CaretX += CaretOffset(text, index);
    CaretMidY = abs.Y + block->Height / 2;
    if (!CaretVisible) return;
    if (!block->LastVisible) {
      CaretDrawn = false;
      return;
    }
    const TPelkToolbarState& t = Toolbar;
    // An italic caret leans by 4, the same amount as the slanted ends of a selection. INT_MAX is
    // what LocateCursor receives for an upright caret.
    CaretSlant = t.ItalicEnabled && t.ItalicDefined && t.Italic ? 4 : INT_MAX;
    bool found = false;
    // A fragment that is not text has no character offsets, so the caret stands one pixel to the
    // left of its first block.
    if (!dynamic_cast<TUChars*>(fragment)) {
      TVBlock* first = FirstVBlock(fragment);
      CaretPxX = first->LastPxX - 1;
      CaretPxY = first->LastPxY;
      CaretPxHeight = first->LastPxHeight;
      found = true;
    } else {
      // A text fragment can be split over several blocks, and the first one that holds the index
      // wins. Both ends of a text block's range are inclusive: with blocks 0-4 and 5-9, index 5
      // falls in the second. A space block matches only its own index.
      for (TVBlock* b : *fragment->VBlocks) {
        if (auto* text = dynamic_cast<TVText*>(b); text && text->StartIndex <= index && index <= text->EndIndex) {
          CaretPxX = text->LastPxX;
          // The offset is scaled and rounded to the nearest pixel, then added to the drawn left
          // edge, so the caret follows the text where it was really painted.
          if (index > text->StartIndex) CaretPxX += Floor(VDocument->Scale_PPL * CaretOffset(text, index) + 0.5);
        } else if (auto* space = dynamic_cast<TVSpace*>(b); space && space->Index == index) {
          CaretPxX = space->LastPxX;
        } else {
          continue;
        }
        CaretPxY = b->LastPxY;
        CaretPxHeight = b->LastPxHeight;
        found = true;
        break;
      }
    }
    if (!found) return;
    CaretDrawn = true;
    view->LocateCursor(CaretPxX, CaretPxY, CaretPxHeight, CaretSlant);
    view->SetCursorVisible(true);
  });
}

void TPelkKernel::RenderSelection(const TUSelection* Selection, TUColor Color) {
  Guarded("TPelkKernel.RenderSelection", [&] {
    // Serves both the user's selection and the highlights. Both write the SelStart and SelEnd
    // fields, and RenderAll draws the highlights first, so the values of a drawn selection are the
    // ones that remain. Block selections get no tint here.
    if (!HasView() || !Selection || Selection->Kind == cuSelection_None || Selection->Kind == cuSelection_Block)
      return;
    const double s = VDocument->Scale_PPL;
    if (Selection->Kind == cuSelection_Cells) {
      TUCell* ul = Selection->UpperLeftCell;
      TUCell* lr = Selection->LowerRightCell;
      auto* ulRow = ul ? dynamic_cast<TURow*>(ul->Parent) : nullptr;
      auto* lrRow = lr ? dynamic_cast<TURow*>(lr->Parent) : nullptr;
      auto* table = ulRow ? dynamic_cast<TUTable*>(ulRow->Parent) : nullptr;
      if (!table || !lrRow || lrRow->Parent != table || !table->VBlocks) return;
      // A floating table has its own box as the second entry of VBlocks, an ordinary table as the
      // first. ScrollTo and GetUParagraphPos make the same choice.
      const std::size_t tableBlock = table->Float != cuFloat_None ? 1 : 0;
      if (table->VBlocks->size() <= tableBlock || !(*table->VBlocks)[tableBlock]->LastVisible) return;
      // The lower right cell's spans widen the range. A corner cell in row 3 with RowSpan 2 gives
      // r1 = 3 + 2 - 1 = 4. A span of 0 counts as 1.
      const int r0 = table->Rows.IndexOf(ulRow), r1 = table->Rows.IndexOf(lrRow) + std::max(lr->RowSpan, 1) - 1;
      const int c0 = ulRow->Cells.IndexOf(ul), c1 = lrRow->Cells.IndexOf(lr) + std::max(lr->ColSpan, 1) - 1;
      // Rows may differ in length, so the column limit is tested for each row. Cells that were not
      // drawn are skipped by CellPixelBox.
      for (int r = r0; r <= r1 && r < table->Rows.Count(); ++r)
        for (int c = c0; c <= c1 && c < table->Rows[r]->Cells.Count(); ++c) {
          int x = 0, y = 0, w = 0, h = 0;
          if (CellPixelBox(table->GetCell(r, c), x, y, w, h)) DrawGlass(x, y, w, h, Color);
        }
      // A cell selection has no text start or end, so the stored corners are zeroed rather than
      // left from an earlier text selection.
      SelStartX = SelStartY = SelEndX = SelEndY = 0;
      return;
    }
    TVBlock* startBlock = FindVBlock(Selection->StartFragment, Selection->StartIndex);
    TVBlock* endBlock = FindVBlock(Selection->EndFragment, Selection->EndIndex);
    if (!startBlock || !endBlock || !startBlock->Parent || !endBlock->Parent) return;
    TVContainer* startLine = startBlock->Parent;
    TVContainer* endLine = endBlock->Parent;
    auto italic = [](const TUFragment* f) {
      auto* c = dynamic_cast<const TUChars*>(f);
      return c && c->Italic;
    };
    const int slantLeft = italic(Selection->StartFragment) ? 4 : 0;
    const int slantRight = italic(Selection->EndFragment) ? 4 : 0;
    // Left pixel of the start position and right edge (exclusive) of the end character.
    auto* startText = dynamic_cast<TVText*>(startBlock);
    // The line's drawn left edge, the block's offset in the line and the character's offset in the
    // block are added in pixels, each offset rounded by itself.
    int left = startLine->LastPxX + Floor(s * startBlock->X + 0.5);
    if (startText) left += Floor(s * CaretOffset(startText, Selection->StartIndex) + 0.5);
    auto* endText = dynamic_cast<TVText*>(endBlock);
    // EndIndex names the last selected character, so the right edge is the caret offset one index
    // further. In a block covering 0-9 with EndIndex 6, that is the offset of 7. When the last
    // character or a non-text block is reached, the block's full width is used.
    const bool wholeEnd = !endText || Selection->EndIndex >= endText->EndIndex;
    const double endOffset = wholeEnd ? endBlock->Width : CaretOffset(endText, Selection->EndIndex + 1);
    const int right = endLine->LastPxX + Floor(s * endBlock->X + 0.5) + Floor(s * endOffset + 0.5);
    auto tint = [&](const TVContainer* line, int from, int to, int sl, int sr) {
      // The line's height is used instead of the block's, so the tint stays even across fonts of
      // different sizes. Lines that were not drawn have no current pixel box and are skipped.
      if (line->LastVisible) DrawGlass(from, line->LastPxY, to - from, line->LastPxHeight, Color, sl, sr);
    };
    if (startLine != endLine) {
      // The first line is tinted from the start position to its right edge, the lines between in
      // full, and the last line from its left edge to the end position. Only the two outer ends
      // may slant.
      tint(startLine, left, startLine->LastPxX + startLine->LastPxWidth, slantLeft, 0);
      // Lines between can be walked only when both ends share a parent. Otherwise just the first
      // and last lines are tinted.
      if (TVContainer* parent = startLine->Parent; parent && parent == endLine->Parent) {
        const int a = parent->IndexOfChild(startLine), b = parent->IndexOfChild(endLine);
        if (a >= 0 && b >= 0 && a < b) {
          // Only the lines the last draw can have shown are tinted.
          std::size_t from = static_cast<std::size_t>(a) + 1, to = static_cast<std::size_t>(b);
          if (std::size_t shownFrom = 0, shownTo = 0; parent->DrawnRange(shownFrom, shownTo)) {
            from = std::max(from, shownFrom);
            to = std::min(to, shownTo);
          }
          for (std::size_t i = from; i < to; ++i)
            if (TVBlock* item = parent->Contents[i]; item && item->Kind == cvBlock_Line) {
              auto* line = static_cast<TVContainer*>(item);
              tint(line, line->LastPxX, line->LastPxX + line->LastPxWidth, 0, 0);
            }
        }
      }
      tint(endLine, endLine->LastPxX, right, 0, slantRight);
    } else {
      tint(startLine, left, right, slantLeft, slantRight);
    }
    // These corners are in layout units and include parts scrolled out of view, whereas the tint
    // above works on pixels.
    const TVCoords a = GetVBlockAbsCoords(startBlock), b = GetVBlockAbsCoords(endBlock);
    SelStartX = a.X + (startText ? CaretOffset(startText, Selection->StartIndex) : 0);
    SelStartY = a.Y;
    SelEndX = b.X + endOffset;
    SelEndY = b.Y + endBlock->Height;
  });
}

void TPelkKernel::RenderSelection() { RenderSelection(USelection.get(), GlassColor); }

void TPelkKernel::RenderHighlights() {
  if (!Highlights) return;
  for (const std::unique_ptr<TUHighlight>& h : *Highlights) RenderSelection(h->Selection.get(), h->Color);
}

void TPelkKernel::ClearHighlights(TUHighlightClearEvent Event) {
  if (!Highlights) return;
  // Clear events are ordered levels: an event removes the highlights whose own level is equal or
  // higher. Changing the order of the enum values would change which highlights survive a scroll.
  std::erase_if(*Highlights, [Event](const std::unique_ptr<TUHighlight>& h) { return h->ClearEvent >= Event; });
}

void TPelkKernel::RenderNonActiveCellShadow() {
  // Bit 2 of ActiveCellMode switches the shading on. A null ActiveCell means no shading, while the
  // marker value means that everything is shaded.
  if (!HasView() || !(ActiveCellMode & 2) || !ActiveCell) return;
  TView* view = VDocument->View;
  const int w = view->Width(), h = view->Height();
  const platform::TColor shade = TTrueColorToTColor(TrueBtnFace);
  int x = 0, y = 0, cw = 0, chh = 0;
  // The marker is compared by address before CellPixelBox is called, since it stands for the
  // absence of a cell. A real cell scrolled out of view also shades the whole view.
  if (ActiveCell == NoActiveCellMarker() || !CellPixelBox(ActiveCell, x, y, cw, chh)) {
    view->DrawGlass(0, 0, w, h, shade);
    return;
  }
  // Four bands surround the cell without overlapping, so no pixel is tinted twice. In an 800 by
  // 600 view with a cell at 100, 50 sized 200 by 80, the top is 50, the bottom 470, the left 100
  // and the right 500, and the side bands are 80 high.
  const int t = std::max(y, 0), b = std::max(h - y - chh, 0);
  const int l = std::max(x, 0), r = std::max(w - x - cw, 0);
  if (t > 0) view->DrawGlass(0, 0, w, t, shade);
  if (b > 0) view->DrawGlass(0, h - b, w, b, shade);
  if (l > 0 && h - b - t > 0) view->DrawGlass(0, t, l, h - b - t, shade);
  if (r > 0 && h - b - t > 0) view->DrawGlass(w - r, t, r, h - b - t, shade);
}

void TPelkKernel::RenderCellHighlight() {
  // A highlighted cell that is merely scrolled out of view keeps its highlight. If any of these
  // conditions fails, the highlight is dropped and does not return by itself.
  if (UseCellHighlight && FirstVBlock(HighlightedCell) && !ReadOnly && HasView()) {
    int x = 0, y = 0, w = 0, h = 0;
    if (CellPixelBox(HighlightedCell, x, y, w, h)) DrawGlass(x, y, w, h, LightGlassColor);
    return;
  }
  SetHighlightedCell(nullptr);
}

void TPelkKernel::RenderPageBreaks() {
  Guarded("TPelkKernel.RenderPageBreaks", [&] {
    if (!HasView() || !PageLayoutMode || HBreaks.empty() || VBreaks.empty()) return;
    TView* view = VDocument->View;
    const double s = VDocument->Scale_PPL, xp = VDocument->XPos, yp = VDocument->YPos;
    const platform::TColor color = TUColorToTColor(PageBreakColor);
    // The lines start at the document's top, which is above the view once it is scrolled, and run
    // down to the last break.
    const int top = -Floor(yp * s + 0.5), height = Floor(VBreaks.back() * s + 0.5);
    for (std::size_t i = 0; i < HBreaks.size(); ++i) {
      // HBreaks holds x positions. With XPos 10 and scale 2, a break at 110 lands on pixel 200.
      // The last break moves one pixel back, to 199, so that the line falls inside the page edge.
      const int x = Floor((HBreaks[i] - xp) * s + 0.5) - (i + 1 == HBreaks.size() ? 1 : 0);
      view->DrawStripeVLine(x, top, height, PageBreakPitch, color);
    }
    const int left = -Floor(xp * s + 0.5), width = Floor(HBreaks.back() * s + 0.5);
    for (std::size_t i = 0; i < VBreaks.size(); ++i) {
      const int y = Floor((VBreaks[i] - yp) * s + 0.5) - (i + 1 == VBreaks.size() ? 1 : 0);
      view->DrawStripeHLine(left, y, width, PageBreakPitch, color);
    }
  });
}

// ---------------------------------------------------------------------------------------------------------------
// Scrolling

void TPelkKernel::ScrollBarChanged(TPelkScrollBar* Bar) {
  if (!VDocument) return;
  // Bar positions are pixels and document offsets are layout units. The content size has not
  // changed, so RenderAll is enough and the bars need no fitting.
  const double pos = Bar->Position() / VDocument->Scale_PPL;
  (Bar == HorzScrollBar ? VDocument->XPos : VDocument->YPos) = pos;
  // Highlights that end on scrolling must go before the redraw, or they would be painted once more
  // at the new position.
  ClearHighlights(cuClear_Scroll);
  RenderAll(true, true);
  if (OnScroll) OnScroll();
}

void TPelkKernel::HorzScrollBarChange(TPelkSender) { ScrollBarChanged(HorzScrollBar); }
void TPelkKernel::VertScrollBarChange(TPelkSender) { ScrollBarChanged(VertScrollBar); }

void TPelkKernel::CheckScrollBarPos(TPelkScrollBar* Bar, int& ScrollPos) {
  // Limits the position during a drag, before the bar takes it. With Max 999 and PageSize 300 the
  // furthest is 700, the same limit as in FitScrollBar. A disabled bar is held where it is.
  if (Bar->Enabled)
    ScrollPos = std::min(ScrollPos, Bar->Max() - Bar->PageSize() + 1);
  else
    ScrollPos = Bar->Position();
}

void TPelkKernel::HorzScrollBarScroll(TPelkSender, TScrollCode, int& ScrollPos) {
  CheckScrollBarPos(HorzScrollBar, ScrollPos);
}
void TPelkKernel::VertScrollBarScroll(TPelkSender, TScrollCode, int& ScrollPos) {
  CheckScrollBarPos(VertScrollBar, ScrollPos);
}

void TPelkKernel::ScrollTo(const std::string& ID) {
  if (!UDocument) return;
  for (TUObject* obj : UDocument->Children())
    if (obj->ID == ID) {
      ScrollTo(obj);
      return;
    }
}

void TPelkKernel::ScrollTo(TUObject* UObject) {
  // A disabled vertical bar means the whole height is in view, so there is nothing to scroll to.
  if (!UDocument || !VDocument || !VertScrollBar || !VertScrollBar->Enabled || !UObject) return;
  TVBlock* anchor = nullptr;
  // For text the target is the parent of the first block, so the view aligns with the line and not
  // with one piece of it. A cell is its own target, and a floating block uses its own box, the
  // second entry.
  if (auto* para = dynamic_cast<TUParagraph*>(UObject)) {
    if (!para->Fragments.empty())
      if (TVBlock* b = FirstVBlock(para->Fragments.First())) anchor = b->Parent;
  } else if (dynamic_cast<TUCell*>(UObject)) {
    anchor = FirstVBlock(UObject);
  } else if (dynamic_cast<TUChars*>(UObject)) {
    if (TVBlock* b = FirstVBlock(UObject)) anchor = b->Parent;
  } else if (auto* block = dynamic_cast<TUBlock*>(UObject)) {
    if (block->Float != cuFloat_None && block->VBlocks && block->VBlocks->size() > 1)
      anchor = (*block->VBlocks)[1];
    else if (TVBlock* b = FirstVBlock(block))
      anchor = b->Parent;
  }
  if (!anchor) return;
  // The layout position is turned into pixels and limited to the bar's range. The handlers stay
  // attached, so the move can reach ScrollBarChanged, which updates the offset and redraws.
  const int position = std::min(Floor(Scale_PPL * FindVBlockY(anchor) + 0.5),
                                VertScrollBar->Max() - VertScrollBar->PageSize());
  VertScrollBar->SetPosition(position);
  VertScrollBar->Changed();
}

void TPelkKernel::SetCursorTo(const std::string& ID) {
  // The toolbar is brought up to date on every path, even when the target is missing. Only a
  // paragraph with at least one fragment can take the cursor; otherwise the cursor stays where it
  // was.
  if (!UDocument) {
    SetToolbarAtContext();
    return;
  }
  TUObject* found = nullptr;
  for (TUObject* obj : UDocument->Children())
    if (obj->ID == ID) {
      found = obj;
      break;
    }
  auto* para = dynamic_cast<TUParagraph*>(found);
  if (!para || para->Fragments.empty()) {
    SetToolbarAtContext();
    return;
  }
  // An existing cursor object is reused. It is set to the start of the paragraph before ScrollTo,
  // so a redraw caused by the scroll already shows the caret at its new place.
  if (!UCursorPos) UCursorPos = TUEdit::CreateTUCursorPos(UDocument.get(), nullptr, 0, cuCursorPos_Text);
  UCursorPos->Kind = cuCursorPos_Text;
  UCursorPos->Fragment = para->Fragments.First();
  UCursorPos->Index = 0;
  ScrollTo(ID);
  SetToolbarAtContext();
}

void TPelkKernel::GetUParagraphPos(TUParagraph* Paragraph, double& X, double& Y) {
  // -1 in both outputs tells the caller that the paragraph has no laid-out position. Otherwise
  // they hold absolute layout units.
  X = Y = -1.0;
  if (!HasView() || !Paragraph || Paragraph->Fragments.empty()) return;
  TUFragment* first = Paragraph->Fragments.First();
  if (!first->VBlocks || first->VBlocks->empty()) return;
  auto* block = dynamic_cast<TUBlock*>(first);
  const std::size_t k = block && block->Float != cuFloat_None && first->VBlocks->size() > 1 ? 1 : 0;
  const TVCoords c = GetVBlockAbsCoords((*first->VBlocks)[k]);
  X = c.X;
  Y = c.Y;
}

void TPelkKernel::GetVDocumentViewParam(double& XPos, double& YPos, double& Width, double& Height) {
  // -1 in all four outputs means there is no view. The view's size is divided by the scale, so all
  // results are in layout units: 800 pixels at scale 2 give a width of 400.
  if (!HasView()) {
    XPos = YPos = Width = Height = -1.0;
    return;
  }
  XPos = VDocument->XPos;
  YPos = VDocument->YPos;
  Width = VDocument->View->Width() / VDocument->Scale_PPL;
  Height = VDocument->View->Height() / VDocument->Scale_PPL;
}

// ---------------------------------------------------------------------------------------------------------------
// Zoom and resizing

void TPelkKernel::SetScale_PPL(double Value) {
  // NaN, infinity, zero and negative values are refused, because the scale is used as a divisor
  // throughout. The old scale is kept below to convert the bar positions.
  if (!std::isfinite(Value) || Value <= 0 || Value == Scale_PPL) return;
  const double old = Scale_PPL;
  Scale_PPL = Value;
  if (OleRegistry) OleRegistry->SetDrawScale(Value);
  if (VDocument && VDocument->Scale_PPL != Value) {
    VDocument->Scale_PPL = Value;
    GlobalBuild();
    for (TPelkScrollBar* bar : {HorzScrollBar, VertScrollBar}) {
      if (!bar || !bar->Enabled) continue;
      // The bar still has the old range: it is widened so the scaled position is kept until the fitting.
      const int position = Floor(bar->Position() * Value / old + 0.5);
      AttachScrollBarHandlers(bar, false);
      bar->SetParams(position, bar->Min(), std::max(bar->Max(), position + bar->PageSize()));
      AttachScrollBarHandlers(bar, true);
    }
    UpdateVisuals();
  }
}

void TPelkKernel::PanelCanResize(TPelkSender, int& NewWidth, int& NewHeight, bool&) {
  if (!MainPanel || !VertScrollBar) return;
  const int barWidth = VertScrollBar->Visible ? VertScrollBar->Size : 0;
  if (NewWidth == MainPanel->Width && NewHeight == MainPanel->Height && barWidth == LastVertScrollBarWidth) return;
  // Tag tells PanelResize whether the text must be laid out again. Only the usable width matters
  // for that, including room gained or lost to the vertical bar. A change of height alone needs
  // just a redraw.
  MainPanel->Tag = NewWidth != MainPanel->Width || barWidth != LastVertScrollBarWidth ? 1 : 0;
  LastVertScrollBarWidth = barWidth;
}

void TPelkKernel::PanelResize(TPelkSender) {
  if (!HasView() || !PlixBuilder) return;
  // The view takes its new size first, since UpdateVisuals fits the bars against it. The rebuild
  // must also come before the fitting, because it can change the content's height.
  VDocument->ResizeView(MainPaint->Width, MainPaint->Height);
  if (MainPanel->Tag == 1) GlobalBuild();
  UpdateVisuals();
  HintDisable();
}

// ---------------------------------------------------------------------------------------------------------------
// Timers and focus

void TPelkKernel::CursorTimer() {
  if (!UCursorPos) return;
  // Each blink goes through the full UpdateVisuals, and RenderCursor then reads the flag.
  CaretVisible = !CaretVisible;
  UpdateVisuals();
}

void TPelkKernel::ScrollTimerTick() {
  if (HorzScrollBar && HorzScrollBar->Enabled && MainPaint) {
    // Within 60 pixels of an edge the view moves 60 pixels per tick. In a frame 800 wide, that is
    // left of 60 or right of 740. In between, the position stays as it is.
    if (AutoScrollX < 60)
      HorzScrollBar->SetPosition(std::max(HorzScrollBar->Position() - 60, 0));
    else if (AutoScrollX > MainPaint->Width - 60)
      HorzScrollBar->SetPosition(
          std::min(HorzScrollBar->Position() + 60, HorzScrollBar->Max() - HorzScrollBar->PageSize()));
    HorzScrollBar->Changed();
    // A dragged column border keeps its limits and start where the table now lies.
    CalculateDragColRange();
  }
  if (VertScrollBar && VertScrollBar->Enabled && MainPaint) {
    if (AutoScrollY < 60)
      VertScrollBar->SetPosition(std::max(VertScrollBar->Position() - 60, 0));
    else if (AutoScrollY > MainPaint->Height - 60)
      VertScrollBar->SetPosition(
          std::min(VertScrollBar->Position() + 60, VertScrollBar->Max() - VertScrollBar->PageSize()));
    VertScrollBar->Changed();
  }
}

void TPelkKernel::RemoveFocus() {
  HintDisable();
  // The timer stops before the caret is hidden, so no late tick can switch it on again. The redraw
  // is needed only if the caret was showing.
  CaretTimer.stop();
  if (CaretVisible) {
    CaretVisible = false;
    UpdateVisuals();
  }
  HasFocus = false;
}

void TPelkKernel::RestoreFocus() {
  HasFocus = true;
  // With FreezeCursor set the timer is not started, so the caret stays on steadily after the
  // redraw below.
  if (!FreezeCursor) CaretTimer.start(CursorBlinkRate);
  if (UCursorPos) {
    CaretVisible = true;
    UpdateVisuals();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// View settings

void TPelkKernel::SetActiveCellMode(std::uint8_t Value) {
  if (ActiveCellMode == Value) return;
  ActiveCellMode = Value;
  UpdateVisuals();
}

void TPelkKernel::SetBgColor(TUColor Value) {
  BgColor = Value;
  if (VDocument) VDocument->BgColor = Value;
  UpdateVisuals();
}

void TPelkKernel::SetGlassColor(TUColor Value) {
  GlassColor = Value;
  // The lighter shade used for the highlighted cell is derived from the glass color, so the two
  // always change together through this setter.
  LightGlassColor = LightColor(Value);
  UpdateVisuals();
}

void TPelkKernel::SetFieldBgColor(TUColor Value) {
  FieldBgColor = Value;
  if (VDocument) VDocument->FieldBgColor = Value;
  UpdateVisuals();
}

void TPelkKernel::SetPageBreakColor(TUColor Value) {
  PageBreakColor = Value;
  UpdateVisuals();
}

void TPelkKernel::SetPageBreakPitch(int Value) {
  if (PageBreakPitch == Value) return;
  PageBreakPitch = Value;
  UpdateVisuals();
}

void TPelkKernel::SetCaptureWidth(int Value) {
  CaptureWidth = Value;
  if (VDocument) VDocument->CaptureWidth = Value;
}

void TPelkKernel::SetMinSize(double Value) {
  MinSize = Value;
  // ResourceForm must exist before this is called, whereas the builder may still be null. No
  // rebuild follows, so the value counts from the next build on.
  ResourceForm->MinSize = Value;
  if (PlixBuilder) PlixBuilder->MinSize = Value;
}

namespace {

// A drawing switch: stored when different, copied into the laid-out document, redrawn when that changed.
template <class T>
bool ChangeSwitch(T& Field, T Value, T* DocField) {
  // True means that the document's own copy changed and a redraw is due. With no document, the
  // value is only stored in the kernel's field.
  if (Field == Value) return false;
  Field = Value;
  if (!DocField || *DocField == Value) return false;
  *DocField = Value;
  return true;
}

}  // namespace

void TPelkKernel::SetDrawFrames(bool Value) {
  if (ChangeSwitch(DrawFrames, Value, VDocument ? &VDocument->DrawFrames : nullptr)) UpdateVisuals();
}
void TPelkKernel::SetDrawSpaces(bool Value) {
  if (ChangeSwitch(DrawSpaces, Value, VDocument ? &VDocument->DrawSpaces : nullptr)) UpdateVisuals();
}
void TPelkKernel::SetDrawEOPs(bool Value) {
  if (ChangeSwitch(DrawEOPs, Value, VDocument ? &VDocument->DrawEOPs : nullptr)) UpdateVisuals();
}
void TPelkKernel::SetDrawAnchors(bool Value) {
  if (ChangeSwitch(DrawAnchors, Value, VDocument ? &VDocument->DrawAnchors : nullptr)) UpdateVisuals();
}
void TPelkKernel::SetSpaceChar(char Value) {
  if (ChangeSwitch(SpaceChar, Value, VDocument ? &VDocument->SpaceChar : nullptr)) UpdateVisuals();
}
void TPelkKernel::SetEOPChar(char Value) {
  if (ChangeSwitch(EOPChar, Value, VDocument ? &VDocument->EOPChar : nullptr)) UpdateVisuals();
}
void TPelkKernel::SetNbspChar(char Value) {
  if (ChangeSwitch(NbspChar, Value, VDocument ? &VDocument->NbspChar : nullptr)) UpdateVisuals();
}

void TPelkKernel::SetPixelsPerInch(double Value) {
  PixelsPerInch = Value;
  if (UInOut) UInOut->PixelsPerInch = Value;
}

void TPelkKernel::SetClipboardPath(const std::string& Value) {
  ClipboardPath = Value;
  if (UInOut) UInOut->ClipboardPath = Value;
}

void TPelkKernel::SetDBOnline(bool Value) {
  DBOnline = Value;
  ResourceForm->DBOnline = Value;
}

void TPelkKernel::SetMainTopMargin(double Value) {
  if (MainTopMargin == Value) return;
  // The equality test spares a full layout when nothing changed. The same holds for the other
  // three margins.
  MainTopMargin = Value;
  MainMarginChanged();
}
void TPelkKernel::SetMainBottomMargin(double Value) {
  if (MainBottomMargin == Value) return;
  MainBottomMargin = Value;
  MainMarginChanged();
}
void TPelkKernel::SetMainLeftMargin(double Value) {
  if (MainLeftMargin == Value) return;
  MainLeftMargin = Value;
  MainMarginChanged();
}
void TPelkKernel::SetMainRightMargin(double Value) {
  if (MainRightMargin == Value) return;
  MainRightMargin = Value;
  MainMarginChanged();
}

void TPelkKernel::SetLeftMargin(double Value) {
  LeftMargin = Value;
  // Changes only the default paragraph. No rebuild or redraw follows, and this setter does not
  // touch paragraphs already in the document.
  DefaultUParagraph->Margin[cuSide_Left] = Value;
}
void TPelkKernel::SetRightMargin(double Value) {
  RightMargin = Value;
  DefaultUParagraph->Margin[cuSide_Right] = Value;
}
void TPelkKernel::SetTextIndent(double Value) {
  TextIndent = Value;
  DefaultUParagraph->Indent = Value;
}

void TPelkKernel::SetMaxBitmapMem(std::int64_t Value) {
  MaxBitmapMem = Value;
  if (BitmapRegistry) BitmapRegistry->SetMaxMem(Value);
}

void TPelkKernel::SetDefaultFontName(const std::string& Value) {
  DefaultFontName = Value;
  DefaultUChars->Font = Value;
}
void TPelkKernel::SetDefaultFontSize(double Value) {
  DefaultFontSize = Value;
  DefaultUChars->Size = Value;
}

void TPelkKernel::SetAttachFontSize(double Value) {
  if (AttachFontSize == Value) return;
  AttachFontSize = Value;
  // The attachment font affects both layout and drawing, so the builder and the document each get
  // a copy before the rebuild. A copy set after it would leave the layout measured with the old
  // size.
  if (VDocument) VDocument->AttachFontSize = Value;
  if (PlixBuilder) PlixBuilder->AttachFontSize = Value;
  GlobalBuild();
  UpdateVisuals();
}
void TPelkKernel::SetAttachFontName(const std::string& Value) {
  if (AttachFontName == Value) return;
  AttachFontName = Value;
  if (VDocument) VDocument->AttachFontName = Value;
  if (PlixBuilder) PlixBuilder->AttachFontName = Value;
  GlobalBuild();
  UpdateVisuals();
}
void TPelkKernel::SetDrawAttachName(bool Value) {
  if (DrawAttachName == Value) return;
  DrawAttachName = Value;
  if (PlixBuilder) PlixBuilder->DrawAttachName = Value;
  GlobalBuild();
  UpdateVisuals();
}

void TPelkKernel::SetFontCharSet(std::uint8_t Value) {
  if (FontCharSet == Value) return;
  FontCharSet = Value;
  if (!VDocument) return;
  VDocument->FontCharSet = Value;
  GlobalBuild();
  UpdateVisuals();
}

void TPelkKernel::SetSpecialFontList(const std::string& CommaText) {
  // Entries are stored in upper case, so comparisons against the list must use upper case too, and
  // the getter returns that form.
  SpecialFontList = CommaTextToList(platform::UpperCase(CommaText));
}
std::string TPelkKernel::GetSpecialFontList() const { return ListToCommaText(SpecialFontList); }
void TPelkKernel::SetAudioExtList(const std::string& CommaText) {
  AudioExtList = CommaTextToList(platform::UpperCase(CommaText));
}
std::string TPelkKernel::GetAudioExtList() const { return ListToCommaText(AudioExtList); }

void TPelkKernel::SetCursorBlinkRate(int Value) {
  if (CursorBlinkRate == Value) return;
  CursorBlinkRate = Value;
  // RestoreFocus passes the stored rate again when it starts the timer, so a change made without
  // focus still takes effect.
  CaretTimer.setInterval(Value);
}
void TPelkKernel::SetMouseScrollRate(int Value) {
  if (MouseScrollRate == Value) return;
  MouseScrollRate = Value;
  ScrollTimer.setInterval(Value);
}

void TPelkKernel::SetRevisionActive(const std::string& Value) {
  RevisionActive = Value;
  if (VDocument) {
    VDocument->RevisionActive = Value;
    // The intervals depend on the active revision, so they are worked out again before the redraw.
    // Parsing is left to OnParseRevisionString, and without that handler the list is not filled
    // here.
    UpdateRevisionIntervals(VDocument.get(), [this](const std::string& Text, std::vector<std::string>& List) {
      if (OnParseRevisionString) OnParseRevisionString(Text, List);
    });
  }
  UpdateVisuals();
}
void TPelkKernel::SetRevisionDrawActive(bool Value) {
  RevisionDrawActive = Value;
  if (VDocument) VDocument->RevisionDrawActive = Value;
  UpdateVisuals();
}
void TPelkKernel::SetRevisionDrawNonActive(bool Value) {
  RevisionDrawNonActive = Value;
  if (VDocument) VDocument->RevisionDrawNonActive = Value;
  UpdateVisuals();
}
void TPelkKernel::SetRevisionColorActive(TUColor Value) {
  RevisionColorActive = Value;
  if (VDocument) VDocument->RevisionColorActive = Value;
  UpdateVisuals();
}
void TPelkKernel::SetRevisionColorNonActive(TUColor Value) {
  RevisionColorNonActive = Value;
  if (VDocument) VDocument->RevisionColorNonActive = Value;
  UpdateVisuals();
}
void TPelkKernel::SetRevisionLineOffset(double Value) {
  RevisionLineOffset = Value;
  if (VDocument) VDocument->RevisionLineOffset = Value;
  UpdateVisuals();
}
void TPelkKernel::SetRevisionLineWidth(double Value) {
  RevisionLineWidth = Value;
  if (VDocument) VDocument->RevisionLineWidth = Value;
  UpdateVisuals();
}
void TPelkKernel::SetDrawSourceBackground(bool Value) {
  DrawSourceBackground = Value;
  // Does not redraw by itself, unlike the revision setters above, so the change shows at the next
  // rendering.
  if (VDocument) VDocument->DrawSourceBackground = Value;
}

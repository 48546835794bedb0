// The engine's mouse on its paint box: the state machine (caret and range selection, cell selection, moving a
// block in its cell, dragging a column border, opening and dragging links out, panning), hover targets, cursors,
// the cell highlight, the field hint, drops and activating attached files and pictures; then the key map.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "Cursors.h"
#include "Kelm_SDK_InOut.h"
#include "ObservedExceptions.h"
#include "PelkKernels.h"
#include "PelkKernels_CommonUtils.h"
#include "Platform_Paths.h"
#include "Platform_Services.h"
#include "Platform_Text.h"
#include "Plix_SDK_Utils.h"
#include "Views.h"

namespace {

// Turns a press, the moves after it and the release into one operation: the press hit-tests the
// point and picks a MouseState with the anchors that state needs, each move runs the step for it,
// and the release ends it. The key map works on the same caret (UCursorPos), selection
// (USelection) and SelectionMode, so a range begun by mouse can be extended by key. Places in the
// text are pairs of fragment and index; a range stores its last character inclusively while a
// caret is a boundary, hence the steps back and forward by one. Layout sizes are in document
// units, and Scale_PPL turns them into pixels.
const char* const kUnit = "PelkKernels";

// Within this many pixels of an edge of the paint box a drag scrolls the view.
constexpr int kAutoScrollEdge = 60;

bool IsAttachPoint(const TVPointInfo& Info) {
  return Info.Kind == cvPoint_Block && Info.Block && dynamic_cast<TUAttach*>(Info.Block->UObject);
}

TUParagraph* ParaOf(const TUFragment* F) { return F ? dynamic_cast<TUParagraph*>(F->Parent) : nullptr; }

// A character boundary as a caret position: a boundary past a run's last character is index 0 of the fragment after
// it; the end of a paragraph's closing run stays at its start.
void NormalizeBoundary(TUFragment*& F, int& I) {
  // An index up to the fragment's last one is a valid caret place and stays. With a last index of
  // 2, boundary 3 becomes index 0 of the next fragment, or falls back to 2 when there is none.
  if (I <= TUEdit::UObjectLastIndex(F)) return;
  TUFragment* next = TUEdit::IsEop(F) ? nullptr : TUEdit::GetNextFragment(F);
  if (next) {
    F = next;
    I = 0;
  } else {
    I = TUEdit::UObjectLastIndex(F);
  }
}

// The first (Right false) or last boundary a laid-out block of a line offers the caret.
bool LineEdge(const TVBlock* B, bool Right, TUFragment*& F, int& I) {
  // F is overwritten even on failure, where it becomes null, so a caller has to test the result
  // before using it. A space has one index for both sides, and a block that is neither text nor
  // space offers index 0.
  F = B ? dynamic_cast<TUFragment*>(B->UObject) : nullptr;
  if (!F) return false;
  if (const auto* t = dynamic_cast<const TVText*>(B))
    I = Right ? t->EndIndex : t->StartIndex;
  else if (const auto* sp = dynamic_cast<const TVSpace*>(B))
    I = sp->Index;
  else
    I = 0;
  return true;
}

// The caret position a point names: the boundary under it in text, a line's end on its right side and its start
// elsewhere. False for other kinds.
bool PointPosition(const TVPointInfo& Info, TUFragment*& F, int& I) {
  if (!Info.Block) return false;
  if (Info.Kind == cvPoint_Text) {
    F = dynamic_cast<TUFragment*>(Info.Block->UObject);
    if (!F) return false;
    // A run may be laid out in several pieces and the hit test counts from the piece under the
    // mouse, so the piece's start is added: character 3 of a piece that starts at 40 is index 43
    // of the run.
    if (const auto* t = dynamic_cast<const TVText*>(Info.Block))
      I = t->StartIndex + Info.Index;
    else if (const auto* sp = dynamic_cast<const TVSpace*>(Info.Block))
      I = sp->Index + Info.Index;
    else
      I = 0;
    // The sum may stand one past the run's last character, when the mouse is on the right half of
    // that character, for example.
    NormalizeBoundary(F, I);
    return true;
  }
  if (Info.Kind == cvPoint_Line) {
    const auto* line = dynamic_cast<const TVContainer*>(Info.Block);
    if (!line) return false;
    const bool right = Info.Side == cuSide_Right;
    // For the left edge the first block that is not null stays; for the right edge each later one
    // replaces it, so the last remains. An empty line leaves edge null and LineEdge answers false.
    const TVBlock* edge = nullptr;
    for (const TVBlock* b : line->Contents)
      if (b && (!edge || right)) edge = b;
    return LineEdge(edge, right, F, I);
  }
  return false;
}

// One character back from (F, I) in reading order within the area; false at the area's start.
bool StepBack(TUFragment*& F, int& I) {
  if (I > 0) {
    --I;
    return true;
  }
  TUFragment* prev = TUEdit::GetPrevFragment(F);
  if (!prev) return false;
  F = prev;
  I = TUEdit::UObjectLastIndex(prev);
  return true;
}

// One character on from (F, I); past the area's last character the position is index 1 of its closing run.
void StepForward(TUFragment*& F, int& I) {
  if (I < TUEdit::UObjectLastIndex(F)) {
    ++I;
    return;
  }
  if (TUFragment* next = TUEdit::GetNextFragment(F)) {
    F = next;
    I = 0;
  } else {
    // Calling this again from here changes nothing, because there is still no next fragment and
    // the index is set to the same value.
    I = TUEdit::UObjectLastIndex(F) + 1;
  }
}

std::unique_ptr<TUCursorPos> PositionAt(TUDocument* Doc, TUFragment* F, int I) {
  return TUEdit::CreateTUCursorPos(Doc, F, I, cuCursorPos_Text);
}

// The table is two levels up: the cell's parent is its row and the row's parent the table. A null
// cell, or a row held by something else, gives null.
TUTable* TableOf(const TUCell* Cell) { return Cell && Cell->Parent ? dynamic_cast<TUTable*>(Cell->Parent->Parent) : nullptr; }

// A cell's own row and column (its position in its row's list).
bool CellPlace(const TUCell* Cell, int& Row, int& Col) {
  // Row and Col may already hold -1 when the result is false, so they count only after a true one.
  // Finding the table first is what justifies the static cast of the parent to a row.
  const TUTable* table = TableOf(Cell);
  if (!table) return false;
  Row = table->Rows.IndexOf(Cell->Parent);
  Col = static_cast<const TURow*>(Cell->Parent)->Cells.IndexOf(Cell);
  return Row >= 0 && Col >= 0;
}

// A cell without a status counts as selectable; bit 2 of the status flags rules it out.
bool CellSelectable(const TUCell* Cell) { return Cell && !(Cell->Status && (Cell->Status->Flags & 2)); }

// Looks at the direct parent alone, so for a cell the question has to be put about its table, as
// the callers do.
bool InAbsolute(const TUObject* Obj) { return Obj && dynamic_cast<const TUAbsolute*>(Obj->Parent); }

// The laid-out container of a table: its second block when the table floats (the first is its anchor).
TVContainer* TableBlock(const TUTable* Table) {
  if (!Table || !Table->VBlocks || Table->VBlocks->empty()) return nullptr;
  TVBlock* b = Table->VBlocks->size() > 1 && Table->Float != cuFloat_None ? (*Table->VBlocks)[1] : Table->VBlocks->front();
  return b ? b->AsContainer() : nullptr;
}

TVContainer* FirstContainer(const TUObject* Obj) {
  return Obj && Obj->VBlocks && !Obj->VBlocks->empty() && Obj->VBlocks->front() ? Obj->VBlocks->front()->AsContainer()
                                                                                 : nullptr;
}

// Gives null for points of other kinds, which GetCellFlags and GetCellBorderFlags turn into 0, so
// their callers can test bits without checking the point first.
TUCell* PointCell(const TVPointInfo& Info) {
  if ((Info.Kind != cvPoint_Cell && Info.Kind != cvPoint_EmptyCell) || !Info.Block) return nullptr;
  return dynamic_cast<TUCell*>(Info.Block->UObject);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Press, move, release

void TPelkKernel::PaintMouseDown(TPelkSender, TMouseButton Button, platform::TShiftState Shift, int X, int Y) {
  if (!HasView()) return;
  try {
    if (OnRequestFocus) OnRequestFocus();
    RestoreFocus();
    const TVPointInfo Info = VDocument->QueryPoint(X, Y);
    // A second button pressed during a drag is ignored; acting on it would replace the state while
    // the first drag still holds its anchors.
    if (MouseState != pkMouse_None) return;
    if (Button == mbLeft)
      DoLeftClick(X, Y, Shift, Info);
    else if (Button == mbRight)
      DoPopupClick(X, Y, Shift, PopupPointInfo(X, Y, Info));
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnit, "PelkKernels.PaintMouseDown");
  }
}

// The order of the tests decides what a press means: the debug form, then links and panning in a
// read-only view, then the point's kind. A path that starts a drag sets MouseState together with
// the fields that PaintMouseMove and PaintMouseUp read for it; other paths finish here and leave
// the state idle.
void TPelkKernel::DoLeftClick(int X, int Y, platform::TShiftState Shift, const TVPointInfo& Info) {
  if (ActivateDebugForm(X, Y)) return;
  if (ReadOnly) {
    // The press only arms the link. A release near the same place opens it, a longer move drags it
    // out, and Shift passes the link by so that its text can be selected or the view panned from
    // it.
    if (!Info.Link.empty() && !Shift.Contains(platform::ssShift)) {
      MouseState = pkMouse_DragLinks;
      DragLinkText = Info.Link;
      DragLinkX = X;
      DragLinkY = Y;
      return;
    }
    // The bar positions and the mouse place of the press are kept because each move computes the
    // new scroll from them rather than from the previous move, so rounding errors do not add up.
    if (!ReadOnlySelection || SpaceDrag) {
      MouseState = pkMouse_DragDocument;
      DoCursorChange(crGrabbingCursor);
      DragDocHorzPos = HorzScrollBar->Position();
      DragDocVertPos = VertScrollBar->Position();
      DragDocX = X;
      DragDocY = Y;
      return;
    }
  }
  // A press outside the content drops the selection but leaves an existing caret where it is.
  if (Info.Kind == cvPoint_None) {
    USelection.reset();
    UpdateVisuals();
    return;
  }
  TUObject* obj = Info.Block ? Info.Block->UObject : nullptr;
  bool fieldOnly = false;
  // Editability is judged at the object under the mouse, not at the present caret, which may stand
  // in a place with other rights.
  const bool readOnlyHere = GetReadOnlyContext(obj, fieldOnly);
  // A caret placed where typing goes blinks at once; elsewhere the anchor stays without a caret.
  const auto showCaret = [&] {
    CaretVisible = !readOnlyHere;
    if (CaretVisible && !FreezeCursor) CaretTimer.start(CursorBlinkRate);
  };
  // Stores the anchor that ExpandSelRangeToPoint measures from. It is kept apart from UCursorPos
  // because the caret is thrown away as soon as the drag makes a range.
  const auto startRange = [&](TUFragment* F, int I) {
    UCursorPos = TUEdit::CreateTUCursorPos(UDocument.get(), F, I, cuCursorPos_Text);
    SelAnchorFragment = F;
    SelAnchorIndex = I;
    SelectionMode = pkUSelection_LeftToRight;
    AnchorReadOnly = readOnlyHere;
    MouseState = pkMouse_SelRange;
    // Read-only text gets no caret, yet the anchor and the state stay, so it can still be selected
    // by dragging. AnchorReadOnly later keeps a drag that returns to the anchor from bringing a
    // caret back.
    if (readOnlyHere) UCursorPos.reset();
  };
  switch (Info.Kind) {
    case cvPoint_Block: {
      if (readOnlyHere && IsAttachPoint(Info)) {
        PopupActivateAttach(this, static_cast<TUAttach*>(Info.Block->UObject));
        return;
      }
      auto* block = dynamic_cast<TUFragment*>(obj);
      if (!block) return;
      // A block held by a TUAbsolute is dragged to a new place instead of being selected; where
      // editing is not allowed the press has no effect.
      if (InAbsolute(block)) {
        if (!readOnlyHere) StartDragAbs(FirstContainer(block), X, Y);
        return;
      }
      UCursorPos.reset();
      // A range's end is inclusive, so index 0 to index 0 of the same block covers that one block.
      NewRange(block, 0, block, 0);
      SelectionMode = pkUSelection_LeftToRight;
      SetToolbarAtContext();
      UpdateVisuals();
      return;
    }
    case cvPoint_Text:
    case cvPoint_Line: {
      UCursorPos.reset();
      USelection.reset();
      auto* frag = dynamic_cast<TUFragment*>(obj);
      TUFragment* f = nullptr;
      int i = 0;
      // Decided from the fragment actually hit, before PointPosition moves the position on: a
      // press at a field's right edge may give index 0 of the fragment behind it and must still
      // select the field.
      const bool inField = Info.Kind == cvPoint_Text && frag && !frag->Source.empty();
      if (PointPosition(Info, f, i)) startRange(f, i);
      // A field is selected whole; the anchor inside it lets the drag go on into the text or fields beyond.
      if (inField) SelectField(frag, false);
      SetToolbarAtContext();
      showCaret();
      UpdateVisuals();
      return;
    }
    case cvPoint_EmptyCell: {
      auto* cell = dynamic_cast<TUCell*>(obj);
      if (readOnlyHere || !cell) return;
      USelection.reset();
      PutCursorToCell(cell);
      SetToolbarAtContext();
      GlobalBuild();
      showCaret();
      UpdateVisuals();
      return;
    }
    case cvPoint_Cell: {
      auto* cell = dynamic_cast<TUCell*>(obj);
      TUTable* table = TableOf(cell);
      if (!table) return;
      DragColMode = GetDragColMode(Shift, readOnlyHere);
      // Bit 16 of the cell's flags bars its right border from being dragged; such a press goes on
      // to the tests for moving the table and selecting cells.
      if (DragColMode != dmNone && Info.Side == cuSide_Right && !(GetCellFlags(Info) & 16)) {
        // The border dragged is the right one of the cell's last column; only an absolute width can follow it.
        int row = 0, col = 0;
        if (!CellPlace(cell, row, col)) return;
        // A spanning cell's right border belongs to the last column it covers: a cell in column 1
        // with ColSpan 2 gives index 1 + 2 - 1 = 2.
        const int index = col + std::max(1, cell->ColSpan) - 1;
        if (index >= table->Cols.Count() || table->Cols[index]->Width.SizeType != cuSize_Abs) return;
        MouseState = pkMouse_DragCols;
        DragCol = table->Cols[index];
        DragColTable = table;
        // INT_MAX marks the first call of CalculateDragColRange: it then measures the grip and
        // leaves the start alone. The real start is set straight after the call; set before it,
        // the grip would not be measured and the start would be shifted by the change of the left
        // limit.
        DragColStartX = INT_MAX;
        DragColX = X;
        CalculateDragColRange();
        DragColStartX = X;
        UCursorPos.reset();
        USelection.reset();
        UpdateVisuals();
        return;
      }
      // This comes after the border test, so Ctrl on a right border resizes columns when the key
      // mapping gives it that meaning, and moves the table elsewhere in the cell.
      if (InAbsolute(table) && Shift.Contains(platform::ssCtrl)) {
        // Another document's table may be moved where it is shown, but nothing moves in a read-only document.
        if (!ReadOnly && (!readOnlyHere || Info.ConRef)) StartDragAbs(TableBlock(table), X, Y);
        return;
      }
      // A cell that cannot be selected leaves the present caret and selection as they were.
      if (!CellSelectable(cell)) return;
      UCursorPos.reset();
      SelectionMode = pkUSelection_LeftToRight;
      USelection = std::make_unique<TUSelection>();
      USelection->UDocument = UDocument.get();
      USelection->Kind = cuSelection_Cells;
      USelection->UpperLeftCell = USelection->LowerRightCell = cell;
      MouseState = pkMouse_SelCells;
      SelCellsAnchor = cell;
      // Built once at the press and used for the whole drag, to find which cell covers a place
      // hidden by a span. PaintMouseUp clears it.
      SelCellsMatrix = TUEdit::CreateCellMatrix(TableOf(cell));
      SetToolbarAtContext();
      UpdateVisuals();
      return;
    }
    default:
      return;
  }
}

// Tries the rectangle from the anchor cell to the cell under the mouse and takes it only if it is
// closed, meaning no cell sticks out of it. On a failed test the method returns before select is
// called, so the last valid selection stays while the mouse passes over unsuitable cells.
void TPelkKernel::ExpandSelCellsToPoint(int, int, const TVPointInfo& Info) {
  if (Info.Kind != cvPoint_Cell && Info.Kind != cvPoint_EmptyCell) return;
  auto* cell = Info.Block ? dynamic_cast<TUCell*>(Info.Block->UObject) : nullptr;
  TUTable* table = TableOf(SelCellsAnchor);
  // A selection stays within the anchor's table: a nested table's cell or one of another table is
  // refused.
  if (!cell || !table || TableOf(cell) != table || !CellSelectable(cell)) return;
  int r0 = 0, c0 = 0, r = 0, c = 0;
  if (!CellPlace(SelCellsAnchor, r0, c0) || !CellPlace(cell, r, c)) return;
  const auto select = [&](TUCell* LowerRight) {
    if (!USelection) USelection = std::make_unique<TUSelection>();
    USelection->UDocument = UDocument.get();
    USelection->Kind = cuSelection_Cells;
    USelection->UpperLeftCell = SelCellsAnchor;
    USelection->LowerRightCell = LowerRight;
    UCursorPos.reset();
  };
  if (cell == SelCellsAnchor) {
    select(cell);
    return;
  }
  // The far corner counts the target's spans: a cell at row 2, column 1 with RowSpan 2 and ColSpan
  // 3 gives r1 = 3 and c1 = 3.
  const int r1 = r + std::max(1, cell->RowSpan) - 1, c1 = c + std::max(1, cell->ColSpan) - 1;
  if (r < r0 || c < c0) return;  // cell selections grow right and down only
  // A matrix entry names the cell whose span covers the place. A null entry means that the place
  // has a cell of its own, which is then taken from the table.
  const auto at = [&](int Row, int Col) -> TUCell* {
    if (Row < static_cast<int>(SelCellsMatrix.size()) && Col < static_cast<int>(SelCellsMatrix[Row].size()) &&
        SelCellsMatrix[Row][Col])
      return SelCellsMatrix[Row][Col];
    return table->GetCell(Row, Col);
  };
  // No spanned cell may cross the rectangle's edges.
  const auto fits = [&](TUCell* X, bool Rows, int From, int To) {
    // Tests one direction at a time: the rows a cell occupies when Rows is true, else its columns.
    // A place without a cell does not fit.
    int xr = 0, xc = 0;
    if (!X || !CellPlace(X, xr, xc)) return false;
    const int start = Rows ? xr : xc;
    const int end = start + std::max(1, Rows ? X->RowSpan : X->ColSpan) - 1;
    return start >= From && end <= To;
  };
  // Walking the four edges is enough, since a cell that sticks out has to cross one of them. From
  // (0,0) to (1,1), a cell at (0,1) with ColSpan 2 covers columns 1 and 2; its end 2 lies past c1
  // = 1, so the rectangle is refused.
  for (int row = r0; row <= r1; ++row)
    if (!fits(at(row, c0), false, c0, c1) || !fits(at(row, c1), false, c0, c1)) return;
  for (int col = c0; col <= c1; ++col)
    if (!fits(at(r0, col), true, r0, r1) || !fits(at(r1, col), true, r0, r1)) return;
  select(cell);
}

// Rebuilds the range from the fixed anchor and the boundary under the mouse on each move, so the
// drag can cross the anchor and turn round without any memory of the previous range.
void TPelkKernel::ExpandSelRangeToPoint(const TVPointInfo& Info) {
  TUFragment* f = nullptr;
  int i = 0;
  if (!UDocument || !SelAnchorFragment || !PointPosition(Info, f, i)) return;
  const TUParagraph* pp = ParaOf(f);
  const TUParagraph* ap = ParaOf(SelAnchorFragment);
  // Both ends have to lie in the same list of paragraphs. When the mouse enters a cell or another
  // area the method leaves early and the last range stays.
  if (!pp || !ap || !pp->ParentList || pp->ParentList != ap->ParentList) return;
  UCursorPos.reset();
  if (f == SelAnchorFragment && i == SelAnchorIndex) {
    // Back at the anchor: a caret again, or the anchor's field whole.
    USelection.reset();
    if (!SelAnchorFragment->Source.empty())
      SelectField(SelAnchorFragment, false);
    else if (!AnchorReadOnly)
      UCursorPos = TUEdit::CreateTUCursorPos(UDocument.get(), SelAnchorFragment, SelAnchorIndex, cuCursorPos_Text);
    return;
  }
  // With the anchor at index 2 and the mouse at boundary 5 of one run, the range is 2 to 4. With
  // the anchor at 5 and the mouse at 2 the ends are swapped first and the result is again 2 to 4,
  // now marked right to left.
  TUFragment *sf = SelAnchorFragment, *ef = f;
  int si = SelAnchorIndex, ei = i;
  SelectionMode = pkUSelection_LeftToRight;
  if (!TUEdit::Follow(f, i, SelAnchorFragment, SelAnchorIndex)) {
    SelectionMode = pkUSelection_RightToLeft;
    std::swap(sf, ef);
    std::swap(si, ei);
  }
  // The range's end is its last character, one before the boundary.
  if (!StepBack(ef, ei)) {
    USelection.reset();
    return;
  }
  NewRange(sf, si, ef, ei);
}

// Moves both ends of a range outwards, the start to its field's start edge and the end to its
// field's end edge, so a field is not left half selected. The positions are changed in place, so
// this has to follow the step that sets the range. Other kinds of selection are left alone.
void TPelkKernel::ExpandSelRangeToField() {
  if (!HasSelection() || USelection->Kind != cuSelection_Range) return;
  TUEdit::SetPositionToFieldEdge(USelection->StartFragment, USelection->StartIndex, true);
  TUEdit::SetPositionToFieldEdge(USelection->EndFragment, USelection->EndIndex, false);
}

// ---------------------------------------------------------------------------------------------------------------
// Blocks moved in their cell, column borders, cell flags

void TPelkKernel::StartDragAbs(TVContainer* Block, int X, int Y) {
  // The drag starts only if the block is held by a TUAbsolute whose own parent has a laid-out
  // container, which becomes the area the block may move in. Otherwise MouseState stays as it was.
  const auto* holder = Block && Block->UObject ? dynamic_cast<const TUAbsolute*>(Block->UObject->Parent) : nullptr;
  TVContainer* area = holder ? FirstContainer(holder->Parent) : nullptr;
  if (!area) return;
  DragAbsBlock = Block;
  DragAbsArea = area;
  // The distance from the block's corner to the mouse, in pixels. Taking it off again on each move
  // keeps the block from jumping to put its corner under the mouse.
  DragAbsOffsetX = X - Block->LastPxX;
  DragAbsOffsetY = Y - Block->LastPxY;
  MouseState = pkMouse_DragAbs;
  DoCursorChange(crGrabbingCursor);
}

// Writes the new place into both the layout block and the holder's offsets on each move, so the
// picture on screen and the document agree during the drag and a later build puts the block in the
// same place.
void TPelkKernel::MoveDragAbs(int X, int Y) {
  TVContainer* area = DragAbsArea;
  TVContainer* block = DragAbsBlock;
  auto* holder = block && block->UObject ? dynamic_cast<TUAbsolute*>(block->UObject->Parent) : nullptr;
  // The drag is given up when its blocks are gone or the area is no longer visible, since the
  // area's pixel position would not be a valid base for the calculation.
  if (!area || !block || !holder || !area->LastVisible) {
    MouseState = pkMouse_None;
    DragAbsBlock = DragAbsArea = nullptr;
    UpdateVisuals();
    return;
  }
  // The offsets inside the cell's padding, as the layout places the block, kept within the cell.
  const double scale = VDocument->Scale_PPL;
  const double l = area->Inset[cuSide_Left], r = area->Inset[cuSide_Right];
  const double t = area->Inset[cuSide_Top], b = area->Inset[cuSide_Bottom];
  // Pixels become whole document units, counted from inside the padding. With X = 250, grip 30,
  // area at pixel 100, scale 2 and left inset 5: 120 / 2 = 60, less 5 gives 55.
  double nx = std::floor((X - DragAbsOffsetX - area->LastPxX) / scale + 0.5) - l;
  double ny = std::floor((Y - DragAbsOffsetY - area->LastPxY) / scale + 0.5) - t;
  const double roomX = area->Width - l - r, roomY = area->Height - t - b;
  // The far edges are applied before the zero limit, so a block larger than the room ends at the
  // top left: with room 80 and width 100, nx becomes -20 and then 0.
  if (roomX < nx + block->Width) nx = roomX - block->Width;
  if (roomY < ny + block->Height) ny = roomY - block->Height;
  nx = std::max(0.0, nx);
  ny = std::max(0.0, ny);
  {
    // The guard object lives just for these two assignments, the direct change of the layout tree.
    const plix::TLayoutTreeEdit edit;
    block->X = l + nx;
    block->Y = t + ny;
  }
  // The offsets from the anchor's corner: from the right and bottom edges they count to the block's far side.
  const double fromRight = roomX - (nx + block->Width), fromBottom = roomY - (ny + block->Height);
  // In a room 200 wide, a block 50 wide at nx = 30 stores 30 under a left anchor and 200 - 80 =
  // 120 under a right one.
  switch (holder->Anchor) {
    case cuAnchor_LeftTop:
      holder->AbsX = nx, holder->AbsY = ny;
      break;
    case cuAnchor_RightTop:
      holder->AbsX = fromRight, holder->AbsY = ny;
      break;
    case cuAnchor_LeftBottom:
      holder->AbsX = nx, holder->AbsY = fromBottom;
      break;
    case cuAnchor_RightBottom:
      holder->AbsX = fromRight, holder->AbsY = fromBottom;
      break;
  }
  UpdateVisuals();
}

TDragColMode TPelkKernel::GetDragColMode(platform::TShiftState Shift, bool ReadOnlyContext) const {
  using namespace platform;
  if (ReadOnlyContext) return dmNone;
  // Mapping 0 needs a modifier, so a plain press selects cells; under mapping 1 a plain press
  // already drags the border and Alt turns that off. Any other mapping has no border dragging.
  // dmResize changes one column, dmRedistribution may take the width from the next.
  switch (KeyMapping) {
    case 0:
      return Shift.Contains(ssShift) ? dmResize : Shift.Contains(ssCtrl) ? dmRedistribution : dmNone;
    case 1:
      // Ctrl alone counts as no modifier.
      return Shift.Contains(ssAlt) ? dmNone : Shift.Contains(ssShift) ? dmResize : dmRedistribution;
    default:
      return dmNone;
  }
}

// Finds the pixel limits for the mouse during a border drag from the widths of the last layout.
// Without that layout the previous limits stay. It depends on DragColStartX to tell the first call
// from later ones.
void TPelkKernel::CalculateDragColRange() {
  if (MouseState != pkMouse_DragCols || !DragCol || !DragColTable || !VDocument) return;
  const TVContainer* table = TableBlock(DragColTable);
  const int index = DragColTable->Cols.IndexOf(DragCol);
  if (!table || !table->TableInfo || index < 0) return;
  const std::vector<double>& widths = table->TableInfo->ColWidths;
  if (index >= static_cast<int>(widths.size())) return;
  double before = 0;
  for (int i = 0; i < index; ++i) before += widths[i];
  const double scale = VDocument->Scale_PPL;
  const int min = Floor(MinSize * scale + 0.5);
  const int oldLeft = DragColLeft;
  // The limits hold the border; the mouse keeps the distance from it that it had at the press (a press lands
  // anywhere in the border's capture zone), so that no column ends below the minimum size.
  if (DragColStartX == INT_MAX) DragColGrip = DragColX - (Floor((before + widths[index]) * scale + 0.5) + table->LastPxX);
  // Take columns of 50 and 60 after 100 units, scale 1, table at pixel 10 and minimum 5. The
  // border lies at 160, so a press at 162 gives grip 2. The left limit is 100 + 10 + 5 + 2 = 117
  // and the right one 210 + 10 - 5 - 1 + 2 = 216.
  DragColLeft = Floor(before * scale + 0.5) + table->LastPxX + min + DragColGrip;
  const bool last = index + 1 >= DragColTable->Cols.Count() || index + 1 >= static_cast<int>(widths.size());
  if (last || DragColMode == dmResize || DragColTable->Cols[index + 1]->Width.SizeType != cuSize_Abs)
    DragColRight = INT_MAX;
  else
    DragColRight =
        Floor((before + widths[index] + widths[index + 1]) * scale + 0.5) + table->LastPxX - min - 1 + DragColGrip;
  // On a later call the start moves by as much as the left limit did, so DragColX - DragColStartX
  // still measures how far the border itself has travelled when the table has shifted in the view.
  if (DragColStartX != INT_MAX) DragColStartX += DragColLeft - oldLeft;
}

int TPelkKernel::GetCellFlags(const TVPointInfo& Info) const {
  const TUCell* cell = PointCell(Info);
  return cell && cell->Status ? cell->Status->Flags : 0;
}

int TPelkKernel::GetCellBorderFlags(const TVPointInfo& Info) const { return GetCellBorderFlags(Info, Info.Side); }

// A border is shared by two cells and either may carry a flag for it, so the cell's own flags are
// joined with those the neighbour has for its opposite side.
int TPelkKernel::GetCellBorderFlags(const TVPointInfo& Info, TUSideType Side) const {
  TUCell* cell = PointCell(Info);
  if (!cell) return 0;
  const int own = cell->Status ? cell->Status->BorderFlags[Side] : 0;
  // The column (top, bottom) or row (left, right) under the point names the neighbour along a spanned side.
  int index = -1;
  const TVContainer* table = TableBlock(TableOf(cell));
  if (table && table->TableInfo && Info.Block) {
    const bool across = Side == cuSide_Top || Side == cuSide_Bottom;
    // The point is counted from the block's corner, so the block's offset is added to compare it
    // with the running sums of the columns or rows.
    const double at = across ? Info.Block->X + Info.RelX : Info.Block->Y + Info.RelY;
    const std::vector<double>& sizes = across ? table->TableInfo->ColWidths : table->TableInfo->RowHeights;
    // With widths 40, 60 and 50 and a point at 70, the sum passes the point at 100, so the index
    // is 1. A point beyond the last edge leaves the index at -1.
    double edge = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      edge += sizes[i];
      if (at < edge) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  const TUCell* next = TUEdit::GetAdjacentCell(cell, Side, index);
  const int theirs = next && next->Status ? next->Status->BorderFlags[TUEdit::GetOppositeSide(Side)] : 0;
  return own | theirs;
}

// Picks the cursor for an idle mouse in an editable view; the tests stand in the same order of
// precedence as the actions of DoLeftClick for text and blocks. With the left button down the grab
// cursor is not set, so a grabbing cursor is not overwritten.
void TPelkKernel::HoverEditable(platform::TShiftState Shift, const TVPointInfo& Info) {
  using namespace platform;
  const bool leftDown = Shift.Contains(ssLeft);
  TUObject* obj = Info.Block ? Info.Block->UObject : nullptr;
  TUCell* cell = PointCell(Info);
  if (Info.Kind == cvPoint_Text) {
    DoCursorChange(crIBeam);
  } else if (Info.Kind == cvPoint_Block) {
    if (!InAbsolute(obj))
      DoCursorChange(crCross);
    else if (!leftDown)
      DoCursorChange(crGrabCursor);
  } else if (cell && InAbsolute(TableOf(cell)) && Shift.Contains(ssCtrl)) {
    if (!leftDown) DoCursorChange(crGrabCursor);
  } else if (cell) {
    bool fieldOnly = false;
    const int flags = GetCellFlags(Info);
    const bool arrow = (GetCellBorderFlags(Info) & 1) != 0;
    // Asks the same questions as the press does, modifiers, side and bit 16, so the split cursor
    // shows where a border drag can be started. The column's width type is tested at the press
    // alone.
    if (GetDragColMode(Shift, GetReadOnlyContext(cell, fieldOnly)) != dmNone && Info.Side == cuSide_Right &&
        !(flags & 16)) {
      DoCursorChange(arrow ? crArrow : crHSplit);
    } else {
      DoCursorChange(arrow ? crArrow : crCellCursor);
      // Reached only where a press would select the cell rather than drag its border. Bit 8 of the
      // flags keeps a cell from being highlighted.
      if (!(flags & 8)) SetHighlightedCell(cell);
    }
  } else {
    DoCursorChange(crArrow);
  }
}

void TPelkKernel::PaintMouseMove(TPelkSender, platform::TShiftState Shift, int X, int Y) {
  if (!HasView()) return;
  // A repeated event at the same place is dropped. Code that needs a fresh pass without a real
  // move, such as EndDragDocument, therefore alters LastMouseX and LastMouseY before calling.
  if (X == LastMouseX && Y == LastMouseY) return;
  // Small movements do not turn a click into a range. The last position is not updated on this
  // exit, so slow movement adds up and passes the threshold in the end.
  if (MouseState == pkMouse_SelRange && std::abs(X - LastMouseX) <= MouseMoveThreshold &&
      std::abs(Y - LastMouseY) <= MouseMoveThreshold)
    return;
  try {
    // 1.
    LastMouseX = X;
    LastMouseY = Y;
    // During cell selection the query is given the anchor's table block, so it is answered in
    // terms of that table.
    TVBlock* tableBlock = MouseState == pkMouse_SelCells ? TableBlock(TableOf(SelCellsAnchor)) : nullptr;
    const TVPointInfo Info = tableBlock ? VDocument->QueryPoint(X, Y, tableBlock, 1) : VDocument->QueryPoint(X, Y);
    // 2.
    UpdateMouseMoveTarget(0, Info.Link);
    UpdateMouseMoveTarget(1, Info.Revision);
    // 3. Field hint: the view pixel of the field's lower edge.
    const TUObject* obj = Info.Block ? Info.Block->UObject : nullptr;
    if (obj && !obj->Source.empty()) {
      // The timer restarts only on entering another field; moves within the same one let it run
      // on. HintDisable clears the remembered source, so the new one has to be stored after it.
      if (obj->Source != HintSource || (!HintSource.empty() && obj->SourceType != HintSourceType)) {
        HintDisable();
        HintTimer.start();
        HintSource = obj->Source;
        HintSourceType = obj->SourceType;
        HintX = X;
        // The lower edge in document units, less the scroll offset, times the scale: a block at
        // 300 of height 12, scrolled by 200 at scale 1.5, gives (312 - 200) * 1.5 = 168.
        HintY = static_cast<int>(std::nearbyint(
            (FindVBlockY(Info.Block) + Info.Block->Height - VDocument->YPos) * VDocument->Scale_PPL));
      }
    } else {
      HintDisable();
    }
    // 4. The cell under the mouse is highlighted only in an editable view; leaving it clears the highlight.
    TUObject* const lastHighlighted = HighlightedCell;
    // The old value is kept because the cell is cleared here and may be set again below. Comparing
    // the two at the end tells a real change from that round trip and saves a repaint on moves
    // within one cell.
    SetHighlightedCell(nullptr);
    // 5. Auto-scroll while a drag is near an edge.
    if (ReadOnly || MouseState == pkMouse_None) {
      ScrollTimer.stop();
    } else {
      // The position is kept for the scroll timer, which goes on ticking while the mouse rests
      // near the edge and sends no moves.
      AutoScrollX = X;
      AutoScrollY = Y;
      const bool nearEdge = X < kAutoScrollEdge || Y < kAutoScrollEdge || X > MainPaint->Width - kAutoScrollEdge ||
                            Y > MainPaint->Height - kAutoScrollEdge;
      // Positions outside the paint box count as near an edge too, as with a negative X. A running
      // timer is not started again, because a restart on each move would keep putting off its
      // tick.
      if (!nearEdge)
        ScrollTimer.stop();
      else if (!ScrollTimer.isActive())
        ScrollTimer.start();
    }
    // 6.
    switch (MouseState) {
      case pkMouse_None:
        if (ReadOnly) {
          if (!Info.Link.empty() || IsAttachPoint(Info))
            DoCursorChange(crLinkCursor);
          else if (!ReadOnlySelection || SpaceDrag)
            DoCursorChange(crGrabCursor);
          else if (Info.Kind == cvPoint_Text)
            DoCursorChange(crIBeam);
          else if (Info.Kind == cvPoint_Cell || Info.Kind == cvPoint_EmptyCell)
            DoCursorChange(GetCellBorderFlags(Info) & 1 ? crArrow : crCellCursor);
          else if (Info.Kind == cvPoint_Block)
            DoCursorChange(crCross);
          else
            DoCursorChange(crArrow);
        } else {
          HoverEditable(Shift, Info);
        }
        break;
      case pkMouse_DragLinks: {
        const int dx = X - DragLinkX, dy = Y - DragLinkY;
        // The squared distance is compared, which needs no root: with a capture width of 4, a move
        // by 3 and 3 gives 18 > 16 and starts the drag. The state is cleared first, so a release
        // that follows does not open the link as well.
        if (dx * dx + dy * dy > CaptureWidth * CaptureWidth) {
          MouseState = pkMouse_None;
          MainPaint->StartLinkDrag(DragLinkText);
        }
        break;
      }
      case pkMouse_DragDocument: {
        DoCursorChange(crGrabbingCursor);
        const double scale = VDocument->Scale_PPL;
        // The handlers are taken off while both bars are set, so the view is rendered once for the
        // new position instead of once for each bar.
        TPelkNotifyEvent horzChange = std::move(HorzScrollBar->OnChange);
        TPelkNotifyEvent vertChange = std::move(VertScrollBar->OnChange);
        HorzScrollBar->OnChange = nullptr;
        VertScrollBar->OnChange = nullptr;
        int h = DragDocHorzPos - static_cast<int>(std::trunc((X - DragDocX) / scale + 0.5));
        int v = DragDocVertPos - static_cast<int>(std::trunc((Y - DragDocY) / scale + 0.5));
        CheckScrollBarPos(HorzScrollBar, h);
        CheckScrollBarPos(VertScrollBar, v);
        HorzScrollBar->SetPosition(h);
        VertScrollBar->SetPosition(v);
        HorzScrollBar->Changed();
        VertScrollBar->Changed();
        VDocument->XPos = HorzScrollBar->Position() / scale;
        VDocument->YPos = VertScrollBar->Position() / scale;
        RenderAll(true, true);
        if (OnScroll) OnScroll();
        if (HasView()) {
          HorzScrollBar->OnChange = std::move(horzChange);
          VertScrollBar->OnChange = std::move(vertChange);
        }
        break;
      }
      case pkMouse_SelRange:
        // The order matters: the range is set from the raw mouse position, then widened to whole
        // fields, and the toolbar reads the final selection.
        ExpandSelRangeToPoint(Info);
        ExpandSelRangeToField();
        SetToolbarAtContext();
        UpdateVisuals();
        break;
      case pkMouse_SelCells:
        ExpandSelCellsToPoint(X, Y, Info);
        SetToolbarAtContext();
        UpdateVisuals();
        break;
      case pkMouse_DragAbs:
        MoveDragAbs(X, Y);
        break;
      case pkMouse_DragCols: {
        // The page is rendered anew before the stripe is drawn, which removes the stripe of the
        // previous move; rendering afterwards would paint over the new one.
        RenderAll(false, false);
        // The right limit can lie below the left one when both columns are already narrower than
        // the minimum allows. Taking the larger keeps the bounds in the order that std::clamp
        // requires; the line then stays at the left limit.
        DragColX = std::clamp(X, DragColLeft, std::max(DragColLeft, DragColRight));
        if (const TVContainer* table = TableBlock(DragColTable)) {
          const platform::TColor color = TTrueColorToTColor(SemiColor(table->BgColor, TrueBlack));
          VDocument->View->DrawStripeVLine(DragColX, table->LastPxY, table->LastPxHeight, 4, color);
        }
        VDocument->UpdateView();
        PaintPaint(this);
        break;
      }
      default:
        break;
    }
    if (HighlightedCell != lastHighlighted && MouseState == pkMouse_None) UpdateVisuals();
    // 7.
    DebugMouseMove(X, Y, Info);
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnit, "TPelkKernel.PaintMouseMove");
  }
}

// Ends whatever the press began. Moved blocks and selections were already applied by the moves, so
// the real work left for the release is opening a link, writing column widths and laying a moved
// table out again.
void TPelkKernel::PaintMouseUp(TPelkSender, TMouseButton, platform::TShiftState, int, int) {
  ScrollTimer.stop();
  switch (MouseState) {
    case pkMouse_DragLinks:
      MouseState = pkMouse_None;
      // Reached when the mouse stayed within the capture width. The state is idle before the call
      // goes out, since the handler may run code that comes back to the mouse.
      PopupGotoLink(this, DragLinkText);
      break;
    case pkMouse_DragDocument:
      // Every release ends the state, also in an editable view where no pan restores a hover cursor.
      MouseState = pkMouse_None;
      EndDragDocument();
      break;
    case pkMouse_SelRange:
      MouseState = pkMouse_None;
      // With this mode a later Shift and arrow key moves the end of the range, whichever way the
      // mouse drew it.
      SelectionMode = pkUSelection_LeftToRight;
      break;
    case pkMouse_SelCells:
      SelCellsMatrix.clear();
      MouseState = pkMouse_None;
      break;
    case pkMouse_DragAbs: {
      MouseState = pkMouse_None;
      // Read before the pointers are cleared in the next statement, as the choice below still
      // depends on it.
      const bool table = DragAbsBlock && dynamic_cast<TUTable*>(DragAbsBlock->UObject);
      DragAbsBlock = DragAbsArea = nullptr;
      // A moved table is laid out anew in its place; a picture's container was moved as it is.
      if (table) {
        GlobalBuild();
        UpdateVisuals();
      }
      DoCursorChange(crGrabCursor);
      break;
    }
    case pkMouse_DragCols: {
      MouseState = pkMouse_None;
      if (DragCol && DragColTable && VDocument) {
        // Travel in pixels becomes document units: from 160 to 200 at scale 2 is 20, so a column
        // of 100 becomes 120 and, under a right limit, its neighbour of 80 becomes 60. The sum of
        // the two stays the same.
        const double d = (DragColX - DragColStartX) / VDocument->Scale_PPL;
        DragCol->Width.Value += d;
        // With a right limit the next column gives the width; without one the table grows.
        const int next = DragColTable->Cols.IndexOf(DragCol) + 1;
        if (DragColRight != INT_MAX && next > 0 && next < DragColTable->Cols.Count())
          DragColTable->Cols[next]->Width.Value -= d;
      }
      // The drag's pointers are dropped before the rebuild, so nothing of the finished drag is
      // left to refer to the table.
      DragCol = nullptr;
      DragColTable = nullptr;
      GlobalBuild();
      UpdateVisuals();
      break;
    }
    default:
      MouseState = pkMouse_None;
      break;
  }
}

// Ends a pan and replays a mouse move at the present position so that the proper hover cursor
// appears. The last coordinates are shifted by one first, because PaintMouseMove ignores a move to
// the place it already knows.
void TPelkKernel::EndDragDocument() {
  if (!ReadOnly) return;
  MouseState = pkMouse_None;
  --LastMouseX;
  --LastMouseY;
  int x = 0, y = 0;
  if (MainPaint && MainPaint->CursorPos(x, y)) PaintMouseMove(this, {}, x, y);
}

void TPelkKernel::SetReadOnlySelection(bool Value) {
  if (Value == ReadOnlySelection) return;
  ReadOnlySelection = Value;
  if (Value)
    EndDragDocument();
  else if (MouseState == pkMouse_None)
    // Panning needs the button: without a press there is nothing to pan from, so only the grab cursor shows.
    DoCursorChange(crGrabCursor);
}

// ---------------------------------------------------------------------------------------------------------------
// Cursors and hover targets

void TPelkKernel::DoCursorChange(int Cursor) {
  // The cursor is remembered so that the frequent calls from mouse moves reach the paint box only
  // on a change.
  if (Cursor == LastCursor) return;
  LastCursor = Cursor;
  if (MainPaint) MainPaint->SetCursor(Cursor);
}

// Reports entering and leaving a link (code 0) or a revision (code 1), with the last value kept
// per code. Going straight from one value to another reports the new one with OnTargetMouseOver
// and sends no OnTargetMouseOut for the old.
void TPelkKernel::UpdateMouseMoveTarget(std::uint8_t TargetCode, const std::string& Value) {
  if (TargetCode > 1) return;
  std::string& last = LastTargets[TargetCode];
  if (!Value.empty() && Value != last) {
    last = Value;
    if (OnTargetMouseOver) OnTargetMouseOver(this, TargetCode, Value);
  } else if (Value.empty() && !last.empty()) {
    // The member is emptied before the handler runs and the handler gets the saved text, so a
    // mouse move made from within it does not report the same leaving twice.
    const std::string left = std::move(last);
    last.clear();
    if (OnTargetMouseOut) OnTargetMouseOut(this, TargetCode, left);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Field hint

void TPelkKernel::HintEnable(int X, int Y, const std::string& Text) {
  if (HintForm) {
    HintForm->close();
    HintForm.reset();
  }
  HintForm = std::make_unique<THintForm>();
  HintForm->SetHintText(Text);
  int sx = 0, sy = 0, sw = 0, sh = 0;
  if (MainPanel) {
    MainPanel->ScreenOrigin(sx, sy);
    MainPanel->ScreenSize(sw, sh);
  }
  // The size is read after the text has been set, as the window's width and height are needed to
  // place it.
  const int w = HintForm->width(), h = HintForm->height();
  // Centred under the point, then kept on the screen: X = 20 with the panel at 100 and a hint 300
  // wide gives 120 - 150 = -30, so it starts at 0. The right limit is applied last and wins if
  // both apply.
  const int left = std::min(sw - w, std::max(0, X + sx - w / 2));
  const int top = std::min(sh - h, std::max(0, Y + sy));
  HintForm->move(left, top);
  HintForm->show();
  RestoreFocus();
}

// Clearing the source along with the window lets the same field show its hint again when the mouse
// returns to it.
void TPelkKernel::HintDisable() {
  HintTimer.stop();
  HintSource.clear();
  HintSourceType.clear();
  if (HintForm) {
    HintForm->close();
    HintForm.reset();
  }
}

// The handler supplies the text and an empty one shows no hint. The timer fires once; the source
// stays stored, so the field is not asked about again until the mouse has left it.
void TPelkKernel::HintTimerTick() {
  std::string text;
  if (OnGetFieldHint) OnGetFieldHint(HintSource, HintSourceType, HintX, HintY, text);
  if (!text.empty()) HintEnable(HintX, HintY, text);
  HintTimer.stop();
}

// ---------------------------------------------------------------------------------------------------------------
// Links and files

void TPelkKernel::PopupGotoLink(TPelkSender, const std::string& Link) {
  if (OnWishToOpenPara) OnWishToOpenPara(this, Link);
}

void ShellOpenBlockFile(const TUDocument& Doc, const std::string& Name, bool AbsPath, const std::string& FullName) {
  std::optional<std::filesystem::path> path =
      Doc.Folder.empty() ? std::nullopt : ResolveAttachedFile(Doc.Folder, Name, AbsPath, true);
  // No path comes out when the document has no folder or the name does not resolve; the user then
  // gets a message and nothing is opened. FullName serves that message alone, while the resolved
  // path is what gets opened.
  if (!path) {
    platform::ShowMessage(platform::Cp1251FromUtf8(u8"Открытие этого файла запрещено: ") + FullName,
                          platform::Cp1251FromUtf8(u8"Ошибка"), platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  platform::GuardedShellOpen(*path, platform::ToFsPath(Doc.Folder));
}

void ShellOpenBlockFile(const TUDocument& Doc, const TUFile& File, const std::string& FullName) {
  ShellOpenBlockFile(Doc, File.Name, File.AbsPath, FullName);
}

void TPelkKernel::PopupActivateAttach(TPelkSender, TUAttach* Attach) {
  if (!Attach || !Attach->File || !UDocument) return;
  const std::string full = GetFullFilename(UDocument->Folder, Attach->File->Name, Attach->File->AbsPath);
  bool processed = false;
  const unsigned serial = OpenSerial;
  // The handler may open the file itself and set processed, which keeps the shell from opening it
  // a second time.
  if (OnWishToOpenAttach) OnWishToOpenAttach(this, full, processed);
  // A handler that showed a box may have seen another document opened meanwhile: the block is gone then.
  if (!processed && serial == OpenSerial) ShellOpenBlockFile(*UDocument, *Attach->File, full);
}

// Takes the same course as an attachment: the handler is asked first, and the shell opens the file
// only if it declined and OpenSerial is unchanged, since Image is read again after the call.
void TPelkKernel::PopupActivateImage(TPelkSender, TUImage* Image) {
  if (!Image || !Image->File || !UDocument) return;
  const std::string full = GetFullFilename(UDocument->Folder, Image->File->Name, Image->File->AbsPath);
  bool processed = false;
  const unsigned serial = OpenSerial;
  if (OnWishToOpenImage) OnWishToOpenImage(this, full, processed);
  if (!processed && serial == OpenSerial) ShellOpenBlockFile(*UDocument, *Image->File, full);
}

// ---------------------------------------------------------------------------------------------------------------
// Drops from other controls

bool TPelkKernel::PaintDragOver(void* Source) {
  if (!Source || !OnDragArrived || !HasView()) return false;
  // -1 means not asked yet. The handler is asked once and its answer is reused for the further
  // moves of the drag, which may be many.
  if (DragAccept == -1) OnDragArrived(this, Source, DragAccept);
  return DragAccept != 0;
}

std::unique_ptr<TPelkDragLink> TPelkKernel::PaintStartDrag() const {
  return std::make_unique<TPelkDragLink>(TPelkDragLink{DragLinkText});
}

void TPelkKernel::PaintDragDrop(void* Source, int X, int Y) {
  const int answer = DragAccept;
  // The answer is taken out and reset before the checks, so the next drag asks anew even if this
  // drop is refused.
  DragAccept = -1;
  if (!Source || answer <= 0 || !OnDragDropped || !OnRequestPara || !HasView()) return;
  DropSource = Source;
  DropX = X;
  DropY = Y;
  // Answer 1 inserts the content, 2 a table that refers to it, and 3 leaves the choice to a popup
  // menu. Source and place are stored in members because the insert methods take no parameters for
  // them and may run later from that menu.
  if (answer == 1) {
    PopupInsertValue(this);
  } else if (answer == 2) {
    PopupInsertConRef(this);
  } else if (answer == 3) {
    PostInsertPopup(X, Y);
  }
}

namespace {

// A press and release at the drop point places the caret there when it falls on text or an empty cell.
void ClickAtDrop(TPelkKernel& K) {
  const TVPointInfo info = K.VDocument->QueryPoint(K.DropX, K.DropY);
  if (info.Kind != cvPoint_Text && info.Kind != cvPoint_EmptyCell) return;
  // The release follows at once, so the range selection begun by the press does not stay open and
  // later moves do not extend it.
  K.PaintMouseDown(&K, mbLeft, {}, K.DropX, K.DropY);
  K.PaintMouseUp(&K, mbLeft, {}, K.DropX, K.DropY);
}

}  // namespace

void TPelkKernel::PopupInsertValue(TPelkSender) {
  if (!OnDragDropped || !OnRequestPara || !HasView()) return;
  std::string id;
  OnDragDropped(this, DropSource, id, false);
  std::string file;
  OnRequestPara(this, id, file);
  // The handlers called above may have closed the document, so the view is tested again before the
  // caret is placed. Without a file name nothing is inserted and the caret stays where it was.
  if (file.empty() || !HasView()) return;
  ClickAtDrop(*this);
  InsertDocument(file, false);
}

void TPelkKernel::PopupInsertConRef(TPelkSender) {
  if (!OnDragDropped || !HasView()) return;
  std::string id;
  OnDragDropped(this, DropSource, id, true);
  if (!HasView()) return;
  ClickAtDrop(*this);
  // Only at a caret where pasting is allowed: anywhere else the table would have no place.
  if (!HasCaret() || GetReadOnlyContext()) return;
  // A temporary segment holds the new table, since PasteSelection takes a segment; the caret's
  // document is not touched until the references have been loaded.
  TUPtr<TUSegment> segment = TUSegment::Create(UDocument.get());
  segment->ID.clear();
  TUPtr<TUTable> table = TUTable::CreateDefault();
  table->ConRef = id;
  table->ID = UDocument->NewID();
  segment->AddTo(segment->Objects, std::move(table));
  try {
    std::vector<TUObject*> objects = segment->Children();
    LoadConRefTables(objects, false);
  } catch (const EObservedException&) {
    // A failure of this kind is reported and the segment emptied, so the paste below is skipped.
    // Exceptions of other types leave the method with the document still unchanged by it.
    NotifyCaughtException(std::current_exception(), kUnit, "TPelkKernel.PopupInsertConRef");
    while (!segment->Objects.empty()) FreeUObject(segment->Objects.Last());
  }
  try {
    if (!segment->Objects.empty()) UEdit->PasteSelection(UCursorPos.get(), segment.get());
  } catch (...) {
    AbandonEdit();
    throw;
  }
  FinishEdit(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
}

// ---------------------------------------------------------------------------------------------------------------
// Keys

void TPelkKernel::KeyDown(platform::TKeyWord& Key, platform::TShiftState Shift) {
  using namespace platform;
  if (!UDocument || !HasView()) return;
  // The developer keys come before everything else, blocked keys too.
  if (DebugKeyDown(Key, Shift)) return;
  // Taken once before the hook and the key's action run, so the whole key is judged by the state
  // in which it was pressed.
  const bool locked = Locked();
  const bool savedBlockKeys = BlockKeys;
  // A key that arrives while another is still being processed, through a dialog's message loop for
  // instance, is ignored. KeyPress tests the same flag.
  if (savedBlockKeys) return;
  BlockKeys = true;
  // The destructor lifts the block on every way out, including the early returns and exceptions; a
  // plain assignment at the end would leave the keyboard dead after one of those.
  struct TRestore {
    TPelkKernel* k;
    bool saved;
    ~TRestore() { k->BlockKeys = saved; }
  } restore{this, savedBlockKeys};

  CaretVisible = true;
  bool processed = false;
  if (OnProcessKeyDownHook) OnProcessKeyDownHook(this, Key, Shift, processed);
  if (processed) return;

  const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  const bool editable = !locked;
  bool handled = true;
  bool toolbarSet = false;
  // A font attribute switched to the opposite of its defined value, else on.
  const auto toggle = [&](bool Enabled, bool Defined, bool Value, void (TPelkKernel::*Set)(bool)) {
    if (!Enabled) return false;
    (this->*Set)(Defined ? !Value : true);
    // Skips the toolbar refresh at the end, which would read the attributes from the context again
    // over the value just set.
    toolbarSet = true;
    return true;
  };
  switch (Key) {
    case VK_BACK:
      if (!editable)
        handled = false;
      else if (HasSelection())
        EditClear();
      else if (HasCaret())
        KeyBackspace();
      else
        handled = false;
      break;
    case VK_RETURN:
      if (!editable) {
        handled = false;
      } else if (ctrl) {
        InsertNewListRow();
      } else {
        // KeyEnter needs a caret, so a range or cell selection is cleared first. A selected block
        // stays, as KeyEnter does nothing for it.
        if (HasSelection() && USelection->Kind != cuSelection_Block) EditClear();
        KeyEnter();
      }
      break;
    case VK_SPACE:
      if (ReadOnly) {
        // Key repeat is filtered by SpaceDrag, and a press of Space during another drag changes
        // nothing. The replayed move shows the grab cursor at once, without waiting for the mouse.
        if (!Shift.Contains(ssLeft) && MouseState == pkMouse_None && !SpaceDrag) {
          SpaceDrag = true;
          --LastMouseX;
          --LastMouseY;
          int x = 0, y = 0;
          if (MainPaint->CursorPos(x, y)) PaintMouseMove(this, Shift, x, y);
        }
      } else if (editable && ctrl && shift) {
        KeyAlphaNum('\n');  // the non-breaking space
      } else if (editable && ctrl) {
        RequestTextSubst();
      } else {
        handled = false;
      }
      break;
    case VK_TAB:
      // Plain Tab is left unhandled here, so its key value reaches the caller unchanged.
      if (!editable || !ctrl) {
        handled = false;
        break;
      }
      if (HasSelection() && USelection->Kind != cuSelection_Block) EditClear();
      handled = InsertBlanks(8);
      break;
    case VK_Digit(0):
      // Only where editing is allowed: a blank paragraph in a read-only place would be an edit all the same.
      if (ctrl && editable)
        InsertBlankPara();
      else
        handled = false;
      break;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      ProcessCursorMoveKey(Key, Shift, locked);
      break;
    case VK_INSERT:
      if (editable && ctrl)
        EditCopy();
      else if (editable && shift)
        EditPaste();
      else
        handled = false;
      break;
    case VK_DELETE:
      if (!editable)
        handled = false;
      else if (shift)
        EditCut();
      else if (HasSelection())
        EditClear();
      else if (HasCaret())
        KeyDelete();
      else
        handled = false;
      break;
    case VK_Letter('A'):
      if (ctrl && shift)
        EditSelCellContent();
      else if (ctrl)
        EditSelAll();
      else
        handled = false;
      // Tells BringCursorToClient to show the start of a range selection.
      if (handled) MoveEnd = 1;
      break;
    case VK_Letter('B'):
      handled = ctrl && editable &&
                toggle(Toolbar.BoldEnabled, Toolbar.BoldDefined, Toolbar.Bold, &TPelkKernel::SetBold);
      break;
    case VK_Letter('I'):
      handled = ctrl && editable &&
                toggle(Toolbar.ItalicEnabled, Toolbar.ItalicDefined, Toolbar.Italic, &TPelkKernel::SetItalic);
      break;
    case VK_Letter('U'):
      handled = ctrl && editable &&
                toggle(Toolbar.UnderlineEnabled, Toolbar.UnderlineDefined, Toolbar.Underline, &TPelkKernel::SetUnderline);
      break;
    case VK_Letter('C'):
      if (ctrl)
        EditCopy();
      else
        handled = false;
      break;
    case VK_Letter('V'):
      if (ctrl && shift && editable)
        EditPasteUnformatted();
      else if (ctrl && editable)
        EditPaste();
      else
        handled = false;
      break;
    case VK_Letter('X'):
      if (ctrl && editable)
        EditCut();
      else
        handled = false;
      break;
    case VK_Fn(9):
      UpdateFields(ctrl);
      break;
    case VK_F10:
      // Without Shift the key is swallowed.
      if (shift) KeyApps();
      break;
    case VK_APPS:
      KeyApps();
      break;
    default:
      handled = false;
      break;
  }
  if (!handled) return;
  // The key is saved before it is blanked out. Page keys scroll without moving the caret, so
  // bringing the caret into view after them would undo the scroll.
  const TKeyWord done = Key;
  Key = VK_NONE;
  if (done != VK_PRIOR && done != VK_NEXT) BringCursorToClient();
  if (!toolbarSet && UDocument) SetToolbarAtContext();
}

// Scrolls as little as needed to show the caret or, for a range, the end named by MoveEnd. A cell
// selection, or a range with MoveEnd 0, gives no point and leads to a plain repaint.
void TPelkKernel::BringCursorToClient() {
  if (!HasView()) return;
  TUFragment* f = nullptr;
  int i = 0;
  double part = 0.5;  // where on the block's height the point lies
  if (HasSelection()) {
    if (USelection->Kind == cuSelection_Range && MoveEnd == 1) {
      f = USelection->StartFragment;
      i = USelection->StartIndex;
      part = 0;
    } else if (USelection->Kind == cuSelection_Range && MoveEnd == 2) {
      f = USelection->EndFragment;
      i = USelection->EndIndex;
      part = 1;
    }
  } else if (HasCaret()) {
    f = UCursorPos->Fragment;
    i = UCursorPos->Index;
  }
  bool moved = false;
  if (f) {
    const TPositionAbsCoord c = GetPositionAbsCoord(f, i);
    const double scale = VDocument->Scale_PPL;
    const int viewW = VDocument->View->Width(), viewH = VDocument->View->Height();
    // A fifteenth of the view's width plus 15 units: a view of 600 pixels at scale 1 gives 55. The
    // same margin serves both directions.
    const double margin = viewW / scale / 15 + 15;
    // The bar's position so that Pos (and Pos + Extra below it) lies at least the margin inside the view.
    const auto fit = [&](TPelkScrollBar* Bar, double Pos, double Extra, double ViewPos, int ViewPx) {
      if (!Bar || !Bar->Enabled) return;
      // With view and margin as above and the view at 100, a point at 120 lies inside the margin
      // and the bar goes to 120 - 55 = 65. A point at 640 with 15 below it ends past 645, so the
      // bar goes to 640 + 15 + 55 - 600 = 110.
      int p = Bar->Position();
      if (ViewPos + margin > Pos)
        p = std::max(Bar->Min(), static_cast<int>(std::floor((Pos - margin) * scale + 0.5)));
      else if (Pos + Extra > ViewPx / scale + ViewPos - margin)
        p = std::min(Bar->MaxPosition(), static_cast<int>(std::floor((Pos + Extra + margin) * scale + 0.5 - ViewPx)));
      // A bar already at its limit does not count as moved, so the repaint at the end of the
      // method still takes place.
      if (p == Bar->Position()) return;
      Bar->SetPosition(p);
      Bar->Changed();
      moved = true;
    };
    fit(HorzScrollBar, c.X, 0, VDocument->XPos, viewW);
    // The caret's pixel height counted in document units.
    fit(VertScrollBar, c.Y + c.Height * part, CaretPxHeight / scale, VDocument->YPos, viewH);
  }
  if (!moved) UpdateVisuals();
}

void TPelkKernel::KeyUp(platform::TKeyWord& Key, platform::TShiftState) {
  if (!UDocument || !ReadOnly) return;
  // Space held makes the button pan in every read-only view, so its release ends that in every one.
  if (Key == platform::VK_SPACE) SpaceDrag = false;
  if (ReadOnlySelection) {
    SpaceDrag = false;
    EndDragDocument();
  }
}

// Works on copies of the positions and commits at the end: first the way of moving is chosen from
// caret, selection and Shift, then the key moves a copy, then the result becomes a caret or a
// range. A read-only view moves the scroll bars instead.
void TPelkKernel::ProcessCursorMoveKey(platform::TKeyWord& Key, platform::TShiftState Shift, bool Locked) {
  using namespace platform;
  if (!HasView()) return;
  // A bar moved to a new position; its change handler scrolls and redraws.
  auto move = [](TPelkScrollBar* Bar, int Position) {
    if (!Bar || !Bar->Enabled) return;
    Bar->SetPosition(Position);
    Bar->Changed();
  };
  const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  TUDocument* doc = UDocument.get();

  // 1. The working positions: W moves (from the caret, or the selection's moving end), F is the selection's fixed
  // end; a selection collapsed without Shift moves S (its start) or E (its end).
  enum { kNone, kFromCaret, kExtend, kCollapse } mode = kNone;
  std::unique_ptr<TUCursorPos> W, F, S, E;
  double wx = 0, sx = 0, ex = 0;
  if (!Locked && doc) {
    MoveEnd = 0;
    if (!HasSelection()) {
      if (HasCaret()) {
        mode = kFromCaret;
        // Up and Down aim at a remembered X, so passing through a short line does not lose the
        // column. It is taken from the caret only on the first vertical move after a horizontal
        // one.
        if (UpdateRememberedX) RememberedX = CaretX;
        W = TUEdit::CloneTUCursorPos(UCursorPos.get());
        wx = RememberedX;
      }
    } else if (USelection->Kind == cuSelection_Range) {
      const TUSelection& sel = *USelection;
      if (shift) {
        mode = kExtend;
        if (SelectionMode == pkUSelection_RightToLeft) {
          W = PositionAt(doc, sel.StartFragment, sel.StartIndex);
          wx = SelStartX;
          F = PositionAt(doc, sel.EndFragment, sel.EndIndex);
          MoveEnd = 1;
        } else {
          TUFragment* wf = sel.EndFragment;
          int wi = sel.EndIndex;
          // An end stored at index 7 becomes boundary 8, the place a caret would have after that
          // character.
          StepForward(wf, wi);  // the end is inclusive
          W = PositionAt(doc, wf, wi);
          wx = SelEndX;
          F = PositionAt(doc, sel.StartFragment, sel.StartIndex);
          MoveEnd = 2;
        }
      } else {
        mode = kCollapse;
        S = PositionAt(doc, sel.StartFragment, sel.StartIndex);
        CursorPosMovement(S.get(), cuSide_Right, 0, false, 0, true);
        sx = SelStartX;
        // Left on the last character itself, so a single step to the right puts the caret just
        // behind the selection: from 7 to 8.
        E = PositionAt(doc, sel.EndFragment, sel.EndIndex);
        ex = SelEndX;
      }
    }
  }

  // 2. By key.
  const bool fromSelection = mode == kExtend || mode == kCollapse;
  // Index 1 of a closing run is valid as the end of a selection that includes the paragraph's end,
  // but not as a resting place for the caret, so plain moves turn it into index 0.
  const auto atEopEnd = [](const TUCursorPos* P) { return TUEdit::IsEop(P->Fragment) && P->Index == 1; };
  const auto stepLeft = [](TUCursorPos* P) {
    TUFragment* f = P->Fragment;
    int i = P->Index;
    if (StepBack(f, i)) {
      P->Fragment = f;
      P->Index = i;
    }
  };
  const int step = ctrl ? 1 : 0;
  bool moveKey = mode != kNone && !ReadOnly;
  switch (Key) {
    case VK_PRIOR:
      move(VertScrollBar, ctrl ? VertScrollBar->Min() : VertScrollBar->Position() - VertScrollBar->LargeChange);
      moveKey = false;
      break;
    case VK_NEXT:
      // Both sides in pixels: the view's height against the laid-out document's at the zoom.
      if (VDocument->View->Height() <= VDocument->MainBlock->Height * VDocument->Scale_PPL)
        move(VertScrollBar, ctrl ? VertScrollBar->MaxPosition()
                                 : std::min(VertScrollBar->Position() + VertScrollBar->LargeChange,
                                            VertScrollBar->MaxPosition()));
      moveKey = false;
      break;
    default:
      break;
  }
  if (ReadOnly) {
    switch (Key) {
      case VK_END:
        move(HorzScrollBar, HorzScrollBar->MaxPosition());
        break;
      case VK_HOME:
        move(HorzScrollBar, HorzScrollBar->Min());
        break;
      case VK_LEFT:
        move(HorzScrollBar, HorzScrollBar->Position() - HorzScrollBar->SmallChange);
        break;
      case VK_RIGHT:
        move(HorzScrollBar,
             std::min(HorzScrollBar->Position() + HorzScrollBar->SmallChange, HorzScrollBar->MaxPosition()));
        break;
      case VK_UP:
        move(VertScrollBar, VertScrollBar->Position() - VertScrollBar->SmallChange);
        break;
      case VK_DOWN:
        move(VertScrollBar,
             std::min(VertScrollBar->Position() + VertScrollBar->SmallChange, VertScrollBar->MaxPosition()));
        break;
      default:
        break;
    }
  } else if (moveKey) {
    switch (Key) {
      case VK_END:
        if (mode == kCollapse) {
          CursorPosMovement(E.get(), cuSide_Right, 2, false, 0, false);
        } else if (shift) {
          // The line's end is found as a character, and one more step makes it the boundary behind
          // it, so that character joins the selection. Already behind the closing run, the
          // position stays; moving would lead into the next line.
          if (!atEopEnd(W.get())) {
            CursorPosMovement(W.get(), cuSide_Right, 2, false, 0, false);
            TUFragment* f = W->Fragment;
            int i = W->Index;
            StepForward(f, i);
            W->Fragment = f;
            W->Index = i;
          }
        } else {
          CursorPosMovement(W.get(), cuSide_Right, 2, false, 0, false);
        }
        UpdateRememberedX = true;
        break;
      case VK_HOME:
        if (mode == kCollapse) {
          if (atEopEnd(S.get())) S->Index = 0;
          CursorPosMovement(S.get(), cuSide_Left, 2, false, 0, false);
        } else {
          // The end of a selection made rightwards stands one past its last character.
          if (shift && MoveEnd == 2) stepLeft(W.get());
          CursorPosMovement(W.get(), cuSide_Left, 2, false, 0, false);
        }
        UpdateRememberedX = true;
        break;
      case VK_LEFT:
        CursorPosMovement(mode == kCollapse ? S.get() : W.get(), cuSide_Left, step, false, 0, false);
        UpdateRememberedX = true;
        break;
      case VK_RIGHT:
        if (mode == kCollapse) {
          CursorPosMovement(E.get(), cuSide_Right, step, false, 0, false);
          if (atEopEnd(E.get())) E->Index = 0;
        } else {
          CursorPosMovement(W.get(), cuSide_Right, step, false, 0, false);
          if (!shift && atEopEnd(W.get())) W->Index = 0;
        }
        UpdateRememberedX = true;
        break;
      case VK_UP:
      case VK_DOWN: {
        const bool up = Key == VK_UP;
        if (mode == kCollapse) {
          CursorPosMovement(up ? S.get() : E.get(), up ? cuSide_Top : cuSide_Bottom, 0, false, up ? sx : ex, true);
        } else {
          if (MoveEnd == 2) {
            // W one past the end: from the head of a line it would count as the line below.
            const TVBlock* b = FindVBlock(W->Fragment, W->Index);
            const TVContainer* line = LineOf(b);
            const TUParagraph* p = ParaOf(W->Fragment);
            const bool paraStart = W->Index == 0 && p && p->Fragments.First() == W->Fragment;
            if (line && !line->Contents.empty() && line->Contents.front() == b && !paraStart) stepLeft(W.get());
          }
          CursorPosMovement(W.get(), up ? cuSide_Top : cuSide_Bottom, 0, false, wx, fromSelection);
        }
        UpdateRememberedX = false;
        break;
      }
      default:
        break;
    }
  }

  // 3. The result.
  if (!Locked && mode != kNone) {
    if (mode == kCollapse) {
      // Left, Up and Home collapse towards the start, and the other keys that come here towards
      // the end. With a page key the end is used as well, although its copy was not moved.
      const bool toStart = Key == VK_HOME || Key == VK_LEFT || Key == VK_UP;
      UCursorPos = std::move(toStart ? S : E);
      USelection.reset();
      MoveEnd = 0;
    } else if (mode == kFromCaret && shift) {
      // A key that could not move, at the document's edge for example, leaves the caret alone
      // instead of making an empty range.
      if (!TUEdit::EqualTUCursorPos(W.get(), UCursorPos.get())) {
        TUFragment* cf = UCursorPos->Fragment;
        int ci = UCursorPos->Index;
        TUFragment* wf = W->Fragment;
        int wi = W->Index;
        // From a caret at 5, Shift and Right moves W to 6 and gives the range 5 to 5, one
        // character. Shift and Left moves W to 4 and gives 4 to 4, since the old caret is stepped
        // back to an inclusive end.
        if (TUEdit::Follow(wf, wi, cf, ci)) {
          if (StepBack(wf, wi)) NewRange(cf, ci, wf, wi);
          SelectionMode = pkUSelection_LeftToRight;
          MoveEnd = 2;
        } else {
          if (StepBack(cf, ci)) NewRange(wf, wi, cf, ci);
          SelectionMode = pkUSelection_RightToLeft;
          MoveEnd = 1;
        }
        UCursorPos.reset();
      }
    } else if (mode == kFromCaret) {
      if (!TUEdit::EqualTUCursorPos(W.get(), UCursorPos.get())) UCursorPos = std::move(W);
    } else if (mode == kExtend) {
      // Both ends have to be compared in the same terms. In a leftward selection F is the
      // inclusive last character, so with F at 7 a W at boundary 8 is stepped back to 7, equals F
      // and means empty; the caret then goes to 8.
      TUFragment* bf = W->Fragment;
      int bi = W->Index;
      const bool rtl = SelectionMode == pkUSelection_RightToLeft;
      if (rtl) StepBack(bf, bi);
      TUFragment* ff = F->Fragment;
      int fi = F->Index;
      if (bf == ff && bi == fi) {
        if (rtl) StepForward(ff, fi);
        NormalizeEndPosition(ff, fi);
        USelection.reset();
        UCursorPos = PositionAt(doc, ff, fi);
        MoveEnd = 0;
      } else {
        TUFragment* wf = W->Fragment;
        int wi = W->Index;
        // Crossing the fixed end turns the selection round. Leftward with F at 7 and W at 10, it
        // becomes 8 to 9 and rightward; rightward with F at 3 and W at 1, it becomes 1 to 2 and
        // leftward. Without crossing, only the moving end is rewritten.
        if (TUEdit::Follow(wf, wi, ff, fi)) {
          StepBack(wf, wi);
          if (rtl) {
            StepForward(ff, fi);
            SelectionMode = pkUSelection_LeftToRight;
            MoveEnd = 2;
            NewRange(ff, fi, wf, wi);
          } else {
            USelection->EndFragment = wf;
            USelection->EndIndex = wi;
          }
        } else if (!rtl) {
          StepBack(ff, fi);
          SelectionMode = pkUSelection_RightToLeft;
          MoveEnd = 1;
          NewRange(wf, wi, ff, fi);
        } else {
          USelection->StartFragment = wf;
          USelection->StartIndex = wi;
        }
      }
    }
    // Done last, so a step that ends inside a field takes the field whole, as in a mouse drag. A
    // result that is a plain caret is not affected.
    ExpandSelRangeToField();
  }
  // 4.
  if (Highlights) ClearHighlights(cuClear_CurSelChanged);
  if (Locked || shift || mode == kCollapse) CaretVisible = true;
}

// The engine's side of the context menus: the resource form's hooks, the right button's menus, the menu at the caret
// (Apps, Shift+F10) and the table commands that run a menu item directly.
#include "PelkKernels.h"

#include <QTimer>
#include <algorithm>

#include "CellsDlg.h"
#include "ObservedExceptions.h"

namespace {

const char* const kUnit = "PelkKernels";

// Goes up two parents, from the cell to its row to its table. A missing cell or parent gives null,
// and so does a grandparent that is not a table, so callers have to test the result.
TUTable* TableOfCell(const TUCell* Cell) {
  return Cell && Cell->Parent ? dynamic_cast<TUTable*>(Cell->Parent->Parent) : nullptr;
}

// The cell's own row and column (list positions).
bool CellRowCol(const TUCell* Cell, int& Row, int& Col) {
  // The same cell is passed as both corners, so the range's first row and column are the cell's
  // own. The last row and column and the table are needed only to make the call and are dropped.
  TUTable* table = nullptr;
  int lastRow = 0, lastCol = 0;
  return CellRange(Cell, Cell, table, Row, lastRow, Col, lastCol);
}

// Whether the range selection holds the position (Fragment, Index): walks the fragments from its start to its end.
bool RangeContains(const TUSelection& S, const TUFragment* Fragment, int Index) {
  if (S.Kind != cuSelection_Range || !S.StartFragment || !S.EndFragment || !Fragment) return false;
  // The start index matters only in the start fragment. With a selection from 3 to 7 inside one
  // fragment, index 2 is refused here, while 5 and 7 pass the end test below and 8 fails it; both
  // ends count as inside.
  if (S.StartFragment == Fragment && Index < S.StartIndex) return false;
  for (const TUFragment* f = S.StartFragment; f; f = TUEdit::GetNextFragment(f)) {
    if (f == Fragment) return f != S.EndFragment || Index <= S.EndIndex;
    // Past the end fragment nothing can match, so the walk stops here instead of running through
    // the rest of the document.
    if (f == S.EndFragment) return false;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The resource form's hooks

void TPelkKernel::ConnectResourceForm() {
  // The form gets plain pointers to objects this kernel keeps owning, and callbacks that capture
  // this kernel. The form must therefore not call them once the kernel is gone.
  TResourceForm& f = *ResourceForm;
  f.DefaultUParagraph = DefaultUParagraph.get();
  f.DefaultUChars = DefaultUChars.get();
  f.OnNeedToBackup = [this](void* Sender, const std::string& ActionType) { DoNeedToBackup(Sender, ActionType); };
  f.OnPaste = [this] { EditPaste(); };
  f.OnCut = [this] { EditCut(); };
  f.OnCopy = [this] { EditCopy(); };
  f.OnClear = [this] { EditClear(); };
  f.OnSelectUBlock = [this](TUBlock* Block, bool& Selected, bool Update) { DoSelectUBlock(Block, Selected, Update); };
}

// UEdit and UInOut are handed over as plain pointers still owned here, so this has to run again
// whenever either is replaced. ReadOnly is only the starting value: PrepareResourceForm overwrites
// it with the state at the clicked point or caret.
void TPelkKernel::ConnectResourceFormToDocument() {
  TResourceForm& f = *ResourceForm;
  f.UEdit = UEdit.get();
  f.UInOut = UInOut.get();
  f.DBOnline = DBOnline;
  f.ReadOnly = ReadOnly;
  f.MinSize = MinSize;
  f.OnPopupChanged = [this](void* Sender, TUCell* Cell1, TUCell* Cell2) { PopupChanged(Sender, Cell1, Cell2); };
  f.OnMakeLink = [this](void* Sender, std::string& Link) { PopupMakeLink(Sender, Link); };
  f.OnGotoLink = [this](void* Sender, const std::string& Link) { PopupGotoLink(Sender, Link); };
  f.OnSaveAs = [this](void* Sender, TUBlock* Block) { PopupSaveAs(Sender, Block); };
  f.OnChangeFile = [this](void* Sender, TUBlock* Block) { PopupChangeFile(Sender, Block); };
  f.OnActivateAttach = [this](void* Sender, TUAttach* Attach) { PopupActivateAttach(Sender, Attach); };
  f.OnActivateImage = [this](void* Sender, TUImage* Image) { PopupActivateImage(Sender, Image); };
  f.OnInsertValue = [this](void* Sender) { PopupInsertValue(Sender); };
  f.OnInsertConRef = [this](void* Sender) { PopupInsertConRef(Sender); };
  f.OnPrint = [this](void* Sender) { PopupPrint(Sender); };
}

// Common path for menus and for commands run without one. The menu kind is stored before Show
// runs, so it is already right while a handler executes. A failure is cleaned up and thrown on,
// which leaves the reporting to the caller.
void TPelkKernel::RunPopup(bool CellsMenu, const std::function<void()>& Show) {
  LastPopupWasCellsMenu = CellsMenu;
  try {
    Show();
  } catch (...) {
    // A handler that failed after changing the document must not leave the layout on objects it freed.
    if (ResourceForm) {
      ResourceForm->UCursorPos = nullptr;
      ResourceForm->USelection = nullptr;
    }
    AbandonEdit();
    throw;
  }
}

// Copies the caret as a plain pointer, so it must be called after the last change to UCursorPos
// and before the menu is shown. The selection is not set here; the characters menu takes it as an
// argument.
void TPelkKernel::PrepareResourceForm(bool Locked) {
  ResourceForm->UCursorPos = UCursorPos.get();
  ResourceForm->ReadOnly = Locked;
}

void TPelkKernel::ScreenPoint(int X, int Y, int& SX, int& SY) const {
  int ox = 0, oy = 0;
  if (MainPanel) MainPanel->ScreenOrigin(ox, oy);
  SX = ox + X;
  SY = oy + Y;
}

// ---------------------------------------------------------------------------------------------------------------
// The right button

TVPointInfo TPelkKernel::PopupPointInfo(int X, int Y, const TVPointInfo& Info) {
  // Only a cell selection changes the hit: the point is then looked up again in the selected
  // table's own block. In every other case, or if that table has no blocks, the caller's Info
  // comes back unchanged.
  if (!USelection || USelection->Kind != cuSelection_Cells || !VDocument) return Info;
  const TUTable* table = TableOfCell(USelection->UpperLeftCell);
  if (!table || !table->VBlocks || table->VBlocks->empty()) return Info;
  // A floating table with more than one block is represented by its second block, any other table
  // by its first. RenderTemplateToCanvas picks a table's block by the same Float test.
  TVBlock* block = table->VBlocks->size() > 1 && table->Float != cuFloat_None ? (*table->VBlocks)[1]
                                                                              : table->VBlocks->front();
  return VDocument->QueryPoint(X, Y, block, 1);
}

void TPelkKernel::DoPopupClick(int X, int Y, platform::TShiftState, const TVPointInfo& Info) {
  if (!UDocument || !HasView()) return;
  TUObject* obj = Info.Block ? Info.Block->UObject : nullptr;
  bool fieldOnly = false;
  // A context that is read-only except for fields still counts as editable, but only while the
  // view itself is not read-only. With fieldOnly true, ReadOnly false gives locked false, and
  // ReadOnly true leaves it locked.
  const bool locked = GetReadOnlyContext(obj, fieldOnly) && !(!ReadOnly && fieldOnly);
  int sx = 0, sy = 0;
  ScreenPoint(X, Y, sx, sy);
  // Plays a left press and release through the normal mouse handlers, so the caret is placed just
  // as a real click would place it.
  const auto click = [&] {
    PaintMouseDown(this, mbLeft, {}, X, Y);
    PaintMouseUp(this, mbLeft, {}, X, Y);
  };
  // PrepareResourceForm is called inside, at the moment of use, so the form receives the caret
  // that a preceding click() has just made.
  const auto charsMenu = [&](TUSelection* Selection) {
    PrepareResourceForm(locked);
    ResourceForm->LinkTextColor = LinkTextColor;
    ResourceForm->LinkUnderline = LinkUnderline;
    RunPopup(false, [&] { ResourceForm->ExecuteCharsPopup(sx, sy, Selection); });
  };
  switch (Info.Kind) {
    case cvPoint_Cell:
    case cvPoint_EmptyCell: {
      auto* cell = dynamic_cast<TUCell*>(obj);
      TUTable* table = TableOfCell(cell);
      int row = 0, col = 0;
      if (!table || !CellRowCol(cell, row, col)) return;
      if (cell->Status && (cell->Status->Flags & 32)) return;
      // -1 means no insert position on that axis. For a cell at row 2 with RowSpan 3, the top side
      // gives 2 and the bottom side 5, the first row below the cell. A span of 0 is taken as 1.
      int insertRow = -1, insertCol = -1;
      switch (Info.Side) {
        case cuSide_Top: insertRow = row; break;
        case cuSide_Bottom: insertRow = row + std::max(cell->RowSpan, 1); break;
        case cuSide_Left: insertCol = col; break;
        case cuSide_Right: insertCol = col + std::max(cell->ColSpan, 1); break;
        default: break;
      }
      if (USelection && USelection->Kind == cuSelection_Cells) {
        TUTable* selTable = nullptr;
        int r0 = 0, r1 = 0, c0 = 0, c1 = 0;
        // The table is compared as well as the numbers, because a cell of another table can have
        // the same row and column. A click outside the range drops the cell selection and goes on
        // to the table menu.
        if (CellRange(USelection->UpperLeftCell, USelection->LowerRightCell, selTable, r0, r1, c0, c1) &&
            selTable == table && row >= r0 && row <= r1 && col >= c0 && col <= c1) {
          // The caret goes before PrepareResourceForm, so the form is given a null one and works
          // on the cells alone.
          UCursorPos.reset();
          PrepareResourceForm(locked);
          TUCell* upperLeft = USelection->UpperLeftCell;
          TUCell* lowerRight = USelection->LowerRightCell;
          RunPopup(true, [&] { ResourceForm->ExecuteCellsPopup(sx, sy, upperLeft, lowerRight); });
          return;
        }
        USelection.reset();
      } else if (USelection && USelection->Kind == cuSelection_Range) {
        if (!locked) {
          // In an editable place the range collapses to a caret at its start. The caret must be
          // made before the selection is reset, since it reads the start fragment and index from
          // it. In a locked place the selection stays.
          UCursorPos = TUEdit::CreateTUCursorPos(UDocument.get(), USelection->StartFragment, USelection->StartIndex,
                                                 cuCursorPos_Text);
          USelection.reset();
        }
      }
      PrepareResourceForm(locked);
      RunPopup(false, [&] { ResourceForm->ExecuteTablePopup(sx, sy, table, insertRow, insertCol); });
      return;
    }
    case cvPoint_Block: {
      auto* block = dynamic_cast<TUBlock*>(obj);
      if (!block) return;
      // A block is tested as the single position 0. If the selection starts in this very block at
      // a later index, the block does not count as selected.
      if (USelection && RangeContains(*USelection, block, 0)) {
        charsMenu(USelection.get());
        return;
      }
      UCursorPos.reset();
      USelection.reset();
      UpdateVisuals();
      PrepareResourceForm(locked);
      RunPopup(false, [&] { ResourceForm->ExecuteBlockPopup(sx, sy, block); });
      return;
    }
    case cvPoint_Text: {
      auto* fragment = dynamic_cast<TUFragment*>(obj);
      if (USelection && USelection->Kind == cuSelection_Range && RangeContains(*USelection, fragment, Info.Index)) {
        charsMenu(USelection.get());
        return;
      }
      // No fitting selection: only an editable point gets a caret there and the menu.
      if (locked) return;
      click();
      // The simulated click ran the full mouse handlers, so the document and view are tested again
      // before anything else touches them.
      if (!UDocument || !HasView()) return;
      // The click may have changed the selection, so it is read afresh. Anything but a range is
      // passed as null, and the menu then works from the caret.
      charsMenu(USelection && USelection->Kind == cuSelection_Range ? USelection.get() : nullptr);
      return;
    }
    default:
      return;
  }
}

void TPelkKernel::PostInsertPopup(int X, int Y) {
  int sx = 0, sy = 0;
  ScreenPoint(X, Y, sx, sy);
  const unsigned serial = OpenSerial;
  // Not inside the drop itself: the menu waits for the drop's event to end (and for nothing to have been opened).
  QTimer::singleShot(0, &HintTimer, [this, serial, sx, sy] {
    if (serial != OpenSerial || !UDocument || !HasView()) return;
    // The callback is run by Qt's event loop, which exceptions must not pass through, so they end
    // here as a report.
    try {
      RunPopup(false, [&] { ResourceForm->ExecuteInsertPopup(sx, sy); });
    } catch (...) {
      NotifyCaughtException(std::current_exception(), kUnit, "TPelkKernel.PaintDragDrop");
    }
  });
}

// ---------------------------------------------------------------------------------------------------------------
// The menu at the caret

void TPelkKernel::KeyApps() {
  if (!UDocument || !UCursorPos || !HasView()) return;
  try {
    PrepareResourceForm(Locked());
    ResourceForm->LinkTextColor = LinkTextColor;
    ResourceForm->LinkUnderline = LinkUnderline;
    int sx = 0, sy = 0;
    // The menu opens at half the caret's height: a caret at y 100 that is 20 pixels high gives
    // 110.
    ScreenPoint(CaretPxX, CaretPxY + CaretPxHeight / 2, sx, sy);
    RunPopup(false, [&] { ResourceForm->ExecuteCharsPopup(sx, sy, nullptr); });
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnit, "TPelkKernel.KeyApps");
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Table commands

bool TPelkKernel::TableCommandAllowed(TUObject* Target) {
  // A target from another document is refused, as the form's handlers edit the one open here. A
  // null target is refused too, so callers need not test for it first.
  if (!UDocument || !UEdit || !Target || TUEdit::GetUDocument(Target) != UDocument.get()) return false;
  bool fieldOnly = false;
  return !(GetReadOnlyContext(Target, fieldOnly) && !fieldOnly);
}

// Runs a cells menu handler without a menu, by filling in the form fields it works from. A refused
// command returns silently, and the caller is not told.
void TPelkKernel::RunCellsCommand(TUCell* UpperLeft, TUCell* LowerRight, TResourceForm::THandler Handler) {
  // As in the cells menu: nothing but copying in a content-reference table.
  const TUTable* table = TableOfCell(UpperLeft);
  if (!TableCommandAllowed(UpperLeft) || !TableCommandAllowed(LowerRight) || !table || !table->ConRef.empty()) return;
  TResourceForm& f = *ResourceForm;
  f.Cell1 = UpperLeft;
  f.Cell2 = LowerRight;
  f.UCursorPos = UCursorPos.get();
  f.USelection = USelection.get();
  RunPopup(true, [&] { (f.*Handler)(nullptr); });
}

void TPelkKernel::RunTableCommand(TUTable* Table, int Index, bool Row, TResourceForm::THandler Handler) {
  if (!TableCommandAllowed(Table)) return;
  // As in the table menu: a content-reference table takes no new rows or columns.
  const bool inserts = Handler != &TResourceForm::BlockDeleteOptClick;
  // Deleting a content-reference table as a whole is still let through; only the inserts stop
  // here.
  if (inserts && !Table->ConRef.empty()) return;
  TResourceForm& f = *ResourceForm;
  f.Target = Table;
  (Row ? f.TargetRow : f.TargetCol) = Index;
  f.UCursorPos = UCursorPos.get();
  f.USelection = USelection.get();
  RunPopup(false, [&] { (f.*Handler)(nullptr); });
}

void TPelkKernel::TableUniteCells(TUCell* UpperLeft, TUCell* LowerRight) {
  RunCellsCommand(UpperLeft, LowerRight, &TResourceForm::CellsUniteOptClick);
}
void TPelkKernel::TableBreakCells(TUCell* UpperLeft, TUCell* LowerRight) {
  RunCellsCommand(UpperLeft, LowerRight, &TResourceForm::CellsBreakOptClick);
}
void TPelkKernel::TableDeleteRows(TUCell* UpperLeft, TUCell* LowerRight) {
  RunCellsCommand(UpperLeft, LowerRight, &TResourceForm::CellsDelRowsOptClick);
}
void TPelkKernel::TableDeleteCols(TUCell* UpperLeft, TUCell* LowerRight) {
  RunCellsCommand(UpperLeft, LowerRight, &TResourceForm::CellsDelColsOptClick);
}
void TPelkKernel::TableInsertRow(TUTable* Table, int Index) {
  RunTableCommand(Table, Index, true, &TResourceForm::TableInsertRowOptClick);
}
void TPelkKernel::TableInsertCol(TUTable* Table, int Index) {
  RunTableCommand(Table, Index, false, &TResourceForm::TableInsertColOptClick);
}
void TPelkKernel::TableDeleteTable(TUTable* Table) {
  // Deleting needs no row or column, so the index is -1, the same mark for none that DoPopupClick
  // uses.
  RunTableCommand(Table, -1, true, &TResourceForm::BlockDeleteOptClick);
}

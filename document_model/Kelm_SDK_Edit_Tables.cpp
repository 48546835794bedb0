// Table geometry and table editing: the cell matrix, the normalised table info, cell walks and neighbours, borders,
// inserting and deleting rows and columns, merging and splitting cells.
#include <algorithm>
#include <cmath>
#include <set>

#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_Edit_Classes.h"

namespace {

// A cell's place in its table by list positions.
struct TCellPlace {
  TUTable* Table = nullptr;
  int Row = -1;
  int Col = -1;
};

bool Locate(const TUCell* Cell, TCellPlace& Place) {
  Place = {};
  auto* row = Cell ? dynamic_cast<TURow*>(Cell->Parent) : nullptr;
  auto* table = row ? dynamic_cast<TUTable*>(row->Parent) : nullptr;
  if (!table) return false;
  Place.Table = table;
  Place.Row = table->Rows.IndexOf(row);
  Place.Col = row->Cells.IndexOf(Cell);
  return Place.Row >= 0 && Place.Col >= 0;
}

int RowCount(const TUTable* Table) { return Table->Rows.Count(); }
int ColCount(const TUTable* Table) { return Table->Cols.Count(); }

// The cell the row's list holds at (Row, Col); nil outside the lists.
TUCell* CellAt(const TUTable* Table, int Row, int Col) {
  if (Row < 0 || Row >= Table->Rows.Count()) return nullptr;
  const TURow* row = Table->Rows[Row];
  return Col >= 0 && Col < row->Cells.Count() ? row->Cells[Col] : nullptr;
}

// The cell shown at (Row, Col): the covering cell of a covered position, else the cell of the list; nil outside the
// table.
TUCell* Effective(const TUCellMatrix& Matrix, const TUTable* Table, int Row, int Col) {
  if (Row < 0 || Col < 0 || Row >= RowCount(Table) || Col >= ColCount(Table)) return nullptr;
  if (static_cast<std::size_t>(Row) < Matrix.size() && static_cast<std::size_t>(Col) < Matrix[Row].size() &&
      Matrix[Row][Col])
    return Matrix[Row][Col];
  return CellAt(Table, Row, Col);
}

bool IsCovered(const TUCellMatrix& Matrix, int Row, int Col) {
  return Row >= 0 && Col >= 0 && static_cast<std::size_t>(Row) < Matrix.size() &&
         static_cast<std::size_t>(Col) < Matrix[Row].size() && Matrix[Row][Col];
}

// The last row (column) a span starting at Start reaches, stopped at the table's edge; a span below 1 counts as 1.
int SpanEnd(int Start, int Span, int Count) { return std::min(Start + std::max(Span, 1), Count) - 1; }

void CopyBorder(TUCell* Dest, TUSideType DestSide, const TUCell* Source, TUSideType SourceSide) {
  Dest->BorderStyle[DestSide] = Source->BorderStyle[SourceSide];
  Dest->BorderWidth[DestSide] = Source->BorderWidth[SourceSide];
  Dest->BorderColor[DestSide] = Source->BorderColor[SourceSide];
}

// A hidden cell made visible by a split takes the look of the cell it came from.
void CopyCellLook(TUCell* Dest, const TUCell* Source) {
  Dest->BorderStyle = Source->BorderStyle;
  Dest->BorderWidth = Source->BorderWidth;
  Dest->BorderColor = Source->BorderColor;
  Dest->BgColor = Source->BgColor;
  Dest->VCellAlign = Source->VCellAlign;
  Dest->Transparent = Source->Transparent;
}

void ClearCell(TUCell* Cell) {
  while (!Cell->Parts.empty()) FreeUObject(Cell->Parts.First());
  while (!Cell->Absolutes.empty()) FreeUObject(Cell->Absolutes.First());
}

std::string NextIDOf(TUDocument* Document) { return Document ? Document->NewID() : std::string("0"); }

// Replaces the hidden cell Hidden by Cell, which leaves its own place.
void MoveCellOnto(TUCell* Cell, TUCell* Hidden) {
  auto* row = static_cast<TURow*>(Hidden->Parent);
  const int index = row->Cells.IndexOf(Hidden);
  TUCell* after = index + 1 < row->Cells.Count() ? row->Cells[index + 1] : nullptr;
  FreeUObject(Hidden);
  TUPtr<TUCell> moved = DetachUObject(Cell);
  row->AddTo(row->Cells, std::move(moved), after ? row->Cells.IndexOf(after) : row->Cells.Count());
}

// A table left without rows or columns leaves the document: with its TUAbsolute, or out of its list. A table that
// is attached nowhere belongs to whoever holds it and is left as it is.
void RemoveEmptyTable(TUTable* Table) {
  if (auto* abs = dynamic_cast<TUAbsolute*>(Table->Parent); abs && abs->Block.get() == Table) {
    if (abs->ParentList) FreeUObject(abs);
    return;
  }
  if (Table->ParentList) FreeUObject(Table);
}

// The part Length of Whole of a size: an automatic size stays automatic.
TUSize PartOfSize(TUSize Size, double Length, double Whole) {
  if (Size.SizeType == cuSize_Auto) return Size;
  return CreateTUSize(Size.SizeType, Size.Value * Length / Whole);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Geometry

TUCellMatrix TUEdit::CreateCellMatrix(const TUTable* Table) {
  if (!Table) return {};
  const int rows = RowCount(Table);
  const int cols = ColCount(Table);
  TUCellMatrix matrix(static_cast<std::size_t>(rows), TUCellArray(static_cast<std::size_t>(cols), nullptr));
  std::vector<std::vector<char>> assigned(static_cast<std::size_t>(rows),
                                          std::vector<char>(static_cast<std::size_t>(cols), 0));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      if (assigned[r][c]) continue;
      TUCell* cell = CellAt(Table, r, c);
      assigned[r][c] = 1;
      if (!cell) continue;
      // Only positions nobody claimed yet are taken, so overlapping spans never take a cell's own position.
      for (int rr = r, re = SpanEnd(r, cell->RowSpan, rows); rr <= re; ++rr)
        for (int cc = c, ce = SpanEnd(c, cell->ColSpan, cols); cc <= ce; ++cc)
          if (!assigned[rr][cc]) {
            matrix[rr][cc] = cell;
            assigned[rr][cc] = 1;
          }
    }
  return matrix;
}

TUTableInfo TUEdit::BuildTableInfo(const TUTable* Table) {
  TUTableInfo info;
  if (!Table) return info;
  info.Width = Table->Width;
  info.CellMatrix = CreateCellMatrix(Table);
  const int rows = RowCount(Table);
  const int cols = ColCount(Table);
  info.ColSizes.resize(static_cast<std::size_t>(cols));
  for (int c = 0; c < cols; ++c) {
    TUSize size = Table->Cols[c]->Width;
    if (size.SizeType == cuSize_Rel) {
      ++info.RelColCount;
    } else if (size.SizeType == cuSize_Auto) {
      bool sized = false;
      for (int r = 0; r < rows && !sized; ++r) {
        TUCell* cell = info.CellMatrix[r][c] ? nullptr : CellAt(Table, r, c);
        if (!cell || cell->ColSpan != 1) continue;
        for (TUAreaPart* part : cell->Parts)
          if (dynamic_cast<TUParagraph*>(part)) sized = true;
      }
      if (!sized) {
        size = CreateTUSize(cuSize_Rel, 100);
        ++info.RelColCount;
      }
    }
    info.ColSizes[c] = size;
  }
  if (info.Width.SizeType != cuSize_Auto && info.RelColCount == 0)
    info.Width = CreateTUSize(cuSize_Auto, 0);
  else if (info.Width.SizeType == cuSize_Auto && info.RelColCount > 0)
    info.Width = CreateTUSize(cuSize_Rel, 100);
  return info;
}

// ---------------------------------------------------------------------------------------------------------------
// Walks and neighbours

namespace {

// The cell at the first own position after (Step 1) or before (Step -1) the linear position From of Table.
TUCell* ScanOwnPosition(const TUCellMatrix& Matrix, const TUTable* Table, int From, int Step) {
  const int cols = ColCount(Table);
  const int total = RowCount(Table) * cols;
  for (int k = From + Step; k >= 0 && k < total; k += Step) {
    const int r = k / cols;
    const int c = k % cols;
    if (!Matrix[r][c])
      if (TUCell* cell = CellAt(Table, r, c)) return cell;
  }
  return nullptr;
}

// The linear position of Cell in Table, taken as its covering cell's when Cell is hidden; -1 when it is not there.
int LinearPosition(const TUCellMatrix& Matrix, TUCell* Cell, const TUTable* Table) {
  TCellPlace place;
  if (!Locate(Cell, place) || place.Table != Table || place.Col >= ColCount(Table)) return -1;
  if (TUCell* cover = Matrix[place.Row][place.Col])
    if (!Locate(cover, place)) return -1;
  return place.Row * ColCount(Table) + place.Col;
}

TUCell* StepCell(TUCell* Cell, TUTable* Table, int Step) {
  if (!Cell && !Table) return nullptr;
  if (!Table) {
    TCellPlace place;
    if (!Locate(Cell, place)) return nullptr;
    Table = place.Table;
  }
  if (RowCount(Table) == 0 || ColCount(Table) == 0) return nullptr;
  const TUCellMatrix matrix = TUEdit::CreateCellMatrix(Table);
  if (!Cell) return ScanOwnPosition(matrix, Table, Step > 0 ? -1 : RowCount(Table) * ColCount(Table), Step);
  const int from = LinearPosition(matrix, Cell, Table);
  return from < 0 ? nullptr : ScanOwnPosition(matrix, Table, from, Step);
}

}  // namespace

TUCell* TUEdit::GetNextCell(TUCell* Cell, TUTable* Table) { return StepCell(Cell, Table, 1); }

TUCell* TUEdit::GetPrevCell(TUCell* Cell, TUTable* Table) { return StepCell(Cell, Table, -1); }

TUCell* TUEdit::GetAdjacentCell(TUCell* Cell, TUSideType Side, int Index) {
  TCellPlace place;
  if (!Locate(Cell, place)) return nullptr;
  TUTable* table = place.Table;
  const TUCellMatrix matrix = CreateCellMatrix(table);
  if (IsCovered(matrix, place.Row, place.Col)) {
    Cell = matrix[place.Row][place.Col];
    if (!Locate(Cell, place)) return nullptr;
  }
  const int r = place.Row;
  const int c = place.Col;
  const int rowSpan = std::max(Cell->RowSpan, 1);
  const int colSpan = std::max(Cell->ColSpan, 1);
  const int col = Index == -1 ? c : Index;
  const int row = Index == -1 ? r : Index;
  switch (Side) {
    case cuSide_Top:
      return r >= 1 ? Effective(matrix, table, r - 1, col) : nullptr;
    case cuSide_Bottom:
      return r + rowSpan < RowCount(table) ? Effective(matrix, table, r + rowSpan, col) : nullptr;
    case cuSide_Left:
      return c >= 1 ? Effective(matrix, table, row, c - 1) : nullptr;
    case cuSide_Right:
      return c + colSpan < ColCount(table) ? Effective(matrix, table, row, c + colSpan) : nullptr;
  }
  return nullptr;
}

std::vector<TUCell*> TUEdit::GetAdjacentCells(const TUCellMatrix& Matrix, TUSideType Side, TUCell* Cell) {
  std::vector<TUCell*> cells;
  TCellPlace place;
  if (!Locate(Cell, place)) return cells;
  const TUTable* table = place.Table;
  const int rows = RowCount(table);
  const int cols = ColCount(table);
  const int r = place.Row;
  const int c = place.Col;
  const int rowSpan = std::max(Cell->RowSpan, 1);
  const int colSpan = std::max(Cell->ColSpan, 1);
  const int lastRow = SpanEnd(r, rowSpan, rows);
  const int lastCol = SpanEnd(c, colSpan, cols);
  auto add = [&](int row, int col) {
    TUCell* found = Effective(Matrix, table, row, col);
    if (found && std::find(cells.begin(), cells.end(), found) == cells.end()) cells.push_back(found);
  };
  switch (Side) {
    case cuSide_Top:
      if (r > 0)
        for (int cc = c; cc <= lastCol; ++cc) add(r - 1, cc);
      break;
    case cuSide_Bottom:
      if (r + rowSpan < rows)
        for (int cc = c; cc <= lastCol; ++cc) add(r + rowSpan, cc);
      break;
    case cuSide_Left:
      if (c > 0)
        for (int rr = r; rr <= lastRow; ++rr) add(rr, c - 1);
      break;
    case cuSide_Right:
      if (c + colSpan < cols)
        for (int rr = r; rr <= lastRow; ++rr) add(rr, c + colSpan);
      break;
  }
  return cells;
}

TUSideType TUEdit::GetOppositeSide(TUSideType Side) {
  switch (Side) {
    case cuSide_Top:
      return cuSide_Bottom;
    case cuSide_Bottom:
      return cuSide_Top;
    case cuSide_Left:
      return cuSide_Right;
    case cuSide_Right:
      return cuSide_Left;
  }
  return Side;
}

void TUEdit::SetCellBorder(const TUCellMatrix& Matrix, TUSideType Side, TUCell* Cell, TUBorderType Border, double Width,
                           TUColor Color) {
  // A work list instead of recursion: a long chain of spanning cells cannot exhaust the stack. The cells reached
  // are the same, since every one takes the same values and an equal border stops the spreading either way.
  std::vector<std::pair<TUCell*, TUSideType>> pending{{Cell, Side}};
  while (!pending.empty()) {
    auto [cell, side] = pending.back();
    pending.pop_back();
    if (!cell) continue;
    if (cell->BorderStyle[side] == Border && cell->BorderWidth[side] == Width && cell->BorderColor[side] == Color)
      continue;
    cell->BorderStyle[side] = Border;
    cell->BorderWidth[side] = Width;
    cell->BorderColor[side] = Color;
    const std::vector<TUCell*> neighbours = GetAdjacentCells(Matrix, side, cell);
    // Pushed in reverse so that the edge is handled in its own order.
    for (auto it = neighbours.rbegin(); it != neighbours.rend(); ++it) pending.emplace_back(*it, GetOppositeSide(side));
  }
}

bool TUEdit::IsEveryCellSizeAbs(TUCell* UpperLeft, TUCell* LowerRight) {
  TCellPlace first, last;
  if (!Locate(UpperLeft, first) || !Locate(LowerRight, last) || first.Table != last.Table) return false;
  const TUTable* table = first.Table;
  const int lastCol = SpanEnd(last.Col, LowerRight->ColSpan, ColCount(table));
  for (int c = first.Col; c <= lastCol; ++c)
    if (table->Cols[c]->Width.SizeType != cuSize_Abs) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Inserting rows and columns

std::string TUEdit::NextID() { return NextIDOf(UDocument); }

TURow* TUEdit::InsertTableRow(TUTable* Table, int Index) {
  if (!Table) return nullptr;
  const int rows = RowCount(Table);
  const int cols = ColCount(Table);
  if (Index < 0 || Index > rows) return nullptr;
  const TUCellMatrix matrix = CreateCellMatrix(Table);
  const int refRow = Index > 0 ? Index - 1 : 0;

  // The row is built whole before it enters the table, so a failing identifier leaves the table as it was.
  TUPtr<TURow> row = TURow::CreateDefault();
  row->ID = NextID();
  for (int c = 0; c < cols; ++c) {
    TUPtr<TUCell> cell = TUCell::CreateDefault();
    cell->ID = NextID();
    row->AddTo(row->Cells, std::move(cell));
  }
  if (rows > 0) {
    row->MinHeight = Table->Rows[refRow]->MinHeight;
    TUCell* refFirst = Effective(matrix, Table, refRow, 0);
    TUCell* refLast = Effective(matrix, Table, refRow, cols - 1);
    for (int c = 0; c < cols; ++c) {
      TUCell* cell = row->Cells[c];
      if (TUCell* ref = Effective(matrix, Table, refRow, c)) {
        cell->VCellAlign = ref->VCellAlign;
        cell->Transparent = ref->Transparent;
        cell->BgColor = ref->BgColor;
      }
      // Vertical borders: the outer ones from the reference row's outer cells, every inner one its first cell's
      // right border.
      if (refFirst) CopyBorder(cell, cuSide_Left, refFirst, c == 0 ? cuSide_Left : cuSide_Right);
      if (c == cols - 1) {
        if (refLast) CopyBorder(cell, cuSide_Right, refLast, cuSide_Right);
      } else if (refFirst) {
        CopyBorder(cell, cuSide_Right, refFirst, cuSide_Right);
      }
      // Horizontal borders continue the edges the row is put between.
      if (Index == 0) {
        if (TUCell* ref = Effective(matrix, Table, 0, c)) {
          CopyBorder(cell, cuSide_Top, ref, cuSide_Top);
          CopyBorder(cell, cuSide_Bottom, ref, cuSide_Top);
        }
      } else if (Index == rows) {
        if (TUCell* ref = Effective(matrix, Table, rows - 1, c)) {
          CopyBorder(cell, cuSide_Top, ref, cuSide_Bottom);
          CopyBorder(cell, cuSide_Bottom, ref, cuSide_Bottom);
        }
      } else {
        if (TUCell* above = Effective(matrix, Table, Index - 1, c)) CopyBorder(cell, cuSide_Top, above, cuSide_Bottom);
        if (TUCell* below = Effective(matrix, Table, Index, c)) CopyBorder(cell, cuSide_Bottom, below, cuSide_Top);
      }
    }
  }
  TURow* result = Table->AddTo(Table->Rows, std::move(row), Index);
  // A cell spanning across the gap the row fills grows by one row.
  if (Index > 0 && Index < rows) {
    std::set<TUCell*> grown;
    for (int c = 0; c < cols; ++c) {
      TUCell* cover = matrix[Index][c];
      if (cover && cover == Effective(matrix, Table, Index - 1, c) && grown.insert(cover).second) ++cover->RowSpan;
    }
  }
  return result;
}

TUCol* TUEdit::InsertTableCol(TUTable* Table, int Index) {
  if (!Table) return nullptr;
  const int rows = RowCount(Table);
  const int cols = ColCount(Table);
  if (Index < 0 || Index > cols) return nullptr;
  const TUCellMatrix matrix = CreateCellMatrix(Table);
  const int refCol = Index > 0 ? Index - 1 : 0;

  TUPtr<TUCol> col = cols > 0 ? CloneUObject(Table->Cols[refCol]) : TUCol::CreateDefault();
  col->ID = NextID();
  std::vector<TUPtr<TUCell>> cells;
  for (int r = 0; r < rows; ++r) {
    cells.push_back(TUCell::CreateDefault());
    cells.back()->ID = NextID();
  }
  if (cols > 0) {
    TUCell* refFirst = Effective(matrix, Table, 0, refCol);
    TUCell* refLast = Effective(matrix, Table, rows - 1, refCol);
    for (int r = 0; r < rows; ++r) {
      TUCell* cell = cells[r].get();
      TUCell* ref = Effective(matrix, Table, r, refCol);
      if (ref) {
        cell->VCellAlign = ref->VCellAlign;
        cell->Transparent = ref->Transparent;
        cell->BgColor = ref->BgColor;
      }
      // Horizontal borders: the outer ones from the reference column's outer cells, every inner one its first
      // cell's bottom border.
      if (refFirst) CopyBorder(cell, cuSide_Top, refFirst, r == 0 ? cuSide_Top : cuSide_Bottom);
      if (r == rows - 1) {
        if (refLast) CopyBorder(cell, cuSide_Bottom, refLast, cuSide_Bottom);
      } else if (refFirst) {
        CopyBorder(cell, cuSide_Bottom, refFirst, cuSide_Bottom);
      }
      // Vertical borders continue the edges the column is put between.
      if (Index == 0) {
        if (ref) {
          CopyBorder(cell, cuSide_Left, ref, cuSide_Left);
          CopyBorder(cell, cuSide_Right, ref, cuSide_Left);
        }
      } else if (Index == cols) {
        if (ref) {
          CopyBorder(cell, cuSide_Left, ref, cuSide_Right);
          CopyBorder(cell, cuSide_Right, ref, cuSide_Right);
        }
      } else {
        if (TUCell* left = Effective(matrix, Table, r, Index - 1)) CopyBorder(cell, cuSide_Left, left, cuSide_Right);
        if (TUCell* right = Effective(matrix, Table, r, Index)) CopyBorder(cell, cuSide_Right, right, cuSide_Left);
      }
    }
  }
  TUCol* result = Table->AddTo(Table->Cols, std::move(col), Index);
  for (int r = 0; r < rows; ++r) {
    TURow* row = Table->Rows[r];
    row->AddTo(row->Cells, std::move(cells[r]), std::min(Index, row->Cells.Count()));
  }
  if (Index > 0 && Index < cols) {
    std::set<TUCell*> grown;
    for (int r = 0; r < rows; ++r) {
      TUCell* cover = matrix[r][Index];
      if (cover && cover == Effective(matrix, Table, r, Index - 1) && grown.insert(cover).second) ++cover->ColSpan;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Deleting rows and columns

void TUEdit::DeleteTableRows(TURow* FirstRow, TURow* LastRow) {
  auto* table = FirstRow ? dynamic_cast<TUTable*>(FirstRow->Parent) : nullptr;
  if (!table || !LastRow || LastRow->Parent != table) return;
  const int first = table->Rows.IndexOf(FirstRow);
  const int last = table->Rows.IndexOf(LastRow);
  if (first < 0 || last < 0 || first > last) return;
  const int rows = RowCount(table);
  const int cols = ColCount(table);
  const int count = last - first + 1;
  const TUCellMatrix matrix = CreateCellMatrix(table);

  std::set<TUCell*> done;
  std::vector<std::pair<TUCell*, TUCell*>> moves;  // a cell and the hidden cell of the first row after the gap
  for (int c = 0; c < cols; ++c)
    for (int r = first; r <= last; ++r) {
      if (TUCell* cover = matrix[r][c]) {
        TCellPlace place;
        if (done.count(cover) || !Locate(cover, place) || place.Row >= first) continue;
        done.insert(cover);
        // A span from above: shrink by the rows deleted, or end just above them.
        if (SpanEnd(place.Row, cover->RowSpan, rows) > last)
          cover->RowSpan -= count;
        else
          cover->RowSpan = first - place.Row;
        continue;
      }
      TUCell* cell = CellAt(table, r, c);
      if (!cell || !done.insert(cell).second) continue;
      // A cell reaching below the gap moves down into the first row after it.
      if (SpanEnd(r, cell->RowSpan, rows) > last)
        if (TUCell* hidden = CellAt(table, last + 1, c)) {
          moves.emplace_back(cell, hidden);
          cell->RowSpan -= last - r + 1;
        }
    }
  for (auto [cell, hidden] : moves) MoveCellOnto(cell, hidden);

  std::vector<TURow*> doomed(table->Rows.Items().begin() + first, table->Rows.Items().begin() + last + 1);
  for (TURow* row : doomed) FreeUObject(row);
  if (table->Rows.empty()) {
    RemoveEmptyTable(table);
    return;
  }
  // The edge that closes the gap takes the bottom border of the cells above it.
  if (first > 0 && first < RowCount(table)) {
    const TUCellMatrix after = CreateCellMatrix(table);
    for (int c = 0; c < ColCount(table); ++c) {
      if (after[first][c]) continue;
      TUCell* cell = CellAt(table, first, c);
      TUCell* above = Effective(after, table, first - 1, c);
      if (cell && above)
        SetCellBorder(after, cuSide_Top, cell, above->BorderStyle[cuSide_Bottom], above->BorderWidth[cuSide_Bottom],
                      above->BorderColor[cuSide_Bottom]);
    }
  }
}

void TUEdit::DeleteTableCols(TUCol* FirstCol, TUCol* LastCol) {
  auto* table = FirstCol ? dynamic_cast<TUTable*>(FirstCol->Parent) : nullptr;
  if (!table || !LastCol || LastCol->Parent != table) return;
  const int first = table->Cols.IndexOf(FirstCol);
  const int last = table->Cols.IndexOf(LastCol);
  if (first < 0 || last < 0 || first > last) return;
  const int rows = RowCount(table);
  const int cols = ColCount(table);
  const int count = last - first + 1;
  const TUCellMatrix matrix = CreateCellMatrix(table);

  std::set<TUCell*> done;
  std::vector<std::pair<TUCell*, TUCell*>> moves;  // a cell and the hidden cell of the first column after the gap
  for (int r = 0; r < rows; ++r)
    for (int c = first; c <= last; ++c) {
      if (TUCell* cover = matrix[r][c]) {
        TCellPlace place;
        if (done.count(cover) || !Locate(cover, place) || place.Col >= first) continue;
        done.insert(cover);
        if (SpanEnd(place.Col, cover->ColSpan, cols) > last)
          cover->ColSpan -= count;
        else
          cover->ColSpan = first - place.Col;
        continue;
      }
      TUCell* cell = CellAt(table, r, c);
      if (!cell || !done.insert(cell).second) continue;
      if (SpanEnd(c, cell->ColSpan, cols) > last)
        if (TUCell* hidden = CellAt(table, r, last + 1)) {
          moves.emplace_back(cell, hidden);
          cell->ColSpan -= last - c + 1;
        }
    }

  // The slots of the deleted columns, taken before anything moves; a moving cell keeps living in its row.
  std::vector<TUCell*> doomedCells;
  for (int r = 0; r < rows; ++r)
    for (int c = first; c <= last; ++c)
      if (TUCell* cell = CellAt(table, r, c)) doomedCells.push_back(cell);
  for (auto [cell, hidden] : moves) {
    doomedCells.erase(std::remove(doomedCells.begin(), doomedCells.end(), cell), doomedCells.end());
    MoveCellOnto(cell, hidden);
  }
  for (TUCell* cell : doomedCells) FreeUObject(cell);
  std::vector<TUCol*> doomed(table->Cols.Items().begin() + first, table->Cols.Items().begin() + last + 1);
  for (TUCol* col : doomed) FreeUObject(col);
  if (table->Cols.empty()) {
    RemoveEmptyTable(table);
    return;
  }
  if (first > 0 && first < ColCount(table)) {
    const TUCellMatrix after = CreateCellMatrix(table);
    for (int r = 0; r < RowCount(table); ++r) {
      if (IsCovered(after, r, first)) continue;
      TUCell* cell = CellAt(table, r, first);
      TUCell* left = Effective(after, table, r, first - 1);
      if (cell && left)
        SetCellBorder(after, cuSide_Left, cell, left->BorderStyle[cuSide_Right], left->BorderWidth[cuSide_Right],
                      left->BorderColor[cuSide_Right]);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Merging and splitting

namespace {

// The rectangle of a cell selection by positions, spans included and stopped at the table's edge.
struct TCellRect {
  TUTable* Table = nullptr;
  int Top = 0, Left = 0, Bottom = -1, Right = -1;
};

bool SelectionRect(TUCell* UpperLeft, TUCell* LowerRight, TCellRect& Rect) {
  TCellPlace first, last;
  if (!Locate(UpperLeft, first) || !Locate(LowerRight, last) || first.Table != last.Table) return false;
  Rect.Table = first.Table;
  Rect.Top = first.Row;
  Rect.Left = first.Col;
  Rect.Bottom = SpanEnd(last.Row, LowerRight->RowSpan, RowCount(Rect.Table));
  Rect.Right = SpanEnd(last.Col, LowerRight->ColSpan, ColCount(Rect.Table));
  return Rect.Bottom >= Rect.Top && Rect.Right >= Rect.Left && Rect.Right < ColCount(Rect.Table);
}

}  // namespace

void TUEdit::UniteTableCells(TUCell* UpperLeft, TUCell* LowerRight) {
  TCellRect rect;
  if (!SelectionRect(UpperLeft, LowerRight, rect)) return;
  TUTable* table = rect.Table;
  const int rows = RowCount(table);
  const int cols = ColCount(table);
  const TUCellMatrix matrix = CreateCellMatrix(table);

  // A rectangle whose edge a span crosses (a cell from outside reaching in, or one inside reaching out) is refused:
  // merging it would empty cells the caller did not name or leave two cells covering one position.
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (int c = rect.Left; c <= rect.Right; ++c) {
      TUCell* cell = Effective(matrix, table, r, c);
      TCellPlace place;
      if (!cell || !Locate(cell, place)) continue;
      if (place.Row < rect.Top || place.Col < rect.Left || SpanEnd(place.Row, cell->RowSpan, rows) > rect.Bottom ||
          SpanEnd(place.Col, cell->ColSpan, cols) > rect.Right)
        return;
    }

  TUCell* merged = CellAt(table, rect.Top, rect.Left);
  if (!merged) return;
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (int c = rect.Left; c <= rect.Right; ++c) {
      TUCell* cell = CellAt(table, r, c);
      if (!cell || cell == merged) continue;
      ClearCell(cell);
      cell->ColSpan = 1;
      cell->RowSpan = 1;
    }
  merged->ColSpan = rect.Right - rect.Left + 1;
  merged->RowSpan = rect.Bottom - rect.Top + 1;
}

namespace {

// Splits column (Vertical false) or row (Vertical true) Index of Table into pieces of the given lengths out of
// Whole: new columns (rows) are inserted after it, sized by their part, and every cell covering it grows by the
// new count.
void SplitGridLine(TUTable* Table, int Index, const std::vector<double>& Lengths, double Whole, bool Vertical,
                   TUDocument* Doc) {
  const int added = static_cast<int>(Lengths.size()) - 1;
  if (added <= 0) return;
  const TUCellMatrix matrix = TUEdit::CreateCellMatrix(Table);
  const int rows = RowCount(Table);
  const int cols = ColCount(Table);
  std::set<TUCell*> grown;
  if (!Vertical) {
    TUCol* col = Table->Cols[Index];
    std::vector<TUPtr<TUCol>> newCols;
    for (int j = 1; j <= added; ++j) {
      newCols.push_back(CloneUObject(col));
      newCols.back()->ID = NextIDOf(Doc);
      newCols.back()->Width = PartOfSize(col->Width, Lengths[j], Whole);
    }
    std::vector<std::vector<TUPtr<TUCell>>> newCells(static_cast<std::size_t>(rows));
    for (auto& rowCells : newCells)
      for (int j = 0; j < added; ++j) {
        rowCells.push_back(TUCell::CreateDefault());
        rowCells.back()->ID = NextIDOf(Doc);
      }
    col->Width = PartOfSize(col->Width, Lengths[0], Whole);
    for (int j = 0; j < added; ++j) Table->AddTo(Table->Cols, std::move(newCols[j]), Index + 1 + j);
    for (int r = 0; r < rows; ++r) {
      TURow* row = Table->Rows[r];
      for (int j = 0; j < added; ++j)
        row->AddTo(row->Cells, std::move(newCells[r][j]), std::min(Index + 1 + j, row->Cells.Count()));
      TUCell* cover = Effective(matrix, Table, r, Index);
      if (cover && grown.insert(cover).second) cover->ColSpan = std::max(cover->ColSpan, 1) + added;
    }
  } else {
    TURow* row = Table->Rows[Index];
    std::vector<TUPtr<TURow>> newRows;
    for (int j = 1; j <= added; ++j) {
      TUPtr<TURow> fresh = TURow::CreateDefault();
      fresh->ID = NextIDOf(Doc);
      fresh->MinHeight = row->MinHeight * Lengths[j] / Whole;
      for (int c = 0; c < cols; ++c) {
        TUPtr<TUCell> cell = TUCell::CreateDefault();
        cell->ID = NextIDOf(Doc);
        fresh->AddTo(fresh->Cells, std::move(cell));
      }
      newRows.push_back(std::move(fresh));
    }
    row->MinHeight = row->MinHeight * Lengths[0] / Whole;
    for (int j = 0; j < added; ++j) Table->AddTo(Table->Rows, std::move(newRows[j]), Index + 1 + j);
    for (int c = 0; c < cols; ++c) {
      TUCell* cover = Effective(matrix, Table, Index, c);
      if (cover && grown.insert(cover).second) cover->RowSpan = std::max(cover->RowSpan, 1) + added;
    }
  }
}

// Divides the span of Cell along one direction into Count equal pieces and adds the grid lines this needs. Returns
// the piece edges as offsets in grid lines from the cell's first column (row), from 0 to its span. Count -1 gives
// one piece per grid line when Singles, else the whole span as one piece.
std::vector<int> DivideSpan(TUCell* Cell, int Count, bool Singles, bool Vertical, TUDocument* Doc) {
  TCellPlace place;
  Locate(Cell, place);
  TUTable* table = place.Table;
  const int start = Vertical ? place.Row : place.Col;
  const int end =
      Vertical ? SpanEnd(start, Cell->RowSpan, RowCount(table)) : SpanEnd(start, Cell->ColSpan, ColCount(table));
  const int units = end - start + 1;
  std::vector<int> edges;
  if (Count == -1) {
    if (Singles) {
      for (int i = 0; i <= units; ++i) edges.push_back(i);
    } else {
      edges = {0, units};
    }
    return edges;
  }
  // Columns of absolute width divide by their widths; otherwise every column (row) counts as one unit.
  bool byWidth = !Vertical;
  for (int i = 0; i < units && byWidth; ++i) {
    const TUSize w = table->Cols[start + i]->Width;
    byWidth = w.SizeType == cuSize_Abs && w.Value > 0;
  }
  std::vector<double> prefix{0};
  for (int i = 0; i < units; ++i) prefix.push_back(prefix.back() + (byWidth ? table->Cols[start + i]->Width.Value : 1));
  const double total = prefix.back();
  const double eps = total * 1e-9;

  // The grid lines: the existing ones tagged 0, the new piece edges tagged 1. A piece edge that falls on an
  // existing line (within rounding) uses it.
  TSortedFloatList lines;
  for (double v : prefix) lines.Add(v, 0);
  std::vector<double> pieceEdges{0};
  for (int k = 1; k < Count; ++k) {
    double v = total * k / Count;
    int index = 0;
    lines.IndexOf(v, index);
    if (index < lines.Count() && std::fabs(lines.GetItem(index) - v) <= eps)
      v = lines.GetItem(index);
    else if (index > 0 && std::fabs(lines.GetItem(index - 1) - v) <= eps)
      v = lines.GetItem(index - 1);
    else
      lines.Add(v, 1);
    pieceEdges.push_back(v);
  }
  pieceEdges.push_back(total);

  // Each existing unit with new lines inside is split, the last first so that earlier positions stay valid.
  for (int i = units - 1; i >= 0; --i) {
    std::vector<double> lengths;
    double from = prefix[i];
    for (int k = 0; k < lines.Count(); ++k) {
      const double v = lines.GetItem(k);
      if (lines.GetTag(k) == 1 && v > prefix[i] && v < prefix[i + 1]) {
        lengths.push_back(v - from);
        from = v;
      }
    }
    if (lengths.empty()) continue;
    lengths.push_back(prefix[i + 1] - from);
    SplitGridLine(table, start + i, lengths, prefix[i + 1] - prefix[i], Vertical, Doc);
  }
  for (double v : pieceEdges) {
    int index = 0;
    lines.IndexOf(v, index);
    edges.push_back(index);
  }
  return edges;
}

void SplitCell(TUCell* Cell, int Cols, int Rows, TUDocument* Doc) {
  // Both counts -1 split into single cells; one count -1 beside a given one keeps that direction's span whole.
  const bool single = Cols == -1 && Rows == -1;
  const std::vector<int> colEdges = DivideSpan(Cell, Cols, single, false, Doc);
  const std::vector<int> rowEdges = DivideSpan(Cell, Rows, single, true, Doc);
  TCellPlace place;
  Locate(Cell, place);
  TUTable* table = place.Table;
  const TUCellMatrix matrix = TUEdit::CreateCellMatrix(table);
  const int lastRow = SpanEnd(place.Row, Cell->RowSpan, RowCount(table));
  const int lastCol = SpanEnd(place.Col, Cell->ColSpan, ColCount(table));
  // Every hidden cell of the span takes the cell's look and becomes a single cell.
  for (int r = place.Row; r <= lastRow; ++r)
    for (int c = place.Col; c <= lastCol; ++c) {
      if (matrix[r][c] != Cell) continue;
      TUCell* hidden = CellAt(table, r, c);
      if (!hidden) continue;
      CopyCellLook(hidden, Cell);
      hidden->ColSpan = 1;
      hidden->RowSpan = 1;
    }
  // Then the first cell of each piece covers the piece; the cell itself, with the content, keeps the first.
  for (std::size_t i = 0; i + 1 < rowEdges.size(); ++i)
    for (std::size_t j = 0; j + 1 < colEdges.size(); ++j) {
      const int r = place.Row + rowEdges[i];
      const int c = place.Col + colEdges[j];
      TUCell* head = (i == 0 && j == 0) ? Cell : CellAt(table, r, c);
      if (!head || (head != Cell && matrix[r][c] != Cell)) continue;
      head->RowSpan = rowEdges[i + 1] - rowEdges[i];
      head->ColSpan = colEdges[j + 1] - colEdges[j];
    }
}

}  // namespace

void TUEdit::BreakTableCells(TUCell* UpperLeft, TUCell* LowerRight, int Cols, int Rows) {
  if ((Cols != -1 && Cols < 1) || (Rows != -1 && Rows < 1)) return;
  TCellRect rect;
  if (!SelectionRect(UpperLeft, LowerRight, rect)) return;
  const TUCellMatrix matrix = CreateCellMatrix(rect.Table);
  std::vector<TUCell*> cells;
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (int c = rect.Left; c <= rect.Right; ++c)
      if (!matrix[r][c])
        if (TUCell* cell = CellAt(rect.Table, r, c)) cells.push_back(cell);
  TUDocument* doc = GetUDocument(rect.Table);
  for (TUCell* cell : cells) SplitCell(cell, Cols, Rows, doc);
}

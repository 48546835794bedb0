// Helpers the editing units share: a fragment's paragraph, an object's position, cell rectangles, and joining a run
// into the one before it without freeing it (so a long paragraph's joins are freed in one pass).
#pragma once

#include <algorithm>

#include "Kelm_SDK_Edit.h"

namespace kelm_edit {

inline TUParagraph* ParagraphOf(const TUFragment* Fragment) {
  return Fragment ? dynamic_cast<TUParagraph*>(Fragment->Parent) : nullptr;
}

// The position of an object in its owner's list; -1 when it is in none.
inline int IndexInParent(const TUObject* Obj) { return Obj && Obj->ParentList ? Obj->ParentList->IndexOf(Obj) : -1; }

// The last position a span from Start covers, within Count.
inline int SpanEnd(int Start, int Span, int Count) { return std::min(Start + std::max(Span, 1), Count) - 1; }

// A rectangle of cells: rows Row1..Row2 and columns Col1..Col2 of Table; no Table when it is empty.
struct TCellRect {
  TUTable* Table = nullptr;
  int Row1 = 0, Col1 = 0, Row2 = -1, Col2 = -1;
};

// The rectangle from UpperLeft's position through LowerRight's position (a cell's row and column are its row's
// position in the table and its own in the row), widened by LowerRight's row and column spans when WithSpans; empty
// when the cells are not of one table.
inline TCellRect CellRect(const TUCell* UpperLeft, const TUCell* LowerRight, bool WithSpans) {
  TCellRect rect;
  auto* row1 = UpperLeft ? dynamic_cast<TURow*>(UpperLeft->Parent) : nullptr;
  auto* row2 = LowerRight ? dynamic_cast<TURow*>(LowerRight->Parent) : nullptr;
  auto* table = row1 ? dynamic_cast<TUTable*>(row1->Parent) : nullptr;
  if (!table || !row2 || row2->Parent != table) return rect;
  rect.Table = table;
  rect.Row1 = table->Rows.IndexOf(row1);
  rect.Col1 = row1->Cells.IndexOf(UpperLeft);
  rect.Row2 = table->Rows.IndexOf(row2);
  rect.Col2 = row2->Cells.IndexOf(LowerRight);
  if (WithSpans) {
    rect.Row2 = SpanEnd(rect.Row2, LowerRight->RowSpan, table->Rows.Count());
    rect.Col2 = SpanEnd(rect.Col2, LowerRight->ColSpan, table->Cols.Count());
  }
  return rect;
}

// The text of Second joined to First's end as TUEdit::UniteUCharsIfSimilar joins it, with its field flags and the
// caret, but Second is left in place for the caller to free. The characters moved, or -1 when the runs may not be
// joined.
int TakeInUChars(TUChars* First, TUChars* Second, TUCursorPos* CursorPos);

}  // namespace kelm_edit

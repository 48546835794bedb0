// Positions, walks, comparisons and object lookups of the editing layer.
#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_Edit_Internal.h"

using kelm_edit::IndexInParent;
using kelm_edit::ParagraphOf;

namespace {

// The nearest paragraph of the area after (Step 1) or before (Step -1) Paragraph that holds fragments.
TUParagraph* NearestFilledParagraph(const TUParagraph* Paragraph, int Step) {
  TUListBase* area = Paragraph->ParentList;
  if (!area) return nullptr;
  const int count = area->Count();
  // One loop serves both directions, so both bounds are tested on each turn. Starting a Step away
  // keeps Paragraph itself out of the answer.
  for (int i = area->IndexOf(Paragraph) + Step; i >= 0 && i < count; i += Step) {
    auto* p = dynamic_cast<TUParagraph*>(area->ObjectAt(i));
    // Entries that are not paragraphs, or that are empty, are passed over, so callers may take
    // First() or Last() of the result unchecked.
    if (p && !p->Fragments.empty()) return p;
  }
  return nullptr;
}

// Climbs cell, row, table and gives nil at the first missing link. Nil input is allowed because
// the climb in UCursorPosBelongsToTable passes it when it runs out of cells.
TUTable* TableOfCell(const TUCell* Cell) {
  TUObject* row = Cell ? Cell->Parent : nullptr;
  return row ? dynamic_cast<TUTable*>(row->Parent) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Positions

std::unique_ptr<TUCursorPos> TUEdit::CreateTUCursorPos(TUDocument* Document, TUFragment* Fragment, int Index,
                                                       TUCursorPosKind Kind) {
  auto pos = std::make_unique<TUCursorPos>();
  pos->UDocument = Document;
  pos->Fragment = Fragment;
  pos->Index = Index;
  pos->Kind = Kind;
  return pos;
}

std::unique_ptr<TUCursorPos> TUEdit::CloneTUCursorPos(const TUCursorPos* Pos) {
  // The copy points at the same document and fragment as Pos, since a position owns neither.
  return Pos ? std::make_unique<TUCursorPos>(*Pos) : std::make_unique<TUCursorPos>();
}

bool TUEdit::EqualTUCursorPos(const TUCursorPos* A, const TUCursorPos* B) {
  // Two nils are equal, a nil and a position are not; past this line B can be dereferenced.
  if (!A || !B) return A == B;
  return EqualTUCursorPos(A, B->Fragment, B->Index, B->Kind);
}

bool TUEdit::EqualTUCursorPos(const TUCursorPos* A, const TUFragment* Fragment, int Index, TUCursorPosKind Kind) {
  return A && A->Kind == Kind && A->Fragment == Fragment && A->Index == Index;
}

bool TUEdit::Follow(const TUFragment* A, int IndexA, const TUFragment* B, int IndexB) {
  if (!A || !B) return false;
  // Equal places count as following: index 3 against 3 is true, 2 against 3 is false.
  if (A == B) return IndexA >= IndexB;
  TUParagraph* pa = ParagraphOf(A);
  TUParagraph* pb = ParagraphOf(B);
  if (!pa || !pb) return false;
  // The fragments differ here, so their order alone decides and both character indexes are
  // ignored.
  if (pa == pb) return pa->Fragments.IndexOf(A) >= pa->Fragments.IndexOf(B);
  return IndexInParent(pa) >= IndexInParent(pb);
}

bool TUEdit::UCursorPosBelongsToRange(const TUCursorPos* Pos, const TUFragment* StartFragment,
                                      const TUFragment* EndFragment, int StartIndex, int EndIndex) {
  if (!Pos || Pos->Kind == cuCursorPos_None || !StartFragment || !EndFragment) return false;
  TUParagraph* pos = ParagraphOf(Pos->Fragment);
  TUParagraph* start = ParagraphOf(StartFragment);
  // Without the ParentList test, two paragraphs that are in no list would pass as sharing an area.
  // The end's area is not compared, so callers must pass a range that lies in one area.
  if (!pos || !start || !pos->ParentList || pos->ParentList != start->ParentList) return false;
  // Both ends are included: for a range from 2 to 5 in one run, indexes 2 and 5 belong and 6 does
  // not.
  return Follow(Pos->Fragment, Pos->Index, StartFragment, StartIndex) &&
         Follow(EndFragment, EndIndex, Pos->Fragment, Pos->Index);
}

bool TUEdit::UCursorPosBelongsToTable(const TUCursorPos* Pos, const TUTable* Table) {
  if (!Pos || Pos->Kind == cuCursorPos_None || !Table) return false;
  TUParagraph* paragraph = ParagraphOf(Pos->Fragment);
  auto* cell = paragraph ? dynamic_cast<TUCell*>(paragraph->Parent) : nullptr;
  if (!cell) return false;
  TUTable* table = TableOfCell(cell);
  // Each turn moves one table outward, until Table is met or no enclosing cell is left. In the
  // second case table is nil, which cannot equal Table because nil was refused above.
  while (table && table != Table) {
    // The table stands in a paragraph or a TUAbsolute; either one's owner is the cell to go on with.
    TUObject* holder = table->Parent;
    cell = holder ? dynamic_cast<TUCell*>(holder->Parent) : nullptr;
    table = TableOfCell(cell);
  }
  return table == Table;
}

// ---------------------------------------------------------------------------------------------------------------
// Walks

TUFragment* TUEdit::GetNextFragment(const TUFragment* Fragment) {
  TUParagraph* paragraph = ParagraphOf(Fragment);
  if (!paragraph) return nullptr;
  const int index = paragraph->Fragments.IndexOf(Fragment);
  // A negative index, for a fragment the list does not hold, skips the neighbour lookup and goes
  // on to the next filled paragraph.
  if (index >= 0 && index + 1 < paragraph->Fragments.Count()) return paragraph->Fragments[index + 1];
  TUParagraph* next = NearestFilledParagraph(paragraph, 1);
  return next ? next->Fragments.First() : nullptr;
}

TUFragment* TUEdit::GetPrevFragment(const TUFragment* Fragment) {
  TUParagraph* paragraph = ParagraphOf(Fragment);
  if (!paragraph) return nullptr;
  const int index = paragraph->Fragments.IndexOf(Fragment);
  // Index 0 has no left neighbour, so it takes the same way as a negative index, to the last
  // fragment of an earlier paragraph.
  if (index > 0) return paragraph->Fragments[index - 1];
  TUParagraph* prev = NearestFilledParagraph(paragraph, -1);
  return prev ? prev->Fragments.Last() : nullptr;
}

bool TUEdit::IsEop(const TUFragment* Fragment) {
  // The cast gives nil for a nil fragment and for a block, so both answer False.
  auto* chars = dynamic_cast<const TUChars*>(Fragment);
  return chars && chars->Text == "\r";
}

TUPtr<TUChars> TUEdit::CreateDefaultEOP(const std::string& ID, double Size, const std::string& FontName) {
  TUPtr<TUChars> eop = TUChars::CreateDefault();
  eop->ID = ID;
  eop->Font = FontName;
  eop->Size = Size;
  eop->Text = "\r";
  return eop;
}

int TUEdit::UObjectLastIndex(const TUFragment* Fragment) {
  auto* chars = dynamic_cast<const TUChars*>(Fragment);
  // The cast to int comes before the subtraction because size() is unsigned. An empty run gives
  // -1, an end run 0 and "abc" 2.
  return chars ? static_cast<int>(chars->Text.size()) - 1 : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Objects

TUDocument* TUEdit::GetUDocument(const TUObject* Obj) {
  // The walk starts at Obj itself, unlike IsChildOf, which starts at the parent.
  for (const TUObject* o = Obj; o; o = o->Parent)
    if (auto* doc = dynamic_cast<const TUDocument*>(o)) return const_cast<TUDocument*>(doc);
  return nullptr;
}

bool TUEdit::IsChildOf(const TUObject* Obj, const TUObject* Ancestor) {
  if (!Obj || !Ancestor) return false;
  for (const TUObject* o = Obj->Parent; o; o = o->Parent)
    if (o == Ancestor) return true;
  return false;
}

bool TUEdit::IsChildOf(const TUObject* Obj, const std::string& ID, TUObject*& Found) {
  // Cleared before any exit, so a caller never keeps an earlier result after False.
  Found = nullptr;
  // An empty ID is refused because it would otherwise match the first ancestor that has no ID.
  if (!Obj || !Obj->Parent || ID.empty()) return false;
  for (TUObject* o = Obj->Parent; o; o = o->Parent)
    if (o->ID == ID) {
      Found = o;
      return true;
    }
  return false;
}

TUObject* TUEdit::FindUObject(TUDocument* Root, TUObjectClass AClass, const std::string& ID) {
  if (!Root || !AClass || ID.empty()) return nullptr;
  // When several objects share the ID, the first one of the fitting class wins; one of another
  // class does not stop the search.
  for (TUObject* obj : Root->Children())
    if (obj->ID == ID && AClass->IsInstance(obj)) return obj;
  return nullptr;
}

namespace {

// Declared ahead because the three helpers call one another in a circle: holder, cell, table
// content, then the table's holder. Each round climbs one table level, and the climb ends at a
// table with a ConRef or at a holder whose owner is no cell.
bool CellInConRef(const TUCell* Cell);

// The answer for an object that a paragraph or a TUAbsolute holds, or for those holders themselves: inside a
// content reference when their owner is a cell that is.
bool HolderInConRef(const TUObject* Holder) {
  if (!Holder) return false;
  auto* cell = dynamic_cast<const TUCell*>(Holder->Parent);
  return cell && CellInConRef(cell);
}

// A table's rows, columns and cells belong to a content reference when the table has one or lies in one.
bool TableContentInConRef(const TUTable* Table) {
  // For a cell of a plain table nested in a cell of a table with a ConRef, the first test fails,
  // the nested table's holder leads to the outer cell, and the outer table's ConRef gives True.
  return Table && (!Table->ConRef.empty() || HolderInConRef(Table->Parent));
}

bool CellInConRef(const TUCell* Cell) { return TableContentInConRef(TableOfCell(Cell)); }

}  // namespace

bool TUEdit::IsConRefChild(const TUObject* Obj) {
  if (!Obj) return false;
  if (dynamic_cast<const TUDocument*>(Obj) || dynamic_cast<const TUSegment*>(Obj)) return false;
  if (dynamic_cast<const TUFile*>(Obj)) {
    // The file's block, then the block's holder (a paragraph or a TUAbsolute), then that holder's owner.
    const TUObject* block = Obj->Parent;
    const TUObject* holder = block ? block->Parent : nullptr;
    // A missing link anywhere on this path becomes nil, which the first test of the function
    // answers with False.
    return IsConRefChild(holder ? holder->Parent : nullptr);
  }
  if (dynamic_cast<const TUChars*>(Obj)) return HolderInConRef(Obj->Parent);
  // Only the holder is asked, so a ConRef carried by the block itself does not count for it.
  if (dynamic_cast<const TUBlock*>(Obj)) {
    if (auto* abs = dynamic_cast<const TUAbsolute*>(Obj->Parent)) return HolderInConRef(abs);
    return HolderInConRef(Obj->Parent);
  }
  // These objects are holders themselves, so Obj is passed and not its parent.
  if (dynamic_cast<const TUParagraph*>(Obj) || dynamic_cast<const TUAbsolute*>(Obj)) return HolderInConRef(Obj);
  if (auto* cell = dynamic_cast<const TUCell*>(Obj)) return CellInConRef(cell);
  // Rows and columns ask their table directly, so here the table's own ConRef does count.
  if (dynamic_cast<const TURow*>(Obj) || dynamic_cast<const TUCol*>(Obj))
    return TableContentInConRef(dynamic_cast<const TUTable*>(Obj->Parent));
  return false;
}

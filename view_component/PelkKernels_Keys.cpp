// The engine's editing keys: typing, Delete, Backspace and Enter at the caret or over a selection (a block deleted
// by key is confirmed first), blanks, the blank paragraph, a new row below the caret's and moves between cells.
#include <algorithm>
#include <vector>

#include "DialogUtils.h"
#include "PelkDialogs.h"
#include "PelkKernels.h"
#include "PelkKernels_CommonUtils.h"
#include "Plix_SDK_Utils.h"

namespace {

TUParagraph* ParaOf(const TUFragment* F) { return F ? dynamic_cast<TUParagraph*>(F->Parent) : nullptr; }

// (F, I) stands inside a field but not at the field's start edge.
bool OffFieldStart(TUFragment* F, int I) {
  if (!F || F->Source.empty()) return false;
  TUFragment* start = F;
  int index = I;
  TUEdit::SetPositionToFieldEdge(start, index, true);
  return start != F || index != I;
}

// The attributes of a run for new text: a copy of Sample's without the field data.
TUPtr<TUChars> RunLike(const TUChars& Sample, const std::string& ID, const std::string& Text) {
  TUPtr<TUChars> run(static_cast<TUChars*>(Sample.Clone().release()));
  run->ID = ID;
  run->Text = Text;
  run->Source.clear();
  run->SourceType.clear();
  run->SourceFlags = 0;
  run->Category.clear();
  return run;
}

TUCell* CellOfPosition(const TUCursorPos* Pos) {
  const TUParagraph* p = Pos ? ParaOf(Pos->Fragment) : nullptr;
  return p ? dynamic_cast<TUCell*>(p->Parent) : nullptr;
}

TUTable* TableOfCell(const TUCell* Cell) {
  return Cell && Cell->Parent ? dynamic_cast<TUTable*>(Cell->Parent->Parent) : nullptr;
}

// The object lies in a table that shows another document's content (at any depth).
bool InContentReference(const TUObject* Obj) {
  for (; Obj; Obj = Obj->Parent)
    if (const auto* t = dynamic_cast<const TUTable*>(Obj); t && !t->ConRef.empty()) return true;
  return false;
}

}  // namespace

bool TPelkKernel::BlockDeleteConfirmed(TUFragment* Block) {
  if (!DeleteConfirmed(Block->ClassName())) return false;
  DoNeedToBackup(this, GetActionType("Delete", dynamic_cast<TUBlock*>(Block)));
  return true;
}

bool TPelkKernel::Locked() {
  if (!UDocument || ReadOnly) return true;
  if (!HasCaret() && !HasSelection()) return false;
  bool fieldOnly = false;
  return GetReadOnlyContext(fieldOnly) && !fieldOnly;
}

void TPelkKernel::KeyPress(char& Key) {
  if (!UDocument || !HasView()) return;
  if (!ReadOnly) {
    bool fieldOnly = false;
    bool allowed = true;
    if (GetReadOnlyContext(fieldOnly))
      // A field takes typing only in front of it, at its start edge.
      allowed = fieldOnly && HasCaret() && !HasSelection() && !OffFieldStart(UCursorPos->Fragment, UCursorPos->Index);
    if (allowed && !BlockKeys && !KeyHandledByDebug && static_cast<unsigned char>(Key) >= 32) {
      KeyAlphaNum(Key);
      BringCursorToClient();
      SetToolbarAtContext();
    }
  }
  Key = 0;
}

void TPelkKernel::KeyAlphaNum(char Ch) {
  if (!HasCaret() && !HasSelection()) return;
  // Typing over a selected block would leave no caret to type at.
  if (HasSelection() && USelection->Kind == cuSelection_Block) return;
  TUModification m = EditModification(true);
  if (HasSelection() && USelection->Kind == cuSelection_Cells) m.Options |= ModificationOption(pkClearCell);
  try {
    PrepareToPaste();
    if (!HasCaret()) return;
    const TPelkToolbarState& t = Toolbar;
    UEdit->InsertSymbol(UCursorPos.get(), Ch, t.FontStyle, t.VAlign, t.Link,
                        t.FontName.empty() ? DefaultFontName : t.FontName, t.FontSize > 0 ? t.FontSize : DefaultFontSize,
                        t.FontColor, t.Bold, t.Italic, t.Underline);
  } catch (...) {
    AbandonEdit();
    throw;
  }
  FinishEdit(m);
}

void TPelkKernel::KeyDelete() {
  if (!HasCaret() || EndOfAreaPartsList(UCursorPos.get())) return;
  TUFragment* f = UCursorPos->Fragment;
  if (!f->Source.empty()) {
    SelectField(f, false);
    EditClear();
    return;
  }
  if (!dynamic_cast<TUChars*>(f) && !BlockDeleteConfirmed(f)) return;
  TUModification m = CreateTUModification(pkModification_Delete, f, 0, false, false,
                                          TUEdit::IsEop(f) ? ModificationOption(pkRebuildRelBlocks) : 0);
  SetStartPosition(m, UCursorPos.get(), nullptr);
  try {
    UEdit->DeleteSymbol(UCursorPos.get(), true);
  } catch (...) {
    AbandonEdit();
    throw;
  }
  FinishEdit(m);
}

void TPelkKernel::KeyBackspace() {
  if (!HasCaret() || StartOfAreaPartsList(UCursorPos.get())) return;
  TUFragment* f = UCursorPos->Fragment;
  // Inside a field the key takes the field whole, as Delete does; a cut-off field would keep a start without end.
  if (OffFieldStart(f, UCursorPos->Index)) {
    SelectField(f, false);
    EditClear();
    return;
  }
  TUFragment* prev = UCursorPos->Index == 0 ? TUEdit::GetPrevFragment(f) : nullptr;
  if (prev && !prev->Source.empty()) {
    SelectField(prev, false);
    EditClear();
    return;
  }
  if (prev && !dynamic_cast<TUChars*>(prev) && !BlockDeleteConfirmed(prev)) return;
  const TUParagraph* p = ParaOf(f);
  const bool paraStart = UCursorPos->Index == 0 && p && !p->Fragments.empty() && p->Fragments.First() == f;
  TUModification m = CreateTUModification(pkModification_Delete, f, 0, false, false,
                                          paraStart ? ModificationOption(pkRebuildRelBlocks) : 0);
  {
    std::unique_ptr<TUCursorPos> left(CursorPosMovement(UCursorPos.get(), cuSide_Left, 0, true, 0, false));
    SetStartPosition(m, left ? left.get() : UCursorPos.get(), nullptr);
  }
  try {
    UEdit->DeleteSymbol(UCursorPos.get(), false);
  } catch (...) {
    AbandonEdit();
    throw;
  }
  FinishEdit(m);
}

void TPelkKernel::KeyEnter() {
  if (!HasCaret() && !HasSelection()) return;
  if (ActiveCell && (ActiveCellMode & 1)) return;
  if (HasSelection() && USelection->Kind == cuSelection_Block) return;
  // Inside a field Enter does nothing, like typing: a split field would keep a start flag without an end.
  if (!HasSelection() && OffFieldStart(UCursorPos->Fragment, UCursorPos->Index)) return;
  TUModification m = EditModification(true);
  try {
    PrepareToPaste();
    if (!HasCaret()) return;
    TUFragment* f = UCursorPos->Fragment;
    TUParagraph* p = ParaOf(f);
    if (!p || !p->ParentList || !p->Parent) return;
    // 1. A run split at the caret: the caret goes to the head of its second half.
    if (auto* chars = dynamic_cast<TUChars*>(f); chars && UCursorPos->Index > 0) {
      TUPtr<TUChars> tail = RunLike(*chars, UDocument->NewID(), chars->Text.substr(UCursorPos->Index));
      chars->Text.erase(UCursorPos->Index);
      f = p->AddTo(p->Fragments, std::move(tail), p->Fragments.IndexOf(chars) + 1);
      UCursorPos->Fragment = f;
      UCursorPos->Index = 0;
    }
    const int at = p->ParentList->IndexOf(p);
    TUPtr<TUParagraph> q = TUParagraph::CreateDefault();
    q->ID = UDocument->NewID();
    TUEdit::CopyParaAttrs(q.get(), p);
    if (p->Fragments.First() == f) {
      // 2. At the paragraph's start: an empty paragraph above, the caret stays in the second one.
      TUPtr<TUChars> eop = TUEdit::CreateDefaultEOP(UDocument->NewID(), Toolbar.FontSize > 0 ? Toolbar.FontSize : DefaultFontSize,
                                                    Toolbar.FontName.empty() ? DefaultFontName : Toolbar.FontName);
      eop->Bold = Toolbar.Bold;
      eop->Italic = Toolbar.Italic;
      eop->Underline = Toolbar.Underline;
      eop->Color = Toolbar.FontColor;
      TUChars* run = q->AddTo(q->Fragments, std::move(eop));
      p->Parent->AddTo(*p->ParentList, q.get(), at);
      static_cast<void>(q.release());
      if (m.Index == -1) m.Fragment = run;
    } else {
      // 3. The paragraph split before the caret's fragment; the first half gets a closing run of its own.
      const int from = p->Fragments.IndexOf(f);
      std::vector<TUPtr<TUFragment>> moved;
      while (p->Fragments.Count() > from) moved.push_back(DetachUObject(p->Fragments.Last()));
      std::reverse(moved.begin(), moved.end());
      q->AddAllTo(q->Fragments, std::move(moved));
      const auto* last = dynamic_cast<const TUChars*>(p->Fragments.Last());
      TUPtr<TUChars> eop;
      if (last) {
        eop = RunLike(*last, UDocument->NewID(), "\r");
      } else {
        eop = TUEdit::CreateDefaultEOP(UDocument->NewID(), Toolbar.FontSize > 0 ? Toolbar.FontSize : DefaultFontSize,
                                       Toolbar.FontName.empty() ? DefaultFontName : Toolbar.FontName);
      }
      p->AddTo(p->Fragments, std::move(eop));
      p->Parent->AddTo(*p->ParentList, q.get(), at + 1);
      static_cast<void>(q.release());
    }
  } catch (...) {
    AbandonEdit();
    throw;
  }
  FinishEdit(m);
}

bool TPelkKernel::InsertBlanks(int Count) {
  if (!HasCaret()) return false;
  const TPelkToolbarState& t = Toolbar;
  try {
    for (int i = 0; i < Count; ++i)
      UEdit->InsertSymbol(UCursorPos.get(), ' ', t.FontStyle, t.VAlign, t.Link,
                          t.FontName.empty() ? DefaultFontName : t.FontName,
                          t.FontSize > 0 ? t.FontSize : DefaultFontSize, t.FontColor, t.Bold, t.Italic, t.Underline);
  } catch (...) {
    AbandonEdit();
    throw;
  }
  FinishEdit(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  return true;
}

void TPelkKernel::InsertBlankPara() {
  if (!UDocument) return;
  TUFragment* at = nullptr;
  if (HasSelection()) {
    if (USelection->Kind == cuSelection_Range) at = USelection->StartFragment;
  } else if (HasCaret()) {
    at = UCursorPos->Fragment;
  }
  TUParagraph* p = ParaOf(at);
  if (!p || !p->Parent || !p->ParentList) return;
  // Fresh identifiers: two objects keeping the default "0" could not be told apart.
  TUPtr<TUParagraph> para = TUParagraph::CreateDefault();
  para->ID = UDocument->NewID();
  TUPtr<TUChars> eop = TUChars::CreateDefault();
  eop->ID = UDocument->NewID();
  eop->Font = DefaultFontName;
  eop->Size = 8.0;
  eop->Text = "\r";
  para->AddTo(para->Fragments, std::move(eop));
  TUParagraph* raw = para.get();
  p->Parent->AddTo(*p->ParentList, raw, p->ParentList->IndexOf(p));
  static_cast<void>(para.release());
  FinishEdit(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
}

void TPelkKernel::InsertNewListRow() {
  if (!UDocument || !UEdit || !HasCaret()) return;
  TUCell* cell = CellOfPosition(UCursorPos.get());
  TUTable* table = TableOfCell(cell);
  if (!table || cell == ActiveCell) return;
  auto* row = static_cast<TURow*>(cell->Parent);
  // Only from the row's last cell.
  if (row->Cells.IndexOf(cell) + std::max(1, cell->ColSpan) < row->Cells.Count()) return;
  DoNeedToBackup(this, "InsertListRow");
  const int rowIndex = table->Rows.IndexOf(row);
  TURow* added = nullptr;
  try {
    added = UEdit->InsertTableRow(table, rowIndex + std::max(1, cell->RowSpan));
    if (!added) return;
    for (int i = 0; i < added->Cells.Count() && i < row->Cells.Count(); ++i)
      added->Cells[i]->ColSpan = row->Cells[i]->ColSpan;
    added->ListType = row->ListType;
    added->MarkerSource = row->MarkerSource;
    added->MarkerPostfix = row->MarkerPostfix;
    const bool list = row->ListType != cuList_None;
    const int at = table->Rows.IndexOf(added);
    const TUCellMatrix matrix = TUEdit::CreateCellMatrix(table);
    const auto own = [&](int Row, int Col) {
      return Row >= 0 && Row < static_cast<int>(matrix.size()) && Col < static_cast<int>(matrix[Row].size()) &&
             !matrix[Row][Col];
    };
    // The caret into the new row's first cell of its own, past the marker column of a list row.
    for (int c = list ? 1 : 0; c < added->Cells.Count(); ++c)
      if (own(at, c)) {
        PutCursorToCell(added->Cells[c]);
        break;
      }
    if (list) {
      added->ListIndex = row->ListIndex + 1;
      if (own(at, 0) && own(at - 1, 0))
        SetListMarker(added, row->MarkerSource, row->MarkerPostfix, ListSampleUParagraph(row), ListSampleUChars(row));
      for (int r = at + 1; r < table->Rows.Count(); ++r) {
        TURow* later = table->Rows[r];
        if (later->ListType == cuList_None) continue;
        ++later->ListIndex;
        SetListMarker(later);
      }
    }
  } catch (...) {
    AbandonEdit();
    throw;
  }
  GlobalBuild();
  UpdateVisuals();
}

void TPelkKernel::ActionNext() { MoveAmongCells(true); }

void TPelkKernel::ActionPrior() { MoveAmongCells(false); }

void TPelkKernel::MoveAmongCells(bool Forward) {
  if (!UDocument || !HasCaret()) return;
  TUCell* (*const step)(TUCell*, TUTable*) = Forward ? &TUEdit::GetNextCell : &TUEdit::GetPrevCell;
  TUFragment* f = UCursorPos->Fragment;
  if (TUCell* cell = CellOfPosition(UCursorPos.get())) {
    TUTable* table = TableOfCell(cell);
    if (TUCell* to = step(cell, nullptr)) {
      PutCursorToCell(to);
    } else if (table && !dynamic_cast<TUAbsolute*>(table->Parent)) {
      // Past the last cell on after the table; before the first onto the table block itself.
      if (TUFragment* at = Forward ? TUEdit::GetNextFragment(table) : table) {
        UCursorPos->Fragment = at;
        UCursorPos->Index = 0;
        UCursorPos->Kind = cuCursorPos_Text;
      }
    }
  } else {
    // Beside a table: on its block going forwards, right after it going back.
    TUFragment* beside = Forward ? f : UCursorPos->Index == 0 ? TUEdit::GetPrevFragment(f) : nullptr;
    auto* table = dynamic_cast<TUTable*>(beside);
    TUCell* to = table ? step(nullptr, table) : nullptr;
    if (to && !InContentReference(to)) PutCursorToCell(to);
  }
  GlobalBuild();
  CaretVisible = true;
  UpdateVisuals();
}

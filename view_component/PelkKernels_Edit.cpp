// The view engine's editing commands: inserting segments, documents, blocks and tables; cut, copy, clear and paste;
// selecting everything or a cell's content; content-reference tables; fields and their refresh; text substitution
// offered to the host; the active cell that fences editing in.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "Kelm_SDK_InOut.h"
#include "ObservedExceptions.h"
#include "CreateTableDlg.h"
#include "PelkKernels.h"
#include "PelkKernels_CommonUtils.h"
#include "Platform_Paths.h"
#include "Plix_SDK_Utils.h"

namespace {

// The unit name passed along when a failure is reported to the exception observer.
const char* const kUnit = "PelkKernels";
// Content references nest at most this deep.
constexpr std::size_t kMaxConRefDepth = 16;

// Names no fragment, so it can be built at any time. It stands in wherever an edit cannot be
// pinned to one fragment.
TUModification GlobalModification() { return CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0); }

// Null for a null fragment, and also for one whose parent is not a paragraph, such as a block
// standing in a holder of its own.
TUParagraph* ParagraphOf(const TUFragment* F) { return F ? dynamic_cast<TUParagraph*>(F->Parent) : nullptr; }

// Bit 1 of the status flags marks a protected cell. A cell without a Status counts as unprotected.
bool IsProtectedCell(const TUObject* Obj) {
  auto* cell = dynamic_cast<const TUCell*>(Obj);
  return cell && cell->Status && (cell->Status->Flags & 1);
}

// The cell whose paragraphs hold the fragment directly, else nil.
TUCell* CellOf(const TUFragment* F) {
  TUParagraph* p = ParagraphOf(F);
  return p ? dynamic_cast<TUCell*>(p->Parent) : nullptr;
}

// Returns -1 and sets Table to null unless the cell stands in a row of a table. Table is written
// on failure too, so callers can test it instead of the index.
int RowIndex(const TUCell* Cell, TUTable*& Table) {
  auto* row = Cell ? dynamic_cast<TURow*>(Cell->Parent) : nullptr;
  Table = row ? dynamic_cast<TUTable*>(row->Parent) : nullptr;
  return Table ? Table->Rows.IndexOf(row) : -1;
}

// The place in the row's cell list, not a column number that takes spans into account.
int ColIndex(const TUCell* Cell) {
  auto* row = Cell ? dynamic_cast<TURow*>(Cell->Parent) : nullptr;
  return row ? row->Cells.IndexOf(Cell) : -1;
}

// Visits the fragments of a range from Start through End in reading order, by position in the area (stepping with
// GetNextFragment would look each paragraph up in its area again); Visit returns false to stop.
template <class F>
void ForEachRangeFragment(TUFragment* Start, TUFragment* End, F&& Visit) {
  TUParagraph* sp = ParagraphOf(Start);
  if (!sp || !sp->ParentList) return;
  const TUListBase& area = *sp->ParentList;
  // An index of -1 ends the loop before it starts. If End never turns up, the walk runs to the end
  // of the area, so End must not stand before Start.
  for (int i = area.IndexOf(sp), n = area.Count(); i >= 0 && i < n; ++i) {
    auto* p = dynamic_cast<TUParagraph*>(area.ObjectAt(i));
    if (!p) continue;
    // Only the first paragraph is entered in the middle, at Start; the later ones are read from
    // their first fragment.
    for (int j = p == sp ? p->Fragments.IndexOf(Start) : 0; j >= 0 && j < p->Fragments.Count(); ++j) {
      TUFragment* f = p->Fragments[j];
      // Visit runs before the comparison, so End itself is visited too.
      if (!Visit(f) || f == End) return;
    }
  }
}

// The first fragment of the area's first paragraph with content and the last fragment of its last one.
void AreaEnds(const TUList<TUAreaPart>& Parts, TUFragment*& First, TUFragment*& Last) {
  // Both results stay null when no paragraph of the area has a fragment. Callers test First alone,
  // since the two are found or missed together.
  First = Last = nullptr;
  const std::vector<TUAreaPart*>& parts = Parts.Items();
  for (auto it = parts.begin(); it != parts.end() && !First; ++it)
    if (auto* p = dynamic_cast<TUParagraph*>(*it); p && !p->Fragments.empty()) First = p->Fragments.First();
  for (auto it = parts.rbegin(); it != parts.rend() && !Last; ++it)
    if (auto* p = dynamic_cast<TUParagraph*>(*it); p && !p->Fragments.empty()) Last = p->Fragments.Last();
}

// Every cell position of a cell selection's rectangle (spans of the lower-right cell included), row by row.
template <class F>
void ForEachSelectedCell(const TUSelection& Sel, bool WithSpans, F&& Visit) {
  TUTable* table = nullptr;
  TUTable* other = nullptr;
  const int r0 = RowIndex(Sel.UpperLeftCell, table), r1base = RowIndex(Sel.LowerRightCell, other);
  const int c0 = ColIndex(Sel.UpperLeftCell), c1base = ColIndex(Sel.LowerRightCell);
  // Gives up on corners from different tables or outside a table. A null lower-right corner leaves
  // other null and ends here too, before its spans are read below.
  if (!table || table != other || r0 < 0 || c0 < 0 || r1base < 0 || c1base < 0) return;
  // The span reaches past the corner's own row: a corner in row 2 with RowSpan 2 gives r1 = 2 + 2
  // - 1 = 3. A span of 0 counts as 1.
  const int r1 = r1base + (WithSpans ? std::max(1, Sel.LowerRightCell->RowSpan) - 1 : 0);
  const int c1 = c1base + (WithSpans ? std::max(1, Sel.LowerRightCell->ColSpan) - 1 : 0);
  for (int r = r0; r <= r1 && r < table->Rows.Count(); ++r) {
    TURow* row = table->Rows[r];
    // The limit is taken from each row itself, because rows may hold different numbers of cells.
    for (int c = c0; c <= c1 && c < row->Cells.Count(); ++c)
      if (!Visit(row->Cells[c])) return;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The frame

bool TPelkKernel::HasCaret() const {
  // A cursor object alone is no caret: it may be of kind None or still lack a fragment, as while
  // an edit is filling it in.
  return UCursorPos && UCursorPos->Kind != cuCursorPos_None && UCursorPos->Fragment;
}

bool TPelkKernel::HasSelection() const { return USelection && USelection->Kind != cuSelection_None; }

// The strict guard, for plain insertions: a field counts as read-only here. The caret or selection
// is tested first, because GetReadOnlyContext answers "editable" when there is neither.
bool TPelkKernel::GuardA() {
  if (!UDocument || (!HasCaret() && !HasSelection())) return false;
  return !GetReadOnlyContext();
}

// The guard of cut and clear: it needs a selection, and lets the edit through when being part of a
// field is the only obstacle.
bool TPelkKernel::GuardB() {
  if (!UDocument || !HasSelection()) return false;
  bool fieldOnly = false;
  return !GetReadOnlyContext(fieldOnly) || fieldOnly;
}

// The guard of paste: like GuardB it tolerates fields, but a caret is enough.
bool TPelkKernel::GuardF() {
  if (!UDocument || (!HasCaret() && !HasSelection())) return false;
  bool fieldOnly = false;
  return !GetReadOnlyContext(fieldOnly) || fieldOnly;
}

// Describes the coming edit for the layout builder. Call it before the edit, since it reads the
// fragments of the present caret or selection, which the edit may free. Cells, blocks, and ranges
// without RangeAsDelete give a global modification.
TUModification TPelkKernel::EditModification(bool RangeAsDelete) {
  if (HasSelection()) {
    if (USelection->Kind == cuSelection_Range && RangeAsDelete) {
      // The extra option is set when the range touches two paragraphs or ends on an end run, so
      // when the edit goes beyond the inside of one paragraph.
      TUModificationOptions options = 0;
      if (ParagraphOf(USelection->StartFragment) != ParagraphOf(USelection->EndFragment) ||
          TUEdit::IsEop(USelection->EndFragment))
        options = ModificationOption(pkRebuildRelBlocks);
      TUModification m = CreateTUModification(pkModification_Delete, USelection->StartFragment, 0, false, false, options);
      SetStartPosition(m, nullptr, USelection.get());
      return m;
    }
    return GlobalModification();
  }
  if (HasCaret()) {
    TUModification m = CreateTUModification(pkModification_Insert, UCursorPos->Fragment, 0, false, false, 0);
    SetStartPosition(m, UCursorPos.get(), nullptr);
    return m;
  }
  return GlobalModification();
}

// The common end of a successful edit: it settles caret and selection, then refreshes toolbar,
// layout and view. A cursor of kind None is dropped and leaves the selection alone; any other
// cursor drops the selection, so the two do not stand side by side.
void TPelkKernel::FinishEdit(TUModification Modification) {
  if (UCursorPos && UCursorPos->Kind == cuCursorPos_None)
    UCursorPos.reset();
  else if (UCursorPos)
    USelection.reset();
  // An Index of -1 takes its fragment from the caret as the edit left it, as the one noted
  // beforehand may be gone.
  if (Modification.Index == -1 && UCursorPos) Modification.Fragment = UCursorPos->Fragment;
  // A local modification without a fragment gives the builder no place to start, so everything is
  // built anew.
  if (Modification.Kind != pkModification_Global && !Modification.Fragment) Modification = GlobalModification();
  SetToolbarAtContext();
  if (PlixBuilder) PlixBuilder->BuildVDocument(Modification);
  UpdateVisuals();
}

// The common end of a failed edit. Caret and selection may name fragments that the half-done edit
// has freed, so both go before anything reads them. The callers here rethrow afterwards.
void TPelkKernel::AbandonEdit() {
  UCursorPos.reset();
  USelection.reset();
  try {
    SetToolbarAtContext();
  } catch (...) {
    // The host's toolbar handler failing too must not hide the first failure.
  }
  // How far the edit got is unknown, so only a global build fits the document as it now stands.
  if (PlixBuilder) PlixBuilder->BuildVDocument(GlobalModification());
  UpdateVisuals();
}

TUPtr<TUSegment> TPelkKernel::NewSegment() const { return TUSegment::Create(UDocument.get()); }

// Replaces caret and selection with a range. Both indices are positions within their fragments,
// and EndIndex is inclusive: 1 to 2 in "abcd" means "bc". The result stays owned by USelection.
TUSelection* TPelkKernel::NewRange(TUFragment* Start, int StartIndex, TUFragment* End, int EndIndex) {
  UCursorPos.reset();
  USelection = std::make_unique<TUSelection>();
  USelection->UDocument = UDocument.get();
  USelection->Kind = cuSelection_Range;
  USelection->StartFragment = Start;
  USelection->StartIndex = StartIndex;
  USelection->EndFragment = End;
  USelection->EndIndex = EndIndex;
  return USelection.get();
}

// ---------------------------------------------------------------------------------------------------------------
// Read-only context

bool TPelkKernel::GetReadOnlyContext() {
  bool fieldOnly = false;
  return GetReadOnlyContext(fieldOnly);
}

// Answers for the current selection or caret. FieldOnly is true when a field is the sole reason
// for a read-only answer, which GuardB and GuardF accept. With neither caret nor selection the
// answer is false.
bool TPelkKernel::GetReadOnlyContext(bool& FieldOnly) {
  FieldOnly = false;
  if (!UDocument || ReadOnly) return true;
  if (HasSelection()) {
    const TUSelection& sel = *USelection;
    bool result = false;
    if (sel.Kind == cuSelection_Range) {
      // The fragments of one area share every ancestor above their paragraphs: the first is tested whole, the
      // others differ only in being part of a field (the fragment's or its paragraph's Source).
      if (GetReadOnlyContext(sel.StartFragment, FieldOnly)) return true;
      // One field fragment settles the answer, so the walk stops at the first. The harder reasons
      // were already ruled out through the start fragment.
      ForEachRangeFragment(sel.StartFragment, sel.EndFragment, [&](TUFragment* f) {
        if (f->Source.empty() && (!f->Parent || f->Parent->Source.empty())) return true;
        result = FieldOnly = true;
        return false;
      });
    } else if (sel.Kind == cuSelection_Cells) {
      ForEachSelectedCell(sel, false, [&](TUCell* cell) {
        bool fo = false;
        if (GetReadOnlyContext(cell, fo)) {
          result = true;
          FieldOnly = fo;
          // A cell that is merely part of a field lets the walk go on, since a later cell may have
          // a harder reason.
          return fo;  // a harder reason ends the walk
        }
        return true;
      });
      if (result && !FieldOnly) return true;
    } else if (sel.Kind == cuSelection_Block) {
      // The block itself may stand in a protected cell or a content-reference table.
      bool fo = false;
      if (sel.Block && GetReadOnlyContext(sel.Block, fo) && !fo) return true;
      // A block that is only part of a field counts as editable, and FieldOnly stays false. Even
      // GuardA therefore lets it pass.
      return false;
    }
    return result;
  }
  if (HasCaret()) return GetReadOnlyContext(UCursorPos->Fragment, FieldOnly);
  return false;
}

// Tests one object and its ancestors. The hard reasons return true at once with FieldOnly still
// false; being in a field is reported only when none of them applies.
bool TPelkKernel::GetReadOnlyContext(TUObject* Obj, bool& FieldOnly) {
  FieldOnly = false;
  if (!UDocument || ReadOnly) return true;
  if (!Obj) return GetReadOnlyContext(FieldOnly);
  // The fence: everything outside the active cell, or everything at all while the fence has no cell.
  const bool fenced = (ActiveCellMode & 2) && ActiveCell;
  if (fenced && ActiveCell == NoActiveCellMarker()) return true;
  TUObject* fence = fenced ? ActiveCell : nullptr;
  // The active cell itself is inside the fence, as is everything below it.
  if (fence && Obj != fence && !TUEdit::IsChildOf(Obj, fence)) return true;
  if (TUEdit::IsConRefChild(Obj)) return true;
  bool field = false;
  // The walk does not stop at the first field, because a protected cell further up is the harder
  // reason. A field run in a protected cell thus gives true with FieldOnly false.
  for (TUObject* o = Obj; o; o = o->Parent) {
    if (IsProtectedCell(o)) return true;
    if (!o->Source.empty()) field = true;
    if (dynamic_cast<TUDocument*>(o)) break;
  }
  FieldOnly = field;
  return field;
}

// ---------------------------------------------------------------------------------------------------------------
// Inserting

void TPelkKernel::InsertSegment(TUPtr<TUSegment> Segment, bool Global) {
  InsertSegment(std::move(Segment), Global, nullptr);
}

// Takes over the segment and puts it at the caret, or in place of a range or cell selection.
// AfterPaste runs once the segment is freed but before the layout is built, so its changes are
// laid out too, and a throw from it abandons the edit like any other.
void TPelkKernel::InsertSegment(TUPtr<TUSegment> Segment, bool Global, const std::function<void()>& AfterPaste) {
  if (!Segment || !UDocument) return;
  TUModification m = GlobalModification();
  try {
    if (Global) {
      PrepareToPaste();
    } else if (HasSelection()) {
      // Must come before PrepareToPaste, which removes the selection this is read from.
      m = EditModification(true);
      if (USelection->Kind == cuSelection_Cells) {
        // EditModification answers globally for cells. This narrower one tells the builder that a
        // cell is cleared.
        m = CreateTUModification(pkModification_Delete, nullptr, 0, false, false, ModificationOption(pkClearCell));
        SetStartPosition(m, nullptr, USelection.get());
      }
      PrepareToPaste();
    } else {
      m = EditModification(false);
    }
    // A block selection is left as it was: nothing is pasted over it.
    if (!HasCaret()) return;
    // Bit 1 of ActiveCellMode confines a paste in the active cell to one paragraph. Segments that
    // do not begin with a paragraph are left as they are.
    if (ActiveCell && (ActiveCellMode & 1) && Segment->Objects.Count() > 1 &&
        dynamic_cast<TUParagraph*>(Segment->Objects.First())) {
      // The pasted paragraphs join into the first; end runs between them go, content never does.
      auto* first = static_cast<TUParagraph*>(Segment->Objects.First());
      if (!first->Fragments.empty() && TUEdit::IsEop(first->Fragments.Last())) FreeUObject(first->Fragments.Last());
      // Index 1 is read each time, relying on FreeUObject to take the emptied paragraph out of the
      // list. Paragraphs "a", "b" and "c" end up as one holding the runs a, b, c without end runs.
      while (Segment->Objects.Count() > 1) {
        auto* next = dynamic_cast<TUParagraph*>(Segment->Objects[1]);
        // An object that is no paragraph ends the joining; it and everything after it stay
        // separate.
        if (!next) break;
        if (!next->Fragments.empty() && TUEdit::IsEop(next->Fragments.Last())) FreeUObject(next->Fragments.Last());
        while (!next->Fragments.empty()) first->AddTo(first->Fragments, next->Fragments.First());
        FreeUObject(next);
      }
    }
    // Files are registered by bare name, before the paste, because the segment is freed right
    // after it.
    for (TUObject* obj : Segment->Children())
      if (auto* file = dynamic_cast<TUFile*>(obj)) SetFileUsed(platform::ExtractFileName(file->Name));
    UEdit->PasteSelection(UCursorPos.get(), Segment.get());
    Segment.reset();
    if (AfterPaste) AfterPaste();
  } catch (...) {
    AbandonEdit();
    throw;
  }
  FinishEdit(m);
}

// Clears a range or cells to make room and leaves a caret there. A block selection is left
// untouched and yields no caret, which is why callers test HasCaret afterwards. The backup request
// goes out while the content is still in place.
void TPelkKernel::PrepareToPaste() {
  if (!HasSelection()) return;
  if (USelection->Kind == cuSelection_Range) {
    DoNeedToBackup(nullptr, "ClearSelection");
    // The caret starts without a fragment; ClearSelection receives it to fill in the place where
    // the range was.
    auto caret = TUEdit::CreateTUCursorPos(UDocument.get(), nullptr, 0, cuCursorPos_Text);
    UEdit->ClearSelection(USelection.get(), caret.get());
    USelection.reset();
    UCursorPos = std::move(caret);
  } else if (USelection->Kind == cuSelection_Cells) {
    DoNeedToBackup(nullptr, "ClearCells");
    TUCell* cell = USelection->UpperLeftCell;
    // The selection shrinks to its upper-left cell before clearing. With a 3 by 3 selection, one
    // cell is emptied and the other eight keep their content.
    USelection->LowerRightCell = cell;
    UEdit->ClearSelection(USelection.get(), nullptr);
    USelection.reset();
    PutCursorToCell(cell);
  }
}

// The shorter way for content built here, such as default tables and substituted text: no joining
// of paragraphs and no registering of files. When no caret results, it returns without a layout
// build.
void TPelkKernel::PasteAsGlobal(TUPtr<TUSegment> Segment) {
  try {
    PrepareToPaste();
    if (!HasCaret()) return;
    UEdit->PasteSelection(UCursorPos.get(), Segment.get());
  } catch (...) {
    AbandonEdit();
    throw;
  }
  FinishEdit(GlobalModification());
}

// Puts the caret at the start of the cell's first paragraph. A caret needs a fragment, so an empty
// cell first gets a paragraph and an end run. The selection and the layout are left to the caller.
void TPelkKernel::PutCursorToCell(TUCell* Cell) {
  if (!Cell || !UDocument) return;
  UCursorPos = TUEdit::CreateTUCursorPos(UDocument.get(), nullptr, 0, cuCursorPos_Text);
  if (Cell->Parts.empty()) {
    TUPtr<TUParagraph> para = TUParagraph::CreateDefault();
    para->ID = UDocument->NewID();
    para->Indent = TextIndent;
    para->Margin[cuSide_Left] = LeftMargin;
    para->Margin[cuSide_Right] = RightMargin;
    Cell->AddTo(Cell->Parts, std::move(para));
  }
  auto* first = dynamic_cast<TUParagraph*>(Cell->Parts.First());
  // A cell that begins with something other than a paragraph offers no place for a caret, so none
  // is set.
  if (!first) {
    UCursorPos.reset();
    return;
  }
  if (first->Fragments.empty()) {
    // A reference, not a copy: where the toolbar has no usable font name or size, the defaults are
    // written into the toolbar state itself and then used for the end run.
    TPelkToolbarState& t = Toolbar;
    if (!(t.FontNameEnabled && t.FontNameDefined)) t.FontName = DefaultFontName;
    if (!(t.FontSizeEnabled && t.FontSizeDefined)) t.FontSize = DefaultFontSize;
    TUPtr<TUChars> eop = TUEdit::CreateDefaultEOP(UDocument->NewID(), t.FontSize, t.FontName);
    // An attribute is taken over only when the toolbar has it both enabled and defined; otherwise
    // the end run keeps its default.
    if (t.BoldEnabled && t.BoldDefined) eop->Bold = t.Bold;
    if (t.ItalicEnabled && t.ItalicDefined) eop->Italic = t.Italic;
    if (t.UnderlineEnabled && t.UnderlineDefined) eop->Underline = t.Underline;
    if (t.FontColorEnabled && t.FontColorDefined) eop->Color = t.FontColor;
    first->AddTo(first->Fragments, std::move(eop));
  }
  UCursorPos->Fragment = first->Fragments.First();
  UCursorPos->Index = 0;
}

// Inserts a clone, so the caller's segment stays unchanged and in the caller's hands.
void TPelkKernel::InsertUSegment(const TUSegment* Segment) {
  if (!Segment || !GuardA()) return;
  try {
    InsertSegment(CloneUObject(Segment), true);
  } catch (...) {
    // By now InsertSegment has already abandoned the edit; the failure is reported here and does
    // not reach the caller.
    NotifyCaughtException(std::current_exception(), kUnit, "TPelkKernel.InsertUSegment");
  }
}

void TPelkKernel::InsertDocument(const std::string& AFileName, bool NoFileCopy) {
  if (!GuardA()) return;
  try {
    // The import stands inside the try block too, so an unreadable file is reported in the same
    // way, before anything is pasted.
    TUPtr<TUSegment> segment =
        UInOut->ImportUSegmentFromFile(AFileName, UDocument->Folder, *DefaultUParagraph, *DefaultUChars, NoFileCopy);
    InsertSegment(std::move(segment), true);
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnit, "TPelkKernel.InsertDocument");
  }
}

// Wraps a media block and its file entry in a segment and pastes it at the caret. UDocument must
// exist, which the callers ensure through GuardA.
void TPelkKernel::InsertFileBlock(TUPtr<TUMediaBlock> Block, const std::string& Name) {
  Block->ID = UDocument->NewID();
  TUPtr<TUFile> file = TUFile::CreateDefault();
  file->ID = UDocument->NewID();
  file->Name = Name;
  Block->SetChild(Block->File, std::move(file));
  TUPtr<TUSegment> segment = NewSegment();
  segment->AddTo(segment->Objects, std::move(Block));
  InsertSegment(std::move(segment), false);
}

void TPelkKernel::InsertImage(const std::string& AFileName) {
  // Only the last part of the path is kept as the file's name: "pics/a.png" is stored as "a.png".
  if (GuardA()) InsertFileBlock(TUImage::CreateDefault(), platform::ExtractFileName(AFileName));
}
void TPelkKernel::InsertFile(const std::string& AFileName) {
  if (GuardA()) InsertFileBlock(TUAttach::CreateDefault(), platform::ExtractFileName(AFileName));
}
void TPelkKernel::InsertACIS(const std::string& AFileName) {
  if (GuardA()) InsertFileBlock(TUACIS::CreateDefault(), platform::ExtractFileName(AFileName));
}
void TPelkKernel::InsertVRML(const std::string& AFileName) {
  if (GuardA()) InsertFileBlock(TUVRML::CreateDefault(), platform::ExtractFileName(AFileName));
}
void TPelkKernel::InsertVideo(const std::string& AFileName) {
  if (GuardA()) InsertFileBlock(TUVideo::CreateDefault(), platform::ExtractFileName(AFileName));
}

void TPelkKernel::InsertEquation() {
  if (!GuardA()) return;
  TUPtr<TUEquation> block = TUEquation::CreateDefault();
  // This pointer is used after the paste, when the segment is already freed. It relies on the
  // paste moving the block into the document instead of cloning it.
  TUEquation* equation = block.get();
  equation->SetChild(equation->File, TUFile::CreateDefault());
  TUPtr<TUSegment> segment = NewSegment();
  segment->AddTo(segment->Objects, std::move(block));
  // The file is named once the paste has given the block its ID.
  InsertSegment(std::move(segment), false, [this, equation] {
    // A taken name gets a "+" until it is free: with ID 12, Equation_12, then Equation_12+, then
    // Equation_12++. A name that does not resolve, or whose check fails, counts as free.
    std::string name = "Equation_" + equation->ID;
    auto taken = [&](const std::string& n) {
      std::optional<std::filesystem::path> path = ResolveAttachedFile(UDocument->Folder, n, false, false);
      std::error_code ec;
      return path && std::filesystem::exists(*path, ec);
    };
    while (taken(name)) name += "+";
    if (equation->File) equation->File->Name = name;
  });
}

void TPelkKernel::InsertControl(const std::string& ControlType) {
  if (!GuardA()) return;
  TUPtr<TUControl> control = TUControl::CreateDefault();
  control->ID = UDocument->NewID();
  // An empty type keeps the one CreateDefault gives the control.
  if (!ControlType.empty()) control->Type = ControlType;
  TUPtr<TUSegment> segment = NewSegment();
  segment->AddTo(segment->Objects, std::move(control));
  InsertSegment(std::move(segment), false);
}

// ---------------------------------------------------------------------------------------------------------------
// Clipboard commands

void TPelkKernel::EditCopy() {
  // No editing guard here, as copying changes nothing: it works in read-only documents too.
  if (!UDocument || !HasSelection()) return;
  TUPtr<TUSegment> segment = UEdit->CopySelection(USelection.get());
  if (segment) UInOut->ExportUSegmentToClipboard(std::move(segment));
}

// Cut and clear share everything but the clipboard. Modification and caret are prepared before the
// removal, since both depend on fragments that are about to go.
void TPelkKernel::CutOrClear(bool Cut) {
  if (!GuardB()) return;
  DoNeedToBackup(nullptr, Cut ? "CutSelection" : "ClearSelection");
  TUModification m = EditModification(true);
  auto caret = TUEdit::CreateTUCursorPos(UDocument.get(), nullptr, 0, cuCursorPos_Text);
  const bool block = USelection->Kind == cuSelection_Block;
  // For a block the place is found now, because the block can no longer be asked for its neighbour
  // once it is removed.
  if (block && USelection->Block && ParagraphOf(USelection->Block)) {
    // The caret goes before the fragment that follows the block (a block of a cell's holder has none).
    caret->Fragment = TUEdit::GetNextFragment(USelection->Block);
    // A neighbour in another paragraph does not count, so the caret does not jump there.
    if (!caret->Fragment || ParagraphOf(caret->Fragment) != ParagraphOf(USelection->Block)) caret->Fragment = nullptr;
  }
  // A block without a follower gets a cursor of kind None, which FinishEdit then drops. For ranges
  // and cells the fragment is left for the editing engine to fill in.
  if (!caret->Fragment) caret->Kind = block ? cuCursorPos_None : cuCursorPos_Text;
  try {
    if (Cut) {
      TUPtr<TUSegment> segment = UEdit->CutSelection(USelection.get(), caret.get());
      UCursorPos = std::move(caret);
      // The removed block is gone: its selection goes with it.
      if (block) USelection.reset();
      // The export comes last, but still inside the try block: if it fails, the edit is abandoned
      // like a failed removal.
      if (segment) UInOut->ExportUSegmentToClipboard(std::move(segment));
    } else {
      UEdit->ClearSelection(USelection.get(), caret.get());
      UCursorPos = std::move(caret);
      if (block) USelection.reset();
    }
  } catch (...) {
    AbandonEdit();
    throw;
  }
  FinishEdit(m);
}

void TPelkKernel::EditCut() { CutOrClear(true); }
void TPelkKernel::EditClear() { CutOrClear(false); }

void TPelkKernel::EditPaste() {
  if (!GuardF()) return;
  // Bit 4 of ActiveCellMode turns each paste in the active cell into an unformatted one, which
  // then has to pass the stricter GuardA as well.
  if (ActiveCell && (ActiveCellMode & 4)) {
    EditPasteUnformatted();
    return;
  }
  // The import runs before the selection is touched, so a failure here leaves caret and selection
  // as they were.
  TUPtr<TUSegment> segment =
      UInOut->ImportUSegmentFromClipboard(UDocument->Folder, *DefaultUParagraph, *DefaultUChars, false);
  InsertSegment(std::move(segment), false);
}

// Clears the selection itself, ahead of the import. InsertSegment then finds no selection and
// takes its plain caret path.
void TPelkKernel::EditPasteUnformatted() {
  if (!GuardA()) return;
  PrepareToPaste();
  if (!HasCaret()) return;
  // The clearing has moved the caret, so the toolbar state is brought in line with the new place
  // before the import.
  SetToolbarAtContext();
  TUPtr<TUSegment> segment =
      UInOut->ImportUSegmentFromClipboard(UDocument->Folder, *DefaultUParagraph, *DefaultUChars, true);
  TUEdit::TrimUSegment(segment.get());
  InsertSegment(std::move(segment), false);
}

// Selects from the first to the last fragment of the document's main area. It needs no guard and
// works in a read-only document. If nothing has content, caret and selection are simply dropped.
void TPelkKernel::EditSelAll() {
  if (!UDocument) return;
  TUFragment* first = nullptr;
  TUFragment* last = nullptr;
  AreaEnds(UDocument->Parts, first, last);
  UCursorPos.reset();
  USelection.reset();
  if (first) NewRange(first, 0, last, 0);
  SetToolbarAtContext();
  UpdateVisuals();
}

void TPelkKernel::EditSelCellContent() {
  if (!UDocument) return;
  TUCell* cell = nullptr;
  if (HasSelection()) {
    // A range is placed by its start fragment. A block is looked for in a paragraph of the cell
    // first, then one level higher, for a block whose own holder stands directly in the cell.
    if (USelection->Kind == cuSelection_Range)
      cell = CellOf(USelection->StartFragment);
    else if (USelection->Kind == cuSelection_Block && USelection->Block)
      cell = CellOf(USelection->Block) ? CellOf(USelection->Block)
                                       : dynamic_cast<TUCell*>(USelection->Block->Parent
                                                                   ? USelection->Block->Parent->Parent
                                                                   : nullptr);
    else if (USelection->Kind == cuSelection_Cells)
      cell = USelection->UpperLeftCell;
  } else if (HasCaret()) {
    cell = CellOf(UCursorPos->Fragment);
  }
  if (!cell) return;
  TUFragment* first = nullptr;
  TUFragment* last = nullptr;
  AreaEnds(cell->Parts, first, last);
  // Outside a cell, or in one without content, the command ends here or above with caret and
  // selection unchanged.
  if (!first) return;
  NewRange(first, 0, last, 0);
  SetToolbarAtContext();
  UpdateVisuals();
}

// ---------------------------------------------------------------------------------------------------------------
// Tables without dialog

TUBorderType TPelkKernel::GetUBorderType(std::uint8_t Value) const {
  switch (Value) {
    case 0: return BorderType;
    case 1: return cuBorder_None;
    case 3: return cuBorder_Double;
    default: return cuBorder_Solid;
  }
}

void TPelkKernel::SetTableDefaults(int Cols, int Rows, double AColsWidth, double ARowsHeight,
                                   platform::TColor ABorderColor, std::uint8_t ABorderType, double ABorderWidth) {
  ColsCount = Cols;
  RowsCount = Rows;
  ColsWidth = AColsWidth;
  RowsHeight = ARowsHeight;
  BorderColor = TColorToTUColor(ABorderColor);
  // A type of 0 and a width of 0 or less mean "keep the stored one". The counts and sizes are
  // stored unchecked; CreateTableDefault turns down counts below 1 later.
  if (ABorderType != 0) BorderType = GetUBorderType(ABorderType);
  if (ABorderWidth > 0) BorderWidth = ABorderWidth;
}

void TPelkKernel::CreateTableDefault() {
  // Type 0 and the negative width select the stored border type and width further down.
  CreateTableDefault(ColsCount, RowsCount, ColsWidth, RowsHeight, TUColorToTColor(BorderColor), 0, -1.0);
}

void TPelkKernel::CreateTableDefault(platform::TColor ABorderColor, std::uint8_t ABorderType, double ABorderWidth) {
  CreateTableDefault(ColsCount, RowsCount, ColsWidth, RowsHeight, ABorderColor, ABorderType, ABorderWidth);
}

// Builds the whole table apart from the document and then pastes it in one step. With 3 columns
// and 2 rows it takes 1 + 3 + 2 + 6 = 12 new IDs. Counts below 1 do nothing.
void TPelkKernel::CreateTableDefault(int Cols, int Rows, double AColsWidth, double ARowsHeight,
                                     platform::TColor ABorderColor, std::uint8_t ABorderType, double ABorderWidth) {
  if (Cols < 1 || Rows < 1 || !GuardA()) return;
  TUPtr<TUTable> table = TUTable::CreateDefault();
  table->ID = UDocument->NewID();
  table->Width = CreateTUSize(cuSize_Auto, 0);
  table->VAlign = cuVAlign_Sub;
  for (int c = 0; c < Cols; ++c) {
    TUCol* col = table->AddTo(table->Cols, TUCol::CreateDefault());
    col->ID = UDocument->NewID();
    col->Width = CreateTUSize(cuSize_Abs, AColsWidth);
  }
  const TUBorderType style = GetUBorderType(ABorderType);
  const double width = ABorderWidth > 0 ? ABorderWidth : BorderWidth;
  const TUColor color = TColorToTUColor(ABorderColor);
  for (int r = 0; r < Rows; ++r) {
    TURow* row = table->AddTo(table->Rows, TURow::CreateDefault());
    row->ID = UDocument->NewID();
    row->MinHeight = ARowsHeight;
    for (int c = 0; c < Cols; ++c) {
      TUCell* cell = row->AddTo(row->Cells, TUCell::CreateDefault());
      cell->ID = UDocument->NewID();
      // One style, width and colour fill all sides of the cell alike.
      cell->BorderStyle.fill(style);
      cell->BorderWidth.fill(width);
      cell->BorderColor.fill(color);
    }
  }
  TUPtr<TUSegment> segment = NewSegment();
  segment->AddTo(segment->Objects, std::move(table));
  PasteAsGlobal(std::move(segment));
}

// ---------------------------------------------------------------------------------------------------------------
// Content-reference tables

int TPelkKernel::LastPos(char Ch, const std::string& S) {
  const std::size_t p = S.rfind(Ch);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

void TPelkKernel::RemoveConRefTable(TUTable* Table, std::unordered_set<TUTable*>& Tried) {
  // Whatever lies inside goes with it: the set of tried tables must not name a freed one.
  Tried.erase(Table);
  for (TUObject* obj : Table->Children())
    if (auto* t = dynamic_cast<TUTable*>(obj)) Tried.erase(t);
  // A table in an absolute holder goes together with its holder, so that no empty holder stays
  // behind.
  TUObject* holder = dynamic_cast<TUAbsolute*>(Table->Parent) ? Table->Parent : Table;
  if (UCursorPos && UCursorPos->Fragment &&
      (UCursorPos->Fragment == holder || TUEdit::IsChildOf(UCursorPos->Fragment, holder)))
    UCursorPos.reset();
  // The selection is dropped wherever it lies, unlike the caret, which goes only when it stands
  // inside what is removed.
  if (USelection) USelection.reset();
  FreeUObject(holder);
}

// 0: nothing loaded, 1: loaded, 2: the table failed and is gone.
int TPelkKernel::LoadConRefTable(TUTable* Table, bool CopyVAlign, std::vector<std::string>& Chain,
                                 std::unordered_set<TUTable*>& Tried) {
  // Entered before the load, so a table that yields nothing is not asked for again and the
  // repeated passes come to an end.
  Tried.insert(Table);
  // A copy, because the table may be freed while the reference is still needed.
  const std::string ref = Table->ConRef;
  // Chain holds the references being loaded above this one. If A contains B and B refers to A
  // again, A is found in the chain and that inner table is removed. The depth limit lets 16 nested
  // loads through and refuses the 17th.
  if (std::find(Chain.begin(), Chain.end(), ref) != Chain.end() || Chain.size() >= kMaxConRefDepth) {
    NotifyExceptionObserver("OEPelkKernels_ConRefRecursion", kUnit, "TPelkKernel.LoadConRefTables", {ref});
    RemoveConRefTable(Table, Tried);
    return 2;
  }
  // The last dash separates the two parts, so the first may contain dashes: "doc-5-t1" gives
  // "doc-5" and "t1". Without a dash the whole reference is the first part and the table ID is
  // empty.
  const int dash = LastPos('-', ref);
  const std::string dmID = dash < 0 ? ref : ref.substr(0, static_cast<std::size_t>(dash));
  const std::string tableID = dash < 0 ? std::string() : ref.substr(static_cast<std::size_t>(dash) + 1);
  std::string fileName;
  if (OnRequestPara) OnRequestPara(this, dmID, fileName);
  try {
    TUInOut::ImportConRefTable(*Table, fileName, tableID, CopyVAlign);
  } catch (const EObservedException& e) {
    e.NotifyExceptionObserver();
    RemoveConRefTable(Table, Tried);
    return 2;
  }
  // The tables inside the loaded one, pass after pass, each below this reference.
  Chain.push_back(ref);
  for (bool again = true; again;) {
    again = false;
    // A snapshot. Loading an inner table changes the tree, so entries below it may no longer be
    // valid.
    const std::vector<TUObject*> objects = Table->Children();
    for (std::size_t i = 0; i < objects.size(); ++i) {
      auto* inner = dynamic_cast<TUTable*>(objects[i]);
      // A reference without columns is one that has not been loaded yet.
      if (!inner || inner->ConRef.empty() || !inner->Cols.empty() ||
          Tried.count(inner))
        continue;
      // As at the top: what lies inside the inner table may be freed, the walk goes on behind it.
      const std::size_t below = inner->Children().size();
      if (LoadConRefTable(inner, CopyVAlign, Chain, Tried) != 0) again = true;
      // Relies on Children listing descendants right after their parent. With the inner table at 3
      // and four objects below it, i becomes 7 and the loop goes on at 8.
      i += below;
    }
  }
  Chain.pop_back();
  return Table->Cols.empty() ? 0 : 1;
}

void TPelkKernel::LoadConRefTables(std::vector<TUObject*>& Objects, bool CopyVAlign) {
  if (!UDocument) return;
  std::unordered_set<TUTable*> tried;
  std::vector<std::string> chain;
  for (bool again = true; again;) {
    again = false;
    for (std::size_t i = 0; i < Objects.size(); ++i) {
      auto* table = dynamic_cast<TUTable*>(Objects[i]);
      if (!table || table->ConRef.empty() || !table->Cols.empty() ||
          tried.count(table))
        continue;
      // The entries right after the table are its descendants, which loading or removing it may free: the pass
      // goes on behind them, and another pass over a fresh list follows.
      const std::size_t inner = table->Children().size();
      if (LoadConRefTable(table, CopyVAlign, chain, tried) != 0) again = true;
      i += inner;
    }
    // Any load or removal makes the passed list stale, so it is replaced by all objects of the
    // document. The caller gets the refreshed list back in Objects.
    if (again) Objects = UDocument->Children();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Fields

void TPelkKernel::SelectField(TUFragment* Fragment, bool Repaint) {
  // Widens the selection to the whole field the fragment belongs to, by moving two positions from
  // the fragment to the field's start and end. A fragment without a Source is no field and changes
  // nothing.
  if (!UDocument || !Fragment || Fragment->Source.empty()) return;
  TUFragment* start = Fragment;
  int startIndex = 0;
  TUEdit::SetPositionToFieldEdge(start, startIndex, true);
  TUFragment* end = Fragment;
  int endIndex = 0;
  TUEdit::SetPositionToFieldEdge(end, endIndex, false);
  ReadOnlySelection = false;
  NewRange(start, startIndex, end, endIndex);
  if (Repaint) UpdateVisuals();
}

// Fetches the paragraph with the given ID from a file, without its end run so that it fits inside
// another paragraph. Null when there is no such file or ID; errors while loading go on to the
// caller.
TUPtr<TUSegment> TPelkKernel::FieldSegmentFromFile(const std::string& AFileName, const std::string& ItemID) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(platform::ToFsPath(AFileName), ec)) return nullptr;
  TUPtr<TUDocument> doc = TUInOut::LoadUDocumentFromFile(AFileName);
  for (TUObject* obj : doc->Children()) {
    auto* para = dynamic_cast<TUParagraph*>(obj);
    if (!para || para->ID != ItemID) continue;
    // Cloned, because the loaded document is freed on return.
    TUPtr<TUParagraph> clone = CloneUObject(para);
    if (!clone->Fragments.empty() && TUEdit::IsEop(clone->Fragments.Last())) FreeUObject(clone->Fragments.Last());
    TUPtr<TUSegment> segment = TUSegment::CreateDefault();
    // UpdateField resolves the names of attached files against this folder.
    segment->FilePath = doc->Folder;
    segment->AddTo(segment->Objects, std::move(clone));
    return segment;
  }
  return nullptr;
}

// Replaces all fragments of the field around Fragment with the segment's first paragraph. False
// means nothing was changed; bit 4 of SourceFlags bars the update. Replacing fragments 2 to 4 with
// a single one gives FirstIndex = LastIndex = 2 and Delta = 3 - 1 = 2. If the new content is
// empty, LastIndex is FirstIndex - 1.
bool TPelkKernel::UpdateField(TUFragment* Fragment, TUSegment* Segment, int& FirstIndex, int& LastIndex, int& Delta) {
  FirstIndex = LastIndex = -1;
  Delta = 0;
  if (!Fragment || Fragment->Source.empty() || (Fragment->SourceFlags & 4) || !Segment || Segment->Objects.empty())
    return false;
  auto* source = dynamic_cast<TUParagraph*>(Segment->Objects.First());
  TUParagraph* para = ParagraphOf(Fragment);
  if (!source || source->Fragments.empty() || !para) return false;
  const int at = para->Fragments.IndexOf(Fragment);
  const int first = TUEdit::SourceStartUObject(para, Fragment->Source, at);
  const int last = TUEdit::SourceEndUObject(para, Fragment->Source, at);
  if (first < 0 || last < first) return false;
  // Both may name fragments that are freed below.
  UCursorPos.reset();
  USelection.reset();
  // The template: the old field's first run (its first fragment when it has none).
  TUFragment* model = para->Fragments[first];
  for (int i = first; i <= last; ++i)
    if (dynamic_cast<TUChars*>(para->Fragments[i])) {
      model = para->Fragments[i];
      break;
    }
  // Cloned before the old field is freed, so its look outlives it.
  TUPtr<TUFragment> templ = CloneUObject(model);
  // Copies, since Fragment itself is among the fragments freed next.
  const std::string fieldSource = Fragment->Source, fieldType = Fragment->SourceType;
  const int oldCount = last - first + 1;
  // Backwards, so that the indices still to be visited do not shift.
  for (int i = last; i >= first; --i) FreeUObject(para->Fragments[i]);
  // The new content: a clone of the segment's first paragraph without a final end run.
  TUPtr<TUParagraph> content = CloneUObject(source);
  if (!content->Fragments.empty() && TUEdit::IsEop(content->Fragments.Last())) FreeUObject(content->Fragments.Last());
  // The field's files come into the document's folder; a name that would leave the segment's folder names nothing.
  std::error_code ec;
  // Stays empty for a document without a folder; the check for files already in place is then
  // skipped.
  const std::filesystem::path target =
      UDocument->Folder.empty() ? std::filesystem::path() : platform::ToFsPath(UDocument->Folder);
  for (TUObject* obj : content->Children())
    if (auto* file = dynamic_cast<TUFile*>(obj); file && !file->Name.empty() && !file->AbsPath) {
      const std::optional<std::filesystem::path> source =
          ResolveAttachedFile(Segment->FilePath, file->Name, false, false);
      if (source && !target.empty() && std::filesystem::equivalent(source->parent_path(), target, ec)) {
        file->Name = platform::FromFsPath(source->filename());  // already in the document's folder
        continue;
      }
      try {
        // A file that cannot be found gets an empty name. One that fails to copy is reported and
        // emptied as well, and the field is still updated.
        file->Name = source ? RenamedCopyAttachedPath(*source, target, file->Name) : std::string();
      } catch (const EObservedException& e) {
        e.NotifyExceptionObserver();
        file->Name.clear();
      }
    }
  const int newCount = content->Fragments.Count();
  int index = first;
  while (!content->Fragments.empty()) {
    // Adding moves the fragment out of content, which is what ends the loop. The rising index
    // keeps the order.
    TUFragment* f = para->AddTo(para->Fragments, content->Fragments.First(), index);
    TUEdit::CopyAttrs(f, templ.get(), false);
    // The clone still carries the IDs of its source, so the fragment and everything below it are
    // numbered anew.
    f->ID = UDocument->NewID();
    for (TUObject* obj : f->Children()) obj->ID = UDocument->NewID();
    f->Source = fieldSource;
    f->SourceType = fieldType;
    f->SourceFlags = 0;
    // Bit 1 marks the field's first fragment and bit 2 its last; a field of one fragment has both,
    // so 3.
    if (index == first) f->SourceFlags |= 1;
    if (index == first + newCount - 1) f->SourceFlags |= 2;
    // These fragments go in without a paste by the editing engine, so its insert handler is called
    // by hand for each one and its children.
    OnInsertHandler(UEdit.get(), f);
    for (TUObject* obj : f->Children()) OnInsertHandler(UEdit.get(), obj);
    ++index;
  }
  FirstIndex = first;
  LastIndex = first + newCount - 1;
  Delta = oldCount - newCount;
  return true;
}

// Refreshes the fields between two fragment indices, both included; a To of -1 means the end of
// the paragraph. The host may supply a segment or name a file and item to read it from. The range
// moves with the content as fields grow or shrink.
void TPelkKernel::UpdateParaFields(TUParagraph* Paragraph, int From, int To) {
  if (!OnUpdateField || !Paragraph || Paragraph->Fragments.empty()) return;
  const int lastIndex = Paragraph->Fragments.Count() - 1;
  if (To == -1 || To > lastIndex) To = lastIndex;
  if (From < 0) From = 0;
  if (To < From) To = From;
  for (int i = From; i <= To && i < Paragraph->Fragments.Count();) {
    TUFragment* f = Paragraph->Fragments[i];
    if (!f->Source.empty()) {
      if (!(f->SourceFlags & 4)) {
        TUPtr<TUSegment> segment;
        std::string file, item;
        OnUpdateField(f->Source, f->SourceType, segment, file, item);
        if (!segment && !file.empty() && !item.empty()) segment = FieldSegmentFromFile(file, item);
        int first = 0, last = 0, delta = 0;
        if (segment && UpdateField(f, segment.get(), first, last, delta)) {
          // Goes on behind the new content and moves the end by the difference. If fragments 2 to
          // 4 become one and To was 6, i becomes 3 and To becomes 4.
          i = last + 1;
          To -= delta;
          continue;
        }
      }
      // The field is asked once: the walk goes on after its last fragment.
      const int end = TUEdit::SourceEndUObject(Paragraph, f->Source, i);
      // The maximum guarantees a step forward even if the field's end is not found.
      i = std::max(i, end) + 1;
      continue;
    }
    // Cells of a nested table are refreshed in full, whatever the limits for this paragraph. A
    // table that is itself part of a field does not get here.
    if (auto* table = dynamic_cast<TUTable*>(f))
      for (TURow* row : table->Rows)
        for (TUCell* cell : row->Cells)
          for (TUAreaPart* part : cell->Parts)
            if (auto* p = dynamic_cast<TUParagraph*>(part)) UpdateParaFields(p, 0, -1);
    ++i;
  }
}

// Mind the parameter order: the last fragment comes before the last paragraph, and the first
// fragment at the very end. FirstFragment applies to the first paragraph and LastFragment to the
// last; those between are refreshed whole. -1 stands for the end in both last values.
void TPelkKernel::UpdateAreaPartsFields(const TUList<TUAreaPart>& Parts, int FirstPara, int LastFragment,
                                        int LastPara, int FirstFragment) {
  if (Parts.empty()) return;
  if (LastPara == -1 || LastPara >= Parts.Count()) LastPara = Parts.Count() - 1;
  if (FirstPara < 0) FirstPara = 0;
  for (int i = FirstPara; i <= LastPara && i < Parts.Count(); ++i) {
    auto* p = dynamic_cast<TUParagraph*>(Parts[i]);
    if (!p) continue;
    UpdateParaFields(p, i == FirstPara ? FirstFragment : 0, i == LastPara ? LastFragment : -1);
  }
}

void TPelkKernel::UpdateFields(bool All) {
  if (!UDocument) return;
  try {
    if (All) {
      UpdateAreaPartsFields(UDocument->Parts, 0, -1, -1, 0);
    } else if (HasSelection() && USelection->Kind == cuSelection_Range) {
      TUParagraph* first = ParagraphOf(USelection->StartFragment);
      TUParagraph* last = ParagraphOf(USelection->EndFragment);
      // Both ends must lie in the same area, because the paragraph indices are counted within one
      // list.
      if (first && last && first->ParentList && first->ParentList == last->ParentList) {
        auto& parts = static_cast<TUList<TUAreaPart>&>(*first->ParentList);
        UpdateAreaPartsFields(parts, parts.IndexOf(first), last->Fragments.IndexOf(USelection->EndFragment),
                              parts.IndexOf(last), first->Fragments.IndexOf(USelection->StartFragment));
      }
    } else if (HasSelection() && USelection->Kind == cuSelection_Cells) {
      // The cells are gathered first, because UpdateField drops the selection the walk reads from.
      std::vector<TUCell*> cells;
      ForEachSelectedCell(*USelection, true, [&](TUCell* c) {
        cells.push_back(c);
        return true;
      });
      for (TUCell* c : cells)
        for (TUAreaPart* part : c->Parts)
          if (auto* p = dynamic_cast<TUParagraph*>(part)) UpdateParaFields(p, 0, -1);
    } else if (HasCaret()) {
      if (TUParagraph* p = ParagraphOf(UCursorPos->Fragment)) {
        const int i = p->Fragments.IndexOf(UCursorPos->Fragment);
        // Only the fragment at the caret is asked; if it belongs to a field, the whole field is
        // replaced.
        UpdateParaFields(p, i, i);
      }
    }
  } catch (...) {
    AbandonEdit();
    throw;
  }
  // The old positions may name replaced fragments, so the command ends without caret or selection.
  UCursorPos.reset();
  USelection.reset();
  FinishEdit(GlobalModification());
}

// ---------------------------------------------------------------------------------------------------------------
// Text substitution

void TPelkKernel::RequestTextSubst() {
  if (ReadOnly || !UDocument || (!HasCaret() && !HasSelection()) || !OnRequestTextSubst) return;
  if (GetReadOnlyContext()) return;
  std::string text, link;
  TUPtr<TUChars> blank;
  int left = 0, top = 0, right = 0, bottom = 0;
  auto toPx = [&](double X, double Y, int& PX, int& PY) {
    const double s = VDocument ? VDocument->Scale_PPL : 1.0;
    // Takes off the scroll offset, scales and rounds to the nearest pixel: X = 11, XPos = 4 and a
    // scale of 1.5 give 10.5, and with the added 0.5 the result is 11.
    PX = Floor((X - (VDocument ? VDocument->XPos : 0)) * s + 0.5);
    PY = Floor((Y - (VDocument ? VDocument->YPos : 0)) * s + 0.5);
  };
  if (!HasSelection()) {
    auto* run = dynamic_cast<TUChars*>(UCursorPos->Fragment);
    if (!run) return;  // a caret before a block
    // Inside a link that may not be broken, the whole run is selected and offered, so the host's
    // answer replaces the link. At index 0 the caret is still before the link and this does not
    // apply.
    if (!run->Link.empty() && UCursorPos->Index > 0 && !TextSubstBreakLinks) {
      text = run->Text;
      link = run->Link;
      NewRange(run, 0, run, TUEdit::UObjectLastIndex(run));
    } else {
      blank = TUChars::CreateDefault();
      TUEdit::CopyAttrs(blank.get(), run, false);
      blank->Text = " ";
      // A caret has no width: left and right are equal and only the height of the line is offered.
      const TPositionAbsCoord c = GetPositionAbsCoord(UCursorPos->Fragment, UCursorPos->Index);
      toPx(c.X, c.Y, left, top);
      toPx(c.X, c.Y + c.Height, right, bottom);
    }
  } else {
    TUSelection& sel = *USelection;
    if (sel.Kind != cuSelection_Range || !sel.StartFragment || !sel.EndFragment) return;
    if (sel.StartFragment == sel.EndFragment) {
      auto* run = dynamic_cast<TUChars*>(sel.StartFragment);
      if (!run) return;  // a block offers nothing
      link = run->Link;
      if (!run->Link.empty() && TextSubstExpandSel) {
        sel.StartIndex = 0;
        sel.EndIndex = TUEdit::UObjectLastIndex(run);
        text = run->Text;
      } else {
        const int from = std::clamp(sel.StartIndex, 0, static_cast<int>(run->Text.size()));
        // EndIndex is inclusive, hence the + 1 below: 1 to 3 in "Hello" gives "ell". An end before
        // the start is raised to from - 1, which gives an empty text.
        const int to = std::clamp(sel.EndIndex, from - 1, static_cast<int>(run->Text.size()) - 1);
        text = run->Text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from + 1));
      }
    } else {
      bool allRuns = true, sameLink = true;
      const std::string firstLink = sel.StartFragment->Link;
      // Both versions are collected in one walk: whole takes the complete runs, cut only the
      // selected part. From index 2 of "Hello" to index 1 of "World", cut is "lloWo".
      std::string whole, cut;
      ForEachRangeFragment(sel.StartFragment, sel.EndFragment, [&](TUFragment* f) {
        auto* run = dynamic_cast<TUChars*>(f);
        if (!run) allRuns = false;
        if (f->Link != firstLink) sameLink = false;
        if (run) {
          whole += run->Text;
          const std::size_t from = f == sel.StartFragment ? static_cast<std::size_t>(std::max(0, sel.StartIndex)) : 0;
          std::size_t to = run->Text.size();
          if (f == sel.EndFragment) to = std::min(to, static_cast<std::size_t>(std::max(0, sel.EndIndex) + 1));
          if (from < to) cut += run->Text.substr(from, to - from);
        }
        return true;
      });
      // With differing links neither text nor link is offered. With one link but something other
      // than text in the range, the link is offered and the text stays empty.
      if (!sameLink) {
        text.clear();
        link.clear();
      } else {
        link = firstLink;
        if (!allRuns) {
          text.clear();
        } else if (!link.empty() && TextSubstExpandSel) {
          sel.StartIndex = 0;
          sel.EndIndex = TUEdit::UObjectLastIndex(sel.EndFragment);
          text = whole;
        } else {
          text = cut;
        }
      }
    }
  }
  // A separate test, not an else, because the caret branch above may have selected a link.
  if (HasSelection()) {
    const TPositionAbsCoord a = GetPositionAbsCoord(USelection->StartFragment, USelection->StartIndex);
    const TPositionAbsCoord b = GetPositionAbsCoord(USelection->EndFragment, USelection->EndIndex);
    // The right edge of the last character: where the next one starts in the same block, else the block's edge.
    double endX = b.X;
    if (TVBlock* block = FindVBlock(USelection->EndFragment, USelection->EndIndex)) {
      const TVCoords c = GetVBlockAbsCoords(block);
      endX = c.X + block->Width;
      auto* text = dynamic_cast<TVText*>(block);
      if (text && USelection->EndIndex < text->EndIndex)
        endX = GetPositionAbsCoord(USelection->EndFragment, USelection->EndIndex + 1).X;
    }
    toPx(a.X, a.Y, left, top);
    toPx(endX, b.Y + b.Height, right, bottom);
  }
  // The rectangle is cut to the visible area, so a selection scrolled out of view shrinks to an
  // edge.
  if (VDocument && VDocument->View) {
    const int w = VDocument->View->Width(), h = VDocument->View->Height();
    left = std::clamp(left, 0, w);
    right = std::clamp(right, 0, w);
    top = std::clamp(top, 0, h);
    bottom = std::clamp(bottom, 0, h);
  }
  const std::string offeredText = text, offeredLink = link;
  OnRequestTextSubst(this, left, top, right, bottom, text, link);
  // An empty text means no substitution, even if the link was changed. An answer equal to the
  // offer leaves the document untouched.
  if (text.empty() || (text == offeredText && link == offeredLink)) return;
  const TPelkToolbarState& t = Toolbar;
  TUPtr<TUSegment> segment = NewSegment();
  TUParagraph* para = segment->AddTo(segment->Objects, TUParagraph::CreateDefault());
  // Defaults come first and are then overridden by what the toolbar has defined. For a link,
  // colour and underline come from the link settings instead.
  TUEdit::CopyParaAttrs(para, DefaultUParagraph.get());
  TUChars* run = para->AddTo(para->Fragments, TUChars::CreateDefault());
  TUEdit::CopyAttrs(run, DefaultUChars.get(), false);
  run->Text = text;
  run->Link = link;
  if (!link.empty()) {
    run->Color = TColorToTUColor(LinkTextColor);
    run->Underline = LinkUnderline;
  } else {
    if (t.FontColorDefined) run->Color = t.FontColor;
    if (t.UnderlineDefined) run->Underline = t.Underline;
  }
  if (t.BoldDefined) run->Bold = t.Bold;
  if (t.ItalicDefined) run->Italic = t.Italic;
  if (t.VAlignDefined) run->VAlign = t.VAlign;
  if (t.FontSizeDefined) run->Size = t.FontSize;
  if (t.FontNameDefined && !t.FontName.empty()) run->Font = t.FontName;
  // Set only when there was a bare caret: a space in the look of the run at the caret then follows
  // the new text.
  if (blank) para->AddTo(para->Fragments, std::move(blank));
  // This also clears the range, including one widened above, so the new run takes the place of
  // what was offered.
  PasteAsGlobal(std::move(segment));
}

// ---------------------------------------------------------------------------------------------------------------
// The active cell

std::string TPelkKernel::GetActiveCell() const {
  if (!ActiveCell) return {};
  // The marker is recognised by its address, before an ID would be read from it.
  if (ActiveCell == NoActiveCellMarker()) return "---";
  return ActiveCell->ID;
}

// Takes the same strings that GetActiveCell returns: empty for no active cell, "---" for a fence
// without a cell, otherwise a cell ID. An unknown ID leaves everything as it was.
void TPelkKernel::SetActiveCell(const std::string& Value) {
  if (!UDocument) return;
  // The active cell's layout hook (no other client sets one on cells) forgets the cell when an edit frees it.
  auto activate = [this](TUObject* Cell) {
    // The previous cell gives up its hook when another takes over. The marker gets no hook.
    if (ActiveCell && ActiveCell != NoActiveCellMarker() && ActiveCell != Cell) ActiveCell->OnLayoutRelease = nullptr;
    ActiveCell = Cell;
    if (Cell && Cell != NoActiveCellMarker())
      Cell->OnLayoutRelease = [this](TUObject* Obj) {
        if (ActiveCell == Obj) ActiveCell = nullptr;
      };
  };
  if (Value.empty()) {
    activate(nullptr);
  } else if (Value == "---") {
    activate(NoActiveCellMarker());
    UCursorPos.reset();
    SetToolbarAtContext();
  } else {
    TUCell* cell = TUEdit::FindUObject<TUCell>(UDocument.get(), Value);
    if (!cell) return;
    activate(cell);
    // A read-only document has no caret and gets none.
    if (!ReadOnly) {
      auto* first = cell->Parts.empty() ? nullptr : dynamic_cast<TUParagraph*>(cell->Parts.First());
      // Noted before PutCursorToCell, which fills an empty cell. Only then has the document
      // changed and does the layout have to be built again.
      const bool grows = !first || first->Fragments.empty();
      USelection.reset();
      PutCursorToCell(cell);
      SetToolbarAtContext();
      if (grows && PlixBuilder) PlixBuilder->BuildVDocument(GlobalModification());
    }
  }
  UpdateVisuals();
}

// ---------------------------------------------------------------------------------------------------------------
// The create-table dialog

bool TPelkKernel::CreateTable(bool UseDefaults) {
  if (!UDocument || !UCursorPos || !GuardA()) return false;
  SetTableProperties(ColsCount, RowsCount, ColsWidth, RowsHeight, UseDefaults ? BorderType : cuBorder_Solid,
                     UseDefaults ? BorderWidth : 1.0, UseDefaults ? BorderColor : CreateTUColor(0, 0, 0));
  bool done = false;
  try {
    // The dialog gets the caret and the editing engine to work with; nothing is pasted here. After
    // a true result only layout and view remain to be brought up to date.
    done = ExecuteCreateTableDialog(UCursorPos.get(), UEdit.get(), MinSize);
  } catch (...) {
    AbandonEdit();
    throw;
  }
  if (!done) return false;
  GlobalBuild();
  UpdateVisuals();
  return true;
}

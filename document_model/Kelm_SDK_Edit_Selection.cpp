// Selection operations and typing: copying, cutting, clearing and pasting segments, typing and deleting single
// characters, splitting and joining runs, trimming segments.
#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_Edit_Internal.h"

using kelm_edit::ParagraphOf;

namespace {

constexpr int kFieldStart = 1;
constexpr int kFieldEnd = 2;

// A paragraph's own end: an end run that is its paragraph's last fragment. A carriage-return run anywhere else is
// an ordinary one-character run, so no operation merges a paragraph into itself.
bool EndsParagraph(const TUFragment* Fragment) {
  const TUParagraph* p = ParagraphOf(Fragment);
  return p && TUEdit::IsEop(Fragment) && p->Fragments.Last() == Fragment;
}

std::string NewIDOf(TUDocument* Document) { return Document ? Document->NewID() : std::string("0"); }

// Runs similar for joining: every attribute but SourceFlags equal.
bool SimilarForJoin(const TUChars* First, const TUChars* Second) {
  return TUEdit::IsSimilar(First, Second, TUAttrsSet{cuAttr_All, cuAttr_SourceFlags});
}

// The fragment before (Step -1) or after (Step 1) Fragment in its own paragraph; nil at the paragraph's edge.
TUFragment* Neighbour(const TUFragment* Fragment, int Step) {
  TUParagraph* p = ParagraphOf(Fragment);
  if (!p) return nullptr;
  const int index = p->Fragments.IndexOf(Fragment) + Step;
  return index >= 0 && index < p->Fragments.Count() ? p->Fragments[index] : nullptr;
}

// Joins two runs when both are runs (nil-safe); the number of characters moved.
int JoinRuns(TUFragment* First, TUFragment* Second, TUCursorPos* CursorPos) {
  auto* a = dynamic_cast<TUChars*>(First);
  auto* b = dynamic_cast<TUChars*>(Second);
  return a && b ? TUEdit::UniteUCharsIfSimilar(a, b, CursorPos) : 0;
}

void SetCaret(TUCursorPos* CursorPos, TUDocument* Document, TUFragment* Fragment, int Index) {
  if (!CursorPos) return;
  if (!Fragment) {
    CursorPos->Kind = cuCursorPos_None;
    return;
  }
  if (Document) CursorPos->UDocument = Document;
  CursorPos->Kind = cuCursorPos_Text;
  CursorPos->Fragment = Fragment;
  CursorPos->Index = Index;
}

// The third split: at the caret of a paste, the tail becomes a new run with the run's look but no field data.
TUChars* SplitForPaste(TUChars* Run, int Index, TUDocument* Document) {
  TUPtr<TUChars> tail = TUChars::CreateDefault();
  tail->ID = NewIDOf(Document);
  TUEdit::CopyAttrs(tail.get(), Run, false);
  tail->Text = Run->Text.substr(static_cast<std::size_t>(Index));
  Run->Text.resize(static_cast<std::size_t>(Index));
  TUParagraph* p = ParagraphOf(Run);
  return p->AddTo(p->Fragments, std::move(tail), p->Fragments.IndexOf(Run) + 1);
}

// Moves every fragment of From to the end of To in one step (nothing when they are one paragraph).
void MoveFragments(TUParagraph* From, TUParagraph* To) {
  if (From == To) return;
  MoveUObjects(From->Fragments, 0, From->Fragments.Count(), To->Fragments);
}

// The identifier of an object as a number when it is written the canonical decimal way ("17", not "017" or "+17"),
// so that numbers and texts compare as the identifiers themselves do.
bool CanonicalNumber(std::string_view ID, long long& Value) {
  if (ID.empty() || ID.size() > 18 || (ID.size() > 1 && ID[0] == '0')) return false;
  auto [ptr, ec] = std::from_chars(ID.data(), ID.data() + ID.size(), Value);
  return ec == std::errc() && ptr == ID.data() + ID.size() && Value >= 0;
}

// Decides which identifiers a paste into a document may keep: one that no object of the document carries, that no
// object pasted before kept, and, when it is a number, one below the document's counter, so that NewID never hands
// it out again. Numbers are looked up in a sorted array, other identifiers in a hash set.
class TKeptIDs {
 public:
  explicit TKeptIDs(TUDocument* Document) {
    long long counter = 0;
    HasCounter_ = CanonicalNumber(Document->ID, counter);
    Counter_ = counter;
    present_ = Document->Children();
    for (TUObject* obj : present_) {
      long long n = 0;
      if (CanonicalNumber(obj->ID, n))
        Numbers_.push_back(n);
      else
        Texts_.insert(obj->ID);
    }
    std::sort(Numbers_.begin(), Numbers_.end());
  }
  // Whether ID may be kept; a kept identifier is remembered.
  bool Keep(const std::string& ID) {
    if (ID.empty()) return false;
    long long n = 0;
    if (CanonicalNumber(ID, n)) {
      if (!HasCounter_ || n >= Counter_) return false;
      if (std::binary_search(Numbers_.begin(), Numbers_.end(), n)) return false;
      return KeptNumbers_.insert(n).second;
    }
    // A number written another way ("007") cannot meet the counter's numbers, only the same text.
    if (Texts_.count(ID)) return false;
    return KeptTexts_.insert(ID).second;
  }

 private:
  std::vector<TUObject*> present_;
  bool HasCounter_ = false;
  long long Counter_ = 0;
  std::vector<long long> Numbers_;
  std::unordered_set<std::string_view> Texts_;
  std::unordered_set<long long> KeptNumbers_;
  std::unordered_set<std::string> KeptTexts_;
};

bool IsBlank(unsigned char Ch) { return Ch <= 32; }

// The walk of a trim: from the start (Step 1) or the end (Step -1) of a segment of paragraphs.
void TrimSegment(TUSegment* Segment, int Step) {
  if (!Segment) return;
  if (Segment->Objects.Count() == 1 && dynamic_cast<TUBlock*>(Segment->Objects.First())) return;
  while (!Segment->Objects.empty()) {
    auto* p = dynamic_cast<TUParagraph*>(Step > 0 ? Segment->Objects.First() : Segment->Objects.Last());
    if (!p) return;
    while (!p->Fragments.empty()) {
      auto* run = dynamic_cast<TUChars*>(Step > 0 ? p->Fragments.First() : p->Fragments.Last());
      if (!run) return;  // a block ends the walk
      std::string& text = run->Text;
      if (Step > 0) {
        std::size_t n = 0;
        while (n < text.size() && IsBlank(static_cast<unsigned char>(text[n]))) ++n;
        text.erase(0, n);
      } else {
        std::size_t n = text.size();
        while (n > 0 && IsBlank(static_cast<unsigned char>(text[n - 1]))) --n;
        text.resize(n);
      }
      if (!text.empty()) return;
      FreeUObject(run);
    }
    FreeUObject(p);
  }
}

// Clears the content of a cell.
void EmptyCell(TUCell* Cell) {
  while (!Cell->Parts.empty()) FreeUObject(Cell->Parts.First());
  while (!Cell->Absolutes.empty()) FreeUObject(Cell->Absolutes.First());
}

// The rectangle of a cell selection, LowerRight's spans included; empty when the cells are not of one table.
kelm_edit::TCellRect SelectionRect(const TUSelection* Selection) {
  return kelm_edit::CellRect(Selection->UpperLeftCell, Selection->LowerRightCell, true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Splitting and joining runs

void TUEdit::BreakUChars(TUChars* Chars, int Index, TUCursorPos* CursorPos, TUDocument* Document, bool NewIsTail) {
  if (!Chars || Index < 1 || Index > static_cast<int>(Chars->Text.size()) - 1) return;
  if (!Document && CursorPos) Document = CursorPos->UDocument;
  TUParagraph* p = ParagraphOf(Chars);
  if (!Document || !p) return;
  TUPtr<TUChars> fresh = CloneUObject(Chars);
  fresh->ID = Document->NewID();
  const bool field = !Chars->Source.empty();
  const auto at = static_cast<std::size_t>(Index);
  const bool caretHere = CursorPos && CursorPos->Kind == cuCursorPos_Text && CursorPos->Fragment == Chars;
  const int index = p->Fragments.IndexOf(Chars);
  if (NewIsTail) {
    fresh->Text = Chars->Text.substr(at);
    Chars->Text.resize(at);
    if (field) {
      Chars->SourceFlags &= ~kFieldEnd;
      fresh->SourceFlags &= ~kFieldStart;
    }
    fresh->OnLayoutRelease = Chars->OnLayoutRelease;
    TUChars* tail = p->AddTo(p->Fragments, std::move(fresh), index + 1);
    if (caretHere && CursorPos->Index >= Index) {
      CursorPos->Fragment = tail;
      CursorPos->Index -= Index;
    }
  } else {
    fresh->Text = Chars->Text.substr(0, at);
    Chars->Text.erase(0, at);
    if (field) {
      fresh->SourceFlags &= ~kFieldEnd;
      Chars->SourceFlags &= ~kFieldStart;
    }
    fresh->OnLayoutRelease = Chars->OnLayoutRelease;
    TUChars* head = p->AddTo(p->Fragments, std::move(fresh), index);
    if (caretHere) {
      if (CursorPos->Index < Index)
        CursorPos->Fragment = head;
      else
        CursorPos->Index -= Index;
    }
  }
}

int TUEdit::UniteUCharsIfSimilar(TUChars* First, TUChars* Second, TUCursorPos* CursorPos) {
  const int moved = kelm_edit::TakeInUChars(First, Second, CursorPos);
  if (moved < 0) return 0;
  FreeUObject(Second);
  return moved;
}

int kelm_edit::TakeInUChars(TUChars* First, TUChars* Second, TUCursorPos* CursorPos) {
  using E = TUEdit;
  if (!First || !Second || First == Second || E::IsEop(First) || E::IsEop(Second)) return -1;
  if (!SimilarForJoin(First, Second)) return -1;
  if (!First->Source.empty() && ((First->SourceFlags & kFieldEnd) || (Second->SourceFlags & kFieldStart))) return -1;
  const int moved = static_cast<int>(Second->Text.size());
  if (CursorPos && CursorPos->Kind == cuCursorPos_Text && CursorPos->Fragment == Second) {
    if (Second->Text.empty()) {
      CursorPos->Kind = cuCursorPos_None;
    } else {
      CursorPos->Fragment = First;
      CursorPos->Index += static_cast<int>(First->Text.size());
    }
  }
  First->Text += Second->Text;
  Second->Text.clear();
  if (!Second->Source.empty() && (Second->SourceFlags & kFieldEnd)) First->SourceFlags |= kFieldEnd;
  return moved;
}

namespace {

void UniteInTable(TUTable* Table);

void UniteInParagraph(TUParagraph* p) {
  int i = 0;
  while (i < p->Fragments.Count()) {
    TUFragment* f = p->Fragments[i];
    if (auto* table = dynamic_cast<TUTable*>(f)) UniteInTable(table);
    if (i + 1 >= p->Fragments.Count()) break;
    auto* a = dynamic_cast<TUChars*>(f);
    auto* b = dynamic_cast<TUChars*>(p->Fragments[i + 1]);
    const int count = p->Fragments.Count();
    if (a && b) TUEdit::UniteUCharsIfSimilar(a, b, nullptr);
    if (p->Fragments.Count() == count) ++i;  // no join: go on; after a join a third similar run may follow
  }
}

void UniteInParts(const TUList<TUAreaPart>& Parts) {
  for (TUAreaPart* part : Parts)
    if (auto* p = dynamic_cast<TUParagraph*>(part)) UniteInParagraph(p);
}

void UniteInTable(TUTable* Table) {
  for (TURow* row : Table->Rows)
    for (TUCell* cell : row->Cells) {
      UniteInParts(cell->Parts);
      for (TUAbsolute* abs : cell->Absolutes)
        if (auto* table = dynamic_cast<TUTable*>(abs->Block.get())) UniteInTable(table);
    }
}

}  // namespace

void TUEdit::UniteAllSimilarUChars(TUListBase& Parts) {
  for (int i = 0; i < Parts.Count(); ++i)
    if (auto* p = dynamic_cast<TUParagraph*>(Parts.ObjectAt(i))) UniteInParagraph(p);
}

void TUEdit::TrimUSegmentLeft(TUSegment* Segment) { TrimSegment(Segment, 1); }
void TUEdit::TrimUSegmentRight(TUSegment* Segment) { TrimSegment(Segment, -1); }
void TUEdit::TrimUSegment(TUSegment* Segment) {
  TrimUSegmentLeft(Segment);
  TrimUSegmentRight(Segment);
}

// ---------------------------------------------------------------------------------------------------------------
// Typing

void TUEdit::InsertSymbol(TUCursorPos* CursorPos, char Ch, const std::string& Style, TUVAlignType VAlign,
                          const std::string& Link, const std::string& FontName, double Size, TUColor Color, bool Bold,
                          bool Italic, bool Underline) {
  if (!CursorPos || CursorPos->Kind == cuCursorPos_None) return;
  TUFragment* f = CursorPos->Fragment;
  TUParagraph* p = ParagraphOf(f);
  if (!p) return;
  TUDocument* doc = UDocument ? UDocument : CursorPos->UDocument;
  auto typed = [&](const TUFragment* run) {
    return dynamic_cast<const TUChars*>(run) && !IsEop(run) &&
           IsSimilar(run, Style, std::string(), std::string(), 0, VAlign, Link, FontName, Size, Color, Bold, Italic,
                     Underline, std::string());
  };
  auto newRun = [&](int index) {
    TUPtr<TUChars> run = TUChars::CreateDefault();
    run->ID = NewIDOf(doc);
    CopyAttrs(run.get(), Style, std::string(), std::string(), 0, VAlign, Link, FontName, Size, Color, Bold, Italic,
              Underline);
    run->Text = std::string(1, Ch);
    p->AddTo(p->Fragments, std::move(run), index);
  };
  const int fi = p->Fragments.IndexOf(f);
  // 1. Behind a similar run: the character goes to its end; the caret still stands behind it.
  if (CursorPos->Index == 0 && fi > 0 && typed(p->Fragments[fi - 1])) {
    static_cast<TUChars*>(p->Fragments[fi - 1])->Text += Ch;
    return;
  }
  auto* run = dynamic_cast<TUChars*>(f);
  // 2. Before a block or a paragraph end: a new run.
  if (!run || IsEop(run)) {
    newRun(fi);
    return;
  }
  // 3. Inside a similar run.
  if (typed(run)) {
    const auto at = static_cast<std::size_t>(std::clamp(CursorPos->Index, 0, static_cast<int>(run->Text.size())));
    run->Text.insert(at, 1, Ch);
    CursorPos->Index = static_cast<int>(at) + 1;
    return;
  }
  // 4. Otherwise the run is split at the caret, the tail a full copy with a new identifier, and a new run goes
  //    before the caret's fragment.
  if (CursorPos->Index > 0 && CursorPos->Index < static_cast<int>(run->Text.size())) {
    TUPtr<TUChars> tail = CloneUObject(run);
    tail->ID = NewIDOf(doc);
    tail->Text = run->Text.substr(static_cast<std::size_t>(CursorPos->Index));
    run->Text.resize(static_cast<std::size_t>(CursorPos->Index));
    CursorPos->Fragment = p->AddTo(p->Fragments, std::move(tail), fi + 1);
    CursorPos->Index = 0;
  }
  newRun(p->Fragments.IndexOf(CursorPos->Fragment));
}

void TUEdit::DeleteSymbol(TUCursorPos* CursorPos, bool Forward) {
  if (!CursorPos || CursorPos->Kind == cuCursorPos_None || !CursorPos->Fragment) return;
  TUFragment* target = CursorPos->Fragment;
  int targetIndex = CursorPos->Index;
  if (!ParagraphOf(target)) return;
  if (Forward) {
    if (IsEop(target) && !GetNextFragment(target)) return;  // the last paragraph end of an area stays
  } else if (targetIndex > 0) {
    --targetIndex;
  } else {
    target = GetPrevFragment(target);
    if (!target) return;
    targetIndex = UObjectLastIndex(target);
  }
  TUParagraph* p = ParagraphOf(target);
  if (!p) return;

  if (EndsParagraph(target)) {
    TUFragment* following = GetNextFragment(target);
    if (!following) return;
    if (p->Fragments.Count() == 1) {
      // An empty paragraph goes.
      FreeUObject(p);
      SetCaret(CursorPos, nullptr, following, 0);
      return;
    }
    // The next paragraph is merged into this one.
    TUParagraph* next = ParagraphOf(following);
    TUFragment* before = Neighbour(target, -1);
    FreeUObject(target);
    MoveFragments(next, p);
    FreeUObject(next);
    SetCaret(CursorPos, nullptr, following, 0);
    JoinRuns(before, following, CursorPos);
    return;
  }
  auto* run = dynamic_cast<TUChars*>(target);
  if (!run || run->Text.size() <= 1) {
    TUFragment* following = Neighbour(target, 1);
    TUFragment* before = Neighbour(target, -1);
    FreeUObject(target);
    SetCaret(CursorPos, nullptr, following, 0);
    JoinRuns(before, following, CursorPos);
    return;
  }
  if (targetIndex < 0 || targetIndex >= static_cast<int>(run->Text.size())) return;
  run->Text.erase(static_cast<std::size_t>(targetIndex), 1);
  if (targetIndex >= static_cast<int>(run->Text.size()))
    SetCaret(CursorPos, nullptr, Neighbour(run, 1), 0);
  else
    SetCaret(CursorPos, nullptr, run, targetIndex);
}

// ---------------------------------------------------------------------------------------------------------------
// Copy, cut, clear

TUPtr<TUSegment> TUEdit::CopySelection(const TUSelection* Selection) {
  if (!Selection || Selection->Kind == cuSelection_None) return {};
  TUDocument* doc = UDocument ? UDocument : Selection->UDocument;
  TUPtr<TUSegment> segment = TUSegment::Create(doc);
  switch (Selection->Kind) {
    case cuSelection_Range: {
      TUFragment* start = Selection->StartFragment;
      TUFragment* end = Selection->EndFragment;
      TUParagraph* sp = ParagraphOf(start);
      TUParagraph* ep = ParagraphOf(end);
      if (!sp || !ep || !sp->ParentList || sp->ParentList != ep->ParentList) return {};
      if (!Follow(end, Selection->EndIndex, start, Selection->StartIndex)) return {};
      TUListBase* area = sp->ParentList;
      TUChars* firstClone = nullptr;
      TUChars* lastClone = nullptr;
      for (int pi = area->IndexOf(sp), last = area->IndexOf(ep); pi <= last; ++pi) {
        auto* p = dynamic_cast<TUParagraph*>(area->ObjectAt(pi));
        if (!p) continue;
        TUPtr<TUParagraph> copy = TUParagraph::Create();
        TUParagraph* shell = copy.get();
        // The paragraph's own attributes without its fragments.
        CopyParaAttrs(shell, p);
        shell->ID = p->ID;
        shell->Category = p->Category;
        shell->Hint = p->Hint;
        segment->AddTo(segment->Objects, std::move(copy));
        const int from = p == sp ? p->Fragments.IndexOf(start) : 0;
        const int to = p == ep ? p->Fragments.IndexOf(end) : p->Fragments.Count() - 1;
        for (int fi = from; fi >= 0 && fi <= to; ++fi) {
          TUFragment* clone = shell->AddTo(shell->Fragments, CloneUObject(p->Fragments[fi]));
          if (p->Fragments[fi] == start) firstClone = dynamic_cast<TUChars*>(clone);
          if (p->Fragments[fi] == end) lastClone = dynamic_cast<TUChars*>(clone);
        }
      }
      if (lastClone && Selection->EndIndex < UObjectLastIndex(lastClone))
        lastClone->Text.resize(static_cast<std::size_t>(std::max(Selection->EndIndex + 1, 0)));
      if (firstClone && Selection->StartIndex > 0)
        firstClone->Text.erase(0, std::min(static_cast<std::size_t>(Selection->StartIndex), firstClone->Text.size()));
      break;
    }
    case cuSelection_Block:
      if (!Selection->Block) return {};
      segment->AddTo(segment->Objects, CloneUObject(Selection->Block));
      break;
    case cuSelection_Cells: {
      const kelm_edit::TCellRect rect = SelectionRect(Selection);
      if (!rect.Table) return {};
      TUTable* table = segment->AddTo(segment->Objects, CloneUObject(rect.Table));
      // The cut works on the copy, numbering nothing new in the document.
      TUEdit cutter;
      if (rect.Col2 + 1 < table->Cols.Count()) cutter.DeleteTableCols(table->Cols[rect.Col2 + 1], table->Cols.Last());
      if (rect.Col1 > 0) cutter.DeleteTableCols(table->Cols.First(), table->Cols[rect.Col1 - 1]);
      if (rect.Row2 + 1 < table->Rows.Count()) cutter.DeleteTableRows(table->Rows[rect.Row2 + 1], table->Rows.Last());
      if (rect.Row1 > 0) cutter.DeleteTableRows(table->Rows.First(), table->Rows[rect.Row1 - 1]);
      break;
    }
    case cuSelection_None:
      break;
  }
  return segment;
}

TUPtr<TUSegment> TUEdit::CutSelection(TUSelection* Selection, TUCursorPos* CursorPos) {
  TUPtr<TUSegment> segment = CopySelection(Selection);
  ClearSelection(Selection, CursorPos);
  return segment;
}

void TUEdit::ClearSelection(TUSelection* Selection, TUCursorPos* CursorPos) {
  if (!Selection) return;
  TUDocument* doc = Selection->UDocument;
  switch (Selection->Kind) {
    case cuSelection_None:
      return;
    case cuSelection_Block: {
      TUFragment* block = Selection->Block;
      if (!block) return;
      if (CursorPos && CursorPos->Kind == cuCursorPos_Text) {
        if (CursorPos->Fragment == block)
          SetCaret(CursorPos, nullptr, GetNextFragment(block), 0);
        else if (auto* table = dynamic_cast<TUTable*>(block); table && UCursorPosBelongsToTable(CursorPos, table))
          CursorPos->Kind = cuCursorPos_None;
      }
      if (auto* abs = dynamic_cast<TUAbsolute*>(block->Parent); abs && abs->Block.get() == block) {
        FreeUObject(abs);
        return;
      }
      JoinRuns(Neighbour(block, -1), Neighbour(block, 1), CursorPos);
      FreeUObject(block);
      return;
    }
    case cuSelection_Cells: {
      const kelm_edit::TCellRect rect = SelectionRect(Selection);
      if (!rect.Table) return;
      for (int r = rect.Row1; r <= rect.Row2; ++r) {
        const TURow* row = rect.Table->Rows[r];
        for (int c = rect.Col1; c <= rect.Col2 && c < row->Cells.Count(); ++c) EmptyCell(row->Cells[c]);
      }
      if (CursorPos) CursorPos->Kind = cuCursorPos_None;
      return;
    }
    case cuSelection_Range:
      break;
  }

  TUFragment* start = Selection->StartFragment;
  TUFragment* end = Selection->EndFragment;
  int startIndex = Selection->StartIndex;
  int endIndex = Selection->EndIndex;
  TUParagraph* sp = ParagraphOf(start);
  TUParagraph* ep = ParagraphOf(end);
  if (!sp || !ep || !sp->ParentList || sp->ParentList != ep->ParentList) return;
  if (!Follow(end, endIndex, start, startIndex)) return;  // a reversed range deletes nothing

  // 1-2. The caret that follows the deletion; the last paragraph end of the area stays.
  if (IsEop(end) && !GetNextFragment(end)) {
    SetCaret(CursorPos, doc, end, 0);
    if (start == end) return;
    end = GetPrevFragment(end);
    endIndex = UObjectLastIndex(end);
    ep = ParagraphOf(end);
  } else if (dynamic_cast<TUChars*>(end) && endIndex < UObjectLastIndex(end)) {
    SetCaret(CursorPos, doc, end, start == end ? startIndex : 0);
  } else {
    SetCaret(CursorPos, doc, GetNextFragment(end), 0);
  }

  // 3. A range within one fragment.
  if (start == end) {
    TUFragment* before = Neighbour(start, -1);
    TUFragment* after = Neighbour(start, 1);
    if (EndsParagraph(start)) {
      TUFragment* following = GetNextFragment(start);
      if (!following) return;
      TUParagraph* next = ParagraphOf(following);
      MoveFragments(next, sp);
      FreeUObject(next);
      FreeUObject(start);
      JoinRuns(before, following, CursorPos);
      return;
    }
    if (auto* run = dynamic_cast<TUChars*>(start)) {
      const int length = static_cast<int>(run->Text.size());
      const int from = std::clamp(startIndex, 0, length);
      const int to = std::clamp(endIndex, -1, length - 1);
      if (to >= from) run->Text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from + 1));
      if (!run->Text.empty()) return;
    }
    FreeUObject(start);
    JoinRuns(before, after, CursorPos);
    return;
  }

  // 4. A range over several fragments. The runs left on either side are noted before anything goes.
  auto* startRun = dynamic_cast<TUChars*>(start);
  auto* endRun = dynamic_cast<TUChars*>(end);
  const bool keepStart = startRun && startIndex > 0;
  const bool keepEnd = endRun && endIndex < UObjectLastIndex(endRun);
  TUChars* before = keepStart ? startRun : dynamic_cast<TUChars*>(Neighbour(start, -1));
  TUChars* after = keepEnd ? endRun : dynamic_cast<TUChars*>(Neighbour(end, 1));
  const bool endsParagraph = ep->Fragments.Last() == end;
  TUParagraph* following = endsParagraph ? ParagraphOf(GetNextFragment(end)) : nullptr;

  if (keepStart) startRun->Text.resize(std::min(static_cast<std::size_t>(startIndex), startRun->Text.size()));
  if (keepEnd) endRun->Text.erase(0, static_cast<std::size_t>(endIndex + 1));
  // The fragments of the range: the start paragraph's from the start on (through the end when it holds it), every
  // paragraph between, the end paragraph's up to the end.
  // Each list's part goes in one step.
  const int from = sp->Fragments.IndexOf(start) + (keepStart ? 1 : 0);
  const int to = sp == ep ? ep->Fragments.IndexOf(end) - (keepEnd ? 1 : 0) : sp->Fragments.Count() - 1;
  const int endTo = sp == ep ? -1 : ep->Fragments.IndexOf(end) - (keepEnd ? 1 : 0);
  FreeUObjects(sp->Fragments, from, std::max(to - from + 1, 0));
  if (sp != ep) FreeUObjects(ep->Fragments, 0, std::max(endTo + 1, 0));
  TUListBase* area = sp->ParentList;
  const int firstPara = area->IndexOf(sp);
  FreeUObjects(*area, firstPara + 1, std::max(area->IndexOf(ep) - firstPara - 1, 0));

  TUParagraph* merged = nullptr;
  if (endsParagraph) {
    if (ep != sp) FreeUObject(ep);
    merged = following;
  } else if (ep != sp) {
    merged = ep;
  }
  if (merged && merged != sp) {
    MoveFragments(merged, sp);
    FreeUObject(merged);
  }
  if (before && after && before != after) UniteUCharsIfSimilar(before, after, CursorPos);
}

// ---------------------------------------------------------------------------------------------------------------
// Paste

void TUEdit::PasteSelection(TUCursorPos* CursorPos, TUSegment* Segment) {
  if (!CursorPos || !Segment || CursorPos->Kind == cuCursorPos_None || Segment->Objects.empty()) return;
  TUFragment* at = CursorPos->Fragment;
  TUParagraph* p = ParagraphOf(at);
  TUDocument* doc = UDocument ? UDocument : CursorPos->UDocument;
  if (!p || !doc || IsChildOf(p, Segment)) return;  // a segment is never pasted into itself
  // The segment is one block or paragraphs only.
  TUBlock* block = nullptr;
  if (Segment->Objects.Count() == 1) block = dynamic_cast<TUBlock*>(Segment->Objects.First());
  if (!block)
    for (TUObject* obj : Segment->Objects)
      if (!dynamic_cast<TUParagraph*>(obj)) return;

  // 1. Identifiers and announcements, in pre-order, before anything moves. An identifier is kept only when the
  //    segment comes from this document and nothing in the document carries it.
  const bool sameDocument = !Segment->ID.empty() && Segment->ID == doc->DocumentPath;
  std::unique_ptr<TKeptIDs> keepable = sameDocument ? std::make_unique<TKeptIDs>(doc) : nullptr;
  for (TUObject* obj : Segment->Children()) {
    if (!keepable || !keepable->Keep(obj->ID)) obj->ID = doc->NewID();
    if (dynamic_cast<TUBlock*>(obj) && OnInsertUObject) OnInsertUObject(this, obj);
  }

  // The caret's run is split at the caret; the tail keeps no field data.
  if (auto* run = dynamic_cast<TUChars*>(at);
      run && CursorPos->Index > 0 && CursorPos->Index < static_cast<int>(run->Text.size())) {
    at = SplitForPaste(run, CursorPos->Index, doc);
  }
  SetCaret(CursorPos, nullptr, at, 0);

  // 3. One block goes before the caret's fragment, and the caret before the block.
  if (block) {
    p->AddTo(p->Fragments, block, p->Fragments.IndexOf(at));
    SetCaret(CursorPos, nullptr, block, 0);
    return;
  }

  // 4. Paragraphs: the tail is taken out, the first paragraph's content joins the caret's paragraph, the others
  //    follow it, and the tail goes behind the pasted content.
  // The tail waits in a paragraph of its own, moved out and back in one step each.
  TUPtr<TUParagraph> tail = TUParagraph::Create();
  const int atIndex = p->Fragments.IndexOf(at);
  MoveUObjects(p->Fragments, atIndex, p->Fragments.Count() - atIndex, tail->Fragments);
  std::vector<TUParagraph*> pasted;
  for (TUObject* obj : Segment->Objects) pasted.push_back(static_cast<TUParagraph*>(obj));

  TUParagraph* first = pasted.front();
  TUFragment* beforeFirst = p->Fragments.empty() ? nullptr : p->Fragments.Last();
  TUFragment* firstMoved = first->Fragments.empty() ? nullptr : first->Fragments.First();
  MoveFragments(first, p);
  if (beforeFirst && firstMoved) JoinRuns(beforeFirst, firstMoved, nullptr);
  TUParagraph* last = p;
  TUListBase* area = p->ParentList;
  // The segment's other paragraphs follow the caret's in one step.
  const int insertAt = area->IndexOf(p) + 1;
  if (pasted.size() > 1) {
    MoveUObjects(Segment->Objects, 1, static_cast<int>(pasted.size()) - 1, *area, insertAt);
    last = pasted.back();
  }
  TUFragment* tailFirst = tail->Fragments.First();
  if (!last->Fragments.empty() && IsEop(last->Fragments.Last())) {
    TUPtr<TUParagraph> fresh = TUParagraph::CreateDefault();
    fresh->ID = doc->NewID();
    CopyParaAttrs(fresh.get(), p);
    auto* holder = static_cast<TUParagraph*>(area->Owner()->AddTo(*area, fresh.release(), area->IndexOf(last) + 1));
    MoveUObjects(tail->Fragments, 0, tail->Fragments.Count(), holder->Fragments);
    SetCaret(CursorPos, nullptr, tailFirst, 0);
    return;
  }
  TUFragment* join = last->Fragments.empty() ? nullptr : last->Fragments.Last();
  MoveUObjects(tail->Fragments, 0, tail->Fragments.Count(), last->Fragments);
  SetCaret(CursorPos, nullptr, tailFirst, 0);
  JoinRuns(join, tailFirst, CursorPos);
}

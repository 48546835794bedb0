// Character and paragraph attributes: comparing, copying, applying and reading them over carets, ranges, blocks
// and cell rectangles, into nested tables.
#include <algorithm>

#include <unordered_set>

#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_Edit_Internal.h"

using kelm_edit::CellRect;
using kelm_edit::IndexInParent;
using kelm_edit::ParagraphOf;
using TRect = kelm_edit::TCellRect;

namespace {

// The character values of a fragment; a block gives the empty ones.
struct TCharValues {
  std::string Font;
  double Size = 0;
  TUColor Color;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
};

// A null or non-text fragment fails the cast and leaves the defaults, so a table or other block
// reads as an empty font, size 0 and all flags false.
TCharValues CharValuesOf(const TUFragment* Fragment) {
  TCharValues v;
  if (auto* c = dynamic_cast<const TUChars*>(Fragment)) {
    v.Font = c->Font;
    v.Size = c->Size;
    v.Color = c->Color;
    v.Bold = c->Bold;
    v.Italic = c->Italic;
    v.Underline = c->Underline;
  }
  return v;
}

// The set an apply operation works with: one that holds All never touches the field data.
TUAttrsSet ApplySet(TUAttrsSet Attrs) {
  // In a set that holds All, a named member is one left out, so including the three field
  // attributes here removes them from what is written. A set without All passes through unchanged.
  if (Attrs.Contains(cuAttr_All)) Attrs.Include(cuAttr_Source).Include(cuAttr_SourceType).Include(cuAttr_SourceFlags);
  return Attrs;
}

// The exclusion matters more for paragraphs than for characters: SetCurParaAttrs passes empty
// field values to CopyParaAttrs, so an All that still selected them would wipe the paragraph's
// field data.
TUParaAttrsSet ApplySet(TUParaAttrsSet Attrs) {
  if (Attrs.Contains(cuParaAttr_All))
    Attrs.Include(cuParaAttr_Source).Include(cuParaAttr_SourceType).Include(cuParaAttr_SourceFlags);
  return Attrs;
}

// Whether the set selects any character or fragment attribute that an apply operation writes.
bool SelectsAnyWritten(TUAttrsSet Attrs) {
  // The loop depends on the numeric order of the enum: it tests from cuAttr_Style up to, but not
  // including, cuAttr_Category. An attribute numbered from cuAttr_Category on is not seen here,
  // and CarriedBy would then treat a set of just that attribute as nothing to do.
  for (int m = cuAttr_Style; m < cuAttr_Category; ++m)
    if (Attrs.Selects(static_cast<TUAttr>(m))) return true;
  return false;
}

// The values SetCharsAttrs applies, with the relative size resolved per run.
struct TApplied {
  // Decides which of the values below count; the others are carried along but not written.
  TUAttrsSet Attrs;
  std::string Style;
  TUVAlignType VAlign = cuVAlign_Base;
  std::string Link;
  std::string FontName;
  // The size itself, or the amount to add to each run's own size when SizeRelative is set. It may
  // then be negative.
  double Size = 0;
  TUColor Color;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool SizeRelative = false;

  // Resolves the size against the fragment's present size, with 1 as the floor for relative sizes:
  // -3 on a run of 12 gives 9, and -20 on it gives 1 instead of -8. An absolute size is returned
  // unclamped. Because the result depends on the current size, applying a relative change twice to
  // the same run would shift it twice.
  double SizeFor(const TUFragment* Fragment) const {
    if (!SizeRelative) return Size;
    auto* c = dynamic_cast<const TUChars*>(Fragment);
    return std::max(1.0, Size + (c ? c->Size : 0.0));
  }
  // Whether the fragment already carries every attribute the set writes. A set that writes nothing is carried.
  bool CarriedBy(const TUFragment* Fragment) const {
    // This test has to come before IsSimilar, which reads an empty set as All. Without it an empty
    // set could report a difference and cause a run to be split although nothing is going to be
    // written.
    if (!SelectsAnyWritten(Attrs)) return true;
    // What is never written (Category, and the field data under All) is compared with the fragment's own values.
    return TUEdit::IsSimilar(Fragment, Attrs, Style, Fragment->Source, Fragment->SourceType, Fragment->SourceFlags,
                             VAlign, Link, FontName, SizeFor(Fragment), Color, Bold, Italic, Underline,
                             Fragment->Category);
  }
  // The fragment's own field data is handed back to it, so even a set that names those attributes
  // leaves them as they were. For a block the resolved size has no effect, since CopyAttrs stops
  // before the text values.
  void ApplyTo(TUFragment* Fragment) const {
    TUEdit::CopyAttrs(Fragment, Attrs, Style, Fragment->Source, Fragment->SourceType, Fragment->SourceFlags, VAlign,
                      Link, FontName, SizeFor(Fragment), Color, Bold, Italic, Underline);
  }
};

// The last row (column) a span starting at Start reaches, stopped at the table's edge; a span below 1 counts as 1.

// Every cell of the rectangle that its rows' lists hold, row by row.
std::vector<TUCell*> CellsOf(const TRect& Rect) {
  // Takes the cells from the row lists instead of the grid, so a row with fewer cells than the
  // rectangle is wide just gives fewer. A rectangle without a table gives an empty list.
  std::vector<TUCell*> cells;
  if (!Rect.Table) return cells;
  // Both ends are clamped to the table: rows -1 to 5 in a table of three rows visit rows 0 to 2.
  // The column loop below does the same for each row.
  for (int r = std::max(Rect.Row1, 0); r <= Rect.Row2 && r < Rect.Table->Rows.Count(); ++r) {
    const TURow* row = Rect.Table->Rows[r];
    for (int c = std::max(Rect.Col1, 0); c <= Rect.Col2 && c < row->Cells.Count(); ++c) cells.push_back(row->Cells[c]);
  }
  return cells;
}

// The precondition of WholeTable, which takes the last cell of the last row and would have nothing
// to take if that row were empty. Null is accepted and gives false.
bool HasGrid(const TUTable* Table) {
  return Table && Table->Cols.Count() > 0 && Table->Rows.Count() > 0 && !Table->Rows.Last()->Cells.empty();
}

// A selection of every cell of a table.
TUSelection WholeTable(TUTable* Table) {
  // Call it only after HasGrid has returned true. The two corner cells stand for the whole table,
  // and CellRect later turns them into a rectangle.
  TUSelection s;
  s.UDocument = TUEdit::GetUDocument(Table);
  s.Kind = cuSelection_Cells;
  s.UpperLeftCell = Table->GetCell(0, 0);
  s.LowerRightCell = Table->Rows.Last()->Cells.Last();
  return s;
}

// Declared ahead because the calls form a circle: FormatFragment calls this for a table, this
// calls ApplyToRange for each cell, and that calls FormatFragment again. The recursion goes one
// round deeper for each level of table nesting.
void ApplyToCells(TUSelection* Selection, TUCursorPos* CursorPos, const TApplied& Values);

// The document whose identifiers a split takes.
TUDocument* DocumentFor(const TUSelection* Selection, const TUFragment* Fragment) {
  // The selection's own document has priority; the fragment's is looked up only when the selection
  // names none.
  return Selection->UDocument ? Selection->UDocument : TUEdit::GetUDocument(Fragment);
}

// Writes the fragment's own attributes first, then, for a table with a grid, the contents of its
// cells. A table thus gets the style, alignment and link itself as well as passing all values
// down.
void FormatFragment(TUFragment* Fragment, TUCursorPos* CursorPos, const TApplied& Values) {
  Values.ApplyTo(Fragment);
  if (auto* table = dynamic_cast<TUTable*>(Fragment); table && HasGrid(table)) {
    // A temporary selection, so the joins made inside the cells do not move the ends of the
    // caller's selection.
    TUSelection cells = WholeTable(table);
    ApplyToCells(&cells, CursorPos, Values);
  }
}

// Applies the values to an inclusive range, where EndIndex is the last character covered. Splits
// and joins replace or lengthen runs, so the selection's fragments and indexes are rewritten along
// the way to keep covering the same text. The steps must stay in this order, as each relies on the
// ends the previous one left.
void ApplyToRange(TUSelection* Selection, TUCursorPos* CursorPos, const TApplied& Values) {
  TUFragment* startFragment = Selection->StartFragment;
  TUFragment* endFragment = Selection->EndFragment;
  TUParagraph* startPara = ParagraphOf(startFragment);
  TUParagraph* endPara = ParagraphOf(endFragment);
  // Both ends must sit in paragraphs of one and the same list. A range from body text into a table
  // cell, for example, is left untouched rather than partly formatted.
  if (!startPara || !endPara || !startPara->ParentList || startPara->ParentList != endPara->ParentList) return;
  if (!TUEdit::Follow(endFragment, Selection->EndIndex, startFragment, Selection->StartIndex)) return;
  TUDocument* doc = DocumentFor(Selection, startFragment);

  // 1-2. Split the end behind EndIndex and the start before StartIndex, unless the runs already carry the values.
  if (auto* end = dynamic_cast<TUChars*>(endFragment);
      end && Selection->EndIndex < TUEdit::UObjectLastIndex(end) && !Values.CarriedBy(end))
    TUEdit::BreakUChars(end, Selection->EndIndex + 1, CursorPos, doc, true);
  // The start is split second because EndIndex was counted in the unsplit run. With "abcdef" and
  // the range 2 to 3, the end split leaves "abcd", then this split leaves "cd" in the same object.
  // A run that already carries the values may stay whole: step 3 formats all of it, but that
  // changes nothing.
  if (auto* start = dynamic_cast<TUChars*>(startFragment);
      start && Selection->StartIndex > 0 && !Values.CarriedBy(start)) {
    // Kept from before the call, because a changed text length is how the code below tells that
    // the split really took place. Without a split the indexes must stay as they are.
    const std::size_t length = start->Text.size();
    TUEdit::BreakUChars(start, Selection->StartIndex, CursorPos, doc, false);
    if (start->Text.size() != length) {
      // When both ends share the run, its characters have moved down by StartIndex: in the range 2
      // to 3 the end becomes 1, the last character of "cd". This must happen before StartIndex is
      // reset to 0.
      if (endFragment == startFragment) Selection->EndIndex -= Selection->StartIndex;
      Selection->StartIndex = 0;
    }
  }

  // 3. Every fragment of the range, paragraph by paragraph, each run joined to the run processed just before it.
  //    The runs taken in leave their paragraph together at its end, so a long paragraph costs one pass.
  TUListBase* area = startPara->ParentList;
  // Paragraphs are walked by their position in the shared list, and parts of the list that are not
  // paragraphs are passed over.
  const int first = area->IndexOf(startPara);
  const int last = area->IndexOf(endPara);
  bool done = false;
  for (int pi = first; pi <= last && !done; ++pi) {
    auto* p = dynamic_cast<TUParagraph*>(area->ObjectAt(pi));
    if (!p) continue;
    // Runs whose text has been taken in stay in the fragment list for now. Removing them at once
    // would shift the positions the loop below walks and make its count n wrong.
    std::unordered_set<const TUObject*> joined;
    // Starts as null in each paragraph, so runs are not joined across a paragraph boundary. It
    // also means the start run cannot be taken in by this loop, which keeps StartFragment valid
    // until step 4.
    TUFragment* previous = nullptr;
    for (int i = p == startPara ? p->Fragments.IndexOf(startFragment) : 0, n = p->Fragments.Count(); i >= 0 && i < n;
         ++i) {
      TUFragment* f = p->Fragments[i];
      const bool isEnd = f == endFragment;
      // Formatting comes before joining, so the two runs are compared with their new attributes.
      // It also means a run gets its relative size once, before its text becomes part of another
      // run.
      FormatFragment(f, CursorPos, Values);
      auto* prevRun = dynamic_cast<TUChars*>(previous);
      auto* run = dynamic_cast<TUChars*>(f);
      if (prevRun && run) {
        // Read before the join, since the previous run's text grows with it and the old length is
        // needed to move EndIndex.
        const int prevLength = static_cast<int>(prevRun->Text.size());
        if (kelm_edit::TakeInUChars(prevRun, run, CursorPos) >= 0) {
          joined.insert(run);
          if (isEnd) {
            // The selection must leave the joined run before that run is removed below. If "abc"
            // takes in the end run "de" and EndIndex was 1, it becomes 4, still the "e" of
            // "abcde".
            Selection->EndFragment = endFragment = prevRun;
            Selection->EndIndex += prevLength;
            done = true;
            break;
          }
          continue;  // the joined run stays the one processed before the next
        }
      }
      // Blocks are recorded here too, so two runs with a table between them are not neighbours and
      // stay separate.
      previous = f;
      if (isEnd) {
        done = true;
        break;
      }
    }
    // The break at the end run leaves only the inner loop, so this removal also happens in the
    // last paragraph. By now neither end of the selection points at a run in the set.
    if (!joined.empty()) FreeUObjectsIf(p->Fragments, [&](const TUObject* o) { return joined.count(o) > 0; });
  }

  // 4. The start run joins the run before it.
  if (auto* start = dynamic_cast<TUChars*>(Selection->StartFragment)) {
    TUParagraph* p = ParagraphOf(start);
    // Looked up afresh, because the splits and removals above may have changed positions. An index
    // of 0 means there is no neighbour in this paragraph to join.
    const int index = p ? p->Fragments.IndexOf(start) : -1;
    if (index > 0) {
      if (auto* before = dynamic_cast<TUChars*>(p->Fragments[index - 1])) {
        // Needed after the join to shift the indexes, when the neighbour's text already includes
        // the start run's.
        const int beforeLength = static_cast<int>(before->Text.size());
        // Must be settled before the join, as it tells whether the end of the selection moves
        // along with the start.
        const bool single = Selection->EndFragment == start;
        if (TUEdit::UniteUCharsIfSimilar(before, start, CursorPos) > 0) {
          Selection->StartFragment = before;
          // Example: "ab" takes in the start run "cd" with the range 0 to 1. StartIndex becomes 2
          // and, when the range lies in that single run, EndIndex becomes 3.
          Selection->StartIndex += beforeLength;
          if (single) {
            Selection->EndFragment = before;
            Selection->EndIndex += beforeLength;
          }
        }
      }
    }
  }

  // 5. An end run that ends at EndIndex takes in the run after it.
  if (auto* end = dynamic_cast<TUChars*>(Selection->EndFragment);
      end && Selection->EndIndex == TUEdit::UObjectLastIndex(end)) {
    // The selection needs no correction in this step: the end run survives and text is added
    // behind EndIndex. An end run that continues past EndIndex was left whole earlier, and its
    // neighbour is left alone too.
    TUParagraph* p = ParagraphOf(end);
    const int index = p ? p->Fragments.IndexOf(end) : -1;
    if (index >= 0 && index + 1 < p->Fragments.Count())
      if (auto* after = dynamic_cast<TUChars*>(p->Fragments[index + 1]))
        TUEdit::UniteUCharsIfSimilar(end, after, CursorPos);
  }
}

// The first fragment of an area and its last one.
TUFragment* FirstFragmentOf(const TUList<TUAreaPart>& Parts) {
  // Empty paragraphs and parts that are not paragraphs are skipped, so the result may come from a
  // later paragraph. Null means the area holds no fragment in its direct paragraphs.
  for (TUAreaPart* part : Parts)
    if (auto* p = dynamic_cast<TUParagraph*>(part); p && !p->Fragments.empty()) return p->Fragments.First();
  return nullptr;
}

TUFragment* LastFragmentOf(const TUList<TUAreaPart>& Parts) {
  for (int i = Parts.Count() - 1; i >= 0; --i)
    if (auto* p = dynamic_cast<TUParagraph*>(Parts[i]); p && !p->Fragments.empty()) return p->Fragments.Last();
  return nullptr;
}

// Turns each cell into a range of its own, because ApplyToRange refuses ends that lie in different
// lists. The caller's selection names cells instead of runs, so it needs no update when runs
// inside them are joined.
void ApplyToCells(TUSelection* Selection, TUCursorPos* CursorPos, const TApplied& Values) {
  for (TUCell* cell : CellsOf(CellRect(Selection->UpperLeftCell, Selection->LowerRightCell, false))) {
    TUFragment* first = FirstFragmentOf(cell->Parts);
    TUFragment* last = LastFragmentOf(cell->Parts);
    // A cell whose paragraphs hold no fragments has no text to format and cannot form a range.
    if (!first || !last) continue;
    TUSelection range;
    range.UDocument = Selection->UDocument;
    range.Kind = cuSelection_Range;
    range.StartFragment = first;
    range.StartIndex = 0;
    range.EndFragment = last;
    // With a start of 0 and the last index as the end, ApplyToRange makes no splits and covers
    // whole runs.
    range.EndIndex = TUEdit::UObjectLastIndex(last);
    ApplyToRange(&range, CursorPos, Values);
  }
}

// Compares the fragment's attributes with another's values, clearing from Result the members that differ.
void ClearDiffering(const TUFragment* Fragment, const TUFragment* Reference, const TCharValues& RefChars,
                    TUAttrsSet& Result) {
  // Members are only taken out, so the order in which fragments are visited does not change which
  // ones survive a given reference.
  if (Fragment->Style != Reference->Style) Result.Exclude(cuAttr_Style);
  if (Fragment->VAlign != Reference->VAlign) Result.Exclude(cuAttr_VAlign);
  if (Fragment->Link != Reference->Link) Result.Exclude(cuAttr_Link);
  auto* c = dynamic_cast<const TUChars*>(Fragment);
  // A block has no text values to disagree about, so it can clear just the three attributes above.
  // If the reference itself is a block, RefChars holds the empty values, and a run of size 12 then
  // clears the size because 12 differs from 0.
  if (!c) return;
  if (c->Font != RefChars.Font) Result.Exclude(cuAttr_FontName);
  if (c->Size != RefChars.Size) Result.Exclude(cuAttr_Size);
  if (!TUEdit::EqualTUColor(c->Color, RefChars.Color)) Result.Exclude(cuAttr_Color);
  if (c->Bold != RefChars.Bold) Result.Exclude(cuAttr_Bold);
  if (c->Italic != RefChars.Italic) Result.Exclude(cuAttr_Italic);
  if (c->Underline != RefChars.Underline) Result.Exclude(cuAttr_Underline);
}

// The starting set for reading, narrowed as differences turn up. The members are named one by one
// instead of using All, so excluding one simply removes it and the set becomes empty once nothing
// is shared. Field data and Category are not reported.
const TUAttrsSet kReadCharAttrs{cuAttr_Style, cuAttr_VAlign, cuAttr_Link,   cuAttr_FontName, cuAttr_Size,
                                cuAttr_Color, cuAttr_Bold,   cuAttr_Italic, cuAttr_Underline};

// The paragraph counterpart for GetParaAttrs; again without the field data, but with the revision.
const TUParaAttrsSet kReadParaAttrs{cuParaAttr_Style,        cuParaAttr_HAlign,       cuParaAttr_Indent,
                                    cuParaAttr_MarginLeft,   cuParaAttr_MarginRight,  cuParaAttr_MarginTop,
                                    cuParaAttr_MarginBottom, cuParaAttr_LinesSpacing, cuParaAttr_Clear,
                                    cuParaAttr_Revision};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Comparing and copying

bool TUEdit::EqualTUColor(TUColor A, TUColor B) { return A.R == B.R && A.G == B.G && A.B == B.B; }

// The comparison is not symmetric when a run meets a block. With the run as Fragment, its font,
// size and flags are held against empty values; with the block as Fragment, they are not compared
// at all. A null on either side counts as not similar, even when both are null.
bool TUEdit::IsSimilar(const TUFragment* Fragment, const TUFragment* Other, TUAttrsSet Attrs) {
  if (!Fragment || !Other) return false;
  const TCharValues v = CharValuesOf(Other);
  const bool otherIsBlock = dynamic_cast<const TUChars*>(Other) == nullptr;
  return IsSimilar(Fragment, Attrs, Other->Style, Other->Source, Other->SourceType, Other->SourceFlags, Other->VAlign,
                   Other->Link, v.Font, v.Size, v.Color, v.Bold, v.Italic, v.Underline,
                   otherIsBlock ? std::string() : Other->Category);
}

bool TUEdit::IsSimilar(const TUFragment* Fragment, const std::string& Style, const std::string& Source,
                       const std::string& SourceType, int SourceFlags, TUVAlignType VAlign, const std::string& Link,
                       const std::string& FontName, double Size, TUColor Color, bool Bold, bool Italic, bool Underline,
                       const std::string& Category) {
  // All on its own selects each attribute with no exception, so the field data and the category
  // must match as well.
  return IsSimilar(Fragment, TUAttrsSet{cuAttr_All}, Style, Source, SourceType, SourceFlags, VAlign, Link, FontName,
                   Size, Color, Bold, Italic, Underline, Category);
}

bool TUEdit::IsSimilar(const TUFragment* Fragment, TUAttrsSet Attrs, const std::string& Style,
                       const std::string& Source, const std::string& SourceType, int SourceFlags, TUVAlignType VAlign,
                       const std::string& Link, const std::string& FontName, double Size, TUColor Color, bool Bold,
                       bool Italic, bool Underline, const std::string& Category) {
  if (!Fragment) return false;
  // An empty set means a full comparison here, whereas CopyAttrs writes nothing for it. Callers
  // that may hold an empty set have to deal with that difference themselves, as CarriedBy does.
  if (Attrs.Empty()) Attrs = TUAttrsSet{cuAttr_All};
  // A mismatch counts only if the set selects that member, so unselected attributes may differ
  // freely.
  auto differs = [&](TUAttr member, bool equal) { return Attrs.Selects(member) && !equal; };
  if (differs(cuAttr_Style, Fragment->Style == Style) || differs(cuAttr_Source, Fragment->Source == Source) ||
      differs(cuAttr_SourceType, Fragment->SourceType == SourceType) ||
      differs(cuAttr_SourceFlags, Fragment->SourceFlags == SourceFlags) ||
      differs(cuAttr_VAlign, Fragment->VAlign == VAlign) || differs(cuAttr_Link, Fragment->Link == Link) ||
      differs(cuAttr_Category, Fragment->Category == Category))
    return false;
  // Text attributes exist only on runs; a block that passed the checks above is similar whatever
  // text values were given. Sizes are compared exactly, without a tolerance.
  if (auto* c = dynamic_cast<const TUChars*>(Fragment)) {
    if (differs(cuAttr_FontName, c->Font == FontName) || differs(cuAttr_Size, c->Size == Size) ||
        differs(cuAttr_Color, EqualTUColor(c->Color, Color)) || differs(cuAttr_Bold, c->Bold == Bold) ||
        differs(cuAttr_Italic, c->Italic == Italic) || differs(cuAttr_Underline, c->Underline == Underline))
      return false;
  }
  return true;
}

// Without the source data the set is All plus the three field members, which in this notation
// means all except those three.
void TUEdit::CopyAttrs(TUFragment* Dest, const TUFragment* Source, bool WithSource) {
  CopyAttrs(Dest, Source,
            WithSource ? TUAttrsSet{cuAttr_All}
                       : TUAttrsSet{cuAttr_All, cuAttr_Source, cuAttr_SourceType, cuAttr_SourceFlags});
}

// A block as Source supplies empty text values, so copying All from it onto a run clears the font
// and sets the size to 0. Pass a narrower set where the run's text look must survive.
void TUEdit::CopyAttrs(TUFragment* Dest, const TUFragment* Source, TUAttrsSet Attrs) {
  if (!Dest || !Source) return;
  const TCharValues v = CharValuesOf(Source);
  CopyAttrs(Dest, Attrs, Source->Style, Source->Source, Source->SourceType, Source->SourceFlags, Source->VAlign,
            Source->Link, v.Font, v.Size, v.Color, v.Bold, v.Italic, v.Underline);
}

void TUEdit::CopyAttrs(TUFragment* Dest, const std::string& Style, const std::string& Source,
                       const std::string& SourceType, int SourceFlags, TUVAlignType VAlign, const std::string& Link,
                       const std::string& FontName, double Size, TUColor Color, bool Bold, bool Italic,
                       bool Underline) {
  CopyAttrs(Dest, TUAttrsSet{cuAttr_All}, Style, Source, SourceType, SourceFlags, VAlign, Link, FontName, Size, Color,
            Bold, Italic, Underline);
}

// The overloads above end here. An empty set writes nothing, and Category has no parameter, so it
// is not copied even under All: two fragments with different categories still fail a full
// IsSimilar after a full copy. The strings may be the fragment's own, as ApplyTo passes them,
// since assigning a string to itself is harmless.
void TUEdit::CopyAttrs(TUFragment* Dest, TUAttrsSet Attrs, const std::string& Style, const std::string& Source,
                       const std::string& SourceType, int SourceFlags, TUVAlignType VAlign, const std::string& Link,
                       const std::string& FontName, double Size, TUColor Color, bool Bold, bool Italic,
                       bool Underline) {
  if (!Dest) return;
  if (Attrs.Selects(cuAttr_Style)) Dest->Style = Style;
  if (Attrs.Selects(cuAttr_Source)) Dest->Source = Source;
  if (Attrs.Selects(cuAttr_SourceType)) Dest->SourceType = SourceType;
  if (Attrs.Selects(cuAttr_SourceFlags)) Dest->SourceFlags = SourceFlags;
  if (Attrs.Selects(cuAttr_VAlign)) Dest->VAlign = VAlign;
  if (Attrs.Selects(cuAttr_Link)) Dest->Link = Link;
  auto* c = dynamic_cast<TUChars*>(Dest);
  if (!c) return;
  if (Attrs.Selects(cuAttr_FontName)) c->Font = FontName;
  if (Attrs.Selects(cuAttr_Size)) c->Size = Size;
  if (Attrs.Selects(cuAttr_Color)) c->Color = Color;
  if (Attrs.Selects(cuAttr_Bold)) c->Bold = Bold;
  if (Attrs.Selects(cuAttr_Italic)) c->Italic = Italic;
  if (Attrs.Selects(cuAttr_Underline)) c->Underline = Underline;
}

// ---------------------------------------------------------------------------------------------------------------
// Character attributes over selections

void TUEdit::SetCharsAttrs(TUSelection* Selection, TUCursorPos* CursorPos, TUAttrsSet Attrs, const std::string& Style,
                           TUVAlignType VAlign, const std::string& Link, const std::string& FontName, double Size,
                           TUColor Color, bool Bold, bool Italic, bool Underline, bool SizeRelative) {
  if (!Selection) return;
  TApplied values;
  // The values are packed once and then handed down unchanged through nested tables, so a relative
  // size remains an amount to add and is resolved separately at each run.
  values.Attrs = ApplySet(Attrs);
  values.Style = Style;
  values.VAlign = VAlign;
  values.Link = Link;
  values.FontName = FontName;
  values.Size = Size;
  values.Color = Color;
  values.Bold = Bold;
  values.Italic = Italic;
  values.Underline = Underline;
  values.SizeRelative = SizeRelative;
  switch (Selection->Kind) {
    case cuSelection_Range:
      // The caller's selection is modified here: its fragments and indexes are moved to the runs
      // that remain after splitting and joining.
      ApplyToRange(Selection, CursorPos, values);
      break;
    case cuSelection_Block:
      // A selected table is formatted together with its cells, through FormatFragment.
      if (Selection->Block) FormatFragment(Selection->Block, CursorPos, values);
      break;
    case cuSelection_Cells:
      ApplyToCells(Selection, CursorPos, values);
      break;
    case cuSelection_None:
      break;
  }
}

// Returns the attributes that all visited fragments share, while the output values come from the
// first one. For a bold run of 12 followed by a plain run of 12, the set keeps the size but loses
// Bold, though Bold is still output as true. Use a value only if its member is in the set. A table
// inside the text counts as one fragment; its cells are not read.
TUAttrsSet TUEdit::GetCharsAttrs(const TUSelection* Selection, std::string& Style, TUVAlignType& VAlign,
                                 std::string& Link, std::string& FontName, double& Size, TUColor& Color, bool& Bold,
                                 bool& Italic, bool& Underline) {
  // Only the strings are reset. When nothing is read, the alignment, size, color and flags keep
  // whatever the caller had put in them.
  Style.clear();
  Link.clear();
  FontName.clear();
  if (!Selection) return {};
  const TUFragment* reference = nullptr;
  TCharValues refChars;
  TUAttrsSet result = kReadCharAttrs;
  auto visit = [&](const TUFragment* f) {
    // The first fragment becomes the reference and supplies the outputs; the later ones can only
    // narrow the set.
    if (!reference) {
      reference = f;
      refChars = CharValuesOf(f);
      Style = f->Style;
      VAlign = f->VAlign;
      Link = f->Link;
      FontName = refChars.Font;
      Size = refChars.Size;
      Color = refChars.Color;
      Bold = refChars.Bold;
      Italic = refChars.Italic;
      Underline = refChars.Underline;
      return;
    }
    ClearDiffering(f, reference, refChars, result);
  };
  switch (Selection->Kind) {
    case cuSelection_Range: {
      const TUFragment* start = Selection->StartFragment;
      const TUFragment* end = Selection->EndFragment;
      TUParagraph* sp = ParagraphOf(start);
      TUParagraph* ep = ParagraphOf(end);
      if (!sp || !ep || !sp->ParentList || sp->ParentList != ep->ParentList) return {};
      // The indexes serve just for this order check. A fragment covered in part is read like one
      // covered in full, since its attributes hold for all its characters.
      if (!Follow(end, Selection->EndIndex, start, Selection->StartIndex)) return {};
      // By position in the area: stepping fragment by fragment would look every paragraph up in its area again.
      const TUListBase& area = *sp->ParentList;
      for (int i = area.IndexOf(sp), last = area.IndexOf(ep); i >= 0 && i <= last; ++i) {
        auto* p = dynamic_cast<TUParagraph*>(area.ObjectAt(i));
        if (!p) continue;
        for (int j = p == sp ? p->Fragments.IndexOf(start) : 0; j >= 0 && j < p->Fragments.Count(); ++j) {
          visit(p->Fragments[j]);
          // Once nothing is shared any more, the rest of the range cannot change the answer.
          if (p->Fragments[j] == end || result.Empty()) return reference ? result : TUAttrsSet{};
        }
      }
      // Without a reference no fragment was seen, and the untouched starting set would wrongly
      // claim that everything is shared.
      return reference ? result : TUAttrsSet{};
    }
    case cuSelection_Block:
      if (Selection->Block) {
        Style = Selection->Block->Style;
        VAlign = Selection->Block->VAlign;
        Link = Selection->Block->Link;
      }
      // The set is empty for a block even though style, alignment and link have just been filled
      // in, so here the caller takes those three without consulting it.
      return {};
    case cuSelection_Cells:
      for (TUCell* cell : CellsOf(CellRect(Selection->UpperLeftCell, Selection->LowerRightCell, false)))
        for (TUAreaPart* part : cell->Parts)
          if (auto* p = dynamic_cast<TUParagraph*>(part))
            for (TUFragment* f : p->Fragments) visit(f);
      return reference ? result : TUAttrsSet{};
    case cuSelection_None:
      break;
  }
  return {};
}

// ---------------------------------------------------------------------------------------------------------------
// Paragraph attributes

void TUEdit::CopyParaAttrs(TUParagraph* Dest, const TUParagraph* Source) {
  if (!Dest || !Source) return;
  CopyParaAttrs(Dest, TUParaAttrsSet{cuParaAttr_All}, Source->Style, Source->Source, Source->SourceType,
                Source->SourceFlags, Source->HAlign, Source->Indent, Source->Margin[cuSide_Left],
                Source->Margin[cuSide_Right], Source->Margin[cuSide_Top], Source->Margin[cuSide_Bottom],
                Source->LinesSpacing, Source->Clear, Source->Revision);
}

// Writes exactly the selected members and takes the numbers as final; relative indents and margins
// must be resolved beforehand, as SetCurParaAttrs does.
void TUEdit::CopyParaAttrs(TUParagraph* Dest, TUParaAttrsSet Attrs, const std::string& Style, const std::string& Source,
                           const std::string& SourceType, int SourceFlags, TUHAlignType HAlign, double Indent,
                           double MarginLeft, double MarginRight, double MarginTop, double MarginBottom,
                           double LinesSpacing, bool Clear, const std::string& Revision) {
  if (!Dest) return;
  if (Attrs.Selects(cuParaAttr_Style)) Dest->Style = Style;
  if (Attrs.Selects(cuParaAttr_Source)) Dest->Source = Source;
  if (Attrs.Selects(cuParaAttr_SourceType)) Dest->SourceType = SourceType;
  if (Attrs.Selects(cuParaAttr_SourceFlags)) Dest->SourceFlags = SourceFlags;
  if (Attrs.Selects(cuParaAttr_HAlign)) Dest->HAlign = HAlign;
  if (Attrs.Selects(cuParaAttr_Indent)) Dest->Indent = Indent;
  if (Attrs.Selects(cuParaAttr_MarginLeft)) Dest->Margin[cuSide_Left] = MarginLeft;
  if (Attrs.Selects(cuParaAttr_MarginRight)) Dest->Margin[cuSide_Right] = MarginRight;
  if (Attrs.Selects(cuParaAttr_MarginTop)) Dest->Margin[cuSide_Top] = MarginTop;
  if (Attrs.Selects(cuParaAttr_MarginBottom)) Dest->Margin[cuSide_Bottom] = MarginBottom;
  if (Attrs.Selects(cuParaAttr_LinesSpacing)) Dest->LinesSpacing = LinesSpacing;
  if (Attrs.Selects(cuParaAttr_Clear)) Dest->Clear = Clear;
  if (Attrs.Selects(cuParaAttr_Revision)) Dest->Revision = Revision;
}

void TUEdit::SetCurParaAttrs(TUParagraph* Paragraph, TUParaAttrsSet Attrs, const std::string& Style,
                             TUHAlignType HAlign, double Indent, double MarginLeft, double MarginRight,
                             double MarginTop, double MarginBottom, double LinesSpacing, bool Clear,
                             const std::string& Revision, bool IndentRelative, bool MarginLeftRelative,
                             bool MarginRightRelative) {
  if (!Paragraph) return;
  const TUParaAttrsSet set = ApplySet(Attrs);
  std::string revision = Revision;
  // The handler receives the new revision and a string preset with the paragraph's present one,
  // and that string is then written. Without a handler the new revision simply replaces the old.
  if (set.Selects(cuParaAttr_Revision) && OnAppendRevision) {
    revision = Paragraph->Revision;
    OnAppendRevision(Revision, revision);
  }
  // These sums are formed before the paragraph is written, as they need its old values. An indent
  // of 5 given as relative turns 10 into 15 and 2 into 7. Unlike a relative text size, the result
  // has no lower bound.
  const double indent = IndentRelative ? Indent + Paragraph->Indent : Indent;
  const double left = MarginLeftRelative ? MarginLeft + Paragraph->Margin[cuSide_Left] : MarginLeft;
  const double right = MarginRightRelative ? MarginRight + Paragraph->Margin[cuSide_Right] : MarginRight;
  CopyParaAttrs(Paragraph, set, Style, std::string(), std::string(), 0, HAlign, indent, left, right, MarginTop,
                MarginBottom, LinesSpacing, Clear, revision);
  // The paragraph's tables: every paragraph of every cell, relative to its own values. The list is taken first, so
  // a handler that changes the paragraph cannot upset the walk.
  std::vector<TUTable*> tables;
  for (TUFragment* f : Paragraph->Fragments)
    if (auto* table = dynamic_cast<TUTable*>(f); table && HasGrid(table)) tables.push_back(table);
  // The original arguments are passed on, not the sums computed above. With a relative indent of
  // 5, an outer paragraph goes from 10 to 15 and a cell paragraph from 0 to 5; passing the 15
  // would add the outer indent to the inner one.
  for (TUTable* table : tables) {
    const TUSelection cells = WholeTable(table);
    SetParaAttrs(&cells, nullptr, Attrs, Style, HAlign, Indent, MarginLeft, MarginRight, MarginTop, MarginBottom,
                 LinesSpacing, Clear, Revision, IndentRelative, MarginLeftRelative, MarginRightRelative);
  }
}

// Chooses the paragraphs and leaves the writing to SetCurParaAttrs, which calls back here for
// nested tables. Paragraphs are changed as a whole even if the range touches only part of them. A
// block selection without a text caret selects nothing.
void TUEdit::SetParaAttrs(const TUSelection* Selection, const TUCursorPos* CursorPos, TUParaAttrsSet Attrs,
                          const std::string& Style, TUHAlignType HAlign, double Indent, double MarginLeft,
                          double MarginRight, double MarginTop, double MarginBottom, double LinesSpacing, bool Clear,
                          const std::string& Revision, bool IndentRelative, bool MarginLeftRelative,
                          bool MarginRightRelative) {
  std::vector<TUParagraph*> paragraphs;
  // A text caret takes precedence over the selection, and if its fragment has no paragraph the
  // selection is still not consulted. The nested call for tables therefore passes a null caret.
  if (CursorPos && CursorPos->Kind == cuCursorPos_Text) {
    if (TUParagraph* p = ParagraphOf(CursorPos->Fragment)) paragraphs.push_back(p);
  } else if (Selection && Selection->Kind == cuSelection_Range) {
    TUParagraph* first = ParagraphOf(Selection->StartFragment);
    TUParagraph* last = ParagraphOf(Selection->EndFragment);
    if (first && last && first->ParentList && first->ParentList == last->ParentList) {
      TUListBase* area = first->ParentList;
      // If the last paragraph comes before the first, the loop does not run and nothing is
      // changed.
      for (int i = area->IndexOf(first), n = area->IndexOf(last); i <= n; ++i)
        if (auto* p = dynamic_cast<TUParagraph*>(area->ObjectAt(i))) paragraphs.push_back(p);
    }
  } else if (Selection && Selection->Kind == cuSelection_Cells) {
    // Only the cells' direct paragraphs are gathered. Those of tables nested deeper are reached
    // through SetCurParaAttrs; gathering them here as well would add relative indents and margins
    // twice.
    for (TUCell* cell : CellsOf(CellRect(Selection->UpperLeftCell, Selection->LowerRightCell, true)))
      for (TUAreaPart* part : cell->Parts)
        if (auto* p = dynamic_cast<TUParagraph*>(part)) paragraphs.push_back(p);
  }
  for (TUParagraph* p : paragraphs)
    SetCurParaAttrs(p, Attrs, Style, HAlign, Indent, MarginLeft, MarginRight, MarginTop, MarginBottom, LinesSpacing,
                    Clear, Revision, IndentRelative, MarginLeftRelative, MarginRightRelative);
}

// Works like GetCharsAttrs for the paragraphs from First to Last, both included: the values are
// First's, and the returned set tells which of them hold for all. Tables inside the paragraphs are
// not looked into.
TUParaAttrsSet TUEdit::GetParaAttrs(const TUParagraph* First, const TUParagraph* Last, std::string& Style,
                                    TUHAlignType& HAlign, double& Indent, double& MarginLeft, double& MarginRight,
                                    double& MarginTop, double& MarginBottom, double& LinesSpacing, bool& Clear,
                                    std::string& Revision) {
  Style.clear();
  Revision.clear();
  if (!First || !Last || !First->ParentList || First->ParentList != Last->ParentList) return {};
  const int first = IndexInParent(First);
  const int last = IndexInParent(Last);
  // Reversed or unlisted paragraphs give an empty set. The two strings are then empty, while the
  // other outputs keep the caller's values.
  if (first < 0 || last < first) return {};
  Style = First->Style;
  HAlign = First->HAlign;
  Indent = First->Indent;
  MarginLeft = First->Margin[cuSide_Left];
  MarginRight = First->Margin[cuSide_Right];
  MarginTop = First->Margin[cuSide_Top];
  MarginBottom = First->Margin[cuSide_Bottom];
  LinesSpacing = First->LinesSpacing;
  Clear = First->Clear;
  Revision = First->Revision;
  TUParaAttrsSet result = kReadParaAttrs;
  // First is its own reference, so comparison starts one behind it, and a single paragraph returns
  // the full starting set. With indents 10, 10 and 12 the third paragraph removes the indent,
  // while the output still says 10.
  for (int i = first + 1; i <= last; ++i) {
    auto* p = dynamic_cast<const TUParagraph*>(First->ParentList->ObjectAt(i));
    if (!p) continue;
    if (p->Style != First->Style) result.Exclude(cuParaAttr_Style);
    if (p->HAlign != First->HAlign) result.Exclude(cuParaAttr_HAlign);
    if (p->Indent != First->Indent) result.Exclude(cuParaAttr_Indent);
    if (p->Margin[cuSide_Left] != First->Margin[cuSide_Left]) result.Exclude(cuParaAttr_MarginLeft);
    if (p->Margin[cuSide_Right] != First->Margin[cuSide_Right]) result.Exclude(cuParaAttr_MarginRight);
    if (p->Margin[cuSide_Top] != First->Margin[cuSide_Top]) result.Exclude(cuParaAttr_MarginTop);
    if (p->Margin[cuSide_Bottom] != First->Margin[cuSide_Bottom]) result.Exclude(cuParaAttr_MarginBottom);
    if (p->LinesSpacing != First->LinesSpacing) result.Exclude(cuParaAttr_LinesSpacing);
    if (p->Clear != First->Clear) result.Exclude(cuParaAttr_Clear);
    if (p->Revision != First->Revision) result.Exclude(cuParaAttr_Revision);
  }
  return result;
}

// The view engine's formatting: the toolbar state at the caret or over the selection, the character and paragraph
// commands, styles applied by name, and the markers of list rows.
#include <algorithm>

#include "Kelm_SDK_InOut.h"
#include "PelkKernels.h"
#include "Platform_Text.h"

namespace {

// A modification tied to no fragment, used wherever the changed area can't be narrowed down and
// the whole view document has to be laid out again.
TUModification GlobalModification() { return CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0); }

// Null when F is null or when its parent is something other than a paragraph. CellOf and RowOf
// pass such a null on, so the three can be chained without checks in between and the caller tests
// just the final result.
TUParagraph* ParagraphOf(const TUFragment* F) { return F ? dynamic_cast<TUParagraph*>(F->Parent) : nullptr; }

TUCell* CellOf(const TUFragment* F) {
  TUParagraph* p = ParagraphOf(F);
  return p ? dynamic_cast<TUCell*>(p->Parent) : nullptr;
}

TURow* RowOf(const TUCell* Cell) { return Cell ? dynamic_cast<TURow*>(Cell->Parent) : nullptr; }

// The character attribute set of a style command: every attribute for member 255, else the style name and the
// chosen members.
TUAttrsSet CharsAttrsOf(const TByteSet& Attrs) {
  if (Attrs.Contains(255)) return TUAttrsSet{cuAttr_All};
  // The position in this table is the member number a host passes, so the order is part of the
  // interface. With Attrs {1, 5} the set becomes Style, Link and Bold.
  static const TUAttr kMembers[] = {cuAttr_VAlign, cuAttr_Link,  cuAttr_FontName, cuAttr_Size,
                                    cuAttr_Color,  cuAttr_Bold, cuAttr_Italic,   cuAttr_Underline};
  TUAttrsSet set{cuAttr_Style};
  for (int i = 0; i < 8; ++i)
    if (Attrs.Contains(static_cast<std::uint8_t>(i))) set.Include(kMembers[i]);
  return set;
}

// The paragraph counterpart of CharsAttrsOf, with nine numbered members. Attrs {0, 7} gives Style,
// HAlign and Clear; the style name is in the set even when Attrs is empty, and 255 overrides the
// other members.
TUParaAttrsSet ParaAttrsOf(const TByteSet& Attrs) {
  if (Attrs.Contains(255)) return TUParaAttrsSet{cuParaAttr_All};
  static const TUParaAttr kMembers[] = {cuParaAttr_HAlign,       cuParaAttr_Indent,      cuParaAttr_MarginLeft,
                                        cuParaAttr_MarginRight,  cuParaAttr_MarginTop,   cuParaAttr_MarginBottom,
                                        cuParaAttr_LinesSpacing, cuParaAttr_Clear,       cuParaAttr_Revision};
  TUParaAttrsSet set{cuParaAttr_Style};
  for (int i = 0; i < 9; ++i)
    if (Attrs.Contains(static_cast<std::uint8_t>(i))) set.Include(kMembers[i]);
  return set;
}

// The values shared by a run of paragraphs. A value counts as shared only when its member is in
// Defined; otherwise the field must not be shown as the common one.
struct TParaValues {
  std::string Style, Revision;
  TUHAlignType HAlign = cuHAlign_Left;
  double Indent = 0, MarginLeft = 0, MarginRight = 0, MarginTop = 0, MarginBottom = 0, LinesSpacing = 0;
  bool Clear = false;
  TUParaAttrsSet Defined;
};

TParaValues ParaValues(const TUParagraph* First, const TUParagraph* Last) {
  TParaValues v;
  v.Defined = TUEdit::GetParaAttrs(First, Last, v.Style, v.HAlign, v.Indent, v.MarginLeft, v.MarginRight, v.MarginTop,
                                   v.MarginBottom, v.LinesSpacing, v.Clear, v.Revision);
  return v;
}

// The nearest run without Source from F in reading order through its area (Step 1 forward, -1 back), by position.
const TUChars* NearestPlainRun(const TUFragment* F, int Step) {
  TUParagraph* p = ParagraphOf(F);
  if (!p || !p->ParentList) return nullptr;
  const TUListBase& area = *p->ParentList;
  // The search stays in the list that holds the paragraph, so from a fragment in a table cell it
  // never leaves that cell. F itself is not considered, because j is stepped before the first
  // test.
  int pi = area.IndexOf(p);
  int j = p->Fragments.IndexOf(F);
  for (;;) {
    j += Step;
    // Leaving a paragraph at either end moves on to its neighbour. Going forward from the last of
    // three fragments, j becomes 3 and restarts at 0 in the next paragraph; going back it restarts
    // at that paragraph's last fragment.
    while (j < 0 || j >= p->Fragments.Count()) {
      pi += Step;
      if (pi < 0 || pi >= area.Count()) return nullptr;
      auto* next = dynamic_cast<TUParagraph*>(area.ObjectAt(pi));
      // Tables and empty paragraphs are passed over. Here j is still out of range for the old p,
      // so the inner loop runs again and tries the next part.
      if (!next || next->Fragments.empty()) continue;
      p = next;
      j = Step > 0 ? 0 : p->Fragments.Count() - 1;
    }
    if (auto* c = dynamic_cast<const TUChars*>(p->Fragments[j]); c && c->Source.empty()) return c;
  }
}

// A range selection that lives only while a command runs.
TUSelection TempRange(TUDocument* Doc, TUFragment* Start, int StartIndex, TUFragment* End, int EndIndex) {
  TUSelection range;
  range.UDocument = Doc;
  range.Kind = cuSelection_Range;
  range.StartFragment = Start;
  range.StartIndex = StartIndex;
  range.EndFragment = End;
  range.EndIndex = EndIndex;
  return range;
}

// The paragraph items and further values of the toolbar from the shared values of a paragraph range.
void FillParaItems(TPelkToolbarState& t, const TParaValues& v) {
  // The values are copied even where they are not shared; the three Defined flags at the end tell
  // which of the toolbar items can be trusted. Indent, margins, spacing and Clear have no flag set
  // here.
  t.ParaStyle = v.Style;
  t.Revision = v.Revision;
  t.HAlign = v.HAlign;
  t.Indent = v.Indent;
  t.MarginLeft = v.MarginLeft;
  t.MarginRight = v.MarginRight;
  t.MarginTop = v.MarginTop;
  t.MarginBottom = v.MarginBottom;
  t.LinesSpacing = v.LinesSpacing;
  t.Clear = v.Clear;
  t.ParaStyleDefined = v.Defined.Contains(cuParaAttr_Style);
  t.RevisionDefined = v.Defined.Contains(cuParaAttr_Revision);
  t.HAlignDefined = v.Defined.Contains(cuParaAttr_HAlign);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Toolbar state

void TPelkKernel::ToolbarParaItemsOverCells(const TUSelection& Selection) {
  TPelkToolbarState& t = Toolbar;
  // The items start disabled and are enabled by the first cell that has usable paragraphs. They
  // stay disabled when the corner cells don't belong to one table or when no covered cell
  // qualifies.
  t.ParaStyleEnabled = t.RevisionEnabled = t.HAlignEnabled = false;
  TUTable* table = nullptr;
  TURow* ulRow = RowOf(Selection.UpperLeftCell);
  TURow* lrRow = RowOf(Selection.LowerRightCell);
  if (ulRow) table = dynamic_cast<TUTable*>(ulRow->Parent);
  if (!table || !lrRow || lrRow->Parent != table) return;
  const int r0 = table->Rows.IndexOf(ulRow);
  // The span of the lower right cell widens the block: a cell in row 2 with RowSpan 2 ends at 2 +
  // 2 - 1 = 3. A span of 0 counts as 1. The loops below also stop at the real row and cell counts,
  // since a span can reach past them.
  const int r1 = table->Rows.IndexOf(lrRow) + std::max(1, Selection.LowerRightCell->RowSpan) - 1;
  const int c0 = ulRow->Cells.IndexOf(Selection.UpperLeftCell);
  const int c1 = lrRow->Cells.IndexOf(Selection.LowerRightCell) + std::max(1, Selection.LowerRightCell->ColSpan) - 1;
  bool first = true;
  for (int r = r0; r <= r1 && r < table->Rows.Count(); ++r) {
    TURow* row = table->Rows[r];
    for (int c = c0; c <= c1 && c < row->Cells.Count(); ++c) {
      TUCell* cell = row->Cells[c];
      auto* p0 = cell->Parts.empty() ? nullptr : dynamic_cast<TUParagraph*>(cell->Parts.First());
      auto* p1 = cell->Parts.empty() ? nullptr : dynamic_cast<TUParagraph*>(cell->Parts.Last());
      // A cell that is empty, or that begins or ends with something other than a paragraph, has no
      // say in the shared values.
      if (!p0 || !p1) continue;
      const TParaValues v = ParaValues(p0, p1);
      if (first) {
        first = false;
        t.ParaStyleEnabled = t.RevisionEnabled = t.HAlignEnabled = true;
        FillParaItems(t, v);
      } else {
        // Later cells are compared with the values taken from the first one. A flag that has
        // turned false never comes back, so a single differing cell makes the item undefined for
        // the whole block.
        t.ParaStyleDefined = t.ParaStyleDefined && v.Defined.Contains(cuParaAttr_Style) && v.Style == t.ParaStyle;
        t.RevisionDefined =
            t.RevisionDefined && v.Defined.Contains(cuParaAttr_Revision) && v.Revision == t.Revision;
        t.HAlignDefined = t.HAlignDefined && v.Defined.Contains(cuParaAttr_HAlign) && v.HAlign == t.HAlign;
      }
      // With all three items undefined no further cell can change the outcome, so the scan ends
      // early.
      if (!t.ParaStyleDefined && !t.RevisionDefined && !t.HAlignDefined) return;
    }
  }
}

// Recomputes the toolbar state from scratch in one of three ways: everything off without an
// editable context, the values at the caret, or the values shared by the selection. The change
// notifications go out only after all fields are set, so a listener reading Toolbar sees one
// consistent state.
void TPelkKernel::SetToolbarAtContext() {
  if (OnChangeToolbar) OnChangeToolbar(nullptr);
  TPelkToolbarState& t = Toolbar;
  auto announce = [this] {
    DoChangeFontStyle();
    DoChangeParaStyle();
    DoChangeRevision();
    DoChangeCreateTable();
    DoChangeHAlign();
    DoChangeVAlign();
    DoChangeLink();
    DoChangeBold();
    DoChangeItalic();
    DoChangeUnderline();
    DoChangeFontName();
    DoChangeFontSize();
    DoChangeFontColor();
  };
  bool fieldOnly = false;
  // A read-only context that comes back with fieldOnly set does not count as forbidden here, so
  // the toolbar stays live in it.
  const bool forbidden = GetReadOnlyContext(fieldOnly) && !fieldOnly;
  if (!UDocument || forbidden || (!HasCaret() && !HasSelection())) {
    t.FontStyleDefined = t.ParaStyleDefined = t.RevisionDefined = t.HAlignDefined = t.VAlignDefined = false;
    t.LinkDefined = t.BoldDefined = t.ItalicDefined = t.UnderlineDefined = t.FontNameDefined = false;
    t.FontSizeDefined = t.FontColorDefined = false;
    t.FontStyleEnabled = t.ParaStyleEnabled = t.RevisionEnabled = t.CreateTableEnabled = t.HAlignEnabled = false;
    t.VAlignEnabled = t.LinkEnabled = t.BoldEnabled = t.ItalicEnabled = t.UnderlineEnabled = false;
    t.FontNameEnabled = t.FontSizeEnabled = t.FontColorEnabled = false;
    announce();
    return;
  }
  if (!HasSelection()) {
    TUFragment* f = UCursorPos->Fragment;
    TUParagraph* para = ParagraphOf(f);
    t.ParaStyleEnabled = t.RevisionEnabled = t.HAlignEnabled = t.CreateTableEnabled = true;
    if (para) {
      t.ParaStyle = para->Style;
      t.Revision = para->Revision;
      t.HAlign = para->HAlign;
      // DefaultUParagraph follows the paragraph at the caret. SetListMarker later falls back on it
      // when a row has no paragraph to copy from.
      TUEdit::CopyParaAttrs(DefaultUParagraph.get(), para);
    }
    // The reference run: the one before the caret at its index 0, the caret's own, or the nearest plain run.
    const TUChars* ref = nullptr;
    // At the very start of a run the run to its left decides: with the caret between a bold and a
    // plain run, at index 0 of the plain one, the toolbar shows bold. The first run of a paragraph
    // has no such neighbour and speaks for itself.
    if (UCursorPos->Index == 0 && para) {
      const int i = para->Fragments.IndexOf(f);
      auto* prev = i > 0 ? dynamic_cast<TUChars*>(para->Fragments[i - 1]) : nullptr;
      if (prev && prev->Source.empty()) ref = prev;
    }
    if (!ref) {
      auto* run = dynamic_cast<TUChars*>(f);
      if (run && run->Source.empty()) {
        ref = run;
      } else {
        // An image or a run with a Source gives no usable attributes. As first fragment of its
        // paragraph it looks forward, otherwise backward, so that text of the same paragraph is
        // tried first.
        const bool atStart = para && !para->Fragments.empty() && para->Fragments.First() == f;
        ref = NearestPlainRun(f, atStart ? 1 : -1);
      }
    }
    if (!ref) ref = DefaultUChars.get();
    t.FontStyle = ref->Style;
    t.VAlign = ref->VAlign;
    t.Link = ref->Link;
    t.Bold = ref->Bold;
    t.Italic = ref->Italic;
    t.Underline = ref->Underline;
    t.FontSize = ref->Size;
    t.FontColor = ref->Color;
    // A font from SpecialFontList, compared without regard to case, is not shown: FontName keeps
    // the name it had before, so a symbol character at the caret does not replace the current text
    // font.
    const std::string upper = platform::UpperCase(ref->Font);
    if (std::none_of(SpecialFontList.begin(), SpecialFontList.end(),
                     [&](const std::string& s) { return platform::UpperCase(s) == upper; }))
      t.FontName = ref->Font;
    t.FontStyleDefined = t.ParaStyleDefined = t.RevisionDefined = t.HAlignDefined = t.VAlignDefined = true;
    t.LinkDefined = t.BoldDefined = t.ItalicDefined = t.UnderlineDefined = t.FontNameDefined = true;
    t.FontSizeDefined = t.FontColorDefined = true;
  } else {
    const TUSelection& sel = *USelection;
    t.CreateTableEnabled = false;
    t.FontStyle.clear();
    t.Link.clear();
    t.FontName.clear();
    // GetCharsAttrs fills the values in place and returns the members that are the same over the
    // whole selection. The strings are cleared beforehand so that nothing from the previous
    // context remains in them.
    const TUAttrsSet got = UEdit->GetCharsAttrs(&sel, t.FontStyle, t.VAlign, t.Link, t.FontName, t.FontSize,
                                                t.FontColor, t.Bold, t.Italic, t.Underline);
    t.FontStyleDefined = got.Contains(cuAttr_Style);
    t.VAlignDefined = got.Contains(cuAttr_VAlign);
    t.LinkDefined = got.Contains(cuAttr_Link);
    t.FontNameDefined = got.Contains(cuAttr_FontName);
    t.FontSizeDefined = got.Contains(cuAttr_Size);
    t.FontColorDefined = got.Contains(cuAttr_Color);
    t.BoldDefined = got.Contains(cuAttr_Bold);
    t.ItalicDefined = got.Contains(cuAttr_Italic);
    t.UnderlineDefined = got.Contains(cuAttr_Underline);
    if (sel.Kind == cuSelection_Range) {
      TUParagraph* first = ParagraphOf(sel.StartFragment);
      TUParagraph* last = ParagraphOf(sel.EndFragment);
      t.ParaStyleEnabled = t.RevisionEnabled = t.HAlignEnabled = true;
      // The first paragraph of the range supplies the defaults, as the caret's paragraph does
      // without a selection.
      if (first) TUEdit::CopyParaAttrs(DefaultUParagraph.get(), first);
      FillParaItems(t, ParaValues(first, last));
    } else if (sel.Kind == cuSelection_Cells) {
      ToolbarParaItemsOverCells(sel);
    }
  }
  t.FontStyleEnabled = t.VAlignEnabled = t.LinkEnabled = t.BoldEnabled = t.ItalicEnabled = true;
  t.UnderlineEnabled = t.FontNameEnabled = t.FontSizeEnabled = t.FontColorEnabled = true;
  announce();
}

// ---------------------------------------------------------------------------------------------------------------
// Character commands

void TPelkKernel::RebuildParagraphs(TUParagraph* First, TUParagraph* Last) {
  // Tries to restart the layout just before the changed paragraphs and falls back to a full
  // rebuild when it can't. The narrow way needs both ends directly in the document, in order, with
  // an existing main block; paragraphs inside cells give -1 and take the full rebuild.
  if (!PlixBuilder) return;
  const TUList<TUAreaPart>& parts = UDocument->Parts;
  const int a = First && First->Parent == UDocument.get() ? parts.IndexOf(First) : -1;
  const int b = Last && Last->Parent == UDocument.get() ? parts.IndexOf(Last) : -1;
  bool plain = a >= 0 && b >= a && VDocument && VDocument->MainBlock;
  // Every part from a to b must be a non-empty paragraph made of character runs only. One table,
  // image or control among them forces the full rebuild.
  for (int i = a; plain && i <= b; ++i) {
    auto* p = dynamic_cast<TUParagraph*>(parts[i]);
    if (!p || p->Fragments.empty()) plain = false;
    for (TUFragment* f : p ? p->Fragments.Items() : std::vector<TUFragment*>{})
      if (!dynamic_cast<TUChars*>(f)) plain = false;
  }
  TUModification m = GlobalModification();
  if (plain) {
    // The first paragraph has nothing before it, so the insertion is placed at index -1 of its own
    // first fragment.
    if (a == 0) {
      m = CreateTUModification(pkModification_Insert, First->Fragments.First(), -1, false, false, 0);
    } else {
      auto* prev = dynamic_cast<TUParagraph*>(parts[a - 1]);
      // The end mark of the previous paragraph serves as the anchor, and only if it already has
      // visual blocks to continue from. Otherwise m stays global.
      if (prev && !prev->Fragments.empty() && TUEdit::IsEop(prev->Fragments.Last()) && prev->Fragments.Last()->VBlocks &&
          !prev->Fragments.Last()->VBlocks->empty())
        m = CreateTUModification(pkModification_Insert, prev->Fragments.Last(), 0, false, false, 0);
    }
  }
  // The old layout data of the changed paragraphs goes before they are built again. The cast holds
  // because a narrowed m is only possible after the loop above found paragraphs throughout.
  if (m.Kind != pkModification_Global)
    for (int i = a; i <= b; ++i) ClearTUParagraphInfo(static_cast<TUParagraph*>(parts[i]));
  PlixBuilder->BuildVDocument(m);
}

// Shared end of the single-attribute setters, which must store the new value in Toolbar first,
// since both the notifications and the change to the runs read it from there. Size and
// SizeRelative matter only for cuAttr_Size.
void TPelkKernel::ApplyCharsAttr(TUAttr Member, double Size, bool SizeRelative) {
  switch (Member) {
    case cuAttr_VAlign: DoChangeVAlign(); break;
    case cuAttr_Link: DoChangeLink(); break;
    case cuAttr_Bold: DoChangeBold(); break;
    case cuAttr_Italic: DoChangeItalic(); break;
    case cuAttr_Underline: DoChangeUnderline(); break;
    case cuAttr_FontName: DoChangeFontName(); break;
    case cuAttr_Size: DoChangeFontSize(); break;
    case cuAttr_Color: DoChangeFontColor(); break;
    default: break;
  }
  // Without a selection the document is not touched: the new value lives in Toolbar alone.
  if (!HasSelection()) {
    if (Member == cuAttr_Italic) UpdateVisuals();  // the caret's slant follows
    return;
  }
  const TPelkToolbarState& t = Toolbar;
  // All values are passed, but the set names just one member, so the other attributes of the
  // selected runs stay as they are.
  TUEdit::SetCharsAttrs(USelection.get(), nullptr, TUAttrsSet{Member}, t.FontStyle, t.VAlign, t.Link, t.FontName,
                        Member == cuAttr_Size ? Size : t.FontSize, t.FontColor, t.Bold, t.Italic, t.Underline,
                        SizeRelative);
  // Only a range has first and last paragraphs to narrow the layout to; a block or cell selection
  // is laid out in full.
  if (USelection->Kind == cuSelection_Range)
    RebuildParagraphs(ParagraphOf(USelection->StartFragment), ParagraphOf(USelection->EndFragment));
  else if (PlixBuilder)
    PlixBuilder->BuildVDocument(GlobalModification());
  UpdateVisuals();
}

void TPelkKernel::SetVAlign(int Index) {
  const TUVAlignType v = IndexToTUVAlignType(Index);
  // The character setters share this test: a value equal to the toolbar's is skipped only if it is
  // also defined. Over mixed text Toolbar.VAlign may happen to equal v while some runs differ, and
  // then the command has to go through.
  if (!GuardF() || !Toolbar.VAlignEnabled || (Toolbar.VAlignDefined && Toolbar.VAlign == v)) return;
  Toolbar.VAlign = v;
  Toolbar.VAlignDefined = true;
  ApplyCharsAttr(cuAttr_VAlign);
}

void TPelkKernel::SetLink(const std::string& Link) {
  if (!GuardF() || !Toolbar.LinkEnabled || (Toolbar.LinkDefined && Toolbar.Link == Link)) return;
  Toolbar.Link = Link;
  Toolbar.LinkDefined = true;
  ApplyCharsAttr(cuAttr_Link);
}

void TPelkKernel::SetBold(bool Value) {
  if (!GuardF() || !Toolbar.BoldEnabled || (Toolbar.BoldDefined && Toolbar.Bold == Value)) return;
  Toolbar.Bold = Value;
  Toolbar.BoldDefined = true;
  ApplyCharsAttr(cuAttr_Bold);
}

void TPelkKernel::SetItalic(bool Value) {
  if (!GuardF() || !Toolbar.ItalicEnabled || (Toolbar.ItalicDefined && Toolbar.Italic == Value)) return;
  Toolbar.Italic = Value;
  Toolbar.ItalicDefined = true;
  ApplyCharsAttr(cuAttr_Italic);
}

void TPelkKernel::SetUnderline(bool Value) {
  if (!GuardF() || !Toolbar.UnderlineEnabled || (Toolbar.UnderlineDefined && Toolbar.Underline == Value)) return;
  Toolbar.Underline = Value;
  Toolbar.UnderlineDefined = true;
  ApplyCharsAttr(cuAttr_Underline);
}

void TPelkKernel::SetFontName(const std::string& Name) {
  if (!GuardF() || !Toolbar.FontNameEnabled || (Toolbar.FontNameDefined && Toolbar.FontName == Name)) return;
  Toolbar.FontName = Name;
  Toolbar.FontNameDefined = true;
  ApplyCharsAttr(cuAttr_FontName);
}

void TPelkKernel::SetFontSize(double Size, bool Relative) {
  if (!GuardF() || !Toolbar.FontSizeEnabled) return;
  if (Relative) {
    // A relative size passes the step on, not the result, so that each run grows from its own
    // size. With the toolbar at 12 a step of 2 shows 14, while selected runs of 10 and 20 are
    // handed the same step of 2.
    if (Size == 0) return;
    // Like the runs, the item never goes below 1.0; whether it is defined stays as it was.
    Toolbar.FontSize = std::max(1.0, Toolbar.FontSize + Size);
    ApplyCharsAttr(cuAttr_Size, Size, true);
  } else {
    if (Toolbar.FontSizeDefined && Toolbar.FontSize == Size) return;
    Toolbar.FontSize = Size;
    Toolbar.FontSizeDefined = true;
    ApplyCharsAttr(cuAttr_Size, Size, false);
  }
}

void TPelkKernel::SetFontColor(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  const TUColor c = CreateTUColor(R, G, B);
  if (!GuardF() || !Toolbar.FontColorEnabled || (Toolbar.FontColorDefined && TUEdit::EqualTUColor(Toolbar.FontColor, c)))
    return;
  Toolbar.FontColor = c;
  Toolbar.FontColorDefined = true;
  ApplyCharsAttr(cuAttr_Color);
}

// Flags choose the reach: 4 takes all fragments that already carry StyleName, otherwise the
// selection or the caret's paragraph is used; 2 widens a range to whole paragraphs; 1 also
// refreshes toolbar and view. The attributes come from the arguments, not from Toolbar, so a style
// can be applied whatever the toolbar shows.
void TPelkKernel::SetFontStyle(const TByteSet& Attrs, const std::string& StyleName, int VAlign, const std::string& Link,
                               const std::string& AFontName, double Size, std::uint8_t R, std::uint8_t G,
                               std::uint8_t B, bool Bold, bool Italic, bool Underline, std::uint8_t Flags) {
  if (!GuardF()) return;
  const TUAttrsSet set = CharsAttrsOf(Attrs);
  const TUVAlignType valign = IndexToTUVAlignType(VAlign);
  const TUColor color = CreateTUColor(R, G, B);
  TUParagraph* touchedFirst = nullptr;
  TUParagraph* touchedLast = nullptr;
  if (Flags & 4) {
    // Runs are split and joined while they take the style: each paragraph is walked by position.
    for (TUObject* obj : UDocument->Children()) {
      auto* para = dynamic_cast<TUParagraph*>(obj);
      if (!para) continue;
      for (int i = 0; i < para->Fragments.Count(); ++i) {
        TUFragment* f = para->Fragments[i];
        if (f->Style != StyleName) continue;
        if (auto* run = dynamic_cast<TUChars*>(f)) {
          // The range covers exactly this run, from 0 to its last index, so neighbours with
          // another style are not changed.
          TUSelection range = TempRange(UDocument.get(), run, 0, run, TUEdit::UObjectLastIndex(run));
          TUEdit::SetCharsAttrs(&range, UCursorPos.get(), set, StyleName, valign, Link, AFontName, Size, color, Bold,
                                Italic, Underline, false);
          // Joining may have put the text into another run and shifted the positions, so the walk
          // goes on from where the range now ends. If that fragment is no longer in the paragraph,
          // i is kept and the next position follows.
          const int at = para->Fragments.IndexOf(range.EndFragment);
          if (at >= 0) i = at;
        } else {
          // Fragments that aren't character runs can't be split, so the attributes are written
          // straight onto them.
          TUEdit::CopyAttrs(f, set, StyleName, "", "", 0, valign, Link, AFontName, Size, color, Bold, Italic,
                            Underline);
        }
      }
    }
  } else if (!HasSelection()) {
    TUParagraph* para = ParagraphOf(UCursorPos->Fragment);
    touchedFirst = touchedLast = para;
    if (para && !para->Fragments.empty()) {
      TUSelection range = TempRange(UDocument.get(), para->Fragments.First(), 0, para->Fragments.Last(), 0);
      TUEdit::SetCharsAttrs(&range, UCursorPos.get(), set, StyleName, valign, Link, AFontName, Size, color, Bold,
                            Italic, Underline, false);
    }
  } else {
    TUSelection& sel = *USelection;
    // This changes the user's own selection, not a copy: it remains widened to full paragraphs
    // after the command. Nothing is widened when either end paragraph is missing or empty.
    if (sel.Kind == cuSelection_Range && (Flags & 2)) {
      TUParagraph* first = ParagraphOf(sel.StartFragment);
      TUParagraph* last = ParagraphOf(sel.EndFragment);
      if (first && last && !first->Fragments.empty() && !last->Fragments.empty()) {
        sel.StartFragment = first->Fragments.First();
        sel.StartIndex = 0;
        sel.EndFragment = last->Fragments.Last();
        sel.EndIndex = TUEdit::UObjectLastIndex(sel.EndFragment);
      }
    }
    if (sel.Kind == cuSelection_Range) {
      // The paragraphs are noted before the runs change, because the fragments at the ends of the
      // selection may be replaced by the call below.
      touchedFirst = ParagraphOf(sel.StartFragment);
      touchedLast = ParagraphOf(sel.EndFragment);
    }
    TUEdit::SetCharsAttrs(&sel, UCursorPos.get(), set, StyleName, valign, Link, AFontName, Size, color, Bold, Italic,
                          Underline, false);
  }
  // With flag 1 the layout is rebuilt before the toolbar and the visuals are refreshed. Without it
  // the layout is still renewed, narrowly where the touched paragraphs are known and in full after
  // a document-wide change or for a block or cell selection.
  if (Flags & 1) {
    if (PlixBuilder) PlixBuilder->BuildVDocument(GlobalModification());
    SetToolbarAtContext();
    UpdateVisuals();
  } else if (touchedFirst) {
    // Runs were split and joined: the layout must not keep the freed ones until the caller rebuilds and redraws.
    RebuildParagraphs(touchedFirst, touchedLast);
  } else if (PlixBuilder) {
    PlixBuilder->BuildVDocument(GlobalModification());
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Paragraph commands

namespace {
// Arguments for one SetParaAttrs call. A command fills in just its own field; the rest keep
// neutral defaults, which do no harm because the attribute set leaves them out.
struct TParaArgs {
  std::string Style, Revision;
  TUHAlignType HAlign = cuHAlign_Left;
  double Indent = 0, MarginLeft = 0, MarginRight = 0, MarginTop = 0, MarginBottom = 0, LinesSpacing = 0;
  bool Clear = false;
  bool IndentRelative = false, LeftRelative = false, RightRelative = false;
};
}  // namespace

// Passes either the selection or the caret, never both. Args is evaluated many times, so it has to
// be a plain variable, and the macro works only inside the engine's methods because it uses their
// members.
#define PELK_APPLY_PARA(Set, Args)                                                                                  \
  UEdit->SetParaAttrs(HasSelection() ? USelection.get() : nullptr, HasSelection() ? nullptr : UCursorPos.get(),    \
                      Set, (Args).Style, (Args).HAlign, (Args).Indent, (Args).MarginLeft, (Args).MarginRight,       \
                      (Args).MarginTop, (Args).MarginBottom, (Args).LinesSpacing, (Args).Clear, (Args).Revision,    \
                      (Args).IndentRelative, (Args).LeftRelative, (Args).RightRelative)

namespace {
// The paragraph a command without selection or with a one-paragraph range refers to.
TUParagraph* ReferenceParagraph(const TUCursorPos* Caret, const TUSelection* Sel, bool HasSel) {
  // Null means there is no single paragraph to compare with: a block or cell selection, or a range
  // over several paragraphs. SetParaMargin then skips its test for an unchanged value and applies
  // the command.
  if (!HasSel) return Caret ? ParagraphOf(Caret->Fragment) : nullptr;
  if (Sel->Kind != cuSelection_Range) return nullptr;
  TUParagraph* a = ParagraphOf(Sel->StartFragment);
  return a == ParagraphOf(Sel->EndFragment) ? a : nullptr;
}
}  // namespace

void TPelkKernel::SetParaHAlign(int Index) {
  const TUHAlignType a = IndexToTUHAlignType(Index);
  if (!GuardF() || (Toolbar.HAlignDefined && Toolbar.HAlign == a)) return;
  TParaArgs args;
  args.HAlign = a;
  PELK_APPLY_PARA(TUParaAttrsSet{cuParaAttr_HAlign}, args);
  SetToolbarAtContext();
  if (PlixBuilder) PlixBuilder->BuildVDocument(GlobalModification());
  UpdateVisuals();
}

void TPelkKernel::SetParaIndent(double Indent, bool Relative) {
  if (!GuardF() || (Relative && Indent == 0)) return;
  // An absolute indent the caret's paragraph already has is not applied again. With a selection
  // there is no such shortcut, since its paragraphs may differ.
  if (!Relative && !HasSelection()) {
    TUParagraph* p = ParagraphOf(UCursorPos->Fragment);
    if (p && p->Indent == Indent) return;
  }
  TParaArgs args;
  args.Indent = Indent;
  args.IndentRelative = Relative;
  PELK_APPLY_PARA(TUParaAttrsSet{cuParaAttr_Indent}, args);
  if (PlixBuilder) PlixBuilder->BuildVDocument(GlobalModification());
  UpdateVisuals();
}

void TPelkKernel::SetParaMargin(double Value, int Side, bool Relative) {
  TUParaAttr member;
  TUSideType side;
  // Side runs from 2 to 5; any other number ends the command before anything is touched, so member
  // and side are always set below this point.
  switch (Side) {
    case 2: member = cuParaAttr_MarginLeft, side = cuSide_Left; break;
    case 3: member = cuParaAttr_MarginRight, side = cuSide_Right; break;
    case 4: member = cuParaAttr_MarginTop, side = cuSide_Top; break;
    case 5: member = cuParaAttr_MarginBottom, side = cuSide_Bottom; break;
    default: return;
  }
  if (!GuardF() || (Relative && Value == 0)) return;
  if (!Relative) {
    TUParagraph* ref = ReferenceParagraph(UCursorPos.get(), USelection.get(), HasSelection());
    if (ref && ref->Margin[side] == Value) return;
  }
  TParaArgs args;
  // All four margins receive the value, which saves a second switch; the single member in the set
  // decides which of them is written.
  args.MarginLeft = args.MarginRight = args.MarginTop = args.MarginBottom = Value;
  args.LeftRelative = Relative && side == cuSide_Left;
  args.RightRelative = Relative && side == cuSide_Right;
  PELK_APPLY_PARA(TUParaAttrsSet{member}, args);
  if (PlixBuilder) PlixBuilder->BuildVDocument(GlobalModification());
  UpdateVisuals();
}

void TPelkKernel::SetParaLinesSpacing(double Value) {
  if (!GuardF() || Value == Toolbar.LinesSpacing) return;
  TParaArgs args;
  args.LinesSpacing = Value;
  PELK_APPLY_PARA(TUParaAttrsSet{cuParaAttr_LinesSpacing}, args);
  SetToolbarAtContext();
  if (PlixBuilder) PlixBuilder->BuildVDocument(GlobalModification());
  UpdateVisuals();
}

void TPelkKernel::SetParaRevision(const std::string& Revision) {
  if (!GuardF() || Revision == Toolbar.Revision) return;
  TParaArgs args;
  args.Revision = Revision;
  PELK_APPLY_PARA(TUParaAttrsSet{cuParaAttr_Revision}, args);
  SetToolbarAtContext();
  if (PlixBuilder) PlixBuilder->BuildVDocument(GlobalModification());
  UpdateVisuals();
}

void TPelkKernel::SetParaRevisionHax(const std::string& Revision) {
  // Works on the whole document whatever the caret or selection, so it does its own check for a
  // document and for ReadOnly instead of calling GuardF.
  if (!UDocument || ReadOnly) return;
  TUParagraph* first = nullptr;
  TUParagraph* last = nullptr;
  // Empty paragraphs have no fragment a range could start or end at, so the ends are the first and
  // last non-empty paragraphs at the top level. Without any, nothing happens.
  for (TUAreaPart* part : UDocument->Parts)
    if (auto* p = dynamic_cast<TUParagraph*>(part); p && !p->Fragments.empty()) {
      if (!first) first = p;
      last = p;
    }
  if (!first) return;
  TUSelection range = TempRange(UDocument.get(), first->Fragments.First(), 0, last->Fragments.Last(),
                                TUEdit::UObjectLastIndex(last->Fragments.Last()));
  UEdit->SetParaAttrs(&range, nullptr, TUParaAttrsSet{cuParaAttr_Revision}, "", cuHAlign_Left, 0, 0, 0, 0, 0, 0, false,
                      Revision, false, false, false);
  SetToolbarAtContext();
  if (PlixBuilder) PlixBuilder->BuildVDocument(GlobalModification());
  UpdateVisuals();
}

void TPelkKernel::SetParaStyle(const TByteSet& Attrs, const std::string& StyleName, int HAlign, double Indent,
                               double MarginLeft, double MarginRight, double MarginTop, double MarginBottom,
                               double LinesSpacing, bool Clear, const std::string& Revision, std::uint8_t Flags) {
  if (!GuardF()) return;
  const TUParaAttrsSet set = ParaAttrsOf(Attrs);
  const TUHAlignType align = IndexToTUHAlignType(HAlign);
  // Flag 4 restyles the paragraphs that already have this style and ignores caret and selection.
  // Flag 1 below adds the rebuild and refresh; without it the new attributes are stored but the
  // layout is not renewed here.
  if (Flags & 4) {
    for (TUObject* obj : UDocument->Children())
      if (auto* p = dynamic_cast<TUParagraph*>(obj); p && p->Style == StyleName)
        TUEdit::CopyParaAttrs(p, set, StyleName, "", "", 0, align, Indent, MarginLeft, MarginRight, MarginTop,
                              MarginBottom, LinesSpacing, Clear, Revision);
  } else {
    TParaArgs args;
    args.Style = StyleName;
    args.HAlign = align;
    args.Indent = Indent;
    args.MarginLeft = MarginLeft;
    args.MarginRight = MarginRight;
    args.MarginTop = MarginTop;
    args.MarginBottom = MarginBottom;
    args.LinesSpacing = LinesSpacing;
    args.Clear = Clear;
    args.Revision = Revision;
    PELK_APPLY_PARA(set, args);
  }
  if (Flags & 1) {
    if (PlixBuilder) PlixBuilder->BuildVDocument(GlobalModification());
    SetToolbarAtContext();
    UpdateVisuals();
  }
}

#undef PELK_APPLY_PARA

// ---------------------------------------------------------------------------------------------------------------
// Lists

std::vector<TURow*> TPelkKernel::GetCoveredListRows() {
  std::vector<TURow*> rows;
  if (!UDocument) return rows;
  if (HasSelection()) {
    const TUSelection& sel = *USelection;
    if (sel.Kind == cuSelection_Range) {
      // A range gives one row at most, that of its start; rows further down are covered only by a
      // cell selection.
      if (TURow* row = RowOf(CellOf(sel.StartFragment))) rows.push_back(row);
    } else if (sel.Kind == cuSelection_Cells) {
      TURow* a = RowOf(sel.UpperLeftCell);
      TURow* b = RowOf(sel.LowerRightCell);
      auto* table = a ? dynamic_cast<TUTable*>(a->Parent) : nullptr;
      // Both corners must lie in the same table, and the rows between them are included. A lower
      // corner above the upper one yields no rows.
      if (table && b && b->Parent == table)
        for (int i = table->Rows.IndexOf(a), n = table->Rows.IndexOf(b); i >= 0 && i <= n; ++i)
          rows.push_back(table->Rows[i]);
    }
  } else if (HasCaret()) {
    if (TURow* row = RowOf(CellOf(UCursorPos->Fragment))) rows.push_back(row);
  }
  return rows;
}

void TPelkKernel::RebuildList(int StartIndex) {
  if (!GuardF()) return;
  const std::vector<TURow*> rows = GetCoveredListRows();
  // Numbering is optional: 5 over three rows gives 5, 6 and 7, while 0 or less keeps the stored
  // indexes and only rebuilds the markers. The indexes must be set before SetListMarker turns them
  // into text.
  if (StartIndex > 0)
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i]->ListIndex = StartIndex + static_cast<int>(i);
  for (TURow* row : rows) SetListMarker(row);
  if (!rows.empty() && !rows.front()->Cells.empty()) {
    // Building the markers may have freed the paragraph the caret was in. The selection is dropped
    // and the caret is put into the first row's marker cell before layout and toolbar need a valid
    // position.
    USelection.reset();
    PutCursorToCell(rows.front()->Cells.First());
  }
  if (PlixBuilder) PlixBuilder->BuildVDocument(GlobalModification());
  SetToolbarAtContext();
  UpdateVisuals();
}

// Stores the type only; the visible marker stays the old one until RebuildList runs.
// SetMarkerPostfix works the same way, so a caller can set both and rebuild once.
void TPelkKernel::SetListType(int Index) {
  if (Index < 0 || Index > 2 || !GuardF()) return;
  for (TURow* row : GetCoveredListRows()) row->ListType = IndexToTUListType(Index);
}

void TPelkKernel::SetMarkerPostfix(const std::string& Postfix) {
  if (!GuardF()) return;
  for (TURow* row : GetCoveredListRows()) row->MarkerPostfix = Postfix;
}

// The paragraph whose look a new marker takes over: the first one in the row's first cell. Null
// when that cell is missing, empty or starts with something else; ListSampleUChars adds the same
// rule for its first run.
TUParagraph* TPelkKernel::ListSampleUParagraph(TURow* Row) {
  if (!Row || Row->Cells.empty()) return nullptr;
  TUCell* cell = Row->Cells.First();
  return cell->Parts.empty() ? nullptr : dynamic_cast<TUParagraph*>(cell->Parts.First());
}

TUChars* TPelkKernel::ListSampleUChars(TURow* Row) {
  TUParagraph* p = ListSampleUParagraph(Row);
  return p && !p->Fragments.empty() ? dynamic_cast<TUChars*>(p->Fragments.First()) : nullptr;
}

void TPelkKernel::SetListMarker(TURow* Row) {
  if (!Row || Row->ListType == cuList_None || Row->Cells.empty()) return;
  // The samples are copied into temporary objects because they sit in the very cell the other
  // SetListMarker empties. Passing them directly would have it read from freed objects.
  TUPtr<TUParagraph> para = TUParagraph::CreateDefault();
  const TUParagraph* sample = ListSampleUParagraph(Row);
  TUEdit::CopyParaAttrs(para.get(), sample ? sample : DefaultUParagraph.get());
  TUPtr<TUChars> chars = TUChars::CreateDefault();
  const TUChars* sampleRun = ListSampleUChars(Row);
  TUEdit::CopyAttrs(chars.get(), sampleRun ? sampleRun : DefaultUChars.get(), false);
  SetListMarker(Row, Row->MarkerSource, Row->MarkerPostfix, para.get(), chars.get());
}

void TPelkKernel::DropCaretAndSelectionIn(const TUObject* Area) {
  // Counts the area itself as well as everything below it, and takes null for outside.
  auto inside = [Area](const TUObject* o) { return o && (o == Area || TUEdit::IsChildOf(o, Area)); };
  if (UCursorPos && inside(UCursorPos->Fragment)) UCursorPos.reset();
  if (USelection && (inside(USelection->StartFragment) || inside(USelection->EndFragment) ||
                     inside(USelection->Block) || inside(USelection->UpperLeftCell) ||
                     inside(USelection->LowerRightCell)))
    USelection.reset();
  // NoActiveCellMarker is a special value, not a cell to search from, so it is ruled out before
  // inside looks at it. An active cell that is the area itself is kept.
  if (ActiveCell && ActiveCell != NoActiveCellMarker() && ActiveCell != Area && inside(ActiveCell))
    ActiveCell = nullptr;
}

void TPelkKernel::SetListMarker(TURow* Row, const std::string& MarkerSource, const std::string& MarkerPostfix,
                                const TUParagraph* Paragraph, const TUChars* Chars) {
  if (!Row || Row->ListType == cuList_None || Row->Cells.empty() || !Paragraph || !UDocument) return;
  // An image marker can do without character attributes; the text markers copy theirs from Chars
  // and need it.
  if (!Chars && Row->ListType != cuList_Image) return;
  TUCell* cell = Row->Cells.First();
  // The caret or selection in the paragraphs about to go goes with them.
  std::vector<TUObject*> parts(cell->Parts.begin(), cell->Parts.end());
  for (TUObject* p : parts) DropCaretAndSelectionIn(p);
  // Freed only after caret, selection and active cell were cleared for every part, so none of them
  // points at a deleted object. The loop uses a copied list because freeing may change the cell's
  // own.
  for (TUObject* p : parts) FreeUObject(p);
  TUParagraph* para = cell->AddTo(cell->Parts, TUParagraph::CreateDefault());
  TUEdit::CopyParaAttrs(para, Paragraph);
  para->ID = UDocument->NewID();
  switch (Row->ListType) {
    case cuList_Roman:
    case cuList_Arabic: {
      std::string text;
      bool set = false;
      if (OnSetListMarker) OnSetListMarker(Row, text, set);
      // A host that sets the flag supplies the complete marker text, and no postfix is added.
      // Otherwise index 3 with postfix "." gives "3." for both number types.
      if (!set) text = std::to_string(Row->ListIndex) + MarkerPostfix;
      TUChars* run = para->AddTo(para->Fragments, TUChars::CreateDefault());
      TUEdit::CopyAttrs(run, Chars, false);
      run->ID = UDocument->NewID();
      run->Text = text;
      break;
    }
    case cuList_Image: {
      TUImage* image = para->AddTo(para->Fragments, TUImage::CreateDefault());
      image->ID = UDocument->NewID();
      TUFile* file = image->SetChild(image->File, TUFile::CreateDefault());
      file->ID = UDocument->NewID();
      // The name is filled in before the handler is called, so the image arrives there with its
      // file already described.
      file->Name = MarkerSource;
      OnInsertHandler(UEdit.get(), image);
      break;
    }
    case cuList_Symbol: {
      TUChars* run = para->AddTo(para->Fragments, TUChars::CreateDefault());
      TUEdit::CopyAttrs(run, Chars, false);
      run->ID = UDocument->NewID();
      run->Font = "Symbol";
      run->Text = MarkerSource;
      break;
    }
    default: break;
  }
  // Each marker paragraph ends with its own end mark. It takes the attributes of the marker text,
  // or the default font and size for an image marker without Chars.
  TUPtr<TUChars> eop = Chars ? TUChars::CreateDefault() : TUEdit::CreateDefaultEOP("0", DefaultFontSize, DefaultFontName);
  if (Chars) TUEdit::CopyAttrs(eop.get(), Chars, false);
  eop->ID = UDocument->NewID();
  eop->Text = "\r";
  // The end mark of a symbol marker goes back to the default font, since the copied attributes may
  // name a symbol font.
  if (Row->ListType == cuList_Symbol) eop->Font = DefaultFontName;
  para->AddTo(para->Fragments, std::move(eop));
}

std::string TPelkKernel::FullFilename(const TUFile* File) const {
  if (!File) return {};
  // An absolute name is returned unchanged. A relative one is appended to the document's folder
  // with a backslash, so folder "C:\Docs" and name "a.png" give "C:\Docs\a.png"; without a
  // document only the backslash comes before the name.
  if (File->AbsPath) return File->Name;
  return (UDocument ? UDocument->Folder : std::string()) + "\\" + File->Name;
}

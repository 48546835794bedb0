// Document positions over the laid-out tree: the block of a position, absolute coordinates, the restart position
// of an incremental build and caret movement.

#include <cmath>
#include <memory>

#include "Plix_SDK_Utils.h"

namespace {

// Translates between document positions (a fragment and an index) and the blocks that show them,
// and moves a caret on that basis. CursorPosMovement works on a copy of the position: character
// and word moves repeat StepBack or StepOn, with ClassAt telling words from gaps, while line moves
// go from FindVBlock to the line and its neighbour and let PlaceOnLine choose the position at an
// x. Only at the end is the result written to Pos or to a new object. Line moves need laid-out
// blocks and find no target without them. SetStartPosition uses a single step left to find where
// an incremental build restarts.
const TUChars* AsRun(const TUObject* Obj) { return dynamic_cast<const TUChars*>(Obj); }

// A fragment with a Source counts as part of a field, which the caret crosses as a whole.
bool OnField(const TUFragment* F) { return F && !F->Source.empty(); }

// One step of a caret in reading order within the area; false at its edge.
bool StepBack(TUFragment*& F, int& I) {
  if (AsRun(F) && I > 0) {
    --I;
    return true;
  }
  TUFragment* prev = TUEdit::GetPrevFragment(F);
  if (!prev) return false;
  F = prev;
  I = TUEdit::UObjectLastIndex(prev);
  return true;
}

bool StepOn(TUFragment*& F, int& I) {
  if (AsRun(F) && I < TUEdit::UObjectLastIndex(F)) {
    ++I;
    return true;
  }
  TUFragment* next = TUEdit::GetNextFragment(F);
  if (!next) return false;
  F = next;
  I = 0;
  return true;
}

enum TCharClass { ccWord, ccGap, ccBlock };

// What stands at a caret position: a character of a word, a blank, non-breaking space or end of paragraph, or a
// block.
TCharClass ClassAt(const TUFragment* F, int I) {
  const TUChars* run = AsRun(F);
  if (!run) return ccBlock;
  // An index outside the text counts as a gap, so an empty run or the position behind a run's text
  // ends a word.
  if (I < 0 || static_cast<std::size_t>(I) >= run->Text.size()) return ccGap;
  const char c = run->Text[static_cast<std::size_t>(I)];
  return (c == ' ' || c == '\r' || c == '\n') ? ccGap : ccWord;
}

// The caret index a child of a line stands for: a word's first (or last) character, a space's position, 0.
int FirstIndexOf(const TVBlock* B) {
  if (auto* t = dynamic_cast<const TVText*>(B)) return t->StartIndex;
  // An end of paragraph stands for index 0 whatever its Index field holds.
  if (auto* s = dynamic_cast<const TVSpace*>(B)) return s->Kind == cvBlock_EOP ? 0 : s->Index;
  return 0;
}
int LastIndexOf(const TVBlock* B) {
  if (auto* t = dynamic_cast<const TVText*>(B)) return t->EndIndex;
  // Only a word spans several indexes; for other blocks the first and last index are the same.
  return FirstIndexOf(B);
}

TUFragment* FragmentOf(const TVBlock* B) { return B ? dynamic_cast<TUFragment*>(B->UObject) : nullptr; }

// The line that shows the position, or nil.
TVContainer* LineOf(const TUFragment* F, int I) { return LineOf(FindVBlock(F, I)); }

// The nearest line before (Dir -1) or after (Dir 1) Line among its area's children.
TVContainer* NeighbourLine(const TVContainer* Line, int Dir) {
  TVContainer* area = Line ? Line->Parent : nullptr;
  if (!area) return nullptr;
  const auto& c = area->Contents;
  const int i = area->IndexOfChild(Line);
  if (i < 0) return nullptr;
  // Children that are not lines are skipped. k is signed so that the upward search can run to -1
  // and end there.
  for (int k = i + Dir; k >= 0 && k < static_cast<int>(c.size()); k += Dir)
    if (auto* line = dynamic_cast<TVContainer*>(c[static_cast<std::size_t>(k)]); line && line->Kind == cvBlock_Line)
      return line;
  return nullptr;
}

const TVBlock* NextChild(const TVContainer& Line, std::size_t i) {
  for (std::size_t j = i + 1; j < Line.Contents.size(); ++j)
    if (Line.Contents[j]) return Line.Contents[j];
  return nullptr;
}

// The position on Line nearest to the document x X.
bool PlaceOnLine(const TVContainer& Line, double X, TUFragment*& F, int& I) {
  const double lineX = GetVBlockAbsCoords(&Line).X;
  // From here on x is relative to the line, like the X of its children, and is limited to 0 up to
  // the line's width.
  double x = std::fmax(X - lineX, 0.0);
  if (!(x <= Line.Width)) x = Line.Width;  // beyond the right end (or not a number)
  const TVBlock* lastChild = nullptr;
  for (std::size_t i = 0; i < Line.Contents.size(); ++i) {
    const TVBlock* b = Line.Contents[i];
    if (!b) continue;
    lastChild = b;
    // The first child whose right edge lies beyond x decides. With x at the very end of the line
    // there may be none, and the code after the loop takes the last child.
    if (!(b->X + b->Width > x)) continue;
    const TVBlock* next = NextChild(Line, i);
    if (auto* t = dynamic_cast<const TVText*>(b)) {
      // x lies in the space before the word, so the caret goes to its first character.
      if (x < t->X) {
        F = FragmentOf(t);
        I = t->StartIndex;
        return F != nullptr;
      }
      // Characters whose midpoint is at or left of x, compared doubled.
      std::vector<double> edges{t->X};
      // A word at X 10 with caret offsets 6 and 14 and width 20 has the edges 10, 16, 24 and 30.
      // For x 21 two midpoints are passed (26 and 40 against 42), giving StartIndex + 2; for x 28
      // all three are, which means behind the word.
      for (double c : t->CaretArray) edges.push_back(t->X + c);
      edges.push_back(t->X + t->Width);
      int n = 0;
      for (std::size_t k = 0; k + 1 < edges.size(); ++k)
        if (edges[k] + edges[k + 1] <= 2 * x) ++n;
      if (n < static_cast<int>(edges.size()) - 1) {
        F = FragmentOf(t);
        I = t->StartIndex + n;
      } else if (next) {
        F = FragmentOf(next);
        I = FirstIndexOf(next);
      } else {
        F = FragmentOf(t);
        I = t->EndIndex;
      }
      return F != nullptr;
    }
    // The left half of a block selects it and the right half selects the next child, or the block
    // itself when it is the last on the line.
    const TVBlock* target = (x < b->X + b->Width / 2 || !next) ? b : next;
    F = FragmentOf(target);
    I = FirstIndexOf(target);
    return F != nullptr;
  }
  if (!lastChild) return false;
  F = FragmentOf(lastChild);
  I = LastIndexOf(lastChild);
  return F != nullptr;
}

}  // namespace

TVBlock* FindVBlock(const TUFragment* Fragment, int Index) {
  if (!Fragment || !Fragment->VBlocks || Fragment->VBlocks->empty()) return nullptr;
  const TVBlockList& blocks = *Fragment->VBlocks;
  if (AsRun(Fragment)) {
    for (TVBlock* b : blocks) {
      if (auto* t = dynamic_cast<TVText*>(b); t && t->Kind == cvBlock_UChars) {
        // Both ends are inclusive: a word with StartIndex 5 and EndIndex 9 also holds index 9.
        if (t->StartIndex <= Index && Index <= t->EndIndex) return t;
      } else if (auto* s = dynamic_cast<TVSpace*>(b); s && s->Index == Index) {
        return s;
      }
    }
  }
  return blocks.front();
}

TVContainer* LineOf(const TVBlock* Block) {
  TVContainer* p = Block ? Block->Parent : nullptr;
  return p && p->Kind == cvBlock_Line ? p : nullptr;
}

TVCoords GetVBlockAbsCoords(const TVBlock* Block) {
  TVCoords c;
  for (const TVBlock* b = Block; b; b = b->Parent) {
    c.X += b->X;
    c.Y += b->Y;
  }
  return c;
}

void NormalizeEndPosition(TUFragment*& Fragment, int& Index) {
  const TUChars* run = AsRun(Fragment);
  if (run && TUEdit::IsEop(run) && Index == 1 && !TUEdit::GetNextFragment(Fragment)) Index = 0;
}

void SetStartPosition(TUModification& Modification, const TUCursorPos* Pos, const TUSelection* Selection) {
  auto from = [&](TUFragment* F, int I) {
    // Without this, a selection ending at index 1 of the end run would step left only to that
    // run's index 0, which is not yet a position before the change.
    NormalizeEndPosition(F, I);
    TUCursorPos start;
    start.UDocument = Pos ? Pos->UDocument : Selection ? Selection->UDocument : nullptr;
    start.Kind = cuCursorPos_Text;
    start.Fragment = F;
    start.Index = I;
    // AsNew leaves start untouched and reports a caret that cannot move as null. The result
    // belongs to this function, hence the unique_ptr.
    std::unique_ptr<TUCursorPos> moved(CursorPosMovement(&start, cuSide_Left, 0, true, -1.0, false));
    if (!moved) {
      // Only Index is set here; Fragment keeps what the caller put there.
      Modification.Index = -1;
    } else {
      Modification.Fragment = moved->Fragment;
      Modification.Index = moved->Index;
    }
  };
  if (Pos && Pos->Kind == cuCursorPos_Text && Pos->Fragment) {
    from(Pos->Fragment, Pos->Index);
  } else if (Selection && Selection->Kind == cuSelection_Range && Selection->StartFragment) {
    from(Selection->StartFragment, Selection->StartIndex);
  } else if (Selection && Selection->Kind == cuSelection_Cells) {
    Modification.Index = -1;
  }
}

TUCursorPos* CursorPosMovement(TUCursorPos* Pos, TUSideType Side, int Step, bool AsNew, double X, bool KeepInField) {
  if (!Pos || Pos->Kind != cuCursorPos_Text || !Pos->Fragment) return AsNew ? nullptr : Pos;
  TUFragment* f = Pos->Fragment;
  int i = Pos->Index;
  bool moved = false;

  switch (Side) {
    case cuSide_Top:
    case cuSide_Bottom: {
      if (Step != 0) break;
      TVContainer* line = NeighbourLine(LineOf(f, i), Side == cuSide_Top ? -1 : 1);
      if (!line || line->Contents.empty()) break;
      if (!PlaceOnLine(*line, X, f, i)) break;
      moved = true;
      // A field is not entered: moving up lands on its start, moving down on its end or, without
      // KeepInField, on the fragment after it if there is one.
      if (OnField(f)) {
        if (Side == cuSide_Top) {
          TUEdit::SetPositionToFieldEdge(f, i, true);
        } else {
          TUEdit::SetPositionToFieldEdge(f, i, false);
          if (!KeepInField)
            if (TUFragment* after = TUEdit::GetNextFragment(f)) f = after, i = 0;
        }
      }
      break;
    }
    case cuSide_Left: {
      // Going to the field's start first makes the following step leave the field instead of
      // moving inside it.
      if (OnField(f)) TUEdit::SetPositionToFieldEdge(f, i, true);
      const TUFragment* f0 = f;
      const int i0 = i;
      if (Step == 0) {
        moved = StepBack(f, i);
      } else if (Step == 1) {
        // The start of the word the caret is in (past its first character), else of the nearest earlier word; a
        // block met on the way is the target.
        TUFragment* qf = f;
        int qi = i;
        // The first step back happens before any test, so a caret on a word's first character goes
        // to the previous word. In "ab cd" index 4 leads to 3, and 3 leads over the blank to 0.
        if (StepBack(qf, qi)) {
          while (ClassAt(qf, qi) == ccGap) {
            TUFragment* pf = qf;
            int pi = qi;
            // Only gaps lie before the caret, so the first position of the area becomes the
            // target.
            if (!StepBack(pf, pi)) break;
            qf = pf, qi = pi;
          }
          if (ClassAt(qf, qi) == ccWord) {
            for (;;) {
              TUFragment* pf = qf;
              int pi = qi;
              // The step is tried on copies, because the one that leaves the word must not count.
              if (!StepBack(pf, pi) || ClassAt(pf, pi) != ccWord) break;
              qf = pf, qi = pi;
            }
          }
          f = qf, i = qi;
          moved = true;
        }
      } else if (Step == 2) {
        TVContainer* line = LineOf(f, i);
        const TVBlock* first = nullptr;
        if (line)
          for (TVBlock* b : line->Contents)
            if (b && !first) first = b;
        if (first && FragmentOf(first)) {
          f = FragmentOf(first);
          i = FirstIndexOf(first);
          moved = true;
        }
      }
      if (moved && OnField(f)) TUEdit::SetPositionToFieldEdge(f, i, true);
      // With a field at the start of the area StepBack fails, yet the jump to the field's start
      // has already moved the caret, and that counts as a move.
      if (f == f0 && i == i0 && (f != Pos->Fragment || i != Pos->Index)) moved = true;  // went to the field start
      if (f == Pos->Fragment && i == Pos->Index) moved = false;
      break;
    }
    case cuSide_Right: {
      if (OnField(f)) TUEdit::SetPositionToFieldEdge(f, i, false);
      if (Step == 0) {
        if (!StepOn(f, i)) {
          // At the very end of the area: index 1 of the end run, which only a selection end may take.
          if (AsRun(f) && i == TUEdit::UObjectLastIndex(f)) ++i;
        }
        // Set even if StepOn failed; the comparison with Pos further down takes it back when
        // nothing changed.
        moved = true;
      } else if (Step == 1) {
        TUFragment* qf = f;
        int qi = i;
        bool ok = true;
        // From index 0 of "ab cd" the word loop stops at 2 and the gap loop at 3, the next word's
        // start. A block is left with a single step, and ok turns false at the end of the area.
        if (ClassAt(qf, qi) == ccBlock) {
          ok = StepOn(qf, qi);
        } else {
          while (ok && ClassAt(qf, qi) == ccWord) ok = StepOn(qf, qi);
        }
        while (ok && ClassAt(qf, qi) == ccGap) {
          TUFragment* nf = qf;
          int ni = qi;
          if (!StepOn(nf, ni)) break;  // no later word: the end of the area
          qf = nf, qi = ni;
        }
        f = qf, i = qi;
        moved = true;
      } else if (Step == 2) {
        TVContainer* line = LineOf(f, i);
        const TVBlock* last = nullptr;
        if (line)
          for (TVBlock* b : line->Contents)
            if (b) last = b;
        if (last && FragmentOf(last)) {
          f = FragmentOf(last);
          i = LastIndexOf(last);
          moved = true;
        }
      }
      // Without KeepInField a caret arriving at index 0 of a field stays before it; at any later
      // index it goes on to the field's end.
      if (moved && OnField(f) && (KeepInField || i > 0)) TUEdit::SetPositionToFieldEdge(f, i, false);
      if (f == Pos->Fragment && i == Pos->Index) moved = false;
      break;
    }
  }
  // Also covers moves up and down that end where they began, so that AsNew returns null for them
  // too.
  if (moved && f == Pos->Fragment && i == Pos->Index) moved = false;

  if (AsNew) {
    if (!moved) return nullptr;
    auto* result = new TUCursorPos;
    result->UDocument = Pos->UDocument;
    result->Kind = cuCursorPos_Text;
    result->Fragment = f;
    result->Index = i;
    return result;
  }
  if (moved) {
    Pos->Fragment = f;
    Pos->Index = i;
  }
  return Pos;
}

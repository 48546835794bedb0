/*
 * Lays a document's paragraphs out as a tree of visual blocks: areas hold lines and float
 * containers, and lines hold words, blanks and float anchors. BuildVDocument is the entry and
 * chooses between a whole layout and a relay around one modification; both reach
 * ProcessUParagraph, which turns fragments into blocks and fills lines through LayBlocks and
 * FinishLine. Fragments remember their blocks in VBlocks, so a relay can reuse blocks whose lines
 * are gone. Such blocks wait in detached_ until SweepDetached deletes those that found no new
 * parent. A changed cell passes its new size up through CheckSizeDifference, which may start a
 * nested build.
 */
#include "Plix_SDK_PlixBuilder.h"

#include <algorithm>
#include <optional>
#include <cmath>
#include <unordered_set>

#include "ObservedExceptions.h"
#include "Plix_SDK_PlixBuilder_Internal.h"
#include "Plix_SDK_Utils.h"

using namespace plix_builder_internal;

// ---------------------------------------------------------------------------------------------------------------
// Paragraph records

TUParagraphInfo CreateTUParagraphInfo(bool NoFloats, double Top, TVContainer* Container) {
  // The final -1 means that the list position is not known yet; IndexOfParagraph fills it in on
  // its first search.
  return TUParagraphInfo{NoFloats, Top, true, Container, -1};
}

// Returns a copy, so edits to it reach the paragraph only through SetTUParagraphInfo. A null
// paragraph or one without a record gives a default record, so callers test Valid instead of a
// pointer.
TUParagraphInfo GetTUParagraphInfo(const TUParagraph* Paragraph) {
  if (!Paragraph) return {};
  const TUParagraphInfo* p = Paragraph->ParagraphInfo.Get<TUParagraphInfo>();
  return p ? *p : TUParagraphInfo{};
}

// Replaces the whole record, PartIndex included; a caller that wants to keep the cached position
// must copy it over first, as ProcessUParagraph does. Paragraph must not be null.
void SetTUParagraphInfo(TUParagraph* Paragraph, const TUParagraphInfo& Info) {
  if (TUParagraphInfo* p = Paragraph->ParagraphInfo.Get<TUParagraphInfo>())
    *p = Info;
  else
    Paragraph->ParagraphInfo.Set(Info);
}

// This also loses the cached PartIndex. Until a new record is set, IndexOfParagraph searches the
// list at each call, having nowhere to keep the result.
void ClearTUParagraphInfo(TUParagraph* Paragraph) { Paragraph->ParagraphInfo.Reset(); }

// ---------------------------------------------------------------------------------------------------------------
// Internal helpers shared by the builder's files

namespace plix_builder_internal {

// Finds Block's slot in Area, or -1 if it is not there or either argument is null. Up to 32
// children are scanned in order; longer lists use Block's Y as a first guess. The guess affects
// only the speed, since the walk that follows can reach every slot.
int IndexInArea(const TVContainer* Area, const TVBlock* Block) {
  if (!Area || !Block) return -1;
  const TVChildList& c = Area->Contents;
  const int n = static_cast<int>(c.size());
  if (n <= 32) {
    for (int i = 0; i < n; ++i)
      if (c[static_cast<std::size_t>(i)] == Block) return i;
    return -1;
  }
  // Children lie top to bottom: look where Block's Y is, then outward from there (the order may be broken while a
  // rebuild is under way, or by absolutes; the outward walk still finds it).
  int lo = 0, hi = n;
  // Finds the first child whose Y is not above Block's. Emptied slots have no Y, so each probe
  // moves right to the next live child before comparing.
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    int m = mid;
    while (m < hi && !c[static_cast<std::size_t>(m)]) ++m;
    // Everything from mid up to hi is empty, so the search goes on in the lower half. As mid is
    // less than hi, the range still shrinks and the loop ends.
    if (m == hi) {
      hi = mid;
      continue;
    }
    // The strict comparison stops at the first of several children sharing one Y, such as a float
    // container and the line beside it.
    if (c[static_cast<std::size_t>(m)]->Y < Block->Y)
      lo = m + 1;
    else
      hi = mid;
  }
  // Visits slots alternately right and left of lo: with lo = 5 the order is 5, 4, 6, 3, 7, 2 and
  // so on.
  for (int d = 0; d < n; ++d) {
    const int a = lo + d, b = lo - d - 1;
    // Both sides have run out of the list, so further steps would find nothing.
    if (a >= n && b < 0) break;
    if (a < n && c[static_cast<std::size_t>(a)] == Block) return a;
    if (b >= 0 && c[static_cast<std::size_t>(b)] == Block) return b;
  }
  return -1;
}

// Uses the position kept in the paragraph's record, but only if that slot still holds P. Inserting
// or deleting parts therefore needs no update of the records: a stale position fails the check and
// is searched for again.
int IndexOfParagraph(const TUList<TUAreaPart>& Parts, const TUParagraph* P) {
  TUParagraphInfo* info = P ? P->ParagraphInfo.Get<TUParagraphInfo>() : nullptr;
  if (info && info->PartIndex >= 0 && info->PartIndex < Parts.Count() && Parts[info->PartIndex] == P)
    return info->PartIndex;
  const int i = Parts.IndexOf(P);
  // A failed search stores -1, which makes the next call search afresh.
  if (info) info->PartIndex = i;
  return i;
}

// Unlinks Block without deleting it; the caller becomes responsible for it. The slot is set to
// null rather than erased, so positions held by a layout in progress and loops over Contents stay
// right.
void TakeOutOfParent(TVBlock* Block) {
  if (!Block || !Block->Parent) return;
  plix::ContainerChanged(Block->Parent);
  TVChildList& c = Block->Parent->Contents;
  for (TVBlock*& b : c)
    if (b == Block) {
      b = nullptr;
      break;
    }
  Block->Parent = nullptr;
}

// The kind is tested before the cast, because AbsoluteBlock is read as a container's member and
// plain words or blanks must not get that far.
bool IsAbsoluteContainer(const TVBlock* Block) {
  return Block && (Block->Kind == cvBlock_UBlock || Block->Kind == cvBlock_UTable) &&
         static_cast<const TVContainer*>(Block)->AbsoluteBlock;
}

// Gives null for an object whose parent is something other than a paragraph, and for one with no
// parent.
TUParagraph* ParagraphOf(const TUObject* Obj) { return Obj ? dynamic_cast<TUParagraph*>(Obj->Parent) : nullptr; }

// Maps a character position in a run to the block covering it. With blocks for 0-4, 5 and 6-9,
// Index 5 gives block 1. Index 12 is covered by none: Exact gives -1, otherwise the answer is 2,
// the last block starting at or before it. -1 also means that the fragment has no blocks.
int FindVBlockIndex(TUFragment* Fragment, int Index, bool Exact) {
  if (!Fragment || !Fragment->VBlocks || Fragment->VBlocks->empty()) return -1;
  const TVBlockList& c = *Fragment->VBlocks;
  // An end of paragraph and a fragment that is not text have no positions to search, so their
  // first block answers for any Index.
  if (!dynamic_cast<TUChars*>(Fragment) || TUEdit::IsEop(Fragment)) return 0;
  int best = -1;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const TVBlock* b = c[i];
    int first = 0, last = 0;
    if (auto* t = dynamic_cast<const TVText*>(b)) {
      first = t->StartIndex;
      last = t->EndIndex;
    } else if (auto* s = dynamic_cast<const TVSpace*>(b)) {
      // A blank covers a single position, so its range starts and ends there.
      first = last = s->Index;
    } else {
      continue;
    }
    if (Index >= first && Index <= last) return static_cast<int>(i);
    // Kept as the fallback for a position past the last block or in a gap; later blocks overwrite
    // earlier ones.
    if (first <= Index) best = static_cast<int>(i);
  }
  return Exact ? -1 : best;
}

double RightEdgeOf(const TVBlock* b) { return b ? b->X + b->Width : 0.0; }

}  // namespace plix_builder_internal

// ---------------------------------------------------------------------------------------------------------------
// Area and paragraph utilities

namespace {

// Tells whether a float band on either side covers Y. The answer comes from the band index GetEdge
// reports, not from the width it returns. The same i can serve both sides, since the second call
// is reached only while i is still negative.
bool BandActive(double Y, TVContainer* Area) {
  int i = -1;
  GetEdge(Y, Area->LeftFloats.get(), i);
  if (i >= 0) return true;
  GetEdge(Y, Area->RightFloats.get(), i);
  return i >= 0;
}

// A block set apart on its own band of the area (a float wider than the area, a relative float) lies between the
// line at Index and the line before it: the running Y at that line is not the previous line's bottom.
bool AfterSetApartBlock(const TVContainer* Area, int Index) {
  for (int i = Index - 1; i >= 0; --i) {
    const TVBlock* b = Area->Contents[static_cast<std::size_t>(i)];
    if (!b) continue;
    if (b->Kind == cvBlock_Line) return false;
    // A container that has no FloatEdges and is not absolute is the set-apart kind; ordinary
    // floats and absolutes are passed over and the walk goes on.
    if (auto* c = dynamic_cast<const TVContainer*>(b); c && !c->FloatEdges && !IsAbsoluteContainer(c)) return true;
  }
  return false;
}

// Existing arrays are kept, because float containers point to them through FloatEdges and those
// pointers are compared with the area's arrays later.
void EnsureFloats(TVContainer* Area) {
  if (!Area->LeftFloats) Area->LeftFloats = std::make_unique<TEdgeStateArray>();
  if (!Area->RightFloats) Area->RightFloats = std::make_unique<TEdgeStateArray>();
}

// The blocks' paragraph list (a document's or a cell's Parts).
const TUList<TUAreaPart>* PartsOf(const TUParagraph* P) {
  // A paragraph whose parent is neither a document nor a cell has no list, and callers then treat
  // it as having no neighbours.
  if (!P || !P->Parent) return nullptr;
  if (auto* d = dynamic_cast<TUDocument*>(P->Parent)) return &d->Parts;
  if (auto* c = dynamic_cast<TUCell*>(P->Parent)) return &c->Parts;
  return nullptr;
}

TUParagraph* NextParagraph(const TUParagraph* P) {
  const TUList<TUAreaPart>* parts = PartsOf(P);
  if (!parts) return nullptr;
  // A paragraph that is not in the list gives -1, so i starts at 0 and the i > 0 test ends the
  // loop. Without that test the first paragraph would be returned as its successor.
  for (int i = IndexOfParagraph(*parts, P) + 1; i > 0 && i < parts->Count(); ++i)
    if (auto* n = dynamic_cast<TUParagraph*>((*parts)[i])) return n;
  return nullptr;
}

TUParagraph* PrevParagraph(const TUParagraph* P) {
  const TUList<TUAreaPart>* parts = PartsOf(P);
  if (!parts) return nullptr;
  // A paragraph not found starts the loop at -2, which gives null at once.
  for (int i = IndexOfParagraph(*parts, P) - 1; i >= 0; --i)
    if (auto* n = dynamic_cast<TUParagraph*>((*parts)[i])) return n;
  return nullptr;
}

}  // namespace

// Works in two ways. Without Release the blocks leave the tree but stay in VBlocks, ready to be
// laid again. With Release those in the tree are deleted and the list is cut at FromBlock. A
// FromLine of 0 or more spares blocks whose line lies before that slot of the area.
void RemoveVBlocks(TUFragment* Fragment, int FromBlock, bool Release, int FromLine,
                   const std::function<void(TVBlock*)>& OnFree) {
  if (!Fragment || !Fragment->VBlocks) return;
  TVBlockList& c = *Fragment->VBlocks;
  const bool isBlock = dynamic_cast<TUBlock*>(Fragment) != nullptr;
  // Releasing applies to text runs only; a TUBlock keeps its visual blocks here.
  if (Release && isBlock) return;
  FromBlock = std::max(FromBlock, 0);
  for (std::size_t i = static_cast<std::size_t>(FromBlock); i < c.size(); ++i) {
    TVBlock* b = c[i];
    if (!b) continue;
    if (FromLine >= 0) {
      TVContainer* line = b->Parent;
      if (line && line->Parent && IndexInArea(line->Parent, line) < FromLine) continue;
    }
    if (!Release) {
      // Only the first entry of a floating block is taken out; its further entries stay where they
      // are.
      if (isBlock && static_cast<const TUBlock*>(Fragment)->Float != cuFloat_None && i > 0) continue;
      TakeOutOfParent(b);
      continue;
    }
    if (b->Parent) {
      TakeOutOfParent(b);
      // The hook runs while the pointer is still good, so the builder can strike the block from
      // detached_ before it is deleted.
      if (OnFree) OnFree(b);
      delete b;
    }
    // A block outside every container is one the build in progress detached; it frees it at its end.
  }
  if (Release) {
    // VBlocks is dropped when nothing is kept, otherwise shortened, so that it holds no pointers
    // to the blocks deleted above.
    if (FromBlock == 0)
      Fragment->VBlocks.reset();
    else if (static_cast<std::size_t>(FromBlock) < c.size())
      c.resize(static_cast<std::size_t>(FromBlock));
  }
}

void RemoveVBlocks(TUFragment* Fragment, int FromBlock, bool Release, int FromLine) {
  RemoveVBlocks(Fragment, FromBlock, Release, FromLine, {});
}

// Without a modification, or with a global one, the whole area is emptied and From and To are
// ignored. Otherwise the changed run's blocks are freed from the change on, then the children From
// to To are taken out: lines are deleted, while the blocks in them and other containers go to
// OnDetach for possible reuse.
void ClearContentsImpl(TVContainer* Area, int From, int To, const TUModification* Modification, bool Pack,
                       TUParagraph* Paragraph, const std::function<void(TVBlock*)>& OnDetach,
                       const std::function<void(TVBlock*)>& OnFree) {
  if (!Area) return;
  if (!Modification || Modification->Kind == pkModification_Global) {
    const plix::TLayoutTreeEdit edit;
    // The runs' VBlocks may still point to what is deleted here. No hook tells them, so a global
    // layout must forget those lists without reading the blocks, which is what DropCache does when
    // Global is set.
    for (TVBlock* b : Area->Contents) delete b;
    Area->Contents.clear();
    Area->LeftFloats.reset();
    Area->RightFloats.reset();
    Area->MeasureFloats.clear();
    Area->LeavedBlocks.reset();
    Area->TableInfo.reset();
    Area->LineInfo.reset();
    return;
  }
  // The area's children from From on are taken out; the blocks of the fragment go from their lines.
  const plix::TLayoutTreeEdit edit(Area);
  TUFragment* f = Modification->Fragment;
  if (Paragraph && f) {
    if (auto* run = dynamic_cast<TUChars*>(f); run && ParagraphOf(run) == Paragraph && !TUEdit::IsEop(run)) {
      // Blocks before the change are kept, as their text is the same. A negative Index, or a
      // position before every block, frees the run from its first block.
      const int from = Modification->Index < 0 ? 0 : std::max(FindVBlockIndex(run, Modification->Index, false), 0);
      RemoveVBlocks(run, from, true, -1, OnFree);
    } else if (TUEdit::IsEop(f) && Modification->Kind == pkModification_Insert && NextParagraph(ParagraphOf(f)) ==
                                                                                           Paragraph) {
      // An insertion at an end of paragraph is laid from the following paragraph on, so it is that
      // paragraph's first run whose blocks go.
      if (auto* next = dynamic_cast<TUChars*>(TUEdit::GetNextFragment(f)); next && ParagraphOf(next) == Paragraph)
        RemoveVBlocks(next, 0, true, -1, OnFree);
    } else if (Modification->Index < 0) {
      // Only an end-of-paragraph run of this very paragraph gets here, since the first branch has
      // taken the other runs.
      if (auto* run2 = dynamic_cast<TUChars*>(f); run2 && ParagraphOf(run2) == Paragraph)
        RemoveVBlocks(run2, 0, true, -1, OnFree);
    }
  }
  const int n = static_cast<int>(Area->Contents.size());
  if (To == NoIndex) To = n - 1;
  if (From == NoIndex) From = 0;
  // To below From means that there is nothing to clear, as when start is 5 and end is 4 because a
  // paragraph is appended.
  if (From < 0 || From >= n || To < From) return;
  To = std::min(To, n - 1);
  // One flag for each side: only the first band removed there sets InsertIndex, so floats laid
  // again go in where the removed ones began.
  bool leftFirst = true, rightFirst = true;
  for (int i = From; i <= To; ++i) {
    TVBlock* b = Area->Contents[static_cast<std::size_t>(i)];
    if (!b) continue;
    // The slot stays in the list as null, so that the new layout can fill the same positions and
    // children further down keep their index.
    Area->Contents[static_cast<std::size_t>(i)] = nullptr;
    if (b->Kind == cvBlock_Line) {
      auto* line = static_cast<TVContainer*>(b);
      for (TVBlock*& child : line->Contents) {
        if (!child) continue;
        if (child->Kind == cvBlock_Anchor) {
          // An anchor leads to its float's container. The float's band must leave the edge array
          // together with the line, or lines laid later would still be narrowed by it.
          if (TVContainer* fc = static_cast<TVSpace*>(child)->FloatContainer; fc && fc->FloatEdges) {
            TEdgeStateArray* edges = fc->FloatEdges;
            const int pos = DeleteEdgeState(edges, fc);
            bool& first = edges == Area->LeftFloats.get() ? leftFirst : rightFirst;
            if (pos >= 0 && first) {
              edges->InsertIndex = pos;
              first = false;
            }
          }
        }
        // The block is unlinked on both sides before its line is deleted, so it outlives the line
        // and can be placed in another.
        child->Parent = nullptr;
        if (OnDetach) OnDetach(child);
        child = nullptr;
      }
      delete line;
    } else {
      b->Parent = nullptr;
      if (OnDetach) OnDetach(b);
    }
  }
  // Without Pack the empty slots remain for a replacing layout; with it the range closes up at
  // once.
  if (Pack) {
    auto& c = Area->Contents;
    c.erase(std::remove(c.begin() + From, c.begin() + To + 1, nullptr), c.begin() + To + 1);
  }
}

void ClearContents(TVContainer* Area, int From, int To, const TUModification* Modification, bool Pack,
                   TUParagraph* Paragraph, const std::function<void(TVBlock*)>& OnDetach) {
  ClearContentsImpl(Area, From, To, Modification, Pack, Paragraph, OnDetach, {});
}

// Gives the first slot of Area that belongs to Paragraph, or NoIndex if the paragraph has no
// layout to tell from. The first fragment that has blocks decides; later ones are not looked at.
int GetStartVBlockIndex(TVContainer* Area, TUParagraph* Paragraph) {
  const TUList<TUAreaPart>* parts = PartsOf(Paragraph);
  // The list's first paragraph begins at slot 0 even if it has never been laid out.
  if (parts && parts->Count() > 0 && (*parts)[0] == Paragraph) return 0;
  if (!GetTUParagraphInfo(Paragraph).Valid) return NoIndex;
  for (TUFragment* f : Paragraph->Fragments) {
    if (!f->VBlocks || f->VBlocks->empty() || !(*f->VBlocks)[0]) continue;
    const TVBlockList& c = *f->VBlocks;
    // The paragraph starts at its first line, or at a float container placed before it.
    int best = -1;
    auto take = [&](const TVBlock* b) {
      const int i = IndexInArea(Area, b);
      if (i >= 0 && (best < 0 || i < best)) best = i;
    };
    TVContainer* line = LineOf(c[0]);
    if (line) {
      take(line);
      // A float container may stand before the line that carries its anchor, so the smaller of the
      // two slots is taken.
      if (line->FirstFloat) take(line->FirstFloat);
    } else {
      take(c[0]);
    }
    auto* block = dynamic_cast<TUBlock*>(f);
    // A floating block's second entry is looked up in the area as well, as it can lie there
    // directly and ahead of the line.
    if (block && block->Float != cuFloat_None && c.size() >= 2) take(c[1]);
    return best < 0 ? NoIndex : best;
  }
  return NoIndex;
}

// Finds a line inside the paragraph from which to lay again, and reports in Pos the text position
// where it starts. It goes back at least one line before the changed one, because a shorter word
// there may now fit on the line above. If no such line is usable, the paragraph's own start is
// returned.
int GetStartVBlockIndex(TVContainer* Area, TUParagraph* Paragraph, const TUModification& Modification,
                        TUCursorPos* Pos) {
  // A null Fragment tells the caller to start from the beginning of the paragraph; it is set only
  // once a restart line is settled.
  if (Pos) Pos->Fragment = nullptr;
  TVContainer* F = GetFirstParagraphLine(Paragraph);
  TVContainer* C = LineOf(FindVBlock(Modification.Fragment, Modification.Index));
  // A change in the first line, or lines that are not direct children of Area, leave no line to
  // restart from within the paragraph.
  if (!F || !C || C == F || C->Parent != Area || F->Parent != Area) return GetStartVBlockIndex(Area, Paragraph);
  int idx = IndexInArea(Area, C);
  TVContainer* L = C;
  // Going further back is needed while the line lies beside a float, carries an anchor or follows
  // a set-apart block, since its Y and width then depend on more than the line before it.
  do {
    L = GetPrevLine(Area, idx);
    idx = L ? IndexInArea(Area, L) : -1;
  } while (L && L != F && (BandActive(L->Y, Area) || AnchorPos(L) >= 0 || AfterSetApartBlock(Area, idx)));
  // Reaching the first line means that the whole paragraph is laid again, so that its top margin,
  // indent and record are renewed too.
  if (!L || L == F || L->UObject != Paragraph) return GetStartVBlockIndex(Area, Paragraph);
  TVBlock* first = nullptr;
  for (TVBlock* b : L->Contents)
    if (b) {
      first = b;
      break;
    }
  if (!first) return GetStartVBlockIndex(Area, Paragraph);
  if (Pos) {
    Pos->Kind = cuCursorPos_Text;
    Pos->Fragment = dynamic_cast<TUFragment*>(first->UObject);
    // Position 0 stands for anything that is not a word or a blank, anchors included.
    Pos->Index = 0;
    if (auto* t = dynamic_cast<TVText*>(first))
      Pos->Index = t->StartIndex;
    else if (auto* s = dynamic_cast<TVSpace*>(first); s && s->Kind != cvBlock_Anchor)
      Pos->Index = s->Index;
  }
  return idx;
}

// A paragraph ends one slot before the next one starts, and the last paragraph runs to the end of
// the area. NoIndex means that the next paragraph has no known place.
int GetEndVBlockIndex(TVContainer* Area, TUParagraph* Paragraph) {
  TUParagraph* next = NextParagraph(Paragraph);
  if (!next) return static_cast<int>(Area->Contents.size()) - 1;
  const int s = GetStartVBlockIndex(Area, next);
  return s == NoIndex ? NoIndex : s - 1;
}

// Passes over following paragraphs that have no place yet until an end can be told; if none can,
// everything down to the area's end counts.
int GetEndVBlockIndexForce(TVContainer* Area, TUParagraph* Paragraph) {
  for (TUParagraph* p = Paragraph; p; p = NextParagraph(p)) {
    const int e = GetEndVBlockIndex(Area, p);
    if (e != NoIndex) return e;
  }
  return static_cast<int>(Area->Contents.size()) - 1;
}

// Looks strictly before Index, skipping empty slots and float containers. Index may be past the
// end, which makes it find the last line of all.
TVContainer* GetPrevLine(TVContainer* Area, int Index) {
  if (!Area) return nullptr;
  Index = std::min(Index, static_cast<int>(Area->Contents.size()));
  for (int i = Index - 1; i >= 0; --i) {
    TVBlock* b = Area->Contents[static_cast<std::size_t>(i)];
    if (b && b->Kind == cvBlock_Line) return static_cast<TVContainer*>(b);
  }
  return nullptr;
}

// A Block that is not a child of Area gives null.
TVContainer* GetPrevLine(TVContainer* Area, TVBlock* Block) {
  const int i = IndexInArea(Area, Block);
  return i < 0 ? nullptr : GetPrevLine(Area, i);
}

TVContainer* GetFirstParagraphLine(TUParagraph* Paragraph) {
  if (!Paragraph) return nullptr;
  for (TUFragment* f : Paragraph->Fragments)
    if (f->VBlocks && !f->VBlocks->empty()) return LineOf((*f->VBlocks)[0]);
  return nullptr;
}

TVContainer* GetLastParagraphLine(TUParagraph* Paragraph) {
  if (!Paragraph) return nullptr;
  for (int i = Paragraph->Fragments.Count() - 1; i >= 0; --i) {
    TUFragment* f = Paragraph->Fragments[i];
    if (!f->VBlocks || f->VBlocks->empty()) continue;
    // For a block fragment the first entry is the one looked up in a line; the last entry of a
    // floating one may be its container.
    if (dynamic_cast<TUBlock*>(f)) return LineOf((*f->VBlocks)[0]);
    return LineOf(f->VBlocks->back());
  }
  return nullptr;
}

// Gives the position of the first float anchor in the line, or -1 if it carries none or is null.
int AnchorPos(const TVContainer* Line) {
  if (!Line) return -1;
  for (std::size_t i = 0; i < Line->Contents.size(); ++i)
    if (Line->Contents[i] && Line->Contents[i]->Kind == cvBlock_Anchor) return static_cast<int>(i);
  return -1;
}

namespace {

// Moves the children From to To by Shift and then, if Width is given, measures again what width
// they need. Absolutes take no part in either step.
void ContentChanges(TVContainer* Area, int From, int To, double Shift, double* Width) {
  const plix::TLayoutTreeEdit edit(Area);
  const int n = static_cast<int>(Area->Contents.size());
  // Out-of-range limits mean the whole area on that side.
  if (From == NoIndex || From < 0) From = 0;
  if (To == NoIndex || To >= n) To = n - 1;
  // First everything moves, float bands included; then the widths are measured against the bands where they are
  // now.
  if (Shift != 0) {
    std::vector<TVContainer*> floats;
    const TUParagraph* lastPara = nullptr;
    for (int i = From; i <= To; ++i) {
      TVBlock* b = Area->Contents[static_cast<std::size_t>(i)];
      if (!b || IsAbsoluteContainer(b)) continue;
      if (b->Kind == cvBlock_Line) {
        auto* p = dynamic_cast<TUParagraph*>(b->UObject);
        // The record's Top belongs to the paragraph, not to the line, so it is moved at the first
        // of its lines and not again for the others.
        if (p && p != lastPara) {
          lastPara = p;
          if (TUParagraphInfo* info = p->ParagraphInfo.Get<TUParagraphInfo>(); info && info->Valid)
            info->Top += Shift;
        }
      } else if (auto* c = dynamic_cast<TVContainer*>(b); c && c->FloatEdges) {
        floats.push_back(c);
      }
      b->Y += Shift;
    }
    // The moved floats' bands follow them. The container is compared because the same array also
    // holds bands of floats outside the range, which must stay.
    for (TVContainer* c : floats) {
      TEdgeStateArray* e = c->FloatEdges;
      for (int i = 0; i < e->Count(); ++i)
        if ((*e)[i]->Container == c) {
          (*e)[i]->Top += Shift;
          (*e)[i]->Bottom += Shift;
        }
    }
  }
  if (!Width) return;
  for (int i = From; i <= To; ++i) {
    TVBlock* b = Area->Contents[static_cast<std::size_t>(i)];
    if (!b || IsAbsoluteContainer(b)) continue;
    auto* c = dynamic_cast<TVContainer*>(b);
    // A WidthBefore of -1 marks a child that takes no part in the measuring.
    if (!c || c->WidthBefore == -1.0) continue;
    // WidthBefore is what the children above need, without this one. If 600 was needed so far and
    // this child needs 640, it records 600 and the next one records 640.
    c->WidthBefore = *Width;
    double need = 0;
    if (c->Kind == cvBlock_Line) {
      const auto* p = dynamic_cast<const TUParagraph*>(c->UObject);
      // What a line needs spans the whole area: right float edge 0, right inset 10, X 20, width
      // 500 and right margin 5 give 535.
      need = GetEdge(c->Y, Area->RightFloats.get()) + Area->Inset[cuSide_Right] + c->X + c->Width +
             (p ? p->Margin[cuSide_Right] : 0.0);
    } else {
      // Other containers add the block's own right margin instead of a float edge.
      const auto* blk = dynamic_cast<const TUBlock*>(c->UObject);
      const TUParagraph* p = ParagraphOf(blk);
      need = Area->Inset[cuSide_Right] + c->X + c->Width + (blk ? blk->Margin[cuSide_Right] : 0.0) +
             (p ? p->Margin[cuSide_Right] : 0.0);
    }
    *Width = std::max(*Width, need);
  }
}

}  // namespace

// Recovers the running width at a restart slot from what earlier layouts left in WidthBefore, so
// the children above need not all be measured again.
double WidthBeforeSlot(TVContainer* Area, int Index) {
  const auto& c = Area->Contents;
  const auto measured = [&](std::size_t i) {
    auto* b = dynamic_cast<TVContainer*>(c[i]);
    return b && b->WidthBefore != -1.0 && !IsAbsoluteContainer(b) ? b : nullptr;
  };
  // The first measured child at or after the slot already carries the answer.
  for (std::size_t i = static_cast<std::size_t>(std::max(Index, 0)); i < c.size(); ++i)
    if (TVContainer* b = measured(i)) return b->WidthBefore;
  // Nothing measured from Index on (a paragraph appended at the end): what the area needs up to Index is the width
  // before its last measured child together with what that child and those after it need.
  for (int i = std::min(Index, static_cast<int>(c.size())) - 1; i >= 0; --i)
    if (TVContainer* b = measured(static_cast<std::size_t>(i))) {
      double w = b->WidthBefore;
      // A shift of 0 moves nothing; the call only adds up the widths from child i to the slot
      // before Index.
      ContentChanges(Area, i, Index - 1, 0, &w);
      return w;
    }
  // An area with no measured child at all falls back to its own width.
  return Area->Width;
}

void ProcessContentChanges(TVContainer* Area, int From, int To, double Shift, double& Width) {
  if (Area) ContentChanges(Area, From, To, Shift, &Width);
}

// This form moves children but leaves the recorded widths alone, so with no shift there is nothing
// to do.
void ProcessContentChanges(TVContainer* Area, int From, int To, double Shift) {
  if (Area && Shift != 0) ContentChanges(Area, From, To, Shift, nullptr);
}

// Turns a text position into a fragment index and a block index. Without a position, or with a
// fragment from another paragraph, layout begins at the paragraph's start.
void SetStartValues(TUParagraph* Paragraph, const TUCursorPos* Pos, int& FragmentIndex, int& BlockIndex,
                    bool& FirstLine) {
  FragmentIndex = 0;
  BlockIndex = 0;
  FirstLine = true;
  if (!Pos || !Pos->Fragment) return;
  const int fi = Paragraph->Fragments.IndexOf(Pos->Fragment);
  if (fi < 0) return;
  FragmentIndex = fi;
  const int bi = FindVBlockIndex(Pos->Fragment, Pos->Index, true);
  // If no block covers the position, its blocks were freed with the change. The current list size
  // is then the right start, because RebuildFirstUChars appends the new blocks there; this must
  // therefore be read before that call.
  BlockIndex = bi >= 0 ? bi : (Pos->Fragment->VBlocks ? static_cast<int>(Pos->Fragment->VBlocks->size()) : 0);
  // Only the very start of the paragraph counts as its first line, which is where the indent
  // applies.
  FirstLine = fi == 0 && Pos->Index == 0;
}

// Keeps one interval for each paragraph, however often it is laid again. Its extent is 0 here and
// is filled in by UpdateRevisionIntervals once the layout is final.
void AddRevisionPara(TVDocument* Doc, TUParagraph* Paragraph) {
  if (!Doc->RevisionIntervals) Doc->RevisionIntervals = std::make_unique<std::vector<PVRevisionInterval>>();
  for (const PVRevisionInterval& r : *Doc->RevisionIntervals)
    if (r->Paragraph == Paragraph) return;
  Doc->RevisionIntervals->push_back(CreatePVRevisionInterval(Paragraph, 0, 0));
}

// Reads absolute coordinates from the finished tree, so it has to run after the layout and after
// every shift.
void UpdateRevisionIntervals(TVDocument* Doc, const TPlixParseRevisionStringProc& ParseRevisionString) {
  if (!Doc || !Doc->RevisionIntervals) return;
  for (PVRevisionInterval& r : *Doc->RevisionIntervals) {
    TUParagraph* p = r->Paragraph;
    if (!p) continue;
    TVContainer* first = GetFirstParagraphLine(p);
    TVContainer* last = GetLastParagraphLine(p);
    TUParagraph* prev = PrevParagraph(p);
    // If the paragraph before has a revision too, this interval starts at that one's bottom, which
    // closes the gap left by margins. A last line at 100 with height 20 gives Top 120, even if
    // this paragraph's first line is at 130.
    TVContainer* prevLast = prev && !prev->Revision.empty() ? GetLastParagraphLine(prev) : nullptr;
    if (prevLast)
      r->Top = GetVBlockAbsCoords(prevLast).Y + prevLast->Height;
    else
      r->Top = first ? GetVBlockAbsCoords(first).Y : 0.0;
    // A paragraph without lines gets an interval of no height.
    r->Bottom = last ? GetVBlockAbsCoords(last).Y + last->Height : r->Top;
    r->RevisionList.clear();
    if (ParseRevisionString) ParseRevisionString(p->Revision, r->RevisionList);
    // Active needs both a chosen revision in the document and that revision in this paragraph's
    // list.
    r->Active = !Doc->RevisionActive.empty() && !r->RevisionList.empty() &&
                std::find(r->RevisionList.begin(), r->RevisionList.end(), Doc->RevisionActive) !=
                    r->RevisionList.end();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Builder: entry

namespace {

// Counts nested builds. The destructor takes the count back on exceptions too, so a failed build
// does not make the next one look nested.
struct TDepthGuard {
  int& d;
  explicit TDepthGuard(int& x) : d(x) { ++d; }
  ~TDepthGuard() { --d; }
};

}  // namespace

// Compares addresses only and does not read the paragraph, as it is called while that paragraph is
// being released.
void TPlixBuilder::DropRevisionInterval(const TUObject* Paragraph) {
  if (!VDocument || !VDocument->RevisionIntervals) return;
  auto& list = *VDocument->RevisionIntervals;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const PVRevisionInterval& r) { return r && r->Paragraph == Paragraph; }),
             list.end());
}

// Notes a block that has left the tree during a build. Whether it is deleted is decided in
// SweepDetached, as it may have been laid again by then.
void TPlixBuilder::Detach(TVBlock* Block) {
  if (Block) detached_.insert(Block);
}

// The block leaves detached_ first, or SweepDetached would delete it a second time; it then leaves
// its parent, so no slot keeps pointing to it.
void TPlixBuilder::FreeBlock(TVBlock* Block) {
  if (!Block) return;
  detached_.erase(Block);
  TakeOutOfParent(Block);
  delete Block;
}

// A detached block that has a parent again belongs to the tree and is left alone; the others are
// deleted. Parent is read for all of them before the first deletion, so the test cannot touch a
// block freed along with another.
void TPlixBuilder::SweepDetached() {
  std::vector<TVBlock*> orphans;
  for (TVBlock* b : detached_)
    if (!b->Parent) orphans.push_back(b);
  detached_.clear();
  for (TVBlock* b : orphans) delete b;
}

// A set page width wins; otherwise the view's width is turned into layout units. A view 1200 wide
// at scale 1.5 gives 800. A scale of 0 or less counts as 1.
double TPlixBuilder::MainWidth() const {
  if (PageWidth != 0) return PageWidth;
  if (!VDocument || !VDocument->View) return 0;
  const double s = VDocument->Scale_PPL > 0 ? VDocument->Scale_PPL : 1.0;
  return VDocument->View->Width() / s;
}

// Builds or updates the layout and keeps failures inside. Size changes in cells call it again from
// within; only the outermost call handles exceptions, frees detached blocks and reports to the
// host.
void TPlixBuilder::BuildVDocument(const TUModification& Modification) {
  if (!VDocument || !UDocument) return;
  // A change in a paragraph of the main container is laid again by a relay of the main container, which
  // describes what it changes; everything else (cells, whole builds, nested builds) is an undescribed change.
  std::optional<plix::TLayoutTreeEdit> edit;
  const TUParagraph* changed = ParagraphOf(Modification.Fragment);
  if (depth_ == 0 && Modification.Kind != pkModification_Global && !broken_ && VDocument->MainBlock && changed &&
      dynamic_cast<TUDocument*>(changed->Parent) == UDocument)
    edit.emplace(nullptr);
  else
    edit.emplace();
  TDepthGuard guard(depth_);
  TUModification mod = Modification;
  // There is no handler here, so an exception in a nested build travels to the outer one, whose
  // fallback lays out everything.
  if (depth_ > 1) {  // a rebuild started by a size change: the outer build reports and finishes
    if (mod.Kind == pkModification_Global)
      BuildGlobal();
    else
      BuildIncremental(mod);
    return;
  }
  // The host is told what was really done, so this changes to global wherever a relay gives way to
  // a whole layout.
  reportKind_ = mod.Kind;
  bool ok = false;
  try {
    if (mod.Kind == pkModification_Global || broken_ || !VDocument->MainBlock) {
      if (mod.Kind != pkModification_Global) reportKind_ = pkModification_Global;
      BuildGlobal();
    } else {
      BuildIncremental(mod);
    }
    ok = true;
  } catch (const EObservedException& e) {
    e.NotifyExceptionObserver();
  } catch (const std::exception& e) {
    NotifyExceptionObserver("OEGeneral_InternalError", "Plix_SDK_PlixBuilder", "PlixBuilder.BuildVDocument",
                            {"1", e.what()});
  }
  if (!ok) {
    // Never leave a half-built model: one guarded global build, else an empty main container.
    reportKind_ = pkModification_Global;
    try {
      BuildGlobal();
      broken_ = false;
    } catch (...) {
      // Detached blocks are freed while the old tree still exists, because the sweep reads their
      // Parent; only then is the main container replaced by an empty one.
      SweepDetached();
      VDocument->MainBlock.reset();
      auto main = std::make_unique<TVContainer>();
      main->Kind = cvBlock_Main;
      main->Width = MainWidth();
      main->Transparent = true;
      main->BgColor = VDocument->BgColor;
      VDocument->MainBlock = std::move(main);
      VDocument->ClearRevisionIntervals();
      // Makes the next build a global one, since an empty container offers nothing to restart
      // from.
      broken_ = true;
    }
  }
  // By now every reused block has its new parent, so what has none is no longer needed.
  SweepDetached();
  // The parser and the host's callback get their own handler: an exception in them is reported but
  // leaves the finished layout in place.
  try {
    UpdateRevisionIntervals(VDocument, OnParseRevisionString);
    if (OnCommonBuild) OnCommonBuild(this, reportKind_);
  } catch (const EObservedException& e) {
    e.NotifyExceptionObserver();
  } catch (const std::exception& e) {
    NotifyExceptionObserver("OEGeneral_InternalError", "Plix_SDK_PlixBuilder", "PlixBuilder.BuildVDocument",
                            {"1", e.what()});
  }
}

void TPlixBuilder::BuildGlobal() {
  // This must come before the old tree is deleted: it reads the Parent of detached blocks, and
  // those that are back in the tree are deleted with it below.
  SweepDetached();
  // The new main container takes over the old one's child list storage: freeing that large list right after
  // a million small blocks would make the allocator sort them all.
  TVChildList storage;
  if (VDocument->MainBlock) {
    storage.swap(VDocument->MainBlock->Contents);
    for (TVBlock*& b : storage) {
      delete b;
      b = nullptr;
    }
    storage.clear();
  }
  VDocument->MainBlock.reset();
  auto main = std::make_unique<TVContainer>();
  main->Contents = std::move(storage);
  main->Kind = cvBlock_Main;
  main->Width = MainWidth();
  main->BgColor = VDocument->BgColor;
  main->Transparent = true;
  main->Inset[cuSide_Top] = MainTopMargin;
  main->Inset[cuSide_Bottom] = MainBottomMargin;
  main->Inset[cuSide_Left] = MainLeftMargin;
  main->Inset[cuSide_Right] = MainRightMargin;
  TVContainer* area = main.get();
  // The document takes ownership before the layout starts, so an exception midway leaves the
  // partly filled container where the fallback finds it. area stays good, as moving the unique_ptr
  // does not move the container.
  VDocument->MainBlock = std::move(main);
  // ProcessUParagraph adds the intervals again as it meets paragraphs with a revision.
  VDocument->ClearRevisionIntervals();
  const TVSize size = ProcessAreaParts(UDocument->Parts, area, CreateTUModification(pkModification_Global, nullptr, 0,
                                                                                    false, false, 0),
                                       true);
  // The width can come out larger than the page, because a word or block that does not fit widens
  // what is needed.
  area->Width = size.Width;
  area->Height = size.Height;
  area->ContentWidth = size.Width;
  area->ContentHeight = size.Height;
}

// Finds the area holding the changed paragraph, either the main container or a table cell, relays
// it and hands the old and new sizes to CheckSizeDifference. If the area cannot be found in the
// present layout, the whole document is laid out.
void TPlixBuilder::BuildIncremental(TUModification& Mod) {
  TUParagraph* para = ParagraphOf(Mod.Fragment);
  TVContainer* area = nullptr;
  TUCell* cell = nullptr;
  const TUList<TUAreaPart>* parts = nullptr;
  if (para && dynamic_cast<TUDocument*>(para->Parent) == UDocument) {
    area = VDocument->MainBlock.get();
    parts = &UDocument->Parts;
  } else if (para && (cell = dynamic_cast<TUCell*>(para->Parent)) != nullptr) {
    if (cell->VBlocks && !cell->VBlocks->empty()) area = dynamic_cast<TVContainer*>((*cell->VBlocks)[0]);
    parts = &cell->Parts;
  }
  if (!area || !parts || (cell && (!area->Parent || !area->Parent->TableInfo))) {
    reportKind_ = pkModification_Global;
    BuildGlobal();
    return;
  }
  if (cell) {
    auto* row = dynamic_cast<TURow*>(cell->Parent);
    const int col = row ? row->Cells.IndexOf(cell) : -1;
    const TVTableInfo& ti = *area->Parent->TableInfo;
    if (col >= 0 && col < static_cast<int>(ti.ColSizes.size()) && ti.ColSizes[col].SizeType == cuSize_Auto) {
      // The column's width follows its content: the whole document is laid out again.
      reportKind_ = pkModification_Global;
      BuildGlobal();
      return;
    }
  }
  // Copied now because the relay overwrites these members and the comparison at the end needs the
  // old values.
  const TVSize oldSize{area->Width, area->Height};
  // An earlier build may have widened the main container to an overfull line; wrapping must start
  // again from the page width.
  if (!cell) area->Width = MainWidth();
  const TVSize oldContent{area->ContentWidth, area->ContentHeight};
  // The room left over by the content, which vertical alignment distributes: a cell 100 high with
  // content 60 has a slack of 40.
  const double slack = area->Height - area->ContentHeight;
  // Absolutes go before the relay, so that slots refer to the flow alone. ReplaceAbsolutes puts
  // them back once the new size is known.
  if (cell) RemoveOwnAbsolutes(area, cell);
  TVSize newSize;
  if (cell && (Mod.Options & ModificationOption(pkClearCell))) {
    // The option is taken off and the cell is laid whole from its top. Its content is then moved
    // down by the old slack, so both branches leave it at the same offset.
    Mod.Options = static_cast<TUModificationOptions>(Mod.Options & ~ModificationOption(pkClearCell));
    newSize = ProcessAreaParts(*parts, area, CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0),
                               true);
    SetVCellAlign(cell->VCellAlign, area, slack);
    if (cell->VCellAlign == cuVCellAlign_Bottom) newSize.Height += slack;
    if (cell->VCellAlign == cuVCellAlign_Middle) newSize.Height += slack / 2;
  } else {
    newSize = ProcessAreaParts(*parts, area, Mod, true);
  }
  if (cell) {
    // Takes the alignment offset back out, so that ContentHeight holds the content alone. With
    // bottom alignment and slack 40, a height of 110 becomes 70; with middle alignment it becomes
    // 90.
    double h = newSize.Height;
    if (cell->VCellAlign == cuVCellAlign_Bottom) h -= slack;
    if (cell->VCellAlign == cuVCellAlign_Middle) h -= slack / 2;
    area->ContentHeight = h;
  } else {
    area->ContentHeight = newSize.Height;
  }
  area->ContentWidth = newSize.Width;
  CheckSizeDifference(oldSize, oldContent, newSize, area, Mod);
}

void TPlixBuilder::RemoveOwnAbsolutes(TVContainer* Container, TUCell* Cell) {
  // Every marked child goes, also those of absolutes deleted since they were built; the build frees them at its end.
  (void)Cell;
  auto& c = Container->Contents;
  for (TVBlock*& b : c)
    if (IsAbsoluteContainer(b)) {
      b->Parent = nullptr;
      Detach(b);
      b = nullptr;
    }
  c.erase(std::remove(c.begin(), c.end(), nullptr), c.end());
}

// The old ones go first, so repeated calls during one build do not pile up copies.
void TPlixBuilder::ReplaceAbsolutes(TVContainer* Container, TUCell* Cell) {
  RemoveOwnAbsolutes(Container, Cell);
  AddAbsolutes(GetAbsolutes(Cell), Container, Cell);
}

// ---------------------------------------------------------------------------------------------------------------
// Areas

TVSize TPlixBuilder::ProcessAreaParts(const TUList<TUAreaPart>& Parts, TVContainer* Area,
                                      const TUModification& Modification, bool Flag) {
  // The incremental path may call back here with a global modification if it finds no restart
  // point, so the two call each other at most once. The copy is needed because progress flags are
  // written into it.
  if (Modification.Kind != pkModification_Global) {
    TUModification m = Modification;
    return ProcessAreaIncremental(Parts, Area, m);
  }
  const plix::TLayoutTreeEdit edit;
  ClearContentsImpl(Area, 0, NoIndex, nullptr, true, nullptr, {}, {});
  TVSize size;
  size.Height = Area->Inset[cuSide_Top];
  Area->LeftFloats = std::make_unique<TEdgeStateArray>();
  Area->RightFloats = std::make_unique<TEdgeStateArray>();
  // Flag tells the two uses apart: when set, lines are wrapped in the area's width; when not, the
  // width starts at 0 and grows to what the content needs.
  if (Flag) {
    size.Width = Area->Width;
  } else {
    size.Width = 0;
    Area->MeasureFloats.clear();
    Area->LeavedBlocks = std::make_unique<TLeavedBlocks>();
  }
  TContentsFillMode mode = CreateTContentsFillMode(pkFill_Add, 0, -1);
  TUModification m = Modification;
  double spacing = 0;
  for (TUAreaPart* part : Parts) {
    auto* p = dynamic_cast<TUParagraph*>(part);
    if (!p) continue;
    // While measuring, each paragraph starts below the floats before it, so their bands do not add
    // to its width.
    if (!Flag) size.Height = GetClear(size.Height, Area->LeftFloats.get(), Area->RightFloats.get(), spacing);
    ProcessUParagraph(p, Area, mode, m, nullptr, size, Flag);
    spacing = p->LinesSpacing;
  }
  // A float may reach further down than the last line, so the height is taken below the bands
  // before the bottom inset is added.
  size.Height = GetClear(size.Height, Area->LeftFloats.get(), Area->RightFloats.get(), spacing) +
                Area->Inset[cuSide_Bottom];
  return size;
}

// Clears the old children from a restart slot on and lays paragraph after paragraph into their
// slots until one is reached that would come out as before. Everything below is then only moved.
// If an edit makes a paragraph 20 higher, the paragraphs after it keep their lines and their Y
// grows by 20.
TVSize TPlixBuilder::ProcessAreaIncremental(const TUList<TUAreaPart>& Parts, TVContainer* Area,
                                            TUModification& Mod) {
  EnsureFloats(Area);
  Area->LeftFloats->InsertIndex = -1;
  Area->RightFloats->InsertIndex = -1;
  const auto* ucell = dynamic_cast<const TUCell*>(Area->UObject);
  // Where the old layout gives no restart point the area is laid out whole, its cell alignment kept.
  auto global = [&] {
    const double slack = Area->Height - Area->ContentHeight;
    TVSize r = ProcessAreaParts(Parts, Area, CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0),
                                true);
    if (ucell && Area->Kind == cvBlock_UCell && slack > 0) {
      SetVCellAlign(ucell->VCellAlign, Area, slack);
      if (ucell->VCellAlign == cuVCellAlign_Bottom) r.Height += slack;
      if (ucell->VCellAlign == cuVCellAlign_Middle) r.Height += slack / 2;
    }
    return r;
  };
  const int count = Parts.Count();
  // The paragraph at or after list position i, with its position; nil past the end.
  auto paraFrom = [&](int& i) -> TUParagraph* {
    for (; i >= 0 && i < count; ++i)
      if (auto* p = dynamic_cast<TUParagraph*>(Parts[i])) return p;
    return nullptr;
  };
  int firstIndex = 0;
  // With no paragraph in the list there is nothing to restart from.
  if (!paraFrom(firstIndex)) return global();
  auto indexOf = [&](const TUParagraph* p) { return p ? IndexOfParagraph(Parts, p) : -1; };

  int pi = 0;
  int start = 0;
  std::unique_ptr<TUCursorPos> pos;
  // Index -1 means a change that has no position within the run: the area is relaid from its first
  // paragraph.
  if (Mod.Index == -1) {
    pi = firstIndex;
    start = 0;
  } else if (TUEdit::IsEop(Mod.Fragment)) {
    // The lines after an end of paragraph belong to the next paragraph only when it is the paragraph's last run:
    // a carriage-return run elsewhere (a file may hold one) would leave the rest of its paragraph unlaid.
    TUParagraph* para = ParagraphOf(Mod.Fragment);
    if (!para || para->Fragments.Count() == 0 || para->Fragments[para->Fragments.Count() - 1] != Mod.Fragment)
      return global();
    pi = indexOf(para);
    if (pi < 0) return global();
    ++pi;
    TVContainer* line = LineOf(FindVBlock(Mod.Fragment, 0));
    const int li = IndexInArea(Area, line);
    if (!paraFrom(pi) || li < 0) return global();
    // The line holding the end of paragraph is kept, and work begins in the slot after it.
    start = li + 1;
    // Nothing in the changed run itself has to be cut again. Marking it as passed makes
    // ProcessChars cut the first run it meets, which is the one after the change.
    Mod.StartHandled = true;
    Mod.ModifiedPassed = true;
  } else {
    pi = indexOf(ParagraphOf(Mod.Fragment));
    if (pi < 0) return global();
    pos = std::make_unique<TUCursorPos>();
    // A null Fragment in pos means that the paragraph is laid from its start, and pos is then
    // dropped.
    start = GetStartVBlockIndex(Area, static_cast<TUParagraph*>(Parts[pi]), Mod, pos.get());
    if (!pos->Fragment) pos.reset();
  }
  if (start == NoIndex || start < 0) return global();

  plix::TAreaRelay relay(Area, static_cast<std::size_t>(start));
  TContentsFillMode mode = CreateTContentsFillMode(pkFill_Replace, start, start - 1);
  int end = start - 1;
  TVSize size;
  // Must be read before anything is cleared, because the measured child it looks for is usually
  // one of those about to go.
  size.Width = WidthBeforeSlot(Area, start);
  // Blocks taken from their lines wait in detached_; blocks deleted outright are struck from it,
  // so that the sweep does not see them again.
  auto detach = [this](TVBlock* b) { Detach(b); };
  auto freeHook = [this](TVBlock* b) { detached_.erase(b); };

  double y = 0;
  std::unordered_set<const TVContainer*> hidden;
  TUParagraph* cur = static_cast<TUParagraph*>(Parts[pi]);
  TUParagraph* next = nullptr;
  bool first = true;
  // The restart point's top follows the last line before it. A paragraph with no runs at all (a file may hold
  // one) lays no line but takes its margins: when one lies between that line and the paragraph laid again, the
  // area is laid whole.
  {
    const TVContainer* prevLine = start >= 1 ? GetPrevLine(Area, start) : nullptr;
    const TUObject* lineParagraph = prevLine ? prevLine->UObject : nullptr;
    for (int k = pi - 1, steps = 0; k >= 0 && steps < 64; --k, ++steps) {
      if (Parts[k] == lineParagraph) break;
      if (const auto* p = dynamic_cast<const TUParagraph*>(Parts[k]); p && p->Fragments.Count() == 0) return global();
    }
  }
  for (;;) {
    if (first) {
      if (start < 1) {
        // At the top of a cell the content starts below the alignment offset, as the children that
        // stay put are already moved by it.
        y = Area->Inset[cuSide_Top];
        if (ucell && Area->Kind == cvBlock_UCell) {
          const double slack = Area->Height - Area->ContentHeight;
          if (ucell->VCellAlign == cuVCellAlign_Bottom) y += slack;
          if (ucell->VCellAlign == cuVCellAlign_Middle) y += slack / 2;
        }
      } else if (TVContainer* L = GetPrevLine(Area, start)) {
        const auto* lp = dynamic_cast<const TUParagraph*>(L->UObject);
        // The bottom margin counts only when the line belongs to another paragraph. A line at 100
        // with height 20, spacing 2 and margin 8 gives 130 for a new paragraph, but 122 within the
        // same one.
        y = L->Y + L->Height + (lp ? lp->LinesSpacing : 0.0) +
            (lp && lp != cur ? lp->Margin[cuSide_Bottom] : 0.0);
      } else {
        y = Area->Inset[cuSide_Top];
      }
    }
    if (first) {
      // Floats of the paragraphs below the restart point are not there yet for what is laid again: their bands
      // are set aside until the rebuild stops.
      for (TEdgeStateArray* e : {Area->LeftFloats.get(), Area->RightFloats.get()})
        for (int k = 0; k < e->Count(); ++k)
          if (TEdgeState* st = (*e)[k]; st->Enabled && st->Top >= y) {
            st->Enabled = false;
            // Only bands switched off here are remembered, so those disabled for another reason
            // are not switched on later.
            hidden.insert(st->Container);
          }
    }
    // Grows only: slots already cleared for an earlier paragraph in this loop stay within the
    // range.
    end = std::max(end, GetEndVBlockIndexForce(Area, cur));
    // The paragraph is passed in the first round only, so the changed run's blocks are freed once
    // and not again after they have been rebuilt.
    ClearContentsImpl(Area, start, end, &Mod, false, first ? cur : nullptr, detach, freeHook);
    // A paragraph without a valid record has no blocks to rely on, so all its runs are cut anew,
    // whatever the modification says.
    const bool valid = GetTUParagraphInfo(cur).Valid;
    TUModification m =
        valid ? Mod : CreateTUModification(pkModification_Global, nullptr, 0, false, false, Mod.Options);
    int nextIndex = pi + 1;
    next = paraFrom(nextIndex);
    // The next paragraph's own floats must not narrow the lines of the one before it, so they are
    // off while cur is laid.
    if (next) SetEnabled(next, Area->LeftFloats.get(), Area->RightFloats.get(), false);
    mode.Index = start;
    mode.Limit = end;
    size.Height = y;
    ProcessUParagraph(cur, Area, mode, m, first ? pos.get() : nullptr, size, true);
    // Progress is carried over only from a copy of Mod; the global modification made above says
    // nothing about the changed run.
    if (valid) {
      Mod.StartHandled = m.StartHandled;
      Mod.NextRunRebuilt = m.NextRunRebuilt;
      Mod.ModifiedPassed = m.ModifiedPassed;
    }
    pos.reset();
    first = false;
    y = size.Height;
    // The next slot to fill and the limit are read back from mode, which each line's AddAndSet
    // call works with.
    start = mode.Index;
    end = std::max(end, mode.Limit);
    if (!next) break;
    const TUParagraphInfo ni = GetTUParagraphInfo(next);
    // The next paragraph can stay as it is if it was laid before and floats do not matter to it:
    // either it clears them, or no band reaches its top now and none did then. Otherwise its lines
    // could break differently and it is laid again.
    if (ni.Valid && (next->Clear || (GetEdge(y, Area->LeftFloats.get()) == 0 &&
                                     GetEdge(y, Area->RightFloats.get()) == 0 && ni.NoFloats)))
      break;
    cur = next;
    pi = nextIndex;
  }
  // Slots of the old layout that were not filled again go.
  {
    auto& c = Area->Contents;
    const int n = static_cast<int>(c.size());
    const int to = std::min(end, n - 1);
    if (start <= to)
      c.erase(std::remove(c.begin() + start, c.begin() + to + 1, nullptr), c.begin() + to + 1);
  }
  // A following paragraph that clears floats clears only those laid before it.
  if (next && next->Clear) y = GetClear(y, Area->LeftFloats.get(), Area->RightFloats.get(), 0);
  if (!hidden.empty())
    for (TEdgeStateArray* e : {Area->LeftFloats.get(), Area->RightFloats.get()})
      for (int k = 0; k < e->Count(); ++k)
        if (hidden.count((*e)[k]->Container)) (*e)[k]->Enabled = true;
  if (next) {
    SetEnabled(next, Area->LeftFloats.get(), Area->RightFloats.get(), true);
    // Looked up only after the empty slots are gone, as erasing them changes the index.
    const int b = GetStartVBlockIndex(Area, next);
    // Top was recorded before the top margin, at the same point y stands for now: a recorded 200
    // and a y of 220 move the rest down by 20.
    const double shift = y - GetTUParagraphInfo(next).Top;
    TVContainer* firstAfter = nullptr;
    for (std::size_t i = b < 0 ? 0 : static_cast<std::size_t>(b); i < Area->Contents.size(); ++i) {
      auto* c = dynamic_cast<TVContainer*>(Area->Contents[i]);
      if (c && c->WidthBefore != -1.0) {
        firstAfter = c;
        break;
      }
    }
    if (shift == 0 && firstAfter && firstAfter->WidthBefore == size.Width) {
      // Nothing after the re-laid paragraphs moves and the width needed before them is the same: what they need
      // is what they needed.
      size.Width = std::max(size.Width, Area->ContentWidth);
    } else {
      double w = size.Width;
      // Called even with a shift of 0, because the width recorded in the following children
      // depends on what was laid above them.
      ProcessContentChanges(Area, b < 0 ? 0 : b, NoIndex, shift, w);
      size.Width = w;
    }
    if (b >= 0) relay.Finish(static_cast<std::size_t>(b), shift);
    // The bottom is read again from the area's last line, since y so far was only the top of the
    // first paragraph that stayed.
    if (TVContainer* L = GetPrevLine(Area, static_cast<int>(Area->Contents.size()))) {
      const auto* lp = dynamic_cast<const TUParagraph*>(L->UObject);
      y = L->Y + L->Height + (lp ? lp->LinesSpacing + lp->Margin[cuSide_Bottom] : 0.0);
    }
  } else {
    relay.Finish(Area->Contents.size(), 0);
  }
  // The last paragraph's spacing goes into the closing GetClear, the same final step as in
  // ProcessAreaParts.
  double spacing = 0;
  for (int i = count - 1; i >= 0; --i)
    if (auto* p = dynamic_cast<TUParagraph*>(Parts[i])) {
      spacing = p->LinesSpacing;
      break;
    }
  size.Height = GetClear(y, Area->LeftFloats.get(), Area->RightFloats.get(), spacing) + Area->Inset[cuSide_Bottom];
  return size;
}

// ---------------------------------------------------------------------------------------------------------------
// Paragraphs

void TPlixBuilder::ReadEdges(TParaState& S) {
  // The edges hold for the present S.Y alone and must be read again whenever it moves.
  S.LE = GetEdge(S.Y, S.Area->LeftFloats.get());
  S.RE = GetEdge(S.Y, S.Area->RightFloats.get());
}

// Opens a line at S.Y. LineHolder owns it until FinishLine, so an exception before that does not
// leak it. The height of 1 is provisional.
void TPlixBuilder::NewLine(TParaState& S) {
  ReadEdges(S);
  auto line = std::make_unique<TVContainer>();
  line->Kind = cvBlock_Line;
  line->UObject = S.P;
  line->BgColor = S.Area->BgColor;
  line->Transparent = true;
  line->Y = S.Y;
  line->Height = 1.0;
  S.LineHolder = std::move(line);
  S.Line = S.LineHolder.get();
  S.LineInfos.Clear();
  S.Overfull = false;
  S.Line->Contents.reserve(24);
  PlaceLineAgain(S);
}

// Sets the line's place from S.Y and the edges last read, also for a line already holding words.
// With area width 600, insets 10, margins 5, left band 100 and indent 20, X is 135 and Width is
// 600 - 5 - 135 - 10 = 450.
void TPlixBuilder::PlaceLineAgain(TParaState& S) {
  TVContainer* l = S.Line;
  l->X = S.LE + S.P->Margin[cuSide_Left] + S.Area->Inset[cuSide_Left] + (S.FirstLine ? S.P->Indent : 0.0);
  l->Y = S.Y;
  if (S.Flag)
    l->Width = S.Area->Width - S.RE - S.P->Margin[cuSide_Right] - l->X - S.Area->Inset[cuSide_Right];
}

// Closes the open line, hands it to the area and moves S.Y below it. Vertical distribution comes
// first because the line's height decides where the next line goes.
void TPlixBuilder::FinishLine(TParaState& S) {
  TVContainer* l = S.Line;
  if (!l) return;
  DistributeVBlocksV(S.LineInfos, l);
  // The area takes the line over in AddAndSet, so the holder has to let go or it would be deleted
  // twice.
  S.LineHolder.release();
  S.Line = nullptr;
  AddAndSet(l, S.Area, *S.Mode);
  // Recorded before the maximum is updated, so it leaves out this line, as ContentChanges expects.
  l->WidthBefore = S.Size->Width;
  S.Size->Width = std::max(S.Size->Width, l->X + l->Width + S.RE + S.P->Margin[cuSide_Right] +
                                              S.Area->Inset[cuSide_Right]);
  S.Y += l->Height + S.P->LinesSpacing;
  S.FirstLine = false;
  S.Overfull = false;
}

namespace {
// The right edge of the line's last child that is not a blank.
double LastWordEdge(const TVContainer* Line) {
  for (auto it = Line->Contents.rbegin(); it != Line->Contents.rend(); ++it) {
    const TVBlock* b = *it;
    if (!b) continue;
    const auto* s = dynamic_cast<const TVSpace*>(b);
    // An anchor is a TVSpace as well but ends the walk like a word; only real blanks are passed
    // over.
    if (!s || s->Kind == cvBlock_Anchor) return b->X + b->Width;
  }
  return 0;
}
}  // namespace

// Spreads Blocks from Index on over as many lines as they need. The last line is left open, since
// the next fragment may continue on it. With Infos each block is given its own text data,
// otherwise Info serves all of them.
void TPlixBuilder::LayBlocks(TParaState& S, const TVBlockList& Blocks, int Index, const TTextInfoArray* Infos,
                             const TTextInfo& Info) {
  const int n = static_cast<int>(Blocks.size());
  for (int j = std::max(Index, 0); j < n; ++j)
    if (Blocks[static_cast<std::size_t>(j)] && Blocks[static_cast<std::size_t>(j)]->Parent)
      TakeOutOfParent(Blocks[static_cast<std::size_t>(j)]);  // one owner: a block still shown elsewhere moves
  int i = std::max(Index, 0);
  int stuck = 0;
  while (i < n) {
    if (!S.Line) NewLine(S);
    bool tooWide = false;
    const int next = Infos ? AddToLine(S.Line, Blocks, *Infos, S.LineInfos, i, tooWide, S.Flag)
                           : AddToLine(S.Line, Blocks, Info, S.LineInfos, i, tooWide, S.Flag);
    // Counts rounds in a row that placed nothing. More than two close the line below, so the loop
    // does not keep trying the same one.
    stuck = next > i ? 0 : stuck + 1;
    i = next;
    // When measuring, nothing is wrapped: all blocks go on one line, whose width is worked out
    // later.
    if (!S.Flag) continue;
    // The first time something is too wide, the line is moved below the floats and tried again. A
    // word of 300 beside a float leaving 200 may fit once the full 600 is free. Overfull is set
    // only if it still does not.
    if (!S.Overfull && tooWide) {
      S.Y = GetClear(S.Y, S.Area->LeftFloats.get(), S.Area->RightFloats.get(), 0);
      ReadEdges(S);
      PlaceLineAgain(S);
      // Blanks hanging past the edge take no room: only a word reaching the edge makes the line overfull.
      S.Overfull = LastWordEdge(S.Line) >= S.Line->Width;
      if (!S.Overfull) {
        // Nothing could be added although the line is not overfull, so it is closed and the block
        // goes to a new one.
        if (i < n && stuck > 0) {
          DistributeVBlocksH(S.P->HAlign, S.Line);
          FinishLine(S);
        }
        continue;
      }
    } else if (!tooWide && i < n) {
      // The usual line break: the line is full and more blocks follow, so it is aligned and
      // closed.
      DistributeVBlocksH(S.P->HAlign, S.Line);
      FinishLine(S);
      continue;
    }
    if ((S.Overfull && i < n) || stuck > 2) {
      // An overfull line becomes as wide as its content, so the area's needed width takes it in;
      // there is no free room left to align.
      S.Line->Width = std::max(LastWordEdge(S.Line), 0.0);
      FinishLine(S);
    }
  }
}

// Forgets a fragment's blocks. In a global layout they were deleted with the old tree, so the
// pointers must not be read.
void TPlixBuilder::DropCache(TUFragment* Fragment, bool Global) {
  if (!Fragment->VBlocks) return;
  if (!Global) {
    // The old blocks are alive: those still shown are freed, detached ones go at the end of the build.
    for (TVBlock* b : *Fragment->VBlocks)
      if (b && b->Parent) FreeBlock(b);
  }
  Fragment->VBlocks.reset();
}

// Lays a run, reusing its blocks if it can. They are cut anew in a global layout, if blocks or
// text data are absent, and for the first run after the changed one.
void TPlixBuilder::ProcessChars(TParaState& S, TUChars* Chars, bool IsStart, int StartBlock,
                                TUModification& Mod) {
  bool recut = S.Global || !Chars->VBlocks || Chars->VBlocks->empty() || !Chars->ParagraphInfo.Get<TTextInfo>();
  if (!S.Global && Mod.ModifiedPassed && !Mod.NextRunRebuilt) {
    recut = true;
    // Set once for the whole relay, so the runs further on keep their blocks.
    Mod.NextRunRebuilt = true;
  }
  TTextInfo info;
  if (recut) {
    DropCache(Chars, S.Global);
    Chars->VBlocks = std::make_unique<TVBlockList>(TUCharsToVBlocks(Chars, VDocument, info, 0));
    // StartBlock counted in the old list; a new list is laid from its beginning.
    IsStart = false;
  } else {
    info = *Chars->ParagraphInfo.Get<TTextInfo>();
  }
  LayBlocks(S, *Chars->VBlocks, IsStart ? StartBlock : 0, nullptr, info);
}

// Brings the changed run's blocks up to date before its paragraph is laid. With Index -1 the
// paragraph's first run is cut whole. Otherwise the blocks before the change are still there and
// only the rest is cut and appended.
void TPlixBuilder::RebuildFirstUChars(TUParagraph* Paragraph, TUModification& Mod) {
  if (Mod.Index == -1) {
    if (Paragraph->Fragments.Count() == 0) return;
    auto* first = dynamic_cast<TUChars*>(Paragraph->Fragments[0]);
    if (!first) return;
    DropCache(first, false);
    TTextInfo info;
    first->VBlocks = std::make_unique<TVBlockList>(TUCharsToVBlocks(first, VDocument, info, 0));
    return;
  }
  auto* run = dynamic_cast<TUChars*>(Mod.Fragment);
  if (!run) return;
  if (!run->VBlocks) run->VBlocks = std::make_unique<TVBlockList>();
  TVBlockList& c = *run->VBlocks;
  int from = 0;
  if (!c.empty()) {
    // Cutting resumes right after the last kept block: with a word 0-4 and a blank at 5, it starts
    // at 6.
    if (auto* t = dynamic_cast<TVText*>(c.back()))
      from = t->EndIndex + 1;
    else if (auto* s = dynamic_cast<TVSpace*>(c.back()))
      from = s->Index + 1;
  }
  TTextInfo info;
  TVBlockList more = TUCharsToVBlocks(run, VDocument, info, from);
  c.insert(c.end(), more.begin(), more.end());
}

// Lays one paragraph, from StartPos or whole. Size.Height is its top on entry and its bottom,
// margins included, on return; Size.Width only grows. Mode says which slot each line goes to, and
// the flags in Modification carry progress from one paragraph to the next.
void TPlixBuilder::ProcessUParagraph(TUParagraph* Paragraph, TVContainer* Area, TContentsFillMode& Mode,
                                     TUModification& Modification, const TUCursorPos* StartPos, TVSize& Size,
                                     bool Flag) {
  if (!Paragraph->Revision.empty()) {
    AddRevisionPara(VDocument, Paragraph);
    // The builder owns the interval list, so a paragraph that goes takes its interval with it; the host's hook is
    // called after that. A builder that is gone by then has nothing to drop.
    std::weak_ptr<TPlixBuilder*> self = self_;
    Paragraph->OnLayoutRelease = [self, host = OnDestroyEx](TUObject* Obj) {
      if (std::shared_ptr<TPlixBuilder*> b = self.lock()) (*b)->DropRevisionInterval(Obj);
      if (host) host(Obj);
    };
  }
  EnsureFloats(Area);
  TParaState S(this);
  S.P = Paragraph;
  S.Area = Area;
  S.Mode = &Mode;
  S.Size = &Size;
  S.Flag = Flag;
  S.Global = Modification.Kind == pkModification_Global;
  S.Y = Size.Height;
  // A restart within the paragraph does not clear floats, even if the paragraph does: its earlier
  // lines have been placed already and S.Y continues from them.
  if (StartPos || !Paragraph->Clear) {
    ReadEdges(S);
  } else {
    S.Y = GetClear(S.Y, Area->LeftFloats.get(), Area->RightFloats.get(), 0);
    S.LE = S.RE = 0;
  }
  // Taken at the paragraph's top, before its margin, because ProcessAreaIncremental compares it
  // with the bands at that same height.
  const bool noFloats = S.LE == 0 && S.RE == 0;
  int fi = 0, bi = 0;
  S.FirstLine = true;
  // Comes before RebuildFirstUChars, because the block index may be the list size before the new
  // blocks are appended.
  if (StartPos) SetStartValues(Paragraph, StartPos, fi, bi, S.FirstLine);
  if (!S.Global && !Modification.StartHandled) {
    if (Modification.Index == -1 ||
        (!TUEdit::IsEop(Modification.Fragment) && !dynamic_cast<TUBlock*>(Modification.Fragment)))
      RebuildFirstUChars(Paragraph, Modification);
    // Done for one paragraph per build; doing it again in a later one would append blocks a second
    // time.
    Modification.StartHandled = true;
  }
  const int count = Paragraph->Fragments.Count();
  const bool fromStart = count > 0 && fi == 0 && bi == 0;
  TUParagraphInfo info;
  if (fromStart) {
    // Top is recorded before the margin is added, so it equals the Size.Height the paragraph
    // before it ended with.
    info = CreateTUParagraphInfo(noFloats, S.Y, nullptr);
    S.Y += Paragraph->Margin[cuSide_Top];
  }
  for (int f = fi; f < count; ++f) {
    TUFragment* frag = Paragraph->Fragments[f];
    if (auto* chars = dynamic_cast<TUChars*>(frag)) {
      // bi applies to the fragment the layout starts in; those after it are laid from their first
      // block.
      ProcessChars(S, chars, f == fi, bi, Modification);
    } else if (auto* block = dynamic_cast<TUBlock*>(frag)) {
      // A block is not put on a line that is already too full, so that line is closed first at the
      // width of its words.
      if (S.Line && S.Overfull) {
        S.Line->Width = LastWordEdge(S.Line);
        FinishLine(S);
      }
      ProcessBlock(S, block, Modification);
    }
    // Set after the fragment is laid, so that it affects only the runs behind the changed one.
    Modification.ModifiedPassed = Modification.ModifiedPassed || frag == Modification.Fragment;
  }
  if (S.Line) {
    if (!Flag && !S.Line->Contents.empty()) {
      ReadEdges(S);
      PlaceLineAgain(S);
      const auto& c = S.Line->Contents;
      // The end of paragraph takes no width; a line holding only it is 0 wide.
      S.Line->Width = c.size() >= 2 ? RightEdgeOf(c[c.size() - 2]) : 0.0;
      Size.Width = std::max(Size.Width, S.Line->X + S.Line->Width + Paragraph->Margin[cuSide_Right] +
                                            Area->Inset[cuSide_Right] + S.RE);
    }
    // A paragraph's last line is aligned for these three values alone; with any other it stays at
    // the left, as the text ends there.
    if (Paragraph->HAlign == cuHAlign_Right || Paragraph->HAlign == cuHAlign_Center ||
        Paragraph->HAlign == cuHAlign_Justify_All)
      DistributeVBlocksH(Paragraph->HAlign, S.Line);
    // A last line holding a word wider than itself is as wide as the word, like any other overfull line: the
    // area's width, and so the scroll range and the page breaks, take it in.
    if (Flag && S.Overfull) S.Line->Width = std::max(S.Line->Width, LastWordEdge(S.Line));
    FinishLine(S);
  }
  // A restart from the middle leaves the old record, whose Top still holds because the lines above
  // were not touched.
  if (fromStart) {
    // Carrying the list position over saves IndexOfParagraph a search.
    if (const TUParagraphInfo* old = Paragraph->ParagraphInfo.Get<TUParagraphInfo>()) info.PartIndex = old->PartIndex;
    SetTUParagraphInfo(Paragraph, info);
  }
  S.Y += Paragraph->Margin[cuSide_Bottom];
  Size.Height = S.Y;
}

// ---------------------------------------------------------------------------------------------------------------
// Size changes passed upward

void TPlixBuilder::CheckSizeDifference(const TVSize& OldSize, const TVSize& OldContent, const TVSize& NewSize,
                                       TVContainer* Area, const TUModification& Modification) {
  (void)Modification;
  // Applies a relaid area's new size. The main container simply takes it. For a cell the content
  // is realigned if the row keeps its height; otherwise row heights, cell positions and the
  // table's height are worked out again and the surrounding paragraph may follow.
  if (!Area) return;
  if (Area->Kind == cvBlock_Main) {
    Area->Width = NewSize.Width;
    Area->Height = NewSize.Height;
    return;
  }
  auto* cell = dynamic_cast<TUCell*>(Area->UObject);
  TVContainer* tc = Area->Parent;
  auto* table = tc ? dynamic_cast<TUTable*>(tc->UObject) : nullptr;
  if (!cell || !table || !tc->TableInfo) return;
  TVTableInfo& ti = *tc->TableInfo;
  auto* row = dynamic_cast<TURow*>(cell->Parent);
  const int col = row ? row->Cells.IndexOf(cell) : -1;
  if (col >= 0 && col < static_cast<int>(ti.ColSizes.size()) && ti.ColSizes[col].SizeType == cuSize_Auto) {
    ReplaceAbsolutes(Area, cell);
    return;
  }
  const double newCH = Area->ContentHeight;
  // The row keeps its height if the cell had room to spare and the new content still fits, or if
  // the content filled it exactly and still does. In a cell 100 high, content going from 60 to 80
  // changes nothing; content going from 100 to 80 does, as the row may shrink.
  if ((OldContent.Height < OldSize.Height && OldSize.Height >= newCH) ||
      (OldContent.Height == OldSize.Height && OldSize.Height == newCH)) {
    Area->Height = OldSize.Height;
    // The shift is the change in free room: content growing from 60 to 80 gives -20, by which the
    // alignment offset is reduced.
    SetVCellAlign(cell->VCellAlign, Area, OldContent.Height - newCH);
    ReplaceAbsolutes(Area, cell);
    return;
  }
  const double oldTableW = tc->Width, oldTableH = tc->Height;
  Area->Height = OldSize.Height;
  TArrayOfArrayOfTVContainer cells = CreateVCellsArray(table, ti);
  CalcRowsHeights(table, cells, ti);
  const int nr = static_cast<int>(cells.size());
  double total = 0;
  for (double h : ti.RowHeights) total += h;
  double y = 0;
  for (int r = 0; r < nr; ++r) {
    for (std::size_t c = 0; c < cells[static_cast<std::size_t>(r)].size(); ++c) {
      TVContainer* cc = cells[static_cast<std::size_t>(r)][c];
      if (!cc) continue;
      TUCell* uc = table->GetCell(r, static_cast<int>(c));
      // A cell united with those below it covers rows r to e and gets their heights together: rows
      // of 30 and 40 give 70.
      int e = r;
      while (e + 1 < nr && IsUnited(ti.CellMatrix, table, static_cast<int>(c), e, cuSide_Bottom)) ++e;
      double h = 0;
      for (int k = r; k <= e; ++k) h += ti.RowHeights[static_cast<std::size_t>(k)];
      const double oldH = cc->Height;
      // Again the change in free room. For the changed cell, height 100 with content 60 becoming
      // 120 with content 120 gives 60 - 120 - (100 - 120) = -40, the whole old slack. In the other
      // cells the content is the same, so only the height counts.
      const double shift = cc == Area ? OldContent.Height - newCH - (OldSize.Height - h) : h - oldH;
      cc->Height = h;
      cc->Y = y;
      SetVCellAlign(uc->VCellAlign, cc, shift);
      // Absolutes are placed anew in every cell, after its height and position are set.
      ReplaceAbsolutes(cc, uc);
    }
    y += ti.RowHeights[static_cast<std::size_t>(r)];
  }
  tc->Height = total;
  // Only a table standing in a paragraph affects lines around it, and only if its outer size
  // changed.
  if (dynamic_cast<TUParagraph*>(table->Parent) && (tc->Width != oldTableW || tc->Height != oldTableH))
    RelayTableFrom(table);
}

// Lays the paragraph around a resized table again, as if something had been inserted at the
// fragment before it, or at the table itself if it is the first. As it runs inside a build, it
// counts as nested. If that paragraph is in a cell too, the size check repeats one level further
// out.
void TPlixBuilder::RelayTableFrom(TUTable* Table) {
  TUFragment* prev = TUEdit::GetPrevFragment(Table);
  TUModification m;
  if (!prev)
    m = CreateTUModification(pkModification_Insert, Table, 0, true, true, 0);
  else if (dynamic_cast<TUBlock*>(prev))
    m = CreateTUModification(pkModification_Insert, prev, 0, true, true, 0);
  else
    m = CreateTUModification(pkModification_Insert, prev, TUEdit::UObjectLastIndex(prev), false, true, 0);
  BuildVDocument(m);
}

// ---------------------------------------------------------------------------------------------------------------
// Host routines

double CalcMaxWidth(const TUDocument* Document) {
  // Takes the widest block standing directly in the document's paragraphs; cells inside tables are
  // not searched. A null document or one without blocks gives 0.
  double w = 0;
  if (!Document) return 0;
  for (TUAreaPart* part : Document->Parts)
    if (auto* p = dynamic_cast<TUParagraph*>(part))
      for (TUFragment* f : p->Fragments)
        if (auto* b = dynamic_cast<TUBlock*>(f)) w = std::max(w, b->Width.Value);
  return w;
}

// Adds the channels separately and wraps at 256 instead of stopping at 255: 200 and 100 give 44.
// The order of the two colours makes no difference.
TUColor LayOnColor(TUColor A, TUColor B) {
  return CreateTUColor(static_cast<std::uint8_t>((A.R + B.R) % 256), static_cast<std::uint8_t>((A.G + B.G) % 256),
                       static_cast<std::uint8_t>((A.B + B.B) % 256));
}

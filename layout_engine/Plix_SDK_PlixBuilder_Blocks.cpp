// The builder's embedded blocks: pictures, controls, attachments and tables, inline, floating or on lines of their
// own; float bands; table measuring and placing; the absolutely placed blocks of cells.
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "Platform_Paths.h"
#include "Platform_Text.h"
#include "Plix_SDK_BitmapRegistry.h"
#include "Plix_SDK_OleRegistry.h"
#include "Plix_SDK_PlixBuilder.h"
#include "Plix_SDK_PlixBuilder_Internal.h"

using namespace plix_builder_internal;

namespace {

// A table's width type comes from its table info, not from Block->Width. A cached container that
// already holds the info spares building it again; without one, TUEdit::BuildTableInfo works it
// out just for this question.
bool IsRelative(const TUBlock* Block, const TVContainer* Cached) {
  if (auto* t = dynamic_cast<const TUTable*>(Block)) {
    if (Cached && Cached->TableInfo) return Cached->TableInfo->Width.SizeType == cuSize_Rel;
    return TUEdit::BuildTableInfo(t).Width.SizeType == cuSize_Rel;
  }
  return Block->Width.SizeType == cuSize_Rel;
}

// The container comes back without a parent and without a size. The caller sets both, and owns the
// container until it is added somewhere.
TVContainer* NewBlockContainer(TUBlock* Block) {
  auto* c = new TVContainer;
  c->Kind = cvBlock_UBlock;
  c->UObject = Block;
  c->Transparent = true;
  return c;
}

// Negative values, NaN and infinities all become 0, so a bad size can't spread into the sums and
// maxima taken over the layout.
double NonNegative(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

// Places each absolute block's container by its anchor corner and adds it to the cell container.
void PlaceAbsolutes(const std::vector<TVContainer*>& List, TVContainer* Cell) {
  // Both the width and the height of the cell enter the formulas for the right and bottom anchors,
  // so they must be set before this runs. A cell whose height changes later needs its absolutes
  // placed again, as PlaceTableCells does.
  for (TVContainer* c : List) {
    if (!c) continue;
    // The offsets and the anchor corner live in the TUAbsolute that is the parent of the block
    // shown. A container whose block has another parent is passed over and not added.
    const auto* a = dynamic_cast<const TUAbsolute*>(c->UObject ? c->UObject->Parent : nullptr);
    if (!a) continue;
    const double left = a->AbsX + Cell->Inset[cuSide_Left];
    const double top = a->AbsY + Cell->Inset[cuSide_Top];
    // AbsX counts inwards from the inner right edge here. In a cell 200 wide with a right inset of
    // 2, a block 50 wide with AbsX 10 gets X = 200 - 50 - 10 - 2 = 138, so it ends at 188, 10
    // short of the inset at 198.
    const double right = Cell->Width - c->Width - a->AbsX - Cell->Inset[cuSide_Right];
    const double bottom = Cell->Height - c->Height - a->AbsY - Cell->Inset[cuSide_Bottom];
    switch (a->Anchor) {
      case cuAnchor_LeftTop: c->X = left, c->Y = top; break;
      case cuAnchor_RightTop: c->X = right, c->Y = top; break;
      case cuAnchor_LeftBottom: c->X = left, c->Y = bottom; break;
      case cuAnchor_RightBottom: c->X = right, c->Y = bottom; break;
    }
    Cell->Add(c);
  }
}

// Tells which alignments still move the content of a line that ends early, as a paragraph's last
// line does. Left needs no shift, and plain justification must not stretch such a line.
bool AlignsLastLine(TUHAlignType a) {
  return a == cuHAlign_Right || a == cuHAlign_Center || a == cuHAlign_Justify_All;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Floats

double GetEdge(double Y, const TEdgeStateArray* Edges, int& Index) {
  // The search runs from the newest band back, so of several bands covering Y the last one added
  // decides. The range is half open: a band from 100 to 150 covers 100 but no longer 150, so a
  // line starting exactly at a float's bottom has the full width. Index stays -1 when nothing
  // matches, which tells "no band" apart from a band whose edge is 0.
  Index = -1;
  if (!Edges) return 0;
  for (int i = Edges->Count() - 1; i >= 0; --i) {
    const TEdgeState* e = (*Edges)[i];
    if (e->Enabled && e->Top <= Y && Y < e->Bottom) {
      Index = i;
      return e->Right;
    }
  }
  return 0;
}

double GetEdge(double Y, const TEdgeStateArray* Edges) {
  int i;
  return GetEdge(Y, Edges, i);
}

// Finds the Y from which neither side is narrowed by the bands in force at Y. Where no band covers
// Y, it comes back unchanged and without Spacing, so callers can use this unconditionally.
double GetClear(double Y, TEdgeStateArray* LeftEdges, TEdgeStateArray* RightEdges, double Spacing) {
  int li = -1, ri = -1;
  GetEdge(Y, LeftEdges, li);
  GetEdge(Y, RightEdges, ri);
  if (li < 0 && ri < 0) return Y;
  double y = Y;
  // Bands before the one found may reach lower, so their bottoms count as well. With left bands 0
  // to 200 and 0 to 80 and Y = 50, the second is found, but the result is 200 + Spacing.
  for (int i = 0; i <= li; ++i) y = std::max(y, (*LeftEdges)[i]->Bottom);
  for (int i = 0; i <= ri; ++i) y = std::max(y, (*RightEdges)[i]->Bottom);
  return y + Spacing;
}

// Switches the bands of this paragraph's floats on or off without removing them; GetEdge passes
// over those that are off. Either array may be null.
void SetEnabled(TUParagraph* Paragraph, TEdgeStateArray* LeftEdges, TEdgeStateArray* RightEdges, bool Value) {
  if (!Paragraph) return;
  for (TUFragment* f : Paragraph->Fragments) {
    auto* b = dynamic_cast<TUBlock*>(f);
    // A float's cache holds its anchor at 0 and its container at 1. A float with fewer than two
    // entries has no container whose band could be looked up.
    if (!b || b->Float == cuFloat_None || !b->VBlocks || b->VBlocks->size() < 2) continue;
    const TVBlock* c = (*b->VBlocks)[1];
    for (TEdgeStateArray* e : {LeftEdges, RightEdges}) {
      if (!e) continue;
      for (int i = 0; i < e->Count(); ++i)
        if ((*e)[i]->Container == c) (*e)[i]->Enabled = Value;
    }
  }
}

// Returns the index the band had before it was removed, or -1 if there was none. The bands after
// it move down by one, so indices taken earlier are no longer valid.
int DeleteEdgeState(TEdgeStateArray* Edges, const TVContainer* Container) {
  if (!Edges) return -1;
  for (int i = 0; i < Edges->Count(); ++i)
    if ((*Edges)[i]->Container == Container) {
      Edges->Delete(i);
      return i;
    }
  return -1;
}

// Right floats placed while an area is being measured get their X from a width that is not final.
// Once Area->Width is set, this works X out again from the band, whose Left is a distance from the
// right edge and so does not depend on the width.
void PlaceRightFloats(TVContainer* Area) {
  const plix::TLayoutTreeEdit edit;
  for (TVContainer* c : Area->MeasureFloats) {
    const auto* b = dynamic_cast<const TUBlock*>(c->UObject);
    double edge = 0;
    if (Area->RightFloats)
      for (int i = 0; i < Area->RightFloats->Count(); ++i)
        if ((*Area->RightFloats)[i]->Container == c) edge = (*Area->RightFloats)[i]->Left;
    // With a width of 300, a band starting 40 from the right, a container 60 wide, a margin of 5
    // and an inset of 2, X is 300 - 40 - 60 - 5 - 2 = 193.
    c->X = Area->Width - edge - c->Width - (b ? b->Margin[cuSide_Right] : 0.0) - Area->Inset[cuSide_Right];
  }
  // Emptying the list makes a second call do nothing.
  Area->MeasureFloats.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Blocks in a paragraph

void TPlixBuilder::ProcessBlock(TParaState& S, TUBlock* Block, TUModification& Mod) {
  // The work goes in three steps: find or drop the cached blocks, put a float's anchor into the
  // current line, then place the container. A relative block goes on a stretch of its own, a float
  // goes to PlaceFloat, and the others join the line like a word.
  const bool floating = Block->Float != cuFloat_None;
  std::unique_ptr<TVBlockList>& cache = Block->VBlocks;
  // The cache has a fixed shape: anchor then container for a float, the container alone otherwise.
  // Since the container is last in both, back() finds it, and a different size means the block has
  // changed between floating and inline.
  const std::size_t want = floating ? 2 : 1;
  // A global build never looks into old caches: their blocks went with the old layout.
  TVContainer* cached =
      !S.Global && cache && cache->size() == want ? dynamic_cast<TVContainer*>(cache->back()) : nullptr;
  const bool rel = IsRelative(Block, cached);
  // A relative block in the text is built again when the modification asks for it, because its
  // size follows the available width. A floating relative block keeps its cached container even
  // then.
  const bool rebuilt = S.Global || !cached || (rel && !floating && (Mod.Options & ModificationOption(pkRebuildRelBlocks)));
  TVSpace* anchor = nullptr;
  TVContainer* cont = nullptr;
  if (!rebuilt) {
    anchor = floating ? dynamic_cast<TVSpace*>((*cache)[0]) : nullptr;
    cont = cached;
    if (floating && !anchor) {
      // A cache of another shape is built again.
      cont = nullptr;
    }
  }
  if (!cont) {
    // The old cache is dropped before the new list replaces it, since the list is the block's way
    // to reach its old containers.
    DropCache(Block, S.Global);
    cache = std::make_unique<TVBlockList>();
    if (floating) {
      anchor = BuildAnchor(Block);
      Detach(anchor);
      cache->push_back(anchor);
    }
  } else {
    // Reused blocks must leave their old parent first, because they are added to a line or area
    // again below.
    if (anchor) TakeOutOfParent(anchor);
    TakeOutOfParent(cont);
  }
  const bool build = !cont;
  const TUParagraph* P = S.P;

  if (anchor) {
    // The anchor takes part in the line like a small word. If the line refuses it, that line is
    // distributed and finished, and the anchor goes to the new one.
    if (!S.Line) NewLine(S);
    bool tw = false;
    const TTextInfo ai = CreateTextInfo(anchor->Height, 0);
    if (!AddToLine(S.Line, anchor, ai, S.LineInfos, tw, S.Flag)) {
      DistributeVBlocksH(P->HAlign, S.Line);
      FinishLine(S);
      NewLine(S);
      AddToLine(S.Line, anchor, ai, S.LineInfos, tw, S.Flag);
    }
  }

  auto newTable = [&](double avail) {
    auto* table = static_cast<TUTable*>(Block);
    TVContainer* t = NewTableContainer(table, S.Area->BgColor);
    const TUSize w = t->TableInfo->Width;
    // Absolute widths are taken as given and relative ones use the available width. An auto table
    // starts at 0, as BuildVTable sets the final width from its columns. An available width of -1
    // means "not known yet" and gives a relative table 0 here.
    t->Width = w.SizeType == cuSize_Abs ? NonNegative(w.Value) : w.SizeType == cuSize_Rel ? NonNegative(avail) : 0;
    t->TableInfo->AvailWidth = avail;
    return t;
  };
  auto buildInto = [&](double avail) {
    // A table is built into a container that exists beforehand, so it can enter the cache first.
    // For other blocks BuildVContainer assigns a new container to cont, so caching has to wait
    // until it returns.
    if (dynamic_cast<TUTable*>(Block)) {
      cont = newTable(avail);
      Detach(cont);
      cache->push_back(cont);
      BuildVContainer(cont, Block, avail);
      return;
    }
    BuildVContainer(cont, Block, avail);
    Detach(cont);
    cache->push_back(cont);
  };

  if (rel) {
    // With S.Flag off the area's width is still being measured, so a relative block has nothing to
    // be relative to. It is put aside in LeavedBlocks, and BuildLeavedBlocks builds and places it
    // once the width is set. A table gets its container already now, the others do so later.
    if (!S.Flag) {
      if (build) {
        TVContainer* t = dynamic_cast<TUTable*>(Block) ? newTable(-1.0) : nullptr;
        if (t) Detach(t);
        if (!S.Area->LeavedBlocks) S.Area->LeavedBlocks = std::make_unique<TLeavedBlocks>();
        S.Area->LeavedBlocks->Add(CreateTLeavedBlock(Block, t));
      }
      return;
    }
    // The block interrupts the paragraph, so the open line ends here as a last line would. Only
    // alignments that move a last line are applied to it.
    if (S.Line) {
      if (AlignsLastLine(P->HAlign)) DistributeVBlocksH(P->HAlign, S.Line);
      FinishLine(S);
    }
    // Going below the bands gives the block the full width instead of the strip beside a float.
    S.Y = GetClear(S.Y, S.Area->LeftFloats.get(), S.Area->RightFloats.get(), P->LinesSpacing);
    double avail;
    if (floating) {
      avail = S.Area->Width - S.Area->Inset[cuSide_Left] - S.Area->Inset[cuSide_Right] - Block->Margin[cuSide_Left] -
              Block->Margin[cuSide_Right];
    } else {
      // The line is opened before the width is read, because NewLine gives it the width that is
      // available at S.Y.
      NewLine(S);
      avail = S.Line->Width;
    }
    avail = NonNegative(avail);
    if (build) buildInto(avail);
    if (anchor) anchor->FloatContainer = cont;
    if (floating) {
      // This float has no band: text does not flow beside it, and S.Y moves past it instead.
      cont->FloatEdges = nullptr;
      cont->X = S.Area->Inset[cuSide_Left] + Block->Margin[cuSide_Left];
      cont->Y = S.Y;
      AddAndSet(cont, S.Area, *S.Mode);
      // The width from before this block is kept, as the next statement may widen S.Size and the
      // old value could not be recovered from the result.
      cont->WidthBefore = S.Size->Width;
      S.Size->Width = std::max(S.Size->Width, S.Area->Inset[cuSide_Right] + cont->X + cont->Width +
                                                  Block->Margin[cuSide_Right] + P->Margin[cuSide_Right]);
      S.Y += cont->Height + P->LinesSpacing;
    } else {
      cont->X = 0;
      cont->Y = 0;
      AddAndSet(cont, S.Line, -1);
      // The container is put into the line directly and not by AddToLine, so its line info has to
      // be added by hand to keep the infos in step with the line's contents.
      S.LineInfos.Add(CreateTextInfo(cont->Height, TUVAlignTypeToOffsetType(Block->VAlign)));
      S.Line->Width = cont->Width;
      FinishLine(S);
    }
    return;
  }

  // Blocks with an absolute or auto width do not need the available width, so -1 is passed for
  // "unknown".
  if (build) buildInto(-1.0);
  if (floating) {
    anchor->FloatContainer = cont;
    PlaceFloat(S, Block, anchor, cont);
    return;
  }
  // Inline: like a one-block word.
  const TTextInfo bi = CreateTextInfo(cont->Height, TUVAlignTypeToOffsetType(Block->VAlign));
  if (!S.Line) NewLine(S);
  bool tw = false;
  if (!AddToLine(S.Line, cont, bi, S.LineInfos, tw, S.Flag)) {
    DistributeVBlocksH(P->HAlign, S.Line);
    FinishLine(S);
    NewLine(S);
    AddToLine(S.Line, cont, bi, S.LineInfos, tw, S.Flag);
  }
  // When AddToLine reports tw, the line is taken below the float bands, the edges are read again
  // for the new Y, and the line is placed anew with the width found there.
  if (S.Flag && tw) {
    S.Y = GetClear(S.Y, S.Area->LeftFloats.get(), S.Area->RightFloats.get(), P->LinesSpacing);
    ReadEdges(S);
    PlaceLineAgain(S);
    // A block that fills or exceeds even that line widens it to its own width and has it to
    // itself.
    if (cont->Width >= S.Line->Width) {
      S.Line->Width = cont->Width;
      FinishLine(S);
    }
  }
}

// Places a float whose size is known and records its band, then cuts the current line again if the
// band narrows it. Needs the anchor to be in a line already and the container to be built.
void TPlixBuilder::PlaceFloat(TParaState& S, TUBlock* Block, TVSpace* Anchor, TVContainer* Cont) {
  TVContainer* area = S.Area;
  const TUParagraph* P = S.P;
  // The band covers the margins as well, so w and h describe the outer box, while Cont keeps its
  // own size.
  const double w = Cont->Width + Block->Margin[cuSide_Left] + Block->Margin[cuSide_Right];
  const double h = Cont->Height + Block->Margin[cuSide_Top] + Block->Margin[cuSide_Bottom];
  // The line the anchor is on now gets the float before anything is placed: the container goes into the area in
  // front of that line, and the paragraph's slots start there even when re-cutting the line below moves the anchor
  // on.
  if (TVContainer* line = Anchor->Parent; line && line->Kind == cvBlock_Line && !line->FirstFloat)
    line->FirstFloat = Cont;
  ReadEdges(S);
  bool moved = false;
  // The float does not fit beside what already narrows the line. The line is finished and the
  // float starts below the bands. With S.Flag off the widths are not final, so no such test is
  // made.
  if (S.Flag && S.Line && S.Line->Width < w) {
    DistributeVBlocksH(P->HAlign, S.Line);
    FinishLine(S);
    S.Y = GetClear(S.Y, area->LeftFloats.get(), area->RightFloats.get(), P->LinesSpacing);
    ReadEdges(S);
    moved = true;
  }
  const double inner = area->Width - area->Inset[cuSide_Left] - area->Inset[cuSide_Right];
  if (S.Flag && w > inner) {
    // Wider than the area: set apart like a relative block, no band.
    Cont->FloatEdges = nullptr;
    Cont->X = area->Inset[cuSide_Left] + Block->Margin[cuSide_Left];
    Cont->Y = S.Y + Block->Margin[cuSide_Top];
    AddAndSet(Cont, area, *S.Mode);
    Cont->WidthBefore = S.Size->Width;
    S.Size->Width = std::max(S.Size->Width, area->Inset[cuSide_Right] + Cont->X + Cont->Width +
                                                Block->Margin[cuSide_Right] + P->Margin[cuSide_Right]);
    // No band keeps the text away here, so S.Y itself moves past the whole outer height.
    S.Y += h + P->LinesSpacing;
  } else {
    Cont->Y = S.Y + Block->Margin[cuSide_Top];
    if (Block->Float == cuFloat_Left) {
      // S.LE is the width already taken on the left. A float with an outer width of 120 at S.LE =
      // 0 records the band 0 to 120; GetEdge then returns 120, and a second left float starts
      // beside the first.
      Cont->X = S.LE + area->Inset[cuSide_Left] + Block->Margin[cuSide_Left];
      Cont->FloatEdges = area->LeftFloats.get();
      area->LeftFloats->Add(std::make_unique<TEdgeState>(S.LE, S.LE + w, S.Y, S.Y + h, Block, Cont, true));
    } else {
      Cont->FloatEdges = area->RightFloats.get();
      // Right bands are measured from the right edge inwards, so they stay valid when the area's
      // width changes. The container's X does not, which is why it is noted in MeasureFloats
      // during measuring and set again by PlaceRightFloats.
      area->RightFloats->Add(std::make_unique<TEdgeState>(S.RE, S.RE + w, S.Y, S.Y + h, Block, Cont, true));
      Cont->X = area->Width - S.RE - Cont->Width - Block->Margin[cuSide_Right] - area->Inset[cuSide_Right];
      if (!S.Flag) area->MeasureFloats.push_back(Cont);
    }
    AddAndSet(Cont, area, *S.Mode);
    // The new band now counts, so the edges are read again before the line is fitted to them.
    ReadEdges(S);
    // A line that was open before the float arrived may now be too wide. If the float moved below
    // instead, that line has already been finished and needs no cutting.
    if (S.Flag && !moved && S.Line) {
      PlaceLineAgain(S);
      // RebuildLine changes the infos it is given: afterwards they describe the blocks cut off.
      // The copy keeps those of the blocks that stay.
      TTextInfoArray before = S.LineInfos;
      std::optional<TVBlockList> cut = RebuildLine(S.Line, P->HAlign, S.LineInfos);
      if (cut) {
        TTextInfoArray movedInfos = S.LineInfos;
        // The copy is shortened to the blocks left in the line and put back before FinishLine,
        // which must see infos matching the contents. The blocks cut off are then laid out again
        // with their own infos.
        before.SetCount(static_cast<int>(S.Line->Contents.size()));
        S.LineInfos = before;
        FinishLine(S);
        LayBlocks(S, *cut, 0, &movedInfos, TTextInfo{});
      }
    }
  }
  // Cutting the line may have moved the anchor to another one, so the line it is on now is marked
  // too, unless it already has a first float.
  if (TVContainer* line = Anchor->Parent; line && line->Kind == cvBlock_Line && !line->FirstFloat)
    line->FirstFloat = Cont;
}

// ---------------------------------------------------------------------------------------------------------------
// Block containers

void TPlixBuilder::BuildVContainer(TVContainer*& Container, TUBlock* Block, double AvailWidth) {
  // A table keeps the container passed in, whose width and AvailWidth the caller has set, and gets
  // one here only when none is given. For other blocks the pointer is overwritten with a new
  // container, so callers pass null for them and use what comes back.
  if (auto* t = dynamic_cast<TUTable*>(Block)) {
    if (!Container) {
      Container = NewTableContainer(t, VDocument->BgColor);
      const TUSize w = Container->TableInfo->Width;
      Container->Width =
          w.SizeType == cuSize_Abs ? NonNegative(w.Value) : w.SizeType == cuSize_Rel ? NonNegative(AvailWidth) : 0;
      Container->TableInfo->AvailWidth = AvailWidth;
    }
    BuildVTable(t, *Container->TableInfo, Container);
    return;
  }
  if (auto* img = dynamic_cast<TUImage*>(Block))
    Container = BuildVImage(img, AvailWidth);
  else if (auto* att = dynamic_cast<TUAttach*>(Block))
    Container = BuildAttach(att);
  else if (dynamic_cast<TUACIS*>(Block) || dynamic_cast<TUVideo*>(Block) || dynamic_cast<TUVRML*>(Block) ||
           dynamic_cast<TUEquation*>(Block) || dynamic_cast<TUControl*>(Block))
    Container = BuildVOle(Block, AvailWidth);
  else
    Container = NewBlockContainer(Block);
}

// Derives the missing dimension from the natural proportions. A negative AvailWidth means the
// width is not known, and a relative image then counts as auto.
TVContainer* TPlixBuilder::BuildVImage(TUImage* Image, double AvailWidth) {
  const double w = BitmapRegistry ? std::max(BitmapRegistry->WidthOf(Image), 0) : 0;
  const double h = BitmapRegistry ? std::max(BitmapRegistry->HeightOf(Image), 0) : 0;
  const bool natural =
      Image->Width.SizeType == cuSize_Auto || (Image->Width.SizeType == cuSize_Rel && AvailWidth < 0);
  const bool absH = Image->Height.SizeType == cuSize_Abs;
  double W, H;
  if (natural) {
    if (absH) {
      // Only the height is given, so the width follows: a picture of 400 by 200 with height 100
      // becomes 100 * 400 / 200 = 200 wide.
      H = Image->Height.Value;
      W = h > 0 ? w * H / h : w;  // no natural height: the natural width stands
    } else {
      W = w;
      H = h;
    }
  } else {
    W = Image->Width.SizeType == cuSize_Rel ? AvailWidth : Image->Width.Value;
    // Here the width leads: the same 400 by 200 picture at width 100 gets the height 100 / 400 *
    // 200 = 50. Without a natural width there is no ratio, and the natural height is kept.
    H = absH ? Image->Height.Value : (w > 0 ? W / w * h : h);
  }
  TVContainer* c = NewBlockContainer(Image);
  auto* pic = new TVImage;
  pic->Kind = cvBlock_UImage;
  pic->UObject = Image;
  pic->Width = NonNegative(W);
  pic->Height = NonNegative(H);
  c->Add(pic);
  c->Width = pic->Width;
  c->Height = pic->Height;
  return c;
}

// Sizes the control behind the block, or reuses its present size when nothing that determines it
// has changed. A margin of CaptureWidth stays free on all four sides; without a control only that
// margin remains.
TVContainer* TPlixBuilder::BuildVOle(TUBlock* Block, double AvailWidth) {
  const double cw = VDocument->CaptureWidth;
  std::unique_ptr<TVContainer> c(NewBlockContainer(Block));  // the host's hooks may raise
  auto* ole = new TVOle;
  ole->Kind = cvBlock_OLE;
  ole->UObject = Block;
  ole->X = ole->Y = cw;
  c->Add(ole);
  QWidget* ctl = OleRegistry ? OleRegistry->WinControlOf(Block) : nullptr;
  double W = 0, H = 0;
  if (ctl) {
    const double scale = VDocument->Scale_PPL > 0 ? VDocument->Scale_PPL : 1.0;
    const TControlInfo ci = OleRegistry->GetControlInfo(Block);
    // The registry remembers the scale and the requested sizes of the last sizing. A relative
    // width is always worked out again, since the available width can change without the request
    // changing.
    const bool again = Block->Width.SizeType == cuSize_Rel || ci.Scale != VDocument->Scale_PPL ||
                       !(ci.Width == Block->Width) || !(ci.Height == Block->Height);
    if (!again) {
      // The control's size is in pixels, the layout's in logical units. Dividing by the scale and
      // rounding brings it back: 300 pixels at scale 1.5 are 200.
      W = std::floor(ctl->width() / scale + 0.5);
      H = std::floor(ctl->height() / scale + 0.5);
      if (OnGetLogicalSize) OnGetLogicalSize(this, Block, ctl, W, H);
    } else {
      // The control is hidden while its size is worked out and changed, and gets its earlier
      // visibility back afterwards.
      const bool visible = !ctl->isHidden();
      ctl->hide();
      const double aw = OleRegistry->GetAutoWidth(Block);
      const double ah = OleRegistry->GetAutoHeight(Block);
      const bool natural =
          Block->Width.SizeType == cuSize_Auto || (Block->Width.SizeType == cuSize_Rel && AvailWidth < 0);
      const bool absH = Block->Height.SizeType == cuSize_Abs;
      // The host may change W and H here. The last argument is true where the height was derived
      // and not requested.
      auto calc = [&](bool heightDerived) {
        if (OnCalculateNewBlockSize) OnCalculateNewBlockSize(this, Block, ctl, W, H, heightDerived);
      };
      if (natural) {
        if (!absH) {
          W = aw;
          H = ah;
          calc(true);
        } else {
          H = Block->Height.Value;
          // With an auto size of 200 by 100 and a requested height of 50, the width becomes 50 /
          // 100 * 200 = 100.
          W = ah > 0 ? H / ah * aw : aw;
          calc(false);
        }
      } else {
        // The margins come off the available width first, because they are added to the container
        // again at the end: 300 with a margin of 3 gives a control of 294 and a container of 300.
        W = Block->Width.SizeType == cuSize_Rel ? AvailWidth - 2 * cw : Block->Width.Value;
        if (!absH) {
          H = aw > 0 ? W / aw * ah : ah;
          calc(true);
        } else {
          H = Block->Height.Value;
        }
      }
      // The difference above may be negative and the host may have set anything, so both values
      // are limited before the control is resized.
      W = NonNegative(W);
      H = NonNegative(H);
      if (OnProcessResize)
        OnProcessResize(this, Block, ctl, VDocument->Scale_PPL, W, H);
      else
        ctl->resize(static_cast<int>(std::floor(W * scale + 0.5)), static_cast<int>(std::floor(H * scale + 0.5)));
      ctl->setVisible(visible);
      // Storing the request and the scale lets the next call take the short way above, until one
      // of them changes.
      OleRegistry->SetControlInfo(Block, CreateTControlInfo(Block->Width, Block->Height, VDocument->Scale_PPL));
    }
  }
  ole->Width = NonNegative(W);
  ole->Height = NonNegative(H);
  c->Width = ole->Width + 2 * cw;
  c->Height = ole->Height + 2 * cw;
  return c.release();
}

TVContainer* TPlixBuilder::BuildAttach(TUAttach* Attach) {
  TVContainer* c = NewBlockContainer(Attach);
  TVText* caption = nullptr;
  if (DrawAttachName) {
    // The font has to be set before FontHeight is read and the caption is measured, as both refer
    // to the document's current font.
    VDocument->SetFont(AttachFontSize, AttachFontName, false, false);
    c->Height = VDocument->FontHeight + 36.0;
    caption = new TVText;
    caption->Kind = cvBlock_UFile;
    caption->UObject = Attach->File.get();
    caption->StartIndex = 0;
    // EndIndex is inclusive: "a.txt" has 5 characters and ends at 4. An absent file gives -1, an
    // empty range.
    caption->EndIndex =
        Attach->File ? static_cast<int>(platform::ExtractFileName(Attach->File->Name).size()) - 1 : -1;
    caption->CalcMetrics(VDocument);
    caption->Y = 36.0;
    // A caption narrower than the icon is centred under it: 20 wide gives X = 6. For a wider one X
    // is 0 and the container grows, so the icon is centred instead: with a caption of 80 it stands
    // at 24.
    caption->X = std::max((32.0 - caption->Width) / 2, 0.0);
    c->Width = std::max(caption->Width, 32.0);
  } else {
    c->Width = c->Height = 32.0;
  }
  auto* icon = new TVImage;
  icon->Kind = cvBlock_UAttach;
  icon->UObject = Attach;
  icon->Width = icon->Height = 32.0;
  icon->X = std::max((c->Width - 32.0) / 2, 0.0);
  icon->Y = 0;
  std::string ext;
  if (Attach->File) {
    ext = platform::ExtractFileExt(Attach->File->Name);
    // The key is the extension in upper case without its dot, at most 9 characters, so ".jpeg"
    // looks for "JPEG".
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    ext = platform::UpperCase(ext).substr(0, 9);
  }
  if (AttachIcons) {
    const QImage* other = nullptr;
    for (const auto& [key, pic] : *AttachIcons) {
      if (!ext.empty() && key == ext) icon->Bitmap = pic;
      // The entry whose key is three spaces is the general icon. It is used only after the loop,
      // so its position in the collection does not matter.
      if (key == "   ") other = pic;
    }
    if (!icon->Bitmap) icon->Bitmap = other;
  }
  c->Add(icon);
  if (caption) c->Add(caption);
  return c;
}

TVSpace* TPlixBuilder::BuildAnchor(TUBlock* Block) {
  auto* a = new TVSpace;
  a->Kind = cvBlock_Anchor;
  a->UObject = Block;
  const QImage* pic = VDocument->AnchorPicture;
  // Without a usable anchor picture the anchor still takes 16 by 16, so it always has a size in
  // the line.
  a->Width = a->NaturalWidth = pic && !pic->isNull() ? pic->width() : 16.0;
  a->Height = pic && !pic->isNull() ? pic->height() : 16.0;
  return a;
}

// ---------------------------------------------------------------------------------------------------------------
// Tables

std::unique_ptr<TVTableInfo> BuildVTableInfo(const TUTable* Table) {
  auto info = std::make_unique<TVTableInfo>();
  TUTableInfo t = TUEdit::BuildTableInfo(Table);
  info->ColSizes = std::move(t.ColSizes);
  info->Width = t.Width;
  info->CellMatrix = std::move(t.CellMatrix);
  info->RelColCount = t.RelColCount;
  // Both arrays are sized here and hold zeros until BuildVTable fills them.
  info->RowHeights.assign(static_cast<std::size_t>(Table->Rows.Count()), 0.0);
  info->ColWidths.assign(info->ColSizes.size(), 0.0);
  return info;
}

// The width is left open. Whoever calls this sets it, together with AvailWidth, before BuildVTable
// runs, because relative columns share out that width.
TVContainer* TPlixBuilder::NewTableContainer(TUTable* Table, TUColor BgColor) {
  auto* c = new TVContainer;
  c->Kind = cvBlock_UTable;
  c->UObject = Table;
  c->BgColor = BgColor;
  c->Transparent = true;
  c->TableInfo = BuildVTableInfo(Table);
  return c;
}

namespace {

// The cell at a position, nil where the row has none.
TUCell* CellAt(const TUTable* Table, int Row, int Col) {
  if (Row < 0 || Row >= Table->Rows.Count()) return nullptr;
  const TURow* r = Table->Rows[Row];
  return Col >= 0 && Col < r->Cells.Count() ? r->Cells[Col] : nullptr;
}

// A filled entry in the matrix names the cell that covers this position, so a position is its own
// when its entry is empty. Positions beyond the matrix count as their own if a cell exists there.
bool OwnPosition(const TVTableInfo& TI, const TUTable* Table, int Row, int Col) {
  if (!CellAt(Table, Row, Col)) return false;
  if (Row >= static_cast<int>(TI.CellMatrix.size())) return true;
  const TUCellArray& r = TI.CellMatrix[static_cast<std::size_t>(Row)];
  return Col >= static_cast<int>(r.size()) || r[static_cast<std::size_t>(Col)] == nullptr;
}

// Keeps a span inside the table: in 4 columns a cell at column 2 with a span of 5 covers 2. A span
// of 0 or less counts as 1.
int ColSpanOf(const TUCell* c, int Col, int Cols) { return std::clamp(c->ColSpan, 1, std::max(Cols - Col, 1)); }

}  // namespace

TVContainer* TPlixBuilder::NewCellContainer(TUTable* Table, TUCell* Cell, int Row, int Col, TUColor TableBg) {
  auto* c = new TVContainer;
  c->Kind = cvBlock_UCell;
  c->UObject = Cell;
  c->BgColor = Cell->Transparent ? TableBg : Cell->BgColor;
  // Neighbouring cells share one border, which belongs to the cell on the left or above. So only
  // the first column has a left inset and only the first row a top inset.
  c->Inset[cuSide_Left] = Col == 0 ? Cell->BorderWidth[cuSide_Left] : 0.0;
  c->Inset[cuSide_Top] = Row == 0 ? Cell->BorderWidth[cuSide_Top] : 0.0;
  c->Inset[cuSide_Right] = Cell->BorderWidth[cuSide_Right];
  c->Inset[cuSide_Bottom] = Cell->BorderWidth[cuSide_Bottom];
  c->ReadOnly = !Table->ConRef.empty();
  return c;
}

// Finds the width an auto column needs. The first pass lays every cell out without a width limit
// and takes the widest; the second gives all of them that width and finishes what depended on it.
// The containers in List have no parent yet and belong to the caller.
double TPlixBuilder::ProcessTableColumn(TUTable* Table, TVTableInfo& TableInfo, int Col,
                                        std::vector<TVContainer*>& List, TUColor BgColor, bool Measure) {
  (void)Measure;
  double width = 0;
  const TUModification global = CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0);
  const int first = static_cast<int>(List.size());
  for (int r = 0; r < Table->Rows.Count(); ++r) {
    TUCell* cell = CellAt(Table, r, Col);
    if (!cell || !OwnPosition(TableInfo, Table, r, Col) || cell->ColSpan > 1) {
      // An empty entry keeps the list in step with the rows, since BuildVTable looks cells up by
      // row number. Cells spanning several columns are left out, so they do not widen this column.
      List.push_back(nullptr);
      continue;
    }
    TVContainer* cc = NewCellContainer(Table, cell, r, Col, BgColor);
    List.push_back(cc);
    const TVSize s = ProcessAreaParts(cell->Parts, cc, global, false);
    cc->ContentWidth = s.Width;
    cc->Height = s.Height;
    width = std::max(width, s.Width);
  }
  for (std::size_t i = static_cast<std::size_t>(first); i < List.size(); ++i) {
    TVContainer* cc = List[i];
    if (!cc) continue;
    auto* cell = static_cast<TUCell*>(cc->UObject);
    // The order matters: right floats and leaved blocks need the width, leaved blocks then
    // increase the height, and absolutes anchored at the bottom need that height.
    cc->Width = width;
    PlaceRightFloats(cc);
    BuildLeavedBlocks(cc);
    cc->ContentHeight = cc->Height;
    AddAbsolutes(ProcessAbsolutes(cell->Absolutes, cc), cc, cell);
    for (TVBlock* b : cc->Contents) {
      if (!b || b->Kind != cvBlock_Line) continue;
      auto* line = static_cast<TVContainer*>(b);
      const auto* p = dynamic_cast<const TUParagraph*>(line->UObject);
      // Lines were made without a limit and now get their real width: the cell's, less the right
      // float band at that height, the paragraph's right margin, the line's own X and the right
      // inset.
      line->Width = cc->Width - GetEdge(line->Y, cc->RightFloats.get()) - (p ? p->Margin[cuSide_Right] : 0.0) -
                    line->X - cc->Inset[cuSide_Right];
      // A measured paragraph is one line, its last: plain justification leaves it as it is.
      const TUHAlignType a = p ? p->HAlign : cuHAlign_Left;
      DistributeVBlocksH(a == cuHAlign_Justify ? cuHAlign_Left : a, line);
    }
  }
  return width;
}

// Widths come first: absolute columns, then auto columns by measuring, then relative ones from
// what is left. Then the cells are built or taken over from the measuring, and finally row heights
// and positions are set.
void TPlixBuilder::BuildVTable(TUTable* Table, TVTableInfo& TI, TVContainer* Container) {
  const plix::TLayoutTreeEdit edit;
  Container->UObject = Table;
  Container->Transparent = true;
  Container->ReadOnly = false;
  const int nc = static_cast<int>(TI.ColSizes.size());
  const int nr = Table->Rows.Count();
  TI.ColWidths.assign(static_cast<std::size_t>(nc), 0.0);
  TI.RowHeights.assign(static_cast<std::size_t>(nr), 0.0);
  std::vector<std::vector<TVContainer*>> measured(static_cast<std::size_t>(nc));
  // Containers not yet in the table are owned here until they are added.
  struct TPending {
    std::vector<std::vector<TVContainer*>>& m;
    ~TPending() {
      // Measured containers without a parent are deleted on leaving, also when an exception ends
      // the build early. Those added to the table have a parent and are left alone.
      for (auto& col : m)
        for (TVContainer* c : col)
          if (c && !c->Parent) delete c;
    }
  } pending{measured};
  double sum = 0;
  for (int c = 0; c < nc; ++c)
    if (TI.ColSizes[static_cast<std::size_t>(c)].SizeType == cuSize_Abs) {
      TI.ColWidths[static_cast<std::size_t>(c)] = NonNegative(TI.ColSizes[static_cast<std::size_t>(c)].Value);
      sum += TI.ColWidths[static_cast<std::size_t>(c)];
    }
  for (int c = 0; c < nc; ++c)
    if (TI.ColSizes[static_cast<std::size_t>(c)].SizeType == cuSize_Auto) {
      TI.ColWidths[static_cast<std::size_t>(c)] =
          ProcessTableColumn(Table, TI, c, measured[static_cast<std::size_t>(c)], Container->BgColor, true);
      sum += TI.ColWidths[static_cast<std::size_t>(c)];
    }
  int relCount = 0;
  for (const TUSize& s : TI.ColSizes)
    if (s.SizeType == cuSize_Rel) ++relCount;
  TI.RelColCount = relCount;
  // A table 500 wide whose other columns take 300 gives two relative columns 100 each. MinSize is
  // the lower limit, even when nothing is left over.
  TI.RelColWidth = relCount > 0 ? std::max(MinSize, (Container->Width - sum) / relCount) : 0.0;
  for (int c = 0; c < nc; ++c)
    if (TI.ColSizes[static_cast<std::size_t>(c)].SizeType == cuSize_Rel)
      TI.ColWidths[static_cast<std::size_t>(c)] = TI.RelColWidth;
  // The columns have the last word on the width: a table can end up wider than requested through
  // MinSize, or with a different width when it has no relative columns.
  Container->Width = sum + relCount * TI.RelColWidth;

  const TUModification global = CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0);
  for (int r = 0; r < nr; ++r)
    for (int c = 0; c < nc; ++c) {
      if (!OwnPosition(TI, Table, r, c)) continue;
      TUCell* cell = CellAt(Table, r, c);
      TVContainer* cc = nullptr;
      // Only unspanned cells of auto columns were laid out during measuring and can be reused. The
      // rest are built now that all the column widths are known.
      if (TI.ColSizes[static_cast<std::size_t>(c)].SizeType == cuSize_Auto && cell->ColSpan <= 1) {
        auto& col = measured[static_cast<std::size_t>(c)];
        if (static_cast<std::size_t>(r) < col.size()) cc = col[static_cast<std::size_t>(r)];
      }
      if (!cc) {
        cc = NewCellContainer(Table, cell, r, c, Container->BgColor);
        // Adding the container before filling it makes the table its owner from the start, so it
        // needs no entry among the pending ones.
        Container->Add(cc);
        double w = 0;
        for (int k = c; k < c + ColSpanOf(cell, c, nc); ++k) w += TI.ColWidths[static_cast<std::size_t>(k)];
        cc->Width = w;
        const TVSize s = ProcessAreaParts(cell->Parts, cc, global, true);
        cc->ContentWidth = s.Width;
        cc->ContentHeight = cc->Height = s.Height;
        AddAbsolutes(ProcessAbsolutes(cell->Absolutes, cc), cc, cell);
      } else {
        Container->Add(cc);
      }
      // CreateVCellsArray reads the containers back from these caches, so each cell must have its
      // own before the grid is made.
      cell->VBlocks = std::make_unique<TVBlockList>(TVBlockList{cc});
    }
  TArrayOfArrayOfTVContainer cells = CreateVCellsArray(Table, TI);
  CalcRowsHeights(Table, cells, TI);
  PlaceTableCells(Table, cells, TI);
  for (int r = 0; r < nr; ++r)
    for (int c = 0; c < nc; ++c)
      if (TUCell* cell = CellAt(Table, r, c); cell && cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
        cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]->ReadOnly = !Table->ConRef.empty();
}

// The grid has one entry for each row and column. Positions covered by another cell, or whose cell
// has no container, stay null.
TArrayOfArrayOfTVContainer CreateVCellsArray(const TUTable* Table, const TVTableInfo& TI) {
  const int nr = Table->Rows.Count();
  const int nc = static_cast<int>(TI.ColSizes.size());
  TArrayOfArrayOfTVContainer a(static_cast<std::size_t>(nr), std::vector<TVContainer*>(static_cast<std::size_t>(nc)));
  for (int r = 0; r < nr; ++r)
    for (int c = 0; c < nc; ++c) {
      if (!OwnPosition(TI, Table, r, c)) continue;
      TUCell* cell = CellAt(Table, r, c);
      if (cell->VBlocks && !cell->VBlocks->empty())
        a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
            dynamic_cast<TVContainer*>((*cell->VBlocks)[0]);
    }
  return a;
}

// Two neighbouring positions are united when the same cell owns both. Note the order of the
// arguments, column before row. At the table's edge the neighbour has no owner, so the answer is
// false.
bool IsUnited(const TUCellMatrix& Matrix, const TUTable* Table, int Col, int Row, TUSideType Side) {
  int r = Row, c = Col;
  switch (Side) {
    case cuSide_Top: --r; break;
    case cuSide_Bottom: ++r; break;
    case cuSide_Left: --c; break;
    case cuSide_Right: ++c; break;
  }
  auto owner = [&](int rr, int cc) -> const TUCell* {
    const TUCell* at = CellAt(Table, rr, cc);
    if (!at) return nullptr;
    if (rr < static_cast<int>(Matrix.size()) && cc < static_cast<int>(Matrix[static_cast<std::size_t>(rr)].size()))
      if (const TUCell* cover = Matrix[static_cast<std::size_t>(rr)][static_cast<std::size_t>(cc)]) return cover;
    return at;
  };
  const TUCell* a = owner(Row, Col);
  const TUCell* b = owner(r, c);
  return a && b && a == b;
}

// Each row is at least its MinHeight and as high as its unspanned cells need. What a cell over
// several rows still lacks is added to the last of them.
void CalcRowsHeights(const TUTable* Table, const TArrayOfArrayOfTVContainer& Cells, TVTableInfo& TI) {
  const int nr = static_cast<int>(Cells.size());
  TI.RowHeights.assign(static_cast<std::size_t>(nr), 0.0);
  for (int r = 0; r < nr; ++r) TI.RowHeights[static_cast<std::size_t>(r)] = Table->Rows[r]->MinHeight;
  struct TSpan {
    int First, Last;
    double Height;
  };
  // The spans grouped by their last row: each row looks only at the spans that end in it.
  std::vector<std::vector<TSpan>> endingAt(static_cast<std::size_t>(nr));
  for (int r = 0; r < nr; ++r)
    for (std::size_t c = 0; c < Cells[static_cast<std::size_t>(r)].size(); ++c) {
      const TVContainer* cc = Cells[static_cast<std::size_t>(r)][c];
      if (!cc) continue;
      int e = r;
      while (e + 1 < nr && IsUnited(TI.CellMatrix, Table, static_cast<int>(c), e, cuSide_Bottom)) ++e;
      endingAt[static_cast<std::size_t>(e)].push_back({r, e, cc->ContentHeight});
    }
  // Rows go from top to bottom, because a span subtracts the final heights of the rows above its
  // last one.
  for (int r = 0; r < nr; ++r) {
    double& h = TI.RowHeights[static_cast<std::size_t>(r)];
    const std::vector<TSpan>& spans = endingAt[static_cast<std::size_t>(r)];
    for (const TSpan& s : spans)
      if (s.First == r) h = std::max(h, s.Height);
    for (const TSpan& s : spans)
      if (s.First < r) {
        double covered = 0;
        // A cell of height 100 over rows 0 and 1, with row 0 at 30, requires row 1 to be at least
        // 70.
        for (int k = s.First; k < r; ++k) covered += TI.RowHeights[static_cast<std::size_t>(k)];
        h = std::max(h, s.Height - covered);
      }
  }
}

// Needs the final column widths and row heights. Sets position, height and borders of each cell,
// moves its content by its vertical alignment, and at the end gives the table its height.
void PlaceTableCells(TUTable* Table, const TArrayOfArrayOfTVContainer& Cells, TVTableInfo& TI) {
  const plix::TLayoutTreeEdit edit;
  const int nr = static_cast<int>(Cells.size());
  double y = 0;
  double total = 0;
  for (double h : TI.RowHeights) total += h;
  TVContainer* table = nullptr;
  for (int r = 0; r < nr; ++r) {
    const int nc = static_cast<int>(Cells[static_cast<std::size_t>(r)].size());
    double x = 0;
    for (int c = 0; c < nc; ++c) {
      TUCell* cell = CellAt(Table, r, c);
      TVContainer* cc = Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      const double colW = c < static_cast<int>(TI.ColWidths.size()) ? TI.ColWidths[static_cast<std::size_t>(c)] : 0;
      if (!cc) {
        // A cell whose position is covered by another is not shown, so it must not keep a cache
        // pointing to an earlier container.
        if (cell && !OwnPosition(TI, Table, r, c)) cell->VBlocks.reset();
        x += colW;
        continue;
      }
      // The table's container is not passed in; it is known from the cells. With no cell placed it
      // stays null and no height is set.
      table = cc->Parent;
      cell->VBlocks = std::make_unique<TVBlockList>(TVBlockList{cc});
      cc->X = x;
      cc->Y = y;
      cc->UObject = cell;
      int e = r;
      while (e + 1 < nr && IsUnited(TI.CellMatrix, Table, c, e, cuSide_Bottom)) ++e;
      double h = 0;
      for (int k = r; k <= e; ++k) h += TI.RowHeights[static_cast<std::size_t>(k)];
      cc->Height = h;
      // The same sharing as for the insets: top and left borders only in the first row and column,
      // the other two everywhere.
      cc->HasBorder = {r == 0, true, c == 0, true};
      cc->BorderWidth = cell->BorderWidth;
      cc->BorderStyle = cell->BorderStyle;
      cc->BorderColor = cell->BorderColor;
      cc->Transparent = cell->Transparent;
      SetVCellAlign(cell->VCellAlign, cc, h - cc->ContentHeight);
      x += colW;
    }
    y += TI.RowHeights[static_cast<std::size_t>(r)];
  }
  // Absolutes anchored at the bottom follow the final heights.
  for (int r = 0; r < nr; ++r)
    for (std::size_t c = 0; c < Cells[static_cast<std::size_t>(r)].size(); ++c) {
      TVContainer* cc = Cells[static_cast<std::size_t>(r)][c];
      if (!cc) continue;
      TUCell* cell = CellAt(Table, r, static_cast<int>(c));
      std::vector<TVBlock*> taken;
      // The containers are only unlinked, not rebuilt. They are collected first, so that
      // PlaceAbsolutes can position them for the new height and add them to the cell again.
      RemoveAbsolutes(cc, &taken);
      std::vector<TVContainer*> list;
      for (TVBlock* b : taken) list.push_back(static_cast<TVContainer*>(b));
      PlaceAbsolutes(list, cc);
      (void)cell;
    }
  if (table) table->Height = total;
}

// Slack is the free height in the cell. With 40 to spare, bottom alignment moves the content down
// by 40 and centring by 20; top alignment has nothing to do.
void SetVCellAlign(TUVCellAlignType Align, TVContainer* Container, double Slack) {
  if (Slack == 0 || Align == cuVCellAlign_Top || !Container) return;
  ProcessContentChanges(Container, NoIndex, NoIndex, Align == cuVCellAlign_Bottom ? Slack : Slack / 2);
}

// ---------------------------------------------------------------------------------------------------------------
// Leaved blocks and absolutes

void TPlixBuilder::BuildLeavedBlocks(TVContainer* Area) {
  // Places the relative blocks that ProcessBlock put aside, one below the other under the content
  // measured so far. Area->Width must be final.
  if (!Area->LeavedBlocks || Area->LeavedBlocks->Count() == 0) return;
  TVContainer* last = GetPrevLine(Area, static_cast<int>(Area->Contents.size()));
  const auto* lp = last ? dynamic_cast<const TUParagraph*>(last->UObject) : nullptr;
  // The spacing after the last line comes off because each block adds its own before it. With
  // height 100, inset 2 and spacing 4 throughout, y starts at 94 and the first block at 98.
  double y = Area->Height - Area->Inset[cuSide_Bottom] - (lp ? lp->LinesSpacing : 0.0);
  for (TLeavedBlock& lb : Area->LeavedBlocks->Items) {
    TUBlock* block = lb.Block;
    const TUParagraph* p = ParagraphOf(block);
    const double sp = p ? p->LinesSpacing : 0.0;
    TVContainer* c = lb.Container;
    if (c) {
      const double avail = NonNegative(Area->Width - Area->Inset[cuSide_Left] - Area->Inset[cuSide_Right]);
      // The container was made while no width was known, so the real one is filled in before the
      // columns are laid out.
      if (c->TableInfo && c->TableInfo->Width.SizeType == cuSize_Rel) c->Width = avail;
      if (c->TableInfo) c->TableInfo->AvailWidth = avail;
      BuildVContainer(c, block, avail);
    } else {
      BuildVContainer(c, block,
                      NonNegative(Area->Width - Area->Inset[cuSide_Left] - Area->Inset[cuSide_Right]));
    }
    c->X = Area->Inset[cuSide_Left];
    c->Y = GetClear(y + sp, Area->LeftFloats.get(), Area->RightFloats.get(), sp);
    y = c->Y + c->Height;
    Area->Add(c);
    if (!block->VBlocks) block->VBlocks = std::make_unique<TVBlockList>();
    // Restores the cache shape for floats: the anchor stays at 0, anything after it goes, and the
    // new container takes 1.
    if (block->Float != cuFloat_None && !block->VBlocks->empty()) {
      if (auto* a = dynamic_cast<TVSpace*>((*block->VBlocks)[0])) a->FloatContainer = c;
      block->VBlocks->resize(1);
      block->VBlocks->push_back(c);
    } else {
      block->VBlocks->assign(1, c);
    }
  }
  Area->LeavedBlocks->Clear();
  // y is the bottom of the last block, so the area now ends there plus its lower inset, with no
  // spacing after it.
  Area->Height = y + Area->Inset[cuSide_Bottom];
}

// Builds the containers but leaves them without a parent; AddAbsolutes adds them to the cell.
// Entries without a block are skipped, so the result may be shorter than the input.
std::vector<TVContainer*> TPlixBuilder::ProcessAbsolutes(const TUList<TUAbsolute>& Absolutes, TVContainer* Cell) {
  std::vector<TVContainer*> out;
  for (TUAbsolute* a : Absolutes) {
    TUBlock* block = a->Block.get();
    if (!block) continue;
    // The horizontal offset reduces the room: a cell 200 wide with insets of 1 on both sides and
    // AbsX 18 leaves 180.
    const double avail =
        NonNegative(Cell->Width - Cell->Inset[cuSide_Left] - Cell->Inset[cuSide_Right] - a->AbsX);
    TVContainer* c = nullptr;
    if (auto* t = dynamic_cast<TUTable*>(block)) {
      c = NewTableContainer(t, Cell->BgColor);
      const TUSize w = c->TableInfo->Width;
      c->Width = w.SizeType == cuSize_Abs ? NonNegative(w.Value) : w.SizeType == cuSize_Rel ? avail : 0;
      c->TableInfo->AvailWidth = avail;
    }
    BuildVContainer(c, block, avail);
    // Marks the container as lying outside the flow of the cell's lines.
    c->AbsoluteBlock = true;
    c->Width = NonNegative(c->Width);
    c->Height = NonNegative(c->Height);
    block->VBlocks = std::make_unique<TVBlockList>(TVBlockList{c});
    out.push_back(c);
  }
  return out;
}

void TPlixBuilder::AddAbsolutes(const std::vector<TVContainer*>& List, TVContainer* Cell, TUCell* UCell) {
  (void)UCell;
  PlaceAbsolutes(List, Cell);
}

// Collects the containers already built, from the blocks' caches and not from the cell's contents.
// Absolutes without a container are left out, and a null cell gives an empty list.
std::vector<TVContainer*> GetAbsolutes(TUCell* Cell) {
  std::vector<TVContainer*> out;
  if (!Cell) return out;
  for (TUAbsolute* a : Cell->Absolutes) {
    TUBlock* b = a->Block.get();
    if (b && b->VBlocks && !b->VBlocks->empty())
      if (auto* c = dynamic_cast<TVContainer*>((*b->VBlocks)[0])) out.push_back(c);
  }
  return out;
}

// With Taken given, the caller receives the unlinked blocks and has to add them again or delete
// them.
void RemoveAbsolutes(TVContainer* Container, std::vector<TVBlock*>* Taken) {
  if (!Container) return;
  const plix::TLayoutTreeEdit edit;
  auto& c = Container->Contents;
  for (TVBlock*& b : c)
    if (b && IsAbsoluteContainer(b)) {
      b->Parent = nullptr;
      if (Taken) Taken->push_back(b);
      // Entries are emptied first and erased together afterwards, so the loop never changes the
      // vector it walks, and the remaining blocks keep their order.
      b = nullptr;
    }
  c.erase(std::remove(c.begin(), c.end(), nullptr), c.end());
}

// A positive Delta moves the containers up, a negative one down. Only bottom anchors depend on the
// cell's height, so those at the top keep their Y.
void DistributeAbsolutesV(TVContainer* Container, double Delta) {
  if (!Container || Delta == 0) return;
  const plix::TLayoutTreeEdit edit;
  for (TVBlock* b : Container->Contents) {
    if (!b || !IsAbsoluteContainer(b)) continue;
    // The cast is unchecked and relies on IsAbsoluteContainer having accepted the block: its
    // UObject must exist and have a TUAbsolute as its parent.
    const auto* a = static_cast<const TUAbsolute*>(b->UObject->Parent);
    if (a->Anchor == cuAnchor_LeftBottom || a->Anchor == cuAnchor_RightBottom) b->Y -= Delta;
  }
}

// Hit testing of a view pixel against the pixel boxes of the last Render: only blocks drawn visible then can be hit.

#include <cmath>

#include "ObservedExceptions.h"
#include "Plix_SDK_Plix.h"

namespace {

// Finds what a view pixel hits by walking down the block tree from the document's main block.
// TVContainer::QueryPoint switches on its Kind and calls itself for child containers, while the
// TVText and TVSpace overloads end the walk inside a line. The boxes and LastVisible flags it
// reads are those of the last draw, so a draw must come first. An answer of Kind cvPoint_None
// tells the parent to try another child or answer itself. Cells and the main block keep a line's
// answer only as a fallback, because another child may hold the pixel itself.
TVPointInfo Nothing(bool ReadOnly = false) {
  TVPointInfo p;
  p.Kind = cvPoint_None;
  p.Block = nullptr;
  p.Index = 0;
  p.RelX = p.RelY = -1.0;
  p.Side = cuSide_Left;
  p.ReadOnly = ReadOnly;
  return p;
}

// The left edge belongs to the block and the right edge does not, so two blocks side by side never
// both claim a pixel: LastPxX 10 with width 5 takes 10 to 14, and width 0 takes nothing.
bool InsideX(const TVBlock& B, int X) { return X >= B.LastPxX && X < B.LastPxX + B.LastPxWidth; }
bool InsideY(const TVBlock& B, int Y) { return Y >= B.LastPxY && Y < B.LastPxY + B.LastPxHeight; }

void SetRel(TVPointInfo& P, const TVBlock& B, int X, int Y, const TVDocument& Doc) {
  // A scale that is not positive counts as 1, which avoids a division by zero. At scale 1.5 a
  // pixel 30 to the right of the block's corner gives RelX 20.
  const double s = Doc.Scale_PPL > 0 ? Doc.Scale_PPL : 1.0;
  P.RelX = (X - B.LastPxX) / s;
  P.RelY = (Y - B.LastPxY) / s;
}

int PxRound(double v) {
  // Halves round upwards (2.5 gives 3, -2.5 gives -2). The clamp and the finite test keep the cast
  // to int defined for huge values, infinity and NaN.
  const double r = std::floor(v + 0.5);
  return std::isfinite(r) ? static_cast<int>(std::fmax(-1.0e9, std::fmin(1.0e9, r))) : 0;
}

std::string LinkOf(const TUObject* Obj) {
  // The cast yields null for a null object as well as for one that is no fragment, so both give an
  // empty link.
  const auto* f = dynamic_cast<const TUFragment*>(Obj);
  return f ? f->Link : std::string();
}

bool Usable(const TVBlock* B) { return B && B->LastVisible; }

// The children of C that the last draw can have left visible (all of them when the tree changed since).
std::pair<std::size_t, std::size_t> HitRange(const TVContainer& C) {
  std::size_t from = 0, to = C.Contents.size();
  if (!C.DrawnRange(from, to)) return {0, C.Contents.size()};
  return {from, to};
}

}  // namespace

TVPointInfo TVDocument::QueryPoint(int X, int Y, TVBlock* Block, int Depth) {
  if (!MainBlock) return Nothing();
  return MainBlock->QueryPoint(X, Y, this, Block, Depth);
}

TVPointInfo TVText::QueryPoint(int X, int Y, TVDocument* Doc) {
  if (!LastVisible || !InsideX(*this, X) || !InsideY(*this, Y) || !Doc) return Nothing();
  TVPointInfo p = Nothing();
  p.Kind = cvPoint_Text;
  p.Block = this;
  SetRel(p, *this, X, Y, *Doc);
  p.Link = LinkOf(UObject);
  // Character boundaries in pixels: the left edge, the caret offsets and the right edge. A character counts when
  // its midpoint is at or left of X (compared doubled, so halves need no rounding).
  std::vector<int> edges;
  edges.push_back(LastPxX);
  for (double c : CaretArray) edges.push_back(LastPxX + PxRound(c * Doc->Scale_PPL));
  edges.push_back(LastPxX + LastPxWidth);
  // With LastPxX 100, caret offsets 5 and 12, width 20 and scale 1 the edges are 100, 105, 112 and
  // 120. X 109 passes two midpoints (205 and 217 against 218) and gives index 2; X 117 passes all
  // three and gives 3, one behind the last character, which the line case then converts.
  int n = 0;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i)
    if (edges[i] + edges[i + 1] <= 2 * X) ++n;
  p.Index = n;
  return p;
}

TVPointInfo TVSpace::QueryPoint(int X, int Y, TVDocument* Doc) {
  if (!LastVisible || !InsideX(*this, X) || !InsideY(*this, Y) || !Doc) return Nothing();
  TVPointInfo p = Nothing();
  p.Kind = cvPoint_Text;
  p.Block = this;
  SetRel(p, *this, X, Y, *Doc);
  p.Link = LinkOf(UObject);
  // The right half means the position behind the space. The halving is in whole pixels: a space at
  // 10 with width 5 gives 0 for 10 and 11, and 1 from 12 on.
  p.Index = X >= LastPxX + LastPxWidth / 2 ? 1 : 0;
  return p;
}

TVPointInfo TVContainer::QueryPoint(int X, int Y, TVDocument* Doc, TVBlock* Block, int Depth) {
  TVPointInfo p = Nothing(ReadOnly);
  if (!Doc || !LastVisible) return p;
  // A line is tested by height only, since a pixel beside its text must still get an answer with
  // Side Left or Right.
  if (!InsideY(*this, Y) || (Kind != cvBlock_Line && !InsideX(*this, X))) return p;

  // How far the search may go: it stops here at Depth -1, or at Block itself with Depth 0; below Block a negative
  // Depth counts the levels left.
  bool descend = true;
  int childDepth = Depth;
  if (Block) {
    // With Depth 2, Block passes -2 to its children, they pass -1 to theirs, and those stop. Above
    // Block a positive Depth is handed down unchanged, and without a Block Depth has no effect.
    if (Depth == -1 || (this == Block && Depth == 0)) descend = false;
    if (this == Block && Depth > 0)
      childDepth = -Depth;
    else if (Depth < 0)
      childDepth = Depth + 1;
  }
  SetRel(p, *this, X, Y, *Doc);

  switch (Kind) {
    case cvBlock_UCell: {
      p.Kind = cvPoint_Cell;
      p.Block = this;
      p.ReadOnly = false;
      auto* cell = dynamic_cast<TUCell*>(UObject);
      const auto* row = cell ? dynamic_cast<const TURow*>(cell->Parent) : nullptr;
      const auto* table = row ? dynamic_cast<const TUTable*>(row->Parent) : nullptr;
      p.ConRef = table && !table->ConRef.empty();
      // The band along an edge that counts as the border: at least CaptureWidth, so that thin or
      // absent borders can still be caught, and the full border where that is wider.
      auto zone = [&](TUSideType side) {
        const double border = HasBorder[side] ? BorderWidth[side] : 0.0;
        return std::fmax(border, static_cast<double>(Doc->CaptureWidth));
      };
      const double dl = X - LastPxX, dr = LastPxX + LastPxWidth - X;  // dr >= 1 inside
      const double dt = Y - LastPxY, db = LastPxY + LastPxHeight - Y;
      // dl starts at 0 but dr at 1, hence < here and <= for the right side; the bands are then
      // equally wide. A cell at 100 with width 50 and zone 3 gives Left for 100 to 102 and Right
      // for 147 to 149. Corners go to Left or Right, which are tested before Top and Bottom.
      if (dl < zone(cuSide_Left)) {
        p.Side = cuSide_Left;
      } else if (dr <= zone(cuSide_Right)) {
        p.Side = cuSide_Right;
      } else if (dt < zone(cuSide_Top)) {
        p.Side = cuSide_Top;
      } else if (db <= zone(cuSide_Bottom)) {
        p.Side = cuSide_Bottom;
      } else if (cell && cell->Status && (cell->Status->Flags & 4)) {
        return Nothing(ReadOnly);  // a cell the host made unhittable
      } else if (cell && cell->Parts.empty()) {
        p.Kind = cvPoint_EmptyCell;
      } else if (descend) {
        TVPointInfo fallback;
        bool haveFallback = false;
        const auto [from, to] = HitRange(*this);
        // Runs backwards, so where children overlap the later one answers. The index is compared
        // before it is decremented, so the body never sees a wrapped value.
        for (std::size_t i = to; i-- > from;) {
          TVBlock* child = Contents[i];
          if (!Usable(child)) continue;
          TVPointInfo q;
          if (auto* c = dynamic_cast<TVContainer*>(child))
            q = c->QueryPoint(X, Y, Doc, Block, childDepth);
          else
            continue;
          // A line answers for any X at its height, so its answer must not hide a child that
          // really holds the pixel. The first line met is kept in case nothing better follows.
          if (q.Kind == cvPoint_Line) {
            if (!haveFallback) fallback = q, haveFallback = true;
          } else if (q.Kind != cvPoint_None) {
            p = q;
            haveFallback = false;
            break;
          }
        }
        if (haveFallback) p = fallback;
        // A child's answer has replaced p and with it the ConRef set above, so the value of this
        // cell's table is merged in again.
        if (p.Kind != cvPoint_Cell || p.Block != this) p.ConRef = p.ConRef || (table && !table->ConRef.empty());
      } else {
        // The search stops at this cell by Depth, so the cell itself is the answer, with Side
        // Right although the pixel is not in the right band.
        p.Side = cuSide_Right;
      }
      // Applied after the search, so that a read-only cell also marks the answers that came from
      // deeper blocks.
      if (ReadOnly) p.ReadOnly = true;
      break;
    }
    case cvBlock_UTable: {
      p.Link = LinkOf(UObject);
      if (descend) {
        const auto [from, to] = HitRange(*this);
        // The first child with an answer ends the search. If there is none, Kind stays
        // cvPoint_None: a table does not answer for itself.
        for (std::size_t i = from; i < to; ++i) {
          TVBlock* child = Contents[i];
          auto* c = dynamic_cast<TVContainer*>(child);
          if (!Usable(child) || !c) continue;
          TVPointInfo q = c->QueryPoint(X, Y, Doc, Block, childDepth);
          if (q.Kind != cvPoint_None) {
            p = q;
            break;
          }
        }
      }
      break;
    }
    case cvBlock_UBlock:
      p.Kind = cvPoint_Block;
      p.Block = this;
      p.Link = LinkOf(UObject);
      break;
    case cvBlock_Line: {
      const auto* para = dynamic_cast<const TUParagraph*>(UObject);
      const std::string revision = para ? para->Revision : std::string();
      TVBlock* first = nullptr;
      TVBlock* last = nullptr;
      for (TVBlock* child : Contents)
        if (Usable(child)) {
          if (!first) first = child;
          last = child;
        }
      if (descend) {
        for (std::size_t i = 0; i < Contents.size(); ++i) {
          TVBlock* child = Contents[i];
          if (!Usable(child)) continue;
          TVPointInfo q;
          bool word = false;
          if (auto* c = dynamic_cast<TVContainer*>(child)) {
            // Passing the child its own top as Y makes the hit depend on X alone, so a pixel above
            // a low word still finds that word. A table gets the real Y, which it needs to tell
            // its children apart.
            q = c->QueryPoint(X, c->Kind == cvBlock_UTable ? Y : c->LastPxY, Doc, Block, childDepth);
          } else if (auto* t = dynamic_cast<TVText*>(child)) {
            q = t->QueryPoint(X, t->LastPxY, Doc);
            // A word with two caret offsets has three characters, so index 3 lies behind the last
            // one.
            word = q.Kind != cvPoint_None && q.Index >= static_cast<int>(t->CaretArray.size()) + 1;
          } else if (auto* sp = dynamic_cast<TVSpace*>(child)) {
            q = sp->QueryPoint(X, sp->LastPxY, Doc);
            word = q.Kind != cvPoint_None && q.Index >= 1;
          } else {
            throw EObservedException("OEGeneral_InternalError", "Plix_SDK_Plix", "TVContainer.QueryPoint",
                                     {std::string("case cvBlock_Line,  Contents[i].ClassName = ") +
                                      child->ClassName()});
          }
          if (q.Kind == cvPoint_None) continue;
          if (word) {
            // Behind the block's last character: the caret goes before the next block, or stays on the last
            // character of the line with Side Right.
            TVBlock* next = nullptr;
            // The next child need not have been drawn; only null entries are passed over.
            for (std::size_t j = i + 1; j < Contents.size() && !next; ++j)
              if (Contents[j]) next = Contents[j];
            if (next) {
              q.Block = next;
              q.Index = 0;
              q.Link = LinkOf(next->UObject);
            } else {
              q.Index -= 1;
              q.Side = cuSide_Right;
            }
          }
          q.Revision = revision;
          if (ReadOnly) q.ReadOnly = true;
          return q;
        }
      }
      p.Kind = cvPoint_Line;
      p.Block = this;
      p.Revision = revision;
      // Reached when no child took the pixel. A line without visible children answers Left, and
      // testing first before the other branches also guarantees that last is set there.
      if (!first || X < first->LastPxX)
        p.Side = cuSide_Left;
      else if (X >= last->LastPxX + last->LastPxWidth)
        p.Side = cuSide_Right;
      else
        p = Nothing(ReadOnly);  // between the children
      break;
    }
    case cvBlock_Main: {
      if (!descend) break;
      std::string revision;
      TVPointInfo fallback;
      bool haveFallback = false, found = false;
      const auto [from, to] = HitRange(*this);
      for (std::size_t i = from; i < to; ++i) {
        TVBlock* child = Contents[i];
        auto* c = dynamic_cast<TVContainer*>(child);
        if (!Usable(child) || !c) continue;
        TVPointInfo q = c->QueryPoint(X, Y, Doc, Block, childDepth);
        // The revision is remembered apart from the answer: when a revised line gives only the
        // fallback and a later child takes the pixel, the final answer still carries that line's
        // revision.
        if (!q.Revision.empty()) revision = q.Revision;
        if (q.Kind == cvPoint_Line) {
          if (!haveFallback) fallback = q, haveFallback = true;
        } else if (q.Kind != cvPoint_None) {
          p = q;
          found = true;
          break;
        }
      }
      if (!found && haveFallback) p = fallback;
      if (!revision.empty()) p.Revision = revision;
      break;
    }
    default: break;
  }
  // A link on the table or block itself replaces the one a child's answer brought along.
  if ((Kind == cvBlock_UTable || Kind == cvBlock_UBlock) && !LinkOf(UObject).empty()) p.Link = LinkOf(UObject);
  // SetRel ran before the outcome was known, so a miss is reset to the same -1 values that Nothing
  // gives.
  if (p.Kind == cvPoint_None) p.RelX = p.RelY = -1.0;
  return p;
}

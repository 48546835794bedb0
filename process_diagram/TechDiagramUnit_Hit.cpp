// The geometry behind mouse editing: which element lies under a point, which resize grip of it the point touches
// and the cursor that shows it, resizing a box by a grip within its least size, and the anchors at which a
// connector meets its elements after a bend point moved. Every point here is in diagram units.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Cursors.h"
#include "TechDiagramUnit.h"

using platform::TPoint;

namespace {

int Round(double V) { return static_cast<int>(std::nearbyint(V)); }

// Round (V / 2) half to even, in integers: a hit test makes it for every point element.
int HalfRounded(std::int64_t V) {
  const std::int64_t q = V >> 1;  // floor
  return static_cast<int>((V & 1) && (q & 1) ? q + 1 : q);
}

// Sums in 64 bits: a text form can give any coordinates and sizes.
using TWide = std::int64_t;

bool InBox(const TTkObject& O, int X, int Y) {
  return O.Left <= X && X <= TWide{O.Left} + O.Width && O.Top <= Y && Y <= TWide{O.Top} + O.Height;
}

// Start and end points are as high as they are wide: their centre comes from the width alone. The hit test and the
// grip test share it.
TPoint PointCentre(const TTkObject& O) {
  return {HalfRounded(2 * std::int64_t{O.Left} + O.Width), HalfRounded(2 * std::int64_t{O.Top} + O.Width)};
}

constexpr std::int64_t kPointRadiusSquared = 144;  // a point is hit within 12 units of its centre
constexpr int kNear = 3;                           // bend points and segments are hit within 3 units

bool NearCentre(TPoint C, int X, int Y) {
  const std::int64_t dx = std::int64_t{X} - C.X, dy = std::int64_t{C.Y} - Y;
  return dx * dx + dy * dy <= kPointRadiusSquared;
}

// The point where an attached vertex meets its element.
TPoint AnchorPoint(const TVertex& V) {
  const TTkObject& o = *V.Obj;
  return {static_cast<int>(o.Left + TWide{o.Width} * V.AnchorX / 100),
          static_cast<int>(o.Top + TWide{o.Height} * V.AnchorY / 100)};
}

// A point of a connector's path: the anchor point of an attached vertex, the position of a bend point.
TPoint PathPoint(const TVertex& V) { return V.Obj ? AnchorPoint(V) : TPoint{V.X, V.Y}; }

// Whether (X, Y) lies within kNear units of the segment, measured along the axes: across a mostly horizontal
// segment in y (then also in x when it is not level), across a mostly vertical one in x.
bool NearSegment(TPoint A, TPoint B, int X, int Y) {
  const std::int64_t x1 = A.X, y1 = A.Y, x2 = B.X, y2 = B.Y;
  // Nothing farther than kNear from the segment's box is near it.
  if (X < std::min(x1, x2) - kNear || X > std::max(x1, x2) + kNear || Y < std::min(y1, y2) - kNear ||
      Y > std::max(y1, y2) + kNear)
    return false;
  const std::int64_t dx = x2 - x1, dy = y2 - y1;
  if (dx == 0 && dy == 0) return false;  // no length
  // The products of two coordinate differences need more than 64 bits far out.
  __extension__ typedef __int128 TProduct;
  const auto within = [](TProduct V) { return -kNear <= V && V <= kNear; };
  const auto nearInX = [&] { return within(x2 - TProduct{y2 - Y} * dx / dy - X); };
  if (std::llabs(dx) > std::llabs(dy)) {
    if (X < std::min(x1, x2) || X > std::max(x1, x2)) return false;
    if (within(y2 - TProduct{x2 - X} * dy / dx - Y)) return true;
    return dy != 0 && nearInX();
  }
  if (Y < std::min(y1, y2) || Y > std::max(y1, y2)) return false;
  return nearInX();
}

template <class T>
bool FindBox(const TTkList<T>& List, TTkObjType Kind, int X, int Y, TResult& R) {
  const auto& items = List.Vector();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (InBox(*items[i], X, Y)) {
      R = {Kind, static_cast<int>(i), -1};
      return true;
    }
  }
  return false;
}

template <class T>
bool FindPoint(const TTkList<T>& List, TTkObjType Kind, int X, int Y, TResult& R) {
  const auto& items = List.Vector();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (NearCentre(PointCentre(*items[i]), X, Y)) {
      R = {Kind, static_cast<int>(i), -1};
      return true;
    }
  }
  return false;
}

// One side of a box follows the mouse along one axis: Pos and Size are Left and Width (or Top and Height), V and
// Last the mouse now and before, Min the least size. False: the rest of this resize step is left out.
bool MoveNearSide(int& Pos, int& Size, int V, int Last, int Min) {
  if (V < Last) {
    if (Pos < V) return false;  // the mouse is still inside: the side waits for it
    Size += Pos - V;
    Pos = V;
  } else if (V > Last) {
    if (Size - (V - Pos) < Min) {  // the far side stays put
      Pos = Pos + Size - Min;
      Size = Min;
    } else {
      Size -= V - Pos;
      Pos = V;
    }
  }
  return true;
}

bool MoveFarSide(int& Pos, int& Size, int V, int Last, int Min) {
  const int d = V - (Pos + Size);
  if (V < Last) {
    if (Size - std::abs(d) > Min)
      Size -= std::abs(d);
    else if (Size > Min)
      Size = Min;  // a quick drag stops at the least size instead of short of it
  } else if (V > Last) {
    if (V < Pos + Size) return false;  // the mouse is still inside
    Size += d;
  }
  return true;
}

// Where a point lies against a box, from a three-by-three grid; the far edges belong to the box.
AreaType AreaOf(TPoint P, const TTkObject& B) {
  static constexpr AreaType grid[3][3] = {
      {atLftUp, atUp, atRtUp}, {atLeft, atIner, atRight}, {atLftDown, atDown, atRtDown}};
  const int col = P.X <= B.Left ? 0 : P.X <= TWide{B.Left} + B.Width ? 1 : 2;
  const int row = P.Y <= B.Top ? 0 : P.Y <= TWide{B.Top} + B.Height ? 1 : 2;
  return grid[row][col];
}

// The percent of a side at which a coordinate lies, 1 instead of 0.
int SidePercent(int V, int Pos, int Size) {
  const int p = Round(static_cast<double>(TWide{V} - Pos) / (Size / 100.0));
  return p == 0 ? 1 : p;
}

// The anchor at which a path coming from P meets B: on the side facing P, at P's place along it; at a corner for
// a point beyond a corner; the middle for a point inside. A side of no length is met in its middle.
TPoint AnchorFacing(TPoint P, const TTkObject& B) {
  TPoint a{50, 50};
  switch (AreaOf(P, B)) {
    case atUp:
      a = {B.Width == 0 ? 50 : SidePercent(P.X, B.Left, B.Width), 2};
      break;
    case atDown:
      a = {B.Width == 0 ? 50 : SidePercent(P.X, B.Left, B.Width), 98};
      break;
    case atLeft:
      a = {2, B.Height == 0 ? 50 : SidePercent(P.Y, B.Top, B.Height)};
      break;
    case atRight:
      a = {98, B.Height == 0 ? 50 : SidePercent(P.Y, B.Top, B.Height)};
      break;
    case atLftUp:
      a = {2, 2};
      break;
    case atLftDown:
      a = {2, 98};
      break;
    case atRtUp:
      a = {98, 2};
      break;
    case atRtDown:
      a = {98, 98};
      break;
    case atIner:
      break;
  }
  if (a.X > 97) a.X = 98;
  if (a.Y > 97) a.Y = 98;
  if (B.Width == 0) a.X = 50;
  if (B.Height == 0) a.Y = 50;
  return a;
}

// The connector's path when it runs between two attached vertices, else null.
const std::vector<std::unique_ptr<TVertex>>* AttachedPath(const TTkList<TTkConnector>& Connectors, int Index) {
  if (Index < 0 || Index >= Connectors.Count()) return nullptr;
  const auto& path = Connectors[Index]->Vertices;
  if (path.size() < 2 || !path.front()->Obj || !path.back()->Obj) return nullptr;
  return &path;
}

}  // namespace

int TTkDiagram::GetTrashold() { return Scale >= 1.0 ? 5 : Round(5 / Scale); }

TResult TTkDiagram::TargetInfo(int X, int Y) {
  TResult r;
  if (FindBox(FExplBegs, otExplBeg, X, Y, r) || FindBox(FExplEnds, otExplEnd, X, Y, r) ||
      FindBox(FAreaNotes, otAreaNote, X, Y, r) || FindBox(FActivities, otAction, X, Y, r) ||
      FindBox(FDecisions, otDecision, X, Y, r) || FindBox(FTitledBoxes, otTitled, X, Y, r) ||
      FindBox(FNotes, otNote, X, Y, r) || FindBox(FSyncLines, otSync, X, Y, r) ||
      FindPoint(FStartPoints, otStart, X, Y, r) || FindPoint(FEndPoints, otEnd, X, Y, r))
    return r;
  const auto& labels = FLabels.Vector();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const TTkLabel& l = *labels[i];
    // The box first: the caption test reads the caption's text.
    const TWide left = TWide{l.X} + l.OffsetX, top = TWide{l.Y} + l.OffsetY;
    if (left <= X && X <= left + l.Width && top <= Y && Y <= top + l.Height && LabelHasCaption(l))
      return {otLabel, static_cast<int>(i), -1};
  }
  // Bend points of every connector come before segments of any: one walk over the connectors finds the first bend
  // point hit, keeping the first segment hit until the walk ends without one.
  const auto& connectors = FConnectors.Vector();
  for (std::size_t i = 0; i < connectors.size(); ++i) {
    const auto& path = connectors[i]->Vertices;
    for (std::size_t k = 1; k + 1 < path.size(); ++k) {
      const TVertex& v = *path[k];
      if (std::abs(TWide{X} - v.X) <= kNear && std::abs(TWide{Y} - v.Y) <= kNear)
        return {otVertex, static_cast<int>(i), static_cast<int>(k)};
    }
    if (r.Kind != otNone || path.size() < 2 || !path.front()->Obj || !path.back()->Obj) continue;
    TPoint a = PathPoint(*path[0]);
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
      const TPoint b = PathPoint(*path[k + 1]);
      if (NearSegment(a, b, X, Y)) {
        r = {otConnector, static_cast<int>(i), static_cast<int>(k)};
        break;
      }
      a = b;
    }
  }
  return r;
}

MouseStyle TTkDiagram::BorderInfo(const TResult& Target, int X, int Y) {
  if (PanMode) return msDisable;
  const auto cursor = [this](int Number) { PaintBox->setCursor(CursorFromNumber(Number)); };
  switch (Target.Kind) {
    case otNone:
      cursor(crArrow);
      return msDisable;
    case otConnector:
    case otVertex:
    case otExplEnd:
    case otLabel:
    case otExplBeg:
      cursor(crLinkCursor);
      return msDisable;
    default:
      break;
  }
  const TTkObject* o = ObjectOf(Target);
  if (!o) return msDisable;
  if (Target.Kind == otStart || Target.Kind == otEnd) {
    if (NearCentre(PointCentre(*o), X, Y)) {
      cursor(crLinkCursor);
      return msDisable;
    }
    return msUp;
  }
  const int t = GetTrashold();
  const TWide L = o->Left, T0 = o->Top, W = o->Width, H = o->Height;
  const auto open = [](TWide V, TWide Low, TWide High) { return Low < V && V < High; };
  const auto closed = [](TWide V, TWide Low, TWide High) { return Low <= V && V <= High; };
  bool inZone = false;
  MouseStyle result = msDisable;
  const auto zone = [&](bool Hit, MouseStyle Style, int Cursor) {
    if (!Hit) return;
    inZone = true;
    result = Style;
    cursor(Cursor);
  };
  if (Target.Kind == otSync) {  // a sync line is resized only in its length
    if (open(Y, T0 - t, T0 + H + t)) {
      zone(open(X, L - t, L + t), msLeft, crSizeWE);
      zone(open(X, L + W - t, L + W + t), msRight, crSizeWE);
    }
    if (closed(X, L + t, L + W - t) && closed(Y, T0 - t, T0 + H + t)) {
      cursor(crLinkCursor);
      return msDisable;
    }
  } else {
    const bool left = open(X, L - t, L + t), right = open(X, L + W - t, L + W + t);
    const bool top = open(Y, T0 - t, T0 + t), bottom = open(Y, T0 + H - t, T0 + H + t);
    const bool alongX = open(X, L + t, L + W - t), alongY = open(Y, T0 + t, T0 + H - t);
    zone(left && top, msLftUp, crSizeNWSE);
    zone(right && top, msRtUp, crSizeNESW);
    zone(right && bottom, msRtDown, crSizeNWSE);
    zone(left && bottom, msLftDown, crSizeNESW);
    zone(alongX && top, msUp, crSizeNS);
    zone(alongX && bottom, msDown, crSizeNS);
    zone(left && alongY, msLeft, crSizeWE);
    zone(right && alongY, msRight, crSizeWE);
    if (closed(X, L + t, L + W - t) && closed(Y, T0 + t, T0 + H - t)) {
      cursor(crLinkCursor);
      return msDisable;
    }
  }
  if (inZone) return result;
  // Between the zones (on their open edges): the element is moved, not resized.
  cursor(crLinkCursor);
  return msDisable;
}

void TTkDiagram::ObjectResize(TTkObject* Obj, int X, int Y, MouseStyle AGrip) {
  if (!Obj) return;
  const TPoint least = Obj->MinSize();
  const bool nearX = AGrip == msLeft || AGrip == msLftUp || AGrip == msLftDown;
  const bool farX = AGrip == msRight || AGrip == msRtUp || AGrip == msRtDown;
  const bool nearY = AGrip == msUp || AGrip == msLftUp || AGrip == msRtUp;
  const bool farY = AGrip == msDown || AGrip == msLftDown || AGrip == msRtDown;
  if (nearX && !MoveNearSide(Obj->Left, Obj->Width, X, LastX, least.X)) return;
  if (farX && !MoveFarSide(Obj->Left, Obj->Width, X, LastX, least.X)) return;
  if (nearY && !MoveNearSide(Obj->Top, Obj->Height, Y, LastY, least.Y)) return;
  if (farY) MoveFarSide(Obj->Top, Obj->Height, Y, LastY, least.Y);
}

AreaType TTkDiagram::VertexArea(int ConnectorIndex) {
  const auto* path = AttachedPath(FConnectors, ConnectorIndex);
  return path ? AreaOf(PathPoint(*(*path)[path->size() - 2]), *path->back()->Obj) : atIner;
}

AreaType TTkDiagram::OutVertexArea(int ConnectorIndex) {
  const auto* path = AttachedPath(FConnectors, ConnectorIndex);
  return path ? AreaOf(PathPoint(*(*path)[1]), *path->front()->Obj) : atIner;
}

void TTkDiagram::AdjustAncor(int ConnectorIndex, TPoint& Anchor) {
  if (const auto* path = AttachedPath(FConnectors, ConnectorIndex))
    Anchor = AnchorFacing(PathPoint(*(*path)[path->size() - 2]), *path->back()->Obj);
}

void TTkDiagram::AdjustOutAncor(int ConnectorIndex, TPoint& Anchor) {
  if (const auto* path = AttachedPath(FConnectors, ConnectorIndex))
    Anchor = AnchorFacing(PathPoint(*(*path)[1]), *path->front()->Obj);
}

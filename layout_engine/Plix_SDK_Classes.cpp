/*
 * Builds the layout engine's small shared records and keeps the ordered list of float bands. The
 * Create functions only copy their arguments into a record and check nothing, so ranges and
 * pointers are the caller's business. TEdgeStateArray owns its bands through unique_ptr, so the
 * raw pointers it hands out die with their entry. Its InsertIndex is a cursor that Add and Delete
 * move along with the bands around it.
 */
#include "Plix_SDK_Classes.h"

#include <string>

#include "Platform_Errors.h"

TVSize CreateTVSize(double Width, double Height) { return TVSize{Width, Height}; }

TVCoords CreateTVCoords(double X, double Y) { return TVCoords{X, Y}; }

PLineInfo CreatePLineInfo(double TextTop, double TextHeight, double TextAscent) {
  return std::make_unique<TLineInfo>(TLineInfo{TextTop, TextHeight, TextAscent});
}

PAvailableSpace CreatePAvailableSpace(double Start, double End) {
  return std::make_unique<TAvailableSpace>(TAvailableSpace{Start, End});
}

TControlInfo CreateTControlInfo(TUSize Width, TUSize Height, double Scale) { return TControlInfo{Width, Height, Scale}; }

PVRevisionInterval CreatePVRevisionInterval(TUParagraph* Paragraph, double Top, double Bottom) {
  auto r = std::make_unique<TVRevisionInterval>();
  r->Paragraph = Paragraph;
  r->Top = Top;
  r->Bottom = Bottom;
  return r;
}

TUModification CreateTUModification(TUModificationKind Kind, TUFragment* Fragment, int Index, bool StartHandled,
                                    bool NextRunRebuilt, TUModificationOptions Options) {
  TUModification m;
  m.Kind = Kind;
  m.Fragment = Fragment;
  m.Index = Index;
  m.Options = Options;
  m.StartHandled = StartHandled;
  m.NextRunRebuilt = NextRunRebuilt;
  m.ModifiedPassed = false;
  return m;
}

TEdgeState::TEdgeState(double Left, double Right, double Top, double Bottom, TUBlock* Block, TVContainer* Container,
                       bool Enabled)
    : Left(Left), Right(Right), Top(Top), Bottom(Bottom), Block(Block), Container(Container), Enabled(Enabled) {}

TEdgeState* TEdgeStateArray::Add(std::unique_ptr<TEdgeState> State) {
  TEdgeState* raw = State.get();
  // A cursor at or past the end appends and is then set to the new count. With 3 bands and
  // InsertIndex 1, two Adds land at 1 and 2 and leave it at 3, so a run of Adds keeps its order.
  if (InsertIndex < 0 || InsertIndex >= Count()) {
    items_.push_back(std::move(State));
    if (InsertIndex >= 0) InsertIndex = Count();
  } else {
    items_.insert(items_.begin() + InsertIndex, std::move(State));
    ++InsertIndex;
  }
  return raw;
}

TEdgeState* TEdgeStateArray::operator[](int Index) const {
  if (Index < 0 || Index >= Count()) throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return items_[static_cast<std::size_t>(Index)].get();
}

int TEdgeStateArray::IndexOf(const TEdgeState* State) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == State) return static_cast<int>(i);
  return -1;
}

void TEdgeStateArray::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
  items_.erase(items_.begin() + Index);
  // Deleting before the cursor moves it down with its neighbours: at 3, deleting 1 gives 2, while
  // deleting 3 leaves 3. An InsertIndex of -1 is below any valid index, so appending stays on.
  if (InsertIndex > Index) --InsertIndex;
}

TLeavedBlock CreateTLeavedBlock(TUBlock* Block, TVContainer* Container) { return TLeavedBlock{Block, Container}; }

// Work state shared by the builder's source files; not part of the unit's interface.
#pragma once

#include <memory>
#include <utility>

#include "Plix_SDK_PlixBuilder.h"

// The running state of one paragraph's layout.
struct TPlixBuilder::TParaState {
  // The line infos' storage is the builder's, reused from paragraph to paragraph.
  explicit TParaState(TPlixBuilder* B) : Builder(B) { std::swap(LineInfos, B->lineInfos_); }
  TParaState(const TParaState&) = delete;
  TParaState& operator=(const TParaState&) = delete;
  // A line left open by a failure hands its blocks to the build's detached set before it goes.
  ~TParaState() {
    std::swap(LineInfos, Builder->lineInfos_);
    if (!LineHolder) return;
    for (TVBlock*& b : LineHolder->Contents)
      if (b) {
        b->Parent = nullptr;
        Builder->Detach(b);
        b = nullptr;
      }
  }
  TPlixBuilder* Builder;
  TUParagraph* P = nullptr;
  TVContainer* Area = nullptr;
  TContentsFillMode* Mode = nullptr;
  TVSize* Size = nullptr;
  bool Flag = true;
  bool Global = true;
  double Y = 0;
  double LE = 0, RE = 0;  // float extents at Y from the left and right sides
  std::unique_ptr<TVContainer> LineHolder;  // the open line until it is finished
  TVContainer* Line = nullptr;
  TTextInfoArray LineInfos;
  bool Overfull = false;
  bool FirstLine = true;
};

namespace plix_builder_internal {
int IndexInArea(const TVContainer* Area, const TVBlock* Block);
// The paragraph's position in Parts, found first where its layout record says it stood.
int IndexOfParagraph(const TUList<TUAreaPart>& Parts, const TUParagraph* P);
// Sets the block's slot in its parent to nil and clears its Parent.
void TakeOutOfParent(TVBlock* Block);
bool IsAbsoluteContainer(const TVBlock* Block);
TUParagraph* ParagraphOf(const TUObject* Obj);
// The index in the fragment's cache of the block holding character Index (a block fragment: 0); without Exact the
// last block starting at or before Index. -1 when none.
int FindVBlockIndex(TUFragment* Fragment, int Index, bool Exact);
double RightEdgeOf(const TVBlock* b);
}  // namespace plix_builder_internal

void ClearContentsImpl(TVContainer* Area, int From, int To, const TUModification* Modification, bool Pack,
                       TUParagraph* Paragraph, const std::function<void(TVBlock*)>& OnDetach,
                       const std::function<void(TVBlock*)>& OnFree);
void RemoveVBlocks(TUFragment* Fragment, int FromBlock, bool Release, int FromLine,
                   const std::function<void(TVBlock*)>& OnFree);

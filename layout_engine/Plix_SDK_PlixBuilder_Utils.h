// Cutting text runs into blocks and the operations that fill, break, align and place the lines of a paragraph. A
// line is a TVContainer of kind cvBlock_Line whose UObject is the paragraph; its children are the words, spaces,
// anchors and inline block containers of the line, placed relative to it.
#pragma once

#include <optional>

#include "Plix_SDK_Plix.h"
#include "Plix_SDK_PlixBuilder_Classes.h"

// New blocks (owned by the caller) for the run's text from StartPos to its end: words, blanks and non-breaking
// spaces (character 10), or the one end-of-paragraph block of a run that is a carriage return. Sets the run's font
// on Doc (its height rounded to whole units), fills Info and keeps a copy of it in the run's ParagraphInfo.
TVBlockList TUCharsToVBlocks(TUChars* Chars, TVDocument* Doc, TTextInfo& Info, int StartPos);

// Fills Line from Blocks[Index] on and returns the index of the first block not placed. Placed blocks pass to the
// line. Flag is true for a real layout, false for a measuring pass without width limit. TooWide tells that the line
// holds one word wider than itself (or, on a line that had content, that its content already overflowed).
int AddToLine(TVContainer* Line, const TVBlockList& Blocks, const TTextInfoArray& Infos, TTextInfoArray& LineInfos,
              int Index, bool& TooWide, bool Flag);
// The same with one info for every block.
int AddToLine(TVContainer* Line, const TVBlockList& Blocks, const TTextInfo& Info, TTextInfoArray& LineInfos,
              int Index, bool& TooWide, bool Flag);
// One block; true when it was placed (it then belongs to the line).
bool AddToLine(TVContainer* Line, TVBlock* Block, const TTextInfo& Info, TTextInfoArray& LineInfos, bool& TooWide,
               bool Flag);

// Horizontal placement of the line's children for an alignment.
void DistributeVBlocksH(TUHAlignType HAlign, TVContainer* Line);
// Vertical placement: the text band, the line's height and LineInfo, each child's Y.
void DistributeVBlocksV(TTextInfoArray& LineInfos, TVContainer* Line);
// Cuts an overflowing line: the children from the first word that reaches the line's right edge on are taken out
// (the caller owns them and lays them out again), the rest is placed again with HAlign, and LineInfos becomes the
// infos of the moved blocks. nullopt when nothing overflows or the only overflowing word is the first child.
std::optional<TVBlockList> RebuildLine(TVContainer* Line, TUHAlignType HAlign, TTextInfoArray& LineInfos);

// Inserts a finished child into an area (TVContainer::Add); a transparent container child takes the area's BgColor.
void AddAndSet(TVBlock* Block, TVContainer* Area, int Index);
// The same following Mode: append, or fill the slots of an incremental rebuild (inserting once they run out).
void AddAndSet(TVBlock* Block, TVContainer* Area, TContentsFillMode& Mode);

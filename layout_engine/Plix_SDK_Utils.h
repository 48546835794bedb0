// Helpers over a laid-out document: the revision bars drawn beside revised paragraphs, finding the visual block of
// a document position and its absolute coordinates, the restart position of an incremental build and caret
// movement over the laid-out lines.
#pragma once

#include "Kelm_SDK_Edit.h"
#include "Plix_SDK_Classes.h"
#include "Plix_SDK_Plix.h"

// The revision bars of the intervals between document rows OriginY and OriginY + PxHeight / Scale, drawn onto
// Canvas at Scale with the document point (OriginX, OriginY) at pixel (OffsetX, OffsetY). Nothing without a
// document, canvas, main container or intervals, with a scale that is not positive, or when neither kind of bar is
// switched on. A failure while drawing ends the drawing silently.
void DrawRevisions(TVDocument* Doc, platform::TCanvas* Canvas, double OriginX, double OriginY, double PxWidth,
                   double PxHeight, double Scale, int OffsetX, int OffsetY);

// The visual block that shows (Fragment, Index): for a run the word holding the character or the space at it,
// otherwise (and when nothing matches) the fragment's first block; nil without a fragment or blocks.
TVBlock* FindVBlock(const TUFragment* Fragment, int Index);

// Document coordinates of the block's corner: X and Y summed over the block and all its parents.
TVCoords GetVBlockAbsCoords(const TVBlock* Block);

// The line that holds the block as its child; nil when its parent is no line (a float's or an absolute's
// container lies in its area).
TVContainer* LineOf(const TVBlock* Block);

// The position "index 1 of the end run", which a move right at the very end of an area gives for a selection end,
// as the editing operations take it: (that run, 0). Any other position is left as it is.
void NormalizeEndPosition(TUFragment*& Fragment, int& Index);

// Fills Modification's Fragment and Index with the position one character left of the change: from the caret Pos,
// else from the start of a range Selection; Index -1 when that position is the start of its area or for a cell
// selection; nothing otherwise.
void SetStartPosition(TUModification& Modification, const TUCursorPos* Pos, const TUSelection* Selection);

// Moves a caret over the laid-out document. Side Top and Bottom (Step 0 only) go to the line above or below at the
// document x X; Left and Right go by a character (Step 0), to a word start (Step 1) or to the line's first or last
// block (Step 2). Fields are crossed whole; KeepInField keeps a move down or right at the field's end.
// AsNew: the result is a new position the caller owns (nil when the caret cannot move) and Pos is left alone;
// otherwise Pos itself is moved (or left as it is) and returned. Nil for a nil Pos or one of kind None.
TUCursorPos* CursorPosMovement(TUCursorPos* Pos, TUSideType Side, int Step, bool AsNew, double X, bool KeepInField);

// Helpers of the view component's face: the integer codes of the horizontal and vertical alignments that the
// toolbar events carry and the formatting calls take.
#pragma once

#include "Kelm_SDK_Kelm.h"

class TKavrStyle;
class TPelk;

// Sub 1 and super 2 keep their code; base and every other value is 0.
int TUVAlignToInt(TUVAlignType VAlign);
TUVAlignType IntToTUVAlign(int Value);

// Right 1, center 2 and justify 3 keep their code; left, justify-all and every other value is 0.
int TUHAlignToInt(TUHAlignType HAlign);
TUHAlignType IntToTUHAlign(int Value);

// Applies a font, paragraph or combined style of a style table to the view's caret or selection: the font part with
// every character attribute but the link (a range widening to whole paragraphs), then the paragraph part with every
// paragraph attribute but the revision, after which the view is laid out and redrawn. Nothing for a nil style or view or another style type.
void ApplyStyle(const TKavrStyle* Style, TPelk* Pelk);

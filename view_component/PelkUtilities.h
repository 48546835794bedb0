// Helpers of the view component's face: the integer codes of the horizontal and vertical alignments that the
// toolbar events carry and the formatting calls take.
#pragma once

#include "Kelm_SDK_Kelm.h"

// Sub 1 and super 2 keep their code; base and every other value is 0.
int TUVAlignToInt(TUVAlignType VAlign);
TUVAlignType IntToTUVAlign(int Value);

// Right 1, center 2 and justify 3 keep their code; left, justify-all and every other value is 0.
int TUHAlignToInt(TUHAlignType HAlign);
TUHAlignType IntToTUHAlign(int Value);

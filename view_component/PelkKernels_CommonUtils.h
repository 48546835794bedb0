// Small helpers shared by the view engine's units: rounding of document lengths to pixels, caret tests at the edges
// of an area, and the comma texts of string-list settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Kelm_SDK_Edit.h"
#include "Plix_SDK_Plix.h"

// The largest integer not above X. NaN, an infinity or a value outside the Integer range cannot be rounded: it is
// clamped (NaN to 0, the infinities and values past the range to the nearest end of the range) and reported to the
// exception observer as "OEGeneral_InternalError" (unit "PelkKernels_CommonUtils", routine "Floor").
int Floor(double X);

// The caret stands at index 0 of the first fragment of the first paragraph of its area (document, cell or segment).
bool StartOfAreaPartsList(const TUCursorPos* CursorPos);
// The caret stands at an end-of-paragraph run of the last paragraph of its area.
bool EndOfAreaPartsList(const TUCursorPos* CursorPos);

// The first laid-out block of a document object; nil when it has none.
TVBlock* FirstVBlock(const TUObject* Obj);
// The offset of the boundary before character Index of a laid-out word, in document units; 0 at or before its first.
double CaretOffset(const TVText* Text, int Index);

// The position's laid-out block in absolute document coordinates, X advanced to the character at Index inside a
// word; Width and Height are the block's. All 0 when the position has no laid-out block.
struct TPositionAbsCoord {
  double X = 0, Y = 0, Width = 0, Height = 0;
};
TPositionAbsCoord GetPositionAbsCoord(const TUFragment* Fragment, int Index);

// The class library's comma text: items split at commas and blanks (a double-quoted item keeps its blanks and
// commas, "" inside quotes is one quote); empty items between commas are kept, blanks alone give none.
std::vector<std::string> CommaTextToList(std::string_view Text);
// Items joined with ","; an item holding a blank, comma or quote is written double-quoted.
std::string ListToCommaText(const std::vector<std::string>& List);

// The light tint of a colour: each component c becomes c + ((255 - c) div 5) x 4.
TUColor LightColor(TUColor Color);

// The shell's "open" for a block's file: only a file inside the document's folder that is neither a program nor a
// script; anything else is refused with a message naming FullName.
void ShellOpenBlockFile(const TUDocument& Doc, const std::string& Name, bool AbsPath, const std::string& FullName);
void ShellOpenBlockFile(const TUDocument& Doc, const TUFile& File, const std::string& FullName);

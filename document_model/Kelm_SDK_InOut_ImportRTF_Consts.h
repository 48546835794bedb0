// Slots of the RTF reader's property arrays and its special actions.
#pragma once

namespace rtf_consts {

// Common properties.
enum { cmDefaultFont = 0, cmDestination = 1, cmCount = 2 };
// Character properties.
enum { chBold = 0, chItalic, chUnderline, chSize, chFont, chColor, chHidden, chVAlign, chCount };
// Paragraph properties.
enum { paLeft = 0, paRight, paFirst, paAlign, paCount };
// Table properties: 1-4 border styles, 5-8 border colours, 9-12 border widths (top, right, bottom, left).
enum {
  tbStyle = 1,
  tbColor = 5,
  tbWidth = 9,
  tbBackground = 13,
  tbSide = 14,
  tbRowHeight = 15,
  tbVAlign = 17,
  tbLeft = 18,
  tbCount = 19
};
// Picture properties.
// pcBlip: 0 none, 1 PNG, 2 JPEG.
enum { pcWidth = 0, pcHeight, pcWidthGoal, pcHeightGoal, pcScaleX, pcScaleY, pcMetafile, pcBlip, pcCount };

// Special actions.
enum {
  spFontTable = 0,
  spColorTable = 1,
  spBin = 2,
  spHex = 3,
  spSkipGroup = 4,
  spPar = 5,
  spPard = 6,
  spPlain = 7,
  spRow = 8,
  spCell = 9,
  spInTable = 10,
  spRowDefinition = 11,
  spBorderStyle = 20,
  spBorderWidth = 21,
  spBorderColor = 22,
  spCellX = 25,
  spPicture = 30,
  spUnicodeSkip = 40,
  spRaise = 41,
  spLower = 42,
  spReadGroup = 43,
  spShapePicture = 44,
  spNonShapePicture = 45
};

inline constexpr const char* kUnitImportRTF = "Kelm_SDK_InOut_ImportRTF";
inline constexpr const char* kUnitImportRTFUtils = "Kelm_SDK_InOut_ImportRTF_Utils";

}  // namespace rtf_consts

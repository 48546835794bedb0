/*
 * Translates alignment enumerations to integer codes and back, and applies a style from a style
 * table to a view. ApplyStyle sorts the style by type into a font part, a paragraph part or both,
 * then hands each part to the view. Alignments take two steps there: GetUVAlign or GetUHAlign
 * converts the style's own value, and the functions here turn the result into the code.
 */
#include "PelkUtilities.h"

#include "Kavr_StyleTables.h"
#include "Kavr_StyleTables_Utils.h"
#include "Pelk.h"

int TUVAlignToInt(TUVAlignType VAlign) {
  switch (VAlign) {
    case cuVAlign_Sub:
      return 1;
    case cuVAlign_Super:
      return 2;
    default:
      return 0;
  }
}

TUVAlignType IntToTUVAlign(int Value) {
  switch (Value) {
    case 1:
      return cuVAlign_Sub;
    case 2:
      return cuVAlign_Super;
    default:
      return cuVAlign_Base;
  }
}

// Values without a case share code 0 with left, so a justify-all alignment sent through here and
// IntToTUHAlign comes back as left.
int TUHAlignToInt(TUHAlignType HAlign) {
  switch (HAlign) {
    case cuHAlign_Right:
      return 1;
    case cuHAlign_Center:
      return 2;
    case cuHAlign_Justify:
      return 3;
    default:
      return 0;
  }
}

TUHAlignType IntToTUHAlign(int Value) {
  switch (Value) {
    case 1:
      return cuHAlign_Right;
    case 2:
      return cuHAlign_Center;
    case 3:
      return cuHAlign_Justify;
    default:
      return cuHAlign_Left;
  }
}

void ApplyStyle(const TKavrStyle* Style, TPelk* Pelk) {
  if (!Style || !Pelk) return;
  const TKavrStyleType type = TKavrStyleTable::ClassToStyleType(Style);
  // This filter must precede the casts below: static_cast checks nothing at run time, and the last
  // branch takes whatever is left as a paragraph style.
  if (type != kstFont && type != kstPara && type != kstCombo) return;
  const TKavrFontStyle* font = nullptr;
  const TKavrParaStyle* para = nullptr;
  if (type == kstCombo) {
    const auto* combo = static_cast<const TKavrComboStyle*>(Style);
    // Either reference may be null. A combined style with only a font part then acts like a plain
    // font style, with flags 3.
    font = combo->FontStyleRef;
    para = combo->ParaStyleRef;
  } else if (type == kstFont) {
    font = static_cast<const TKavrFontStyle*>(Style);
  } else {
    para = static_cast<const TKavrParaStyle*>(Style);
  }
  // Every attribute but the link (font) and the revision (paragraph): a style never removes links or revision marks.
  const TByteSet fontAttrs{0, 2, 3, 4, 5, 6, 7};
  const TByteSet paraAttrs{0, 1, 2, 3, 4, 5, 6, 7};
  if (font) {
    const TUColor c = TColorToTUColor(font->Color);
    // Alone, the font style also lays out and redraws: nothing else follows that would.
    const std::uint8_t flags = para ? 2 : 2 | 1;
    // The empty string fills the link argument, whose attribute 1 is missing from fontAttrs.
    Pelk->SetFontStyle(fontAttrs, font->Name, TUVAlignToInt(GetUVAlign(font->VAlign)), "", font->FontName, font->FontSize,
                       c.R, c.G, c.B, font->Bold, font->Italic, font->Underline, flags);
  }
  if (para)
    Pelk->SetParaStyle(paraAttrs, para->Name, TUHAlignToInt(GetUHAlign(para->HAlign)), para->Indent, para->MarginLeft,
                       para->MarginRight, para->MarginTop, para->MarginBottom, para->LinesSpacing, para->Clear, "", 3);
}

// The built-in style set of the view component: eighteen named paragraph-and-character styles, made once when the
// library loads, that give prepared documents their look. Callers address the styles by index (7 "paragraph",
// 10 "tabletext", ...) and copy their fields into paragraphs and runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Kelm_SDK_Kelm.h"

// One style. Lengths are document units; HAlign is 0 left, 1 right, 2 center, 3 justify.
class TStyleAttrs {
 public:
  std::string Name;  // becomes the Style of every paragraph and run the style is applied to
  int MarginLeft = 0;
  int MarginRight = 0;
  int MarginTop = 0;
  int MarginBottom = 0;
  int LinesSpacing = 0;
  int Indent = 0;
  int HAlign = 0;
  std::string FontName;
  double FontSize = 0;
  int R = 0;
  int G = 0;
  int B = 0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
};

// The owning list of styles; a style's position is its index.
class TPelkStyles {
 public:
  // The eighteen styles in index order.
  TPelkStyles();
  ~TPelkStyles();
  TPelkStyles(const TPelkStyles&) = delete;
  TPelkStyles& operator=(const TPelkStyles&) = delete;

  // Frees every style, from the last to the first, and empties the list.
  void Clear();
  // The style at the 0-based Index, owned by the set; platform::EListError outside the list.
  TStyleAttrs* GetStyles(int Index) const;
  int Count() const { return static_cast<int>(items_.size()); }

 private:
  std::vector<std::unique_ptr<TStyleAttrs>> items_;
};

// The process-wide set, made when the library is loaded and kept until the process ends. Read only.
extern TPelkStyles* const PStls;

// The colour as six upper-case hexadecimal digits, red, green, blue ("000000" for black); "" for nil.
std::string GetHexColor(const TStyleAttrs* Attrs);

// The style's colour as a model colour (components clamped to 0..255).
TUColor StyleColor(const TStyleAttrs* Attrs);

// Applies a style to a paragraph: Style, Indent, the four margins, LinesSpacing and HAlign (0..3, any other value
// gives cuHAlign_Left). Nil style or paragraph: nothing.
void ApplyStyleToParagraph(const TStyleAttrs* Attrs, TUParagraph* Paragraph);
// Applies a style to a run: Style, Font, Bold, Italic, Underline, Size and Color. Nil style or run: nothing.
void ApplyStyleToChars(const TStyleAttrs* Attrs, TUChars* Chars);

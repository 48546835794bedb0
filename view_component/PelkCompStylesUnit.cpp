/*
 * Holds the process-wide list of built-in text styles and copies a chosen style onto document
 * paragraphs and characters. A constant table supplies what differs between styles; the
 * constructor turns each row into an owned, modifiable attribute object and fills in the values
 * common to all. Callers reach the list through one shared pointer, fetch a style by index and
 * pass it to the apply functions. These copy values, so a later change to a style does not reach
 * text already formatted.
 */
#include "PelkCompStylesUnit.h"

#include <algorithm>
#include <cstdint>

#include "Platform_Numbers.h"

namespace {

// The three font sizes, as stored: 14, 12 and 10 points in document units.
constexpr double kSize14 = 18.6666666666667;
// Points times 4/3: 12 * 4 / 3 = 16.
constexpr double kSize12 = 16.0;
constexpr double kSize10 = 13.3333333333333;

// HAlign holds the codes decoded in ApplyStyleToParagraph: 0 left, 1 right, 2 center, 3 justify.
struct TStyleRow {
  const char* Name;
  int MarginTop;
  int MarginBottom;
  int HAlign;
  double FontSize;
  int R, G, B;
  bool Bold;
  bool Italic;
};

// Index order is part of the interface.
constexpr TStyleRow kStyles[] = {
    {"centerhead2", 10, 0, 2, kSize14, 0, 0, 0, true, true},
    {"sidehead0", 10, 0, 0, kSize14, 0, 0, 0, true, false},
    {"sidehead1", 8, 0, 0, kSize14, 0, 0, 0, true, false},
    {"sidehead2", 8, 0, 0, kSize12, 0, 0, 0, true, false},
    {"sidehead3", 6, 0, 0, kSize10, 0, 0, 0, true, false},
    {"sidehead4", 6, 0, 0, kSize10, 0, 0, 0, false, false},
    {"sidehead5", 6, 0, 0, kSize10, 0, 0, 0, false, true},
    {"paragraph", 3, 3, 3, kSize10, 0, 0, 0, false, false},
    {"caption", 9, 0, 2, kSize10, 0, 0, 0, false, true},
    {"listitem", 2, 2, 3, kSize10, 0, 0, 0, false, false},
    {"tabletext", 3, 3, 0, kSize10, 0, 0, 0, false, false},
    {"tableheader", 3, 3, 0, kSize10, 0, 0, 0, false, false},
    {"warningtitle", 8, 0, 3, kSize12, 255, 0, 0, true, false},
    {"warningtext", 3, 3, 3, kSize10, 255, 0, 0, true, false},
    {"cautiontitle", 8, 0, 3, kSize12, 170, 0, 0, true, false},
    {"cautiontext", 6, 3, 3, kSize10, 170, 0, 0, true, false},
    {"notetitle", 5, 0, 3, kSize10, 0, 0, 160, true, false},
    {"notetext", 3, 3, 3, kSize10, 0, 0, 160, false, false},
};

// Clamps before narrowing: 300 becomes 255, where the bare cast would wrap it to 44.
std::uint8_t Component(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

TPelkStyles& ProcessStyles() {
  static TPelkStyles styles;
  return styles;
}

}  // namespace

// Set during static initialisation, so initialisers in other source files must not count on it
// being filled yet.
TPelkStyles* const PStls = &ProcessStyles();

TPelkStyles::TPelkStyles() {
  for (const TStyleRow& row : kStyles) {
    auto s = std::make_unique<TStyleAttrs>();
    s->Name = row.Name;
    s->MarginLeft = 3;
    s->MarginRight = 3;
    s->MarginTop = row.MarginTop;
    s->MarginBottom = row.MarginBottom;
    s->LinesSpacing = 0;
    s->Indent = 0;
    s->HAlign = row.HAlign;
    s->FontName = "Arial";
    s->FontSize = row.FontSize;
    s->R = row.R;
    s->G = row.G;
    s->B = row.B;
    s->Bold = row.Bold;
    s->Italic = row.Italic;
    s->Underline = false;
    items_.push_back(std::move(s));
  }
}

TPelkStyles::~TPelkStyles() { Clear(); }

// Frees the styles from last to first; pointers obtained from GetStyles dangle afterwards.
void TPelkStyles::Clear() {
  while (!items_.empty()) items_.pop_back();
}

TStyleAttrs* TPelkStyles::GetStyles(int Index) const {
  // Checked while still signed, since a negative index would turn into a huge one in the cast
  // below.
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  return items_[static_cast<std::size_t>(Index)].get();
}

// Red, green, blue, two digits each, so black gives 000000. A null style gives an empty string.
std::string GetHexColor(const TStyleAttrs* Attrs) {
  if (!Attrs) return {};
  return platform::IntToHex(Component(Attrs->R), 2) + platform::IntToHex(Component(Attrs->G), 2) +
         platform::IntToHex(Component(Attrs->B), 2);
}

TUColor StyleColor(const TStyleAttrs* Attrs) {
  if (!Attrs) return {};
  return CreateTUColor(Component(Attrs->R), Component(Attrs->G), Component(Attrs->B));
}

// Overwrites the paragraph's own settings; does nothing if either pointer is null.
void ApplyStyleToParagraph(const TStyleAttrs* Attrs, TUParagraph* Paragraph) {
  if (!Attrs || !Paragraph) return;
  Paragraph->Style = Attrs->Name;
  Paragraph->Indent = Attrs->Indent;
  Paragraph->Margin[cuSide_Left] = Attrs->MarginLeft;
  Paragraph->Margin[cuSide_Right] = Attrs->MarginRight;
  Paragraph->Margin[cuSide_Top] = Attrs->MarginTop;
  Paragraph->Margin[cuSide_Bottom] = Attrs->MarginBottom;
  Paragraph->LinesSpacing = Attrs->LinesSpacing;
  switch (Attrs->HAlign) {
    case 1: Paragraph->HAlign = cuHAlign_Right; break;
    case 2: Paragraph->HAlign = cuHAlign_Center; break;
    case 3: Paragraph->HAlign = cuHAlign_Justify; break;
    // Covers 0 and any unknown code.
    default: Paragraph->HAlign = cuHAlign_Left; break;
  }
}

void ApplyStyleToChars(const TStyleAttrs* Attrs, TUChars* Chars) {
  if (!Attrs || !Chars) return;
  Chars->Style = Attrs->Name;
  Chars->Font = Attrs->FontName;
  Chars->Bold = Attrs->Bold;
  Chars->Italic = Attrs->Italic;
  Chars->Underline = Attrs->Underline;
  Chars->Size = Attrs->FontSize;
  // Goes through StyleColor so that out-of-range components are clamped here too.
  Chars->Color = StyleColor(Attrs);
}

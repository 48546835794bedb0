/*
 * Keeps a scroll position within a range shortened by the page size, and converts alignment and
 * list enums to or from integer indexes. SetParams and SetPageSize both validate before storing,
 * then clamp the position against MaxPosition. The converters hold no state and map unexpected
 * input to a fallback instead of failing.
 */
#include "PelkKernels_Classes.h"

#include <algorithm>

// Range 0 to 99 with page size 10 stops at 90, so the last page shows 90 to 99.
int TPelkScrollBar::MaxPosition() const { return pageSize_ > 0 ? std::max(min_, max_ - pageSize_ + 1) : max_; }

void TPelkScrollBar::SetParams(int APosition, int AMin, int AMax) {
  if (AMax < AMin || AMax < pageSize_) throw EPelkInvalidOperation("Scroll bar property out of range");
  const int old = position_;
  min_ = AMin;
  max_ = AMax;
  // The new bounds must be stored first because MaxPosition reads them; its result is never below
  // min_, as std::clamp requires.
  position_ = std::clamp(APosition, min_, MaxPosition());
  if (position_ != old && OnChange) OnChange(this);
}

void TPelkScrollBar::SetPageSize(int Value) {
  if (Value < 0 || Value > max_) throw EPelkInvalidOperation("Scroll bar property out of range");
  pageSize_ = Value;
  // A larger page can pull the position back; OnChange is not called here.
  position_ = std::clamp(position_, min_, MaxPosition());
}

void TPelkScrollBar::Scroll(TScrollCode Code, int ScrollPos) {
  if (OnScroll) OnScroll(this, Code, ScrollPos);
  SetPosition(ScrollPos);
  Changed();
}

int TUHAlignTypeToIndex(TUHAlignType Value) {
  switch (Value) {
    case cuHAlign_Left: return 0;
    case cuHAlign_Right: return 1;
    case cuHAlign_Center: return 2;
    case cuHAlign_Justify: return 3;
    case cuHAlign_Justify_All: return 3;  // a toolbar writing the index back must not centre the text
  }
  return 0;
}

TUHAlignType IndexToTUHAlignType(int Index) {
  switch (Index) {
    case 0: return cuHAlign_Left;
    case 1: return cuHAlign_Right;
    case 3: return cuHAlign_Justify;
    // Index 2 and any out-of-range index land here.
    default: return cuHAlign_Center;
  }
}

int TUVAlignTypeToIndex(TUVAlignType Value) {
  switch (Value) {
    case cuVAlign_Sub: return 1;
    case cuVAlign_Super: return 2;
    default: return 0;
  }
}

TUVAlignType IndexToTUVAlignType(int Index) {
  if (Index == 0) return cuVAlign_Base;
  if (Index == 1) return cuVAlign_Sub;
  // Negative indexes also end up as superscript.
  return cuVAlign_Super;
}

TUListType IndexToTUListType(int Index) {
  if (Index == 1) return cuList_Roman;
  if (Index == 2) return cuList_Arabic;
  return cuList_None;
}

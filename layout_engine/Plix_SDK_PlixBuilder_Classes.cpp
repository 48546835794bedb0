/*
 * Makes the small work records of line layout and keeps the per-block metrics array, whose count
 * moves apart from its storage, so refilling it allocates just when that storage is full.
 */
#include "Plix_SDK_PlixBuilder_Classes.h"

#include <algorithm>

TTextInfo CreateTextInfo(double Ascent, int OffsetKind) {
  return TTextInfo{Ascent, 0.0, static_cast<std::uint8_t>(OffsetKind)};
}

int TUVAlignTypeToOffsetType(TUVAlignType VAlign) {
  switch (VAlign) {
    case cuVAlign_Sub: return 1;
    case cuVAlign_Super: return 2;
    default: return 0;
  }
}

void TTextInfoArray::Add(const TTextInfo& Info) {
  if (count_ >= static_cast<int>(items_.size())) items_.resize(items_.size() + 99);  // grows by 99 entries
  items_[static_cast<std::size_t>(count_++)] = Info;
}

void TTextInfoArray::Clear() { count_ = 0; }  // the storage stays for the next line

// Can shrink but not grow: 5 on three entries leaves 3, and a negative count gives 0.
void TTextInfoArray::SetCount(int NewCount) { count_ = std::clamp(NewCount, 0, count_); }

TContentsFillMode CreateTContentsFillMode(TContentsFillKind Kind, int Index, int Limit) {
  return TContentsFillMode{Kind, Index, Limit};
}

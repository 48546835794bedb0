// Work records of the line builder: the text metrics of each block of a line and the way finished lines fill an
// area.
#pragma once

#include <cstdint>
#include <vector>

#include "Kelm_SDK_Kelm.h"

// For text, the run's font ascent and height at full size; for an inline block, Ascent is the block's height and
// Height 0. OffsetKind: 0 base, 1 subscript, 2 superscript.
struct TTextInfo {
  double Ascent = 0;
  double Height = 0;
  std::uint8_t OffsetKind = 0;
};
// The form of an inline block: Ascent given, Height 0.
TTextInfo CreateTextInfo(double Ascent, int OffsetKind);
// cuVAlign_Sub 1, cuVAlign_Super 2, anything else 0.
int TUVAlignTypeToOffsetType(TUVAlignType VAlign);

// One entry per block of a line, in the same order.
class TTextInfoArray {
 public:
  TTextInfoArray() = default;
  void Add(const TTextInfo& Info);
  void Clear();
  // Keeps the first Count entries.
  void SetCount(int NewCount);
  int Count() const { return count_; }
  const TTextInfo& operator[](int Index) const { return items_[static_cast<std::size_t>(Index)]; }
  TTextInfo& operator[](int Index) { return items_[static_cast<std::size_t>(Index)]; }
  // The entry at Index, or a zero record outside the array.
  TTextInfo At(int Index) const { return Index >= 0 && Index < count_ ? (*this)[Index] : TTextInfo{}; }
  // Storage grows by 99 entries when full.
  int Capacity() const { return static_cast<int>(items_.size()); }

 private:
  int count_ = 0;
  std::vector<TTextInfo> items_;
};

enum TContentsFillKind {
  pkFill_Add,     // every finished line goes at the end of the area
  pkFill_Replace  // finished lines reuse the slots of an incremental rebuild
};

struct TContentsFillMode {
  TContentsFillKind Kind = pkFill_Add;
  int Index = 0;  // next slot to fill
  int Limit = 0;  // last slot that may be overwritten
};
TContentsFillMode CreateTContentsFillMode(TContentsFillKind Kind, int Index, int Limit);

// Small helper classes of the editing layer.
#pragma once

#include <vector>

// An ascending list of Double values with a parallel list of Integer tags. Values are compared exactly.
class TSortedFloatList {
 public:
  TSortedFloatList() = default;
  ~TSortedFloatList() { Clear(); }

  int Count() const noexcept { return static_cast<int>(Values_.size()); }
  void Clear() noexcept {
    Values_.clear();
    Tags_.clear();
  }
  // When a value equal to Value is present: its index, the list and that value's tag unchanged. Otherwise Value and
  // Tag are inserted before the first greater value and the new index is returned.
  int Add(double Value, int Tag);
  // True with the index of an equal value; False with the index of the first greater value, or Count when none.
  bool IndexOf(double Value, int& Index) const noexcept;

  // By index. An index outside 0..Count-1 raises std::out_of_range "Index (<index>) out of bounds".
  double GetItem(int Index) const;
  int GetTag(int Index) const;
  void SetTag(int Index, int Tag);
  // Writes in place, without re-sorting.
  void SetItem(int Index, double Value);

 private:
  void CheckIndex(int Index) const;

  std::vector<double> Values_;
  std::vector<int> Tags_;
};

/*
 * Keeps values and their integer tags in two parallel vectors, where one linear search yields
 * either the match or the insertion point, so both vectors grow at the same index and stay equal
 * in length.
 */
#include "Kelm_SDK_Edit_Classes.h"

#include <stdexcept>
#include <string>

#include "Platform_Numbers.h"

int TSortedFloatList::Add(double Value, int Tag) {
  int index = 0;
  if (IndexOf(Value, index)) return index;
  Values_.insert(Values_.begin() + index, Value);
  Tags_.insert(Tags_.begin() + index, Tag);
  return index;
}

bool TSortedFloatList::IndexOf(double Value, int& Index) const noexcept {
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    const double v = Values_[static_cast<std::size_t>(i)];
    if (v == Value) {
      Index = i;
      return true;
    }
    // Stopping early relies on ascending order: among 1, 3, 5 a search for 4 stops at 5 and gives
    // index 2, where Add then inserts.
    if (v > Value) {
      Index = i;
      return false;
    }
  }
  Index = count;
  return false;
}

void TSortedFloatList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("Index (" + platform::IntToStr(Index) + ") out of bounds");
}

double TSortedFloatList::GetItem(int Index) const {
  CheckIndex(Index);
  return Values_[static_cast<std::size_t>(Index)];
}

int TSortedFloatList::GetTag(int Index) const {
  CheckIndex(Index);
  return Tags_[static_cast<std::size_t>(Index)];
}

void TSortedFloatList::SetTag(int Index, int Tag) {
  CheckIndex(Index);
  Tags_[static_cast<std::size_t>(Index)] = Tag;
}

void TSortedFloatList::SetItem(int Index, double Value) {
  CheckIndex(Index);
  Values_[static_cast<std::size_t>(Index)] = Value;
}

// The back and forward history of visited data modules: their IDs in visiting order and the current position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TBFEngine {
 public:
  TBFEngine() = default;

  // Records a visit: the current entry again changes nothing; the entry just before or after the current one moves
  // the position there; any other ID is inserted right after the current entry and becomes current.
  void Visit(std::string_view ID);
  bool CanBack() const;
  bool CanForward() const;
  // The entry before the current one; empty when there is none.
  std::string PreviousID() const;
  // The entries before (after) the current one, nearest first, at most ten.
  std::vector<std::string> BackList() const;
  std::vector<std::string> ForwardList() const;

  const std::vector<std::string>& Entries() const { return entries_; }
  int Current() const { return current_; }

 private:
  static constexpr int kListLength = 10;
  std::vector<std::string> entries_;
  int current_ = 0;
};

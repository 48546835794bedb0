/*
 * Keeps one list of IDs and a position in it. Visit alone changes them and the other methods read
 * both, so the position stays a valid index once an ID is recorded.
 */
#include "BFEngineUnit.h"

void TBFEngine::Visit(std::string_view ID) {
  const int count = static_cast<int>(entries_.size());
  if (count == 0) {
    entries_.emplace_back(ID);
    current_ = 0;
    return;
  }
  if (entries_[static_cast<std::size_t>(current_)] == ID) return;
  if (current_ > 0 && entries_[static_cast<std::size_t>(current_ - 1)] == ID) {
    --current_;
    return;
  }
  if (current_ + 1 < count && entries_[static_cast<std::size_t>(current_ + 1)] == ID) {
    ++current_;
    return;
  }
  // With A, B, C and A current, visiting D gives A, D, B, C with D current; the entries ahead are
  // kept, not cut off.
  entries_.insert(entries_.begin() + current_ + 1, std::string(ID));
  ++current_;
}

bool TBFEngine::CanBack() const { return entries_.size() >= 2 && current_ != 0; }

bool TBFEngine::CanForward() const {
  return entries_.size() >= 2 && current_ != static_cast<int>(entries_.size()) - 1;
}

std::string TBFEngine::PreviousID() const {
  if (entries_.size() < 2 || current_ == 0) return {};
  return entries_[static_cast<std::size_t>(current_ - 1)];
}

std::vector<std::string> TBFEngine::BackList() const {
  std::vector<std::string> out;
  // With current_ at 12 this gives entries 11 down to 2, ten in all.
  for (int i = current_ - 1; i >= 0 && static_cast<int>(out.size()) < kListLength; --i)
    out.push_back(entries_[static_cast<std::size_t>(i)]);
  return out;
}

std::vector<std::string> TBFEngine::ForwardList() const {
  std::vector<std::string> out;
  for (int i = current_ + 1; i < static_cast<int>(entries_.size()) && static_cast<int>(out.size()) < kListLength; ++i)
    out.push_back(entries_[static_cast<std::size_t>(i)]);
  return out;
}

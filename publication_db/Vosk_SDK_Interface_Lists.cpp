/*
 * Normalises a list of node IDs, looks each one up once to collect its relatives' IDs, then merges
 * those in and normalises again.
 */
#include <algorithm>

#include "Platform_Text.h"
#include "Vosk_SDK_Interface.h"

namespace {

bool LessText(const std::string& a, const std::string& b) { return platform::CompareText(a, b) < 0; }
bool SameEntry(const std::string& a, const std::string& b) { return platform::SameText(a, b); }

void SortUnique(std::vector<std::string>& list) {
  // Entries differing only in letter case keep their order, so the earliest spelling survives;
  // unique drops neighbours only and needs this sort first.
  std::stable_sort(list.begin(), list.end(), LessText);
  list.erase(std::unique(list.begin(), list.end(), SameEntry), list.end());
}

}  // namespace

void ExpandList(IPDatabase& Database, std::vector<std::string>& List) {
  SortUnique(List);
  // Collected apart, since growing List inside the loop would invalidate its iterators.
  std::vector<std::string> added;
  for (const std::string& id : List) {
    auto section = std::dynamic_pointer_cast<IPSection>(Database.GetNodeByID(id));
    // Not a section: passed over, so the answer does not depend on where such an entry sorts.
    if (!section) continue;
    const TPSectionType type = section->GetSectionType();
    if (type == pstDataModule) {
      for (int i = 0, n = section->GetCount(); i < n; ++i) {
        if (auto child = section->GetChildren(i)) added.push_back(child->GetID());
      }
    } else if (type == pstDMVersion) {
      if (auto parent = section->GetParent()) added.push_back(parent->GetID());
    }
  }
  if (added.empty()) return;
  List.insert(List.end(), added.begin(), added.end());
  // Two listed issues of one data module each append its ID; this leaves one.
  SortUnique(List);
}

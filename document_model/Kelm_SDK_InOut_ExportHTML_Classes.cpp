// The resource table of the HTML export.
#include <cstdio>

#include "Kelm_SDK_InOut_ExportHTML.h"
#include "Platform_Errors.h"
#include "Platform_Text.h"

std::string TExternalResourceTable::AddExternalResource(const std::string& Path, TExternalResourceType Kind,
                                                        bool AbsPath) {
  // A known path keeps the Kind and AbsPath of its first call; those given now are ignored.
  if (int i = ExternalResourceIndex(Path); i >= 0) return rows_[static_cast<std::size_t>(i)].Id;
  // The placeholder and the index entry both use the row count, so they must be made before
  // push_back. The first path gets "ext_re$#00000" and row 0.
  std::string id = GetNewTempId(*this);
  index_.emplace(platform::LowerCase(Path), GetCount());
  rows_.push_back({id, "", Path, Kind, AbsPath});
  return id;
}

int TExternalResourceTable::ExternalResourceIndex(const std::string& Path) const {
  const auto it = index_.find(platform::LowerCase(Path));
  return it == index_.end() ? -1 : it->second;
}

// The reference points into rows_, so it must not be kept across AddExternalResource or Clear.
const TExternalResourceTable::TRow& TExternalResourceTable::Row(int Index) const {
  if (Index < 0 || Index >= GetCount())
    throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return rows_[static_cast<std::size_t>(Index)];
}

const std::string& TExternalResourceTable::GetId(int Index) const { return Row(Index).Id; }
const std::string& TExternalResourceTable::GetExtResource(int Index) const { return Row(Index).Source; }
TExternalResourceType TExternalResourceTable::GetExtResourceType(int Index) const { return Row(Index).Type; }
bool TExternalResourceTable::GetExtResourceAbsPath(int Index) const { return Row(Index).AbsPath; }
const std::string& TExternalResourceTable::GetLocalResource(int Index) const { return Row(Index).Local; }
void TExternalResourceTable::SetLocalResource(int Index, const std::string& Local) {
  // Called only for its range check, which raises before anything is written.
  Row(Index);
  rows_[static_cast<std::size_t>(Index)].Local = Local;
}

std::vector<std::string> TExternalResourceTable::GetRow(int Index) const {
  const TRow& row = Row(Index);
  // Source comes before Local here, unlike the field order of TRow.
  return {row.Id, row.Source, row.Local};
}

void TExternalResourceTable::Clear() {
  // Rows and index must go together, or a stale entry would point at a row that is gone.
  // Placeholders then restart at 00000.
  rows_.clear();
  index_.clear();
  TablesCount = 0;
}

std::string GetNewTempId(const TExternalResourceTable& Resources) {
  char digits[24];
  // With 12 rows present the next placeholder is "ext_re$#00012".
  std::snprintf(digits, sizeof digits, "%05d", Resources.GetCount());
  return std::string("ext_re$#") + digits;
}

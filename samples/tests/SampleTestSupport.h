// Helpers shared by the generator's tests: private folders, snapshots of folder trees, reading the generated
// publication back through the database, the document model and the XML tree.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_Kelm.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_TestSupport.h"
#include "Platform_Text.h"
#include "SamplePublication.h"
#include "Vosk_SDK_Browser.h"
#include "XMLUnit.h"

namespace samples_test {

namespace fs = std::filesystem;

// A UTF-8 literal as std::string (for expected texts compared in UTF-8).
inline std::string U(std::u8string_view s) { return std::string(s.begin(), s.end()); }

// A fresh folder path inside the process's private temporary folder (not created), removed when the object goes.
class TTempFolder : public platform::TTempFolder {
 public:
  TTempFolder() : platform::TTempFolder("samples", false) {}
};

// Every entry below a folder: relative path as CP1251 text with "/" separators, and the file's bytes ("<dir>" for a
// folder).
using TSnapshot = std::map<std::string, std::string>;

inline TSnapshot Snapshot(const fs::path& folder) {
  TSnapshot out;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = platform::FromFsPath(fs::relative(it->path(), folder));
    out[rel] = it->is_directory() ? std::string("<dir>") : platform::ReadFileBytes(it->path()).value_or("<unreadable>");
  }
  return out;
}

inline void WriteBytes(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  platform::WriteFileAtomic(file, bytes);
}

inline std::shared_ptr<TPDatabase> OpenDatabase(const fs::path& folder, bool allStructure = false) {
  auto db = TPDatabase::Create();
  db->SetAllStructure(allStructure);
  db->Load(folder);
  return db;
}

// "index.sgm" of a document folder in any letter case, read through the file front end as the viewer reads it;
// nil when missing.
inline TUPtr<TUDocument> LoadDocument(const fs::path& dir) {
  const auto file = platform::FindEntryCaseInsensitive(dir, "index.sgm");
  return file ? TUInOut::LoadUDocumentFromPath(*file) : nullptr;
}

inline std::unique_ptr<TXMLElement> LoadXml(const fs::path& dir, std::string_view name) {
  const auto file = platform::FindEntryCaseInsensitive(dir, name);
  return file ? LoadXMLFromFile(*file) : nullptr;
}

// Every object of a class in the document, in pre-order.
template <class T>
std::vector<T*> All(TUObject* root) {
  std::vector<T*> out;
  for (TUObject* o : root->Children())
    if (auto* t = dynamic_cast<T*>(o)) out.push_back(t);
  return out;
}

inline std::string ParagraphText(const TUParagraph* p) {
  std::string text;
  for (const TUFragment* f : p->Fragments)
    if (auto* c = dynamic_cast<const TUChars*>(f); c && c->Text != "\r") text += c->Text;
  return text;
}

// The section, document or soft link behind a node.
inline std::shared_ptr<IPSection> AsSection(const std::shared_ptr<IPNode>& n) {
  return std::dynamic_pointer_cast<IPSection>(n);
}
inline std::shared_ptr<IPDocument> AsDocument(const std::shared_ptr<IPNode>& n) {
  return std::dynamic_pointer_cast<IPDocument>(n);
}

inline std::string StoredID(const std::shared_ptr<IPNode>& n) { return n ? n->GetID().substr(5) : std::string(); }

// The nodes of the tree as the application sees it (indicators hidden), depth first, the root first.
inline std::vector<std::shared_ptr<IPNode>> ShownNodes(TPDatabase& db) {
  std::vector<std::shared_ptr<IPNode>> out;
  VoskWalkTree(db.GetRootSection(), [&](const std::shared_ptr<IPNode>& n) {
    out.push_back(n);
    return true;
  });
  return out;
}

}  // namespace samples_test

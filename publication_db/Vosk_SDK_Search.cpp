// The searches of the database: by name and full text, and over catalogue items. Both walk the tree as the
// application sees it (VoskWalkTree, indicators hidden while AllStructure is off).
#include <unordered_map>

#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"
#include "Vosk_SDK_Browser.h"
#include "Vosk_SDK_Utils.h"
#include "XMLUnit.h"

namespace fs = std::filesystem;

namespace {

bool IsSearchedCType(std::string_view ctype) { return ctype == "#idoc" || ctype == "#dm" || ctype == "#catalog"; }

// The folders one search looks into, each listed once by letter-case key, so that documents whose folder names
// differ in letter case from their stored IDs are found without listing their bucket folder once per document.
// A name is found as ResolveStoredName finds it: the same name first, else the first in byte order of the names
// equal to it but for letter case.
class TFolderListings {
 public:
  std::optional<fs::path> Find(const fs::path& dir, std::string_view name) {
    std::error_code ec;
    const fs::path exact = dir / platform::ToFsPath(name);
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    auto [it, made] = listings_.try_emplace(dir.native());
    if (made) {
      for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string onDisk = entry.path().filename().string();
        auto [slot, added] = it->second.try_emplace(platform::UpperCase(platform::Cp1251FromUtf8Bytes(onDisk)), onDisk);
        if (!added && onDisk < slot->second) slot->second = onDisk;
      }
    }
    const auto hit = it->second.find(platform::UpperCase(name));
    if (hit == it->second.end()) return std::nullopt;
    return dir / hit->second;
  }

  // The folder of a document of the database in Folder, as TPDocument::GetDirectory finds it.
  fs::path DocumentFolder(const fs::path& folder, IPDocument& doc) {
    auto* own = dynamic_cast<TPDocument*>(&doc);
    if (!own) return doc.GetDirectory();
    const std::string stored = own->StoredDirectory();
    if (stored.empty() || folder.empty()) return {};
    fs::path cur = folder;
    for (std::size_t pos = 0; pos <= stored.size();) {
      std::size_t end = stored.find('\\', pos);
      if (end == std::string::npos) end = stored.size();
      const auto hit = Find(cur, std::string_view(stored).substr(pos, end - pos));
      if (!hit) return {};  // a folder that is not there holds no file
      cur = *hit;
      pos = end + 1;
    }
    return cur;
  }

 private:
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> listings_;
};

// The file of a document folder in any letter case; nullopt when there is no folder or no such file.
std::optional<fs::path> FolderFile(const fs::path& dir, std::string_view name) {
  if (dir.empty() || !platform::DirectoryExists(dir)) return std::nullopt;
  auto file = platform::FindEntryCaseInsensitive(dir, name);
  if (!file || !platform::FileExists(*file)) return std::nullopt;
  return file;
}

// The file of a document's folder in any letter case; nullopt when the document has no folder or no such file.
std::optional<fs::path> DocumentFile(IPDocument& doc, std::string_view name) {
  const fs::path dir = doc.GetDirectory();
  if (dir.empty() || !platform::DirectoryExists(dir)) return std::nullopt;
  auto file = platform::FindEntryCaseInsensitive(dir, name);
  if (!file || !platform::FileExists(*file)) return std::nullopt;
  return file;
}

}  // namespace

std::vector<std::string> TPDatabase::Search(const std::shared_ptr<IPNode>& Root, std::string_view Text,
                                            bool FullText) {
  std::vector<std::string> found;
  const std::string wanted = platform::UpperCase(platform::Trim(Text));
  TFolderListings folders;
  VoskWalkTree(Root, [&](const std::shared_ptr<IPNode>& node) {
    if (Text.empty()) {
      found.push_back(node->GetID());
    } else if (IIs(node, IPSection::IID) && IsSearchedCType(node->GetCType())) {
      if (platform::UpperCase(node->GetName()).find(wanted) != std::string::npos) found.push_back(node->GetID());
    } else if (FullText && IIs(node, IPDocument::IID)) {
      auto doc = std::dynamic_pointer_cast<IPDocument>(node);
      if (const auto file = FolderFile(folders.DocumentFolder(folder_, *doc), "index.sgm")) {
        if (wanted.empty() || FullTextFind(file->parent_path(), Text)) {
          if (auto parent = node->GetParent()) found.push_back(parent->GetID());
        }
      }
      return false;
    }
    // The contents of a catalogue's child sections, and whatever hangs below a non-section, are not searched.
    auto parent = node->GetParent();
    if (parent && (!IIs(parent, IPSection::IID) || parent->GetCType() == "#catalog")) return false;
    return true;
  });
  return found;
}

std::vector<std::string> TPDatabase::CatalogSearch(const std::shared_ptr<IPNode>& Root, std::string_view CatalogueName,
                                                   const std::vector<std::string>& AttrIDs,
                                                   const std::vector<std::string>& Values) {
  std::vector<std::string> found;
  VoskWalkTree(Root, [&](const std::shared_ptr<IPNode>& node) {
    if (auto section = std::dynamic_pointer_cast<IPSection>(node)) {
      const std::string ctype = section->GetCType();
      if (ctype == "#dm" || ctype == "#idoc") return false;
      if (ctype == "#catalog" && !CatalogueName.empty() && section->GetEName() != CatalogueName) return false;
      return true;
    }
    auto doc = std::dynamic_pointer_cast<IPDocument>(node);
    if (!doc || doc->GetDocumentType() != pdtCatalogItem) return true;
    if (const auto file = DocumentFile(*doc, "CatalogueItemMain.xml")) {
      const std::unique_ptr<TXMLElement> item = LoadXMLFromFile(*file);
      if (!item) {
        NotifyExceptionObserver("OEVosk_SDK_Browser_DamagedCatalogueItem", "Vosk_SDK_Browser", "CatalogSearch",
                                {node->GetID(), platform::FromFsPath(*file)});
      } else if (CtValuesAccept(item.get(), AttrIDs, Values)) {
        found.push_back(node->GetID());
      }
    }
    return false;
  });
  return found;
}

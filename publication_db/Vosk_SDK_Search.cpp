// The searches of the database: by name and full text, and over catalogue items. Both walk the tree as the
// application sees it (VoskWalkTree, indicators hidden while AllStructure is off).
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
  VoskWalkTree(Root, [&](const std::shared_ptr<IPNode>& node) {
    if (Text.empty()) {
      found.push_back(node->GetID());
    } else if (IIs(node, IPSection::IID) && IsSearchedCType(node->GetCType())) {
      if (platform::UpperCase(node->GetName()).find(wanted) != std::string::npos) found.push_back(node->GetID());
    } else if (FullText && IIs(node, IPDocument::IID)) {
      auto doc = std::dynamic_pointer_cast<IPDocument>(node);
      if (const auto file = DocumentFile(*doc, "index.sgm")) {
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

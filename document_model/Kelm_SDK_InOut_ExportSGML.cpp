// Markup export with attached files: a document written next to its copied files, a segment written for the
// clipboard with its files in the clipboard folder.
#include <exception>
#include <system_error>

#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_InOut_Internal.h"
#include "Platform_Errors.h"
#include "Platform_Paths.h"
#include "Platform_Text.h"

namespace fs = std::filesystem;
using namespace kelm_inout;

namespace {

bool SameFolder(std::string_view folder, const fs::path& dir) {
  if (folder.empty()) return false;
  std::error_code ec;
  const bool same = fs::equivalent(platform::ToFsPath(folder), dir, ec);
  return !ec && same;
}

// The temporary changes an export makes to a document, undone when it goes out of scope.
class TExportChanges {
 public:
  TExportChanges() = default;
  TExportChanges(const TExportChanges&) = delete;
  TExportChanges& operator=(const TExportChanges&) = delete;
  ~TExportChanges() {
    for (auto& [table, conRef] : conRefs_) table->ConRef = std::move(conRef);
    for (auto& [file, name, absPath] : files_) {
      file->Name = std::move(name);
      file->AbsPath = absPath;
    }
    for (TUObject* obj : added_) FreeUObject(obj);
  }

  // The table is written with its content: without ConRef, and an empty one with one empty cell.
  void ExpandConRef(TUTable& table) {
    conRefs_.emplace_back(&table, table.ConRef);
    table.ConRef.clear();
    if (!table.Cols.empty() || !table.Rows.empty()) return;
    added_.push_back(table.AddTo(table.Cols, TUCol::CreateDefault()));
    TURow* row = table.AddTo(table.Rows, TURow::CreateDefault());
    added_.push_back(row);
    row->AddTo(row->Cells, TUCell::CreateDefault());
  }
  void Rename(TUFile& file, std::string name) {
    files_.emplace_back(&file, file.Name, file.AbsPath);
    file.Name = std::move(name);
    file.AbsPath = false;
  }

 private:
  std::vector<std::pair<TUTable*, std::string>> conRefs_;
  std::vector<std::tuple<TUFile*, std::string, bool>> files_;
  std::vector<TUObject*> added_;
};

}  // namespace

void ExportUDocumentToSGMLFile(std::string_view FileName, TUDocument& Document, TKelmFormatKind Kind) {
  const char* routine = "TUInOut.SaveUDocumentToFile";
  const fs::path target = CallerPath(FileName);
  const fs::path targetDir = target.parent_path();
  // Written into its own folder, the document's files are already where its names say.
  const bool ownFolder = SameFolder(Document.Folder, targetDir);

  // The file is made first, so that nothing is copied for a file that cannot be written.
  std::unique_ptr<platform::TFileWriteStream> out;
  try {
    out = std::make_unique<platform::TFileWriteStream>(target);
  } catch (const platform::EStreamError&) {
    Raise(kUnitExportSGML, "OEGeneral_FileCreateError", routine, {std::string(FileName)});
  }

  TExportChanges changes;
  TAttachedFileCopier copier(targetDir);
  for (TUObject* obj : Document.Children()) {
    if (auto* table = dynamic_cast<TUTable*>(obj); table && !table->ConRef.empty()) {
      changes.ExpandConRef(*table);
    } else if (auto* file = dynamic_cast<TUFile*>(obj); file && !file->Name.empty()) {
      if (ownFolder && !file->AbsPath) {
        // The file is already where its name says; a name whose file does not exist is written empty, as an
        // export elsewhere writes it.
        const auto source = ResolveAttachedFile(Document.Folder, file->Name, false, true);
        if (!source || !platform::FileExists(*source)) changes.Rename(*file, std::string());
        continue;
      }
      std::string name = copier.Copy(Document.Folder, file->Name, file->AbsPath, true);
      if (name != file->Name || file->AbsPath) changes.Rename(*file, std::move(name));
    }
  }
  Document.SaveToStream(*out, Kind);
  try {
    out->Commit();
  } catch (const platform::EStreamError&) {
    Raise(kUnitExportSGML, "OEGeneral_FileWriteError", routine, {"-1", std::string(FileName)});
  }
}

void ExportUSegmentToSGMLStream(platform::TStream& Stream, std::string_view TargetDir, TUPtr<TUSegment> Segment,
                                TKelmFormatKind Kind) {
  if (!Segment) return;
  const fs::path targetDir = TargetDir.empty() ? fs::path() : platform::ToFsPath(TargetDir);
  std::map<std::string, std::string> nameOf;  // source -> name in the target folder
  std::map<std::string, std::string> usedBy;  // upper-case name -> source
  for (TUObject* obj : Segment->Children()) {
    if (auto* table = dynamic_cast<TUTable*>(obj)) {
      table->ConRef.clear();
      continue;
    }
    auto* file = dynamic_cast<TUFile*>(obj);
    if (!file || file->Name.empty()) continue;
    const auto source = ResolveAttachedFile(Segment->FilePath, file->Name, file->AbsPath, true);
    std::string result;
    if (source && platform::FileExists(*source)) {
      const std::string key = source->lexically_normal().string();
      if (auto it = nameOf.find(key); it != nameOf.end()) {
        result = it->second;
      } else {
        // The file's own name, unless another file of this segment already took it.
        std::string name = BareName(file->Name, *source);
        for (auto u = usedBy.find(platform::UpperCase(name)); u != usedBy.end() && u->second != key;
             u = usedBy.find(platform::UpperCase(name)))
          name = NextFreeCandidate(name);
        try {
          if (targetDir.empty())
            Raise(kUnitAttachedFiles, "OEKelm_SDK_InOut_NoTargetFolder", "CopyAttachedFile",
                  {platform::FromFsPath(*source)});
          if (platform::CopyFileTo(*source, targetDir / platform::ToFsPath(name), true)) {
            result = name;
            nameOf.emplace(key, name);
            usedBy.emplace(platform::UpperCase(name), key);
          }
        } catch (...) {
          NotifyCaughtException(std::current_exception(), kUnitExportSGML, "ExportUSegmentToSGMLStream");
        }
      }
    }
    // A file that is not in the target folder is written without a name, so that nothing else of that name is
    // taken for it.
    file->Name = std::move(result);
    file->AbsPath = false;
  }
  Segment->FilePath = std::string(TargetDir);
  Segment->SaveToStream(Stream, Kind);
}

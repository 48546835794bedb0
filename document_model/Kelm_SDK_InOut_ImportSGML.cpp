// Markup import with attached files: a markup file or a segment stream becomes a segment whose files lie in the
// target folder.
#include <system_error>

#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_InOut_Internal.h"
#include "Platform_Paths.h"

namespace fs = std::filesystem;
using namespace kelm_inout;

namespace {

fs::path TargetPath(std::string_view TargetDir) {
  return TargetDir.empty() ? fs::path() : platform::ToFsPath(TargetDir);
}

// Copies every file the content names from folder into the target folder and renames the references.
void CopyFiles(TUObject& content, std::string_view folder, std::string_view TargetDir, bool allowAbsolute) {
  TAttachedFileCopier copier(TargetPath(TargetDir));
  for (TUFile* file : FilesOf(content)) {
    if (file->Name.empty()) {
      file->AbsPath = false;
      continue;
    }
    file->Name = copier.Copy(folder, file->Name, file->AbsPath, allowAbsolute);
    file->AbsPath = false;
  }
}

// True when the folder text names the folder dir: the same text, or the same folder on disk.
bool NamesFolder(std::string_view folder, std::string_view dir) {
  if (folder.empty() || dir.empty()) return false;
  if (platform::ExcludeTrailingBackslash(folder) == platform::ExcludeTrailingBackslash(dir)) return true;
  std::error_code ec;
  const bool same = fs::equivalent(platform::ToFsPath(folder), platform::ToFsPath(dir), ec);
  return !ec && same;
}

}  // namespace

TUPtr<TUSegment> ImportUSegmentFromSGMLFile(std::string_view FileName, std::string_view TargetDir, TKelmFormatKind Kind,
                                            bool NoFileCopy) {
  TUPtr<TUDocument> doc;
  {
    const auto in = OpenForReading(FileName, kUnitImportSGML, "ImportUSegmentFromSGMLFile");
    doc = TUDocument::CreateFromStream(*in, Kind);
  }
  doc->Folder = FolderText(CallerPath(FileName));
  // The user chose this file: names it marks as full paths are followed.
  if (!NoFileCopy) CopyFiles(*doc, doc->Folder, TargetDir, true);

  TUPtr<TUSegment> segment = TUSegment::Create();
  segment->FilePath = std::string(TargetDir);
  const std::vector<TUAreaPart*> parts = doc->Parts.Items();
  for (TUAreaPart* part : parts) segment->AddTo(segment->Objects, part);
  return segment;
}

TUPtr<TUSegment> ImportUSegmentFromSGMLStream(platform::TStream& Stream, std::string_view TargetDir,
                                              TKelmFormatKind Kind, std::optional<std::string_view> SourceDir) {
  TUPtr<TUSegment> segment = TUSegment::CreateFromStream(Stream, Kind);
  // Markup that says its files lie elsewhere than SourceDir names none of the files there.
  std::string folder = segment->FilePath;
  if (SourceDir) folder = NamesFolder(segment->FilePath, *SourceDir) ? std::string(*SourceDir) : std::string();
  CopyFiles(*segment, folder, TargetDir, false);
  segment->FilePath = std::string(TargetDir);
  return segment;
}

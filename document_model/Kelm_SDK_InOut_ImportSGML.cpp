// Markup import with attached files: a markup file or a segment stream becomes a segment whose files lie in the
// target folder.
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
  const std::string folder = SourceDir ? std::string(*SourceDir) : segment->FilePath;
  CopyFiles(*segment, folder, TargetDir, false);
  segment->FilePath = std::string(TargetDir);
  return segment;
}

// Clipboard exchange of segments: plain text and the private "Kelm_Segment" markup out; the private markup, a
// bitmap, RTF, a metafile picture or plain text in.
#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_InOut_ImportRTF.h"
#include "Kelm_SDK_InOut_Internal.h"
#include "Kelm_SDK_InOut_Utils.h"
#include "Platform_Clipboard.h"
#include "Platform_Errors.h"
#include "Platform_Paths.h"

#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace kelm_inout;

namespace {

const char* const kRoutineImport = "TUInOut.ImportUSegmentFromClipboard";

// Clipboard text as other programs leave it: up to the first zero byte.
std::string UpToZero(std::string bytes) {
  if (const auto zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
  return bytes;
}

// A segment of one picture: the bitmap saved as "FromClipboardN.bmp" under the first free N in TargetDir.
TUPtr<TUSegment> BitmapSegment(const std::string& bmp, std::string_view TargetDir) {
  std::string base = "FromClipboard1";
  if (TargetDir.empty()) Raise(kUnitInOut, "OEKelm_SDK_InOut_NoTargetFolder", kRoutineImport, {base + ".bmp"});
  const fs::path dir = platform::ToFsPath(TargetDir);
  while (platform::NameTaken(dir, base + ".bmp")) base = NextFilename(base);
  const std::string name = base + ".bmp";
  try {
    platform::WriteFileAtomic(dir / platform::ToFsPath(name), bmp);
  } catch (const platform::EStreamError&) {
    Raise(kUnitInOut, "OEGeneral_FileCreateError", kRoutineImport, {GetFullFilename(TargetDir, name, false)});
  }
  TUPtr<TUSegment> segment = TUSegment::CreateDefault();
  TUImage* image = segment->AddTo(segment->Objects, TUImage::CreateDefault());
  image->SetChild(image->File, TUFile::CreateDefault())->Name = name;
  segment->FilePath = std::string(TargetDir);
  return segment;
}

// After a copy into the user's private clipboard folder the clipboard holds only the new content, so every file
// there that the new markup does not name can no longer be pasted from and is removed. Sub-folders and hidden files
// (another process's copy in progress) stay. A folder the host chose stays as it is: it may hold files of its own.
void RemoveUnreferencedClipboardFiles(const std::string& FolderText, const std::string& Markup) {
  if (FolderText.empty()) return;
  const fs::path folder = platform::ToFsPath(FolderText);
  const fs::path privateFolder = platform::PrivateUserDir("clipboard");
  std::error_code ec;
  if (privateFolder.empty() || !fs::equivalent(folder, privateFolder, ec) || ec) return;
  std::set<fs::path> named;
  try {
    platform::TMemoryStream stream(Markup);
    TUPtr<TUSegment> segment = TUSegment::CreateFromStream(stream, cuKelmFormat_SGM);
    for (TUFile* file : FilesOf(*segment))
      if (!file->Name.empty()) named.insert(platform::ToFsPath(file->Name).filename());
  } catch (...) {
    return;  // what cannot be read back decides nothing
  }
  std::vector<fs::path> stale;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const fs::path name = entry.path().filename();
    if (name.string().starts_with(".") || named.count(name)) continue;
    std::error_code typeError;
    if (fs::is_directory(entry.symlink_status(typeError))) continue;
    stale.push_back(entry.path());
  }
  for (const fs::path& path : stale) fs::remove(path, ec);
}

// A segment of one picture: the metafile converted into "Img" + R + "_N.jpg", N counting on from 0 while that name
// or its ".wmf" is taken in TargetDir; the ".wmf" file is removed again whatever happens.
TUPtr<TUSegment> MetafileSegment(const std::string& wmf, std::string_view TargetDir) {
  if (TargetDir.empty()) Raise(kUnitInOut, "OEKelm_SDK_InOut_NoTargetFolder", kRoutineImport, {"Img_0.jpg"});
  const fs::path dir = platform::ToFsPath(TargetDir);
  const std::string r = std::to_string(DrawRTFRandomNumber());
  std::string name;
  for (int n = 0;; ++n) {
    name = "Img" + r + "_" + std::to_string(n) + ".jpg";
    if (!platform::NameTaken(dir, name) && !platform::NameTaken(dir, platform::ChangeFileExt(name, ".wmf"))) break;
  }
  const std::string wmfName = GetFullFilename(TargetDir, platform::ChangeFileExt(name, ".wmf"), false);
  try {
    platform::WriteFileAtomic(platform::ToFsPath(wmfName), wmf);
  } catch (const platform::EStreamError&) {
    Raise(kUnitInOut, "OEGeneral_FileCreateError", kRoutineImport, {wmfName});
  }
  struct TRemove {
    fs::path Path;
    ~TRemove() {
      std::error_code ec;
      fs::remove(Path, ec);
    }
  } removeWmf{platform::ToFsPath(wmfName)};
  if (!ConvertWmf(wmfName, GetFullFilename(TargetDir, name, false)))
    Raise(kUnitInOut, "OEGeneral_InvalidFileFormat", kRoutineImport, {wmfName});
  TUPtr<TUSegment> segment = TUSegment::CreateDefault();
  TUImage* image = segment->AddTo(segment->Objects, TUImage::CreateDefault());
  image->SetChild(image->File, TUFile::CreateDefault())->Name = name;
  segment->FilePath = std::string(TargetDir);
  return segment;
}

TUPtr<TUSegment> TextSegment(const std::string& text, const TUParagraph& Paragraph, const TUChars& Chars) {
  platform::TMemoryStream stream(UpToZero(text));
  return ImportUSegmentFromTXTStream(stream, Paragraph, Chars);
}

}  // namespace

void TUInOut::ExportUSegmentToClipboard(TUPtr<TUSegment> Segment) {
  if (!Segment) return;
  platform::TMemoryStream text;
  ExportUSegmentToTXTStream(text, *Segment);
  platform::TMemoryStream markup;
  ExportUSegmentToSGMLStream(markup, ClipboardPath, std::move(Segment), cuKelmFormat_SGM);
  if (!UsedClipboard().SetData({{platform::cbText, text.Bytes()}, {platform::cbKelmSegment, markup.Bytes()}}))
    Raise(kUnitInOut, "OEGeneral_ClipboardError", "TUInOut.ExportUSegmentToClipboard", {});
  RemoveUnreferencedClipboardFiles(ClipboardPath, markup.Bytes());
}

TUPtr<TUSegment> TUInOut::ImportUSegmentFromClipboard(std::string_view TargetDir, const TUParagraph& Paragraph,
                                                      const TUChars& Chars, bool TextOnly) {
  using namespace platform;
  IClipboard& clipboard = UsedClipboard();
  TClipboardFormat source = cbText;
  bool found = false;
  const TClipboardFormat order[] = {cbKelmSegment, cbBitmap, cbRichText, cbMetafilePicture, cbText};
  for (TClipboardFormat format : order) {
    if ((TextOnly && format != cbText) || !clipboard.HasFormat(format)) continue;
    source = format;
    found = true;
    break;
  }
  std::optional<std::string> data;
  if (found) data = clipboard.GetData(source);
  if (!data) return TUSegment::CreateDefault();

  switch (source) {
    case cbKelmSegment: {
      // The markup names its files' folder; they are taken only from the clipboard folder, and only when that is it.
      TMemoryStream stream(UpToZero(std::move(*data)));
      return ImportUSegmentFromSGMLStream(stream, TargetDir, cuKelmFormat_SGM, std::string_view(ClipboardPath));
    }
    case cbBitmap:
      return BitmapSegment(*data, TargetDir);
    case cbRichText: {
      TMemoryStream stream(UpToZero(std::move(*data)));
      return ImportUSegmentFromRTFStream(stream, TargetDir, PixelsPerInch);
    }
    case cbMetafilePicture:
      return MetafileSegment(*data, TargetDir);
    case cbText:
      break;
  }
  return TextSegment(*data, Paragraph, Chars);
}

// Clipboard exchange of segments: plain text and the private "Kelm_Segment" markup out; the private markup, a
// bitmap, RTF, a metafile picture or plain text in.
#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_InOut_ImportRTF.h"
#include "Kelm_SDK_InOut_Internal.h"
#include "Kelm_SDK_InOut_Utils.h"
#include "Platform_Clipboard.h"
#include "Platform_Errors.h"
#include "Platform_Paths.h"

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
  UsedClipboard().SetData({{platform::cbText, text.Bytes()}, {platform::cbKelmSegment, markup.Bytes()}});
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

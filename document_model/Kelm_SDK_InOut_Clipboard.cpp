// Clipboard exchange of segments: plain text and the private "Kelm_Segment" markup out; the private markup, a
// bitmap, RTF, a metafile picture or plain text in.
#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_InOut_Internal.h"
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
  // RTF and metafile pictures need the RTF reader and the metafile conversion, which this build does not have yet:
  // they are passed over, so a word processor's copy (RTF beside plain text) still pastes as text. Only when
  // nothing else is there is the paste refused, like a file of a format that cannot be read.
  std::optional<TClipboardFormat> unreadable;
  const TClipboardFormat order[] = {cbKelmSegment, cbBitmap, cbRichText, cbMetafilePicture, cbText};
  for (TClipboardFormat format : order) {
    if ((TextOnly && format != cbText) || !clipboard.HasFormat(format)) continue;
    if (format == cbRichText || format == cbMetafilePicture) {
      if (!unreadable) unreadable = format;
      continue;
    }
    source = format;
    found = true;
    break;
  }
  if (!found && unreadable) {
    Raise(kUnitInOut, "OEGeneral_InvalidFileFormat", kRoutineImport, {ClipboardFormatName(*unreadable)});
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
    case cbRichText:
    case cbMetafilePicture:  // passed over above
    case cbText:
      break;
  }
  return TextSegment(*data, Paragraph, Chars);
}

// Entry points of the RTF import.
#include "Kelm_SDK_InOut_ImportRTF.h"

#include "Kelm_SDK_InOut_ImportRTF_Consts.h"
#include "Kelm_SDK_InOut_Internal.h"
#include "ObservedExceptions.h"
#include "Platform_Text.h"

using namespace rtf_consts;

namespace {

// A word processor's binary file would import as junk: an RTF file starts, after blanks, with "{\rtf". The
// position of that brace, or -1.
std::int64_t RTFStart(platform::TStream& stream) {
  char head[256];
  stream.SetPosition(0);
  const std::int64_t n = stream.Read(head, sizeof head);
  stream.SetPosition(0);
  std::int64_t i = 0;
  while (i < n && platform::IsBlank(platform::Byte(head[i]))) ++i;
  return n - i >= 5 && std::string_view(head + i, 5) == "{\\rtf" ? i : -1;
}

}  // namespace

TUPtr<TUSegment> ImportUSegmentFromRTFFile(std::string_view FileName, std::string_view ImageDir, double PixelsPerInch) {
  std::unique_ptr<platform::TSuperFileStream> stream =
      kelm_inout::OpenForReading(FileName, kUnitImportRTF, "ImportUSegmentFromRTFFile");
  const std::int64_t start = RTFStart(*stream);
  if (start < 0)
    throw EObservedException("OEGeneral_InvalidFileFormat", kUnitImportRTF, "ImportUSegmentFromRTFFile",
                             {std::string(FileName)});
  if (start == 0) return ImportUSegmentFromRTFStream(*stream, ImageDir, PixelsPerInch);
  // The blanks before the file's first group are no text of it.
  std::string bytes(static_cast<std::size_t>(stream->Size() - start), '\0');
  stream->SetPosition(start);
  stream->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  platform::TMemoryStream rest(std::move(bytes));
  return ImportUSegmentFromRTFStream(rest, ImageDir, PixelsPerInch);
}

TUPtr<TUSegment> ImportUSegmentFromRTFStream(platform::TStream& Stream, std::string_view ImageDir,
                                             double PixelsPerInch) {
  TUPtr<TUSegment> segment = MakeUSegmentFromRTF(Stream, ImageDir, PixelsPerInch);
  segment->FilePath = std::string(ImageDir);
  return segment;
}

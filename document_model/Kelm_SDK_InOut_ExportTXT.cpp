// Plain-text export: the text of the top-level paragraphs, one line each.
#include <memory>

#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_InOut_Internal.h"
#include "Platform_Errors.h"
#include "Platform_Numbers.h"
#include "Platform_Paths.h"

using namespace kelm_inout;

namespace {

// Turns a document or segment into plain text by walking its paragraphs and their runs into one
// string, which is then written with a single call. Fragments and parts that are not text runs or
// paragraphs, such as tables and pictures, add nothing. A run holding just this mark is never
// copied; as a paragraph's last fragment it becomes the line end.
const std::string kEndOfParagraph = "\r";

// A run's text as a text file carries it: the model's non-breaking space (10) as the no-break space byte 0xA0.
void AppendRunText(std::string& out, const std::string& text) {
  for (char c : text) out += c == '\n' ? '\xA0' : c;
}

// Runs "ab", "\r" give "ab" and a line end. A paragraph whose last fragment is not the mark gets
// no line end, so the next one continues on its line.
void AppendParagraph(std::string& out, const TUParagraph& p) {
  for (TUFragment* f : p.Fragments) {
    auto* run = dynamic_cast<TUChars*>(f);
    if (run && run->Text != kEndOfParagraph) AppendRunText(out, run->Text);
  }
  if (!p.Fragments.empty()) {
    auto* last = dynamic_cast<TUChars*>(p.Fragments.Last());
    if (last && last->Text == kEndOfParagraph) out += "\r\n";
  }
}

std::string DocumentText(const TUDocument& Document) {
  std::string out;
  for (TUAreaPart* part : Document.Parts)
    if (auto* p = dynamic_cast<TUParagraph*>(part)) AppendParagraph(out, *p);
  return out;
}

void WriteText(platform::TStream& Stream, const std::string& text) {
  if (text.empty()) return;
  // A short write counts as a failure, even though part of the text has already gone out.
  if (Stream.Write(text.data(), static_cast<std::int64_t>(text.size())) != static_cast<std::int64_t>(text.size()))
    Raise(kUnitInOut, "OEGeneral_FileWriteError", "WriteToStream",
          {platform::IntToStr(Stream.Position()), Stream.ClassName()});
}

}  // namespace

void ExportUDocumentToTXTStream(platform::TStream& Stream, const TUDocument& Document) {
  WriteText(Stream, DocumentText(Document));
}

void ExportUSegmentToTXTStream(platform::TStream& Stream, const TUSegment& Segment) {
  std::string out;
  for (TUObject* obj : Segment.Objects) {
    if (auto* p = dynamic_cast<TUParagraph*>(obj)) {
      AppendParagraph(out, *p);
    } else if (auto* run = dynamic_cast<TUChars*>(obj)) {
      AppendRunText(out, run->Text);
    }
  }
  WriteText(Stream, out);
}

void ExportUDocumentToTXTFile(std::string_view FileName, const TUDocument& Document) {
  const char* routine = "ExportUDocumentToTXTFile";
  // Built before the file is opened, so an error while gathering text leaves the target untouched.
  const std::string text = DocumentText(Document);
  // Declared outside the try so that the stream outlives it and each stage reports its own error
  // id.
  std::unique_ptr<platform::TFileWriteStream> out;
  try {
    out = std::make_unique<platform::TFileWriteStream>(platform::ToFsPath(FileName));
  } catch (const platform::EStreamError&) {
    Raise(kUnitInOut, "OEGeneral_FileCreateError", routine, {std::string(FileName)});
  }
  if (out->Write(text.data(), static_cast<std::int64_t>(text.size())) != static_cast<std::int64_t>(text.size()))
    Raise(kUnitInOut, "OEGeneral_FileWriteError", routine, {"-1", std::string(FileName)});
  try {
    out->Commit();
  } catch (const platform::EStreamError&) {
    Raise(kUnitInOut, "OEGeneral_FileCloseError", routine, {std::string(FileName)});
  }
}

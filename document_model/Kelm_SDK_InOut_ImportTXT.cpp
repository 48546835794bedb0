// Plain-text import: one paragraph per line.
#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_InOut_Internal.h"
#include "Platform_Numbers.h"

using namespace kelm_inout;

namespace {

constexpr char kNoBreakSpace = '\xA0';  // CP1251 no-break space
constexpr char kModelNbsp = '\n';       // the model's non-breaking space

// Every byte from the stream's position to its end; "OEGeneral_FileReadError" when the stream stops short.
std::string ReadRest(platform::TStream& Stream) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const std::int64_t n = Stream.Read(buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // A read of zero or fewer bytes can mean the end or a failure; only the position compared with
    // the size tells them apart.
    const std::int64_t position = Stream.Position();
    if (position < Stream.Size())
      Raise(kUnitInOut, "OEGeneral_FileReadError", "GetC", {platform::IntToStr(position), Stream.ClassName()});
    return bytes;
  }
}

// Paragraph and Chars serve as templates, cloned for each line. An empty line gets no text
// fragment, only the one holding "\r".
void AddLine(TUSegment& Segment, const TUParagraph& Paragraph, const TUChars& Chars, std::string Text) {
  TUParagraph* p = Segment.AddTo(Segment.Objects, CloneUObject(&Paragraph));
  if (!Text.empty()) p->AddTo(p->Fragments, CloneUObject(&Chars))->Text = std::move(Text);
  p->AddTo(p->Fragments, CloneUObject(&Chars))->Text = "\r";
}

}  // namespace

TUPtr<TUSegment> ImportUSegmentFromTXTStream(platform::TStream& Stream, const TUParagraph& Paragraph,
                                             const TUChars& Chars) {
  const std::string bytes = ReadRest(Stream);
  TUPtr<TUSegment> segment = TUSegment::Create();
  std::string line;
  bool pending = false;  // a line has begun that no line end has closed yet
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      // CR LF counts as one line end, so "a\r\n\r\nb" gives "a", an empty line and "b"; LF CR
      // counts as two.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      AddLine(*segment, Paragraph, Chars, std::move(line));
      // A moved-from string has unspecified content, so it must be cleared before reuse.
      line.clear();
      pending = false;
      continue;
    }
    // Raw line feeds are consumed above, so a '\n' within a line's text can only stand for a
    // no-break space.
    line += c == kNoBreakSpace ? kModelNbsp : c;
    pending = true;
  }
  // Keeps a last line that has no line end: "a\nb" gives two paragraphs, "a\n" just one, and empty
  // input none.
  if (pending) AddLine(*segment, Paragraph, Chars, std::move(line));
  return segment;
}

TUPtr<TUSegment> ImportUSegmentFromTXTFile(std::string_view FileName, const TUParagraph& Paragraph,
                                           const TUChars& Chars) {
  const auto in = OpenForReading(FileName, kUnitInOut, "ImportUSegmentFromTXTFile");
  return ImportUSegmentFromTXTStream(*in, Paragraph, Chars);
}

// Documents as strings: text markup, plain text, parsing markup strings, and the markup dumps of documents and
// segments.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KelmBuilders.h"
#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_Kelm.h"
#include "ObservedExceptions.h"
#include "Platform_Streams.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;
using kelm_test::ParagraphText;

namespace {

// Builds small documents in memory, turns them into strings through TUEdit and compares the
// results byte for byte with expected literals. The header constant and the small document
// constant form the reference markup, and a builder function makes the matching object, so writing
// and reading are checked against the same text. The parsing test goes the other way: it reads the
// markup, or altered copies of it, and writes the result again. Reader errors are caught and
// compared by their identifier.
const std::string kHeader =
    "<Kelm  Version = \"4.7\" >\r\n\r\n<EmptyElements>\r\n  <UChars>\r\n  <UControlParam>\r\n  <UCol>\r\n  <UFile>\r\n"
    "</EmptyElements>\r\n\r\n";

// One paragraph "Hi" with its end run, identifiers 0 to 2; the document's own ID is 3.
const std::string kSmallDocument = kHeader +
                                   "<UDocument  ID = 3 >\r\n"
                                   "  <UParagraph  ID = 0 >\r\n"
                                   "    <UChars  ID = 1  Font = \"Arial\"  Size = 16  Text = \"Hi\" >\r\n"
                                   "    <UChars  ID = 2  Font = \"Arial\"  Size = 16 >\r\n"
                                   "  </UParagraph>\r\n"
                                   "</UDocument>\r\n";

// Must stay in step with kSmallDocument: the builder's order of creation decides the IDs, so
// another run or paragraph here changes the expected markup as well. The caller owns the result.
TUPtr<TUDocument> SmallDocument() {
  auto doc = NewDocument();
  KelmBuilder(doc.get()).Paragraph(doc.get(), {"Hi"});
  return doc;
}

// Returns an empty string when f finishes normally, so comparing with "" tells whether an error
// came. Exceptions of other types are not caught and fail the calling test.
std::string ErrorId(const std::function<void()>& f) {
  try {
    f();
  } catch (const EObservedException& e) {
    return e.Id;
  }
  return "";
}

TEST(EditStrings, DocumentAsMarkupAndAsPlainText) {
  auto small = SmallDocument();
  EXPECT_EQ(TUEdit::GetStringByUDocument(small.get(), false), kSmallDocument);
  EXPECT_EQ(TUEdit::DumpToString(small.get()), kSmallDocument);
  // A null document gives an empty string in both modes rather than an error.
  EXPECT_EQ(TUEdit::GetStringByUDocument(nullptr, false), "");
  EXPECT_EQ(TUEdit::GetStringByUDocument(nullptr, true), "");

  auto doc = NewDocument();
  KelmBuilder b(doc.get());
  b.Paragraph(doc.get(), {"Hello", " ", "world"});
  TUParagraph* withTable = b.Paragraph(doc.get(), {"["});
  b.Table(withTable, {{"in a table"}});
  b.Run(withTable, "]");
  TUParagraph* withImage = b.Paragraph(doc.get(), {"pic:"});
  b.Media<TUImage>(withImage, "p.png");
  b.Paragraph(doc.get(), {"no end run"}, false);
  b.Paragraph(doc.get());
  // The table between the brackets and the image add no characters. Five paragraphs give only four
  // line ends: the one without an end run and the empty one after it share the last.
  EXPECT_EQ(TUEdit::GetStringByUDocument(doc.get(), true), "Hello world\r\n[]\r\npic:\r\nno end run\r\n");

  // The plain text is the plain-text export's, byte for byte (the non-breaking space included).
  b.Paragraph(doc.get(), {"10", "\n", "kg"});
  platform::TMemoryStream exported;
  ExportUDocumentToTXTStream(exported, *doc);
  EXPECT_EQ(TUEdit::GetStringByUDocument(doc.get(), true), exported.Bytes());
}

TEST(EditStrings, SegmentDumpIsItsMarkup) {
  auto doc = NewDocument();
  KelmBuilder b(doc.get());
  TUPtr<TUSegment> seg = TUSegment::Create(doc.get());
  b.Paragraph(seg.get(), {"S"});
  platform::TMemoryStream written;
  seg->SaveToStream(written, cuKelmFormat_SGM);
  const std::string dump = TUEdit::DumpToString(seg.get());
  EXPECT_EQ(dump, written.Bytes());
  // rfind with start position 0 can match only at the very beginning, so this is a prefix check on
  // the segment's own root name.
  EXPECT_EQ(dump.rfind("<Kelm_Segment  Version = \"4.7\" >\r\n", 0), 0u);
}

TEST(EditStrings, ParsingMarkupStrings) {
  const std::string markup = kSmallDocument;
  struct Case {
    const char* name;
    std::string text;
  };
  // The last two cases cut one and two characters off the final "\r\n", leaving a lone "\r" or
  // nothing after the closing tag.
  const Case cases[] = {
      {"as written", markup},
      {"ending with a carriage return", markup.substr(0, markup.size() - 1)},
      {"ending without a line end", markup.substr(0, markup.size() - 2)},
  };
  for (const Case& c : cases) {
    TUPtr<TUDocument> doc = TUEdit::GetUDocumentByString(c.text);
    ASSERT_NE(doc, nullptr) << c.name;
    ASSERT_EQ(doc->Parts.Count(), 1) << c.name;
    EXPECT_EQ(ParagraphText(static_cast<TUParagraph*>(doc->Parts[0])), "Hi") << c.name;
    EXPECT_EQ(TUEdit::GetStringByUDocument(doc.get(), false), markup) << c.name << ": reads back unchanged";
  }
  // Input too short to be markup gives null, unlike the broken markup below, which throws.
  EXPECT_EQ(TUEdit::GetUDocumentByString(""), nullptr);
  EXPECT_EQ(TUEdit::GetUDocumentByString("<"), nullptr);

  // Reader errors pass to the caller, and nothing is left behind (the sanitizer checks the leaks).
  std::string segment = markup;
  // Only the root name changes; the six characters replaced include the space, which the new text
  // puts back before the attributes.
  segment.replace(segment.find("<Kelm "), 6, "<Kelm_Segment ");
  EXPECT_EQ(ErrorId([&] { TUEdit::GetUDocumentByString(segment); }), "OEKelm_SDK_Kelm_WrongMarkUpName");
  std::string cut = markup;
  // Cuts from the paragraph's closing tag to the end, so both the paragraph and the document stay
  // open when the input runs out.
  cut.erase(cut.find("  </UParagraph>"));
  EXPECT_NE(ErrorId([&] { TUEdit::GetUDocumentByString(cut); }), "");
}

TEST(EditStrings, PlainStringOfMarkup) {
  EXPECT_EQ(TUEdit::GetPlainString(kSmallDocument), "Hi\r\n");
  EXPECT_EQ(TUEdit::GetPlainString(kSmallDocument.substr(0, kSmallDocument.size() - 2)), "Hi\r\n");
  // Text that is not markup gives an empty string; an exception here would fail the test.
  EXPECT_EQ(TUEdit::GetPlainString("x"), "");
  EXPECT_EQ(TUEdit::GetPlainString(""), "");
}

}  // namespace

// Plain text: import of lines into paragraphs, export of paragraph texts, the file routines and the import
// dispatch by extension.
#include <gtest/gtest.h>

#include "InOutTestSupport.h"
#include "KelmFixtures.h"
#include "Kelm_SDK_InOut.h"
#include "Platform_Text.h"

using namespace inout_test;
using kelm_test::Cp;
using kelm_test::KelmBuilder;

namespace {

// Checks plain text import and export by passing CP1251 bytes through memory streams and, further
// down, through files in a temporary folder. Import tests flatten the resulting segment with Lines
// and compare strings; export tests build a tree with KelmBuilder and compare bytes. Two stream
// classes that give or take too little provoke the read and write errors, which ErrorOf hands back
// for inspection. The tests share no state: documents, templates and folders are made inside the
// test that uses them.
TUPtr<TUSegment> ImportText(const std::string& bytes, const TextTemplates& t = {}) {
  platform::TMemoryStream s(bytes);
  return ImportUSegmentFromTXTStream(s, *t.Paragraph, *t.Chars);
}

std::string ExportText(const TUDocument& doc) {
  platform::TMemoryStream s;
  ExportUDocumentToTXTStream(s, doc);
  return s.Bytes();
}

// A stream that stops giving bytes halfway although its size says there are more.
class TShortStream : public platform::TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  // The name matters because the expected error arguments end with the stream's class name.
  const char* ClassName() const override { return "TShortStream"; }
  std::int64_t Read(void* buffer, std::int64_t count) override {
    // Half the size is the cut-off: with 100 bytes the reads add up to 50 and then return 0, while
    // Size() still reports 100.
    const std::int64_t room = Size() / 2 - Position();
    return room <= 0 ? 0 : TMemoryStream::Read(buffer, std::min(count, room));
  }
};

// A stream that stores nothing.
class TFullStream : public platform::TMemoryStream {
 public:
  const char* ClassName() const override { return "TFullStream"; }
  // A count of 0 tells the writer that nothing was stored; the same 0 is expected among the
  // error's arguments.
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
};

}  // namespace

TEST(InOutText, ImportSplitsLinesAtEveryKindOfLineEnd) {
  const std::string nbsp = "\xA0";
  const struct {
    // A std::string rather than a C string, so that the case with a zero byte keeps its three
    // characters.
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a|$"}},
      {"a\r\n\r\nb", {"a|$", "$", "b|$"}},  // three lines without a final line break
      {"a\n\nb", {"a|$", "$", "b|$"}},
      {"a\r\rb\r", {"a|$", "$", "b|$"}},
      {"a\r\nb\nc\rd", {"a|$", "b|$", "c|$", "d|$"}},
      {"a\n\r", {"a|$", "$"}},  // LF then a lone CR: two line ends
      {"\r\n", {"$"}},
      {"x\r\n", {"x|$"}},
      {"\tcol 1\tcol 2\t\r\n", {"\tcol 1\tcol 2\t|$"}},
      {"10" + nbsp + "kg", {"10\nkg|$"}},  // no-break space becomes the model's non-breaking space
      {Cp(u8"Привет, мир\r\n"), {Cp(u8"Привет, мир") + "|$"}},
      {std::string("a\0b", 3), {std::string("a\0b", 3) + "|$"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(Lines(*ImportText(c.text)), c.lines);
  }
}

TEST(InOutText, ImportClonesTheTemplates) {
  TextTemplates t;
  TUPtr<TUSegment> seg = ImportText("one\r\ntwo", t);
  EXPECT_EQ(seg->ID, "");
  EXPECT_EQ(seg->FilePath, "");
  ASSERT_EQ(seg->Objects.Count(), 2);
  for (TUObject* obj : seg->Objects) {
    auto* p = dynamic_cast<TUParagraph*>(obj);
    ASSERT_NE(p, nullptr);
    // Clones keep the template's identifier, so both paragraphs carry "P"; import does not make
    // identifiers unique.
    EXPECT_EQ(p->ID, "P");
    EXPECT_EQ(p->Style, "Body");
    EXPECT_EQ(p->Parent, seg.get());
    for (TUFragment* f : p->Fragments) {
      auto* c = dynamic_cast<TUChars*>(f);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->ID, "C");
      EXPECT_EQ(c->Font, "Arial");
      EXPECT_TRUE(c->Bold);
      EXPECT_EQ(c->Parent, p);
    }
  }
  EXPECT_EQ(t.Chars->Text, "");  // the templates stay as they were
  EXPECT_TRUE(t.Paragraph->Fragments.empty());
}

TEST(InOutText, ImportReportsAStreamThatStopsShort) {
  TextTemplates t;
  TShortStream s(std::string(100, 'x'));
  const auto error = ErrorOf([&] { ImportUSegmentFromTXTStream(s, *t.Paragraph, *t.Chars); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Id, "OEGeneral_FileReadError");
  EXPECT_EQ(error->RoutineName, "GetC");
  EXPECT_EQ(error->Args, (std::vector<std::string>{"50", "TShortStream"}));
}

TEST(InOutText, ExportWritesTopLevelParagraphTexts) {
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  KelmBuilder b(doc.get());
  b.Paragraph(doc.get(), {"Hello, ", "world"});
  // This paragraph already has its end run, so the blocks and the later run are inserted before
  // it. The image and the table, cell text included, add nothing to the export, and "see " and
  // "\tend" meet directly.
  TUParagraph* withBlocks = b.Paragraph(doc.get(), {"see "});
  b.Media(withBlocks, "a.bmp");
  b.Table(withBlocks, {{"in a table"}});
  b.Run(withBlocks, "\tend");
  b.Paragraph(doc.get(), {"10\nkg"});
  b.Paragraph(doc.get());                          // only the end-of-paragraph run
  b.Paragraph(doc.get(), {"no line end"}, false);  // no end-of-paragraph run
  b.Paragraph(doc.get(), {"last"});
  // A line end comes from the end run, not from the paragraph itself: "no line end" was built
  // without one, so "last" follows on the same line.
  EXPECT_EQ(ExportText(*doc), "Hello, world\r\nsee \tend\r\n10\xA0kg\r\n\r\nno line endlast\r\n");
  EXPECT_EQ(ExportText(*kelm_test::NewDocument()), "");
}

TEST(InOutText, TextSurvivesARoundTrip) {
  const std::string text = Cp(u8"Масса 10\xC2\xA0кг\r\n\r\n\tТаблица:\tзначение\r\n");
  TUPtr<TUSegment> seg = ImportText(text);
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  // The pointers are copied first, so the loop does not walk seg->Objects while AddTo puts the
  // same objects into doc->Parts.
  for (TUObject* obj : std::vector<TUObject*>(seg->Objects.begin(), seg->Objects.end()))
    doc->AddTo(doc->Parts, static_cast<TUParagraph*>(obj));
  EXPECT_EQ(ExportText(*doc), text);
}

TEST(InOutText, SegmentExportTakesParagraphsAndLooseRuns) {
  TUPtr<TUSegment> seg = TUSegment::CreateDefault();
  KelmBuilder b;
  b.Paragraph(seg.get(), {"first"});
  // A run lying directly in the segment is exported without a line end, and its character 10
  // becomes the byte 0xA0. The image after it adds nothing, so "second" continues the line.
  seg->AddTo(seg->Objects, b.New<TUChars>())->Text = "loose\n";
  seg->AddTo(seg->Objects, b.NewMedia<TUImage>("a.bmp"));
  b.Paragraph(seg.get(), {"second"});
  platform::TMemoryStream s;
  ExportUSegmentToTXTStream(s, *seg);
  EXPECT_EQ(s.Bytes(), "first\r\nloose\xA0second\r\n");

  TFullStream full;
  const auto error = ErrorOf([&] { ExportUSegmentToTXTStream(full, *seg); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Id, "OEGeneral_FileWriteError");
  EXPECT_EQ(error->RoutineName, "WriteToStream");
  EXPECT_EQ(error->Args, (std::vector<std::string>{"0", "TFullStream"}));
}

TEST(InOutText, FileRoutines) {
  TempFolder dir;
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  KelmBuilder b(doc.get());
  b.Paragraph(doc.get(), {Cp(u8"Строка")});
  TUInOut io;
  io.ExportUDocumentToFile(*doc, dir.File("out.txt"), cuFormat_TXT, "title");
  EXPECT_EQ(dir.Read("out.txt"), Cp(u8"Строка\r\n"));
  // Exporting an empty document over the first file must leave zero bytes of the old text. Read
  // returns an optional, which tells an empty file from a missing one.
  ExportUDocumentToTXTFile(dir.File("out.txt"), *kelm_test::NewDocument());
  EXPECT_EQ(dir.Read("out.txt"), "");

  // The folder "none" does not exist and the export does not create it, so making the file fails.
  const auto create = ErrorOf([&] { ExportUDocumentToTXTFile(dir.File("none\\out.txt"), *doc); });
  ASSERT_TRUE(create);
  EXPECT_EQ(create->Id, "OEGeneral_FileCreateError");
  EXPECT_EQ(create->RoutineName, "ExportUDocumentToTXTFile");

  TextTemplates t;
  // The mixed-case extension shows that the dispatch recognises text files whatever the letter
  // case.
  dir.Write("in.Txt", "a\nb");
  EXPECT_EQ(Lines(*io.ImportUSegmentFromFile(dir.File("in.Txt"), "", *t.Paragraph, *t.Chars, false)),
            (std::vector<std::string>{"a|$", "b|$"}));
  const auto open = ErrorOf([&] { ImportUSegmentFromTXTFile(dir.File("missing.txt"), *t.Paragraph, *t.Chars); });
  ASSERT_TRUE(open);
  EXPECT_EQ(open->Id, "OEGeneral_FileOpenError");
  EXPECT_EQ(open->RoutineName, "ImportUSegmentFromTXTFile");
  EXPECT_EQ(open->Args, std::vector<std::string>{dir.File("missing.txt")});
}

// Extensions the dispatch does not read are refused before the file is touched.
TEST(InOutText, DispatchRefusesFormatsItCannotRead) {
  TextTemplates t;
  TUInOut io;
  // The last extension decides: "a.txt.bak" is refused although ".txt" occurs in the name, and so
  // is a name with no extension.
  for (const char* name : {"a.xml", "a", "a.txt.bak", "a.rtf.bak"}) {
    SCOPED_TRACE(name);
    const auto error = ErrorOf([&] { io.ImportUSegmentFromFile(name, "", *t.Paragraph, *t.Chars, false); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Id, "OEGeneral_InvalidFileFormat");
    EXPECT_EQ(error->UnitName, "Kelm_SDK_InOut");
    EXPECT_EQ(error->RoutineName, "ImportUDocumentFromFile");
    EXPECT_EQ(error->Args, std::vector<std::string>{name});
  }
}

// Loading and saving whole documents through TUInOut: the encoding by extension, the document's folder, errors,
// and saves that fail without harming the file that was there.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include "InOutTestSupport.h"
#include "KelmFixtures.h"
#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_Kelm_MarkUps.h"
#include "Platform_Text.h"

using namespace inout_test;
using kelm_test::Cp;
using kelm_test::KelmBuilder;

namespace {

// Serializes a document in memory, so that a file's bytes can be compared with what the writer
// gives for the same kind. In SGM form it also serves to compare two documents by content.
std::string Markup(TUDocument& doc, TKelmFormatKind kind) {
  platform::TMemoryStream s;
  doc.SaveToStream(s, kind);
  return s.Bytes();
}

// Has one run outside ASCII and one image with a backslash in its name. No test here puts that
// image on disk: saving and loading a document must work without its attached files.
TUPtr<TUDocument> SmallDocument() {
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  KelmBuilder b(doc.get());
  b.Paragraph(doc.get(), {"Hello", Cp(u8" мир")});
  b.Media(b.Paragraph(doc.get()), "pict\\a.bmp");
  return doc;
}

}  // namespace

// Saving is told the kind, loading gets only the name, so the decoder has to be picked from the
// extension. A name with two dots, "h.x.Kelm", goes by the last part.
TEST(InOutDocument, LoadsByExtensionInAnyLetterCase) {
  const struct {
    const char* name;
    TKelmFormatKind kind;
  } cases[] = {{"a.sgm", cuKelmFormat_SGM},   {"b.Sgm", cuKelmFormat_SGM},    {"c.SGM", cuKelmFormat_SGM},
               {"d.zsg", cuKelmFormat_ZSG},   {"e.ZsG", cuKelmFormat_ZSG},    {"f.kelm", cuKelmFormat_Kelm},
               {"g.KELM", cuKelmFormat_Kelm}, {"h.x.Kelm", cuKelmFormat_Kelm}};
  TempFolder dir(Cp(u8"папка с пробелом"));
  TUPtr<TUDocument> doc = SmallDocument();
  // One reference for all kinds: whatever encoding a file had, the loaded document is written
  // again as SGM and must give these bytes.
  const std::string expected = Markup(*doc, cuKelmFormat_SGM);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TUInOut::SaveUDocumentToFile(*doc, dir.File(c.name), c.kind);
    EXPECT_EQ(dir.Read(c.name), Markup(*doc, c.kind));
    TUPtr<TUDocument> loaded = TUInOut::LoadUDocumentFromFile(dir.File(c.name));
    EXPECT_EQ(Markup(*loaded, cuKelmFormat_SGM), expected);
    EXPECT_EQ(loaded->Folder, dir.Text());
  }
}

TEST(InOutDocument, FolderIsTheAbsoluteFolderOfTheFile) {
  TempFolder dir;
  TUPtr<TUDocument> doc = SmallDocument();
  TUInOut::SaveUDocumentToPath(*doc, dir.Path() / "index.sgm");
  // The current folder belongs to the whole process. EXPECT_NO_THROW holds back an exception from
  // the load, so the old folder is restored before ASSERT_TRUE can leave the test.
  const fs::path old = fs::current_path();
  fs::current_path(dir.Path());
  TUPtr<TUDocument> loaded;
  EXPECT_NO_THROW(loaded = TUInOut::LoadUDocumentFromFile("index.sgm"));
  fs::current_path(old);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Folder, dir.Text());
  EXPECT_EQ(TUInOut::LoadUDocumentFromPath(dir.Path() / "index.sgm")->Folder, dir.Text());

  // A name in other letter case finds the file, in any of its components.
  fs::create_directory(dir.Path() / "Issue 001");
  // The folder is made as "Issue 001" and asked for as "ISSUE 001"; the loaded document must
  // report the spelling on disk, not the one it was asked with.
  TUInOut::SaveUDocumentToPath(*doc, dir.Path() / "Issue 001" / "Index.sgm");
  TUPtr<TUDocument> byOtherCase = TUInOut::LoadUDocumentFromFile(dir.Text() + "\\ISSUE 001\\index.SGM");
  EXPECT_EQ(byOtherCase->Folder, dir.File("Issue 001"));
}

TEST(InOutDocument, LoadErrors) {
  TempFolder dir;
  TUPtr<TUDocument> doc = SmallDocument();
  // All four hold valid SGM, since saving does not look at the extension; loading them can
  // therefore fail only because of their names.
  for (const char* name : {"doc.xml", "doc.sgml", "doc", "doc.sgm.bak"})
    TUInOut::SaveUDocumentToFile(*doc, dir.File(name), cuKelmFormat_SGM);
  // This file opens and has an accepted extension, but its root is a segment, so the error has to
  // come from reading the markup and not from opening the file.
  dir.Write("segment.sgm",
            "<Kelm_Segment  Version = \"4.7\" >\r\n\r\n<EmptyElements>\r\n</EmptyElements>\r\n\r\n<USegment ID = 0 "
            "FilePath = \"\" >\r\n</USegment>\r\n");
  // The length is given because the text contains zero bytes: 4 bytes and the 7 of "garbage" make
  // 11. Without it the string would end after the first byte.
  dir.Write("broken.zsg", std::string("\x10\0\0\0garbage", 11));
  fs::create_directory(dir.Path() / "folder.sgm");

  const struct {
    std::string name;
    const char* id;
  } cases[] = {
      {"doc.xml", "OEGeneral_FileOpenError"},
      {"doc.sgml", "OEGeneral_FileOpenError"},
      {"doc", "OEGeneral_FileOpenError"},
      {"doc.sgm.bak", "OEGeneral_FileOpenError"},
      {"missing.sgm", "OEGeneral_FileOpenError"},
      {"folder.sgm", "OEGeneral_FileOpenError"},
      {"segment.sgm", "OEKelm_SDK_Kelm_WrongMarkUpName"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = ErrorOf([&] { TUInOut::LoadUDocumentFromFile(dir.File(c.name)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Id, c.id);
    // An open error must name the loader and the file as it was passed in. For the markup error
    // only the Id is compared.
    if (std::string(c.id) == "OEGeneral_FileOpenError") {
      EXPECT_EQ(error->UnitName, "Kelm_SDK_InOut");
      EXPECT_EQ(error->RoutineName, "TUInOut.LoadUDocumentFromFile");
      EXPECT_EQ(error->Args, std::vector<std::string>{dir.File(c.name)});
    }
  }
  EXPECT_ANY_THROW(TUInOut::LoadUDocumentFromFile(dir.File("broken.zsg")));
}

TEST(InOutDocument, SaveThatCannotCreateTheFileRaises) {
  TempFolder dir;
  TUPtr<TUDocument> doc = SmallDocument();
  // Saving does not create missing folders; the error repeats the name exactly as given, backslash
  // included.
  const std::string name = dir.File("no such folder\\index.sgm");
  const auto error = ErrorOf([&] { TUInOut::SaveUDocumentToFile(*doc, name, cuKelmFormat_SGM); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Id, "OEGeneral_FileCreateError");
  EXPECT_EQ(error->RoutineName, "TUInOut.SaveUDocumentToFile");
  EXPECT_EQ(error->Args, std::vector<std::string>{name});
}

// A save that fails after writing has begun leaves the old file byte for byte, and no temporary file behind.
TEST(InOutDocument, FailedSaveKeepsTheOldFile) {
  TempFolder dir;
  TUPtr<TUDocument> small = SmallDocument();
  const std::string name = dir.File("index.sgm");
  TUInOut::SaveUDocumentToFile(*small, name, cuKelmFormat_SGM);
  // Read gives an empty result for a file it cannot read, so without this check the later
  // comparisons could pass with both sides empty.
  const auto before = dir.Read("index.sgm");
  ASSERT_TRUE(before);
  TUPtr<TUDocument> big = kelm_test::LargeDocument(1000);

  // An encoding the writer does not know: refused after the temporary file was made.
  EXPECT_TRUE(ErrorOf([&] { TUInOut::SaveUDocumentToFile(*big, name, static_cast<TKelmFormatKind>(7)); }));
  EXPECT_EQ(dir.Read("index.sgm"), before);

  // Tables nested deeper than any reader accepts (each adds four levels): refused in every encoding, so that no
  // file is made that cannot be loaded again.
  TUPtr<TUDocument> deep = kelm_test::NewDocument();
  KelmBuilder b(deep.get());
  TUParagraph* p = b.Paragraph(deep.get());
  // Each new table goes into the first paragraph of the previous table's only cell. With a limit
  // of 100 the loop would make 97 / 4 + 1 = 25 tables, which is 100 levels, and three levels
  // around them are enough to pass the limit.
  for (int i = 0; i <= (MaxMarkUpDepth - 3) / 4; ++i) p = static_cast<TUParagraph*>(b.Table(p, 1, 1)->GetCell(0, 0)->Parts[0]);
  for (TKelmFormatKind kind : {cuKelmFormat_SGM, cuKelmFormat_Kelm, cuKelmFormat_ZSG}) {
    const auto refused = ErrorOf([&] { TUInOut::SaveUDocumentToFile(*deep, name, kind); });
    ASSERT_TRUE(refused) << kind;
    EXPECT_EQ(refused->Id, "OEKelm_SDK_Kelm_NestingLimit") << kind;
    EXPECT_EQ(dir.Read("index.sgm"), before) << kind;
  }

  // The disk refuses the bytes midway (a file-size limit far below the document's size).
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default, writing past the limit raises SIGXFSZ and ends the process. Ignored, the signal
  // leaves a failed write that the save can report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old;
  // Only the soft limit is lowered; with the hard limit untouched the process may raise it again
  // afterwards.
  limited.rlim_cur = 16 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::optional<EObservedException> error;
  for (TKelmFormatKind kind : {cuKelmFormat_SGM, cuKelmFormat_Kelm})
    error = ErrorOf([&] { TUInOut::SaveUDocumentToFile(*big, name, kind); });
  // Limit and handler are put back before the first assertion on the result, because a failed
  // ASSERT leaves the test and the limit would then hit every later write of the process.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Id, "OEGeneral_FileWriteError");
  EXPECT_EQ(dir.Read("index.sgm"), before);
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"index.sgm"});

  // Without the limit the same save goes through.
  TUInOut::SaveUDocumentToFile(*big, name, cuKelmFormat_SGM);
  EXPECT_EQ(dir.Read("index.sgm"), Markup(*big, cuKelmFormat_SGM));
}

// Markup import and export with their attached files, and tables that take their content from another document.
#include <gtest/gtest.h>

#include "InOutTestSupport.h"
#include "KelmFixtures.h"
#include "Kelm_SDK_InOut.h"
#include "Platform_Text.h"

using namespace inout_test;
using kelm_test::Cp;
using kelm_test::KelmBuilder;

namespace {

// A document in `folder` whose blocks name the given files, one image per name (an absolute name is marked
// AbsPath), saved there as "index.sgm".
TUPtr<TUDocument> DocumentNaming(const TempFolder& folder, const std::vector<std::string>& names) {
  TUPtr<TUDocument> doc = kelm_test::NewDocument(folder.Text());
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get(), {"text"});
  for (const std::string& name : names) {
    TUImage* image = b.Media(p, name);
    // Only a full name is marked; one such as "..\\x.bmp" stays relative and unmarked. The images
    // go into one paragraph in the order given, so FileNames can be compared by position.
    image->File->AbsPath = platform::IsAbsoluteName(name);
  }
  // Import tests read this saved file, export tests use the returned document. The named files
  // need not exist for either.
  TUInOut::SaveUDocumentToFile(*doc, folder.File("index.sgm"), cuKelmFormat_SGM);
  return doc;
}

// Runs one import with its own TUInOut and text templates; the target folder stands for the folder
// of the document that would receive the segment.
TUPtr<TUSegment> Import(const std::string& file, const TempFolder& target, bool noFileCopy = false) {
  TUInOut io;
  TextTemplates t;
  return io.ImportUSegmentFromFile(file, target.Text(), *t.Paragraph, *t.Chars, noFileCopy);
}

// The SGM bytes serve as a fingerprint: equal before and after an export, they show that names,
// references and table content were all put back.
std::string Text(TUDocument& doc) {
  platform::TMemoryStream s;
  doc.SaveToStream(s, cuKelmFormat_SGM);
  return s.Bytes();
}

}  // namespace

TEST(InOutMarkup, ImportCopiesFilesUnderFreeNames) {
  TempFolder src("src"), dst("dst"), elsewhere("elsewhere");
  src.Write("pic.bmp", "picture");
  src.Write("Pict/Drawing.PNG", "drawing");
  elsewhere.Write("far.bmp", "far");
  dst.Write("pic.bmp", "old 0");
  dst.Write("pic1.bmp", "old 1");
  // One name for each case: taken in the target, written in another letter case, missing, leading
  // out of the folder, repeated, and absolute. With pic.bmp and pic1.bmp taken, the first becomes
  // pic2.bmp, and the repeat reuses that name instead of making pic3.bmp.
  DocumentNaming(src,
                 {"pic.bmp", "PICT\\drawing.png", "missing.bmp", "..\\x.bmp", "pic.bmp", elsewhere.File("far.bmp")});

  // Collects errors that are reported without being raised, so it has to exist before the import
  // starts. It must stay empty here: a missing file or a name that leads out of the folder is
  // dropped silently.
  TExceptionRecorder recorder;
  TUPtr<TUSegment> seg = Import(src.File("index.sgm"), dst);
  // The same file named twice is copied once; what is missing or leaves its folder imports with no name.
  // A copy is named as the reference writes it, whatever the letter case on disk.
  EXPECT_EQ(FileNames(*seg), (std::vector<std::string>{"pic2.bmp", "drawing.png", "", "", "pic2.bmp", "far.bmp"}));
  EXPECT_EQ(dst.Files(), (std::vector<std::string>{"drawing.png", "far.bmp", "pic.bmp", "pic1.bmp", "pic2.bmp"}));
  EXPECT_EQ(dst.Read("pic2.bmp"), "picture");
  EXPECT_EQ(dst.Read("pic.bmp"), "old 0");
  EXPECT_EQ(dst.Read("far.bmp"), "far");
  EXPECT_TRUE(recorder.Entries.empty());

  // The segment points to the target folder, not to the one it was read from, because its names
  // now refer to the copies.
  EXPECT_EQ(seg->FilePath, dst.Text());
  EXPECT_EQ(seg->ID, "");
  ASSERT_EQ(seg->Objects.Count(), 1);
  EXPECT_EQ(seg->Objects[0]->ID, "0");  // identifiers are those of the file
  // The objects must belong to the segment, no longer to what was read from the file.
  EXPECT_EQ(seg->Objects[0]->Parent, seg.get());
}

// Import also takes ".sgml", which loading a whole document refuses. The extension alone tells it
// the kind, in any letter case.
TEST(InOutMarkup, ImportByEveryMarkupExtension) {
  TempFolder src("src"), dst("dst");
  src.Write("a.bmp", "a");
  TUPtr<TUDocument> doc = DocumentNaming(src, {"a.bmp"});
  const std::pair<const char*, TKelmFormatKind> cases[] = {{"x.SGML", cuKelmFormat_SGM},
                                                           {"x.sgm", cuKelmFormat_SGM},
                                                           {"x.Zsg", cuKelmFormat_ZSG},
                                                           {"x.kelm", cuKelmFormat_Kelm}};
  for (const auto& [name, kind] : cases) {
    SCOPED_TRACE(name);
    TUInOut::SaveUDocumentToFile(*doc, src.File(name), kind);
    TUPtr<TUSegment> seg = Import(src.File(name), dst, true);
    EXPECT_EQ(FileNames(*seg), std::vector<std::string>{"a.bmp"});
    // The image shows up as "#" after the run "text", so both parts of the paragraph came through.
    EXPECT_EQ(kelm_test::ParagraphText(static_cast<TUParagraph*>(seg->Objects[0])), "text#");
  }
  EXPECT_TRUE(dst.Files().empty());  // NoFileCopy copies nothing and keeps the names
}

TEST(InOutMarkup, ImportIntoANeverSavedDocumentReportsItsFiles) {
  TempFolder src("src");
  src.Write("a.bmp", "a");
  DocumentNaming(src, {"a.bmp"});
  TUInOut io;
  TextTemplates t;
  TExceptionRecorder recorder;
  // Called directly, since the target is an empty name here and the helper takes a real folder.
  // The file exists, so a copy is really needed; the missing target is then reported once, the
  // name is emptied, and the import still returns its segment.
  TUPtr<TUSegment> seg = io.ImportUSegmentFromFile(src.File("index.sgm"), "", *t.Paragraph, *t.Chars, false);
  EXPECT_EQ(FileNames(*seg), std::vector<std::string>{""});
  ASSERT_EQ(recorder.Entries.size(), 1u);
  EXPECT_EQ(recorder.Entries[0].Id, "OEKelm_SDK_InOut_NoTargetFolder");
}

TEST(InOutMarkup, ImportErrors) {
  TempFolder src("src");
  // The root element is right, but another element stands where EmptyElements has to come first,
  // so the file opens and fails in reading.
  src.Write("bad.sgm", "<Kelm  Version = \"4.7\" >\r\n<Nothing>");
  // Here the kind is passed in and not taken from the extension, and the error names this function
  // and its own unit.
  const auto open =
      ErrorOf([&] { ImportUSegmentFromSGMLFile(src.File("missing.sgm"), src.Text(), cuKelmFormat_SGM, false); });
  ASSERT_TRUE(open);
  EXPECT_EQ(open->Id, "OEGeneral_FileOpenError");
  EXPECT_EQ(open->UnitName, "Kelm_SDK_InOut_ImportSGML");
  EXPECT_EQ(open->RoutineName, "ImportUSegmentFromSGMLFile");
  // An error in the markup comes through the import as an exception, unlike a file that cannot be
  // copied, which is only reported.
  EXPECT_EQ(ErrorOf([&] { Import(src.File("bad.sgm"), src); })->Id, "OEKelm_SDK_Kelm_NoEmptyElements");
}

TEST(InOutMarkup, ExportCopiesFilesNextToTheFile) {
  TempFolder doc("doc"), out("out"), elsewhere("elsewhere");
  doc.Write("Pict/A.bmp", "a");
  doc.Write("b.bmp", "b");
  elsewhere.Write("b.bmp", "far b");
  // Takes the name "a.bmp" in another letter case, so the copy of "pict\\a.bmp" has to become
  // a1.bmp. The two different b.bmp files collide with each other and give b.bmp and b1.bmp.
  out.Write("A.BMP", "taken");
  TUPtr<TUDocument> d =
      DocumentNaming(doc, {"pict\\a.bmp", "b.bmp", elsewhere.File("b.bmp"), "gone.bmp", "pict\\a.bmp"});
  const std::string before = Text(*d);

  TUInOut io;
  TExceptionRecorder recorder;
  io.ExportUDocumentToFile(*d, out.File("export.sgm"), cuFormat_SGM, "");
  EXPECT_EQ(out.Files(), (std::vector<std::string>{"A.BMP", "a1.bmp", "b.bmp", "b1.bmp", "export.sgm"}));
  EXPECT_EQ(out.Read("a1.bmp"), "a");
  EXPECT_EQ(out.Read("b1.bmp"), "far b");
  EXPECT_EQ(out.Read("A.BMP"), "taken");
  TUPtr<TUDocument> written = TUInOut::LoadUDocumentFromFile(out.File("export.sgm"));
  EXPECT_EQ(FileNames(*written), (std::vector<std::string>{"a1.bmp", "b.bmp", "b1.bmp", "", "a1.bmp"}));
  // The new names go only into the written file; the document in memory has to keep pointing to
  // its own files.
  EXPECT_EQ(Text(*d), before);  // the document is as it was
  EXPECT_TRUE(recorder.Entries.empty());

  // Every encoding carries the files.
  for (TUFormatKind kind : {cuFormat_ZSG, cuFormat_Kelm}) {
    // A new folder for each kind, so nothing is taken beforehand and a.bmp keeps its name, while
    // the second b.bmp still has to give way. The extension ".bin" plays no part: the kind
    // argument decides the encoding.
    TempFolder again("again");
    io.ExportUDocumentToFile(*d, again.File("x.bin"), kind, "");
    EXPECT_EQ(again.Files(), (std::vector<std::string>{"a.bmp", "b.bmp", "b1.bmp", "x.bin"}));
  }
}

// Into its own folder the files are not copied and keep their names; a file that does not exist is written with
// an empty name, as an export elsewhere writes it.
TEST(InOutMarkup, ExportIntoTheDocumentsOwnFolderKeepsItsNames) {
  TempFolder doc("doc"), elsewhere("elsewhere");
  doc.Write("pict/a.bmp", "a");
  doc.Write("b.bmp", "b");
  elsewhere.Write("far.bmp", "far");
  TUPtr<TUDocument> d = DocumentNaming(doc, {"pict\\a.bmp", "b.bmp", "missing.bmp", elsewhere.File("far.bmp")});
  TUInOut io;
  io.ExportUDocumentToFile(*d, doc.File("copy.sgm"), cuFormat_SGM, "");
  // Files lists the top folder only, so pict/a.bmp does not appear, and the absence of a.bmp shows
  // it was not copied up. The file from elsewhere is copied even here, because the written name
  // has to be relative to this folder.
  EXPECT_EQ(doc.Files(), (std::vector<std::string>{"b.bmp", "copy.sgm", "far.bmp", "index.sgm"}));
  TUPtr<TUDocument> written = TUInOut::LoadUDocumentFromFile(doc.File("copy.sgm"));
  EXPECT_EQ(FileNames(*written), (std::vector<std::string>{"pict\\a.bmp", "b.bmp", "", "far.bmp"}));
  // FileNames puts "*" before a name marked AbsPath. The document keeps its full name and even the
  // name of the missing file; only the written copy differs.
  EXPECT_EQ(FileNames(*d), (std::vector<std::string>{"pict\\a.bmp", "b.bmp", "missing.bmp", "*" + elsewhere.File("far.bmp")}));
}

// A content-reference table is written with its content and without the reference; a table whose content was
// never loaded as one empty cell. Afterwards the document is as before, also when writing failed.
TEST(InOutMarkup, ExportExpandsContentReferencesAndRestoresThem) {
  TempFolder src("src"), out("out");
  TUPtr<TUDocument> d = kelm_test::NewDocument(src.Text());
  KelmBuilder b(d.get());
  TUParagraph* p = b.Paragraph(d.get(), {"tables:"});
  // No columns and no rows: this is how a reference looks whose content was never loaded.
  TUTable* empty = b.Table(p, 0, 0);
  empty->ConRef = "DMC-A|T1";
  TUTable* loaded = b.Table(p, {{"x", "y"}});
  loaded->ConRef = "DMC-B|T2";
  const std::string before = Text(*d);

  TUInOut io;
  io.ExportUDocumentToFile(*d, out.File("x.sgm"), cuFormat_SGM, "");
  EXPECT_EQ(Text(*d), before);
  // The cell that stands in for the content exists only while the file is written; left behind, it
  // would look like loaded content.
  EXPECT_TRUE(empty->Cols.empty());
  EXPECT_TRUE(empty->Rows.empty());
  EXPECT_EQ(empty->ConRef, "DMC-A|T1");

  TUPtr<TUDocument> written = TUInOut::LoadUDocumentFromFile(out.File("x.sgm"));
  std::vector<TUTable*> tables;
  // Children also reaches the tables inside the paragraph, in document order, so the first one
  // found is the table that was never loaded.
  for (TUObject* obj : written->Children())
    if (auto* t = dynamic_cast<TUTable*>(obj)) tables.push_back(t);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0]->ConRef, "");
  ASSERT_EQ(tables[0]->Cols.Count(), 1);
  ASSERT_EQ(tables[0]->Rows.Count(), 1);
  EXPECT_EQ(tables[0]->Rows[0]->Cells.Count(), 1);
  EXPECT_EQ(tables[1]->ConRef, "");
  EXPECT_EQ(tables[1]->Rows[0]->Cells.Count(), 2);

  // The target folder does not exist, so the export fails when creating its file. Restoring the
  // references must therefore also work when an exception passes through.
  const auto error = ErrorOf([&] { io.ExportUDocumentToFile(*d, out.File("none\\x.sgm"), cuFormat_SGM, ""); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Id, "OEGeneral_FileCreateError");
  // The unit name tells an export from a plain save; the routine name is the same for both.
  EXPECT_EQ(error->UnitName, "Kelm_SDK_InOut_ExportSGML");
  EXPECT_EQ(error->RoutineName, "TUInOut.SaveUDocumentToFile");
  EXPECT_EQ(Text(*d), before);
}

TEST(InOutMarkup, ConRefTableTakesTheContentOfAnotherDocument) {
  TempFolder other("other"), doc("doc"), out("out");
  other.Write("pict/cell.bmp", "cell picture");
  TUPtr<TUDocument> source = kelm_test::NewDocument();
  KelmBuilder sb(source.get());
  TUParagraph* sp = sb.Paragraph(source.get());
  TUTable* first = sb.Table(sp, {{"first"}});
  TUTable* second = sb.Table(sp, {{"a", "b"}, {"c", "d"}});
  // A value set only on the second table, so that the target shows whether VAlign was copied.
  second->VAlign = cuVAlign_Super;
  TUParagraph* inCell = static_cast<TUParagraph*>(second->GetCell(0, 0)->Parts[0]);
  sb.Media(inCell, "pict\\cell.bmp");
  TUImage* absolute = sb.Media(inCell, "/elsewhere/abs.bmp");
  absolute->File->AbsPath = true;
  sb.Media(inCell, "..\\escape.bmp");
  sb.Media(inCell, "pict\\cell.bmp")->File->AbsPath = true;  // marked, but relative: still the source's file
  TUInOut::SaveUDocumentToFile(*source, other.File("index.sgm"), cuKelmFormat_SGM);

  TUPtr<TUDocument> d = kelm_test::NewDocument(doc.Text());
  KelmBuilder b(d.get());
  TUTable* t = b.Table(b.Paragraph(d.get()), {{"old"}});
  // The part after the bar is the table's ID in the other document. The import below gets file and
  // ID as arguments, and leaves this field and Width as they are.
  t->ConRef = "DMC-OTHER|" + second->ID;
  t->Width = CreateTUSize(cuSize_Rel, 50);
  TUInOut::ImportConRefTable(*t, other.File("index.sgm"), second->ID, true);
  EXPECT_EQ(t->Rows.Count(), 2);
  EXPECT_EQ(t->Cols.Count(), 2);
  EXPECT_EQ(t->GetCell(1, 1)->ID, second->GetCell(1, 1)->ID);  // identifiers kept
  // The rows were read as part of another table and must now name t as their parent.
  EXPECT_EQ(t->Rows[0]->Parent, t);
  EXPECT_EQ(t->ConRef, "DMC-OTHER|" + second->ID);  // the table's own fields stay
  EXPECT_EQ(t->Width, CreateTUSize(cuSize_Rel, 50));
  EXPECT_EQ(t->VAlign, cuVAlign_Super);
  // The table now lives in a document with another folder, so a relative name is made full with
  // the source's folder and marked. A full name stays, and one that leads out of the source's
  // folder is emptied.
  const std::string prefix = other.Text() + "\\";
  EXPECT_EQ(FileNames(*t), (std::vector<std::string>{"*" + prefix + "pict\\cell.bmp", "*/elsewhere/abs.bmp", "",
                                                     "*" + prefix + "pict\\cell.bmp"}));

  // Exported, the referenced table carries its content and the source's files.
  TUInOut io;
  // Because the names are full by now, the export finds the picture although it never was in this
  // document's folder. Both references share one copy, and the absolute file that cannot be found
  // is written with an empty name.
  io.ExportUDocumentToFile(*d, out.File("x.sgm"), cuFormat_SGM, "");
  EXPECT_EQ(out.Read("cell.bmp"), "cell picture");
  TUPtr<TUDocument> written = TUInOut::LoadUDocumentFromFile(out.File("x.sgm"));
  EXPECT_EQ(FileNames(*written), (std::vector<std::string>{"cell.bmp", "", "", "cell.bmp"}));

  // An empty table ID takes the first table; VAlign stays without CopyVAlign.
  TUInOut::ImportConRefTable(*t, other.File("index.sgm"), "", false);
  // The content is replaced, not added to: the two rows of the previous import are gone.
  EXPECT_EQ(t->Rows.Count(), 1);
  EXPECT_EQ(t->GetCell(0, 0)->ID, first->GetCell(0, 0)->ID);
  EXPECT_EQ(t->VAlign, cuVAlign_Super);

  // An unknown ID must be noticed before the old content is removed, since the table has to
  // survive the failure with its row.
  const auto error = ErrorOf([&] { TUInOut::ImportConRefTable(*t, other.File("index.sgm"), "no such id", false); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Id, "OEKelm_SDK_InOut_TableIDNotFound");
  EXPECT_EQ(error->UnitName, "Kelm_SDK_InOut");
  EXPECT_EQ(error->RoutineName, "ImportConRefTable");
  EXPECT_EQ(error->Args, std::vector<std::string>{"no such id"});
  EXPECT_EQ(t->Rows.Count(), 1);  // unchanged
  EXPECT_EQ(ErrorOf([&] { TUInOut::ImportConRefTable(*t, other.File("none.sgm"), "", false); })->Id,
            "OEGeneral_FileOpenError");
}

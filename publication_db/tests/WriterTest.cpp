/*
 * Exercises the export writer by building small databases in temporary folders and checking the
 * result twice: byte by byte on disk, and through a TVoskReader loaded from the same folder. An
 * export starts with BeginExport, takes blocks and side files, and ends with EndExport, or with a
 * cancel that keeps the earlier files. The checks fix the file format, the calls that must be
 * refused, how names in differing case are matched, and the field positions the record builders
 * produce. The last test runs the free functions, which share one process-wide writer.
 */
#include <gtest/gtest.h>

#include "Platform_Text.h"
#include "VoskTestSupport.h"
#include "Vosk_SDK_Reader.h"
#include "Vosk_SDK_Writer.h"

using namespace vosk_test;

namespace {

TEST(VoskWriter, GoldenBytesAndReadBack) {
  TTempFolder dir;
  const std::string pub = platform::Cp1251FromUtf8(u8"Пуб");  // CP1251: CF F3 E1
  TVoskWriter w;
  ASSERT_TRUE(w.BeginExport(dir.Path()));
  ASSERT_TRUE(w.WriteBlock("ROOT", "", {"DM1 DOC", "5", pub, "#publication"}));
  ASSERT_TRUE(w.WriteBlock("DOC", "ROOT", {"", "0", "Doc", "", "", "", "", "", "", "", "2", "1"}));
  // An empty list adds nothing to main.bin, so this entry starts where the file ends, and its
  // offset equals that of the end entry.
  ASSERT_TRUE(w.WriteBlock("DM1", "ROOT", {}));
  ASSERT_TRUE(w.EndExport());
  EXPECT_FALSE(w.Running());

  // main.bin, record by record (every string plus its zero byte):
  //   ROOT at 0:  "DM1 DOC" 7+1, "5" 1+1, CF F3 E1 3+1, "#publication" 12+1       = 8+2+4+13 = 27
  //   DOC at 27:  "" 0+1, "0" 1+1, "Doc" 3+1, seven empty fields 7, "2" 1+1, "1" 1+1  = 1+2+4+7+2+2 = 18
  //   DM1 at 45:  no strings                                                          = 0
  //   length 27 + 18 + 0 = 45
  const std::string main = std::string(
                               "DM1 DOC\0"
                               "5\0"
                               "\xCF\xF3\xE1\0"
                               "#publication\0",
                               27) +
                           std::string(
                               "\0"
                               "0\0"
                               "Doc\0"
                               "\0\0\0\0\0\0\0"
                               "2\0"
                               "1\0",
                               18);
  // The lengths are passed by hand because a literal full of zero bytes would otherwise stop at
  // the first one. A wrong count shows up here, before the less readable comparison of contents.
  ASSERT_EQ(main.size(), 45u);
  EXPECT_EQ(ReadBytes(dir / "main.bin"), main);

  // index.bin: ID, parent ID, offset of each entry, then the end entry with the length of main.bin:
  //   "ROOT" 5, "" 1, "0" 2            =  8
  //   "DOC" 4, "ROOT" 5, "27" 3        = 12
  //   "DM1" 4, "ROOT" 5, "45" 3        = 12
  //   "DUMB" 5, "DUMB" 5, "45" 3       = 13   (45 = the length of main.bin)
  const std::string index = std::string(
                                "ROOT\0"
                                "\0"
                                "0\0",
                                8) +
                            std::string(
                                "DOC\0"
                                "ROOT\0"
                                "27\0",
                                12) +
                            std::string(
                                "DM1\0"
                                "ROOT\0"
                                "45\0",
                                12) +
                            std::string(
                                "DUMB\0"
                                "DUMB\0"
                                "45\0",
                                13);
  // The pieces of the literal must stay separate. Joined into one, "\0" followed by "45" would be
  // read as the octal escape \045, a single percent sign, instead of a zero byte and two digits.
  EXPECT_EQ(ReadBytes(dir / "index.bin"), index);

  // The folders of the ten document buckets.
  for (int i = 1; i <= 10; ++i) EXPECT_TRUE(fs::is_directory(dir / "PARA" / std::to_string(i))) << i;

  TVoskReader r;
  r.Load(dir.Path());
  EXPECT_EQ(r.GetFirstItemID(), "ROOT");
  EXPECT_EQ(r.Count(), 3);
  EXPECT_EQ(r.GetDataByID("ROOT"), (std::vector<std::string>{"DM1 DOC", "5", pub, "#publication"}));
  // The record was written as "DOC", so this also checks that the lookup ignores case.
  EXPECT_EQ(r.GetDataByID("doc"), (std::vector<std::string>{"", "0", "Doc", "", "", "", "", "", "", "", "2", "1"}));
  EXPECT_EQ(r.GetDataByID("DM1"), std::vector<std::string>{});  // offset equal to the next: an empty list
  EXPECT_EQ(r.GetParentID("DOC"), "ROOT");
  EXPECT_EQ(r.GetParentID("ROOT"), "");
  EXPECT_EQ(r.GetDataByID("DUMB"), std::nullopt);  // the end entry is no record
  // An empty parent is the answer both for the top node and for an ID that has no record. Only
  // GetDataByID tells the two apart, by returning nullopt for the latter.
  EXPECT_EQ(r.GetParentID("DUMB"), "");
}

TEST(VoskWriter, RefusesWhatWouldCorruptTheFiles) {
  TTempFolder dir;
  TVoskWriter w;
  EXPECT_FALSE(w.WriteBlock("A", "", {"x"}));  // no export running
  EXPECT_FALSE(w.CreateCustomFile("side.dat"));
  EXPECT_FALSE(w.EndExport());
  // The target folder has to exist already. The failed call leaves no export running, which is why
  // the next BeginExport can succeed.
  EXPECT_FALSE(w.BeginExport(dir / "missing"));
  ASSERT_TRUE(w.BeginExport(dir.Path()));
  EXPECT_FALSE(w.BeginExport(dir.Path()));  // one export at a time

  struct TCase {
    const char* what;
    std::string id, parent;
    std::vector<std::string> data;
  };
  // The strings with a zero byte are built with an explicit length, since construction from a
  // plain literal would cut them at that byte and the case would test nothing.
  const TCase refused[] = {
      {"zero byte in a field", "A", "", {std::string("a\0b", 3)}},
      {"zero byte in the ID", std::string("A\0B", 3), "", {}},
      {"zero byte in the parent ID", "A", std::string("R\0", 2), {}},
      {"blank in the ID", "A B", "", {}},
      {"the end entry", "DUMB", "DUMB", {}},
      {"the end entry in small letters", "dumb", "Dumb", {}},
  };
  for (const auto& c : refused) EXPECT_FALSE(w.WriteBlock(c.id, c.parent, c.data)) << c.what;
  EXPECT_EQ(w.MainSize(), 0);  // nothing of them was written
  EXPECT_TRUE(w.WriteBlock("A", "", {"x"}));
  // One character and its zero byte make 2, which is also the offset the next block gets in
  // index.bin below.
  EXPECT_EQ(w.MainSize(), 2);
  // The refusal needs both the ID and the parent to read DUMB in whatever case; with the parent
  // "A" the node is accepted.
  EXPECT_TRUE(w.WriteBlock("Dumb", "A", {"y"}));  // only called like the end entry: an ordinary node

  EXPECT_FALSE(w.CreateCustomFile("../escape"));
  EXPECT_FALSE(w.CreateCustomFile("a\\b"));
  EXPECT_FALSE(w.WriteCustomBlock("never-created", {"x"}));
  ASSERT_TRUE(w.CreateCustomFile("side.dat"));
  // Names of side files match without regard to case, so the zero byte is what gets this block
  // refused. The file must then still be empty after the export.
  EXPECT_FALSE(w.WriteCustomBlock("SIDE.DAT", {std::string("\0", 1)}));
  ASSERT_TRUE(w.EndExport());
  EXPECT_EQ(ReadBytes(dir / "index.bin"), Z({"A", "", "0", "Dumb", "A", "2", "DUMB", "DUMB", "4"}));
  TVoskReader r;
  r.Load(dir.Path());
  // Ordinary node and end entry now share a name apart from case, and the reader must return the
  // node.
  EXPECT_EQ(r.GetDataByID("DUMB"), std::vector<std::string>{"y"});
  EXPECT_EQ(ReadBytes(dir / "side.dat"), "");
  EXPECT_FALSE(fs::exists(dir / ".." / "escape"));
}

TEST(VoskWriter, CancelledExportLeavesTheEarlierDatabase) {
  TTempFolder dir;
  WriteDatabase(dir.Path(), {{"OLD", "", {"", "5", "Old"}}});
  // Both files are kept as they were after a finished export, to be compared after each of the two
  // abandoned ones.
  const std::string index = ReadBytes(dir / "index.bin");
  const std::string main = ReadBytes(dir / "main.bin");

  TVoskWriter w;
  ASSERT_TRUE(w.BeginExport(dir.Path()));
  ASSERT_TRUE(w.WriteBlock("NEW", "", {"", "5", "New"}));
  ASSERT_TRUE(w.CreateCustomFile("side.dat"));
  ASSERT_TRUE(w.WriteCustomBlock("side.dat", {"a"}));
  w.CancelExport();
  EXPECT_FALSE(w.Running());
  EXPECT_EQ(ReadBytes(dir / "index.bin"), index);
  EXPECT_EQ(ReadBytes(dir / "main.bin"), main);
  EXPECT_FALSE(fs::exists(dir / "side.dat"));

  // A writer destroyed midway cancels as well, and no temporary file stays behind.
  {
    // The inner scope makes the destructor run before the folder is examined; without it the
    // export would still be open during the checks.
    TVoskWriter w2;
    ASSERT_TRUE(w2.BeginExport(dir.Path()));
    ASSERT_TRUE(w2.WriteBlock("NEWER", "", {}));
  }
  EXPECT_EQ(ReadBytes(dir / "index.bin"), index);
  for (const auto& e : fs::directory_iterator(dir.Path())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "index.bin" || name == "main.bin" || name == "PARA") << name;
  }
}

TEST(VoskWriter, ReplacesFilesMadeOnWindowsUnderTheirOwnNames) {
  TTempFolder dir;
  WriteRawDatabase(dir.Path(), "", "");
  // The checks below need a file system that distinguishes upper and lower case, because elsewhere
  // "index.bin" would also find "INDEX.BIN".
  fs::rename(dir / "index.bin", dir / "INDEX.BIN");
  fs::create_directories(dir / "Para");
  WriteDatabase(dir.Path(), {{"R", "", {"", "5"}}});
  EXPECT_FALSE(fs::exists(dir / "index.bin"));
  EXPECT_EQ(ReadBytes(dir / "INDEX.BIN"), Z({"R", "", "0", "DUMB", "DUMB", "3"}));  // main.bin: "" 1 + "5" 2
  EXPECT_TRUE(fs::is_directory(dir / "Para" / "10"));
  EXPECT_FALSE(fs::exists(dir / "PARA"));
}

TEST(VoskWriter, SideFilesRoundTrip) {
  TTempFolder dir;
  TVoskWriter w;
  ASSERT_TRUE(w.BeginExport(dir.Path()));
  ASSERT_TRUE(w.CreateCustomFile("Search.dat"));
  EXPECT_TRUE(w.CreateCustomFile("SEARCH.DAT"));  // the same file
  ASSERT_TRUE(w.WriteCustomBlock("search.dat", {"one", "two"}));
  ASSERT_TRUE(w.WriteCustomBlock("Search.dat", {}));
  ASSERT_TRUE(w.WriteCustomBlock("Search.dat", {"three"}));
  ASSERT_TRUE(w.EndExport());
  // Each block is stored as the number of its strings followed by the strings, so the empty block
  // is just "0". The file keeps the spelling of the first CreateCustomFile call.
  EXPECT_EQ(ReadBytes(dir / "Search.dat"), Z({"2", "one", "two", "0", "1", "three"}));

  TVoskReader r;
  r.Load(dir.Path());
  ASSERT_TRUE(r.OpenCustomFile("search.DAT"));
  // Each read returns the next block of the file, so the order of these three calls matters, while
  // the spelling of the name does not.
  EXPECT_EQ(r.ReadFromCustomFile("SEARCH.dat"), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(r.ReadFromCustomFile("Search.dat"), std::vector<std::string>{});
  EXPECT_EQ(r.ReadFromCustomFile("Search.dat"), std::vector<std::string>{"three"});
}

TEST(VoskWriter, RecordBuildersPlaceEveryField) {
  TVoskIssueStatus st{"001", "2024-01-02", "ru", "1", "RPC", "ORIG", "ALL", "STD", "QA", "RFU", "REM"};

  TVoskSectionRecord s;
  s.Children = {"A", "B"};
  s.Name = "N";
  s.CType = "#dm";
  s.RSRV1 = "R1";
  s.RSRV2 = "R2";
  s.RSRV3 = "R3";
  s.ItemID = "I";
  s.Version = "V";
  s.EName = "E";
  s.DTD = "D";
  s.Model = "M";
  const std::vector<std::string> noStatus(11);
  // Fourteen fields come before the status: field 12 is the status flag, field 13 stays empty, and
  // the eleven status fields follow from 14 to 24.
  std::vector<std::string> expected{"A B", "5", "N", "#dm", "R1", "R2", "R3", "I", "V", "E", "D", "M", "0", ""};
  expected.insert(expected.end(), noStatus.begin(), noStatus.end());
  EXPECT_EQ(s.Fields(), expected);  // every field a section's readers ask for (up to 24), the status ones empty
  s.Status = st;
  const auto sf = s.Fields();
  ASSERT_EQ(sf.size(), 25u);
  EXPECT_EQ(sf[12], "1");
  EXPECT_EQ(std::vector<std::string>(sf.begin() + 14, sf.end()), st.Fields());

  TVoskDocumentRecord d = Document("Doc", pdtIllustration);
  d.ItemID = "I";
  d.Version = "V";
  d.Body = "B";
  d.HasFolder = true;
  d.FolderName = "7";
  // Field 10 adds 1 for a status and 2 for a folder name. Here there is only a folder, giving "2",
  // and its name sits in field 11.
  expected = {"", "R", "Doc", "", "", "", "", "I", "V", "B", "2", "7"};
  expected.insert(expected.end(), noStatus.begin(), noStatus.end());
  expected.emplace_back();  // field 23, the folder name after a status, stays empty
  EXPECT_EQ(d.Fields(), expected);  // every field a document's readers ask for (up to 23)
  d.Status = st;
  const auto df = d.Fields();
  ASSERT_EQ(df.size(), 24u);
  EXPECT_EQ(df[10], "3");
  EXPECT_EQ(df[11], "");
  EXPECT_EQ(std::vector<std::string>(df.begin() + 12, df.begin() + 23), st.Fields());
  // With a status present the flag is 1 + 2 = 3 and the folder name moves from field 11 to field
  // 23, behind the status.
  EXPECT_EQ(df[23], "7");
  d.Type = pdtCatalogItem;
  d.HasFolder = false;
  EXPECT_EQ(d.Fields()[1], "S");
  EXPECT_EQ(d.Fields()[10], "1");
  EXPECT_EQ(d.Fields().size(), 24u);

  TVoskSoftLinkRecord l;
  l.Name = "L";
  l.Database = "other";
  l.Ref = "X1";
  EXPECT_EQ(l.Fields(), (std::vector<std::string>{"", "1", "L", "", "", "", "", "other", "X1"}));
}

TEST(VoskWriter, DocumentDirectoriesAndTheProcessWideRoutines) {
  TTempFolder dir;
  ASSERT_TRUE(BeginExport(dir.Path()));
  EXPECT_FALSE(BeginExport(dir.Path()));
  // The free functions and VoskWriter() work on the same object, so an export begun through one is
  // visible through the other.
  EXPECT_TRUE(VoskWriter().Running());
  const fs::path docDir = VoskWriter().MakeDocumentDirectory("3", "DOC1");
  EXPECT_EQ(docDir, dir / "PARA" / "3" / "DOC1");
  EXPECT_TRUE(fs::is_directory(docDir));
  // Parts that would lead out of the bucket folder or add a level give an empty path instead of a
  // directory.
  EXPECT_TRUE(VoskWriter().MakeDocumentDirectory("..", "x").empty());
  EXPECT_TRUE(VoskWriter().MakeDocumentDirectory("3", "a/b").empty());
  ASSERT_TRUE(WriteBlock("DOC1", "", TVoskDocumentRecord().Fields()));
  ASSERT_TRUE(CreateCustomFile("x.dat"));
  ASSERT_TRUE(WriteCustomBlock("x.dat", {"1"}));
  ASSERT_TRUE(EndExport());
  EXPECT_FALSE(VoskWriter().Running());
  EXPECT_EQ(ReadBytes(dir / "x.dat"), Z({"1", "1"}));

  ASSERT_TRUE(BeginExport(dir.Path()));
  CancelExport();
  EXPECT_FALSE(VoskWriter().Running());
  // This export was cancelled, so the side file of the finished one before it has to survive.
  EXPECT_EQ(ReadBytes(dir / "x.dat"), Z({"1", "1"}));
}

}  // namespace

// The update merge: the structure by tables of update databases over one small current publication, then the files
// (what is taken from the update, modes, letter case, the result folder's own files, leftovers of a killed merge).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ObservedExceptions.h"
#include "UpdateTestSupport.h"

namespace {

using namespace vosk_test;
using TStrings = std::vector<std::string>;

struct TMergeCase {
  const char* Name;
  std::vector<TBlock> Update;
  // Expected field 0 (the child IDs) of nodes in the result, and their parent IDs.
  std::map<std::string, std::string> Children;
  std::map<std::string, std::string> Parents;
  std::vector<std::string> Absent;
};

std::vector<TMergeCase> MergeCases() {
  return {
      {"new issue under a known data module",
       {Sec("ROOT", "", {"DM1"}, "Publication", "#publication"), Sec("DM1", "ROOT", {"DM1I1", "DM1I2"}, "Changed", "#dm"),
        Sec("DM1I2", "DM1", {"DM1I2D"}, "Issue 2", "#idoc"), Doc("DM1I2D", "DM1I2", "2")},
       {{"DM1", "DM1I1 DM1I2"}, {"DM1I2", "DM1I2D"}, {"ROOT", "DM1 DM2"}},
       {{"DM1I2", "DM1"}, {"DM1I2D", "DM1I2"}},
       {}},
      {"orphan hangs last under the root",
       {Sec("ROOT", "", {"X"}, "Publication", "#publication"), Sec("X", "NOWHERE", {"XI"}, "Orphan", "#dm"),
        Sec("XI", "X", {}, "Orphan issue", "#idoc")},
       {{"ROOT", "DM1 DM2 X"}, {"X", "XI"}},
       {{"X", "ROOT"}, {"XI", "X"}},
       {}},
      {"another root hangs under the current one",
       {Sec("UROOT", "", {"N1"}, "Update", "#publication"), Sec("N1", "UROOT", {}, "New", "#dm")},
       {{"ROOT", "DM1 DM2 UROOT"}, {"UROOT", "N1"}},
       {{"UROOT", "ROOT"}, {"N1", "UROOT"}},
       {}},
      {"empty update", {Sec("ROOT", "", {}, "Other name", "#publication")}, {{"ROOT", "DM1 DM2"}, {"DM1", "DM1I1"}}, {}, {}},
      // The update places DM1 under DM2; DM1 stays where the current publication has it and still lists the new
      // issue, which would otherwise hang under no node.
      {"moved data module's new issue",
       {Sec("ROOT", "", {"DM2"}, "Publication", "#publication"), Sec("DM2", "ROOT", {"DM2I1", "DM1"}, "Module 2", "#dm"),
        Sec("DM1", "DM2", {"DM1I1", "DM1I3"}, "Module 1", "#dm"), Sec("DM1I3", "DM1", {}, "Issue 3", "#idoc")},
       {{"DM1", "DM1I1 DM1I3"}, {"DM2", "DM2I1"}, {"ROOT", "DM1 DM2"}},
       {{"DM1", "ROOT"}, {"DM1I3", "DM1"}},
       {}},
      {"child lists that come back on themselves",
       {Sec("ROOT", "", {"A", "DM1"}, "Publication", "#publication"), Sec("A", "B", {"B"}, "A", "#dm"),
        Sec("B", "A", {"A", "ROOT"}, "B", "#idoc")},
       {{"ROOT", "DM1 DM2 A"}, {"A", "B"}, {"B", "A ROOT"}},
       {{"A", "ROOT"}, {"B", "A"}},
       {}},
      {"an ID in other letter case is the known node",
       {Sec("root", "", {"dm1"}, "Publication", "#publication"), Sec("dm1", "root", {"dm1i1", "dm1i4"}, "x", "#dm"),
        Sec("dm1i4", "dm1", {}, "Issue 4", "#idoc")},
       {{"DM1", "DM1I1 dm1i4"}},
       {{"dm1i4", "DM1"}},
       {"dm1"}},
  };
}

TEST(UpdateMerge, StructureByTable) {
  for (const TMergeCase& c : MergeCases()) {
    SCOPED_TRACE(c.Name);
    TTempFolder base("merge");
    const fs::path current = base / "current", update = base / "update", result = base / "result";
    fs::create_directories(result);
    fs::create_directories(update);
    MakeCurrent(current);
    MakeDatabase(update, c.Update);
    TUpdateVosk u;
    ASSERT_TRUE(u.UpdateVosk(current, update, result));
    const auto entries = ReadEntries(result);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().ID, "ROOT");  // the root written once, first
    std::set<std::string> ids;
    for (const auto& e : entries) EXPECT_TRUE(ids.insert(platform::UpperCase(e.ID)).second) << e.ID;
    // Every current node keeps its record but for the child IDs it gained.
    for (const TBlock& b : CurrentBlocks()) {
      const TReadEntry* e = FindEntry(entries, b.ID);
      ASSERT_TRUE(e) << b.ID;
      EXPECT_EQ(e->ParentID, b.ParentID);
      ASSERT_EQ(e->Record.size(), b.Fields.size());
      EXPECT_TRUE(std::equal(b.Fields.begin() + 1, b.Fields.end(), e->Record.begin() + 1)) << b.ID;
      EXPECT_EQ(e->Record[0].rfind(b.Fields[0], 0), 0u) << b.ID;
    }
    for (const auto& [id, children] : c.Children) {
      const TReadEntry* e = FindEntry(entries, id);
      ASSERT_TRUE(e) << id;
      EXPECT_EQ(e->Record[0], children) << id;
    }
    for (const auto& [id, parent] : c.Parents) {
      const TReadEntry* e = FindEntry(entries, id);
      ASSERT_TRUE(e) << id;
      EXPECT_EQ(e->ParentID, parent) << id;
    }
    for (const auto& id : c.Absent) EXPECT_FALSE(FindEntry(entries, id)) << id;
    // The result reads back through the node tree.
    auto db = OpenDatabase(result, true);
    EXPECT_EQ(db->GetRootSection()->GetID(), "IETM:ROOT");
    EXPECT_GE(WalkEverything(*db), static_cast<int>(CurrentBlocks().size()));
  }
}

TEST(UpdateMerge, TreeMapsEachIDOnceInDepthFirstOrder) {
  TTempFolder base("treemap");
  MakeDatabase(base.Path(), {Sec("R", "", {"A", "B", "", "A"}, "r"), Sec("A", "R", {"A1", "R"}, "a"),
                              Sec("A1", "A", {}, "a1"), Sec("B", "R", {"MISSING"}, "b")});
  TVoskReader reader;
  reader.Load(base.Path());
  TTreeMap map;
  TUpdateVosk::FillVoskTreeMap(map, reader);
  std::vector<std::string> order;
  std::vector<int> depths;
  for (TTreeMapNode* n : map.Nodes()) {
    order.push_back(n->ID);
    depths.push_back(n->Depth);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"R", "A", "A1", "B"}));
  EXPECT_EQ(depths, (std::vector<int>{0, 1, 2, 1}));
  TTreeMapNode* b = map.Find("b");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetCount(), 1);
  EXPECT_EQ(b->GetChildren(0), "MISSING");
  EXPECT_EQ(b->GetChildren(1), "");
  map.Find("A1")->ChangeParent("B", map);
  EXPECT_EQ(b->Record[0], "MISSING A1");
  EXPECT_EQ(map.Find("A1")->ParentID, "B");
}

// The update is outside input: what is taken from it, how, and what is reported.
TEST(UpdateMerge, FilesOfTheUpdateAndTheCurrentFolder) {
  TTempFolder base("merge-files");
  const fs::path current = base / "current", update = base / "update", result = base / "result";
  MakeCurrent(current);
  MakeDatabase(update, {Sec("ROOT", "", {"DM1"}, "Publication", "#publication"),
                         Sec("DM1", "ROOT", {"DM1I1", "DM1I2"}, "x", "#dm"), Sec("DM1I2", "DM1", {"DM1I2D"}, "I2", "#idoc"),
                         Doc("DM1I2D", "DM1I2", "2")});
  // "Para" joins "PARA"; the update's files win.
  WriteBytes(update / "Para" / "2" / "DM1I2D" / "INDEX.SGM", "update 2");
  WriteBytes(update / "Para" / "1" / "DM1I1D" / "index.sgm", "update 1");
  WriteFileMode(update / "design" / "run.sh", "#!/bin/sh\n", fs::perms(0755));
  // Not taken: other top-level entries, links (to a system folder too), pipes.
  WriteBytes(update / "readme.txt", "read me");
  WriteFileMode(update / "HalvoBrowser", "another program", fs::perms(0755));
  fs::create_symlink("/etc", update / "Para" / "etc");
  fs::create_symlink("/etc/passwd", update / "design" / "passwd");
  ASSERT_EQ(::mkfifo((update / "Para" / "fifo").c_str(), 0644), 0);
  // The result folder's own files stay, and its mode.
  fs::create_directories(result);
  WriteBytes(result / "notes.txt", "mine");
  fs::permissions(result, fs::perms(0750));

  const auto currentBefore = Snapshot(current), updateBefore = Snapshot(update);
  TExceptionRecorder recorder;
  TUpdateVosk u;
  ASSERT_TRUE(u.UpdateVosk(current, update, result));
  EXPECT_EQ(Snapshot(current), currentBefore);
  EXPECT_EQ(Snapshot(update), updateBefore);

  const auto snap = Snapshot(result);
  EXPECT_EQ(snap.at("PARA/2/DM1I2D/INDEX.SGM"), "f 420 update 2");
  EXPECT_EQ(snap.at("PARA/1/DM1I1D/index.sgm"), "f 420 update 1");
  EXPECT_EQ(snap.count("Para"), 0u);
  EXPECT_EQ(snap.at("Design/run.sh"), "f 420 #!/bin/sh\n");  // joined "Design", no execute bit
  EXPECT_EQ(snap.count("design"), 0u);
  EXPECT_EQ(snap.at("HalvoBrowser"), "f 493 program bytes");  // the current program, its mode kept
  EXPECT_EQ(snap.at("notes.txt"), "f 420 mine");
  for (const char* absent : {"readme.txt", "PARA/etc", "Design/passwd", "PARA/fifo"}) EXPECT_EQ(snap.count(absent), 0u) << absent;
  struct stat st {};
  ASSERT_EQ(::stat(result.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  std::set<std::string> skipped(u.Skipped.begin(), u.Skipped.end());
  EXPECT_EQ(skipped, (std::set<std::string>{"HalvoBrowser", "Para/etc", "Para/fifo", "design/passwd", "readme.txt"}));
  // The passed-over entries, then the current file the update replaced, reported once each.
  ASSERT_EQ(recorder.Entries.size(), 2u);
  EXPECT_EQ(recorder.Entries[0].Id, "OEVoskUpdateUnit_UpdateEntriesSkipped");
  EXPECT_EQ(recorder.Entries[0].Args.size(), 5u);
  EXPECT_EQ(recorder.Entries[1].Id, "OEVoskUpdateUnit_UpdateFilesReplaced");
  EXPECT_EQ(recorder.Entries[1].Args, TStrings{"Para/1/DM1I1D/index.sgm"});
  EXPECT_EQ(u.Replaced, TStrings{"Para/1/DM1I1D/index.sgm"});
  // No staging folder is left beside the result.
  for (const auto& e : fs::directory_iterator(base.Path()))
    EXPECT_NE(e.path().filename().string().rfind(TUpdateVosk::StagingPrefix(result), 0), 0u) << e.path();
  // The result reads back with the new issue's document.
  auto db = OpenDatabase(result);
  auto doc = std::dynamic_pointer_cast<IPDocument>(db->GetNodeByID("DM1I2D"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(ReadBytes(doc->GetDirectory() / "INDEX.SGM"), "update 2");
}

// The current and update folders may lie inside each other: the update is still taken only as outside input, and
// the current folder is not copied a second time out of the update.
TEST(UpdateMerge, UpdateAndCurrentInsideEachOther) {
  TTempFolder base("merge-inside");
  const fs::path current = base / "current", result = base / "result";
  MakeCurrent(current);
  const fs::path update = current / "incoming";
  MakeDatabase(update, {Sec("ROOT", "", {}, "P", "#publication")});
  WriteFileMode(update / "PARA" / "run.sh", "#!/bin/sh\n", fs::perms(0755));
  fs::create_symlink("/etc", update / "PARA" / "etc");
  fs::create_directories(result);
  TExceptionRecorder recorder;
  TUpdateVosk u;
  ASSERT_TRUE(u.UpdateVosk(current, update, result));
  auto snap = Snapshot(result);
  EXPECT_EQ(snap.at("PARA/run.sh"), "f 420 #!/bin/sh\n");
  EXPECT_EQ(snap.count("PARA/etc"), 0u);
  EXPECT_EQ(snap.count("incoming/PARA"), 0u);

  // The other way round: the current folder inside the update's "PARA".
  TTempFolder base2("merge-inside2");
  const fs::path outer = base2 / "update", inner = outer / "PARA" / "cur", result2 = base2 / "result";
  MakeDatabase(outer, {Sec("ROOT", "", {}, "P", "#publication")});
  MakeCurrent(inner);
  fs::create_directories(result2);
  TUpdateVosk u2;
  ASSERT_TRUE(u2.UpdateVosk(inner, outer, result2));
  snap = Snapshot(result2);
  EXPECT_EQ(snap.at("HalvoBrowser"), "f 493 program bytes");
  EXPECT_EQ(snap.count("PARA/cur"), 0u);
}

TEST(UpdateMerge, RefusalsLeaveTheResultAsItWas) {
  TTempFolder base("merge-refused");
  const fs::path current = base / "current", update = base / "update";
  MakeCurrent(current);
  MakeDatabase(update, {Sec("ROOT", "", {}, "P", "#publication")});
  fs::create_directories(base / "emptycurrent");
  fs::create_directories(base / "result");
  struct Case {
    const char* Name;
    fs::path Current, Result;
  };
  const Case cases[] = {
      {"missing result", current, base / "missing"},
      {"result inside the current folder", current, current / "PARA"},
      {"current folder inside the result", current, base.Path()},
      {"result inside the update", current, update},
      {"no current publication", base / "emptycurrent", base / "result"},
  };
  for (const Case& c : cases) {
    const auto before = Snapshot(base.Path());
    TUpdateVosk u;
    EXPECT_FALSE(u.UpdateVosk(c.Current, update, c.Result)) << c.Name;
    EXPECT_EQ(Snapshot(base.Path()), before) << c.Name;
  }
}

TEST(UpdateMerge, NestingByCanonicalComponents) {
  TTempFolder base("nesting");
  fs::create_directories(base / "pub" / "sub");
  fs::create_directories(base / "x" / "pub");
  fs::create_directories(base / "pub2");
  fs::create_directory_symlink(base / "pub" / "sub", base / "link");
  struct Case {
    fs::path A, B;
    bool Nested;
  };
  const Case cases[] = {
      {base / "pub", base / "pub", true},
      {base / "pub" / "sub", base / "pub", true},
      {base / "pub", base / "pub" / "sub" / "new", true},
      {base / "PUB" / "Sub", base / "pub", true},             // letter case
      {base / "pub2" / ".." / "pub" / "sub", base / "pub", true},  // ".."
      {base / "link", base / "pub", true},                     // a link into the folder
      {base / "x" / "pub", base / "pub", false},               // "/x/pub/" beside "/pub/"
      {base / "pub2", base / "pub", false},                    // a longer name is no component
      {fs::path(), base / "pub", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FoldersNested(c.A, c.B), c.Nested) << c.A << " " << c.B;
    EXPECT_EQ(FoldersNested(c.B, c.A), c.Nested) << c.B << " " << c.A;
  }
}

}  // namespace

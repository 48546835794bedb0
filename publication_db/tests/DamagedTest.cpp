// Damaged and hostile databases: each gives empty or partial results, never a fault, a loop or a path outside
// the publication.
#include <gtest/gtest.h>

#include "VoskTestSupport.h"
#include "Vosk_SDK_Browser.h"

using namespace vosk_test;

namespace {

using TStrings = std::vector<std::string>;

// A raw record: the strings of a section (kind "5") or document (kind "0") with its children and element name.
TStrings RawSection(const std::string& children, const std::string& ctype = "", const std::string& ename = "s") {
  // Fourteen strings: the child list stands in field 0, the kind in 1, the type in 3 and the
  // element name in 9. Cases about shorter records write their strings out themselves.
  return {children, "5", "name", ctype, "", "", "", "", "", ename, "", "", "0", ""};
}

// The flags decide which field holds the folder name: with "2" it is field 11, with "3" field 23.
// A case can therefore put a name in the field that its flags do not point to.
TStrings RawDocument(const std::string& flags, const std::string& folder11, const std::string& folder23 = "") {
  TStrings f{"", "0", "doc", "", "", "", "", "", "", "", flags, folder11};
  // The list has 12 strings here. Growing it to 23 fills fields 12 to 22 with empty strings, so
  // the name pushed next lands in field 23.
  if (!folder23.empty()) {
    f.resize(23);
    f.push_back(folder23);
  }
  return f;
}

// index.bin and main.bin of raw blocks, written by hand (no checks), closed by the end entry.
void WriteUnchecked(const fs::path& folder, const std::vector<TBlock>& blocks) {
  std::string index, main;
  for (const auto& b : blocks) {
    // The offset is the size of main before this block's strings are added. A block without fields
    // gets the same offset as the entry after it, which makes its record empty.
    index += Z({b.ID, b.ParentID, std::to_string(main.size())});
    // The zero byte is built with an explicit length, because appending the literal "\0" would add
    // nothing and the strings would run together.
    for (const auto& s : b.Fields) main += s + std::string(1, '\0');
  }
  // The end entry carries the full size of main, which is where the last block's record stops.
  index += Z({"DUMB", "DUMB", std::to_string(main.size())});
  WriteRawDatabase(folder, index, main);
}

struct TTreeCase {
  const char* what;
  std::vector<TBlock> blocks;
  // Holds for the view with indicators hidden. A node met again adds nothing, so a root listing "R
  // R R" counts 1.
  int visited;  // nodes a walk from the root reaches
};

TEST(VoskDamaged, CyclesAndBrokenRecordsInTheTree) {
  // In the first case R shows A, and A lists R, A and B, of which only B is new: 3 nodes. Among
  // the records of no known kind A, B and C drop out and R and D remain: 2. A root of no known
  // kind gives 0, although its child A has a good record.
  const std::vector<TTreeCase> cases = {
      {"a child list naming an ancestor",
       {{"R", "", RawSection("A")}, {"A", "R", RawSection("R A B")}, {"B", "A", RawSection("A R")}},
       3},
      {"a section that is its own child", {{"R", "", RawSection("R R R")}}, 1},
      {"an indicator naming its parent",
       {{"R", "", RawSection("I")}, {"I", "R", RawSection("X R I", "", "*")}, {"X", "I", RawDocument("0", "")}},
       3},  // R shows R and I in place of I; I, an indicator, shows X R I
      {"parents in a circle of data modules",
       {{"R", "", RawSection("A", "#publication")},
        {"A", "B", RawSection("B", "#dm")},
        {"B", "A", RawSection("A", "#idoc")}},
       3},
      {"a node that is its own parent", {{"R", "", RawSection("A")}, {"A", "A", RawSection("", "#dm")}}, 2},
      {"indicator parents in a circle",
       {{"R", "", RawSection("X")},
        {"I1", "I2", RawSection("X Y", "", "*")},
        {"I2", "I1", RawSection("I1", "", "+")},
        {"X", "I1", RawSection("", "#idoc")}},
       2},
      {"records of no known kind",
       {{"R", "", RawSection("A B C D")},
        {"A", "R", {"", "X"}},
        {"B", "R", {""}},
        {"C", "R", {}},
        {"D", "R", RawDocument("0", "")}},
       2},
      {"records shorter than their kind", {{"R", "", {"A", "5"}}, {"A", "R", {"", "0"}}}, 2},
      {"a root of no known kind", {{"R", "", {"A", "?"}}, {"A", "R", RawSection("")}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool allStructure : {false, true}) {
      TTempFolder dir;
      WriteUnchecked(dir.Path(), c.blocks);
      auto db = OpenDatabase(dir.Path(), allStructure);
      const int visited = WalkEverything(*db);
      // The expected counts leave indicators out. With the whole structure shown the walk only has
      // to come to an end.
      if (!allStructure) {
        EXPECT_EQ(visited, c.visited);
      }
      // Every node of the index, asked directly, answers without fault.
      for (const auto& b : c.blocks) {
        // Asking by ID also reaches nodes the walk does not, such as I2 in the circle of indicator
        // parents. The answers are dropped: the calls have to return, whatever they give. Nodes
        // that cannot be made are skipped.
        if (auto n = db->GetNodeByID(b.ID)) {
          n->GetParent();
          if (auto s = std::dynamic_pointer_cast<IPSection>(n)) s->GetSectionType();
          for (int i = 0; i < n->GetCount(); ++i) n->GetChildren(i);
        }
      }
    }
  }
}

TEST(VoskDamaged, CircularParentsHaveNoEndlessAnswers) {
  TTempFolder dir;
  // A is its own parent, B and C are each other's, and X hangs under I1 and I2, two indicators
  // that are each other's parent. Only A is in R's child list, so the others are reached by ID
  // alone.
  WriteUnchecked(dir.Path(), {{"R", "", RawSection("A", "#publication")},
                              {"A", "A", RawSection("", "#dm")},
                              {"B", "C", RawSection("", "#dm")},
                              {"C", "B", RawSection("", "#dm")},
                              {"I1", "I2", RawSection("", "", "*")},
                              {"I2", "I1", RawSection("", "", "*")},
                              {"X", "I1", RawSection("", "#idoc")}});
  auto db = OpenDatabase(dir.Path(), false);
  EXPECT_EQ(db->GetNodeByID("A")->GetParent(), nullptr);  // itself
  EXPECT_EQ(db->GetNodeByID("X")->GetParent(), nullptr);  // indicators all the way up
  auto b = std::dynamic_pointer_cast<IPSection>(db->GetNodeByID("B"));
  auto c = std::dynamic_pointer_cast<IPSection>(db->GetNodeByID("C"));
  // Data modules and issues alternate down a chain; a circle is cut where the climb comes back.
  EXPECT_NE(b->GetSectionType(), c->GetSectionType());
  // No data module is found above X, so it counts as the top of a chain and is a data module in
  // spite of its "#idoc" type.
  EXPECT_EQ(std::dynamic_pointer_cast<IPSection>(db->GetNodeByID("X"))->GetSectionType(), pstDataModule);
  // The switch acts on the database already open: the indicator I1 is no longer skipped and
  // becomes X's parent. Node IDs come back with the "IETM:" prefix, though lookups here go without
  // it.
  db->SetAllStructure(true);
  EXPECT_EQ(db->GetNodeByID("X")->GetParent()->GetID(), "IETM:I1");
}

TEST(VoskDamaged, DeepChainsNeedNoDeepStack) {
  // 20000 data modules each under the one before: the types alternate all the way down.
  TTempFolder dir;
  // Deep enough that a climb or walk using one call per level would stack up 20000 calls.
  const int depth = 20000;
  std::vector<TBlock> blocks{{"R", "", RawSection("N0", "#publication")}};
  for (int i = 0; i < depth; ++i) {
    // The last module gets an empty child list, which ends the chain.
    const std::string child = i + 1 < depth ? "N" + std::to_string(i + 1) : "";
    blocks.push_back({"N" + std::to_string(i), i == 0 ? "R" : "N" + std::to_string(i - 1), RawSection(child, "#dm")});
  }
  WriteUnchecked(dir.Path(), blocks);
  auto db = OpenDatabase(dir.Path());
  auto last = std::dynamic_pointer_cast<IPSection>(db->GetNodeByID("N" + std::to_string(depth - 1)));
  ASSERT_TRUE(last);
  // N0 is a data module, N1 a version, and so on by turns. The last one is N19999, an odd number,
  // so a version is expected; the formula keeps the test right if the depth changes.
  EXPECT_EQ(last->GetSectionType(), (depth - 1) % 2 == 0 ? pstDataModule : pstDMVersion);
  EXPECT_EQ(WalkEverything(*db), depth + 1);
}

TEST(VoskDamaged, FolderNamesNeverLeaveThePublication) {
  TTempFolder dir;
  struct TCase {
    const char* id;
    TStrings fields;
    bool hasFolder;
  };
  const std::vector<TCase> cases = {
      {"GOOD", RawDocument("2", "1"), true},
      {"GOOD23", RawDocument("3", "ignored", "5"), true},
      {"UP", RawDocument("2", ".."), false},
      {"UPUP", RawDocument("2", "..\\.."), false},
      {"UPSLASH", RawDocument("2", "../../etc"), false},
      {"ABS", RawDocument("2", "/etc"), false},
      {"BACKABS", RawDocument("2", "\\etc"), false},
      {"DRIVE", RawDocument("2", "C:\\Windows"), false},
      {"DRIVEREL", RawDocument("2", "C:"), false},
      {"NESTED", RawDocument("2", "1\\2"), false},
      {"DOT", RawDocument("2", "."), false},
      {"EMPTY", RawDocument("2", ""), false},
      {"SHORT23", RawDocument("3", "1"), false},  // the folder name would stand in field 23, which is missing
      {"NOTNUM", RawDocument("x", "1"), false},
      {"..", RawDocument("2", "1"), false},  // the ID names a folder level too
      {"A:B", RawDocument("2", "1"), false},
  };
  std::vector<TBlock> blocks;
  std::string children;
  for (const auto& c : cases) {
    children += std::string(children.empty() ? "" : " ") + c.id;
    blocks.push_back({c.id, "R", c.fields});
  }
  // The root has to be the first index entry, but its child list is complete only after the loop,
  // so it is put in front afterwards.
  blocks.insert(blocks.begin(), TBlock{"R", "", RawSection(children)});
  WriteUnchecked(dir.Path(), blocks);
  auto db = OpenDatabase(dir.Path());
  for (const auto& c : cases) {
    auto d = std::dynamic_pointer_cast<IPDocument>(db->GetNodeByID(c.id));
    // A bad folder name or ID does not cost the node itself: it must still be found, and only its
    // directory comes back empty.
    ASSERT_TRUE(d) << c.id;
    const fs::path folder = d->GetDirectory();
    EXPECT_EQ(!folder.empty(), c.hasFolder) << c.id << " " << folder;
    if (!folder.empty()) {
      // The comparison works on the path text alone. A good folder is PARA and two levels below
      // it, made from the ID and the folder name, so a name that climbed out or added a level
      // would change the first part or the count of 3.
      const fs::path rel = folder.lexically_relative(dir.Path());
      EXPECT_EQ(rel.begin()->string(), "PARA") << c.id;
      EXPECT_EQ(std::distance(rel.begin(), rel.end()), 3) << c.id;
    }
  }
}

TEST(VoskDamaged, EveryCutOfAPublicationLoadsAndWalks) {
  TTempFolder good;
  TVoskSectionRecord dm = Section({"ISS"}, "DM", "#dm", "dm");
  dm.Status = TVoskIssueStatus{};
  TVoskDocumentRecord doc = Document("Doc");
  doc.HasFolder = true;
  doc.FolderName = "1";
  doc.Status = TVoskIssueStatus{};
  WriteDatabase(good.Path(), {{"R", "", Section({"DM", "I"}, "R", "#publication", "p").Fields()},
                              {"DM", "R", dm.Fields()},
                              {"ISS", "DM", Section({"DOC"}, "Issue", "#idoc", "i").Fields()},
                              {"DOC", "ISS", doc.Fields()},
                              {"I", "R", Section({"X", "Y"}, "Ind", "", "*").Fields()},
                              {"X", "I", Document("X").Fields()},
                              {"Y", "I", Document("Y").Fields()}});
  const std::string index = ReadBytes(good / "index.bin");
  const std::string main = ReadBytes(good / "main.bin");
  const int full = WalkEverything(*OpenDatabase(good.Path()));
  ASSERT_EQ(full, 5);  // R DM ISS DOC Y: the indicator's first child X is not shown

  TTempFolder dir;
  // The bound is inclusive, so the last round reads the uncut file. A cut may lose nodes but must
  // not make new ones appear, hence "at most" and not an exact count.
  for (std::size_t cut = 0; cut <= index.size(); ++cut) {
    WriteRawDatabase(dir.Path(), index.substr(0, cut), main);
    EXPECT_LE(WalkEverything(*OpenDatabase(dir.Path())), full) << "index cut at " << cut;
  }
  for (std::size_t cut = 0; cut <= main.size(); ++cut) {
    WriteRawDatabase(dir.Path(), index, main.substr(0, cut));
    EXPECT_LE(WalkEverything(*OpenDatabase(dir.Path())), full) << "main cut at " << cut;
  }

  // Without the end entry everything still reads; without main.bin nothing does.
  WriteRawDatabase(dir.Path(), index.substr(0, index.find(std::string("DUMB\0", 5))), main);
  // The last record now runs to the end of main.bin, which is the very offset the end entry gave,
  // so nothing is lost.
  EXPECT_EQ(WalkEverything(*OpenDatabase(dir.Path())), full);
  fs::remove(dir / "main.bin");
  auto db = OpenDatabase(dir.Path());
  EXPECT_EQ(db->GetRootSection(), nullptr);
  EXPECT_EQ(db->GetNodeByID("DM"), nullptr);
  EXPECT_EQ(WalkEverything(*db), 0);
}

TEST(VoskDamaged, ShortRecordsAnswerEmptyFields) {
  TTempFolder dir;
  // Root stops after field 2. D stops at field 10, its flags, where "1" announces a status whose
  // fields would come after it.
  WriteUnchecked(dir.Path(),
                 {{"R", "", {"D", "5", "Root"}}, {"D", "R", {"", "0", "Doc", "", "", "", "", "", "", "", "1"}}});
  auto db = OpenDatabase(dir.Path());
  auto root = db->GetRootSection();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetName(), "Root");
  EXPECT_EQ(root->GetModel(), "");
  EXPECT_EQ(root->GetDMIDStat(), nullptr);  // no status field at all
  EXPECT_EQ(root->GetSectionType(), pstOther);
  auto d = std::dynamic_pointer_cast<IPDocument>(db->GetNodeByID("D"));
  ASSERT_TRUE(d);
  auto st = d->GetDMIDStat();  // flags say it has one; its fields are missing
  ASSERT_TRUE(st);
  EXPECT_EQ(st->GetIssNo(), "");
  EXPECT_EQ(st->GetRemarks(), "");
}

}  // namespace

/*
 * Checks what a loaded publication database answers about its nodes: their fields, types, parents,
 * children, folders, issue status and place in the cache. The fixture writes one small publication
 * into a temporary folder before each test, and the test then opens it and asks for nodes by ID or
 * walks down from the root section. Much of what is expected depends on the AllStructure flag,
 * which decides whether indicator sections are shown or replaced by part of their contents. Other
 * tests drop the database, load it again or load it from bytes, to fix what nodes still answer
 * without it.
 */
#include <gtest/gtest.h>

#include "VoskTestSupport.h"
#include "Vosk_SDK_Browser.h"

using namespace vosk_test;

namespace {

using TStrings = std::vector<std::string>;

// Gives the eleven fields distinct values in stored order, the tag followed by 0 to 10, so that a
// getter reading the wrong field shows up. Status("s") has IssNo "s0" and Remarks "s10".
TVoskIssueStatus Status(const std::string& tag) {
  TVoskIssueStatus s;
  std::string* fields[] = {&s.IssNo,  &s.IssDate, &s.Language, &s.Security, &s.RPC,    &s.Orig,
                           &s.Applic, &s.TechStd, &s.QA,       &s.RFU,      &s.Remarks};
  for (int i = 0; i < 11; ++i) *fields[i] = tag + std::to_string(i);
  return s;
}

// Bit 1 of flags gives the document a status and bit 2 a folder, so 3 gives both. The folder name
// is set whatever the flags: D0 and D1 carry "9" and must still answer no directory.
TVoskDocumentRecord FolderDocument(std::string name, int flags, std::string folder) {
  TVoskDocumentRecord d = Document(std::move(name));
  d.HasFolder = (flags & 2) != 0;
  if (flags & 1) d.Status = Status("d");
  d.FolderName = std::move(folder);
  return d;
}

// A small publication with every kind of node:
//   ROOT (#publication)
//     DM1 (#dm, with status) > ISS1 (#idoc) > D0 D1 D2 D3 (documents by flags 0..3), ILL (illustration)
//     IND1 (*) > X Y Z          hidden: Y and Z show in its place
//     B (document)
//     SHORT1 (+) > W            hidden: contributes nothing
//     EMPTYIND (?)              hidden: contributes nothing
//     LINK1 (soft link)
//     CAT (#catalog) > CATDATA (#CatalogueData) > ITEM1 (catalogue item), STRUCT (#CatalogueStructure)
//     OTHER (no element name) > PLUSDM (+, #dm), PUBSTAR (#publication, *), DM2 (#dm) > IND2 (*) > FIRST, ISS2 (#idoc)
class VoskBrowser : public ::testing::Test {
 protected:
  // The records are given parent first, and the child lists must match the parent IDs of the
  // entries below. Adding or moving a node changes the counts, orders and walks that several tests
  // spell out.
  void SetUp() override {
    TVoskSectionRecord root = Section({"DM1", "IND1", "B", "SHORT1", "EMPTYIND", "LINK1", "CAT", "OTHER"},
                                      "Publication", "#publication", "pub");
    root.RSRV1 = "R1";
    root.RSRV2 = "R2";
    root.RSRV3 = "R3";
    root.ItemID = "ITEM";
    root.Version = "VER";
    root.DTD = "DTD";
    root.Model = "MODEL";
    TVoskSectionRecord dm1 = Section({"ISS1"}, "Data module 1", "#dm", "dmodule");
    dm1.RSRV1 = "DMC-001";
    dm1.Status = Status("s");
    TVoskDocumentRecord d3 = FolderDocument("D3", 3, "2");
    TVoskDocumentRecord ill = FolderDocument("Picture", 2, "3");
    ill.Type = pdtIllustration;
    ill.Body = "BODY";
    ill.ItemID = "ILLITEM";
    ill.Version = "ILLVER";
    TVoskSoftLinkRecord link;
    link.Name = "Link";
    link.Database = "other.db";
    link.Ref = "REF1";
    // The folder name "4" and the ID STRUCT lead to the XML file written at the end of this
    // set-up, from which the catalogue's tree is expected.
    TVoskDocumentRecord structure = FolderDocument("#CatalogueStructure", 2, "4");
    WriteDatabase(dir.Path(),
                  {{"ROOT", "", root.Fields()},
                   {"DM1", "ROOT", dm1.Fields()},
                   {"ISS1", "DM1", Section({"D0", "D1", "D2", "D3", "ILL"}, "Issue 1", "#idoc", "issue").Fields()},
                   {"D0", "ISS1", FolderDocument("D0", 0, "9").Fields()},
                   {"D1", "ISS1", FolderDocument("D1", 1, "9").Fields()},
                   {"D2", "ISS1", FolderDocument("D2", 2, "1").Fields()},
                   {"D3", "ISS1", d3.Fields()},
                   {"ILL", "ISS1", ill.Fields()},
                   {"IND1", "ROOT", Section({"X", "Y", "Z"}, "Indicator", "", "*").Fields()},
                   {"X", "IND1", Document("X").Fields()},
                   {"Y", "IND1", Document("Y").Fields()},
                   {"Z", "IND1", Document("Z").Fields()},
                   {"B", "ROOT", Document("B").Fields()},
                   {"SHORT1", "ROOT", Section({"W"}, "Short", "", "+").Fields()},
                   {"W", "SHORT1", Document("W").Fields()},
                   {"EMPTYIND", "ROOT", Section({}, "Empty", "", "?").Fields()},
                   {"LINK1", "ROOT", link.Fields()},
                   {"CAT", "ROOT", Section({"CATDATA"}, "Catalogue", "#catalog", "catalog").Fields()},
                   {"CATDATA", "CAT", Section({"ITEM1", "STRUCT"}, "#CatalogueData", "", "data").Fields()},
                   {"ITEM1", "CATDATA", Document("Item", pdtCatalogItem).Fields()},
                   {"STRUCT", "CATDATA", structure.Fields()},
                   {"OTHER", "ROOT", Section({"PLUSDM", "PUBSTAR", "DM2"}, "Other", "", "").Fields()},
                   {"PLUSDM", "OTHER", Section({}, "Plus", "#dm", "+").Fields()},
                   {"PUBSTAR", "OTHER", Section({}, "Star", "#publication", "*").Fields()},
                   {"DM2", "OTHER", Section({"IND2"}, "Data module 2", "#dm", "dmodule").Fields()},
                   {"IND2", "DM2", Section({"FIRST", "ISS2"}, "Inner", "", "*").Fields()},
                   {"FIRST", "IND2", Document("First").Fields()},
                   {"ISS2", "IND2", Section({}, "Issue 2", "#idoc", "issue").Fields()}});
    // As made on Windows: the names on disk in other letter cases.
    fs::rename(dir / "PARA", dir / "Para");
    // The folder of D2 is made in lower case to test the search by another letter case, and that
    // of D3 in its stored case. ILL gets none, which the folder test relies on.
    fs::create_directories(dir / "Para" / "1" / "d2");
    fs::create_directories(dir / "Para" / "2" / "D3");
    fs::create_directories(dir / "design");
    WriteBytes(dir / "Para" / "4" / "STRUCT" / "Structure.XML", "<structure><level id=\"1\"/></structure>");
  }

  // EXPECT reports a missing node with its ID but lets the test go on, so the caller still
  // receives the null pointer.
  std::shared_ptr<IPNode> Node(std::shared_ptr<TPDatabase>& db, const char* id) {
    auto n = db->GetNodeByID(id);
    EXPECT_TRUE(n) << id;
    return n;
  }

  TTempFolder dir;
};

TEST_F(VoskBrowser, NodeKindsAndTheirFields) {
  auto db = OpenDatabase(dir.Path());
  auto root = db->GetRootSection();
  ASSERT_TRUE(root);
  // The record was stored under "ROOT"; nodes answer their ID with the prefix "IETM:".
  EXPECT_EQ(root->GetID(), "IETM:ROOT");
  EXPECT_EQ(root->GetName(), "Publication");
  EXPECT_EQ(root->GetCType(), "#publication");
  // The three values differ, so the joined string also shows two getters that are swapped.
  EXPECT_EQ(root->GetRSRV1() + root->GetRSRV2() + root->GetRSRV3(), "R1R2R3");
  EXPECT_EQ(root->GetItemID(), "ITEM");
  EXPECT_EQ(root->GetVersion(), "VER");
  EXPECT_EQ(root->GetEName(), "pub");
  EXPECT_EQ(root->GetDTD(), "DTD");
  EXPECT_EQ(root->GetModel(), "MODEL");
  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_EQ(root->GetRealNode(), nullptr);

  auto ill = std::dynamic_pointer_cast<IPDocument>(Node(db, "ILL"));
  ASSERT_TRUE(ill);
  EXPECT_EQ(ill->GetDocumentType(), pdtIllustration);
  EXPECT_EQ(ill->GetBody(), "BODY");
  EXPECT_EQ(ill->GetItemID(), "ILLITEM");
  EXPECT_EQ(ill->GetVersion(), "ILLVER");
  EXPECT_EQ(ill->GetCount(), 0);
  EXPECT_EQ(std::dynamic_pointer_cast<IPDocument>(Node(db, "ITEM1"))->GetDocumentType(), pdtCatalogItem);
  EXPECT_EQ(std::dynamic_pointer_cast<IPDocument>(Node(db, "B"))->GetDocumentType(), pdtDocument);

  auto link = std::dynamic_pointer_cast<IPSoftLink>(Node(db, "LINK1"));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->GetName(), "Link");
  EXPECT_EQ(link->GetDatabase(), "other.db");
  EXPECT_EQ(link->GetRef(), "REF1");
  EXPECT_EQ(link->GetParent(), root);

  int marker = 0;
  // The marker is set through one pointer and read through a lookup in another letter case. That
  // works only because both lookups answer the same cached node.
  link->SetData(&marker);
  EXPECT_EQ(db->GetNodeByID("link1")->GetData(), &marker);

  // The interface test, for every kind.
  struct TCase {
    const char* id;
    bool section, document, softLink;
  };
  // Catalogue items and illustrations are documents too; their kind shows in GetDocumentType, not
  // in the interface they support. No node passes as a database.
  for (const TCase& c :
       {TCase{"ROOT", true, false, false}, TCase{"B", false, true, false}, TCase{"ITEM1", false, true, false},
        TCase{"ILL", false, true, false}, TCase{"LINK1", false, false, true}}) {
    auto n = Node(db, c.id);
    EXPECT_TRUE(IIs(n, IPNode::IID)) << c.id;
    EXPECT_EQ(IIs(n, IPSection::IID), c.section) << c.id;
    EXPECT_EQ(IIs(n, IPDocument::IID), c.document) << c.id;
    EXPECT_EQ(IIs(n, IPSoftLink::IID), c.softLink) << c.id;
    EXPECT_FALSE(IIs(n, IPDatabase::IID)) << c.id;
  }
  // A null pointer supports nothing, not even the interface of its own static type.
  EXPECT_FALSE(IIs(std::shared_ptr<IPNode>(), IPNode::IID));
  EXPECT_TRUE(IIs(db, IPDatabase::IID));
  EXPECT_TRUE(IIs(std::dynamic_pointer_cast<IPSection>(Node(db, "DM1"))->GetDMIDStat(), IPDMIDStat::IID));
}

TEST_F(VoskBrowser, SectionTypes) {
  struct TCase {
    const char* id;
    TPSectionType hidden, shown;  // with AllStructure off and on
  };
  // The table also fixes which mark wins when a section has several: "#publication" goes before
  // the "*" of PUBSTAR, while the "+" of PLUSDM goes before its "#dm". ISS2 is the one row whose
  // type depends on the flag.
  const TCase cases[] = {
      {"ROOT", pstPublication, pstPublication},
      {"DM1", pstDataModule, pstDataModule},     // "#dm" under the publication
      {"ISS1", pstDMVersion, pstDMVersion},      // "#idoc" directly under a data module
      {"IND1", pstIndicator, pstIndicator},      // "*"
      {"SHORT1", pstIndicator, pstIndicator},    // "+"
      {"EMPTYIND", pstIndicator, pstIndicator},  // "?"
      {"CAT", pstDataModule, pstDataModule},     // "#catalog"
      {"CATDATA", pstSection, pstSection},       // an element name
      {"OTHER", pstOther, pstOther},             // no element name
      {"PLUSDM", pstIndicator, pstIndicator},    // "+" wins over "#dm"
      {"PUBSTAR", pstPublication, pstPublication},
      {"DM2", pstDataModule, pstDataModule},
      // The parent is seen as GetParent answers it: past the indicator the data module, else the indicator.
      {"ISS2", pstDMVersion, pstDataModule},
  };
  for (bool allStructure : {false, true}) {
    auto db = OpenDatabase(dir.Path(), allStructure);
    for (const auto& c : cases) {
      auto s = std::dynamic_pointer_cast<IPSection>(Node(db, c.id));
      ASSERT_TRUE(s) << c.id;
      // The database is opened anew for each flag value, so no type worked out under the other one
      // can carry over.
      EXPECT_EQ(s->GetSectionType(), allStructure ? c.shown : c.hidden) << c.id << " " << allStructure;
    }
  }
  // The flag may change between calls; the type follows it.
  auto db = OpenDatabase(dir.Path(), false);
  // The same node is kept across the change of flag. With indicators hidden its parent is DM2, a
  // data module, which makes it a version; once they are shown its parent is IND2, and the same
  // "#idoc" section counts as a data module.
  auto iss2 = std::dynamic_pointer_cast<IPSection>(Node(db, "ISS2"));
  EXPECT_EQ(iss2->GetSectionType(), pstDMVersion);
  db->SetAllStructure(true);
  EXPECT_EQ(iss2->GetSectionType(), pstDataModule);
}

TEST_F(VoskBrowser, IndicatorsHiddenAndShown) {
  auto db = OpenDatabase(dir.Path(), false);
  auto root = db->GetRootSection();
  // Eight children are stored. IND1 gives way to its second and third child, which makes nine, and
  // SHORT1 and EMPTYIND vanish, which leaves seven.
  EXPECT_EQ(root->GetCount(), 7);
  EXPECT_EQ(ChildIDs(root),
            (TStrings{"IETM:DM1", "IETM:Y", "IETM:Z", "IETM:B", "IETM:LINK1", "IETM:CAT", "IETM:OTHER"}));
  // Valid positions run from 0 to GetCount() - 1, here 6. One past the end and a negative position
  // answer null.
  EXPECT_EQ(root->GetChildren(7), nullptr);
  EXPECT_EQ(root->GetChildren(-1), nullptr);
  EXPECT_EQ(Node(db, "Y")->GetParent(), root);  // no indicator is seen from below
  // X and W are in no child list while indicators are hidden, yet they can be reached by ID and
  // name the root as parent. Going up from a node therefore does not promise that the parent lists
  // it.
  EXPECT_EQ(Node(db, "X")->GetParent(), root);
  EXPECT_EQ(Node(db, "W")->GetParent(), root);
  // Other section types show their indicator children as they stand.
  EXPECT_EQ(ChildIDs(Node(db, "DM2")), TStrings{"IETM:IND2"});
  EXPECT_EQ(ChildIDs(Node(db, "IND2")), (TStrings{"IETM:FIRST", "IETM:ISS2"}));
  EXPECT_EQ(Node(db, "ISS2")->GetParent()->GetID(), "IETM:DM2");
  // A section without an element name hides indicators as the publication does. PLUSDM has no
  // children and disappears, but PUBSTAR stays, because its type is publication in spite of its
  // "*".
  EXPECT_EQ(ChildIDs(Node(db, "OTHER")), (TStrings{"IETM:PUBSTAR", "IETM:DM2"}));

  db->SetAllStructure(true);
  // The root was fetched before the flag changed and still answers by the new value, so counts and
  // positions taken earlier no longer hold.
  EXPECT_EQ(root->GetCount(), 8);
  EXPECT_EQ(ChildIDs(root), (TStrings{"IETM:DM1", "IETM:IND1", "IETM:B", "IETM:SHORT1", "IETM:EMPTYIND", "IETM:LINK1",
                                      "IETM:CAT", "IETM:OTHER"}));
  EXPECT_EQ(Node(db, "Y")->GetParent()->GetID(), "IETM:IND1");
  EXPECT_EQ(Node(db, "ISS2")->GetParent()->GetID(), "IETM:IND2");
  EXPECT_EQ(ChildIDs(Node(db, "OTHER")), (TStrings{"IETM:PLUSDM", "IETM:PUBSTAR", "IETM:DM2"}));

  // A section whose child is an unknown ID shows the slot, empty.
  TTempFolder other;
  // NOPE is listed as a child but has no block of its own. Its slot is kept so that B stays at
  // position 2, which means code that goes through children must expect null among them.
  WriteDatabase(other.Path(), {{"R", "", Section({"A", "NOPE", "B"}, "R", "", "s").Fields()},
                               {"A", "R", Document("A").Fields()},
                               {"B", "R", Document("B").Fields()}});
  auto db2 = OpenDatabase(other.Path());
  EXPECT_EQ(ChildIDs(db2->GetRootSection()), (TStrings{"IETM:A", "-", "IETM:B"}));
}

TEST_F(VoskBrowser, DocumentFoldersByTheFlagBits) {
  auto db = OpenDatabase(dir.Path());
  struct TCase {
    const char* id;
    fs::path folder;  // relative to the database folder; empty: none
    bool status;
  };
  // An existing folder is answered with the letter case found on disk, so D2 ends in "d2" and the
  // bucket's parent is "Para". For ILL only the last part is missing: the parts that exist take
  // their disk form and the ID is added as stored.
  const TCase cases[] = {
      {"D0", {}, false},                               // flags 0: neither
      {"D1", {}, true},                                // flags 1: status, no folder
      {"D2", fs::path("Para") / "1" / "d2", false},    // flags 2: folder from field 11, found in another case
      {"D3", fs::path("Para") / "2" / "D3", true},     // flags 3: folder from field 23 and a status
      {"ILL", fs::path("Para") / "3" / "ILL", false},  // not on disk: the path as it would be
  };
  for (const auto& c : cases) {
    auto d = std::dynamic_pointer_cast<IPDocument>(Node(db, c.id));
    ASSERT_TRUE(d) << c.id;
    EXPECT_EQ(d->GetDirectory(), c.folder.empty() ? fs::path() : dir.Path() / c.folder) << c.id;
    // Folder and status are independent of each other, so the four flag values are checked for
    // both.
    EXPECT_EQ(d->GetDMIDStat() != nullptr, c.status) << c.id;
  }
  EXPECT_EQ(db->GetDirectory(), dir.Path());
  EXPECT_EQ(db->GetDesignDir(), dir / "design");
}

TEST_F(VoskBrowser, IssueStatus) {
  auto db = OpenDatabase(dir.Path());
  // The ASSERT leaves only this lambda, so a missing status is reported and the checks after it
  // still run.
  auto check = [](const std::shared_ptr<IPDMIDStat>& st, const std::string& tag) {
    ASSERT_TRUE(st);
    EXPECT_EQ(st->GetIssNo(), tag + "0");
    EXPECT_EQ(st->GetIssDate(), tag + "1");
    EXPECT_EQ(st->GetLanguage(), tag + "2");
    EXPECT_EQ(st->GetSecurity(), tag + "3");
    EXPECT_EQ(st->GetRPC(), tag + "4");
    EXPECT_EQ(st->GetOrig(), tag + "5");
    EXPECT_EQ(st->GetApplic(), tag + "6");
    EXPECT_EQ(st->GetTechStd(), tag + "7");
    EXPECT_EQ(st->GetQA(), tag + "8");
    EXPECT_EQ(st->GetRFU(), tag + "9");
    EXPECT_EQ(st->GetRemarks(), tag + "10");
  };
  auto dm1 = std::dynamic_pointer_cast<IPSection>(Node(db, "DM1"));
  check(dm1->GetDMIDStat(), "s");                                                    // fields 14 to 24
  check(std::dynamic_pointer_cast<IPDocument>(Node(db, "D3"))->GetDMIDStat(), "d");  // fields 12 to 22
  // D1 has a status without a folder and D3 has both. The status must read the same from either,
  // as only the folder name's field differs.
  check(std::dynamic_pointer_cast<IPDocument>(Node(db, "D1"))->GetDMIDStat(), "d");
  // Both temporary pointers live until the end of the statement, so the two objects cannot share
  // an address by reuse and the comparison is reliable.
  EXPECT_NE(dm1->GetDMIDStat(), dm1->GetDMIDStat());                                          // a new one each call
  EXPECT_EQ(std::dynamic_pointer_cast<IPSection>(Node(db, "ISS1"))->GetDMIDStat(), nullptr);  // field 12 is "0"
  // The status outlives its node's database.
  auto st = dm1->GetDMIDStat();
  dm1.reset();
  db.reset();
  EXPECT_EQ(st->GetRemarks(), "s10");
}

TEST_F(VoskBrowser, CatalogueStructure) {
  auto db = OpenDatabase(dir.Path());
  auto cat = std::dynamic_pointer_cast<IPSection>(Node(db, "CAT"));
  // The call answers a plain pointer, and the second call below must give the same one. The
  // section and its database are held for as long as the tree is used.
  TXMLElement* tree = cat->GetCatalogueStructure();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->ElementName, "structure");
  ASSERT_EQ(tree->GetFCount(), 1);
  EXPECT_EQ(tree->GetFItems(0)->GetFAttr("id"), "1");
  EXPECT_EQ(cat->GetCatalogueStructure(), tree);  // loaded once and kept
  // Neither the data section inside the catalogue nor the publication above it answers a tree; it
  // has to be asked of the "#catalog" section.
  EXPECT_EQ(std::dynamic_pointer_cast<IPSection>(Node(db, "CATDATA"))->GetCatalogueStructure(), nullptr);
  EXPECT_EQ(db->GetRootSection()->GetCatalogueStructure(), nullptr);

  // No file: no tree, asked again each time.
  fs::remove(dir / "Para" / "4" / "STRUCT" / "Structure.XML");
  // A second database is needed because the first one's section already holds its tree and would
  // not notice that the file is gone.
  auto db2 = OpenDatabase(dir.Path());
  EXPECT_EQ(std::dynamic_pointer_cast<IPSection>(db2->GetNodeByID("CAT"))->GetCatalogueStructure(), nullptr);
}

TEST_F(VoskBrowser, NodesByIDAndByCachePosition) {
  auto db = OpenDatabase(dir.Path());
  // Positions in the cache follow the order in which nodes are first asked for, so the lookups in
  // this test must stay in this order. DM1 comes first and gets 0, then B gets 1.
  EXPECT_EQ(db->CacheCount(), 0);  // nothing is read before it is asked for
  auto n = db->GetNodeByID("IETM:DM1");
  ASSERT_TRUE(n);
  EXPECT_EQ(db->CacheCount(), 1);
  // The prefix is optional and letter case does not count, so all four spellings must lead to the
  // one cached node rather than make a second.
  for (const char* id : {"DM1", "dm1", "IETM:dm1", "IETM:Dm1"}) {
    EXPECT_EQ(db->GetNodeByID(id), n) << id;
  }
  EXPECT_EQ(n->GetID(), "IETM:DM1");  // the stored form, whatever was asked
  const int pos = db->NodeIndex(n);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(db->NodeIndex(db->GetNodeByID("dm1")), pos);
  EXPECT_EQ(db->NodeByIndex(pos), n);
  EXPECT_EQ(db->NodeIndex(Node(db, "B")), 1);
  // Both ends of the range are tried: -1 and the count itself lie just outside and answer null.
  EXPECT_EQ(db->NodeByIndex(-1), nullptr);
  EXPECT_EQ(db->NodeByIndex(db->CacheCount()), nullptr);
  EXPECT_EQ(db->NodeIndex(nullptr), -1);

  // "DUMB" is the ID of the entry that ends the index, so it must not come out as a node. An empty
  // ID and the bare prefix name nothing either.
  for (const char* id : {"NOPE", "IETM:NOPE", "DUMB", "IETM:DUMB", "", "IETM:"}) {
    EXPECT_EQ(db->GetNodeByID(id), nullptr) << id;
  }

  // A node of another database with the same ID has this database's position; one it does not hold has none.
  auto other = OpenDatabase(dir.Path());
  // The position is found by ID and not by pointer. "b" from the other database matches B, read
  // here as the second node. ROOT is in these files too, but this database was never asked for it,
  // so it has no position.
  EXPECT_EQ(db->NodeIndex(other->GetNodeByID("b")), 1);
  EXPECT_EQ(db->NodeIndex(other->GetNodeByID("ROOT")), -1);
}

TEST_F(VoskBrowser, NodesOutlivingTheirDatabase) {
  auto db = OpenDatabase(dir.Path());
  auto d2 = std::dynamic_pointer_cast<IPDocument>(Node(db, "D2"));
  auto iss = Node(db, "ISS1");
  // Nodes do not keep their database alive. What stands in their own record, such as the name,
  // stays readable, but parent, directory and children need the database and come back empty. ISS1
  // then counts 0 although its record lists five children.
  db.reset();
  EXPECT_EQ(d2->GetName(), "D2");
  EXPECT_EQ(d2->GetParent(), nullptr);
  EXPECT_EQ(d2->GetDirectory(), fs::path());
  EXPECT_EQ(iss->GetCount(), 0);
  EXPECT_EQ(iss->GetChildren(0), nullptr);
}

TEST_F(VoskBrowser, LoadingAgainStartsANewCache) {
  auto db = OpenDatabase(dir.Path());
  // This node is held across the second load to show what becomes of nodes from the first one.
  auto old = Node(db, "ROOT");
  TTempFolder other;
  WriteDatabase(other.Path(), {{"NEWROOT", "", Section({}, "New", "#publication", "p").Fields()}});
  db->Load(other.Path(), nullptr, "");
  EXPECT_EQ(db->GetRootSection()->GetID(), "IETM:NEWROOT");
  EXPECT_EQ(db->GetNodeByID("ROOT"), nullptr);
  // The new cache has no ROOT, so the old node gets no position. It also counts no children,
  // though its own name can still be read, just as if its database were gone.
  EXPECT_EQ(db->NodeIndex(old), -1);
  EXPECT_EQ(old->GetCount(), 0);
  EXPECT_EQ(old->GetName(), "Publication");
  // A failed load must leave the current database in place, so the folder is still that of the
  // second load.
  db->Load(dir / "missing", nullptr, "");  // a missing folder changes nothing
  EXPECT_EQ(db->GetDirectory(), other.Path());
}

TEST(VoskBrowserEmpty, NothingLoaded) {
  auto db = TPDatabase::Create();
  // A new database shows the whole structure until told otherwise, so a caller who wants
  // indicators hidden has to switch the flag off.
  EXPECT_TRUE(db->GetAllStructure());
  EXPECT_EQ(db->GetRootSection(), nullptr);
  EXPECT_EQ(db->GetNodeByID("X"), nullptr);
  EXPECT_EQ(db->NodeByIndex(0), nullptr);
  EXPECT_EQ(db->GetDirectory(), fs::path());
  EXPECT_EQ(db->GetDesignDir(), fs::path());
  // Loading a folder that does not exist raises nothing and leaves the database as empty as
  // before.
  db->Load("/nonexistent/folder", nullptr, "");
  EXPECT_EQ(db->GetRootSection(), nullptr);

  // A root that is no section has no root section, but is a node.
  TTempFolder dir;
  // The first entry is a document here. GetRootSection answers sections only and gives null, so
  // code that starts from it must be ready for a loaded database without a root section.
  WriteDatabase(dir.Path(), {{"R", "", Document("R").Fields()}});
  db->Load(dir.Path(), nullptr, "");
  EXPECT_EQ(db->GetRootSection(), nullptr);
  EXPECT_TRUE(db->GetNodeByID("R"));
}

TEST_F(VoskBrowser, WalkVisitsEveryShownNodeOnceRootFirst) {
  auto db = OpenDatabase(dir.Path(), false);
  TStrings order;
  VoskWalkTree(db->GetRootSection(), [&](const std::shared_ptr<IPNode>& n) {
    // Cuts off the five characters of "IETM:" to keep the expected list short.
    order.push_back(n->GetID().substr(5));
    // Returning false skips what lies below the node but not the node itself: CAT is in the list,
    // CATDATA and its two documents are not, and the walk goes on with OTHER.
    return n->GetID() != "IETM:CAT";  // leave the catalogue's contents out
  });
  // Children come straight after their parent, in stored order. Y and Z stand where IND1 was and X
  // and W are missing, while IND2 appears as a node because a data module shows its indicators.
  EXPECT_EQ(order, (TStrings{"ROOT", "DM1", "ISS1", "D0", "D1", "D2", "D3", "ILL", "Y", "Z", "B", "LINK1", "CAT",
                             "OTHER", "PUBSTAR", "DM2", "IND2", "FIRST", "ISS2"}));
}

}  // namespace

namespace {

// Every node as shown with indicators hidden, with the fields the getters give and its parent; folders left out.
TStrings Described(TPDatabase& db, bool withFolders) {
  TStrings out;
  VoskWalkTree(db.GetRootSection(), [&](const std::shared_ptr<IPNode>& n) {
    // The count is the number of children shown, so a difference in the handling of indicators
    // changes the text even where the names agree.
    std::string line = n->GetID() + " " + n->GetName() + " " + n->GetCType() + " " + std::to_string(n->GetCount());
    if (auto p = n->GetParent()) line += " <" + p->GetID();
    if (auto s = std::dynamic_pointer_cast<IPSection>(n)) {
      line += " s" + std::to_string(s->GetSectionType()) + s->GetEName();
      // The first and the last status field stand for the whole set; a status read from the wrong
      // starting field would change at least one of them.
      if (auto st = s->GetDMIDStat()) line += " " + st->GetIssNo() + st->GetRemarks();
    }
    if (auto d = std::dynamic_pointer_cast<IPDocument>(n)) {
      line += " d" + std::to_string(d->GetDocumentType());
      if (auto st = d->GetDMIDStat()) line += " " + st->GetIssNo() + st->GetRemarks();
      // Only the fact that there is a directory is noted, not its path, so the text does not
      // depend on where the temporary folder lies.
      if (withFolders && !d->GetDirectory().empty()) line += " folder";
    }
    out.push_back(line);
    return true;
  });
  return out;
}

}  // namespace

// The database read from the two files' bytes is the one read from the folder, but for what needs the folder.
TEST_F(VoskBrowser, FromBytesAsFromTheFolder) {
  auto fromFolder = OpenDatabase(dir.Path());
  auto fromBytes = TPDatabase::Create();
  // The flag starts as true, so it is switched off here to match the database opened from the
  // folder; otherwise the two would show different trees.
  fromBytes->SetAllStructure(false);
  fromBytes->LoadFromBytes(ReadBytes(dir / "index.bin"), ReadBytes(dir / "main.bin"));
  const TStrings described = Described(*fromFolder, false);
  EXPECT_EQ(Described(*fromBytes, false), described);
  // Two empty lists would also be equal, so this makes sure that the walk met the publication. It
  // shows 22 nodes: the 19 of the walk test and the three below CAT.
  EXPECT_GT(described.size(), 15u);
  // Four lines gain the word: D2, D3, ILL and STRUCT. ILL counts although its folder is not on
  // disk, since it still answers the path it would have.
  EXPECT_NE(Described(*fromFolder, true), described);  // the folder gives documents their directories
  EXPECT_EQ(Described(*fromBytes, true), described);   // the bytes none
  EXPECT_EQ(fromBytes->GetDirectory(), fs::path());
  EXPECT_EQ(fromBytes->GetDesignDir(), fs::path());
  auto cat = std::dynamic_pointer_cast<IPSection>(fromBytes->GetNodeByID("CAT"));
  ASSERT_TRUE(cat);
  // The catalogue and its structure document are read from the bytes as usual, but without a
  // folder there is no place to look for the XML file.
  EXPECT_EQ(cat->GetCatalogueStructure(), nullptr);
}

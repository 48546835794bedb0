// The generated publication read back through the node tree: every node as the navigator sees it, the indicator
// lifting, the full-length records and the catalogue's structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "Platform_Numbers.h"
#include "SampleTestSupport.h"

using namespace samples_test;
namespace id = samples::sample_ids;

namespace {

// The type value indexes the word list directly, so the words must stand in the order of the
// enumerators, and a new section or document type needs its word here before a node of that type
// is printed.
std::string TypeWord(const std::shared_ptr<IPNode>& n) {
  if (auto s = AsSection(n)) {
    static const char* const kWords[] = {"section", "pub", "indicator", "dm", "issue", "other"};
    return kWords[s->GetSectionType()];
  }
  if (auto d = AsDocument(n)) {
    static const char* const kWords[] = {"document", "item", "illustration", "unknown"};
    return kWords[d->GetDocumentType()];
  }
  return IIs(n, IPSoftLink::IID) ? "link" : "?";
}

// Issue number, language and issue date joined by blanks, for instance "001 2 2004-05-01", or "-"
// for a node without a status. Soft links are neither sections nor documents, so they end at "-"
// as well.
std::string StatusText(const std::shared_ptr<IPNode>& n) {
  std::shared_ptr<IPDMIDStat> st;
  if (auto s = AsSection(n)) st = s->GetDMIDStat();
  if (auto d = AsDocument(n)) st = d->GetDMIDStat();
  return st ? st->GetIssNo() + " " + st->GetLanguage() + " " + st->GetIssDate() : "-";
}

// What a document's folder holds, by its files; "-" without a folder, "misplaced" when the folder is not
// "PARA\<bucket 1 to 10>\<ID>" of the database.
std::string FolderText(TPDatabase& db, const std::shared_ptr<IPNode>& n) {
  // Sections and links have no folder of their own in this check and give "-", as does a document
  // whose directory is empty.
  auto d = AsDocument(n);
  if (!d) return "-";
  const fs::path dir = d->GetDirectory();
  if (dir.empty()) return "-";
  // The path is split into its components below the database folder: "PARA/3/DM001I1D" gives three
  // parts, the second a number from 1 to 10 and the last equal to the document's stored ID.
  const fs::path rel = fs::relative(dir, db.GetDirectory());
  const auto parts = std::vector<fs::path>(rel.begin(), rel.end());
  int bucket = 0;
  // The size is tested first, because the later conditions index parts[0] to parts[2].
  if (parts.size() != 3 || parts[0] != "PARA" || !platform::TryStrToInt(parts[1].string(), bucket) || bucket < 1 ||
      bucket > 10 || parts[2] != StoredID(n))
    return "misplaced";
  const auto has = [&](std::string_view name) { return platform::FindEntryCaseInsensitive(dir, name).has_value(); };
  // The first file found decides, so the order matters: a folder with index.sgm counts as an issue
  // whatever else it holds. DM003I1D is the one expected row without xdata.xml.
  if (has("index.sgm")) return has("xdata.xml") ? "issue" : "issue without xdata";
  if (has("structure.xml")) return "structure";
  if (has("CatalogueItemMain.xml")) return "item";
  if (has("illustration.xml")) return "illustration";
  return "empty";
}

// What the application reads besides the type: a section's content type and element name, a document's item ID.
std::string Markers(const std::shared_ptr<IPNode>& n) {
  // Empty texts become "-" so that each column of a row stays visible and a blank marker cannot be
  // mistaken for a missing one.
  const auto dash = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
  // Sections and documents give two words, other nodes only the content type; that is why the row
  // of LNK01 has a single "-" in this column.
  if (auto s = AsSection(n)) return dash(s->GetCType()) + " " + dash(s->GetEName());
  if (auto d = AsDocument(n)) return dash(d->GetCType()) + " " + dash(d->GetItemID());
  return dash(n->GetCType());
}

// One line of eight columns: stored ID, type, markers, name, RSRV1, child IDs, status and folder.
// The name is converted from CP1251 because the expected rows are UTF-8 literals. The child IDs
// come from the node itself and not from the walk, so a parent and its children are checked from
// both sides.
std::string Row(TPDatabase& db, const std::shared_ptr<IPNode>& n) {
  std::string children;
  for (int i = 0; i < n->GetCount(); ++i) {
    if (!children.empty()) children += ' ';
    children += StoredID(n->GetChildren(i));
  }
  return StoredID(n) + " | " + TypeWord(n) + " | " + Markers(n) + " | " + platform::Utf8FromCp1251(n->GetName()) +
         " | " + (n->GetRSRV1().empty() ? "-" : n->GetRSRV1()) + " | " + (children.empty() ? "-" : children) + " | " +
         StatusText(n) + " | " + FolderText(db, n);
}

// Each test opens its own database over the same shared folder, with indicators hidden; a test
// that needs them visible opens a second one. The tests only read the folder and must go on doing
// so, since they share it.
class SampleTree : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = samples::SharedSamplePublication();
    // A fatal failure in SetUp keeps the test body from running, so the tests need not check the
    // folder again.
    ASSERT_FALSE(folder_.empty());
    db_ = OpenDatabase(folder_);
  }
  fs::path folder_;
  std::shared_ptr<TPDatabase> db_;
};

// Every node the application reaches, in tree order: indicator IND01 is gone, its children from the second on
// stand under CH01 in its place, and nothing else moved.
TEST_F(SampleTree, EveryShownNodeAsMeant) {
  // The rows stand depth first, a parent before its children, so moving a node in the publication
  // moves its line here too. CH01 lists DM003 and DM004 as direct children although they are
  // stored under IND01. DM006I1 and its document have no status, and DM002I2 differs from DM002I1
  // in language, not in issue number.
  const std::vector<std::string> expected = {
      U(u8"PUB | pub | #publication publication | Руководство по технической эксплуатации блока управления БУ-21 | "
        u8"BU-21 | CH01 CH02 | - | -"),
      U(u8"CH01 | section | - chapter | Общие сведения | 00 | DM001 DM002 DM003 DM004 LNK01 REF01 | - | -"),
      U(u8"DM001 | dm | #dm dmodule | Введение | 00-00-001A | DM001I1 DM001I2 | - | -"),
      U(u8"DM001I1 | issue | #idoc issue | Введение | - | DM001I1D | 001 2 2004-05-01 | -"),
      U(u8"DM001I1D | document | - - | Введение | - | - | 001 2 2004-05-01 | issue"),
      U(u8"DM001I2 | issue | #idoc issue | Введение | - | DM001I2D | 002 2 2005-02-10 | -"),
      U(u8"DM001I2D | document | - - | Введение | - | - | 002 2 2005-02-10 | issue"),
      U(u8"DM002 | dm | #dm dmodule | Меры безопасности | 00-00-002A | DM002I1 DM002I2 | - | -"),
      U(u8"DM002I1 | issue | #idoc issue | Меры безопасности | - | DM002I1D | 001 2 2004-05-01 | -"),
      U(u8"DM002I1D | document | - - | Меры безопасности | - | - | 001 2 2004-05-01 | issue"),
      U(u8"DM002I2 | issue | #idoc issue | Меры безопасности (на английском языке) | - | DM002I2D | 001 3 2004-05-01 | "
        u8"-"),
      U(u8"DM002I2D | document | - - | Меры безопасности (на английском языке) | - | - | 001 3 2004-05-01 | issue"),
      U(u8"DM003 | dm | #dm dmodule | Перечень инструмента | 00-00-010A | DM003I1 | - | -"),
      U(u8"DM003I1 | issue | #idoc issue | Перечень инструмента | - | DM003I1D | 001 2 2004-05-01 | -"),
      U(u8"DM003I1D | document | - - | Перечень инструмента | - | - | 001 2 2004-05-01 | issue without xdata"),
      U(u8"DM004 | dm | #dm dmodule | Перечень расходных материалов | 00-00-011A | DM004I1 | - | -"),
      U(u8"DM004I1 | issue | #idoc issue | Перечень расходных материалов | - | DM004I1D | 001 2 2004-05-01 | -"),
      U(u8"DM004I1D | document | - - | Перечень расходных материалов | - | - | 001 2 2004-05-01 | issue"),
      U(u8"LNK01 | link | - | Руководство по ремонту | - | - | - | -"),
      U(u8"REF01 | section | - *reference | Справочные данные | - | DM005 | - | -"),
      U(u8"DM005 | dm | #dm dmodule | Нормы затяжки резьбовых соединений | 00-00-020A | DM005I1 | - | -"),
      U(u8"DM005I1 | issue | #idoc issue | Нормы затяжки резьбовых соединений | - | DM005I1D | 001 2 2004-05-01 | -"),
      U(u8"DM005I1D | document | - - | Нормы затяжки резьбовых соединений | - | - | 001 2 2004-05-01 | issue"),
      U(u8"CH02 | section | - chapter | Конструкция и работа | 21 | DM006 SEC21 CAT01 | - | -"),
      U(u8"DM006 | dm | #dm dmodule | Описание и работа | 21-00-001A | DM006I1 | - | -"),
      U(u8"DM006I1 | issue | #idoc issue | Описание и работа | - | DM006I1D | - | -"),
      U(u8"DM006I1D | document | - - | Описание и работа | - | - | - | issue"),
      U(u8"SEC21 | section | - section | Система кондиционирования | 21-00 | SEC211 | - | -"),
      U(u8"SEC211 | section | - subsection | Распределение воздуха | 21-10 | SEC2111 | - | -"),
      U(u8"SEC2111 | section | - subject | Трубопроводы | 21-10-01 | DM007 | - | -"),
      U(u8"DM007 | dm | #dm dmodule | Трубопровод подачи воздуха | 21-10-040A | DM007I1 | - | -"),
      U(u8"DM007I1 | issue | #idoc issue | Трубопровод подачи воздуха | - | DM007I1D | 001 2 2005-06-20 | -"),
      U(u8"DM007I1D | document | - - | Трубопровод подачи воздуха | - | - | 001 2 2005-06-20 | issue"),
      U(u8"CAT01 | dm | #catalog catalog | Каталог деталей и сборочных единиц | 21-00-941A | CAT01I1 | - | -"),
      U(u8"CAT01I1 | issue | #catalog catalog | Каталог деталей и сборочных единиц | - | CAT01D CAT01P1 CAT01P2 | 001 "
        u8"2 2006-03-15 | -"),
      U(u8"CAT01D | section | - cataloguedata | #CatalogueData | - | CAT01S CAT01R CAT01R2 | - | -"),
      U(u8"CAT01S | document | - - | #CatalogueStructure | - | - | - | structure"),
      U(u8"CAT01R | illustration | - #illustration | Блок насосов | - | - | - | illustration"),
      U(u8"CAT01R2 | illustration | - #ipamodel | Насос подкачки. Чертёж | - | - | - | illustration"),
      U(u8"CAT01P1 | item | - KT.001 | Насос подкачки | KT.001 | - | - | item"),
      U(u8"CAT01P2 | item | - KT.002 | Фильтр тонкой очистки | KT.002 | - | - | item"),
  };
  // Whole lists are compared, so a missing, an additional or a misplaced node fails the test as
  // well as a wrong column.
  std::vector<std::string> actual;
  for (const auto& n : ShownNodes(*db_)) actual.push_back(Row(*db_, n));
  EXPECT_EQ(actual, expected);
}

// The hidden and the visible form of the indicator, and the parents the lifted nodes report.
TEST_F(SampleTree, IndicatorIsHiddenOnlyWithAllStructureOff) {
  // The same folder opened with the full structure; db_ stays open beside it, so both views of one
  // node can be compared.
  auto all = OpenDatabase(folder_, /*allStructure=*/true);
  const auto chapter = all->GetNodeByID(id::GeneralChapter);
  ASSERT_TRUE(chapter);
  std::vector<std::string> children;
  for (int i = 0; i < chapter->GetCount(); ++i) children.push_back(StoredID(chapter->GetChildren(i)));
  // IND01 stands here where the hidden view of the same chapter lists DM003 and DM004.
  EXPECT_EQ(children, (std::vector<std::string>{"DM001", "DM002", "IND01", "LNK01", "REF01"}));

  const auto indicator = AsSection(all->GetNodeByID(id::Indicator));
  ASSERT_TRUE(indicator);
  EXPECT_EQ(indicator->GetSectionType(), pstIndicator);
  // The indicator's first child is its title. It is not among the nodes lifted into the chapter,
  // so it does not appear in the expected rows above.
  EXPECT_EQ(StoredID(indicator->GetChildren(0)), id::IndicatorTitle);
  // The parent must follow the view: the same data module reports the indicator in one database
  // and the chapter in the other.
  EXPECT_EQ(StoredID(all->GetNodeByID(id::Tools)->GetParent()), id::Indicator);
  EXPECT_EQ(StoredID(db_->GetNodeByID(id::Tools)->GetParent()), id::GeneralChapter);

  // Begins with "*" but is no indicator, so it stays in both views.
  EXPECT_EQ(AsSection(db_->GetNodeByID(id::StarSection))->GetSectionType(), pstSection);
  EXPECT_EQ(StoredID(db_->GetNodeByID(id::Torques)->GetParent()), id::StarSection);
}

// Depth of the deep data module and the first data module depth-first, which the viewer opens at start.
TEST_F(SampleTree, NavigationLandmarks) {
  // Counts the ancestors up to and including the root. For DM007 these are SEC2111, SEC211, SEC21,
  // CH02 and PUB, which makes 5.
  int depth = 0;
  for (auto n = db_->GetNodeByID(id::Duct)->GetParent(); n; n = n->GetParent()) ++depth;
  EXPECT_EQ(depth, 5);

  std::string first;
  VoskWalkTree(db_->GetRootSection(), [&](const std::shared_ptr<IPNode>& n) {
    // The empty test keeps the first match even if the walk calls again, and the callback returns
    // false from the match on.
    if (first.empty() && AsSection(n) && AsSection(n)->GetSectionType() == pstDataModule) first = StoredID(n);
    return first.empty();
  });
  EXPECT_EQ(first, id::Introduction);

  const auto link = std::dynamic_pointer_cast<IPSoftLink>(db_->GetNodeByID(id::SoftLink));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->GetDatabase(), "REPAIR");
  EXPECT_EQ(link->GetRef(), "IETM:PUB");
}

// Records carry every field of their kind (sections 25, documents 24, soft links 9) with the status and the folder
// name where the flags put them, IDs are plain ASCII, and the data-module codes are unique.
TEST_F(SampleTree, RecordsAreFullLength) {
  // Reads the stored records directly, without the node tree, so the count covers the indicator
  // and its title too, which the tree hides.
  TVoskReader reader;
  reader.Load(folder_);
  ASSERT_EQ(reader.Count(), static_cast<int>(samples::SamplePublication().Nodes.size()));
  std::set<std::string> codes;
  for (int i = 0; i < reader.Count(); ++i) {
    const std::string sid(reader.IDAt(i));
    // Adds the record's ID to the message of a failure inside the loop body, which would otherwise
    // not tell which record was wrong.
    SCOPED_TRACE(sid);
    // Blanks and control characters are refused along with bytes from 128 on; the cast keeps a
    // high byte from comparing as a negative number.
    for (char c : sid) EXPECT_TRUE(c > ' ' && static_cast<unsigned char>(c) < 128);
    const auto record = reader.GetDataByID(sid);
    ASSERT_TRUE(record);
    // The kind is the first character of field 1. An empty field gives "?", which is then held to
    // the document length of 24, like other kinds that are not "5" or "1".
    const char kind = (*record)[1].empty() ? '?' : (*record)[1][0];
    const std::size_t expected = kind == '5' ? 25 : kind == '1' ? 9 : 24;
    // Fatal on purpose: the checks below index fixed fields, and a shorter record would be read
    // past its end.
    ASSERT_EQ(record->size(), expected) << "kind " << kind;
    const auto& f = *record;
    // Both ends are included, hence the + 1: empty(14, 24) looks at eleven fields, the last one
    // being the final field of a section.
    const auto empty = [&](std::size_t from, std::size_t to) {
      return std::all_of(f.begin() + static_cast<std::ptrdiff_t>(from), f.begin() + static_cast<std::ptrdiff_t>(to) + 1,
                         [](const std::string& x) { return x.empty(); });
    };
    // Converting the number back and comparing refuses spellings such as "07", which parse as a
    // valid bucket but are not the plain form.
    const auto bucket = [](const std::string& x) {
      int b = 0;
      return platform::TryStrToInt(x, b) && b >= 1 && b <= 10 && platform::IntToStr(b) == x;
    };
    if (kind == '5') {
      // The status flag: "0" and no status fields, or "1" and the status from field 14 on; field 13 is not read.
      EXPECT_TRUE(f[13].empty());
      if (f[12] == "0") {
        EXPECT_TRUE(empty(14, 24));
      } else {
        EXPECT_TRUE(f[12] == "1" && !f[14].empty() && !f[15].empty() && !f[16].empty()) << f[12];
      }
    } else if (kind != '1') {
      // Flags: bit 1 a folder (every document here has one), bit 0 a status in 12 to 22 and the folder name in 23.
      if (f[10] == "2") {
        // With flag "2" the folder name stands in field 11 and the status fields stay empty; with
        // "3" it moves to field 23 and field 11 must be empty.
        EXPECT_TRUE(bucket(f[11]) && empty(12, 23));
      } else {
        EXPECT_TRUE(f[10] == "3" && f[11].empty() && !f[12].empty() && bucket(f[23])) << f[10];
      }
    }
    // Issues of the "#idoc" type are not compared, and records with an empty code are left out,
    // since they would collide with one another on the empty text.
    if (kind == '5' && ((*record)[3] == "#dm" || (*record)[3] == "#catalog") && !(*record)[4].empty()) {
      EXPECT_TRUE(codes.insert((*record)[4]).second) << "code used twice: " << (*record)[4];
    }
  }
}

// The catalogue issue finds its structure through "#CatalogueData" and "#CatalogueStructure"; every item the
// structure names is a catalogue item of that issue.
TEST_F(SampleTree, CatalogueStructureNamesTheItems) {
  const auto issue = AsSection(db_->GetNodeByID(id::CatalogueIssue));
  ASSERT_TRUE(issue);
  TXMLElement* structure = issue->GetCatalogueStructure();
  ASSERT_TRUE(structure);
  std::vector<std::string> named;
  // A std::function, because the lambda calls itself by name. A failed ASSERT inside it leaves
  // only the current call, so the comparison of the collected names below still runs.
  std::function<void(TXMLElement*)> walk = [&](TXMLElement* e) {
    for (int i = 0; i < e->GetFCount(); ++i) {
      TXMLElement* child = e->GetFItems(i);
      const auto item = AsDocument(db_->GetNodeByID(child->GetFAttr("idref")));
      ASSERT_TRUE(item) << child->GetFAttr("idref");
      EXPECT_EQ(item->GetDocumentType(), pdtCatalogItem);
      EXPECT_EQ(StoredID(item->GetParent()), id::CatalogueIssue);
      named.push_back(StoredID(item));
      walk(child);
    }
  };
  walk(structure);
  // The names are collected in pre-order and with repeats, so an item named twice or in another
  // order fails too.
  EXPECT_EQ(named, (std::vector<std::string>{std::string(id::CatalogueItem1), std::string(id::CatalogueItem2)}));
  const auto illustration = AsDocument(db_->GetNodeByID(id::CatalogueIllustration));
  ASSERT_TRUE(illustration);
  // The item ID tells a plain illustration from the other kind in this issue, CAT01R2, which
  // carries "#ipamodel".
  EXPECT_EQ(illustration->GetItemID(), "#illustration");
}

}  // namespace

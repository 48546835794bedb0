// The searches over the sample publication (as stored and with its names on disk in other letter case) and over
// small damaged copies of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Kelm_SDK_InOut.h"
#include "ObservedExceptions.h"
#include "Platform_Errors.h"
#include "Platform_Text.h"
#include "SamplePublication.h"
#include "VoskTestSupport.h"
#include "Vosk_SDK_Utils.h"
#include "XMLUnit.h"

namespace {

using namespace vosk_test;
namespace sid = samples::sample_ids;
using platform::Cp1251FromUtf8;

std::string I(std::string_view stored) { return "IETM:" + std::string(stored); }

std::vector<std::string> Ids(std::initializer_list<std::string_view> stored) {
  std::vector<std::string> out;
  for (auto s : stored) out.push_back(I(s));
  return out;
}

class SampleSearch : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const fs::path& folder = samples::SharedSamplePublication(GetParam());
    ASSERT_FALSE(folder.empty());
    db = OpenDatabase(folder);
    root = db->GetRootSection();
    ASSERT_TRUE(root);
  }
  std::shared_ptr<TPDatabase> db;
  std::shared_ptr<IPSection> root;
};

TEST_P(SampleSearch, EmptyTextListsEveryNodeReachedRootFirst) {
  const auto all = db->Search(root, "", false);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), I(sid::Root));
  const std::set<std::string> set(all.begin(), all.end());
  EXPECT_EQ(set.size(), all.size());
  EXPECT_TRUE(set.count(I(sid::Tools)));  // lifted out of the hidden indicator
  EXPECT_FALSE(set.count(I(sid::Indicator)));
  EXPECT_FALSE(set.count(I(sid::IndicatorTitle)));
  EXPECT_TRUE(set.count(I(sid::DuctDoc)));  // five levels down
  // The catalogue's issue is reached; the contents of a catalogue's child sections are not searched.
  EXPECT_TRUE(set.count(I(sid::CatalogueIssue)));
  EXPECT_FALSE(set.count(I(sid::CatalogueItem2)));
  // Depth first in child order.
  auto pos = [&](std::string_view id) { return std::find(all.begin(), all.end(), I(id)) - all.begin(); };
  EXPECT_LT(pos(sid::IntroductionDoc), pos(sid::Safety));
  EXPECT_LT(pos(sid::Torques), pos(sid::DesignChapter));
}

TEST_P(SampleSearch, ByNameAndFullText) {
  struct Case {
    const char8_t* Text;
    bool FullText;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      // Names in other letter case, Cyrillic included; data modules and their issues.
      {u8"введение", false, Ids({sid::Introduction, sid::IntroductionOld, sid::IntroductionNew})},
      {u8"  ТРУБОПРОВОД подачи ", false, Ids({sid::Duct, "DM007I1"})},
      // Sections of other content types and documents are not matched by name.
      {u8"Общие сведения", false, {}},
      {u8"Насос", false, {}},
      // The catalogue's issue is a hit; what lies below it is not searched.
      {u8"каталог деталей", false, Ids({sid::Catalogue, sid::CatalogueIssue})},
      // Full text: every word in one run of the document, the issue listed.
      {u8"резьба", true, Ids({"DM005I1"})},  // a table cell
      {u8"хомуты моментом", true, Ids({"DM005I1"})},
      {u8"хомуты", true, Ids({"DM005I1", "DM007I1"})},
      {u8"ХОМУТЫ  несуществующееслово", true, {}},
      // A word that lies across two runs is not found.
      {u8"(рисунок", true, {}},
      {u8"рисунок", true, Ids({sid::IntroductionNew, "DM006I1", "DM007I1"})},
      // Without full text the documents' contents are not looked at.
      {u8"хомуты", false, {}},
  };
  for (const Case& c : cases) {
    const std::string text = Cp1251FromUtf8(c.Text);
    EXPECT_EQ(db->Search(root, text, c.FullText), c.Expected) << platform::Utf8FromCp1251(text);
  }
}

TEST_P(SampleSearch, FullTextOfABlankTextListsEveryIssueWithADocument) {
  const auto found = db->Search(root, "   ", true);
  const std::set<std::string> set(found.begin(), found.end());
  for (auto issue : {sid::IntroductionOld, sid::IntroductionNew, std::string_view("DM003I1"), std::string_view("DM007I1")})
    EXPECT_TRUE(set.count(I(issue))) << issue;
}

TEST_P(SampleSearch, CatalogueByTextAndByCode) {
  const std::string code1 = "2::fcat::KT::Value::KT::0::fnum::001::Value::001::0";
  const std::string anyCat2 = "2::fcat::::None::::0::fnum::002::Value::002::0";
  struct Case {
    std::string Catalogue;
    std::vector<std::string> AttrIDs, Values;
    std::vector<std::string> Expected;
  };
  const std::string name = "name", designation = "designation", code = "code";
  const Case cases[] = {
      {"", {name}, {""}, Ids({sid::CatalogueItem1, sid::CatalogueItem2})},
      {"", {}, {}, Ids({sid::CatalogueItem1, sid::CatalogueItem2})},
      {"", {name}, {Cp1251FromUtf8(u8"насос")}, Ids({sid::CatalogueItem1})},
      {"", {name, designation}, {Cp1251FromUtf8(u8"очистки фильтр"), Cp1251FromUtf8(u8"фт-21")},
       Ids({sid::CatalogueItem2})},
      {"", {name, designation}, {Cp1251FromUtf8(u8"насос"), Cp1251FromUtf8(u8"фт-21")}, {}},
      {"", {code}, {code1}, Ids({sid::CatalogueItem1})},
      {"", {code}, {anyCat2}, Ids({sid::CatalogueItem2})},
      {"", {code}, {"2::fcat::KT::Value::KT::0"}, {}},  // fewer fields than the item's
      {"", {"illustration"}, {"CP1"}, {}},               // an attribute of another type never matches
      {"", {"nosuchattr"}, {"x"}, {}},
      {"catalog", {name}, {""}, Ids({sid::CatalogueItem1, sid::CatalogueItem2})},
      {"othercatalog", {name}, {""}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db->CatalogSearch(root, c.Catalogue, c.AttrIDs, c.Values), c.Expected)
        << c.Catalogue << " " << (c.Values.empty() ? "" : c.Values[0]);
  }
  // The caller's value that is no field-state string raises; a data module's own subtree is not entered.
  EXPECT_THROW(db->CatalogSearch(root, "", {code}, {"Xabc"}), std::exception);
  EXPECT_TRUE(db->CatalogSearch(db->GetNodeByID(sid::Introduction), "", {}, {}).empty());
}

TEST_P(SampleSearch, ExpandListWidensModulesAndIssues) {
  struct Case {
    std::vector<std::string> List, Expected;
  };
  const Case cases[] = {
      {Ids({sid::Introduction}), Ids({sid::Introduction, sid::IntroductionOld, sid::IntroductionNew})},
      {Ids({sid::IntroductionNew}), Ids({sid::Introduction, sid::IntroductionNew})},
      // Sorted, duplicates in any letter case dropped; what is added is not widened again.
      {{I(sid::SafetyEnglish), "IETM:dm002i2", I(sid::IntroductionOld)},
       Ids({sid::Introduction, sid::IntroductionOld, sid::Safety, sid::SafetyEnglish})},
      // An entry that is no section (a document, an unknown ID) sorting first does not stop the expansion.
      {{I(sid::Duct), "IETM:AAA", I(sid::DuctDoc), I(sid::Root)}, Ids({"AAA", sid::Duct, "DM007I1", sid::DuctDoc,
                                                                       sid::Root})},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list = c.List;
    ExpandList(*db, list);
    EXPECT_EQ(list, c.Expected) << c.List[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Stored, SampleSearch, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(CaseVariant, SampleSearch, ::testing::Values(true));

TEST(SearchHelpers, WordsAndLists) {
  struct Case {
    const char8_t* Words;
    const char8_t* Text;
    bool Found;
  };
  const Case cases[] = {
      {u8"", u8"anything", true},
      {u8"   ", u8"", true},
      {u8"  a   b ", u8"xAyB", true},
      {u8"b a", u8"xAyB", true},
      {u8"насос ПОДКАЧКИ", u8"Насос подкачки", true},
      {u8"ёж", u8"ЁЖИК", true},
      {u8"a c", u8"ab", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindStringsInString(Cp1251FromUtf8(c.Words), Cp1251FromUtf8(c.Text)), c.Found)
        << reinterpret_cast<const char*>(c.Words);
  }
  EXPECT_EQ(SplitSearchWords(" a\tb  c "), (std::vector<std::string>{"A\tB", "C"}));
  EXPECT_EQ(CrissCross({"x", "B", "a", "b", "c"}, {"b", "A"}), (std::vector<std::string>{"B", "a", "b"}));
  EXPECT_TRUE(CrissCross({"x"}, {}).empty());
}

// A copy of the sample with damaged files: what cannot be read does not match, is reported, and the walk goes on.
TEST(DamagedSearch, UnreadableDocumentsAndItemsAreReportedAndPassedOver) {
  TTempFolder folder("damaged-sample");
  ASSERT_TRUE(samples::MakeSamplePublication(folder.Path()).Ok);
  auto db = OpenDatabase(folder.Path());
  auto dir = [&](std::string_view id) { return std::dynamic_pointer_cast<IPDocument>(db->GetNodeByID(id))->GetDirectory(); };
  // A cut document that holds the word: it cannot be read, so it does not match and is reported.
  WriteBytes(dir("DM005I1D") / "index.sgm", Cp1251FromUtf8(u8"<Kelm  Version = \"4.7\" >\n<UChars Text = \"хомуты"));
  WriteBytes(dir(sid::CatalogueItem1) / "CatalogueItemMain.xml", "<item><attr attr_id=");
  WriteBytes(dir(sid::CatalogueItem2) / "CatalogueItemMain.xml",
             "<item><attr attr_id=\"code\" attr_type=\"6\"><v val=\"2::f::v::Value::v::notanumber\"/></attr></item>");
  auto root = db->GetRootSection();

  TExceptionRecorder recorder;
  EXPECT_EQ(db->Search(root, Cp1251FromUtf8(u8"хомуты"), true), Ids({"DM007I1"}));
  EXPECT_EQ(recorder.Entries.size(), 1u);
  recorder.Entries.clear();
  EXPECT_TRUE(db->CatalogSearch(root, "", {"code"}, {"2::f::::None::::0"}).empty());
  EXPECT_EQ(recorder.Entries.size(), 2u);  // the damaged XML and the damaged field-state string
  recorder.Entries.clear();
  // Without criteria the item whose XML reads matches; the other is still reported.
  EXPECT_EQ(db->CatalogSearch(root, "", {}, {}), Ids({sid::CatalogueItem2}));
  EXPECT_EQ(recorder.Entries.size(), 1u);
}

// Words are found within one run; a word with a double quote (doubled in the file) is found too.
TEST(DamagedSearch, FullTextWordsWithinRuns) {
  TTempFolder folder("fulltext-runs");
  TUPtr<TUDocument> doc = TUDocument::CreateDefault();
  TUParagraph* p = doc->AddTo(doc->Parts, TUParagraph::CreateDefault());
  for (const char* text : {"say \"hi\" now", "alpha", "\r"}) p->AddTo(p->Fragments, TUChars::CreateDefault())->Text = text;
  TUInOut::SaveUDocumentToPath(*doc, folder / "INDEX.SGM");
  struct Case {
    const char* Text;
    bool Found;
  };
  const Case cases[] = {{"\"HI\"", true}, {"hi\" now", true}, {"ALPHA say", true}, {"nowalpha", false},
                        {"alpha beta", false}, {"\"\"", false}};
  for (const Case& c : cases) EXPECT_EQ(FullTextFind(folder.Path(), c.Text), c.Found) << c.Text;
}

TEST(DamagedSearch, FullTextFindOfFolders) {
  TTempFolder folder("fulltext");
  EXPECT_TRUE(FullTextFind(folder.Path(), "  "));
  EXPECT_FALSE(FullTextFind(folder.Path(), "word"));  // no document
  EXPECT_FALSE(FullTextFind(fs::path(), "word"));
  // The file is found in any letter case.
  const fs::path& sample = samples::SharedSamplePublication(true);
  auto db = OpenDatabase(sample);
  const fs::path docDir = std::dynamic_pointer_cast<IPDocument>(db->GetNodeByID("DM005I1D"))->GetDirectory();
  EXPECT_TRUE(FullTextFind(docDir, Cp1251FromUtf8(u8"ЗАТЯГИВАЮТ резьба")));
}

}  // namespace

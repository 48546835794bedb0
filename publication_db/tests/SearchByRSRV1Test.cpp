// The search by data-module code: exact length, "_" for any character, letter case counts, an optional element name
// that filters without pruning, and no walk below nodes that are not sections.
#include <gtest/gtest.h>

#include "VoskTestSupport.h"
#include "Vosk_SDK_Browser.h"

using namespace vosk_test;

namespace {

using TStrings = std::vector<std::string>;

TVoskSectionRecord Coded(std::vector<std::string> children, std::string code, std::string ename,
                         std::string ctype = "") {
  TVoskSectionRecord r = Section(std::move(children), "S " + code, std::move(ctype), std::move(ename));
  r.RSRV1 = std::move(code);
  return r;
}

class VoskSearchByRSRV1 : public ::testing::Test {
 protected:
  //   ROOT "AB"      > A "AB12" (dm) > A1 "AB34" (issue)
  //                  > B "AB3", C "ab12", E "ABCD" (dm)
  //                  > G "XY00" (group) > H "AB99" (dm)
  //                  > DOC (a document coded "AB55")
  //                  > IND (*) > first, K "AB77"  (the indicator hidden; K lifted into ROOT)
  void SetUp() override {
    TVoskDocumentRecord doc = Document("Doc");
    doc.RSRV1 = "AB55";
    WriteDatabase(dir.Path(), {{"ROOT", "", Coded({"A", "B", "C", "E", "G", "DOC", "IND"}, "AB", "pub",
                                                  "#publication").Fields()},
                               {"A", "ROOT", Coded({"A1"}, "AB12", "dmodule", "#dm").Fields()},
                               {"A1", "A", Coded({}, "AB34", "issue", "#idoc").Fields()},
                               {"B", "ROOT", Coded({}, "AB3", "dmodule", "#dm").Fields()},
                               {"C", "ROOT", Coded({}, "ab12", "dmodule", "#dm").Fields()},
                               {"E", "ROOT", Coded({}, "ABCD", "dmodule", "#dm").Fields()},
                               {"G", "ROOT", Coded({"H"}, "XY00", "group").Fields()},
                               {"H", "G", Coded({}, "AB99", "dmodule", "#dm").Fields()},
                               {"DOC", "ROOT", doc.Fields()},
                               {"IND", "ROOT", Coded({"FIRST", "K"}, "AB00", "*").Fields()},
                               {"FIRST", "IND", Coded({}, "AB11", "title").Fields()},
                               {"K", "IND", Coded({}, "AB77", "dmodule", "#dm").Fields()}});
  }

  TStrings Search(std::string_view root, std::string_view pattern, std::string_view ename) {
    auto db = OpenDatabase(dir.Path(), false);
    TStrings out;
    for (const std::string& id : db->SearchByRSRV1(db->GetNodeByID(root), pattern, ename)) out.push_back(id.substr(5));
    return out;
  }

  TTempFolder dir;
};

TEST_F(VoskSearchByRSRV1, PatternsElementNamesAndRoots) {
  const struct {
    const char* Root;
    const char* Pattern;
    const char* EName;
    TStrings Expected;
  } cases[] = {
      {"ROOT", "AB__", "", {"A", "A1", "E", "H", "K"}},  // not "AB3", not "ab12", not the document, not hidden FIRST
      {"ROOT", "AB12", "", {"A"}},                       // case counts
      {"ROOT", "ab12", "", {"C"}},
      {"ROOT", "A_3", "", {"B"}},
      {"ROOT", "____", "dmodule", {"A", "C", "E", "H", "K"}},  // G passed over, its child still found
      {"ROOT", "AB", "", {"ROOT"}},                       // the root itself
      {"G", "AB__", "", {"H"}},                           // only below the given root
      {"DOC", "AB55", "", {}},                            // a document is no section
      {"ROOT", "", "", {}},
      {"ROOT", "ZZ__", "", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Search(c.Root, c.Pattern, c.EName), c.Expected) << c.Root << " " << c.Pattern << " " << c.EName;
}

TEST_F(VoskSearchByRSRV1, NilRootAndNothingLoaded) {
  auto db = OpenDatabase(dir.Path(), false);
  EXPECT_TRUE(db->SearchByRSRV1(nullptr, "AB__", "").empty());
  auto empty = TPDatabase::Create();
  EXPECT_TRUE(empty->SearchByRSRV1(empty->GetRootSection(), "AB__", "").empty());
}

}  // namespace

// The page data of a printed issue: from the sample publication and from small stand-in sections.
#include <gtest/gtest.h>

#include "BrowserUnit.h"
#include "Kavr_Codification_Utils.h"
#include "PrintPreparator.h"
#include "ViewerTestSupport.h"

using namespace viewer_test;

namespace {

// A status with fixed answers, of which the cases vary the security code.
class TFakeStat : public IPDMIDStat {
 public:
  // The issue number has three digits here, and the footer must show "001" as "01".
  std::string Security, IssNo = "001";
  std::string GetApplic() override { return "all"; }
  std::string GetIssDate() override { return "2020-01-01"; }
  std::string GetIssNo() override { return IssNo; }
  std::string GetLanguage() override { return {}; }
  std::string GetOrig() override { return {}; }
  std::string GetQA() override { return {}; }
  std::string GetRemarks() override { return {}; }
  std::string GetRFU() override { return {}; }
  std::string GetRPC() override { return {}; }
  std::string GetSecurity() override { return Security; }
  std::string GetTechStd() override { return {}; }
};

// Plays both roles that FillPageData needs: the issue, which carries the status, and its parent,
// which carries the code in RSRV1 and the field states in RSRV2. Parent and Stat start out null,
// so a test has to set those it wants.
class TFakeSection : public IPSection {
 public:
  std::shared_ptr<IPNode> Parent;
  std::shared_ptr<TFakeStat> Stat;
  // The blanks around the name are there to be trimmed: the title is expected as "Pump".
  std::string Name = "  Pump  ", RSRV1, RSRV2;
  std::shared_ptr<IPNode> GetChildren(int) override { return nullptr; }
  int GetCount() override { return 0; }
  std::string GetID() override { return "IETM:X"; }
  std::shared_ptr<IPNode> GetParent() override { return Parent; }
  std::string GetName() override { return Name; }
  std::string GetCType() override { return {}; }
  std::string GetRSRV1() override { return RSRV1; }
  std::string GetRSRV2() override { return RSRV2; }
  std::string GetRSRV3() override { return {}; }
  std::shared_ptr<IPNode> GetRealNode() override { return nullptr; }
  void* GetData() override { return nullptr; }
  void SetData(void*) override {}
  std::shared_ptr<IPDMIDStat> GetDMIDStat() override { return Stat; }
  std::string GetDTD() override { return {}; }
  std::string GetEName() override { return {}; }
  std::string GetItemID() override { return {}; }
  std::string GetModel() override { return {}; }
  std::string GetVersion() override { return {}; }
  TPSectionType GetSectionType() override { return pstDMVersion; }
  TXMLElement* GetCatalogueStructure() override { return nullptr; }
};

// Builds the states with the application's own writer, so the cases give pairs of field and value
// and do not repeat the stored format.
std::string States(const std::vector<std::pair<std::string, std::string>>& fields) {
  TKavrCodeFieldStates states;
  for (const auto& [id, text] : fields)
    states.push_back(std::make_unique<TKavrCodeFieldState>(id, text, vtIdRef, 0, text));
  return FieldStatesToStr(states);
}

// Gives these tests a suite name of their own on top of the browser window's fixture.
class PageDataFixture : public BrowserFixture {};

}  // namespace

// Compares an issue that has a status with one that has none: the first fills the footer, the
// second leaves it blank and still gets its chapter.
TEST_F(PageDataFixture, TheSampleIssuesGiveTheirHeaderAndFooterTexts) {
  Start();
  TPageData newest;
  auto issue = std::dynamic_pointer_cast<IPSection>(Node(samples::sample_ids::IntroductionNew));
  ASSERT_TRUE(issue);
  FillPageData(issue, "/logo.png", form->CodificationXML(), newest);
  EXPECT_EQ(newest.Footer.Code, samples::sample_ids::IntroductionCode);
  EXPECT_EQ(newest.Footer.IssueNo, "02");
  EXPECT_EQ(newest.Footer.IssueDate, "2005-02-10");
  EXPECT_EQ(newest.Footer.Security, W(u8"Для служебного пользования"));
  EXPECT_EQ(newest.Footer.Logo, "/logo.png");
  EXPECT_EQ(newest.Footer.HeaderHeight, 70);
  EXPECT_EQ(newest.Footer.FooterHeight, 70);
  EXPECT_EQ(newest.Footer.Reserve, 60);
  EXPECT_EQ(newest.Chapter, "");  // its chapter field is "00"
  EXPECT_EQ(newest.BodyWidth, 710);
  EXPECT_EQ(newest.BodyHeight, 910);
  // Without a chapter the print job is named after the title; the second issue below, whose
  // chapter is "21", is named after that.
  EXPECT_EQ(PrintJobTitle(newest), "Halvo Builder | ''" + newest.Title + "''");

  TPageData description;
  auto node = std::dynamic_pointer_cast<IPSection>(Node(samples::sample_ids::Description));
  // The count is checked before child 0 is taken; the && also keeps a failed cast from being
  // dereferenced.
  ASSERT_TRUE(node && node->GetCount() > 0);
  auto descriptionIssue = std::dynamic_pointer_cast<IPSection>(node->GetChildren(0));
  FillPageData(descriptionIssue, "/logo.png", form->CodificationXML(), description);
  EXPECT_EQ(description.Chapter, "21");
  // Even the code and the logo passed in are left out, so an issue without status prints with no
  // header or footer space.
  EXPECT_EQ(description.Footer.Code, "");
  EXPECT_EQ(description.Footer.Logo, "");
  EXPECT_EQ(description.Footer.HeaderHeight + description.Footer.FooterHeight + description.Footer.Reserve, 0);
  EXPECT_EQ(PrintJobTitle(description), "Halvo Builder | ''21''");
}

TEST(PageData, ChapterFieldsSecurityAndBrokenValues) {
  auto codification = std::make_unique<TXMLElement>();
  codification->SetFElementName("codification");
  // Fields f1 and f2 are marked as part of the chapter number and f3 is not, so f3's value must
  // never appear in it.
  for (auto [id, chp] : std::vector<std::pair<std::string, std::string>>{{"f1", "1"}, {"f2", "1"}, {"f3", "0"}}) {
    TXMLElement* e = codification->AddItem();
    e->SetFElementName("field");
    e->SetFAttr("id", id);
    e->SetFAttr("chpnum", chp);
  }
  struct Case {
    std::string states, security, chapter, securityText;
    int reports;
  };
  // In the first row "07" loses its zero, f3 is skipped and "2" follows, giving "7.2". A value
  // that is no number, or zero, drops out without a report. Security "9" is a number without a
  // text and stays silent, while "x" is reported once. Unreadable states are reported once too,
  // and the security text is still set.
  const std::vector<Case> cases = {
      {States({{"f1", "07"}, {"f3", "5"}, {"f2", "2"}}), "0", "7.2", W(u8"Несекретно"), 0},
      {States({{"f1", "x"}, {"f2", "3"}}), "4", "3", W(u8"Государственная тайна"), 0},
      {States({{"f1", "0"}}), "9", "", "", 0},
      {States({{"f1", "1"}}), "x", "1", "", 1},
      {"garbage|||", "2", "", W(u8"Секретно"), 1},
  };
  for (const Case& c : cases) {
    // A recorder for each case, so the reports counted at the end are those of this case alone.
    TExceptionRecorder recorder;
    auto parent = std::make_shared<TFakeSection>();
    parent->RSRV1 = "CODE";
    parent->RSRV2 = c.states;
    auto section = std::make_shared<TFakeSection>();
    section->Parent = parent;
    section->Stat = std::make_shared<TFakeStat>();
    section->Stat->Security = c.security;
    TPageData data;
    FillPageData(section, "", codification.get(), data);
    EXPECT_EQ(data.Chapter, c.chapter) << c.states;
    EXPECT_EQ(data.Footer.Security, c.securityText) << c.security;
    // These values are the same in all rows, the broken ones included: a bad chapter or security
    // value must not stop the rest from being filled.
    EXPECT_EQ(data.Footer.IssueNo, "01");
    EXPECT_EQ(data.Footer.Code, "CODE");
    EXPECT_EQ(data.Title, "Pump");
    EXPECT_EQ(static_cast<int>(recorder.Entries.size()), c.reports) << c.states << " " << c.security;
  }
  // No parent section: no footer, the rest is set.
  auto alone = std::make_shared<TFakeSection>();
  // The status is present, so the empty footer below is due to the missing parent alone.
  alone->Stat = std::make_shared<TFakeStat>();
  TPageData data;
  FillPageData(alone, "/l", codification.get(), data);
  // The joined text is empty only if all three parts are, the logo "/l" that was passed in among
  // them.
  EXPECT_EQ(data.Footer.Code + data.Footer.Security + data.Footer.Logo, "");
  EXPECT_EQ(data.BodyHeight, 910);
  // With neither chapter nor title the job gets a fixed name instead of empty quotes.
  EXPECT_EQ(PrintJobTitle(TPageData{}), W(u8"Halvo Builder | ''Безымянный''"));
}

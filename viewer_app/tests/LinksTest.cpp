// Link resolution (the window's and the catalogue frame's), link names, and the pending link followed by the timer.
#include "ViewerTestSupport.h"

using namespace viewer_test;

namespace {

namespace id = samples::sample_ids;

std::string S(std::string_view v) { return std::string(v); }

TEST_F(BrowserFixture, ResolvingLinks) {
  Start();
  const struct {
    std::string Target;
    std::string Window, Catalogue;  // the stored IDs each resolver finds ("" for none)
  } cases[] = {
      {"IETM:" + S(id::Safety), S(id::Safety), S(id::Safety)},
      {"ietm:" + S(id::Safety), "", ""},                      // the prefix as written
      {S(id::Safety), S(id::Safety), ""},                      // a bare ID: the catalogue frame takes none
      {"LINK:" + S(id::Tools), S(id::Tools), S(id::Tools)},   // no bar
      {"LINK:00-00-0_2A|" + S(id::Torques), S(id::Safety), S(id::Torques)},  // "_" any character; the frame: ID first
      {"LINK:00-00-002A|" + S(id::Torques), S(id::Safety), S(id::Torques)},
      {"LINK:99-99-999Z|" + S(id::Torques), S(id::Torques), S(id::Torques)},  // no code: the ID
      {"LINK:00-00-02A|" + S(id::Torques), S(id::Torques), S(id::Torques)},   // a shorter code matches nothing
      {"LINK:00-00-002a|" + S(id::Torques), S(id::Torques), S(id::Torques)},  // letter case counts
      // Two bars: the window splits at the last (the code holds the first bar), the frame at the first.
      {"LINK:00-00-002A|X|" + S(id::Materials), S(id::Materials), S(id::Safety)},
      {"LINK:00-00-002A|" + S(id::Tools) + "|" + S(id::Materials), S(id::Materials), S(id::Safety)},
      // The quoted catalogue form: an item of the catalogue's last issue by its code.
      {"LINK:'LINK:" + S(id::CatalogueCode) + "|" + S(id::Catalogue) + "'" + S(id::CatalogueItem2Code) + "|" +
           S(id::Duct),
       S(id::CatalogueItem2), ""},  // the frame: code "'LINK:21-00-941A", an ID that is none
      {"LINK:'IETM:" + S(id::Catalogue) + "'" + S(id::CatalogueItem1Code) + "|" + S(id::Duct), S(id::CatalogueItem1),
       S(id::Duct)},
      {"LINK:'" + S(id::Catalogue) + "'KT.999|" + S(id::Duct), S(id::Duct), S(id::Duct)},  // no such item
      {"LINK:'" + S(id::Catalogue) + "|" + S(id::Duct), S(id::Duct), S(id::Duct)},  // one quote: an ordinary code
      {"LINK:'NOPE'" + S(id::CatalogueItem1Code) + "|" + S(id::Duct), S(id::Duct), S(id::Duct)},
      // Unknown targets.
      {"IETM:NOPE", "", ""},
      {"LINK:NOPE", "", ""},
      {"LINK:ZZ|NOPE", "", ""},
      {"NOPE", "", ""},
      {"", "", ""},
      {"LINK:", "", ""},
      {"LINK:|", "", ""},  // an empty code is not searched (it would match every section without a code)
      {"LINK:|" + S(id::Safety), S(id::Safety), S(id::Safety)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SID(form->ResolveLink(c.Target)), c.Window) << c.Target;
    EXPECT_EQ(SID(form->ResolveCatalogueLink(c.Target)), c.Catalogue) << c.Target;
  }
}

TEST_F(BrowserFixture, LinkNames) {
  Start();
  const std::string link = "LINK:" + S(id::SafetyCode) + "|" + S(id::Safety);
  EXPECT_EQ(form->GetLinkName(nullptr, link), W(u8"Меры безопасности"));
  EXPECT_EQ(form->GetLinkName(nullptr, link), W(u8"Меры безопасности"));  // remembered
  EXPECT_EQ(form->GetLinkName(nullptr, "IETM:NOPE"), "");
  ASSERT_TRUE(form->Viewer()->OnGetLinkName);  // the viewer asks the window
  EXPECT_EQ(form->Viewer()->OnGetLinkName(nullptr, "IETM:" + S(id::Duct)), W(u8"Трубопровод подачи воздуха"));
  EXPECT_EQ(form->CatalogueFrame()->LinkResolver("LINK:X|" + S(id::Duct)), form->ResolveLink("IETM:" + S(id::Duct)));
}

TEST_F(BrowserFixture, FollowingLinks) {
  Start();
  const struct {
    const char* Name;
    TStrings Queued;  // in one tick
    std::string Current;
  } cases[] = {
      {"one link", {"IETM:" + S(id::Duct)}, S(id::Duct)},
      {"only the latest", {"IETM:" + S(id::Duct), "LINK:" + S(id::TorquesCode) + "|X"}, S(id::Torques)},
      {"a link to an issue is dropped", {"IETM:" + S(id::IntroductionOld)}, S(id::Torques)},
      {"a link to a document is dropped", {"IETM:" + S(id::ToolsDoc)}, S(id::Torques)},
      {"an unknown link is dropped", {"IETM:NOPE"}, S(id::Torques)},
      {"a section selects no data module", {"IETM:" + S(id::GeneralChapter)}, ""},
      {"a lifted data module", {"IETM:" + S(id::Materials)}, S(id::Materials)},
  };
  for (const auto& c : cases) {
    for (const auto& t : c.Queued) form->QueueLink(t);
    EXPECT_EQ(Current(), Current());  // nothing happens before the tick
    form->LinkTimerTimer();
    EXPECT_TRUE(form->PendingLink().empty()) << c.Name;
    EXPECT_EQ(Current(), c.Current) << c.Name;
  }
  // The timer does it by itself.
  form->QueueLink("IETM:" + S(id::Safety));
  for (int i = 0; i < 100 && Current() != id::Safety; ++i) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  EXPECT_EQ(Current(), id::Safety);
  EXPECT_EQ(form->LinkTimer.interval(), 500);
}

TEST_F(BrowserFixture, ACatalogueItemOpensItsCatalogue) {
  Start();
  Follow("IETM:" + S(id::CatalogueItem2));
  EXPECT_EQ(Current(), id::Catalogue);
  EXPECT_EQ(Tabs(), (TStrings{"[01,  ru,  2006-03-15]"}));
  ASSERT_FALSE(log.Calls.empty());
  EXPECT_EQ(log.Calls.back(), "catalogue " + S(id::CatalogueIssue) + " " + S(id::CatalogueItem2Code));
  EXPECT_FALSE(form->StructButton->isChecked());
  EXPECT_FALSE(form->KavrNavigatorFrame->isVisible());
  EXPECT_FALSE(form->DocNamesN->isChecked());
  EXPECT_FALSE(form->InfoPanel->isVisible());
  EXPECT_TRUE(form->PrintButton->isEnabled());
  EXPECT_FALSE(form->Viewer()->IsOpen());
  EXPECT_EQ(Text(form->DateLabel->text()), W(u8"Дата: 2006-03-15"));
  // Back to a data module: the catalogue closes, the viewer shows the issue; the item is forgotten.
  Follow("IETM:" + S(id::Safety));
  EXPECT_TRUE(form->Viewer()->IsOpen());
  Follow(S(id::Catalogue));
  EXPECT_EQ(log.Calls.back(), "catalogue " + S(id::CatalogueIssue));
}

}  // namespace

namespace {

// A database that counts the lookups a link resolution makes.
class TCountingDatabase : public IPDatabase {
 public:
  explicit TCountingDatabase(std::shared_ptr<IPDatabase> inner) : inner_(std::move(inner)) {}
  fs::path GetDirectory() override { return inner_->GetDirectory(); }
  std::shared_ptr<IPSection> GetRootSection() override { return inner_->GetRootSection(); }
  fs::path GetDesignDir() override { return inner_->GetDesignDir(); }
  bool GetAllStructure() override { return inner_->GetAllStructure(); }
  void SetAllStructure(bool Value) override { inner_->SetAllStructure(Value); }
  void Load(const fs::path& Dir, const std::shared_ptr<IInterface>& Context, const std::string& Options) override {
    inner_->Load(Dir, Context, Options);
  }
  std::shared_ptr<IPNode> GetNodeByID(std::string_view ID) override {
    ++Lookups;
    return inner_->GetNodeByID(ID);
  }
  std::vector<std::string> SearchByRSRV1(const std::shared_ptr<IPNode>& Root, std::string_view Pattern,
                                         std::string_view EName) override {
    ++Searches;
    return inner_->SearchByRSRV1(Root, Pattern, EName);
  }
  std::vector<std::string> Search(const std::shared_ptr<IPNode>& Root, std::string_view Text, bool FullText) override {
    return inner_->Search(Root, Text, FullText);
  }
  std::vector<std::string> CatalogSearch(const std::shared_ptr<IPNode>& Root, std::string_view CatalogueName,
                                         const std::vector<std::string>& AttrIDs,
                                         const std::vector<std::string>& Values) override {
    return inner_->CatalogSearch(Root, CatalogueName, AttrIDs, Values);
  }
  int NodeIndex(const std::shared_ptr<IPNode>& Node) override { return inner_->NodeIndex(Node); }
  std::shared_ptr<IPNode> NodeByIndex(int Index) override { return inner_->NodeByIndex(Index); }

  int Lookups = 0, Searches = 0;

 private:
  std::shared_ptr<IPDatabase> inner_;
};

TEST_F(BrowserFixture, LinkNamesAreResolvedOncePerDatabase) {
  Start();
  auto counting = std::make_shared<TCountingDatabase>(form->Database());
  form->SetDatabase(counting);
  const std::string link = "LINK:" + S(id::SafetyCode) + "|" + S(id::Safety);
  EXPECT_EQ(form->GetLinkName(nullptr, link), W(u8"Меры безопасности"));
  const int lookups = counting->Lookups, searches = counting->Searches;
  EXPECT_EQ(searches, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(form->GetLinkName(nullptr, link), W(u8"Меры безопасности"));
  EXPECT_EQ(form->GetLinkName(nullptr, "IETM:NOPE"), "");
  EXPECT_EQ(form->GetLinkName(nullptr, "IETM:NOPE"), "");
  EXPECT_EQ(counting->Searches, searches);
  EXPECT_EQ(counting->Lookups, lookups + 1);
  // Another database: resolved anew.
  auto other = std::make_shared<TCountingDatabase>(counting);
  form->SetDatabase(other);
  EXPECT_EQ(form->GetLinkName(nullptr, link), W(u8"Меры безопасности"));
  EXPECT_EQ(other->Searches, 1);
}

}  // namespace

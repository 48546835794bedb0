// The navigator's tree (texts, pictures, lazy filling, selecting by ID), the search tree, and the window's tabs and
// neighbouring data modules.
#include <QTest>
#include <QToolButton>
#include <set>

#include "ViewerTestSupport.h"
#include "Vosk_SDK_Browser.h"

using namespace viewer_test;

namespace {

namespace id = samples::sample_ids;

// The sample IDs are string views, and a string view cannot be joined to a std::string with +, so
// this makes an owning copy first.
std::string S(std::string_view v) { return std::string(v); }

// Gives each test a freshly loaded sample database, a navigator over it and the log of its
// selection events.
class Navigator : public ::testing::Test {
 protected:
  // The handler is attached after LoadDatabase, so the log starts empty whatever the first load
  // selects. The assertion comes before the navigator gets the database: a failed one ends SetUp,
  // and gtest then skips the test body. The second argument of LoadDatabase leaves the catalogue
  // contents out of the tree.
  void SetUp() override {
    db = TPDatabase::Create();
    db->SetAllStructure(false);
    db->Load(samples::SharedSamplePublication(), nullptr, "");
    ASSERT_TRUE(db->GetRootSection());
    nav.LoadDatabase(db, false);
    // A null node is logged as "nil", so losing the selection shows up as an event of its own and
    // can be told from no event at all.
    nav.OnSelect = [this](QObject* sender, const std::shared_ptr<IPNode>& node) {
      EXPECT_EQ(sender, &nav);
      selected.push_back(node ? SID(node) : "nil");
    };
  }
  std::shared_ptr<IPNode> N(std::string_view sid) { return db->GetNodeByID(sid); }
  // The stored IDs of the expanded items, in tree order.
  TStrings Expanded() const {
    // Walks depth first with its own stack and descends into collapsed items too, so an expanded
    // item below a collapsed one would still be listed. The structure tree has a single root,
    // hence topLevelItem(0).
    TStrings out;
    std::vector<QTreeWidgetItem*> stack{nav.TreeView->topLevelItem(0)};
    while (!stack.empty()) {
      QTreeWidgetItem* item = stack.back();
      stack.pop_back();
      if (item->isExpanded()) out.push_back(SID(nav.NodeOf(item)));
      // Children are pushed last to first, so that the first child is popped next: for children A
      // and B the stack receives B, then A, and A is visited before B.
      for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
    }
    return out;
  }
  // Writes a tree on one line: an item's children follow it in brackets, separated by blanks, as
  // in "A(B C) D". An item that is not filled yet looks like a leaf, which is how the lazy filling
  // becomes visible. The tree is a parameter because both the structure tree and the search tree
  // are dumped.
  static std::string Dump(const QTreeWidget* tree, const TKavrNavigatorFrame& nav) {
    std::string out;
    // The lambda calls itself, so it needs a named std::function captured by reference; an auto
    // variable could not be used in its own initializer.
    const std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
      out += SID(nav.NodeOf(item));
      if (item->childCount()) {
        out += "(";
        for (int i = 0; i < item->childCount(); ++i) {
          if (i) out += " ";
          walk(item->child(i));
        }
        out += ")";
      }
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      if (i) out += " ";
      walk(tree->topLevelItem(i));
    }
    return out;
  }

  std::shared_ptr<TPDatabase> db;
  TKavrNavigatorFrame nav;
  TStrings selected;
  TExceptionRecorder exceptions;
};

// The match is on the exact text, not on a number: "3" gives "en", while "03" and " 3" fall back
// to "ru", as do the empty text and unknown values.
TEST(NavigatorLanguages, Codes) {
  const std::pair<const char*, const char*> cases[] = {{"0", "sx"}, {"1", "ra"}, {"2", "ru"}, {"3", "en"},
                                                       {"4", "sp"}, {"5", "fr"}, {"6", "ru"}, {"-1", "ru"},
                                                       {"", "ru"},  {"x", "ru"}, {"03", "ru"}, {" 3", "ru"}};
  for (const auto& [language, code] : cases) EXPECT_EQ(LanguageCode(language), code) << language;
}

// The buttons decide the text of modules, sections and catalogue items: code in brackets, two
// blanks, name, with one part left out when its button is up. A missing code still gives "[]". The
// text of an issue comes from its status and is the same in all three rows.
TEST_F(Navigator, NodeTextsByButtons) {
  const std::string englishIssue = "[01 , 2004-05-01 , en]   " + W(u8"Меры безопасности (на английском языке)");
  const struct {
    bool Names, Codes;
    std::string Section, Reference, Item, Issue;
  } cases[] = {
      {true, false, W(u8"Введение"), W(u8"Справочные данные"), W(u8"Насос подкачки"), englishIssue},
      {false, true, "[" + S(id::IntroductionCode) + "]", "[]", "[" + S(id::CatalogueItem1Code) + "]", englishIssue},
      {true, true, "[" + S(id::IntroductionCode) + "]  " + W(u8"Введение"), "[]  " + W(u8"Справочные данные"),
       "[" + S(id::CatalogueItem1Code) + "]  " + W(u8"Насос подкачки"), englishIssue},
  };
  // Going from the first row to the second, the names go off before the codes go on, so both
  // buttons are up for a moment. The code-only texts hold only if setChecked is not undone at that
  // point; keeping one button down is tested with click() below.
  for (const auto& c : cases) {
    nav.NamesButton->setChecked(c.Names);
    nav.CodesButton->setChecked(c.Codes);
    EXPECT_EQ(nav.GetNodeText(N(id::Introduction)), c.Section);
    EXPECT_EQ(nav.GetNodeText(N(id::StarSection)), c.Reference);
    EXPECT_EQ(nav.GetNodeText(N(id::CatalogueItem1)), c.Item);
    EXPECT_EQ(nav.GetNodeText(N(id::SafetyEnglish)), c.Issue);
    EXPECT_EQ(nav.GetNodeText(N("DM006I1")), "");  // an issue without status
    EXPECT_EQ(nav.GetNodeText(N(id::ToolsDoc)), c.Codes ? "[]" : "");  // a plain document: no code, no name
  }
}

// Starts with names down. The clicks lead from names to both, then to codes only, and the third
// click tries to leave none.
TEST_F(Navigator, ButtonsKeepOneDownAndRewriteTheTexts) {
  // The module is a grandchild of the root and not in the tree after loading; selecting it fills
  // the path, so FindTreeNode has an item to return.
  nav.SelectByID(id::Introduction);
  QTreeWidgetItem* item = nav.FindTreeNode(N(id::Introduction));
  ASSERT_TRUE(item);
  EXPECT_EQ(Text(item->text(0)), W(u8"Введение"));
  // The same item pointer is read after each click, so the texts have to be rewritten in place.
  // Rebuilding the tree here would leave the pointer dangling.
  nav.CodesButton->click();
  EXPECT_EQ(Text(item->text(0)), "[" + S(id::IntroductionCode) + "]  " + W(u8"Введение"));
  nav.NamesButton->click();
  EXPECT_EQ(Text(item->text(0)), "[" + S(id::IntroductionCode) + "]");
  nav.CodesButton->click();  // the last one down cannot be released
  EXPECT_TRUE(nav.CodesButton->isChecked());
  EXPECT_FALSE(nav.NamesButton->isChecked());
  EXPECT_EQ(Text(item->text(0)), "[" + S(id::IntroductionCode) + "]");
  // After this load the old item pointer is not read any more, since loading may replace the
  // items.
  nav.LoadDatabase(db, false);  // loading again: names only
  EXPECT_TRUE(nav.NamesButton->isChecked());
  EXPECT_FALSE(nav.CodesButton->isChecked());
}

TEST_F(Navigator, ImageIndexes) {
  // Index 0 is shared by a chapter, an illustration, a soft link and others, so it does not
  // identify one kind of node. A module and its plain document share index 1, and an issue has its
  // own, 5.
  const std::pair<std::string_view, int> cases[] = {
      {id::Root, 2},           {id::GeneralChapter, 0}, {id::Introduction, 1}, {id::Catalogue, 3},
      {id::CatalogueItem1, 4}, {id::IntroductionOld, 5}, {id::IntroductionDoc, 1}, {id::CatalogueIllustration, 0},
      {id::SoftLink, 0},       {id::CatalogueData, 0},  {id::StarSection, 0},
  };
  for (const auto& [sid, image] : cases) EXPECT_EQ(nav.GetNodeImageIndex(N(sid)), image) << sid;
  nav.SelectByID(id::Catalogue);
  QTreeWidgetItem* item = nav.FindTreeNode(N(id::Catalogue));
  ASSERT_TRUE(item);
  // The item carries the index under its own data role, and it must agree with GetNodeImageIndex
  // for the same node.
  EXPECT_EQ(item->data(0, TKavrNavigatorFrame::ImageIndexRole).toInt(), 3);
}

// The tree is kept one level ahead of what is shown: expanding an item fills the children of its
// children, never deeper. The dumps and child counts below follow that edge down one branch.
TEST_F(Navigator, LazyTreeWithoutExpandButtonsOnDataModules) {
  // Loaded: the root and its children.
  EXPECT_EQ(Dump(nav.TreeView, nav), S(id::Root) + "(" + S(id::GeneralChapter) + " " + S(id::DesignChapter) + ")");
  EXPECT_FALSE(nav.TreeView->topLevelItem(0)->isExpanded());
  // Expanding fills the grandchildren, so every shown item with children carries an expand button.
  nav.TreeView->topLevelItem(0)->setExpanded(true);
  // Tools and Materials stand directly under the chapter although a hidden level lies between them
  // in the database, and the soft link does not appear at all.
  EXPECT_EQ(Dump(nav.TreeView, nav), S(id::Root) + "(" + S(id::GeneralChapter) + "(" + S(id::Introduction) + " " +
                                         S(id::Safety) + " " + S(id::Tools) + " " + S(id::Materials) + " " +
                                         S(id::StarSection) + ") " + S(id::DesignChapter) + "(" + S(id::Description) +
                                         " SEC21 " + S(id::Catalogue) + "))");
  // SEC21 is visible but unfilled while its chapter is collapsed. Expanding the chapter gives it
  // its child SEC211, which in turn stays empty until SEC21 is expanded.
  EXPECT_EQ(nav.FindTreeNode(N("SEC21"))->childCount(), 0);
  nav.FindTreeNode(N(id::DesignChapter))->setExpanded(true);
  EXPECT_EQ(nav.FindTreeNode(N("SEC21"))->childCount(), 1);
  EXPECT_EQ(nav.FindTreeNode(N("SEC211"))->childCount(), 0);
  nav.FindTreeNode(N("SEC21"))->setExpanded(true);
  EXPECT_EQ(nav.FindTreeNode(N("SEC211"))->childCount(), 1);
  // FindTreeNode looks among the existing items and does not fill any: the module is below
  // SEC2111, which has been added but not filled.
  EXPECT_FALSE(nav.FindTreeNode(N(id::Duct)));
  for (std::string_view dm : {id::Introduction, id::Safety, id::Description, id::Catalogue})
    EXPECT_EQ(nav.FindTreeNode(N(dm))->childCount(), 0) << dm;  // issues only in tabs and search results
  // Filling and expanding must not count as selecting.
  EXPECT_TRUE(selected.empty());
}

// SelectByID fills and expands the whole path to a node before making it current, so it works for
// nodes that have no item yet.
TEST_F(Navigator, SelectByID) {
  nav.SelectByID(id::Duct);  // five levels below the root
  EXPECT_EQ(selected, (TStrings{S(id::Duct)}));
  EXPECT_EQ(SID(nav.NodeOf(nav.TreeView->currentItem())), id::Duct);
  // Just the ancestors are expanded; the selected module itself is not in the list.
  EXPECT_EQ(Expanded(), (TStrings{S(id::Root), S(id::DesignChapter), "SEC21", "SEC211", "SEC2111"}));
  // The ID is accepted with or without its "IETM:" prefix, and both forms lead to the same node.
  nav.SelectByID("IETM:" + S(id::Duct));  // again: no second event
  EXPECT_EQ(selected.size(), 1u);
  // The last two entries are spelled as string views because the list needs one element type. An
  // ID without an item in the tree must leave both the current item and the log as they were.
  for (std::string_view nothing : {id::IntroductionOld, id::IntroductionDoc, id::CatalogueItem1, std::string_view("NOPE"),
                                   std::string_view("")}) {
    nav.SelectByID(nothing);  // an issue, a document, an item with the catalogue contents off, nothing
    EXPECT_EQ(selected.size(), 1u) << nothing;
    EXPECT_EQ(SID(nav.NodeOf(nav.TreeView->currentItem())), id::Duct) << nothing;
  }
  nav.SelectByID(id::Materials);  // below a hidden indicator
  nav.SelectByID(id::Torques);    // below a section whose element name begins with "*"
  // The whole log is compared, so a stray or repeated event from the failed selections above would
  // show here too.
  EXPECT_EQ(selected, (TStrings{S(id::Duct), S(id::Materials), S(id::Torques)}));
  EXPECT_TRUE(nav.FindTreeNode(N(id::StarSection))->isExpanded());
  nav.TreeView->setCurrentItem(nullptr);  // nothing selected: a nil node
  EXPECT_EQ(selected.back(), "nil");
}

// Presses and releases the left button on an item's rectangle in the viewport of its tree, as the mouse does.
void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
  // A failed assertion in this helper returns from the helper alone. The calling test goes on, and
  // the lost click then shows as an entry missing from its selection log.
  ASSERT_TRUE(item);
  // visualItemRect is relative to the viewport and moves with scrolling, so the scroll has to come
  // before the rectangle is read.
  tree->scrollToItem(item);
  const QPoint at = tree->visualItemRect(item).center();
  ASSERT_TRUE(tree->viewport()->rect().contains(at));
  QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
}

TEST_F(Navigator, MouseClicksOnBothTrees) {
  // Item rectangles need a laid-out window: it gets a fixed size, is shown, and the test waits
  // until it is exposed before clicking.
  nav.resize(300, 500);
  nav.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
  nav.TreeView->topLevelItem(0)->setExpanded(true);
  nav.FindTreeNode(N(id::GeneralChapter))->setExpanded(true);
  // Four clicks give three events. The chapter is clicked last, which leaves it current for the
  // keyboard step.
  ClickItem(nav.TreeView, nav.FindTreeNode(N(id::Introduction)));
  ClickItem(nav.TreeView, nav.FindTreeNode(N(id::Safety)));
  ClickItem(nav.TreeView, nav.FindTreeNode(N(id::Safety)));  // the same node again raises nothing
  ClickItem(nav.TreeView, nav.FindTreeNode(N(id::GeneralChapter)));
  EXPECT_EQ(selected, (TStrings{S(id::Introduction), S(id::Safety), S(id::GeneralChapter)}));
  EXPECT_EQ(SID(nav.NodeOf(nav.TreeView->currentItem())), id::GeneralChapter);

  // A keyboard step still raises the node it moves to, once.
  selected.clear();
  nav.TreeView->setFocus();
  // The chapter is expanded, so one step down from it lands on its first child, the introduction.
  QTest::keyClick(nav.TreeView, Qt::Key_Down);
  EXPECT_EQ(selected, (TStrings{S(id::Introduction)}));

  // The English issue is grouped under the safety module, giving two top-level items: the duct
  // module at 0 and the safety module at 1 with the issue as its child.
  nav.FillSearchTree({S(id::Duct), S(id::Safety), S(id::SafetyEnglish)});
  nav.PageControl->setCurrentWidget(nav.SearchTabSheet);
  // Cleared after the tab change, because bringing the search tab forward raises a selection event
  // itself.
  selected.clear();
  // The issue's row has a place to click only while its module is expanded.
  nav.SearchTreeView->expandAll();
  ClickItem(nav.SearchTreeView, nav.SearchTreeView->topLevelItem(0));
  ClickItem(nav.SearchTreeView, nav.SearchTreeView->topLevelItem(1)->child(0));
  EXPECT_EQ(selected, (TStrings{S(id::Duct), S(id::SafetyEnglish)}));
}

// The counterpart of the item that SelectByID ignores when the catalogue contents are off: after
// loading with true, a catalogue item is an ordinary selectable node.
TEST_F(Navigator, CatalogueContentsWhenAsked) {
  nav.LoadDatabase(db, true);
  nav.SelectByID(id::CatalogueItem2);
  EXPECT_EQ(selected, (TStrings{S(id::CatalogueItem2)}));
  QTreeWidgetItem* catalogue = nav.FindTreeNode(N(id::Catalogue));
  ASSERT_TRUE(catalogue);
  EXPECT_GT(catalogue->childCount(), 0);
}

TEST_F(Navigator, SearchTree) {
  // Hits are grouped by module in the order in which the modules first turn up. The old
  // introduction issue creates its module's item, and the new one joins it although the safety
  // module came in between. Repeated IDs add nothing, and the section, the unknown ID and the
  // plain document are dropped.
  nav.FillSearchTree({S(id::IntroductionOld), S(id::Safety), "IETM:" + S(id::IntroductionNew), S(id::IntroductionOld),
                      S(id::SafetyEnglish), S(id::Safety), S(id::GeneralChapter), "NOPE", S(id::ToolsDoc)});
  EXPECT_EQ(Dump(nav.SearchTreeView, nav), S(id::Introduction) + "(" + S(id::IntroductionOld) + " " +
                                               S(id::IntroductionNew) + ") " + S(id::Safety) + "(" +
                                               S(id::SafetyEnglish) + ")");
  QTreeWidgetItem* issue = nav.SearchTreeView->topLevelItem(1)->child(0);
  EXPECT_EQ(Text(issue->text(0)), "[01 , 2004-05-01 , en]   " + W(u8"Меры безопасности (на английском языке)"));
  EXPECT_EQ(issue->data(0, TKavrNavigatorFrame::ImageIndexRole).toInt(), 5);

  // Catalogue hits get two levels above them, the catalogue and its issue. A module that is no
  // catalogue item is skipped, and the earlier results are replaced, not extended.
  nav.FillCatalogueSearchTree({S(id::CatalogueItem1), S(id::CatalogueItem2), S(id::Introduction), "NOPE",
                               S(id::CatalogueItem1)});
  EXPECT_EQ(Dump(nav.SearchTreeView, nav), S(id::Catalogue) + "(" + S(id::CatalogueIssue) + "(" +
                                               S(id::CatalogueItem1) + " " + S(id::CatalogueItem2) + "))");
  EXPECT_TRUE(selected.empty());
}

TEST_F(Navigator, SearchButtonsAndTabs) {
  std::vector<std::string> roots;
  // An empty optional means the search was cancelled, which differs from a search with a list of
  // hits: a cancelled one must not touch the results.
  nav.OnTextSearch = [&](const std::shared_ptr<IPSection>& root) -> std::optional<std::vector<std::string>> {
    roots.push_back(SID(root));
    // The root is logged before this check, so the second call cancels and the first and third
    // return hits.
    if (roots.size() == 2) return std::nullopt;  // cancelled
    return std::vector<std::string>{S(id::Duct), S(id::Safety)};
  };
  nav.SearchButton->click();  // nothing selected: the root
  EXPECT_EQ(Dump(nav.SearchTreeView, nav), S(id::Duct) + " " + S(id::Safety));
  nav.SelectByID(id::Introduction);  // a data module is no search root: the root again
  nav.SearchButton->click();         // cancelled: the results stay
  EXPECT_EQ(Dump(nav.SearchTreeView, nav), S(id::Duct) + " " + S(id::Safety));
  // A section, unlike a data module, is taken as the search root itself.
  nav.TreeView->setCurrentItem(nav.FindTreeNode(N(id::DesignChapter)));
  nav.SearchButton->click();
  EXPECT_EQ(roots, (TStrings{S(id::Root), S(id::Root), S(id::DesignChapter)}));

  selected.clear();
  nav.PageControl->setCurrentWidget(nav.SearchTabSheet);  // no search selection: nil
  nav.SearchTreeView->setCurrentItem(nav.SearchTreeView->topLevelItem(0));
  nav.PageControl->setCurrentWidget(nav.TreeTabSheet);  // the search selection selected in the structure tree
  // The first entry comes from changing the tab, the second from choosing the result, and the
  // third from the structure tree when the first tab returns.
  EXPECT_EQ(selected, (TStrings{"nil", S(id::Duct), S(id::Duct)}));
  EXPECT_EQ(SID(nav.NodeOf(nav.TreeView->currentItem())), id::Duct);
}

TEST_F(BrowserFixture, TabsNewestIssueFirst) {
  Start();
  // Both safety issues have the same date, and the English one comes first, so the date alone does
  // not settle the order of the tabs.
  const struct {
    std::string_view DM;
    TStrings Tabs;
    std::string Date;
  } cases[] = {
      {id::Introduction, {"[02,  ru,  2005-02-10]", "[01,  ru,  2004-05-01]"}, W(u8"Дата: 2005-02-10")},
      {id::Safety, {"[01,  en,  2004-05-01]", "[01,  ru,  2004-05-01]"}, W(u8"Дата: 2004-05-01")},
      {id::Description, {W(u8"Описание и работа")}, ""},  // an issue without status: its name, no date
      {id::Duct, {"[01,  ru,  2005-06-20]"}, W(u8"Дата: 2005-06-20")},
  };
  for (const auto& c : cases) {
    Follow("IETM:" + S(c.DM));
    EXPECT_EQ(Tabs(), c.Tabs) << c.DM;
    EXPECT_EQ(Text(form->DateLabel->text()), c.Date) << c.DM;
  }
  // Choosing the older tab opens that issue in the viewer, on that tab.
  Follow("IETM:" + S(id::Introduction));
  // Dropping the calls made so far leaves those caused by the tab change.
  log.Calls.clear();
  form->PageControl->setCurrentIndex(1);
  EXPECT_EQ(log.Calls, (TStrings{"close", "open " + S(id::IntroductionOld) + "D pict pict"}));
  // The viewer's widget moves to the page of the chosen tab; a tab change that only reloaded the
  // document would leave it on the first page.
  EXPECT_EQ(form->Viewer()->Widget()->parentWidget(), form->PageControl->widget(1));
  EXPECT_EQ(Text(form->DateLabel->text()), W(u8"Дата: 2004-05-01"));
}

TEST_F(BrowserFixture, NeighbouringDataModulesInTreeOrder) {
  Start();
  // Read downwards, the first eight rows form one chain: the Next of a row is the module of the
  // row below, and the Prev that of the row above. The two ends are empty, and so are both
  // neighbours of the root, which is no data module.
  const struct {
    std::string_view DM;
    std::string Prev, Next;
  } cases[] = {
      {id::Introduction, "", S(id::Safety)},
      {id::Safety, S(id::Introduction), S(id::Tools)},
      {id::Tools, S(id::Safety), S(id::Materials)},          // lifted from the hidden indicator
      {id::Materials, S(id::Tools), S(id::Torques)},         // past the soft link, into the "*reference" section
      {id::Torques, S(id::Materials), S(id::Description)},   // climbing out and into the next chapter
      {id::Description, S(id::Torques), S(id::Duct)},        // down through first children
      {id::Duct, S(id::Description), S(id::Catalogue)},      // up three levels
      {id::Catalogue, S(id::Duct), ""},
      {id::Root, "", ""},
  };
  for (const auto& c : cases) {
    // The returned ID is resolved to a node and turned back into the short form that the table
    // uses.
    EXPECT_EQ(SID(Node(form->PrevDataModuleID(Node(c.DM)))), c.Prev) << c.DM;
    EXPECT_EQ(SID(Node(form->NextDataModuleID(Node(c.DM)))), c.Next) << c.DM;
  }
  EXPECT_EQ(form->PrevDataModuleID(nullptr), "");
}

// A chapter has no issue to show, so one tab without a title remains and everything that belongs
// to a shown module is switched off.
TEST_F(BrowserFixture, SelectingSomethingElseClearsTheWindow) {
  Start();
  form->KavrNavigatorFrame->SelectByID(id::GeneralChapter);
  EXPECT_EQ(Current(), "");
  EXPECT_EQ(Tabs(), (TStrings{""}));
  EXPECT_FALSE(form->PrintButton->isEnabled());
  EXPECT_FALSE(form->PageBackButton->isEnabled());
  EXPECT_FALSE(form->PageFwdButton->isEnabled());
  EXPECT_TRUE(form->DMNameLabel->text().isEmpty());
  EXPECT_FALSE(form->Viewer()->IsOpen());
  // Qt ignores click() on a disabled button, so the disabled state is what keeps the printing from
  // starting.
  form->PrintButton->click();  // nothing shown: nothing printed
  // rfind with position 0 tests for a prefix, so calls with arguments after "print" are counted
  // too. The log was not cleared, so the count covers the whole test.
  EXPECT_EQ(std::count_if(log.Calls.begin(), log.Calls.end(), [](const std::string& c) { return c.rfind("print", 0) == 0; }), 0);
}

// Runs the whole path from a mouse event in the tree, through the navigator's selection, to an
// opened viewer, which calling SelectByID would bypass.
TEST_F(BrowserFixture, MouseClickInTheTreeShowsTheModule) {
  Start();
  QTreeWidget* tree = form->KavrNavigatorFrame->TreeView;
  tree->expandAll();
  for (std::string_view dm : {id::Safety, id::Tools, id::Introduction}) {
    log.Calls.clear();
    ClickItem(tree, form->KavrNavigatorFrame->FindTreeNode(Node(dm)));
    EXPECT_EQ(Current(), dm);
    EXPECT_TRUE(form->Viewer()->IsOpen()) << dm;
    EXPECT_FALSE(form->DMNameLabel->text().isEmpty()) << dm;
  }
}

TEST_F(BrowserFixture, SelectFirstDataModule) {
  Start();
  // The rows depend on their order, because the selection carries over: the failing row expects
  // the catalogue that the row before it selected. A module passed as the start counts as its own
  // first module, and a section is searched downwards, so "SEC21" ends at the module three levels
  // below it.
  const struct {
    std::string_view From;
    bool Found;
    std::string Current;
  } cases[] = {
      {id::DesignChapter, true, S(id::Description)},
      {"SEC21", true, S(id::Duct)},
      {id::StarSection, true, S(id::Torques)},
      {id::Catalogue, true, S(id::Catalogue)},
      {id::IntroductionOld, false, S(id::Catalogue)},  // nothing below an issue: the selection stays
      {id::Root, true, S(id::Introduction)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(form->SelectFirstDataModule(Node(c.From)), c.Found) << c.From;
    EXPECT_EQ(Current(), c.Current) << c.From;
  }
  // A null start is answered with false.
  EXPECT_FALSE(form->SelectFirstDataModule(nullptr));
}

}  // namespace

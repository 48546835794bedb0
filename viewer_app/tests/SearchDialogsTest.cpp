// The navigator's search dialogs behind its two search buttons, driven as a user drives them: the button clicked,
// the dialog filled with mouse and keys while it is up, "Найти" pressed; the answer read off the search tree.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "Kavr_Codification_Components.h"
#include "NavigatorCtSearchUnit.h"
#include "NavigatorTextSearchUnit.h"
#include "PelkViewerTestSupport.h"
#include "Platform_TestSupport.h"
#include "ViewerTestSupport.h"

using namespace viewer_test;

namespace {

namespace id = samples::sample_ids;
// The sample ids are string views, which operator+ does not join with strings, hence the copy.
std::string S(std::string_view v) { return std::string(v); }

// Picks a template of a dialog's menu as a user does: the button, then a click on the menu item.
void ChooseTemplate(QPushButton* button, QMenu* menu, std::u8string_view name) {
  // The click opens the popup, and events are processed so that it is on screen before its
  // visibility is checked. A failed assertion leaves just this helper; the caller carries on
  // without a template.
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(menu->isVisible());
  // The item is found by its full text. The name is converted with an explicit length because a
  // view need not end in a null character.
  for (QAction* action : menu->actions())
    if (action->text() == QString::fromUtf8(reinterpret_cast<const char*>(name.data()),
                                            static_cast<int>(name.size()))) {
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      QApplication::processEvents();
      return;
    }
  // An open popup would take the clicks meant for the dialog, so it is closed before the failure
  // is recorded.
  menu->hide();
  ADD_FAILURE() << "no such template";
}

// The click gives the widget the focus as a user would. The keys are added to whatever text is
// already there.
void Type(QWidget* widget, const char* keys) {
  QTest::mouseClick(widget, Qt::LeftButton);
  QTest::keyClicks(widget, keys);
  QApplication::processEvents();
}

// Types text the key simulator cannot spell (Cyrillic): one key event per character, carrying the character.
void TypeText(QWidget* widget, std::u8string_view text) {
  const QString s = QString::fromUtf8(reinterpret_cast<const char*>(text.data()), static_cast<int>(text.size()));
  // The key code is unknown on purpose: an edit field inserts the event's text, so the character
  // arrives whatever the keyboard layout. There is no click here, and existing text is not
  // cleared.
  for (const QChar ch : s) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  QApplication::processEvents();
}

// Checks that the picture could be saved; it is not compared with anything.
void Shoot(QWidget* w, const char* name) {
  const fs::path file = pelk_test::ScreenshotDir() / name;
  EXPECT_TRUE(w->grab().save(QString::fromStdString(file.string())));
}

class SearchDialogs : public BrowserFixture {
 protected:
  // The top-level IDs of the search tree, each with its number of children.
  TStrings Found() const {
    // An entry is the top node's ID followed by the IDs of all nodes below it, depth first and
    // separated by spaces. A catalogue with one issue and one item under that issue reads
    // "catalogue issue item", so the nesting itself cannot be seen in the text.
    TStrings out;
    const QTreeWidget* tree = form->KavrNavigatorFrame->SearchTreeView;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = tree->topLevelItem(i);
      std::string entry = SID(form->KavrNavigatorFrame->NodeOf(item));
      // A lambda cannot name itself when declared with auto, so the recursion goes through a
      // std::function. It captures entry by reference and is used within this pass of the loop.
      const std::function<void(const QTreeWidgetItem*)> walk = [&](const QTreeWidgetItem* parent) {
        for (int c = 0; c < parent->childCount(); ++c) {
          entry += " " + SID(form->KavrNavigatorFrame->NodeOf(parent->child(c)));
          walk(parent->child(c));
        }
      };
      walk(item);
      out.push_back(entry);
    }
    return out;
  }
  // Registers the user's part for the next dialog of that class and presses the navigator's button.
  template <class TForm>
  void Search(const char* name, QPushButton* button, std::function<void(TForm&)> user) {
    // The handler must be in place before the click, because the dialog runs during it. The name
    // and TForm have to belong together: the pointer arrives as void* and nothing checks the cast.
    // Inside the handler, form is the dialog and hides the fixture's browser form of the same
    // name.
    dialogs.ModalHandlers[name] = [user](void* dialog) {
      auto& form = *static_cast<TForm*>(dialog);
      // The handler stands in for the modal loop, so it shows the dialog itself; the simulated
      // mouse and the visibility checks need it on screen.
      form.show();
      QApplication::processEvents();
      user(form);
      // The result is read after the user's part has pressed a button and before the dialog is
      // hidden, and it is what the calling code receives as the modal answer.
      const int result = form.result();
      form.hide();
      return result;
    };
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
  }
  void TextSearch(std::function<void(TNavigatorTextSearchForm&)> user) {
    Search<TNavigatorTextSearchForm>("TNavigatorTextSearchForm", form->KavrNavigatorFrame->SearchButton,
                                     std::move(user));
  }
  void CtSearch(std::function<void(TNavigatorCtSearchForm&)> user) {
    Search<TNavigatorCtSearchForm>("TNavigatorCtSearchForm", form->KavrNavigatorFrame->CtSearchButton,
                                   std::move(user));
  }
  // The browser is started before the search page is chosen, since the page is reached through its
  // form. A test that needs another publication therefore uses the base fixture directly.
  void SetUp() override {
    BrowserFixture::SetUp();
    Start();
    form->KavrNavigatorFrame->PageControl->setCurrentWidget(form->KavrNavigatorFrame->SearchTabSheet);
  }
};

// The space after the ID keeps an ID from matching a longer one that begins with it; the second
// comparison covers a node without children.
bool Has(const TStrings& found, std::string_view dm) {
  for (const std::string& f : found)
    if (f.rfind(std::string(dm) + " ", 0) == 0 || f == dm) return true;
  return false;
}
// For an entry without a space, find gives npos and substr returns the whole entry.
std::vector<std::string> Heads(const TStrings& found) {
  std::vector<std::string> out;
  for (const std::string& f : found) out.push_back(f.substr(0, f.find(' ')));
  return out;
}

// The text field and the template box are left untouched, so the search has nothing to narrow it.
// The first entry is checked in full to fix the order of the two issues under their module, old
// before new.
TEST_F(SearchDialogs, TextSearchWithoutTemplateListsEverything) {
  const auto root = form->Database()->GetRootSection();
  TextSearch([&](TNavigatorTextSearchForm& f) {
    EXPECT_EQ(Text(f.RootSectionEdit->text()), "[" + root->GetRSRV1() + "]  " + root->GetName());
    EXPECT_EQ(f.height(), 281);
    EXPECT_FALSE(f.TemplateButton->isEnabled());
    EXPECT_FALSE(f.OnlySelectedTemplateCheckBox->isEnabled());
    QTest::mouseClick(f.FindButton, Qt::LeftButton);
  });
  const TStrings found = Found();
  for (std::string_view dm : {id::Introduction, id::Safety, id::Tools, id::Materials, id::Torques, id::Description,
                              id::Duct, id::Catalogue})
    EXPECT_TRUE(Has(found, dm)) << dm;
  EXPECT_EQ(found.front(), S(id::Introduction) + " " + S(id::IntroductionOld) + " " + S(id::IntroductionNew));
  EXPECT_TRUE(dialogs.Messages.empty());
}

// The same "21" is typed in both cases. Limited to the chosen template it finds the description
// and the duct; without the limit the catalogue, which belongs to another template, matches too
// and comes first. Heads are compared in tree order, so a change of sorting fails here as well.
TEST_F(SearchDialogs, TextSearchNarrowedByCodeMask) {
  const struct {
    std::u8string_view Template;
    bool OnlySelected;
    std::vector<std::string> Heads;
  } cases[] = {
      {u8"Модули данных", true, {S(id::Description), S(id::Duct)}},
      {u8"Модули данных", false, {S(id::Catalogue), S(id::Description), S(id::Duct)}},
  };
  for (const auto& c : cases) {
    TextSearch([&](TNavigatorTextSearchForm& f) {
      // A click toggles the box, so this relies on the dialog opening with it clear, in the second
      // round too.
      QTest::mouseClick(f.UseCodeCheckBox, Qt::LeftButton);
      EXPECT_TRUE(f.TemplateButton->isEnabled());
      ChooseTemplate(f.TemplateButton, f.TemplatesPopupMenu, c.Template);
      EXPECT_EQ(Text(f.TemplateNameEdit->text()), W(c.Template));
      EXPECT_TRUE(f.OnlySelectedTemplateCheckBox->isEnabled());
      // An assertion inside the lambda leaves the lambda alone. The dialog then closes without a
      // search, and the checks after it still run.
      ASSERT_TRUE(f.KavrCodeEditor->Loaded());
      Type(f.KavrCodeEditor->Edits().at(0), "21");
      if (c.OnlySelected) QTest::mouseClick(f.OnlySelectedTemplateCheckBox, Qt::LeftButton);
      if (c.OnlySelected) Shoot(&f, "text_search_dialog.png");
      QTest::mouseClick(f.FindButton, Qt::LeftButton);
    });
    const TStrings found = Found();
    EXPECT_EQ(Heads(found), c.Heads) << c.OnlySelected;
    for (const std::string& f : found) EXPECT_NE(f.find(' '), std::string::npos) << f << ": its issues too";
  }
}

TEST_F(SearchDialogs, TemplatesThatNarrowNothingAndTheMissingTemplate) {
  // The unrestricted result is the yardstick for the two searches that follow.
  TextSearch([](TNavigatorTextSearchForm& f) { QTest::mouseClick(f.FindButton, Qt::LeftButton); });
  const TStrings everything = Found();

  // The catalogue template has no code mask: ticked and chosen, it narrows nothing.
  TextSearch([](TNavigatorTextSearchForm& f) {
    QTest::mouseClick(f.UseCodeCheckBox, Qt::LeftButton);
    ChooseTemplate(f.TemplateButton, f.TemplatesPopupMenu, u8"Каталог деталей и сборочных единиц");
    EXPECT_FALSE(f.KavrCodeEditor->Loaded());
    QTest::mouseClick(f.OnlySelectedTemplateCheckBox, Qt::LeftButton);
    QTest::mouseClick(f.FindButton, Qt::LeftButton);
  });
  EXPECT_EQ(Found(), everything);

  // Ticked without a template: the message, the dialog stays up; unticking clears the choice and the box below.
  TextSearch([&](TNavigatorTextSearchForm& f) {
    QTest::mouseClick(f.UseCodeCheckBox, Qt::LeftButton);
    QTest::mouseClick(f.FindButton, Qt::LeftButton);
    EXPECT_TRUE(f.isVisible());
    // The messages gather over the whole test, so a count of one also shows that the two earlier
    // searches raised none.
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text, W(u8"Не указаны параметры поиска - не задан шаблон"));
    EXPECT_EQ(dialogs.Messages[0].Caption, W(u8"Ошибка"));
    EXPECT_EQ(dialogs.Messages[0].Flags, platform::MB_ICONERROR);
    // A template is chosen first so that unticking has something to clear: the name, the loaded
    // code editor and the choice itself.
    ChooseTemplate(f.TemplateButton, f.TemplatesPopupMenu, u8"Модули данных");
    QTest::mouseClick(f.UseCodeCheckBox, Qt::LeftButton);
    EXPECT_TRUE(f.TemplateNameEdit->text().isEmpty());
    EXPECT_FALSE(f.KavrCodeEditor->Loaded());
    EXPECT_FALSE(f.ChosenTemplate());
    EXPECT_FALSE(f.OnlySelectedTemplateCheckBox->isEnabled());
    Type(f.FindEdit, "  ");
    QTest::mouseClick(f.CancelButton, Qt::LeftButton);
  });
  EXPECT_EQ(Found(), everything) << "cancelled: the results stay";
}

TEST_F(SearchDialogs, CatalogueSearch) {
  CtSearch([&](TNavigatorCtSearchForm& f) {
    EXPECT_EQ(f.height(), 385);
    EXPECT_EQ(f.ListView->columnWidth(0), 240);
    EXPECT_EQ(f.ListView->columnWidth(1), 300);
    EXPECT_FALSE(f.ListView->isEnabled());
    // Without a template the search is refused and the dialog stays usable, so the same dialog is
    // filled in below.
    QTest::mouseClick(f.FindButton, Qt::LeftButton);  // no template: the message
    EXPECT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(f.TemplatesPopupMenu->actions().size(), 1) << "catalogue templates only";
    ChooseTemplate(f.TemplateButton, f.TemplatesPopupMenu, u8"Каталог деталей и сборочных единиц");
    ASSERT_EQ(f.ListView->topLevelItemCount(), 3);
    EXPECT_EQ(Text(f.ListView->topLevelItem(0)->text(0)), W(u8"Наименование"));
    const QRect row0 = f.ListView->visualItemRect(f.ListView->topLevelItem(0));
    // visualItemRect is given in the coordinates of the viewport, so the click has to go there and
    // not to the list itself.
    QTest::mouseClick(f.ListView->viewport(), Qt::LeftButton, {}, row0.center());
    EXPECT_TRUE(f.FindEdit->isEnabled());
    EXPECT_TRUE(f.SetButton->isEnabled());
    // TypeText adds to the existing text, so the field is emptied first.
    f.FindEdit->clear();
    TypeText(f.FindEdit, u8" насос ");
    QTest::mouseClick(f.SetButton, Qt::LeftButton);
    // The spaces typed around the word are gone once the criterion is set.
    EXPECT_EQ(Text(f.ListView->topLevelItem(0)->text(1)), W(u8"насос"));
    Shoot(&f, "catalogue_search_dialog.png");
    QTest::mouseClick(f.FindButton, Qt::LeftButton);
  });
  EXPECT_EQ(Found(), (TStrings{S(id::Catalogue) + " " + S(id::CatalogueIssue) + " " + S(id::CatalogueItem1)}));

  CtSearch([&](TNavigatorCtSearchForm& f) {
    EXPECT_EQ(f.ListView->topLevelItemCount(), 0) << "a new search starts with no criteria";
    ChooseTemplate(f.TemplateButton, f.TemplatesPopupMenu, u8"Каталог деталей и сборочных единиц");
    // The third criterion is a code: choosing it disables the text field and loads the code editor
    // instead.
    QTest::mouseClick(f.ListView->viewport(), Qt::LeftButton, {},
                      f.ListView->visualItemRect(f.ListView->topLevelItem(2)).center());
    EXPECT_FALSE(f.FindEdit->isEnabled());
    ASSERT_TRUE(f.KavrCodeEditor->Loaded());
    Type(f.KavrCodeEditor->Edits().at(0), "KT");
    Type(f.KavrCodeEditor->Edits().at(1), "002");
    QTest::mouseClick(f.SetButton, Qt::LeftButton);
    // The fields of the editor are joined with a dot, "KT" and "002" giving "KT.002".
    EXPECT_EQ(Text(f.ListView->topLevelItem(2)->text(1)), "KT.002");
    // Back on the criterion: the code editor shows what was set.
    QTest::mouseClick(f.ListView->viewport(), Qt::LeftButton, {},
                      f.ListView->visualItemRect(f.ListView->topLevelItem(0)).center());
    // Moving to a text criterion unloads the editor, so the "002" read below has come back from
    // the stored criterion and is not a leftover in the field.
    EXPECT_FALSE(f.KavrCodeEditor->Loaded());
    QTest::mouseClick(f.ListView->viewport(), Qt::LeftButton, {},
                      f.ListView->visualItemRect(f.ListView->topLevelItem(2)).center());
    ASSERT_TRUE(f.KavrCodeEditor->Loaded());
    EXPECT_EQ(Text(f.KavrCodeEditor->Edits().at(1)->text()), "002");
    QTest::mouseClick(f.FindButton, Qt::LeftButton);
  });
  EXPECT_EQ(Found(), (TStrings{S(id::Catalogue) + " " + S(id::CatalogueIssue) + " " + S(id::CatalogueItem2)}));

  // Choosing the template again drops the criteria entered.
  CtSearch([&](TNavigatorCtSearchForm& f) {
    ChooseTemplate(f.TemplateButton, f.TemplatesPopupMenu, u8"Каталог деталей и сборочных единиц");
    QTest::mouseClick(f.ListView->viewport(), Qt::LeftButton, {},
                      f.ListView->visualItemRect(f.ListView->topLevelItem(0)).center());
    // This text occurs in no item. If it survived the second choice of the template, the search
    // would come back empty; instead both catalogue items are found.
    TypeText(f.FindEdit, u8"нет такого");
    QTest::mouseClick(f.SetButton, Qt::LeftButton);
    ChooseTemplate(f.TemplateButton, f.TemplatesPopupMenu, u8"Каталог деталей и сборочных единиц");
    EXPECT_TRUE(f.ListView->topLevelItem(0)->text(1).isEmpty());
    QTest::mouseClick(f.FindButton, Qt::LeftButton);
  });
  EXPECT_EQ(Found(), (TStrings{S(id::Catalogue) + " " + S(id::CatalogueIssue) + " " + S(id::CatalogueItem1) + " " +
                               S(id::CatalogueItem2)}));
}

// Uses the base fixture because SearchDialogs would already have started the browser with the
// complete publication.
TEST_F(BrowserFixture, SearchDialogsNeedTheDesignFiles) {
  platform::TTempFolder dir("nocodific");
  // The publication is made anew in a temporary folder, so deleting its design file cannot disturb
  // tests that share the common one.
  ASSERT_TRUE(samples::MakeSamplePublication(dir.Path()).Ok);
  fs::remove(dir.Path() / "Design" / "codific" / "codific.xml");
  Start(dir.Path());
  // One known result is put in the tree so that a search clearing it would be noticed. Neither
  // button may open a dialog, and the count has to stay at one.
  form->KavrNavigatorFrame->FillSearchTree({S(id::Duct)});
  QTest::mouseClick(form->KavrNavigatorFrame->SearchButton, Qt::LeftButton);
  QTest::mouseClick(form->KavrNavigatorFrame->CtSearchButton, Qt::LeftButton);
  EXPECT_TRUE(dialogs.ModalShown.empty());
  EXPECT_EQ(form->KavrNavigatorFrame->SearchTreeView->topLevelItemCount(), 1) << "the results stay";
}

}  // namespace

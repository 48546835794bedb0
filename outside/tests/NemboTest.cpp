// The illustration forms: what a host relies on (hidden creation, movable controls, the product tree and note
// list with their elements, the picture of the content's file, links) over small illustrations.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <fstream>
#include <memory>

#include "NemboUnit.h"
#include "Platform_QtText.h"
#include "Platform_TestSupport.h"
#include "XMLUnit.h"

namespace fs = std::filesystem;

namespace {

// P1 holds a note and a nested product, while P2 sits inside a group, which gives no tree row of
// its own. P2 and N2 carry links, P1 and N3 none. The picture's path uses a backslash and other
// letter case than sub/pic.png, the file SetUp writes.
const char* kIllustration =
    "<graphic file=\"Sub\\PIC.png\">"
    "<product id=\"P1\" code=\"A-1\" name=\"Body\"><note id=\"N1\" caption=\"Alloy\"/>"
    "<product id=\"P11\" code=\"A-11\" name=\"Bolt\"/></product>"
    "<group><product id=\"P2\" code=\"A-2\" name=\"Cover\" link=\"LINK:X|DM2\">"
    "<note id=\"N2\" caption=\"Screws\" link=\"XILL1-P1\"/><note id=\"N3\" caption=\"Seal\"/></product></group>"
    "</graphic>";

class Nembo : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder / "sub");
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(QString::fromStdString((folder / "sub" / "pic.png").string()));
    content = LoadXMLFromBytes(kIllustration);
    ASSERT_TRUE(content);
  }
  // Walks the tree with parents before children and writes each row as its text, product id and
  // parent id, so P11 gives "[A-11]  Bolt P11 under P1". A row without a product shows "?".
  std::vector<std::string> TreeTexts(TNemboForm& form) {
    std::vector<std::string> out;
    for (QTreeWidgetItemIterator it(form.ProductTree); *it; ++it) {
      const TXMLElement* product = TNemboForm::ProductOf(*it);
      out.push_back(platform::FromQString((*it)->text(0)) + " " + (product ? product->GetFAttr("id") : "?") +
                    ((*it)->parent() ? " under " + TNemboForm::ProductOf((*it)->parent())->GetFAttr("id") : ""));
    }
    return out;
  }
  std::vector<std::string> Notes(TNemboForm& form) {
    std::vector<std::string> out;
    for (int i = 0; i < form.NoteList->count(); ++i)
      out.push_back(TNemboForm::NoteOf(form.NoteList->item(i))->GetFAttr("id"));
    return out;
  }

  QWidget owner;
  platform::TTempFolder folder{"nembo"};
  std::unique_ptr<TXMLElement> content;
};

TEST_F(Nembo, ProductsNotesAndThePicture) {
  // The plain and the graphic form must meet the same expectations.
  for (bool graphic : {false, true}) {
    SCOPED_TRACE(graphic);
    std::unique_ptr<TNemboForm> form(graphic ? new TGNemboForm(&owner) : new TNemboForm(&owner));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->isWindow());
    form->OpenNemboForm(content.get(), folder.Path(), true, "");
    EXPECT_EQ(form->PictureImage().size(), QSize(200, 100)) << "found in any letter case";
    EXPECT_EQ(TreeTexts(*form), (std::vector<std::string>{"[A-1]  Body P1", "[A-11]  Bolt P11 under P1",
                                                          "[A-2]  Cover P2"}));
    EXPECT_TRUE(Notes(*form).empty()) << "nothing selected: no notes";
    // Changing the current row alone must refill the note list: no other call is made before the
    // notes are read.
    form->ProductTree->setCurrentItem(form->NodeOf(FindFirstXMLAttr("id", "P2", content.get())));
    EXPECT_EQ(Notes(*form), (std::vector<std::string>{"N2", "N3"}));
    // Passing a note as well moves the selection to P1, replaces P2's notes with N1 and makes that
    // row current.
    form->SelectProduct(FindFirstXMLAttr("id", "P1", content.get()), FindFirstXMLAttr("id", "N1", content.get()));
    EXPECT_EQ(Notes(*form), std::vector<std::string>{"N1"});
    EXPECT_EQ(form->NoteList->currentRow(), 0);
  }
}

TEST_F(Nembo, SelectingAtOpenAndEmptyPictures) {
  TNemboForm form(&owner);
  // The last argument may name a note: N3 belongs to P2, so the tree lands on P2 and the list on
  // N3. The false before it hides the items panel.
  form.OpenNemboForm(content.get(), folder.Path(), false, "N3");
  EXPECT_TRUE(form.ItemsPanel->isHidden());
  EXPECT_EQ(TNemboForm::ProductOf(form.ProductTree->currentItem())->GetFAttr("id"), "P2");
  EXPECT_EQ(TNemboForm::NoteOf(form.NoteList->currentItem())->GetFAttr("id"), "N3");

  // A missing file, a path leaving the folder, a file that is no image, and no file attribute at
  // all. The form still holds the picture and rows of the first opening, so the first case also
  // shows that reopening clears them.
  const char* pictures[] = {"<graphic file=\"absent.png\"/>", "<graphic file=\"..\\nembo-x\\pic.png\"/>",
                            "<graphic file=\"broken.png\"/>", "<graphic/>"};
  std::ofstream(folder / "broken.png") << "no picture";
  for (const char* xml : pictures) {
    SCOPED_TRACE(xml);
    auto e = LoadXMLFromBytes(xml);
    form.OpenNemboForm(e.get(), folder.Path(), true, "");
    EXPECT_TRUE(form.PictureImage().isNull());
    EXPECT_EQ(form.ProductTree->topLevelItemCount(), 0);
  }
  form.OpenNemboForm(nullptr, folder.Path(), true, "");
  EXPECT_TRUE(form.PictureImage().isNull());
}

TEST_F(Nembo, ControlsMoveToAHostPanelAndGoWithTheForm) {
  QWidget panel;
  auto* form = new TNemboForm(&owner);
  const std::vector<QWidget*> controls = form->Controls();
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_EQ(controls[0], form->PicturePanel);
  EXPECT_EQ(controls[1], form->ItemsPanel);
  EXPECT_EQ(controls[2], form->Marker);
  form->MoveControlsTo(&panel);
  // QPointer turns null when its widget is destroyed, so the controls can be checked after the
  // delete, when the raw pointers dangle.
  std::vector<QPointer<QWidget>> watched(controls.begin(), controls.end());
  for (QWidget* w : controls) EXPECT_EQ(w->parentWidget(), &panel);
  ASSERT_NE(panel.layout(), nullptr);
  EXPECT_EQ(panel.layout()->count(), 3);
  // The panel is the controls' parent by now, yet deleting the form must delete them too and so
  // empty the panel's layout.
  delete form;
  for (const auto& w : watched) EXPECT_TRUE(w.isNull()) << "freed with the form";
  EXPECT_EQ(panel.layout()->count(), 0);
}

TEST_F(Nembo, ActivatedItemsWithALinkRaiseOnOpenLink) {
  TNemboForm form(&owner);
  std::vector<std::string> links;
  form.OnOpenLink = [&](const std::string& link) { links.push_back(link); };
  // Opening at P2 fills the list with N2 and N3, so items 0 and 1 below are those notes.
  form.OpenNemboForm(content.get(), folder.Path(), true, "P2");
  // The signals are emitted directly, in place of a double click. P2 and N2 give one link each, N3
  // and P1 carry none, so four activations leave two entries.
  emit form.ProductTree->itemActivated(form.ProductTree->currentItem(), 0);
  emit form.NoteList->itemActivated(form.NoteList->item(0));
  emit form.NoteList->itemActivated(form.NoteList->item(1));  // no link
  emit form.ProductTree->itemActivated(form.ProductTree->topLevelItem(0), 0);
  EXPECT_EQ(links, (std::vector<std::string>{"LINK:X|DM2", "XILL1-P1"}));
}

TEST_F(Nembo, Screenshot) {
  QWidget host;
  host.resize(500, 400);
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  TGNemboForm form(&owner);
  form.MoveControlsTo(&host);
  form.OpenNemboForm(content.get(), folder.Path(), true, "N2");
  host.show();
  // Lets the layout and paint events queued by show run before the grab.
  QApplication::processEvents();
  fs::create_directories("screenshots");
  EXPECT_TRUE(host.grab().save("screenshots/nembo_graphic.png"));
}

}  // namespace

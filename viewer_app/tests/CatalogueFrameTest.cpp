// The catalogue frame in the main window on the sample's catalogue: the card and the illustrations, the tree's file
// and link rows, the selection from the navigator, printing; the card and table builders on small templates.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <sstream>

#include "../../document_model/tests/KelmBuilders.h"
#include "CataloguesViewerFrameUnit.h"
#include "IvrelUnit.h"
#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_InOut.h"
#include "NemboUnit.h"
#include "Pelk.h"
#include "Platform_StoredFiles.h"
#include "Platform_Streams.h"
#include "Platform_TestSupport.h"
#include "PrintFormUnit.h"
#include "ViewerTestSupport.h"
#include "Vosk_SDK_Browser.h"
#include "XMLUnit.h"

namespace {

using namespace viewer_test;
namespace id = samples::sample_ids;
// The `"IETM:" + S(...)` expressions below need this, as `operator+` does not join a literal with
// a `string_view`.
std::string S(std::string_view s) { return std::string(s); }

// The texts of a document's runs, each with its link as "text<link>", joined by "|".
std::string Runs(const TUDocument* doc) {
  // A null document gives the same empty string as one without text, so a caller that needs to
  // tell them apart checks the pointer first.
  std::string out;
  if (!doc) return out;
  // The cast is there because the loop needs a non-const document; nothing is changed.
  // End-of-paragraph marks and empty runs are skipped, so a paragraph break looks just like a run
  // break: a paragraph "x" followed by a run "y" with link "L" gives "x|y<L>".
  for (TUObject* o : const_cast<TUDocument*>(doc)->Children())
    if (auto* run = dynamic_cast<TUChars*>(o); run && !TUEdit::IsEop(run) && !run->Text.empty()) {
      if (!out.empty()) out += "|";
      out += run->Text + (run->Link.empty() ? "" : "<" + run->Link + ">");
    }
  return out;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The "-" sends the text to standard output and the error stream is dropped, so the result holds
// page text only. "-layout" keeps the columns of a table side by side.
std::string PdfText(const fs::path& file) {
  return platform::CommandOutput("pdftotext -q -layout '" + file.string() + "' - 2>/dev/null");
}

// Overwrites the card template of a publication with one paragraph per text. The file must exist
// already, because its stored name is looked up and not made. Call it on a copy from OwnSample and
// before the window opens; the shared sample serves the other tests.
void WriteCardTemplate(const fs::path& pub, const std::vector<std::string>& texts) {
  auto doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b(doc.get());
  for (const std::string& t : texts) b.Paragraph(doc.get(), {t});
  const auto file = platform::ExistingStoredName(pub, "Design\\template\\catalog\\RusTempl\\index.sgm");
  ASSERT_TRUE(file);
  TUInOut::SaveUDocumentToPath(*doc, *file, cuKelmFormat_SGM);
}

// Drives the catalogue frame inside the real main window with mouse and key events. OpenOn has to
// run first, or the test must set `frame` itself, because Viewer, Row, Card and the other helpers
// dereference it unchecked.
class CatalogueFrame : public BrowserFixture {
 protected:
  void SetUp() override {
    BrowserFixture::SetUp();
    UseBuiltInViewers();
  }
  // Starts the window on a publication and follows a link to a catalogue node.
  void OpenOn(const std::string& target, const fs::path& pub = samples::SharedSamplePublication()) {
    // Start creates the window that `form` stands for, so the frame can be fetched only after it.
    // A failed ASSERT in here leaves this helper but not the calling test.
    Start(pub);
    Follow(target);
    frame = dynamic_cast<TCataloguesViewerFrame*>(form->CatalogueFrame()->Widget());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->IsOpen());
    // The mouse positions and the splitter checks depend on a known size; the events are processed
    // so that the layout is done before a test measures or clicks.
    frame->window()->resize(1000, 760);
    QCoreApplication::processEvents();
  }
  // A private copy of the sample that a test may change.
  fs::path OwnSample() {
    // The fixture holds the folder, so the copy outlasts this call. A second call replaces the
    // holder, which is why the tests that loop reset `form` before they ask for the next copy.
    own = std::make_unique<platform::TTempFolder>("catalogue");
    const fs::path pub = own->Path() / "pub";
    // ASSERT macros need a function that returns void, so a failed copy is reported with EXPECT
    // and the path is returned all the same.
    EXPECT_TRUE(samples::MakeSamplePublication(pub).Ok);
    return pub;
  }
  TKavrCatalogueViewer* Viewer() const { return frame->CatalogueViewer(); }
  // Sample ids carry no "IETM:" prefix, while the viewer finds its rows by the full id. Null when
  // no row has that id.
  QTreeWidgetItem* Row(std::string_view sid) const { return Viewer()->RowOf("IETM:" + S(sid)); }
  void Click(QTreeWidgetItem* row) {
    ASSERT_NE(row, nullptr);
    QTreeWidget* tree = Viewer()->Tree;
    // `visualItemRect` is in viewport coordinates, so the row has to be scrolled into view before
    // its centre is a point that can be clicked. The click goes to the viewport because that is
    // the widget of an item view that receives mouse events.
    tree->scrollToItem(row);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(row).center());
  }
  // Return acts on the current row of the tree, so the click that makes the row current comes
  // first.
  void Activate(QTreeWidgetItem* row) {
    Click(row);
    QTest::keyClick(Viewer()->Tree, Qt::Key_Return);
  }
  // Empty both when the frame has no reading view and when the view has no document or no text.
  std::string Card() const {
    auto* view = dynamic_cast<TPelkReadingView*>(frame->Pelk());
    return view ? Runs(view->Pelk()->UDocument()) : "";
  }
  std::vector<std::string> ComboItems() const {
    std::vector<std::string> items;
    for (int i = 0; i < frame->IllustrComboBox->count(); ++i) items.push_back(Text(frame->IllustrComboBox->itemText(i)));
    return items;
  }
  // Steps with the arrow keys, as a user would, so each entry in between becomes current as well:
  // Choose(2) from the card passes through entry 1. The index must be one of the combo's entries,
  // since a key at either end changes nothing and the loop would not finish.
  void Choose(int index) {
    QComboBox* combo = frame->IllustrComboBox;
    while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index) QTest::keyClick(combo, Qt::Key_Up);
    QCoreApplication::processEvents();
  }
  // The picture is for looking at; no test compares it, and a failed save goes unnoticed.
  void Shot(const char* name) {
    QCoreApplication::processEvents();
    form->grab().save(QString::fromStdString((fs::current_path() / "screenshots" / name).string()));
  }

  TCataloguesViewerFrame* frame = nullptr;
  std::unique_ptr<platform::TTempFolder> own;
  platform::TRecordingShellService shell;
  // Declared after `shell` because it refers to it: members are built in this order and destroyed
  // in reverse, so the guard is gone before the service it points to.
  platform::TScopedShellService shellGuard{shell};
};

TEST_F(CatalogueFrame, TheIssueOpensOnTheCardWithTheTreeOfItsItems) {
  OpenOn(S(id::Catalogue));
  // Entry 0 is the card and the illustrations follow, which is the numbering that Choose and the
  // `currentIndex` checks of the other tests use.
  EXPECT_EQ(ComboItems(), (TStrings{W(u8"Карточка"), W(u8"Блок насосов"), W(u8"Насос подкачки. Чертёж")}));
  EXPECT_EQ(frame->IllustrComboBox->currentIndex(), 0);
  EXPECT_EQ(frame->IllustrationForm(), nullptr);
  EXPECT_EQ(Text(frame->IllustrLabel->text()), W(u8"Иллюстрации:"));
  // Item 2 is the assembly's part; item 1 shows its file and its link, the link by the name of its target.
  QTreeWidgetItem* first = Row(id::CatalogueItem1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Text(first->text(0)), S(id::CatalogueItem1Code));
  // The order of the children is relied on further down: row 0 is the file, row 1 the link, and
  // the sub-item comes after them.
  ASSERT_EQ(first->childCount(), 3);
  EXPECT_EQ(Text(first->child(0)->text(1)), "manual.pdf");
  EXPECT_EQ(Text(first->child(1)->text(1)), W(u8"Описание и работа"));
  EXPECT_EQ(first->child(2), Row(id::CatalogueItem2));
  // The card takes two thirds of the frame, the tree the rest.
  const QList<int> sizes = frame->IllustrSplitter()->sizes();
  // The slack of 6 allows for rounding to whole pixels. With 600 to share, 400 and 200 is exact
  // and 402 and 198 still passes (402 against 396), but 403 and 197 does not (403 against 394).
  EXPECT_NEAR(sizes[0], 2 * sizes[1], 6);
  // The link led to the catalogue itself and not to an item, so nothing is selected and the card
  // has no text.
  EXPECT_EQ(Card(), "");
}

TEST_F(CatalogueFrame, ASelectedItemShowsItsCardWithTheValuesOfItsAttributes) {
  OpenOn(S(id::Catalogue));
  Click(Row(id::CatalogueItem1));
  const std::string card = Card();
  EXPECT_TRUE(Has(card, W(u8"Насос подкачки"))) << card;
  EXPECT_TRUE(Has(card, W(u8"НП-21-001"))) << card;
  // The bars on both sides show that the code is a whole run of its own, neither the first nor the
  // last of the card.
  EXPECT_TRUE(Has(card, "|KT.001|")) << card;
  EXPECT_TRUE(Has(card, "|manual.pdf|")) << card;
  // The text of the link is the name of its target, while the link itself keeps the address that
  // is followed on a click.
  EXPECT_TRUE(Has(card, W(u8"Описание и работа") + "<LINK:21-00-001A|DM006>")) << card;
  // A placeholder that matches no attribute stays in the text with its percent signs, as the
  // "Unknown" case of CardBuilder shows, so a "%" here would mean one was left unfilled.
  EXPECT_FALSE(Has(card, "%")) << card;
  Shot("catalogue_card.png");
  // Item 2 has no file and no link: those places are empty.
  Click(Row(id::CatalogueItem2));
  EXPECT_TRUE(Has(Card(), "|KT.002|")) << Card();
  EXPECT_FALSE(Has(Card(), "manual.pdf"));
}

TEST_F(CatalogueFrame, TheDrawingFormShowsForTheModelIllustrationAndTheCardClosesIt) {
  OpenOn(S(id::Catalogue));
  Choose(2);
  TNemboForm* form2 = frame->IllustrationForm();
  ASSERT_NE(form2, nullptr);
  EXPECT_EQ(dynamic_cast<TGNemboForm*>(form2), nullptr);  // a drawing, not a graphic
  // Tells which illustration is shown, where the class check above tells only what kind of form it
  // is.
  EXPECT_EQ(frame->IllustrationXML()->GetFAttr("kavrid"), "IETM:" + S(id::CatalogueDrawing));
  QCoreApplication::processEvents();
  EXPECT_NEAR(form2->PicturePanel->height(), 2 * form2->ItemsPanel->height(), 8);
  EXPECT_FALSE(frame->Pelk()->Widget()->isVisible());
  // An item selected now also selects its product.
  Click(Row(id::CatalogueItem2));
  ASSERT_NE(form2->ProductTree->currentItem(), nullptr);
  EXPECT_EQ(TNemboForm::ProductOf(form2->ProductTree->currentItem())->GetFAttr("id"), "CP2");
  Shot("catalogue_illustration.png");
  // Back to the card: the frame gives up its illustration form, so `form2` is not used from here
  // on.
  Choose(0);
  EXPECT_EQ(frame->IllustrationForm(), nullptr);
  EXPECT_EQ(frame->IllustrationXML(), nullptr);
  EXPECT_TRUE(frame->Pelk()->Widget()->isVisible());
}

TEST_F(CatalogueFrame, ASmallCardTemplateOpensOnTheFirstIllustrationWithTheItemsProduct) {
  const fs::path pub = OwnSample();
  // Two short paragraphs make a card so small that the frame is expected to open on combo entry 1
  // instead of entry 0.
  WriteCardTemplate(pub, {"%name%", "%code%"});
  // Opened from the item: the item is selected, its product too, and the product's one note.
  OpenOn("IETM:" + S(id::CatalogueItem2), pub);
  EXPECT_EQ(frame->IllustrComboBox->currentIndex(), 1);
  TNemboForm* graphic = frame->IllustrationForm();
  ASSERT_NE(dynamic_cast<TGNemboForm*>(graphic), nullptr);
  EXPECT_EQ(Viewer()->SelectedDocument()->GetID(), "IETM:" + S(id::CatalogueItem2));
  ASSERT_NE(graphic->ProductTree->currentItem(), nullptr);
  EXPECT_EQ(TNemboForm::ProductOf(graphic->ProductTree->currentItem())->GetFAttr("id"), "CP2");
  // The one note of the product is selected without a click.
  EXPECT_EQ(graphic->NoteList->currentRow(), 0);
  // Item 1's product has no note: none is selected.
  Click(Row(id::CatalogueItem1));
  // `graphic` is still the pointer taken before the click: selecting another item has to update
  // the open form and not replace it.
  EXPECT_EQ(TNemboForm::ProductOf(graphic->ProductTree->currentItem())->GetFAttr("id"), "CP1");
  EXPECT_EQ(graphic->NoteList->count(), 0);
}

TEST_F(CatalogueFrame, AProductLinkSelectsItsItem) {
  OpenOn(S(id::Catalogue));
  Choose(1);
  TNemboForm* graphic = frame->IllustrationForm();
  ASSERT_NE(graphic, nullptr);
  // A row under a collapsed parent has no rectangle on the screen, so its centre could not be
  // clicked.
  graphic->ProductTree->expandAll();
  QTreeWidgetItem* product = nullptr;
  // Walks the rows at every level, as the product may lie below another one.
  for (QTreeWidgetItemIterator it(graphic->ProductTree); *it; ++it)
    if (TNemboForm::ProductOf(*it)->GetFAttr("id") == "CP2") product = *it;
  ASSERT_NE(product, nullptr);
  QTreeWidget* tree = graphic->ProductTree;
  const QPoint at = tree->visualItemRect(product).center();
  // The first click makes the row current and the double click then follows it. The selection has
  // to travel from the product form through the frame to the item tree, which is what the checks
  // below look at.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
  QCoreApplication::processEvents();
  ASSERT_NE(Viewer()->SelectedDocument(), nullptr);
  EXPECT_EQ(Viewer()->SelectedDocument()->GetID(), "IETM:" + S(id::CatalogueItem2));
  EXPECT_TRUE(Has(Card(), W(u8"ФТ-21-002")));
}

TEST_F(CatalogueFrame, TheCardsLinkOpensItsDataModule) {
  OpenOn(S(id::Catalogue));
  Click(Row(id::CatalogueItem1));
  TPelk* pelk = dynamic_cast<TPelkReadingView*>(frame->Pelk())->Pelk();
  std::string link;
  for (TUObject* o : pelk->UDocument()->Children())
    if (auto* run = dynamic_cast<TUChars*>(o); run && !run->Link.empty()) link = run->Link;
  // The loop keeps the last link it meets; the card of item 1 is expected to show this one.
  ASSERT_EQ(link, "LINK:21-00-001A|DM006");
  // It looks like a link; the text around it keeps its own look.
  for (TUObject* o : pelk->UDocument()->Children())
    if (auto* run = dynamic_cast<TUChars*>(o); run && !TUEdit::IsEop(run)) {
      SCOPED_TRACE(run->Text);
      // Comparing two booleans checks both directions: a link must be underlined and blue, and a
      // run without a link must be neither.
      EXPECT_EQ(run->Underline, !run->Link.empty());
      EXPECT_EQ(run->Color == CreateTUColor(0, 0, 255), !run->Link.empty());
    }
  // What the view raises for a click on the link.
  pelk->OnWishToOpenPara()(pelk->Kernel.get(), link);
  // The handler above only notes the link, and the window opens it on its timer. Calling the
  // timer's handler directly spares the test the wait.
  form->LinkTimerTimer();
  EXPECT_EQ(Current(), id::Description);
}

TEST_F(CatalogueFrame, TheLinkRowOpensItsDataModuleAndTheFileRowGoesToTheShell) {
  OpenOn(S(id::Catalogue));
  Activate(Row(id::CatalogueItem1)->child(0));
  ASSERT_EQ(shell.Opened.size(), 1u);
  EXPECT_EQ(shell.Opened[0].filename(), "manual.pdf");
  // The shell must get the full path inside the item's own folder, not just the file name checked
  // above.
  EXPECT_EQ(shell.Opened[0].parent_path(), std::dynamic_pointer_cast<IPDocument>(Node(id::CatalogueItem1))->GetDirectory());
  // A document is not meant for the player, so no audio call may open anything;
  // ASoundOfAnItemGoesToThePlayer checks the opposite case.
  EXPECT_TRUE(std::none_of(audio.Calls.begin(), audio.Calls.end(), [](const std::string& c) { return Has(c, "open"); }));
  Activate(Row(id::CatalogueItem1)->child(1));
  // Activating the row leaves the link pending; nothing opens until the timer's handler runs on
  // the next line.
  EXPECT_EQ(form->PendingLink(), "LINK:21-00-001A|DM006");
  form->LinkTimerTimer();
  EXPECT_EQ(Current(), id::Description);
  // The data module takes the place of the catalogue, which closes.
  EXPECT_FALSE(frame->IsOpen());
}

// The folder of a document of a publication.
fs::path FolderOf(const fs::path& pub, std::string_view sid) {
  // Loads the publication from disk into a database of its own, so it works before any window
  // exists. An unknown id or a node that is not a document makes the cast give null, and the
  // result is an empty path.
  auto db = TPDatabase::Create();
  db->Load(pub, nullptr, "");
  const auto doc = std::dynamic_pointer_cast<IPDocument>(db->GetNodeByID(sid));
  return doc ? doc->GetDirectory() : fs::path();
}

// Appends an attribute element to an item's "CatalogueItemMain.xml".
void AddAttribute(const fs::path& pub, std::string_view item, const std::string& attr) {
  // Edits the file on disk, so it has to be called before OpenOn loads that copy.
  const auto file = platform::ExistingStoredName(FolderOf(pub, item), "CatalogueItemMain.xml");
  ASSERT_TRUE(file);
  std::ifstream in(*file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string xml = bytes.str();
  // The last closing tag is that of the root, so the new attribute lands after the existing ones:
  // "<item>A</item>" with B added becomes "<item>AB</item>". Reading and writing in binary mode
  // leaves the other bytes as they were.
  const std::size_t end = xml.rfind("</item>");
  ASSERT_NE(end, std::string::npos);
  xml.insert(end, attr);
  std::ofstream(*file, std::ios::binary) << xml;
}

TEST_F(CatalogueFrame, ASoundOfAnItemGoesToThePlayer) {
  const fs::path pub = OwnSample();
  AddAttribute(pub, id::CatalogueItem2, "<attr attr_id=\"sound\" attr_type=\"5\"><v val=\"ALARM.WAV\"/></attr>");
  // The file has to be there but need not be playable, since the test looks only at the recorded
  // calls.
  std::ofstream(FolderOf(pub, id::CatalogueItem2) / "ALARM.WAV", std::ios::binary) << "RIFF";
  OpenOn(S(id::Catalogue), pub);
  // Item 2 has no file or link in the plain sample, so its first child row is the sound just
  // added.
  Activate(Row(id::CatalogueItem2)->child(0));
  EXPECT_TRUE(shell.Opened.empty());
  // Joined into one string so that a failure prints the whole sequence of calls.
  std::string calls;
  for (const std::string& c : audio.Calls) calls += c + ";";
  EXPECT_TRUE(Has(calls, "open ") && Has(calls, "ALARM.WAV")) << calls;
}

TEST_F(CatalogueFrame, AStructureOfUnknownAndRepeatedItemsAndAFileOutsideTheItemFolder) {
  const fs::path pub = OwnSample();
  // Traced through: NOPE has no row, so its part CAT01P2 moves up to the top level. CAT01P1 comes
  // next; inside it, the second CAT01P1 and the CAT01P2 below that are shown already and are
  // dropped. That leaves two top-level rows, with item 2 first.
  std::ofstream(*platform::ExistingStoredName(FolderOf(pub, id::CatalogueStructure), "structure.xml"), std::ios::binary)
      << "<structure><item idref=\"NOPE\"><item idref=\"CAT01P2\"/></item>"
         "<item idref=\"CAT01P1\"><item idref=\"CAT01P1\"><item idref=\"CAT01P2\"/></item></item></structure>";
  // The value climbs three folders above the item's own. The row for it is still made, and the
  // check is on what happens when it is activated.
  AddAttribute(pub, id::CatalogueItem2, "<attr attr_id=\"f\" attr_type=\"5\"><v val=\"..\\..\\..\\index.bin\"/></attr>");
  OpenOn(S(id::Catalogue), pub);
  // The unknown item's part stands in its place; an item shown already is not shown again.
  QTreeWidget* tree = Viewer()->Tree;
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0), Row(id::CatalogueItem2));
  EXPECT_EQ(tree->topLevelItem(1), Row(id::CatalogueItem1));
  EXPECT_EQ(Row(id::CatalogueItem1)->childCount(), 2);  // its file and its link
  // The name that leaves the item's folder opens nothing.
  ASSERT_EQ(Row(id::CatalogueItem2)->childCount(), 1);
  Activate(Row(id::CatalogueItem2)->child(0));
  EXPECT_TRUE(shell.Opened.empty());
  // Clicking a file row shows the card of the item it belongs to.
  EXPECT_TRUE(Has(Card(), "KT.002"));
}

TEST_F(CatalogueFrame, ASearchResultOpensTheCatalogueOnItsItemAndAnotherOnlyMovesTheSelection) {
  Start();
  form->resize(1000, 760);
  TKavrNavigatorFrame* nav = form->KavrNavigatorFrame;
  // Fills the result tree directly with two items, so no search has to run.
  nav->FillCatalogueSearchTree({S(id::CatalogueItem1), S(id::CatalogueItem2)});
  // The tab must be the visible one and its rows expanded before they have positions to click.
  nav->PageControl->setCurrentWidget(nav->SearchTabSheet);
  nav->SearchTreeView->expandAll();
  QCoreApplication::processEvents();
  // Finds the result by its id, clicks it and runs the timer's handler, because a result also
  // opens through a pending link. The failure after the loop is reached only when no row has the
  // id.
  const auto clickResult = [&](std::string_view sid) {
    for (QTreeWidgetItemIterator it(nav->SearchTreeView); *it; ++it)
      if (SID(nav->NodeOf(*it)) == sid) {
        nav->SearchTreeView->scrollToItem(*it);
        const QPoint at = nav->SearchTreeView->visualItemRect(*it).center();
        QTest::mousePress(nav->SearchTreeView->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(nav->SearchTreeView->viewport(), Qt::LeftButton, {}, at);
        form->LinkTimerTimer();
        QCoreApplication::processEvents();
        return;
      }
    ADD_FAILURE() << "no result " << sid;
  };
  clickResult(id::CatalogueItem2);
  // This test does not go through OpenOn, so it fetches the frame itself once the first result has
  // opened the catalogue.
  frame = dynamic_cast<TCataloguesViewerFrame*>(form->CatalogueFrame()->Widget());
  ASSERT_TRUE(frame && frame->IsOpen());
  ASSERT_NE(Viewer()->SelectedDocument(), nullptr);
  EXPECT_EQ(Viewer()->SelectedDocument()->GetID(), "IETM:" + S(id::CatalogueItem2));
  EXPECT_TRUE(Has(Card(), "KT.002"));
  // A rebuilt tree would be expected to have new row objects, so the same pointer afterwards shows
  // that the tree was kept.
  QTreeWidgetItem* rowBefore = Row(id::CatalogueItem1);
  clickResult(id::CatalogueItem1);
  EXPECT_EQ(Row(id::CatalogueItem1), rowBefore);  // the tree was not built anew
  ASSERT_NE(Viewer()->SelectedDocument(), nullptr);
  EXPECT_EQ(Viewer()->SelectedDocument()->GetID(), "IETM:" + S(id::CatalogueItem1));
  EXPECT_TRUE(Has(Card(), "KT.001"));
}

TEST_F(CatalogueFrame, PrintingGivesTheTableAndAJobPerCard) {
  OpenOn(S(id::Catalogue));
  const fs::path dir = fs::current_path() / "print_jobs";
  fs::create_directories(dir);
  const fs::path base = dir / "catalogue.pdf";
  // This folder outlives the run. Old files would let the text checks pass without a print and
  // would break the check that there is no fourth file.
  for (const char* f : {"catalogue.pdf", "catalogue-2.pdf", "catalogue-3.pdf", "catalogue-4.pdf"}) fs::remove(dir / f);
  // Both answers must be in place before the click, because printing asks for the file and shows
  // the print form while the click is being handled.
  dialogs.FileAnswers.push_back(base);
  dialogs.ModalHandlers["TPrintForm"] = PrintToPdfChoice;
  QTest::mouseClick(form->PrintButton, Qt::LeftButton);
  const std::string table = PdfText(base);
  EXPECT_TRUE(Has(table, "KT.001")) << table;
  EXPECT_TRUE(Has(table, "KT.002")) << table;
  EXPECT_TRUE(Has(table, "Наименование")) << table;
  // The first job gets the chosen name and later ones a number from 2 on: the table is
  // "catalogue.pdf", item 1 is "-2" and item 2 is "-3". With two items there must be no "-4".
  const std::string card1 = PdfText(dir / "catalogue-2.pdf"), card2 = PdfText(dir / "catalogue-3.pdf");
  EXPECT_TRUE(Has(card1, "НП-21-001")) << card1;
  EXPECT_TRUE(Has(card2, "ФТ-21-002")) << card2;
  EXPECT_FALSE(fs::exists(dir / "catalogue-4.pdf"));
  // Renders the first page of the table at 50 dpi for looking at; the result is not checked.
  platform::CommandOutput("pdftoppm -r 50 -png -f 1 -l 1 '" + base.string() + "' '" +
                          (fs::current_path() / "screenshots" / "catalogue_print_table").string() + "'");
}

TEST_F(CatalogueFrame, PrintingDescendsOnlyBelowPrintedCards) {
  // Each paragraph "x%link%y" of the template gives an item with a link five objects and one without three: item 1
  // has a card of 10 objects, item 2 one of 6, which is neither printed nor walked into.
  struct TCase {
    const char* Structure;
    std::vector<std::string> Jobs;  // the texts the jobs after the table show
  };
  // In the first structure item 1 is printed and item 2 below it is too small, which makes one job
  // after the table. In the second the small item 2 is on top, so item 1 is never reached although
  // its card is big enough.
  const TCase cases[] = {
      {"<structure><item idref=\"CAT01P1\"><item idref=\"CAT01P2\"/></item></structure>", {"x"}},
      {"<structure><item idref=\"CAT01P2\"><item idref=\"CAT01P1\"/></item></structure>", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Structure);
    const fs::path pub = OwnSample();
    WriteCardTemplate(pub, {"x%link%y", "x%link%y"});
    {
      auto db = TPDatabase::Create();
      db->Load(pub, nullptr, "");
      const fs::path dir = std::dynamic_pointer_cast<IPDocument>(db->GetNodeByID(id::CatalogueStructure))->GetDirectory();
      std::ofstream(*platform::ExistingStoredName(dir, "structure.xml"), std::ios::binary) << c.Structure;
    }
    OpenOn(S(id::Catalogue), pub);
    // Each case prints into its own new folder, so no file of an earlier case can be mistaken for
    // a job.
    const fs::path base = own->Path() / "jobs.pdf";
    dialogs.FileAnswers.push_back(base);
    dialogs.ModalHandlers["TPrintForm"] = PrintToPdfChoice;
    QTest::mouseClick(form->PrintButton, Qt::LeftButton);
    EXPECT_TRUE(Has(PdfText(base), "KT.002"));
    // Job j of the list is file j + 2, as the table takes the plain name and the numbers start at
    // 2.
    for (std::size_t j = 0; j < c.Jobs.size(); ++j)
      EXPECT_TRUE(Has(PdfText(own->Path() / ("jobs-" + std::to_string(j + 2) + ".pdf")), c.Jobs[j]));
    // The first number past the expected jobs: "jobs-3.pdf" for one card and "jobs-2.pdf" for
    // none.
    EXPECT_FALSE(fs::exists(own->Path() / ("jobs-" + std::to_string(c.Jobs.size() + 2) + ".pdf")));
    // Closes the window while its publication is still held; the next OwnSample replaces that
    // folder.
    form.reset();
  }
}

TEST_F(CatalogueFrame, AFailingPrintJobIsReported) {
  OpenOn(S(id::Catalogue));
  // The folders on this path do not exist, so the job has nowhere to write.
  dialogs.FileAnswers.push_back(fs::current_path() / "no_such_folder" / "x" / "catalogue.pdf");
  dialogs.ModalHandlers["TPrintForm"] = PrintToPdfChoice;
  QTest::mouseClick(form->PrintButton, Qt::LeftButton);
  ASSERT_EQ(exceptions.Entries.size(), 1u);
  // The name is compared as text, so renaming the routine in the report means changing it here
  // too.
  EXPECT_EQ(exceptions.Entries[0].RoutineName, "TCataloguesViewerFrame.Print");
  exceptions.Entries.clear();
  EXPECT_TRUE(frame->IsOpen());
}

TEST_F(CatalogueFrame, WithoutTheCodificationOrTheTemplateFolderTheFrameStaysClosed) {
  // The first entry is a file and the second a folder; `remove_all` takes either. Each gets a
  // fresh copy, so just one thing is missing at a time.
  for (const char* removed : {"Design\\codific\\codific.xml", "Design\\template\\catalog"}) {
    const fs::path pub = OwnSample();
    fs::remove_all(*platform::ExistingStoredName(pub, removed));
    Start(pub);
    Follow(S(id::Catalogue));
    // OpenOn cannot be used here because it asserts that the frame is open. The frame object has
    // to exist even so, but closed.
    frame = dynamic_cast<TCataloguesViewerFrame*>(form->CatalogueFrame()->Widget());
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->IsOpen()) << removed;
    form.reset();
  }
}

// ---- the builders

struct TCardCase {
  // Becomes part of the test's name, so it must be unique among the cases and made of letters and
  // digits.
  const char* Name;
  std::vector<std::string> Template;  // paragraph texts
  // False puts the name of a link's target into the text as plain characters, without a link on
  // the run.
  bool Links;
  std::string Expected;  // the card's runs
};

class CardBuilder : public ::testing::TestWithParam<TCardCase> {};

TEST_P(CardBuilder, PlacesTheValuesOfTheAttributes) {
  const TCardCase& c = GetParam();
  platform::TTempFolder dir("cards");
  const fs::path templ = dir.Path() / "templ";
  fs::create_directories(templ / "RusTempl");
  {
    auto doc = kelm_test::NewDocument();
    kelm_test::KelmBuilder b(doc.get());
    for (const std::string& t : c.Template) b.Paragraph(doc.get(), {t});
    TUInOut::SaveUDocumentToPath(*doc, templ / "RusTempl" / "index.sgm", cuKelmFormat_SGM);
  }
  // One attribute of each sort the templates use: "n" with two values, "l" with a link and "f"
  // with a file name. There is deliberately no "x", which the "Unknown" case relies on.
  const auto attributes = LoadXMLFromBytes(
      "<item item_id=\"P\"><attr attr_id=\"n\" attr_type=\"2\"><v val=\"a\"/><v val=\"b\"/></attr>"
      "<attr attr_id=\"l\" attr_type=\"7\"><v val=\"IETM:X\"/></attr>"
      "<attr attr_id=\"f\" attr_type=\"5\"><v val=\"m.pdf\"/></attr></item>");
  // The function passed in supplies the text shown for a link, so IETM:X appears as "name of
  // IETM:X" without any database.
  const auto card = GetCatalogueItemDocument(attributes.get(), dir.Path(), templ, nullptr,
                                             [](const std::string& link) { return "name of " + link; }, c.Links);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(Runs(card.get()), c.Expected);
  EXPECT_EQ(card->Folder, platform::FromFsPath(dir.Path()));
}

// Several values are joined by a space. An unknown placeholder and a lone percent sign stay as
// written. A link splits the text into runs, so "see %l% now" gives three runs with links on and
// one with links off. Two links side by side stay two runs even though their text and target are
// equal.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardBuilder,
    ::testing::Values(TCardCase{"Joined", {"%n%"}, true, "a b"},
                      TCardCase{"AroundText", {"[%n%] and %f%."}, true, "[a b] and m.pdf."},
                      TCardCase{"Unknown", {"%x% 100%"}, true, "%x% 100%"},
                      TCardCase{"Link", {"see %l% now"}, true, "see |name of IETM:X<IETM:X>| now"},
                      TCardCase{"LinkAsText", {"see %l% now"}, false, "see name of IETM:X now"},
                      TCardCase{"TwoLinks", {"%l%%l%"}, true, "name of IETM:X<IETM:X>|name of IETM:X<IETM:X>"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CatalogueBuilders, WithoutATemplateThereIsNoCard) {
  platform::TTempFolder dir("cards");
  const auto attributes = LoadXMLFromBytes("<item item_id=\"P\"/>");
  // The folder is empty, so there is no "RusTempl/index.sgm" to load, and the result is null
  // instead of an empty card.
  EXPECT_EQ(GetCatalogueItemDocument(attributes.get(), dir.Path(), dir.Path(), nullptr, nullptr, true), nullptr);
  EXPECT_EQ(GetCatalogueItemDocument(nullptr, dir.Path(), dir.Path(), nullptr, nullptr, true), nullptr);
}

TEST(CatalogueBuilders, TheTableHasAHeaderAndARowPerItemInStructureOrder) {
  auto db = TPDatabase::Create();
  db->Load(samples::SharedSamplePublication(), nullptr, "");
  const auto issue = std::dynamic_pointer_cast<IPSection>(db->GetNodeByID(id::CatalogueIssue));
  const auto templ = platform::ExistingStoredName(db->GetDesignDir(), "template\\catalog");
  ASSERT_TRUE(issue && templ);
  const auto codific = LoadXMLFromFile(*platform::ExistingStoredName(db->GetDesignDir(), "codific\\codific.xml"));
  const auto doc = GetCatalogueTable(*db, issue, *templ, codific.get(), nullptr, true, true, true, true);
  ASSERT_NE(doc, nullptr);
  // The table is the first fragment of the document's first paragraph; a change in how the builder
  // nests it breaks this line first.
  auto* table = dynamic_cast<TUTable*>(static_cast<TUParagraph*>(doc->Parts[0])->Fragments[0]);
  ASSERT_NE(table, nullptr);
  // One header row and one row for each of the two items.
  ASSERT_EQ(table->Rows.Count(), 3);
  // Reads the first paragraph of a cell. Row 0 is the header, and columns 0 and 2 are the name and
  // the code.
  const auto cell = [&](int r, int c) { return kelm_test::ParagraphText(static_cast<TUParagraph*>(table->GetCell(r, c)->Parts[0])); };
  EXPECT_EQ(cell(0, 0), W(u8"Наименование"));
  EXPECT_EQ(cell(0, 2), W(u8"Код"));
  EXPECT_EQ(cell(1, 2), "KT.001");
  EXPECT_EQ(cell(2, 1), W(u8"ФТ-21-002"));
  // Item 2 lies below item 1: indented; the name links to its item.
  EXPECT_GT(static_cast<TUParagraph*>(table->GetCell(2, 0)->Parts[0])->Margin[cuSide_Left],
            static_cast<TUParagraph*>(table->GetCell(1, 0)->Parts[0])->Margin[cuSide_Left]);
  EXPECT_EQ(Runs(doc.get()).find("<IETM:" + S(id::CatalogueItem1) + ">") != std::string::npos, true);
  // A template folder that does not exist gives null, the same answer as the card builder's.
  EXPECT_EQ(GetCatalogueTable(*db, issue, *templ / "none", codific.get(), nullptr, true, true, true, true), nullptr);
}

TEST(CatalogueBuilders, EmptyExtraDataHasItsFiveChildrenInOrder) {
  const auto x = EmptyXData();
  EXPECT_EQ(x->ElementName, "document");
  EXPECT_EQ(x->GetFAttr("maxid"), "0");
  std::vector<std::string> names;
  for (int i = 0; i < x->GetFCount(); ++i) names.push_back(x->GetFItems(i)->ElementName);
  // Comparing whole lists checks the number and the order of the children as well as their names.
  EXPECT_EQ(names, (std::vector<std::string>{"structure", "multimedia", "tables", "illustrations", "changes"}));
}

}  // namespace

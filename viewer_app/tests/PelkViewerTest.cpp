// The data-module viewer and its frame over small issue folders: opening, links and illustrations, tooltips,
// attachments, save-as, changes and revision lists.
#include <QLayout>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QLabel>
#include <QGuiApplication>
#include <QScreen>

#include "Platform_QtText.h"

#include "NemboUnit.h"
#include "MessageTextSupport.h"
#include "PelkViewerTestSupport.h"
#include "ViewerMessagesUnit.h"

using namespace pelk_test;

namespace {

class ViewerTest : public ::testing::Test {
 protected:
  void Make() {
    viewer = std::make_unique<TPowerPelkViewer>(nullptr, RecordingViews());
    viewer->resize(800, 600);
    viewer->OnGetLinkName = [this](QObject*, const std::string& target) {
      names.push_back(target);
      return target == "LINK:KNOWN" ? std::string("Known module") : std::string();
    };
    viewer->OnOpenLink = [this](const std::string& target) { opened.push_back(target); };
    viewer->OnPlayAudio = [this](const fs::path& file) { played.push_back(file); };
    viewer->OnAudioClosed = [this] { ++audioClosed; };
    viewer->CursorPos = [this] { return cursor; };
  }
  void Open(TIssue& issue) {
    if (!viewer) Make();
    viewer->show();
    viewer->Open(issue.Path(), nullptr, {});
  }
  TInternalPelkViewerFrame& Frame() { return *viewer->Frame(); }
  TRecordingView& View() { return *dynamic_cast<TRecordingView*>(viewer->Frame()->Pelk()); }
  TNemboForm* Form() { return Frame().IllustrationForm(); }
  std::string SelectedProduct() {
    if (!Form()) return "<no form>";
    const TXMLElement* p = TNemboForm::ProductOf(Form()->ProductTree->currentItem());
    return p ? p->GetFAttr("id") : "";
  }
  std::string SelectedNote() {
    const TXMLElement* n = Form() ? TNemboForm::NoteOf(Form()->NoteList->currentItem()) : nullptr;
    return n ? n->GetFAttr("id") : "";
  }
  std::string Tooltip() {
    auto* form = viewer->LinkOverForm();
    return form && form->isVisible() ? platform::FromQString(form->NameLabel->text()) : "";
  }

  TServices services;
  std::unique_ptr<TPowerPelkViewer> viewer;
  std::vector<std::string> names, opened;
  std::vector<fs::path> played;
  int audioClosed = 0;
  QPoint cursor{100, 300};
};

// ---- opening

TEST_F(ViewerTest, OpenByTheIssuesFiles) {
  struct Case {
    const char* name;
    std::string xdata;
    bool index;
    bool opens;
    int columns;  // of the shown document's first table: 2 after the screen preparation, 1 as loaded
    int changes;
  };
  const Case cases[] = {
      {"prepared with 1", XData("1"), true, true, 2, 2},
      {"prepared with any other value", XData("yes"), true, true, 2, 2},
      {"as loaded with 0", XData("0"), true, true, 1, 2},
      {"as loaded without xdata", "", true, true, 1, 0},
      {"as loaded with a malformed xdata", "<document", true, true, 1, 0},
      {"not opened without index.sgm", XData("1"), false, false, -1, 0},
      {"short xdata: no changes", XData("1", 3), true, true, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIssue issue(c.xdata, c.index);
    viewer.reset();
    Open(issue);
    EXPECT_EQ(viewer->IsOpen(), c.opens);
    EXPECT_EQ(View().Opens, c.opens ? 1 : 0);
    EXPECT_EQ(View().ContentColumns, c.columns);
    EXPECT_EQ(Frame().ChangesListView->topLevelItemCount(), c.changes);
    if (c.opens) {
      ASSERT_FALSE(View().Calls.empty());
      EXPECT_EQ(View().Calls.back().rfind("scroll ", 0), 0u) << "scrolls to the first paragraph";
    }
  }
  // The malformed extra data was said (the document shown unprepared), nothing else.
  ASSERT_EQ(services.exceptions.Entries.size(), 1u);
  EXPECT_EQ(services.exceptions.Entries[0].Id, "OEViewer_ExtraDataDamaged");
  services.exceptions.Entries.clear();
}

TEST_F(ViewerTest, DamagedFilesAreSaidInWords) {
  // A cut or scrambled "index.sgm": the error names the file and says what is wrong; nothing is shown.
  const auto readDocument = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const struct {
    const char* Name;
    std::function<std::string(const std::string&)> Damage;
    std::u8string_view Words;
  } cases[] = {
      {"cut", [](const std::string& d) { return d.substr(0, d.size() / 2); }, u8"обрывается раньше конца документа"},
      {"scrambled",
       [](const std::string& d) {
         std::string s = d;
         for (std::size_t i = s.size() / 3; i < s.size(); i += 7) s[i] = static_cast<char>(s[i] ^ 0x5A);
         return s;
       },
       u8"файл"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIssue issue(XData("1"));
    WriteText(issue.Path() / "index.sgm", c.Damage(readDocument(issue.Path() / "index.sgm")));
    viewer.reset();
    try {
      Open(issue);
      ADD_FAILURE() << "a damaged document opened";
    } catch (const EObservedException& e) {
      EXPECT_EQ(e.Id, "OEViewer_DocumentDamaged");
      ASSERT_EQ(e.Args.size(), 2u);
      EXPECT_EQ(e.Args[0], platform::FromFsPath(issue.Path() / "index.sgm"));
      EXPECT_NE(e.Args[1].find(W(c.Words)), std::string::npos)
          << (services.exceptions.LogLines.empty() ? "" : services.exceptions.LogLines.back());
      const std::string text = ViewerMessageText(e.Id, e.Args);
      EXPECT_FALSE(viewer_test::ShowsAMessageIdentifier(text)) << text;
      EXPECT_NE(text.find(e.Args[0]), std::string::npos) << text;
    }
    EXPECT_FALSE(viewer->IsOpen());
  }
  // A cut "xdata.xml": shown unprepared and said once, however often the module is opened.
  TIssue issue(XData("1").substr(0, 200));
  viewer.reset();
  for (int i = 0; i < 3; ++i) {
    if (viewer) viewer->Close();
    Open(issue);
    EXPECT_TRUE(viewer->IsOpen());
    EXPECT_EQ(View().ContentColumns, 1);
  }
  ASSERT_EQ(services.exceptions.Entries.size(), 1u);
  EXPECT_EQ(services.exceptions.Entries[0].Args, (std::vector<std::string>{platform::FromFsPath(issue.Path() / "xdata.xml")}));
  services.exceptions.Entries.clear();
}

TEST_F(ViewerTest, OpenScrollsToTheFirstParagraphAndWritesTheIconsPrivately) {
  TIssue issue(XData("0"));
  Open(issue);
  ASSERT_TRUE(viewer->IsOpen());
  EXPECT_EQ(View().Calls, std::vector<std::string>{"scroll " + issue.FirstParagraphID});
  for (const char* name : {"_wbmp.bmp", "_nbmp.bmp", "_sbmp.bmp", "_obmp.bmp"}) {
    const fs::path icon = TempIconFile(name);
    EXPECT_EQ(icon.parent_path(), platform::PrivateTempDir());
    EXPECT_FALSE(QImage(QString::fromStdString(icon.string())).isNull()) << name;
  }
  EXPECT_EQ(QImage(QString::fromStdString(TempIconFile("_sbmp.bmp").string())).size(), QSize(80, 100));
  EXPECT_EQ(QImage(QString::fromStdString(TempIconFile("_obmp.bmp").string())).size(), QSize(50, 35));
}

TEST_F(ViewerTest, CloseClosesTheViewAndTheIllustrationOnce) {
  TIssue issue(XData("0"));
  Open(issue);
  Frame().PelkWishToOpenPara("XILL1-P1");
  ASSERT_NE(Form(), nullptr);
  viewer->Close();
  EXPECT_FALSE(viewer->IsOpen());
  EXPECT_FALSE(View().Shown);
  EXPECT_EQ(Form(), nullptr);
  EXPECT_TRUE(Frame().IllustrPanel->isHidden());
  EXPECT_EQ(Frame().ChangesListView->topLevelItemCount(), 0);
  EXPECT_EQ(audioClosed, 1);
  viewer->Close();
  EXPECT_EQ(audioClosed, 1) << "a closed viewer closes nothing";
}

// ---- links

TEST_F(ViewerTest, LinksByTheirTargets) {
  TIssue issue(XData("0"));
  Open(issue);
  struct Case {
    const char* target;
    const char* form;  // "graphic", "drawing", "none" or "kept"
    const char* product;
    const char* note;
    const char* link;    // forwarded to OnOpenLink
    const char* scroll;  // scrolled to
  };
  const Case cases[] = {
      {"XILL1-P1", "graphic", "P1", "N1", "", ""},  // a product with one note selects the note too
      {"XILL1-P2", "kept", "P2", "", "", ""},       // same illustration: the form stays, the selection moves
      {"XILL1-N3", "kept", "P2", "N3", "", ""},
      {"XILL1", "kept", "P2", "N3", "", ""},        // no item: the selection stays
      {"XILL2", "drawing", "", "", "", ""},         // another illustration: a new form, nothing selected
      {"XNOPE", "kept", "", "", "", ""},            // unknown: nothing happens
      {"XILL0", "kept", "", "", "", ""},            // an illustration without content: nothing happens
      {"XILL9", "none", "<no form>", "", "", ""},   // any other type: the empty panel
      {"LINK:CODE|DM9", "none", "<no form>", "", "LINK:CODE|DM9", ""},
      {"IETM:DM003", "none", "<no form>", "", "IETM:DM003", ""},
      {"17", "none", "<no form>", "", "", "17"},
      {"", "none", "<no form>", "", "", ""},
  };
  // Forms are told apart by the illustration they show (a new form may take a freed one's address).
  QPointer<TNemboForm> last;
  const TXMLElement* lastContent = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    opened.clear();
    View().Calls.clear();
    Frame().PelkWishToOpenPara(c.target);
    const std::string kind = c.form;
    if (kind == "graphic" || kind == "drawing") {
      ASSERT_NE(Form(), nullptr);
      EXPECT_EQ(dynamic_cast<TGNemboForm*>(Form()) != nullptr, kind == "graphic");
      EXPECT_NE(Form()->Content(), lastContent);
      EXPECT_NE(Form(), last.data());
    } else if (kind == "kept") {
      ASSERT_NE(Form(), nullptr);
      EXPECT_EQ(Form()->Content(), lastContent);
      EXPECT_EQ(Form(), last.data());
    } else {
      EXPECT_EQ(Form(), nullptr);
    }
    last = Form();
    lastContent = Form() ? Form()->Content() : nullptr;
    EXPECT_EQ(SelectedProduct(), c.product);
    EXPECT_EQ(SelectedNote(), c.note);
    EXPECT_EQ(opened, std::string(c.link).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.link});
    EXPECT_EQ(View().Calls,
              std::string(c.scroll).empty() ? std::vector<std::string>{} : std::vector<std::string>{"scroll " + std::string(c.scroll)});
  }
}

TEST_F(ViewerTest, IllustrationPanelAndItsSplitter) {
  TIssue issue(XData("0"));
  Open(issue);
  EXPECT_TRUE(Frame().IllustrPanel->isHidden());
  Frame().PelkWishToOpenPara("XILL1");
  ASSERT_NE(Form(), nullptr);
  EXPECT_FALSE(Frame().IllustrPanel->isHidden());
  QApplication::processEvents();
  const int main = Frame().MainPelkPanel->height();
  EXPECT_NEAR(Frame().IllustrPanel->height(), main / 2, 6);
  // The form's controls live in the panel; its two panels share it.
  EXPECT_EQ(Form()->PicturePanel->parentWidget(), Frame().IllustrPanel);
  EXPECT_EQ(Form()->Marker->parentWidget(), Frame().IllustrPanel);
  EXPECT_NEAR(Form()->PicturePanel->height(), Form()->ItemsPanel->height(), 4);
  EXPECT_FALSE(Form()->isVisible());
  // The picture of the content's "file" from the issue folder.
  EXPECT_EQ(Form()->PictureImage().size(), QSize(120, 90));

  // Dragging the splitter up to the top closes the illustration.
  Frame().IllustrSplitter()->setSizes({0, main});
  Frame().IllustrSplitterMoved();
  EXPECT_EQ(Form(), nullptr);
  EXPECT_TRUE(Frame().IllustrPanel->isHidden());

  // A click on the splitter closes it as well; a drawing whose file is missing shows an empty picture.
  Frame().PelkWishToOpenPara("XILL2");
  ASSERT_NE(Form(), nullptr);
  EXPECT_TRUE(Form()->PictureImage().isNull());
  Frame().IllustrSplitter()->OnClick();
  EXPECT_EQ(Form(), nullptr);
}

TEST_F(ViewerTest, ALinkClickedInTheIllustrationIsFollowed) {
  TIssue issue(XData("0"));
  Open(issue);
  Frame().PelkWishToOpenPara("XILL2");
  ASSERT_NE(Form(), nullptr);
  QTreeWidgetItem* node = Form()->ProductTree->topLevelItem(0);
  ASSERT_NE(node, nullptr);
  emit Form()->ProductTree->itemActivated(node, 0);
  EXPECT_EQ(opened, std::vector<std::string>{"LINK:PUMP"});
}

TEST_F(ViewerTest, AProductLinkingToAnotherIllustrationByDoubleClickAndByEnter) {
  std::string xdata = XData("0");
  const std::string body = "<product id=\"P1\" code=\"A-1\" name=\"Body\">";
  xdata.replace(xdata.find(body), body.size(), "<product id=\"P1\" code=\"A-1\" name=\"Body\" link=\"XILL2\">");
  const std::string pump = "link=\"LINK:PUMP\"";
  xdata.replace(xdata.find(pump), pump.size(), "link=\"XILL1\"");
  TIssue issue(xdata);
  Open(issue);
  const TXMLElement* illustrations = XDataChild(Frame().ExtraData(), 3);
  ASSERT_NE(illustrations, nullptr);
  const TXMLElement* figure1 = illustrations->GetFItems(0)->GetFItems(0);
  const TXMLElement* drawing2 = illustrations->GetFItems(1)->GetFItems(0);
  Frame().PelkWishToOpenPara("XILL1");
  QCoreApplication::processEvents();
  for (int round = 0; round < 2; ++round) {
    // A double click on the product: the form of the other illustration replaces the clicked one.
    ASSERT_NE(Form(), nullptr);
    QTreeWidget* tree = Form()->ProductTree;
    QTreeWidgetItem* node = tree->topLevelItem(0);
    ASSERT_NE(node, nullptr);
    QPointer<TNemboForm> clicked = Form();
    const TXMLElement* before = Form()->Content();
    QCoreApplication::processEvents();
    ASSERT_TRUE(tree->isVisible());
    ASSERT_TRUE(tree->viewport()->rect().contains(tree->visualItemRect(node).center()))
        << tree->viewport()->width() << "x" << tree->viewport()->height();
    // A double click as the mouse gives it: press, release, the second press as a double click, release.
    const QPoint at = tree->visualItemRect(node).center();
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    if (!clicked.isNull()) QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    ASSERT_NE(Form(), nullptr);
    EXPECT_EQ(Form()->Content(), before == figure1 ? drawing2 : figure1);
    EXPECT_EQ(Frame().ShownIllustration(), Form()->Content());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clicked.isNull()) << "the clicked form is freed once its handler returned";
    // Enter on the product of the form now shown leads back.
    tree = Form()->ProductTree;
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(0));
    const TXMLElement* shown = Form()->Content();
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_NE(Form(), nullptr);
    EXPECT_NE(Form()->Content(), shown);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(Frame().IllustrPanel->layout()->count(), 3) << "only the shown form's controls stay in the panel";
}

TEST_F(ViewerTest, XLinkNames) {
  TIssue issue(XData("0"));
  Open(issue);
  const std::pair<const char*, const char*> cases[] = {
      {"XILL1-P1", "[A-1]  Body"},  {"XILL1-N3", "Seal:  [A-2]  Cover"}, {"XILL1", "Figure 1"},
      {"XILL2", "Drawing 2"},       {"XILL1-", ""},                       {"XILL1-ZZ", ""},
      {"XNOPE", ""},                {"XILL0", ""},                        {"ILL1", ""},
      {"X", ""},
  };
  for (const auto& [target, name] : cases) EXPECT_EQ(Frame().XLinkName(target), name) << target;
  EXPECT_EQ(FindXLinkElement(nullptr, "XILL1"), nullptr);
  auto short_ = LoadXMLFromBytes(XData("1", 3));
  ASSERT_TRUE(short_);
  EXPECT_EQ(FindXLinkElement(short_.get(), "XILL1"), nullptr) << "a short xdata has no illustrations";
}

TEST_F(ViewerTest, TooltipTextsAndPlacement) {
  TIssue issue(XData("0"));
  Open(issue);
  struct Case {
    int code;
    const char* value;
    const char* text;
  };
  const Case cases[] = {
      {0, "XILL1-P1", "[A-1]  Body"}, {0, "XILL1", "Figure 1"}, {0, "XILL1-N1", "Alloy:  [A-1]  Body"},
      {0, "LINK:KNOWN", "Known module"}, {0, "LINK:UNKNOWN", ""}, {1, "REV1", ""}, {0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    viewer->HideTooltip();
    View().OnTargetMouseOver(c.code, c.value);
    EXPECT_EQ(Tooltip(), c.text);
  }
  // At the cursor, its height and 12 pixels above it; near the right edge left of the cursor.
  View().OnTargetMouseOver(0, "XILL1");
  auto* tip = viewer->LinkOverForm();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->width(), tip->TextWidth(tip->NameLabel->text()));
  EXPECT_EQ(tip->pos(), QPoint(100, 300 - tip->height() - 12));
  const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
  cursor = QPoint(screenWidth - 5, 300);
  View().OnTargetMouseOver(0, "XILL1");
  EXPECT_EQ(tip->pos(), QPoint(screenWidth - 5 - tip->width(), 300 - tip->height() - 12));
  // Leaving the link or following one hides it.
  View().OnTargetMouseOut(0, "XILL1");
  EXPECT_EQ(Tooltip(), "");
  View().OnTargetMouseOver(0, "XILL1");
  View().OnWishToOpenPara("XILL1");
  EXPECT_EQ(Tooltip(), "");
  // Without a link-name event there is no tooltip at all.
  viewer->OnGetLinkName = nullptr;
  View().OnTargetMouseOver(0, "XILL1");
  EXPECT_EQ(Tooltip(), "");
}

TEST(LinkTooltip, Position) {
  struct Case {
    QPoint cursor;
    int width, screen;
    QPoint at;
  };
  const Case cases[] = {
      {{100, 200}, 50, 1000, {100, 200 - 22 - 12}},
      {{949, 200}, 50, 1000, {949, 166}},  // 949 + 50 < 1000
      {{950, 200}, 50, 1000, {900, 166}},  // touching the edge: left of the cursor
      {{990, 10}, 50, 1000, {940, -24}},
  };
  for (const Case& c : cases) EXPECT_EQ(LinkTooltipPosition(c.cursor, c.width, 22, c.screen), c.at);
}

// ---- files

TEST_F(ViewerTest, AttachmentsByTheirNames) {
  TIssue issue(XData("0"));
  for (const char* name : {"sound.mp3", "ALARM.WAV", "manual.pdf", "x.pdf", "Notes.TXT"})
    WriteText(issue.Folder / name, "data");
  WriteText(issue.Folder / "run.sh", "#!/bin/sh\necho\n");
  Open(issue);
  struct Case {
    const char* name;
    const char* played;  // file name handed to the player
    const char* shell;   // file name opened with the shell
    bool refused;        // a message box
  };
  const Case cases[] = {
      {"sound.mp3", "sound.mp3", "", false},
      {"alarm.wav", "ALARM.WAV", "", false},
      {"manual.pdf", "", "manual.pdf", false},
      {"..\\..\\x.pdf", "", "x.pdf", false},
      {"C:\\Data\\NOTES.txt", "", "Notes.TXT", false},
      {"run.sh", "", "", true},
      {"absent.pdf", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    played.clear();
    services.shell.Opened.clear();
    services.dialogs.Messages.clear();
    EXPECT_TRUE(View().OnWishToOpenAttach(c.name)) << "the view does nothing more";
    ASSERT_EQ(played.size(), std::string(c.played).empty() ? 0u : 1u);
    if (!played.empty()) {
      EXPECT_EQ(played[0], issue.Folder / c.played);
    }
    ASSERT_EQ(services.shell.Opened.size(), std::string(c.shell).empty() ? 0u : 1u);
    if (!services.shell.Opened.empty()) {
      EXPECT_EQ(services.shell.Opened[0], issue.Folder / c.shell);
    }
    EXPECT_EQ(!services.dialogs.Messages.empty(), c.refused);
  }
  // A sound without a player opens with the shell.
  viewer->OnPlayAudio = nullptr;
  viewer->Open(issue.Path(), nullptr, {});
  services.shell.Opened.clear();
  View().OnWishToOpenAttach("sound.mp3");
  EXPECT_EQ(services.shell.Opened, std::vector<fs::path>{issue.Folder / "sound.mp3"});
}

TEST_F(ViewerTest, SaveAsCopiesTheIssuesFile) {
  TIssue issue(XData("0"));
  WriteText(issue.Folder / "manual.pdf", "new bytes");
  Open(issue);
  platform::TTempFolder target("saved");
  WriteText(target / "old.pdf", "old");
  services.dialogs.FileAnswers = {target / "old.pdf", target / "copy", std::nullopt};
  View().OnAttachSaveAs("..\\manual.pdf");
  View().OnImageSaveAs("manual.pdf");
  View().OnVideoSaveAs("manual.pdf");
  std::ifstream replaced(target / "old.pdf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(replaced), {}), "new bytes") << "an existing file is replaced";
  EXPECT_TRUE(fs::exists(target / "copy.pdf")) << "the default extension is added";
  EXPECT_EQ(services.dialogs.FileQuestions.size(), 3u);
  EXPECT_TRUE(services.exceptions.Entries.empty());
}

TEST(SaveAsFilter, IsTheUpperCasedExtension) {
  TServices services;
  TIssue issue(XData("0"));
  WriteText(issue.Folder / "scheme.Bmp", "x");
  TPowerPelkViewer viewer(nullptr, RecordingViews());
  viewer.Open(issue.Path(), nullptr, {});
  // The scripted dialog records captions only; the filter reaches it through the service's argument.
  struct TFilterDialogs : platform::TScriptedDialogService {
    std::optional<fs::path> SaveFileName(std::string_view caption, const fs::path& initial,
                                         std::string_view filter) override {
      Filters.emplace_back(filter);
      Initial.push_back(initial);
      return std::nullopt;
    }
    std::vector<std::string> Filters;
    std::vector<fs::path> Initial;
  } dialogs;
  platform::TScopedDialogService guard(dialogs);
  viewer.Frame()->PelkImageSaveAs("pict\\scheme.Bmp");
  EXPECT_EQ(dialogs.Filters, std::vector<std::string>{"BMP files|*.Bmp"});
  EXPECT_EQ(dialogs.Initial, std::vector<fs::path>{"scheme.Bmp"});
}

TEST_F(ViewerTest, ChangesAndRevisions) {
  TIssue issue(XData("0"));
  Open(issue);
  QTreeWidget* list = Frame().ChangesListView;
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(platform::FromQString(list->topLevelItem(1)->text(0)), "Change 2");
  EXPECT_EQ(Frame().ChangeOf(1)->GetFAttr("id"), "REV2");
  list->topLevelItem(1)->setSelected(true);
  EXPECT_EQ(View().RevisionActive, "REV2");
  list->clearSelection();
  EXPECT_EQ(View().RevisionActive, "");

  std::vector<std::string> revisions{"stale"};
  View().OnParseRevisionString(" REV1, rev1,REV2,, REV3 ", revisions);
  EXPECT_EQ(revisions, (std::vector<std::string>{"REV1", "REV2", "REV3"}));
  View().OnParseRevisionString("", revisions);
  EXPECT_TRUE(revisions.empty());
}

TEST_F(ViewerTest, TheSelectedChangeKeepsItsTextReadable) {
  TIssue issue(XData("0"));
  Open(issue);
  viewer->ShowChanges(true);
  viewer->SetChangesAlign(TPowerPelkViewer::caBottom);
  QApplication::processEvents();
  QTreeWidget* list = Frame().ChangesListView;
  QTreeWidgetItem* row = list->topLevelItem(1);
  const QRect rect = list->visualItemRect(row);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  ASSERT_TRUE(row->isSelected());
  EXPECT_EQ(View().RevisionActive, "REV2");
  const QImage image = list->viewport()->grab().toImage();
  image.save(platform::PathToQString(ScreenshotDir() / "viewer_changes_selected.png"));
  // The text of the selected row stands out of the row's background: many pixels far from its colour.
  const QRect text = rect.adjusted(22, 2, 0, -2).intersected(image.rect());  // right of the icon
  const QColor background = image.pixelColor(text.right() - 2, text.center().y());
  int ink = 0;
  for (int y = text.top(); y <= text.bottom(); ++y)
    for (int x = text.left(); x <= text.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
              std::abs(c.blue() - background.blue()) > 200)
        ++ink;
    }
  EXPECT_GT(ink, 15) << "the selected row's text is invisible";
  EXPECT_NE(background.rgb(), image.pixelColor(text.right() - 2, list->visualItemRect(list->topLevelItem(0)).center().y()).rgb())
      << "the selection shows";
}

TEST_F(ViewerTest, OpeningAnotherIssueOverAnIllustrationAndTheChanges) {
  TIssue first(XData("0"));
  TIssue damaged(XData("0"));
  WriteText(damaged.Path() / "index.sgm", "<UDocument");
  Open(first);
  viewer->ShowChanges(true);
  Frame().PelkWishToOpenPara("XILL1-N3");  // a note of the second product selected
  QApplication::processEvents();
  QTreeWidget* list = Frame().ChangesListView;
  const QPoint firstRow = list->visualItemRect(list->topLevelItem(0)).center();
  const QPoint secondRow = list->visualItemRect(list->topLevelItem(1)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, firstRow);
  ASSERT_EQ(View().RevisionActive, "REV1");
  ASSERT_NE(Form(), nullptr);
  // Straight over the shown one, a document that cannot be read: the illustration and the list, which point into
  // the old extra data, are gone before it is, so clicking where the rows were finds nothing.
  EXPECT_THROW(viewer->Open(damaged.Path(), nullptr, {}), EObservedException);
  QApplication::processEvents();
  EXPECT_FALSE(viewer->IsOpen());
  EXPECT_FALSE(View().Shown) << "the old document is not left shown as if it were the new one";
  EXPECT_EQ(Form(), nullptr);
  EXPECT_EQ(list->topLevelItemCount(), 0);
  View().Calls.clear();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, secondRow);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_EQ(View().RevisionActive, "") << "no row left to mark another revision";
  // And a readable one over it shows its own changes.
  viewer->Open(first.Path(), nullptr, {});
  EXPECT_TRUE(viewer->IsOpen());
  EXPECT_EQ(list->topLevelItemCount(), 2);
  EXPECT_TRUE(list->selectedItems().isEmpty());
}

TEST_F(ViewerTest, ChangesPanelDocking) {
  TIssue issue(XData("0"));
  Open(issue);
  QApplication::processEvents();
  viewer->ShowChanges(true);
  viewer->SetChangesAlign(TPowerPelkViewer::caBottom);
  QApplication::processEvents();
  EXPECT_FALSE(Frame().ChangesPanel->isHidden());
  EXPECT_EQ(Frame().Splitter1->orientation(), Qt::Vertical);
  EXPECT_EQ(Frame().Splitter1->indexOf(Frame().ChangesPanel), 1);
  EXPECT_EQ(Frame().ChangesPanel->height(), 87);
  viewer->SetChangesAlign(TPowerPelkViewer::caLeft);
  QApplication::processEvents();
  EXPECT_EQ(Frame().Splitter1->orientation(), Qt::Horizontal);
  EXPECT_EQ(Frame().Splitter1->indexOf(Frame().ChangesPanel), 0);
  EXPECT_EQ(Frame().ChangesPanel->width(), 160);
  viewer->ShowChanges(false);
  EXPECT_TRUE(Frame().ChangesPanel->isHidden());
  viewer->SetScale(2.0);
  EXPECT_EQ(View().Scale, 2.0);
}

TEST_F(ViewerTest, ScreenshotOfAnIllustration) {
  TIssue issue(XData("0"));
  Open(issue);
  viewer->ShowChanges(true);
  Frame().PelkWishToOpenPara("XILL1-N3");
  QApplication::processEvents();
  const fs::path file = ScreenshotDir() / "viewer_illustration.png";
  EXPECT_TRUE(viewer->grab().save(QString::fromStdString(file.string())));
}

}  // namespace

// Navigation that arrives while a module is being shown: message boxes and a sound that run an event loop, auto-start
// attachments, the tree clicked and links queued meanwhile, the real link timer running. Nothing is opened inside
// another open, nothing freed under a running open, and the module asked for last ends up shown.
#include <QElapsedTimer>
#include <QTest>
#include <fstream>

#include "../../document_model/tests/KelmBuilders.h"
#include "Kelm_SDK_InOut.h"
#include "MessageTextSupport.h"
#include "Platform_TestSupport.h"
#include "PowerPelkViewerUnit.h"
#include "ViewerMessagesUnit.h"
#include "ViewerTestSupport.h"
#include "Vosk_SDK_Browser.h"

using namespace viewer_test;

namespace {

namespace id = samples::sample_ids;

std::string S(std::string_view v) { return std::string(v); }

// Runs the event loop for a while, as a modal box does.
void SpinFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until the condition holds (at most `ms`).
template <class F>
bool WaitUntil(F&& condition, int ms = 3000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
  ASSERT_TRUE(item);
  tree->scrollToItem(item);
  const QPoint at = tree->visualItemRect(item).center();
  QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
}

// A message box that stays up for a second (the event loop running), after a hook the test gives.
class TSlowDialogs : public platform::TScriptedDialogService {
 public:
  int MessageBox(std::string_view text, std::string_view caption, unsigned flags) override {
    const int answer = TScriptedDialogService::MessageBox(text, caption, flags);
    if (auto hook = std::exchange(WhileShown, nullptr)) hook();
    SpinFor(1000);
    return answer;
  }
  std::function<void()> WhileShown;
};

// A sound that takes a second to load, the event loop running meanwhile.
class TSlowAudio : public platform::TRecordingAudioService {
 public:
  void Open(const fs::path& file, std::function<void(bool)> Ready) override {
    TRecordingAudioService::Open(file, std::move(Ready));
    if (auto hook = std::exchange(WhileLoading, nullptr)) hook();
    SpinFor(1000);
  }
  std::function<void()> WhileLoading;
};

class Reentry : public BrowserFixture {
 protected:
  // The sample publication in a folder of the test's own, the duct's document carrying auto-start attachments.
  fs::path PublicationWithAutoStart(const std::vector<std::string>& files) {
    samples::MakeSamplePublication(pub.Path());
    auto db = TPDatabase::Create();
    db->SetAllStructure(false);
    db->Load(pub.Path(), nullptr, "");
    const auto dm = db->GetNodeByID(id::Duct);
    const auto issue = dm->GetChildren(dm->GetCount() - 1);
    const auto doc = std::dynamic_pointer_cast<IPDocument>(issue->GetChildren(0));
    const fs::path folder = doc->GetDirectory();
    TUPtr<TUDocument> d = TUInOut::LoadUDocumentFromPath(folder / "index.sgm");
    TUParagraph* para = nullptr;
    for (TUObject* o : d->Children())
      if ((para = dynamic_cast<TUParagraph*>(o))) break;
    kelm_test::KelmBuilder b(d.get());
    for (const std::string& file : files) {
      b.Media<TUAttach>(para, file, 0)->AutoStart = true;
      if (file.ends_with(".wav")) std::ofstream(folder / file) << "RIFF";
    }
    TUInOut::SaveUDocumentToPath(*d, folder / "index.sgm");
    return pub.Path();
  }
  void StartShowing() {
    std::error_code ec;
    if (!fs::exists(pub / "index.bin", ec)) samples::MakeSamplePublication(pub.Path());
    UseBuiltInViewers();
    Start(pub.Path());
  }
  bool Shows(std::string_view dm) const { return Current() == dm && form->Viewer()->IsOpen(); }

  platform::TTempFolder pub{"reentry"};
  TSlowDialogs slowDialogs;
  platform::TScopedDialogService slowDialogGuard{slowDialogs};
  TSlowAudio slowAudio;
  platform::TScopedAudioService slowAudioGuard{slowAudio};
};

TEST_F(Reentry, RefusedAutoStartBoxWhileTheTreeIsClickedAndALinkIsQueued) {
  PublicationWithAutoStart({"missing.pdf", "second.pdf"});
  StartShowing();
  QTreeWidget* tree = form->KavrNavigatorFrame->TreeView;
  // While the refusal is up: a click on another module in the tree, and a link queued for the timer.
  slowDialogs.WhileShown = [&] {
    tree->expandAll();
    ClickItem(tree, form->KavrNavigatorFrame->FindTreeNode(Node(id::Safety)));
    form->QueueLink("IETM:" + S(id::Tools));
  };
  form->QueueLink("IETM:" + S(id::Duct));
  ASSERT_TRUE(WaitUntil([&] { return !slowDialogs.Messages.empty(); }));
  ASSERT_TRUE(WaitUntil([&] { return Shows(id::Tools); }, 4000));
  SpinFor(700);  // another tick: nothing else comes
  EXPECT_TRUE(Shows(id::Tools));
  // Only the first attachment was refused: the second one belonged to the document no longer shown.
  EXPECT_EQ(slowDialogs.Messages.size(), 1u);
}

TEST_F(Reentry, SoundLoadingWhileTheTreeIsClicked) {
  PublicationWithAutoStart({"clip.wav"});
  StartShowing();
  QTreeWidget* tree = form->KavrNavigatorFrame->TreeView;
  slowAudio.WhileLoading = [&] {
    tree->expandAll();
    ClickItem(tree, form->KavrNavigatorFrame->FindTreeNode(Node(id::Safety)));
  };
  form->QueueLink("IETM:" + S(id::Duct));
  ASSERT_TRUE(WaitUntil([&] { return !slowAudio.Calls.empty() && Shows(id::Safety); }, 4000));
  SpinFor(600);
  EXPECT_TRUE(Shows(id::Safety));
  // The document of the sound was closed before the sound was ready: it never plays, the buttons stay off.
  EXPECT_EQ(std::count(slowAudio.Calls.begin(), slowAudio.Calls.end(), "play"), 0);
  EXPECT_FALSE(form->AudioButton->isEnabled());
  EXPECT_FALSE(form->AudioPlayButton->isEnabled());
}

TEST_F(Reentry, ASoundThatLoadsPlaysWhenReady) {
  PublicationWithAutoStart({"clip.wav"});
  StartShowing();
  form->QueueLink("IETM:" + S(id::Duct));
  ASSERT_TRUE(WaitUntil([&] { return form->AudioButton->isEnabled(); }, 4000));
  EXPECT_TRUE(Shows(id::Duct));
  EXPECT_TRUE(form->AudioPlayButton->isEnabled());
  EXPECT_EQ(std::count(slowAudio.Calls.begin(), slowAudio.Calls.end(), "play"), 1);
}

TEST_F(Reentry, TheObserversBoxComesAfterTheHandler) {
  StartShowing();
  // The shown issue's document is damaged behind the viewer's back: printing it reads it again and fails.
  const auto dm = Node(id::Introduction);
  const auto issue = dm->GetChildren(dm->GetCount() - 1);
  const fs::path file = std::dynamic_pointer_cast<IPDocument>(issue->GetChildren(0))->GetDirectory() / "index.sgm";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "<Kelm";
  exceptions.Entries.clear();
  const TExceptionObserver previous = SetExceptionObserver(ViewerExceptionObserver());
  std::vector<std::string> log;
  const TExceptionLog previousLog = SetExceptionLog([&](const std::string& line) { log.push_back(line); });
  bool handlerDone = false;
  slowDialogs.WhileShown = [&] { EXPECT_TRUE(handlerDone) << "the box came inside the handler"; };
  form->PrintButton->click();
  handlerDone = true;
  EXPECT_TRUE(slowDialogs.Messages.empty());
  ASSERT_TRUE(WaitUntil([&] { return !slowDialogs.Messages.empty(); }));
  SetExceptionObserver(previous);
  SetExceptionLog(previousLog);
  ASSERT_EQ(slowDialogs.Messages.size(), 1u);
  EXPECT_NE(slowDialogs.Messages[0].Text.find(platform::FromFsPath(file)), std::string::npos);
  EXPECT_FALSE(ShowsAMessageIdentifier(slowDialogs.Messages[0].Text)) << slowDialogs.Messages[0].Text;
  EXPECT_EQ(slowDialogs.Messages[0].Caption, W(u8"Ошибка"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().rfind("OEViewer_DocumentDamaged (PowerPelkViewerUnit, TPowerPelkViewer.PrintPreview)", 0), 0u)
      << log.back();
}

TEST_F(Reentry, ADamagedDocumentNamesItsDataModule) {
  samples::MakeSamplePublication(pub.Path());
  StartShowing();
  const auto dm = Node(id::Safety);
  const auto issue = dm->GetChildren(dm->GetCount() - 1);
  const fs::path file = std::dynamic_pointer_cast<IPDocument>(issue->GetChildren(0))->GetDirectory() / "index.sgm";
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
  const TExceptionObserver previous = SetExceptionObserver(ViewerExceptionObserver());
  const TExceptionLog previousLog = SetExceptionLog([](const std::string&) {});
  ClickItem(form->KavrNavigatorFrame->TreeView, form->KavrNavigatorFrame->FindTreeNode(dm));
  ASSERT_TRUE(WaitUntil([&] { return !slowDialogs.Messages.empty(); }));
  SetExceptionObserver(previous);
  SetExceptionLog(previousLog);
  const std::string text = slowDialogs.Messages[0].Text;
  EXPECT_NE(text.find(dm->GetName()), std::string::npos) << text;
  EXPECT_NE(text.find(platform::FromFsPath(file)), std::string::npos) << text;
  EXPECT_NE(text.find(W(u8"обрывается раньше конца документа")), std::string::npos) << text;
  EXPECT_FALSE(ShowsAMessageIdentifier(text)) << text;
  EXPECT_FALSE(form->Viewer()->IsOpen());
}

// The window's own guard: a viewer whose open runs an event loop (as any slow open might) while the tree is clicked,
// a tab picked and a link queued: no open inside another, the last request wins on the next ticks.
TEST_F(BrowserFixture, NavigationDuringAnOpenWaitsForTheNextTick) {
  Start();
  QTreeWidget* tree = form->KavrNavigatorFrame->TreeView;
  tree->expandAll();
  log.DuringOpen = [&] {
    ClickItem(tree, form->KavrNavigatorFrame->FindTreeNode(Node(id::Safety)));
    form->PageControl->setCurrentIndex(form->PageControl->count() - 1);
    form->QueueLink("IETM:" + S(id::Tools));
    SpinFor(700);  // the link timer ticks meanwhile
  };
  form->QueueLink("IETM:" + S(id::Duct));
  ASSERT_TRUE(WaitUntil([&] { return Current() == id::Tools; }, 4000));
  SpinFor(600);
  EXPECT_EQ(Current(), id::Tools);
  EXPECT_EQ(log.Nested, 0);
  EXPECT_TRUE(form->Viewer()->IsOpen());
}

// After a catalogue link the tree stands on the catalogue, so Back, the back menu's first entry and PageBack leave it.
TEST_F(BrowserFixture, BackAfterACatalogueLink) {
  Start();
  ASSERT_EQ(Current(), id::Introduction);
  const auto toCatalogue = [&] {
    form->QueueLink("IETM:" + S(id::CatalogueItem2));
    ASSERT_TRUE(WaitUntil([&] { return Current() == id::Catalogue; }));
  };
  toCatalogue();
  EXPECT_EQ(SID(form->KavrNavigatorFrame->NodeOf(form->KavrNavigatorFrame->TreeView->currentItem())), id::Catalogue);
  QTest::mouseClick(form->BackButton, Qt::LeftButton, {}, QPoint(6, form->BackButton->height() / 2));
  EXPECT_TRUE(WaitUntil([&] { return Current() == id::Introduction; })) << Current();

  toCatalogue();
  form->BackPopupMenu->actions().front()->trigger();
  EXPECT_TRUE(WaitUntil([&] { return Current() != id::Catalogue; })) << Current();

  toCatalogue();
  const std::string previous = form->PrevDataModuleID(form->CurrentDataModule());
  ASSERT_FALSE(previous.empty());
  QTest::mouseClick(form->PageBackButton, Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return form->CurrentDataModule() && form->CurrentDataModule()->GetID() == previous; }))
      << Current();
}

}  // namespace

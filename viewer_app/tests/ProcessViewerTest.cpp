// The process viewer: the page list of a process (start page, connectors, synchronisation bars) and the pages it
// builds (title, text, attachment, choices, navigation), on small processes and on the sample's process in DM007.
#include <QTest>
#include <QVBoxLayout>
#include <fstream>

#include "InternalPelkViewerFrameUnit.h"
#include "Kelm_SDK_Edit.h"
#include "ObservedExceptions.h"
#include "PelkViewerTestSupport.h"
#include "Platform_Paths.h"
#include "Platform_TestSupport.h"
#include "ProcessViewerUnit.h"
#include "SamplePublication.h"
#include "ViewerTestSupport.h"
#include "Vosk_SDK_Browser.h"

using namespace viewer_test;

namespace {

// A view that keeps a copy of the page shown.
class TPageView : public IPelkFrameView {
 public:
  // The widget is made a child of parent, so a given parent deletes it through Qt's ownership and
  // the view keeps only a plain pointer to it.
  explicit TPageView(QWidget* parent) : widget_(new QWidget(parent)) {}
  QWidget* Widget() override { return widget_; }
  // The page is cloned because Doc is only a reference to the caller's document, while the tests
  // look at the page after the call has returned. The throw comes before the assignment, so a
  // failing open leaves the earlier copy in Page.
  void OpenUDocument(const TUDocument& Doc) override {
    if (Throw) throw EObservedException("OEViewer_TestFailure", "TestView", "OpenUDocument", {"broken"});
    Page = CloneUObject(&Doc);
  }
  bool Throw = false;
  void CloseLocal() override { Page.reset(); }
  void ScrollTo(const std::string&) override {}
  void SetRevisionActive(const std::string&) override {}
  void SetScale(double) override {}
  TUPtr<TUDocument> Page;

 private:
  QWidget* widget_;
};

// One run of page text as the tests compare it. Equality covers text, link and colour together, so
// a run with the right words but a wrong link target still fails.
struct TRun {
  std::string Text, Link;
  bool Blue = false;
  friend bool operator==(const TRun&, const TRun&) = default;
};
// Lets a failed comparison print the runs readably, for example {Далее|D1|blue}, instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const TRun& r) {
  return os << "{" << r.Text << "|" << r.Link << (r.Blue ? "|blue" : "") << "}";
}
// The text runs of a page, blanks and ends of paragraphs left out; blue is the link blue.
std::vector<TRun> Runs(TUDocument* doc) {
  std::vector<TRun> out;
  // No page gives an empty list, so a test that expected runs fails in its comparison instead of
  // crashing here.
  if (!doc) return out;
  for (TUObject* o : doc->Children())
    if (auto* run = dynamic_cast<TUChars*>(o); run && !TUEdit::IsEop(run) && platform::Trim(run->Text) != "")
      out.push_back({run->Text, run->Link, run->Color == TUColor{0, 0, 255}});
  return out;
}
// Counts the tables among the direct children only, not tables nested deeper. Unlike Runs it takes
// no null, so a page must be shown before the call.
int Tables(TUDocument* doc) {
  int n = 0;
  for (TUObject* o : doc->Children()) n += dynamic_cast<TUTable*>(o) != nullptr;
  return n;
}

// A process built element by element: positions 0 to 5 as the viewer reads them.
class TProcessBuilder {
 public:
  // The six lists are added in a fixed order because the other methods reach them by position:
  // connectors are GetFItems(4) and starts GetFItems(5). Reordering the names would put steps into
  // the wrong list.
  TProcessBuilder() {
    root_.SetFElementName("illustration");
    root_.SetFAttr("name", W(u8"Замена фильтра"));
    process_ = root_.AddItem();
    process_->SetFElementName("process");
    for (const char* name : {"activities", "decisions", "bars", "ends", "connectors", "starts"})
      process_->AddItem()->SetFElementName(name);
  }
  TProcessBuilder& Step(int position, const char* name, const char* id, std::u8string_view text = {},
                        const char* attach = nullptr) {
    TXMLElement* e = process_->GetFItems(position)->AddItem();
    e->SetFElementName(name);
    e->SetFAttr("id", id);
    // The text goes in as Kelm markup, not as plain words. An empty text leaves the attribute out
    // altogether, which is how bars, ends and starts are built.
    if (!text.empty()) e->SetFAttr("text", samples::KelmTextMarkup(W(text)));
    if (attach) e->SetFAttr("attach", attach);
    return *this;
  }
  TProcessBuilder& Activity(const char* id, std::u8string_view text = u8"шаг", const char* attach = nullptr) {
    return Step(0, "activity", id, text, attach);
  }
  TProcessBuilder& Decision(const char* id) { return Step(1, "decision", id, u8"выбор"); }
  TProcessBuilder& Sync(const char* id) { return Step(2, "sync", id); }
  TProcessBuilder& End(const char* id) { return Step(3, "end", id); }
  TProcessBuilder& Start(const char* id) { return Step(5, "start", id); }
  // Neither end is checked against the steps present, so a test can connect to an id that does not
  // exist. The order of the calls is the order of the connectors, and so of the choices on a page.
  TProcessBuilder& Connect(const char* from, const char* to, std::u8string_view caption = {}) {
    TXMLElement* c = process_->GetFItems(4)->AddItem();
    c->SetFElementName("connector");
    c->SetFAttr("from", from);
    c->SetFAttr("to", to);
    if (!caption.empty()) c->SetFAttr("caption", samples::KelmTextMarkup(W(caption)));
    return *this;
  }
  TXMLElement* Process() { return process_; }
  // Gives the first match: with D1 to C1 added before C2 to C1, asking for C1 returns the
  // connector that leaves D1.
  TXMLElement* ConnectorTo(const char* to) {
    return FindFirstXMLAttr("to", to, process_->GetFItems(4));
  }

 private:
  TXMLElement root_;
  TXMLElement* process_;
};

// A null element becomes the word nil, so a target that cannot be resolved is compared like any
// other id.
std::string ID(const TXMLElement* e) { return e ? e->GetFAttr("id") : "nil"; }

TEST(ProcessPages, StartPageAndTargets) {
  TProcessBuilder p;
  p.Activity("A1").Activity("A2").Decision("D1").Sync("S1").Sync("S2").Sync("S3").Sync("C1").Sync("C2").End("E1");
  p.Start("ST").Connect("ST", "A2").Connect("A2", "D1").Connect("D1", "S1").Connect("S1", "S2").Connect("S2", "E1");
  p.Connect("A1", "S3").Connect("D1", "C1").Connect("C1", "C2").Connect("C2", "C1").Connect("D1", "NOPE");

  // Only the two activities and the decision become pages; bars and the end do not. ST leads to
  // A2, which therefore moves ahead of A1, and D1 follows as pages[2].
  const TTkPages pages = BuildPages(p.Process());
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(ID(pages[0].Step), "A2") << "the start page comes first";
  EXPECT_EQ(ID(pages[1].Step), "A1");
  EXPECT_EQ(pages[0].StartMark, "A2");
  EXPECT_EQ(StartPageID(pages), "A2");

  // Each row resolves the first connector to To. S1 leads on to S2 and from there to E1, so the
  // result is E1. C1 and C2 point at each other, so the walk has to notice the repetition and give
  // up, or it would never end.
  const struct {
    const char* To;
    const char* Target;
  } targets[] = {{"D1", "D1"}, {"S1", "E1"} /* two bars */, {"S3", "nil"} /* a bar without exit */,
                 {"C1", "nil"} /* a cycle of bars */, {"NOPE", "nil"}};
  for (const auto& t : targets) EXPECT_EQ(ID(ResolveTarget(p.Process(), p.ConnectorTo(t.To))), t.Target) << t.To;
  // D1 has three outgoing connectors, to S1, C1 and NOPE. All stay listed although two have no
  // target, and Targets runs parallel to Connectors, so index 0 belongs to the way through S1.
  ASSERT_EQ(pages[2].Connectors.size(), 3u);
  EXPECT_EQ(ID(pages[2].Targets[0]), "E1");
}

TEST(ProcessPages, MissingPositionsGiveNoConnectorsNorStart) {
  // This process has only its first list, so the positions for connectors and starts do not exist
  // and reading them must cope with that.
  TXMLElement illustration;
  TXMLElement* process = illustration.AddItem();
  TXMLElement* steps = process->AddItem();
  TXMLElement* step = steps->AddItem();
  step->SetFElementName("activity");
  step->SetFAttr("id", "A1");
  const TTkPages pages = BuildPages(process);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].Connectors.empty());
  EXPECT_EQ(StartPageID(pages), "");
  EXPECT_TRUE(BuildPages(nullptr).empty());

  TProcessViewerForm form(nullptr, [](QWidget* parent) { return std::make_unique<TPageView>(parent); });
  form.Open(process, {}, {});
  EXPECT_FALSE(static_cast<TPageView*>(form.Pelk())->Page) << "no start: nothing shown";
}

class ProcessForm : public ::testing::Test {
 protected:
  // The start leads to A2, A2 to D1, and D1 offers A1 or, through the bar S1, the end E1. A3 has
  // no connector in or out, so only a click on its id reaches it.
  void SetUp() override {
    p.Activity("A1", u8"Снимите крышку").Activity("A2", u8"Отверните гайку").Decision("D1").End("E1").Sync("S1");
    p.Activity("A3", u8"Последний шаг");
    p.Start("ST").Connect("ST", "A2").Connect("A2", "D1").Connect("D1", "A1", u8"Ещё раз");
    p.Connect("D1", "S1", u8"Готово").Connect("S1", "E1").Connect("A1", "A2");
    form.Open(p.Process(), folder.Path(), folder.Path() / "icon.bmp");
  }
  TUDocument* Page() { return static_cast<TPageView*>(form.Pelk())->Page.get(); }
  // Calls the handler the form has set on its view, as a clicked link would, without needing mouse
  // events.
  void Click(const std::string& link) { form.Pelk()->OnWishToOpenPara(link); }

  platform::TTempFolder folder{"process"};
  TProcessBuilder p;
  TExceptionRecorder exceptions;
  // Declared last and so destroyed first, while the process tree in p and the exception recorder
  // still exist.
  TProcessViewerForm form{nullptr, [](QWidget* parent) { return std::make_unique<TPageView>(parent); }};
};

TEST_F(ProcessForm, PagesAndNavigation) {
  // The page title is the illustration's name attribute in capitals; the builder stores it in
  // mixed case.
  const std::string title = W(u8"ЗАМЕНА ФИЛЬТРА");
  EXPECT_EQ(form.ShownID(), "A2");
  // The start page: "Далее" and no navigation.
  EXPECT_EQ(Runs(Page()), (std::vector<TRun>{{title, "", false},
                                             {W(u8"Отверните гайку"), "", false},
                                             {"\xB7", "", false},
                                             {W(u8"Далее"), "D1", true}}));
  Click("D1");  // the decision: both captions linked, the way to the end blue and unlinked, then the end's words
  EXPECT_EQ(Runs(Page()), (std::vector<TRun>{{title, "", false},
                                             {W(u8"выбор"), "", false},
                                             {"\xB7", "", false},
                                             {W(u8"Ещё раз"), "A1", true},
                                             {"\xB7", "", false},
                                             {W(u8"Готово"), "", true},
                                             {W(u8"Работа завершена"), "", false},
                                             {W(u8"Назад"), "A2", true},
                                             {W(u8"В начало"), "A2", true}}));
  Click("A1");
  // Runs 0 to 3 are the title, the text, the bullet and the link onward to A2, so the way back is
  // run 4. It names D1, the page shown before.
  EXPECT_EQ(Runs(Page()).at(4), (TRun{W(u8"Назад"), "D1", true}));
  Click("D1");  // "Назад"
  EXPECT_EQ(form.ShownID(), "D1");
  Click("A3");  // a step without connectors: no choice table, no navigation row
  EXPECT_EQ(Runs(Page()), (std::vector<TRun>{{title, "", false}, {W(u8"Последний шаг"), "", false}}));
  EXPECT_EQ(Tables(Page()), 1);
  Click("NOPE");  // no page: nothing changes
  EXPECT_EQ(form.ShownID(), "A3");
  EXPECT_TRUE(exceptions.Entries.empty());
}

TEST_F(ProcessForm, NothingRaisedLeavesALinkClick) {
  // Set only after SetUp has shown A2, so the failure hits the navigation and not the first open.
  static_cast<TPageView*>(form.Pelk())->Throw = true;
  EXPECT_NO_THROW(Click("D1"));
  ASSERT_EQ(exceptions.Entries.size(), 1u);
  EXPECT_EQ(exceptions.Entries[0].Id, "OEViewer_TestFailure");
  EXPECT_EQ(form.ShownID(), "A2") << "the page shown stays";
}

TEST_F(ProcessForm, TheEndConnectorIsBlueButNoLink) {
  Click("D1");
  TUDocument* page = Page();
  // Without this flag a page lacking the caption would pass, since the loop would then check
  // nothing.
  bool sawEnd = false;
  for (TUObject* o : page->Children())
    if (auto* run = dynamic_cast<TUChars*>(o); run && run->Text == W(u8"Готово")) {
      sawEnd = true;
      EXPECT_EQ(run->Color, (TUColor{0, 0, 255}));
    }
  EXPECT_TRUE(sawEnd);
}

TEST(ProcessPagesText, BrokenTextsAndAttachments) {
  TExceptionRecorder exceptions;
  platform::TTempFolder folder("attach");
  { std::ofstream(folder.Path() / "pump.bmp") << "x"; }
  TProcessBuilder p;
  p.Activity("A1", u8"x", "..\\..\\etc\\pump.bmp").Start("ST").Connect("ST", "A1").Connect("A1", "A9", u8"дальше");
  // Overwrites the markup the builder made for A1, because Activity wraps whatever text it gets
  // into well-formed markup.
  p.Process()->GetFItems(0)->GetFItems(0)->SetFAttr("text", "<Kelm broken");
  TProcessViewerForm form(nullptr, [](QWidget* parent) { return std::make_unique<TPageView>(parent); });
  form.Open(p.Process(), folder.Path(), folder.Path() / "icon.bmp");
  TUDocument* page = static_cast<TPageView*>(form.Pelk())->Page.get();
  ASSERT_TRUE(page);
  EXPECT_FALSE(exceptions.Entries.empty()) << "the broken text is reported";
  std::vector<std::string> files;
  for (TUObject* o : page->Children())
    if (auto* f = dynamic_cast<TUFile*>(o)) files.push_back(f->Name);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1], platform::FromFsPath(folder.Path() / "pump.bmp")) << "the attachment by its name, in the folder";
}

// The sample's process: DM007's "XPR1" link shows the start page in the illustration panel; its links lead on.
TEST(ProcessSample, DuctRemovalInTheViewer) {
  pelk_test::TServices services;
  TExceptionRecorder exceptions;
  auto db = TPDatabase::Create();
  db->Load(samples::SharedSamplePublication(), nullptr, "");
  const auto doc = std::dynamic_pointer_cast<IPDocument>(db->GetNodeByID(samples::sample_ids::DuctDoc));
  ASSERT_TRUE(doc);
  QWidget window;
  window.resize(820, 900);
  auto* layout = new QVBoxLayout(&window);
  auto* frame = new TInternalPelkViewerFrame(&window, PelkReadingViews());
  layout->addWidget(frame);
  window.show();
  // The pending layout work must run first, since the panel heights checked below depend on the
  // frame's real size.
  QApplication::processEvents();
  ASSERT_TRUE(frame->Open(doc->GetDirectory(), nullptr, {}));
  frame->PelkWishToOpenPara("XPR1");
  QApplication::processEvents();
  TProcessViewerForm* process = frame->ProcessForm();
  ASSERT_TRUE(process);
  EXPECT_FALSE(frame->IllustrationForm());
  EXPECT_EQ(process->ShownID(), "A2") << "the start leads to the second activity";
  EXPECT_LE(frame->IllustrPanel->height(), frame->height() - 50);
  // For a frame 880 high the panel must be between 818 and 830 high.
  EXPECT_GE(frame->IllustrPanel->height(), frame->height() - 50 - 12) << "50 lower than the frame, less its borders";
  QApplication::processEvents();
  const fs::path shot = pelk_test::ScreenshotDir() / "process_page.png";
  EXPECT_TRUE(window.grab().save(QString::fromStdString(shot.string())));
  process->Pelk()->OnWishToOpenPara("D1");
  EXPECT_EQ(process->ShownID(), "D1");
  process->Pelk()->OnWishToOpenPara("A1");
  EXPECT_EQ(process->ShownID(), "A1");
  // From here the frame has no process form, so the process pointer is not used again.
  frame->CloseIllustration();
  EXPECT_FALSE(frame->ProcessForm());
  EXPECT_TRUE(frame->IllustrPanel->isHidden());
  // An exception that was caught and recorded on the way would otherwise go unnoticed; each one
  // becomes a failure with its id and routine.
  for (const auto& e : exceptions.Entries) ADD_FAILURE() << e.Id << " " << e.RoutineName;
}

}  // namespace

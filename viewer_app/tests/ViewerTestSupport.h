// The main window under test: every service replaced (process, dialogs, audio), recording viewers in place of the
// data-module viewer and the catalogue frame, the sample publication generated into a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <QTabWidget>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BrowserUnit.h"
#include "KavrNavigatorFrameUnit.h"
#include "ObservedExceptions.h"
#include "PrintFormUnit.h"
#include "Platform_Audio.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_Text.h"
#include "SamplePublication.h"

namespace viewer_test {

namespace fs = std::filesystem;
using TStrings = std::vector<std::string>;

inline std::string W(std::u8string_view text) { return platform::Cp1251FromUtf8(text); }
inline std::string Text(const QString& s) { return platform::FromQString(s); }
// The stored ID of a node ("" for nil).
inline std::string SID(const std::shared_ptr<IPNode>& node) { return node ? node->GetID().substr(5) : ""; }

// The fixture owns one log and both recorders write to it, so Calls keeps the order of calls
// across viewer and catalogue.
struct TViewerLog {
  std::vector<std::string> Calls;
  bool ThrowOnOpen = false;
  // Runs inside the next Open (then is cleared): a test's nested event loop; an Open inside it counts in Nested.
  std::function<void()> DuringOpen;
  // Number of Opens now running. An Open entered from DuringOpen finds 1 here and raises Nested to
  // 1.
  int Depth = 0;
  int Nested = 0;
};

// Keeps no document, only an open flag, and writes the calls it gets as lines of text. The widget
// belongs to its Qt parent, and the log must outlive the viewer.
class TRecordingViewer : public TBrowserDocumentViewer {
 public:
  TRecordingViewer(QWidget* owner, TViewerLog& log) : widget_(new QWidget(owner)), log_(log) {}
  QWidget* Widget() override { return widget_; }
  void Open(const fs::path& Folder, const TXMLElement* PictXML, const fs::path& PictFolder) override {
    // Thrown before the log or the state changes, so a failed Open leaves no line and open_ as it
    // was.
    if (log_.ThrowOnOpen) throw EObservedException("OEViewer_TestFailure", "TestViewer", "Open", {"broken"});
    log_.Calls.push_back("open " + Folder.filename().string() + (PictXML ? " pict" : "") +
                         (PictFolder.empty() ? "" : " " + PictFolder.filename().string()));
    if (log_.Depth > 0) ++log_.Nested;
    ++log_.Depth;
    // The callback is taken out before it runs, so an Open that it starts finds none and cannot
    // repeat it.
    if (auto during = std::exchange(log_.DuringOpen, nullptr)) during();
    --log_.Depth;
    // Set last, so this Open does not count as done while its callback runs.
    open_ = true;
  }
  void Close() override {
    // A second Close does nothing, and since the flag falls before OnAudioClosed runs, a Close
    // made from that callback also returns here.
    if (!open_) return;
    open_ = false;
    log_.Calls.push_back("close");
    if (OnAudioClosed) OnAudioClosed();
  }
  bool IsOpen() const override { return open_; }
  void ShowChanges(bool Visible) override { log_.Calls.push_back(Visible ? "changes on" : "changes off"); }
  void SetChangesAlign(TChangesAlign Align) override {
    log_.Calls.push_back(Align == caBottom ? "changes bottom" : "changes elsewhere");
  }
  // std::to_string writes six decimals and the text is cut, not rounded: 0.75 becomes 0.750000 and
  // then 0.75, while 0.1 becomes 0.10.
  void SetScale(double Scale) override { log_.Calls.push_back("scale " + std::to_string(Scale).substr(0, 4)); }
  void PrintPreview(const TBrowserPrintRequest& Request) override {
    log_.Calls.push_back("print " + SID(Request.Issue) + " " + Request.LogoFile.filename().string() +
                         (Request.CodificationXML ? " codific" : ""));
  }

 private:
  QWidget* widget_;
  TViewerLog& log_;
  bool open_ = false;
};

class TRecordingCatalogue : public TBrowserCatalogueViewer {
 public:
  TRecordingCatalogue(QWidget* owner, TViewerLog& log) : widget_(new QWidget(owner)), log_(log) {}
  QWidget* Widget() override { return widget_; }
  void OpenCatalogue(const std::shared_ptr<IPDatabase>& Database, const std::shared_ptr<IPSection>& Issue,
                     const std::string& ItemCode) override {
    // A missing database is marked nodb; with a database and no item code the line is just the
    // word catalogue and the issue's ID.
    log_.Calls.push_back("catalogue " + SID(Issue) + (Database ? "" : " nodb") + (ItemCode.empty() ? "" : " " + ItemCode));
    open_ = true;
  }
  void Close() override {
    if (open_) log_.Calls.push_back("catalogue close");
    open_ = false;
  }
  bool IsOpen() const override { return open_; }
  void Print(const TBrowserPrintRequest& Request) override { log_.Calls.push_back("catalogue print " + SID(Request.Issue)); }

 private:
  QWidget* widget_;
  TViewerLog& log_;
  bool open_ = false;
};

// A handler of the print form for the scripted dialog service: the PDF printer (the last entry) chosen and
// "Напечатать" pressed, as a user would.
inline int PrintToPdfChoice(void* dialog) {
  // The cast checks nothing, so the handler must only be set for the print form.
  auto* print = static_cast<TPrintForm*>(dialog);
  print->SelectPrinterCombo->setCurrentIndex(print->SelectPrinterCombo->count() - 1);
  // show() returns at once, unlike exec(), so the click can be sent from here and the result read
  // right after it.
  print->show();
  QTest::mouseClick(print->ForcePrintBtn, Qt::LeftButton);
  return print->result();
}

class BrowserFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factories are global and the new ones capture this fixture, so the old ones are kept and
    // put back in TearDown.
    savedViewer_ = DocumentViewerFactory();
    savedCatalogue_ = CatalogueViewerFactory();
    DocumentViewerFactory() = [this](QWidget* owner) { return std::make_unique<TRecordingViewer>(owner, log); };
    CatalogueViewerFactory() = [this](QWidget* owner) { return std::make_unique<TRecordingCatalogue>(owner, log); };
  }
  void TearDown() override {
    // The window goes first, so exceptions reported while it is destroyed are still counted below.
    form.reset();
    for (const auto& e : exceptions.Entries) ADD_FAILURE() << "reported: " << e.Id << " " << e.RoutineName;
    DocumentViewerFactory() = savedViewer_;
    CatalogueViewerFactory() = savedCatalogue_;
  }

  // Creates the window on a publication folder and shows it (offscreen), which finishes the start-up.
  void Start(const fs::path& folder = samples::SharedSamplePublication()) {
    // A failed ASSERT leaves only Start, not the test that called it.
    ASSERT_FALSE(folder.empty());
    form = std::make_unique<TBrowserForm>();
    ASSERT_TRUE(StartBrowser(*form, folder, [this] { ++updates; }));
    form->show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(form->StartupPending());
    log.Calls.clear();
  }

  void Follow(std::string_view target) {
    form->QueueLink(target);
    // Runs the timer's handler directly, so the link is followed without waiting for the timer.
    form->LinkTimerTimer();
  }
  std::string Current() const { return SID(form->CurrentDataModule()); }
  TStrings Tabs() const {
    TStrings out;
    for (int i = 0; i < form->PageControl->count(); ++i) out.push_back(Text(form->PageControl->tabText(i)));
    return out;
  }
  // The viewers the program makes (empty panels until the real ones are installed).
  void UseBuiltInViewers() {
    // Affects only viewers made later, so call it before Start.
    DocumentViewerFactory() = savedViewer_;
    CatalogueViewerFactory() = savedCatalogue_;
  }
  std::shared_ptr<IPNode> Node(std::string_view id) const { return form->Database()->GetNodeByID(id); }

  platform::TRecordingProcessService processes;
  // Declared after its service, so it is destroyed before it; the same holds for the dialog and
  // audio pairs.
  platform::TScopedProcessService processGuard{processes};
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService dialogGuard{dialogs};
  platform::TRecordingAudioService audio;
  platform::TScopedAudioService audioGuard{audio};
  TExceptionRecorder exceptions;
  // Declared before form, because the viewers keep a reference to it.
  TViewerLog log;
  int updates = 0;
  std::unique_ptr<TBrowserForm> form;

 private:
  TDocumentViewerFactory savedViewer_;
  TCatalogueViewerFactory savedCatalogue_;
};

}  // namespace viewer_test

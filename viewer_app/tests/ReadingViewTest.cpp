// The view component as the data-module viewer sets it up for reading, and its events reaching the frame.
#include <QApplication>
#include <QTreeWidget>

#include "Pelk.h"
#include "PelkViewerTestSupport.h"

using namespace pelk_test;

namespace {

// Checks the view straight after construction, with no document opened, so the values come from
// its setup alone.
TEST(ReadingView, Settings) {
  TPelkReadingView view(nullptr);
  TPelk& p = *view.Pelk();
  EXPECT_EQ(view.Widget(), &p);
  EXPECT_TRUE(p.DBOnline());
  EXPECT_EQ(p.PageWidthMM(), 210.0);
  EXPECT_EQ(p.PageHeightMM(), 297.0);
  for (double margin : {p.PageTopMarginMM(), p.PageBottomMarginMM(), p.PageLeftMarginMM(), p.PageRightMarginMM()})
    EXPECT_EQ(margin, 20.0);
  EXPECT_EQ(p.BgColor(), platform::clWhite);
  EXPECT_EQ(p.DefaultFontName(), "Times New Roman");
  EXPECT_EQ(p.DefaultFontSize(), 16.0);
  EXPECT_EQ(p.FontCharSet(), 204);
  EXPECT_EQ(p.LinkTextColor(), platform::clBlue);
  EXPECT_TRUE(p.LinkUnderline());
  // Upper case makes the check ignore the spelling of the extensions, but their order still
  // counts.
  EXPECT_EQ(platform::UpperCase(p.AudioExtList()), "WAV,MP3");
  EXPECT_TRUE(p.RevisionDrawActive());
  EXPECT_TRUE(p.RevisionDrawNonActive());
  EXPECT_EQ(p.RevisionColorActive(), platform::clBlue);
  EXPECT_EQ(p.RevisionColorNonActive(), platform::clBlack);
  EXPECT_EQ(p.RevisionLineWidth(), 3.0);
  EXPECT_EQ(p.MaxBitmapMem(), 1000000);
  // Left as the component makes them.
  EXPECT_EQ(p.Scale_PPL(), 1.0);
  EXPECT_EQ(p.AttachFontName(), "Arial");
}

TEST(ReadingView, ShowsTheFramesDocumentAndForwardsItsEvents) {
  TServices services;
  TIssue issue(XData("0"));
  WriteText(issue.Folder / "manual.pdf", "pdf");
  QWidget window;
  TPowerPelkViewer viewer(&window, PelkReadingViews());
  std::vector<std::string> opened;
  viewer.OnOpenLink = [&](const std::string& target) { opened.push_back(target); };
  viewer.Open(issue.Path(), nullptr, {});
  ASSERT_TRUE(viewer.IsOpen());
  // The cast also proves that the frame uses the view made by the PelkReadingViews factory.
  auto* view = dynamic_cast<TPelkReadingView*>(viewer.Frame()->Pelk());
  ASSERT_NE(view, nullptr);
  TPelk& p = *view->Pelk();
  ASSERT_NE(p.UDocument(), nullptr);
  EXPECT_TRUE(p.Kernel->ReadOnly);

  TPelkKernel* kernel = p.Kernel.get();
  // The component's events are called directly with its kernel as the sender, so the test needs no
  // mouse clicks on the page.
  p.OnWishToOpenPara()(kernel, "LINK:A|B");
  EXPECT_EQ(opened, std::vector<std::string>{"LINK:A|B"});
  // Starts as false, so a true afterwards can only come from the handler. The bare file name must
  // reach the shell service as a path in the issue's folder.
  bool processed = false;
  p.OnWishToOpenAttach()(kernel, "manual.pdf", processed);
  EXPECT_TRUE(processed);
  EXPECT_EQ(services.shell.Opened, std::vector<fs::path>{issue.Folder / "manual.pdf"});
  std::vector<std::string> revisions;
  // The parts are split at commas and repeats dropped regardless of case: b equals the earlier B,
  // so B and a remain, in their first spelling.
  p.OnParseRevisionString()("B,a,b", revisions);
  EXPECT_EQ(revisions, (std::vector<std::string>{"B", "a"}));
  // Selecting a row in the frame's list of changes must pass its revision on to the component.
  viewer.Frame()->ChangesListView->topLevelItem(0)->setSelected(true);
  EXPECT_EQ(p.RevisionActive(), "REV1");
  viewer.SetScale(1.5);
  EXPECT_EQ(p.Scale_PPL(), 1.5);
  viewer.Close();
  // Closing takes the document away, but the component itself stays and can still be asked.
  EXPECT_EQ(p.UDocument(), nullptr);
}

}  // namespace

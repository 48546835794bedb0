// The program in-process on the sample publication (names as stored and in other letter case): start-up with the
// real data-module viewer, a link followed by mouse events on the view, zoom and going back, the embedded video
// played and opened separately; screenshots of the main window before and after the link and with the video.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "InternalPelkViewerFrameUnit.h"
#include "NemboUnit.h"
#include "Pelk.h"
#include "Platform_Paths.h"
#include "Platform_Video.h"
#include "Plix_SDK_Plix.h"
#include "PowerPelkViewerUnit.h"
#include "../../shared_controls/tests/ScaleComboBoxDriver.h"
#include "ScaleCtrl.h"
#include "VideoPanels.h"
#include "ViewerTestSupport.h"

using namespace viewer_test;

namespace {

class EndToEnd : public BrowserFixture {
 protected:
  TPowerPelkViewer* Viewer() { return dynamic_cast<TPowerPelkViewer*>(form->Viewer()->Widget()); }
  TPelk* Pelk() {
    auto* view = dynamic_cast<TPelkReadingView*>(Viewer()->Frame()->Pelk());
    return view ? view->Pelk() : nullptr;
  }
  // A pixel of the paint box over a link beginning with the prefix; (-1, -1) when none shows.
  QPoint FindLink(std::string_view prefix, std::string& link) {
    TPelk* pelk = Pelk();
    QWidget* paint = pelk->PaintBox().Widget;
    for (int y = 2; y < paint->height(); y += 3)
      for (int x = 2; x < paint->width(); x += 3) {
        const TVPointInfo info = pelk->VDocument()->QueryPoint(x, y);
        if (!info.Link.empty() && info.Link.compare(0, prefix.size(), prefix) == 0) {
          link = info.Link;
          return {x, y};
        }
      }
    return {-1, -1};
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QWidget* paint = Pelk()->PaintBox().Widget;
    QMouseEvent event(type, QPointF(at), QPointF(paint->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(paint, &event);
  }
  // The first link of the shown document beginning with the prefix; "" when none.
  std::string FirstLink(std::string_view prefix) {
    for (TUObject* o : Pelk()->UDocument()->Children())
      if (auto* f = dynamic_cast<TUFragment*>(o); f && f->Link.compare(0, prefix.size(), prefix) == 0 && !f->Link.empty())
        return f->Link;
    return "";
  }
  void Shot(const char* name) {
    QCoreApplication::processEvents();
    QDir().mkpath("screenshots");
    ASSERT_TRUE(form->grab().save(QString("screenshots/") + name));
  }
  std::vector<std::string> MenuTexts(QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) out.push_back(Text(a->text()));
    return out;
  }
  // Starts with the program's own viewers on the sample, in a window of 1000 x 700.
  void StartLarge() {
    UseBuiltInViewers();
    Start();
    form->resize(1000, 700);
    QCoreApplication::processEvents();
  }
  // Clicks the first illustration link of the first screen; whether the illustration shows.
  bool OpenAnIllustration() {
    std::string link;
    const QPoint at = FindLink("XILL1-P", link);
    if (at == QPoint(-1, -1)) return false;
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    return Viewer()->Frame()->IllustrationForm() != nullptr;
  }
  int FirstTableColumns() {
    for (TUObject* o : Pelk()->UDocument()->Children())
      if (auto* t = dynamic_cast<TUTable*>(o)) return t->Cols.Count();
    return -1;
  }
};

TEST_F(EndToEnd, StartFollowZoomAndBack) {
  UseBuiltInViewers();
  for (bool caseVariant : {false, true}) {
    SCOPED_TRACE(caseVariant ? "names in other letter case" : "names as stored");
    Start(samples::SharedSamplePublication(caseVariant));
    form->resize(1000, 700);
    QCoreApplication::processEvents();

    // The tree: the publication and its chapters by their texts.
    QTreeWidget* tree = form->KavrNavigatorFrame->TreeView;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(Text(root->text(0)), W(u8"Руководство по технической эксплуатации блока управления БУ-21"));
    ASSERT_GE(root->childCount(), 2);
    EXPECT_EQ(Text(root->child(0)->text(0)), W(u8"Общие сведения"));
    EXPECT_EQ(Text(root->child(1)->text(0)), W(u8"Конструкция и работа"));

    // The first data module, its newest issue prepared (two-column body table) in tab 0.
    EXPECT_EQ(Current(), samples::sample_ids::Introduction);
    EXPECT_EQ(form->PageControl->currentIndex(), 0);
    ASSERT_NE(Viewer(), nullptr);
    ASSERT_TRUE(Viewer()->IsOpen());
    EXPECT_EQ(Viewer()->Folder().filename().string().size(), std::string(samples::sample_ids::IntroductionDoc).size());
    ASSERT_NE(Pelk(), nullptr);
    ASSERT_NE(Pelk()->UDocument(), nullptr);
    EXPECT_EQ(FirstTableColumns(), 2);
    EXPECT_EQ(Viewer()->Frame()->ChangesListView->topLevelItemCount(), 2);
    if (!caseVariant) Shot("end_to_end_before_link.png");

    // Mouse events on a "LINK:" link: the link is queued and followed on the timer's tick.
    // Mouse events on a "LINK:" link of the view: the tooltip names its target; the click queues the link, which
    // is followed on the timer's tick.
    std::string link;
    const QPoint at = FindLink("LINK:", link);
    ASSERT_NE(at, QPoint(-1, -1)) << "a LINK: link shows on the first screen";
    EXPECT_EQ(link, FirstLink("LINK:"));
    Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    ASSERT_NE(Viewer()->LinkOverForm(), nullptr);
    EXPECT_TRUE(Viewer()->LinkOverForm()->isVisible());
    EXPECT_EQ(Text(Viewer()->LinkOverForm()->NameLabel->text()), W(u8"Меры безопасности"));
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(Viewer()->LinkOverForm()->isVisible()) << "a followed link hides the tooltip";
    EXPECT_EQ(form->PendingLink(), link);
    EXPECT_EQ(Current(), samples::sample_ids::Introduction) << "nothing happens before the tick";
    form->LinkTimerTimer();
    EXPECT_EQ(Current(), samples::sample_ids::Safety);
    EXPECT_TRUE(Viewer()->IsOpen());
    EXPECT_EQ(Text(form->DMNameLabel->text()), W(u8"Меры безопасности"));
    ASSERT_TRUE(Pelk()->UDocument());
    if (!caseVariant) Shot("end_to_end_after_link.png");

    // "200%" in the zoom box doubles the view's scale.
    const double before = Pelk()->Scale_PPL();
    TOzmScaleComboBox* zoom = form->OzmScaleComboBox;
    zoom->setEditText("200%");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(zoom, &enter);
    EXPECT_EQ(zoom->GetScale(), 200);
    EXPECT_DOUBLE_EQ(Pelk()->Scale_PPL(), 2 * before);

    // Back shows the first data module again; the link's target waits in the forward menu.
    ASSERT_TRUE(form->BackButton->isEnabled());
    form->BackButtonClick();
    form->LinkTimerTimer();
    EXPECT_EQ(Current(), samples::sample_ids::Introduction);
    EXPECT_TRUE(Viewer()->IsOpen());
    EXPECT_EQ(MenuTexts(form->FwdPopupMenu), TStrings{W(u8"Меры безопасности")});
    form.reset();
  }
}

TEST_F(EndToEnd, IETMLinksOpenTheirDataModules) {
  UseBuiltInViewers();
  Start();
  // The rich issue's link to the tools list is an "IETM:" target that names no object of the document.
  const std::string link = FirstLink("IETM:");
  ASSERT_EQ(link, "IETM:" + std::string(samples::sample_ids::Tools));
  Pelk()->OnWishToOpenPara()(Pelk()->Kernel.get(), link);
  form->LinkTimerTimer();
  EXPECT_EQ(Current(), samples::sample_ids::Tools);
  EXPECT_TRUE(Viewer()->IsOpen()) << "an issue without xdata.xml opens as loaded";
  // The ducts' issue ("doscreenprep" "0") opens as loaded: its body table keeps one column.
  Follow(std::string(samples::sample_ids::Duct));
  EXPECT_EQ(Current(), samples::sample_ids::Duct);
  EXPECT_EQ(FirstTableColumns(), 1);
}

TEST_F(EndToEnd, AnIllustrationLinkShowsTheGraphicAboveTheDocument) {
  StartLarge();
  std::string link;
  const QPoint at = FindLink("XILL1-P", link);
  ASSERT_NE(at, QPoint(-1, -1));
  Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  ASSERT_NE(Viewer()->LinkOverForm(), nullptr);
  const std::string tooltip = Text(Viewer()->LinkOverForm()->NameLabel->text());
  EXPECT_EQ(tooltip.rfind("[", 0), 0u) << tooltip;  // "[" + code + "]  " + name
  Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  TNemboForm* nembo = Viewer()->Frame()->IllustrationForm();
  ASSERT_NE(dynamic_cast<TGNemboForm*>(nembo), nullptr);
  EXPECT_FALSE(Viewer()->Frame()->IllustrPanel->isHidden());
  EXPECT_FALSE(nembo->PictureImage().isNull()) << "the sample's picture from the issue folder";
  const TXMLElement* product = TNemboForm::ProductOf(nembo->ProductTree->currentItem());
  ASSERT_NE(product, nullptr);
  EXPECT_EQ("XILL1-" + product->GetFAttr("id"), link);
  EXPECT_EQ(form->PendingLink(), "") << "an illustration link is no navigation";
  Shot("end_to_end_illustration.png");
}

// The introduction's video shows in a panel of the view at its natural size; scrolled into view, its play button
// plays it and its open button hands the file of the folder to the shell.
TEST_F(EndToEnd, TheIntroductionsVideoPlaysInItsPanelAndOpensWithTheShell) {
  platform::TRecordingVideoService video;
  platform::TScopedVideoService videoGuard(video);
  platform::TRecordingShellService shell;
  platform::TScopedShellService shellGuard(shell);
  StartLarge();
  ASSERT_EQ(Current(), samples::sample_ids::Introduction);
  const QList<TVideoPanel*> panels = Pelk()->findChildren<TVideoPanel*>();
  ASSERT_EQ(panels.size(), 1);
  TVideoPanel* panel = panels.front();
  const fs::path file = Viewer()->Folder() / "check.avi";
  EXPECT_EQ(platform::ToFsPath(panel->GetFileName()), file);
  EXPECT_EQ(panel->VideoWidth, 120);
  EXPECT_EQ(panel->VideoHeight, 90);
  EXPECT_EQ(panel->size(), QSize(120, 90 + panel->GetToolbarHeight()));
  EXPECT_FALSE(panel->isVisible()) << "the end of the document is below the first screen";

  // The end of the document (End on the view's scroll bar) shows the panel inside the paint box.
  QScrollBar* bar = Pelk()->VertScrollBar().Widget;
  QTest::keyClick(bar, Qt::Key_End);
  QCoreApplication::processEvents();
  ASSERT_TRUE(panel->isVisible());
  QWidget* paint = Pelk()->PaintBox().Widget;
  const QRect shown(paint->mapFromGlobal(panel->mapToGlobal(QPoint(0, 0))), panel->size());
  EXPECT_TRUE(paint->rect().contains(shown)) << shown.x() << "," << shown.y();
  Shot("end_to_end_video.png");

  video.Calls.clear();
  QTest::mouseClick(panel->PlayButton, Qt::LeftButton);
  EXPECT_EQ(video.Calls, std::vector<std::string>{"1 play"});
  EXPECT_EQ(panel->Player->Mode(), platform::mpPlaying);

  ASSERT_TRUE(shell.Opened.empty());
  QTest::mouseClick(panel->ActivateButton, Qt::LeftButton);
  EXPECT_EQ(shell.Opened, std::vector<fs::path>{file});
  EXPECT_TRUE(dialogs.Messages.empty());
}

// With an illustration open, "150%" picked in the zoom box's list by the mouse, then "50%" by the keys, zooms the
// document each time.
TEST_F(EndToEnd, PickingAZoomInTheListWhileAnIllustrationIsOpen) {
  StartLarge();
  ASSERT_TRUE(OpenAnIllustration());
  Viewer()->Frame()->IllustrationForm()->ProductTree->setFocus();

  const double unit = Pelk()->Scale_PPL();
  TOzmScaleComboBox* zoom = form->OzmScaleComboBox;
  ASSERT_TRUE(scale_test::OpenList(*zoom));
  scale_test::ClickItem(*zoom, 2);  // "150%"
  EXPECT_EQ(zoom->GetScale(), 150);
  EXPECT_DOUBLE_EQ(Pelk()->Scale_PPL(), 1.5 * unit);
  QTest::qWait(200);
  EXPECT_EQ(Text(zoom->currentText()), "150%");
  Shot("end_to_end_zoom_150_with_illustration.png");

  ASSERT_TRUE(scale_test::OpenList(*zoom));
  // No item is current in the list (the box shows its value with none selected): the first key makes one.
  scale_test::Keys(*zoom, {Qt::Key_Down, Qt::Key_End, Qt::Key_Up, Qt::Key_Return});  // "50%"
  EXPECT_EQ(zoom->GetScale(), 50);
  EXPECT_DOUBLE_EQ(Pelk()->Scale_PPL(), 0.5 * unit);
  EXPECT_NE(Viewer()->Frame()->IllustrationForm(), nullptr) << "the illustration stays open";
}

}  // namespace

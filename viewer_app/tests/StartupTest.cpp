// The program's start: the refused folders, the deferred start-up on the sample publication, the window's place,
// the first data module, audio, the update button, exceptions of handlers and a screenshot.
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <fstream>

#include "Platform_TestSupport.h"
#include "ScaleCtrl.h"
#include "ViewerTestSupport.h"

using namespace viewer_test;

namespace {

// A folder without an index, one whose index.bin is plain text and one that does not exist must be
// refused alike: one error message, exit code 0 and no database.
TEST_F(BrowserFixture, RefusedFolders) {
  platform::TTempFolder empty("no-index");
  platform::TTempFolder garbage("garbage");
  std::ofstream(garbage / "index.bin") << "not a database";
  for (const fs::path& folder : {empty.Path(), garbage.Path(), empty.Path() / "missing"}) {
    dialogs.Messages.clear();
    // The services belong to the fixture and outlive the pass; an exit code of 0 left by the
    // previous folder would satisfy the check below.
    processes.ExitCode.reset();
    TBrowserForm window;
    EXPECT_FALSE(StartBrowser(window, folder, {})) << folder;
    ASSERT_EQ(dialogs.Messages.size(), 1u) << folder;
    EXPECT_EQ(dialogs.Messages[0].Text,
              W(u8"В каталоге ") + platform::FromFsPath(folder) + W(u8" не найдено руководство"));
    EXPECT_EQ(dialogs.Messages[0].Caption, W(u8"Ошибка"));
    EXPECT_EQ(dialogs.Messages[0].Flags, platform::MB_ICONERROR);
    EXPECT_EQ(processes.ExitCode, 0);
    EXPECT_FALSE(window.Database());
  }
}

// Both passes use the sample publication, the second with file names in another letter case, so
// file names are lowered before they are compared. Each pass ends by destroying the window and
// clearing the exit code, because the next one starts by expecting none.
TEST_F(BrowserFixture, StartUpOnTheSample) {
  for (bool caseVariant : {false, true}) {
    SCOPED_TRACE(caseVariant ? "names in other letter case" : "names as stored");
    Start(samples::SharedSamplePublication(caseVariant));
    EXPECT_EQ(Text(form->windowTitle()), BrowserCaption);
    EXPECT_FALSE(processes.ExitCode);
    // The design folder's parts.
    EXPECT_FALSE(form->LogoImage->pixmap().isNull());
    EXPECT_EQ(platform::LowerCase(form->LogoFile().filename().string()), "logo.bmp");
    EXPECT_EQ(platform::LowerCase(form->PictFolder().filename().string()), "pict");
    ASSERT_TRUE(form->PictXML());
    EXPECT_EQ(form->PictXML()->ElementName, "pict");
    ASSERT_TRUE(form->CodificationXML());
    EXPECT_EQ(form->CodificationXML()->ElementName, "codification");
    EXPECT_EQ(Text(form->PropLabel->text()),
              W(u8"Данный документ является собственностью ") + W(u8"АО «Завод электроавтоматики»"));
    // The window's place.
    const QRect screen = form->screen()->geometry();
    EXPECT_EQ(form->pos(), QPoint(30, 30));
    // A margin of 30 pixels on each side: a screen of 800 by 600 gives a window of 740 by 540 at
    // (30, 30).
    EXPECT_EQ(form->size(), QSize(screen.width() - 60, screen.height() - 60));
    // The first data module depth-first, with its tabs newest first, shown in the viewer.
    EXPECT_EQ(Current(), samples::sample_ids::Introduction);
    EXPECT_EQ(Tabs(), (TStrings{"[02,  ru,  2005-02-10]", "[01,  ru,  2004-05-01]"}));
    EXPECT_EQ(SID(form->TabNode(0)), samples::sample_ids::IntroductionNew);
    EXPECT_EQ(SID(form->TabNode(1)), samples::sample_ids::IntroductionOld);
    EXPECT_EQ(form->PageControl->currentIndex(), 0);
    ASSERT_TRUE(form->Viewer());
    EXPECT_TRUE(form->Viewer()->IsOpen());
    EXPECT_EQ(form->Viewer()->Widget()->parentWidget(), form->PageControl->widget(0));
    EXPECT_TRUE(form->PrintButton->isEnabled());
    EXPECT_EQ(Text(form->DMNameLabel->text()), W(u8"Введение"));
    EXPECT_EQ(Text(form->PublicationLabel->text()),
              W(u8"Руководство по технической эксплуатации блока управления БУ-21"));
    EXPECT_EQ(Text(form->DateLabel->text()), W(u8"Дата: 2005-02-10"));
    // The date gets at least 100 pixels, and more if its text needs them: in a panel 1000 wide, x
    // is at most 900, and at most 880 for a text 120 wide.
    EXPECT_LE(form->DateLabel->x(), form->InfoPanel->width() - 100);
    EXPECT_LE(form->DateLabel->x() + form->DateLabel->fontMetrics().horizontalAdvance(form->DateLabel->text()),
              form->InfoPanel->width());
    // The publication's name stops before the date, at any window width.
    EXPECT_LE(form->PublicationLabel->geometry().right(), form->DateLabel->x());
    EXPECT_FALSE(form->PageBackButton->isEnabled());
    EXPECT_TRUE(form->PageFwdButton->isEnabled());
    EXPECT_FALSE(form->BackButton->isEnabled());
    EXPECT_FALSE(form->ForwardButton->isEnabled());
    EXPECT_FALSE(form->AudioButton->isEnabled());
    EXPECT_EQ(SID(form->KavrNavigatorFrame->NodeOf(form->KavrNavigatorFrame->TreeView->currentItem())),
              samples::sample_ids::Introduction);
    // The update button shows and runs the stored procedure.
    EXPECT_TRUE(form->UpdateVoskButton->isVisible());
    // The click runs the handler that Start passed to StartBrowser, which adds one to updates.
    form->UpdateVoskButton->click();
    EXPECT_EQ(updates, 1);
    updates = 0;
    form->close();  // closing ends the process
    EXPECT_EQ(processes.ExitCode, 0);
    // Cleared between the two checks so that the second sees a value set by destroying the window,
    // not the one left by close.
    processes.ExitCode.reset();
    form.reset();
    EXPECT_EQ(processes.ExitCode, 0);  // so does destroying the window
    processes.ExitCode.reset();
  }
}

// Repeats the steps of Start by hand, because Start clears the log at its end and the calls made
// during start-up would be lost.
TEST_F(BrowserFixture, StartUpCreatesTheViewersAsDesigned) {
  form = std::make_unique<TBrowserForm>();
  ASSERT_TRUE(StartBrowser(*form, samples::SharedSamplePublication(), {}));
  EXPECT_TRUE(form->StartupPending());
  form->show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->StartupPending());
  // The change settings reach the viewer before the first document. The opened folder is the
  // stored ID plus D; the first pict says that picture XML was passed, the second is the name of
  // the picture folder.
  EXPECT_EQ(log.Calls, (TStrings{"changes off", "changes bottom", "open " + std::string(samples::sample_ids::IntroductionNew) + "D pict pict"}));
  form->StatusBarResize();  // once only
  EXPECT_EQ(log.Calls.size(), 3u);
}

TEST_F(BrowserFixture, DesignFilesMissing) {
  platform::TTempFolder dir("bare");
  // Works on a copy of its own, since removing Design from the shared sample would spoil it for
  // other tests.
  ASSERT_TRUE(samples::MakeSamplePublication(dir.Path()).Ok);
  fs::remove_all(dir / "Design");
  Start(dir.Path());
  // Missing design files leave empty paths, a null picture and null XML instead of refusing the
  // publication.
  EXPECT_TRUE(form->LogoFile().empty());
  EXPECT_TRUE(form->LogoImage->pixmap().isNull());
  EXPECT_FALSE(form->PictXML());
  EXPECT_FALSE(form->CodificationXML());
  EXPECT_TRUE(form->PictFolder().empty());
  EXPECT_TRUE(form->PropLabel->text().isEmpty());
  EXPECT_EQ(Current(), samples::sample_ids::Introduction);  // the publication still opens
}

TEST_F(BrowserFixture, Audio) {
  Start();
  platform::TTempFolder dir("audio");
  const fs::path file = dir / "sound.wav";
  std::ofstream(file) << "RIFF";

  audio.OpenResult = false;  // a sound the player cannot open
  form->PlayAudio(file);
  // The result of loading arrives through the event loop. Checked earlier, the button would be
  // disabled in either case.
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->AudioButton->isEnabled());
  EXPECT_FALSE(audio.IsOpen());
  EXPECT_EQ(std::count(audio.Calls.begin(), audio.Calls.end(), "play"), 0);

  audio.OpenResult = true;
  audio.Calls.clear();
  form->PlayAudio(file);
  // The sound loads in the background: nothing waits inside PlayAudio, the buttons enable once it is ready.
  EXPECT_FALSE(form->AudioButton->isEnabled());
  EXPECT_FALSE(form->AudioPlayButton->isEnabled());
  // PlayAudio closes before it opens, even though the previous sound never opened.
  EXPECT_EQ(audio.Calls, (TStrings{"close", "open " + file.string()}));
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->AudioButton->isEnabled());
  EXPECT_TRUE(form->AudioPlayButton->isEnabled());
  EXPECT_EQ(audio.Calls, (TStrings{"close", "open " + file.string(), "play"}));
  form->AudioButton->click();
  EXPECT_TRUE(form->AudioPanel->isVisible());
  form->AudioPauseButton->click();
  EXPECT_TRUE(form->AudioPauseButton->isChecked());
  form->AudioStopButton->click();
  EXPECT_FALSE(form->AudioPauseButton->isChecked());
  form->AudioPlayButton->click();
  EXPECT_EQ(audio.Calls, (TStrings{"close", "open " + file.string(), "play", "pause", "stop", "play"}));

  // Closing the document (the viewer reports the audio closed) resets the controls.
  Follow(std::string("IETM:") + std::string(samples::sample_ids::Safety));
  EXPECT_FALSE(form->AudioButton->isEnabled());
  EXPECT_FALSE(form->AudioButton->isChecked());
  EXPECT_FALSE(form->AudioPanel->isVisible());
  EXPECT_FALSE(audio.IsOpen());
}

TEST_F(BrowserFixture, ViewOptionsAndZoom) {
  Start();
  EXPECT_EQ(form->OzmScaleComboBox->MinValue(), 10);
  form->OzmScaleComboBox->setEditText("75");
  // The typed text and this call together give a single scale call, 75 percent passed on as 0.75.
  form->OzmScaleComboBox->SetValue(75);
  // 1 is below the minimum of 10 and is raised to it, so the viewer gets 0.10.
  form->OzmScaleComboBox->SetValue(1);
  EXPECT_EQ(form->OzmScaleComboBox->Value(), 10);
  form->ShowChangesNClick();
  EXPECT_TRUE(form->ShowChangesN->isChecked());
  form->DocNamesN->trigger();
  EXPECT_FALSE(form->DocNamesN->isChecked());
  EXPECT_FALSE(form->InfoPanel->isVisible());
  form->DocNamesN->trigger();
  EXPECT_TRUE(form->InfoPanel->isVisible());
  form->StructButton->click();
  EXPECT_FALSE(form->KavrNavigatorFrame->isVisible());
  form->StructButton->click();
  EXPECT_TRUE(form->KavrNavigatorFrame->isVisible());
  // The exact list also shows that hiding and showing the panels sends nothing to the viewer.
  EXPECT_EQ(log.Calls, (TStrings{"scale 0.75", "scale 0.10", "changes on"}));
}

TEST_F(BrowserFixture, Printing) {
  Start();
  form->PrintButton->click();
  EXPECT_EQ(log.Calls, (TStrings{"print " + std::string(samples::sample_ids::IntroductionNew) + " logo.bmp codific"}));
  log.Calls.clear();
  Follow(std::string(samples::sample_ids::Catalogue));  // the catalogue prints through its frame
  form->PrintButton->click();
  // back() on an empty vector is undefined, so the test stops here if nothing was logged.
  ASSERT_FALSE(log.Calls.empty());
  // Opening the catalogue is logged as well, so only the last entry is compared. The request
  // carries the ID of the issue, not that of the data module.
  EXPECT_EQ(log.Calls.back(), "catalogue print " + std::string(samples::sample_ids::CatalogueIssue));
}

TEST_F(BrowserFixture, HandlersHandTheirExceptionsToTheObserver) {
  Start();
  log.ThrowOnOpen = true;
  // The recording viewer throws from Open; the exception must end in the recorder instead of
  // leaving the event handler.
  form->KavrNavigatorFrame->SelectByID(samples::sample_ids::Safety);  // the selection event runs SelectNode
  ASSERT_EQ(exceptions.Entries.size(), 1u);
  EXPECT_EQ(exceptions.Entries[0].Id, "OEViewer_TestFailure");
  // TearDown reports each remaining entry as a failure, so the expected one is removed.
  exceptions.Entries.clear();
  log.ThrowOnOpen = false;
  Follow(std::string(samples::sample_ids::Duct));  // the window goes on
  EXPECT_EQ(Current(), samples::sample_ids::Duct);
}

TEST_F(BrowserFixture, ScreenshotAfterStartUp) {
  // Must come before Start, which creates the window and opens the first document in a viewer made
  // by the current factory.
  UseBuiltInViewers();  // the window as the program shows it
  Start();
  EXPECT_TRUE(form->Viewer()->IsOpen());
  QCoreApplication::processEvents();
  const QPixmap shot = form->grab();
  ASSERT_FALSE(shot.isNull());
  // Saving a pixmap does not create folders, so the folder is made first, relative to the working
  // directory.
  QDir().mkpath("screenshots");
  ASSERT_TRUE(shot.save("screenshots/viewer_main_window.png"));
}

}  // namespace

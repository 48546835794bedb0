// The video panel over tiny uncompressed AVI files: sizes after opening, the toolbar's layout, buttons and the
// right-button menu driven by real mouse events, the end of playback, repaints that stop a paused video or replace
// the player after a re-parenting, and errors that go to the observer instead of out of handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_TestSupport.h"
#include "Platform_TestVideos.h"
#include "VideoPanelResourceForms.h"
#include "VideoPanels.h"

namespace fs = std::filesystem;
using platform::TRecordingVideoService;

namespace {

// A repaint as the event loop delivers it (Qt may hold a repaint back until the last one reached the screen).
void Repaint(QWidget* w) {
  w->repaint();
  QCoreApplication::processEvents();
}

class VideoPanel : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::TTestAvi{}.Write(file)); }
  std::string Name() const { return platform::FromFsPath(file); }
  // The calls recorded since the last look.
  std::vector<std::string> NewCalls() {
    std::vector<std::string> calls(service.Calls.begin() + static_cast<std::ptrdiff_t>(seen), service.Calls.end());
    seen = service.Calls.size();
    return calls;
  }
  void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(w, button, {}, w->rect().center());
  }

  platform::TTempFolder dir{"videopanel"};
  fs::path file = dir / "clip.avi";  // 32 x 24, one second
  TRecordingVideoService service;
  platform::TScopedVideoService guard{service};
  TExceptionRecorder exceptions;
  std::size_t seen = 0;
};

TEST_F(VideoPanel, ToolbarLayout) {
  TVideoPanel panel;
  EXPECT_EQ(panel.size(), QSize(150, 150));
  EXPECT_EQ(panel.GetToolbarHeight(), 12);
  EXPECT_EQ(panel.Toolbar->geometry(), QRect(0, 138, 150, 12));
  EXPECT_EQ(panel.FramePanel->geometry(), QRect(0, 0, 150, 138));
  const struct {
    int Width, Button;
    int Lefts[5];  // rewind, play, pause, stop, open separately
  } cases[] = {{150, 14, {1, 15, 29, 43, 136}}, {50, 9, {1, 10, 19, 28, 41}}, {68, 14, {1, 15, 29, 43, 54}},
               {67, 13, {1, 14, 27, 40, 54}}};
  panel.show();
  for (const auto& c : cases) {
    panel.resize(c.Width, 150);
    QToolButton* buttons[] = {panel.RewindButton, panel.PlayButton, panel.PauseButton, panel.StopButton,
                              panel.ActivateButton};
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(buttons[i]->geometry(), QRect(c.Lefts[i], 1, c.Button, 10)) << c.Width << " button " << i;
  }
}

TEST_F(VideoPanel, OpenSizesThePanelToTheVideoAndItsToolbar) {
  const struct {
    int W, H;
  } sizes[] = {{32, 24}, {160, 90}, {7, 300}};
  for (const auto& s : sizes) {
    platform::TTestAvi avi;
    avi.Width = s.W;
    avi.Height = s.H;
    ASSERT_TRUE(avi.Write(dir / "sized.avi"));
    TVideoPanel panel;
    panel.SetFileName(platform::FromFsPath(dir / "sized.avi"));
    EXPECT_EQ(panel.Caption(), "sized.avi");
    panel.Open();
    EXPECT_EQ(panel.VideoWidth, s.W);
    EXPECT_EQ(panel.VideoHeight, s.H);
    EXPECT_EQ(panel.size(), QSize(s.W, s.H + 12));
    EXPECT_EQ(panel.Player->DisplayRect(), (platform::TVideoRect{0, 0, s.W, s.H}));
    panel.Close();
    EXPECT_EQ(panel.VideoWidth, 0);
    EXPECT_EQ(panel.VideoHeight, 0);
  }

  // A file that cannot be opened: 100 x 112, no file name, so the commands do nothing.
  std::ofstream(dir / "text.avi") << "no video";
  for (const char* name : {"missing.avi", "text.avi", ""}) {
    TVideoPanel panel;
    panel.SetFileName(name[0] ? platform::FromFsPath(dir / name) : std::string());
    panel.Open();
    EXPECT_EQ(panel.size(), QSize(100, 112)) << name;
    EXPECT_EQ(panel.VideoWidth, 100);
    EXPECT_EQ(panel.VideoHeight, 100);
    EXPECT_EQ(panel.GetFileName(), "");
    NewCalls();
    panel.Play();
    panel.Pause();
    Click(panel.PlayButton);
    EXPECT_TRUE(NewCalls().empty()) << name;
  }
  EXPECT_TRUE(exceptions.Entries.empty());
}

TEST_F(VideoPanel, ButtonsByClicks) {
  TVideoPanel panel;
  std::vector<std::string> activated;
  panel.SetOnActivateVideo([&](QObject* sender, const std::string& name) {
    EXPECT_EQ(sender, &panel);
    activated.push_back(name);
  });
  panel.SetFileName(Name());
  panel.Open();
  panel.show();
  NewCalls();
  const struct {
    QToolButton* Button;
    const char* Call;
  } cases[] = {{panel.PlayButton, "1 play"},
               {panel.PauseButton, "1 pause"},
               {panel.StopButton, "1 stop"},
               {panel.RewindButton, "1 rewind"}};
  for (const auto& c : cases) {
    Click(c.Button);
    EXPECT_EQ(NewCalls(), std::vector<std::string>{c.Call});
  }
  Click(panel.ActivateButton);
  EXPECT_EQ(activated, std::vector<std::string>{Name()});

  // A player error in a button handler goes to the observer; called directly it reaches the caller.
  service.Failing = {"pause", "stop", "rewind"};
  Click(panel.PauseButton);
  ASSERT_EQ(exceptions.Entries.size(), 1u);
  EXPECT_EQ(exceptions.Entries[0].RoutineName, "ButtonClick");
  EXPECT_THROW(panel.Pause(), platform::EMediaError);
  EXPECT_THROW(panel.Stop(), platform::EMediaError);
  EXPECT_THROW(panel.Rewind(), platform::EMediaError);

  // So does one in the end of playback handler.
  service.Failing = {"seek"};
  panel.Play();
  service.Advance(2000);
  ASSERT_EQ(exceptions.Entries.size(), 2u);
  EXPECT_EQ(exceptions.Entries[1].RoutineName, "MediaPlayerOnNotify");
}

TEST_F(VideoPanel, RightButtonMenu) {
  QWidget frame;
  frame.resize(300, 200);
  TVideoPanel panel(&frame);
  std::vector<std::string> activated;
  panel.SetOnActivateVideo([&](QObject*, const std::string& name) { activated.push_back(name); });
  panel.SetStoredHandle();
  panel.SetFileName(Name());
  panel.Open();
  frame.show();
  QMenu* menu = panel.ResourceForm->VideoPopup;
  QStringList texts;
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? "-" : a->text() + (a->isVisible() ? "" : " (hidden)"));
  EXPECT_EQ(texts, QStringList({"Воспроизведение", "Приостановить", "Остановить", "Восстановить (hidden)", "Назад",
                                "-", "Открыть отдельно"}));

  // The left button only resets the display; the right one opens the menu for this panel.
  NewCalls();
  Click(panel.FramePanel);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"1 display"});
  const struct {
    QAction* Item;
    std::vector<std::string> Calls;
  } cases[] = {{panel.ResourceForm->PlayItem, {"1 play"}},
               {panel.ResourceForm->PauseItem, {"1 pause"}},
               {panel.ResourceForm->StopItem, {"1 stop"}},
               {panel.ResourceForm->RewindItem, {"1 rewind"}},
               {panel.ResourceForm->ActivateItem, {}}};
  for (const auto& c : cases) {
    Click(panel.FramePanel, Qt::RightButton);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(panel.ResourceForm->MenuTarget, &panel);
    EXPECT_EQ(NewCalls(), std::vector<std::string>{"1 display"});
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(c.Item).center());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(NewCalls(), c.Calls) << c.Item->text().toStdString();
  }
  EXPECT_EQ(activated, std::vector<std::string>{Name()});
  EXPECT_TRUE(exceptions.Entries.empty());

  // A player error in a menu command goes to the observer.
  service.Failing = {"play"};
  Click(panel.FramePanel, Qt::RightButton);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(panel.ResourceForm->PlayItem).center());
  ASSERT_EQ(exceptions.Entries.size(), 1u);
  EXPECT_EQ(exceptions.Entries[0].RoutineName, "VideoPopupClick");
}

TEST_F(VideoPanel, EndOfPlaybackAndRepaints) {
  QWidget frame;
  frame.resize(300, 200);
  auto* panel = new TVideoPanel(&frame);
  panel->SetStoredHandle();
  panel->SetFileName(Name());
  panel->Open();
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  platform::IVideoPlayer* player = panel->Player.get();

  // The end leaves the video at 1, so the next play starts (almost) from the beginning.
  panel->Play();
  service.Advance(1500);
  EXPECT_EQ(player->Mode(), platform::mpStopped);
  EXPECT_EQ(player->Position(), 1);

  // Paused, then repainted: stopped where it was.
  panel->Play();
  service.Advance(300);
  panel->Pause();
  Repaint(panel);
  EXPECT_EQ(player->Mode(), platform::mpStopped);
  EXPECT_EQ(player->Position(), 301);
  EXPECT_EQ(service.Created(), 1);  // the same player

  // Re-parented while playing: a new player goes on from the same place, and its end is no longer rewound.
  panel->Play();
  service.Advance(200);
  QWidget other;
  other.resize(300, 200);
  panel->setParent(&other);
  NewCalls();
  panel->show();
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  Repaint(panel);  // at the latest
  EXPECT_EQ(service.Created(), 2);
  EXPECT_EQ(NewCalls(), (std::vector<std::string>{"1 free", "2 display", "2 open " + file.string(), "2 seek 501",
                                                  "2 play"}));
  player = panel->Player.get();
  EXPECT_EQ(player->Mode(), platform::mpPlaying);
  service.Advance(2000);
  EXPECT_EQ(player->Position(), 1000);
  Repaint(panel);
  EXPECT_EQ(service.Created(), 2);  // the handle was stored

  // The file deleted, then re-parented and repainted: quiet, the panel as after a failed open.
  fs::remove(file);
  panel->setParent(&frame);
  panel->show();
  Repaint(panel);
  EXPECT_EQ(panel->GetFileName(), "");
  EXPECT_EQ(panel->size(), QSize(100, 112));
  EXPECT_TRUE(exceptions.Entries.empty());
  delete panel;
}

}  // namespace

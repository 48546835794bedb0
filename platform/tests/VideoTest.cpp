// The video player service: the container probe, the recording players, and Qt Multimedia's players on tiny
// uncompressed AVI files (stop keeps the position, the end stops at the length and notifies, errors raise).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <fstream>

#include "Platform_TestSupport.h"
#include "Platform_TestVideos.h"
#include "Platform_Video.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

TEST(VideoProbe, SizeAndLengthFromTheContainer) {
  TTempFolder dir("video");
  const struct {
    int W, H, Frames, Fps;
    // In milliseconds, frames times 1000 divided by the rate: 3 frames at 25 per second give 120.
    std::int64_t Length;
  } cases[] = {{32, 24, 10, 10, 1000}, {7, 5, 3, 25, 120}, {320, 240, 2, 1, 2000}, {1, 1, 1, 10, 100}};
  for (const auto& c : cases) {
    TTestAvi avi;
    avi.Width = c.W;
    avi.Height = c.H;
    avi.Frames = c.Frames;
    avi.Fps = c.Fps;
    // The widths differ from row to row, so no row overwrites another's file.
    const fs::path file = dir / ("v" + std::to_string(c.W) + ".avi");
    ASSERT_TRUE(avi.Write(file));
    const TVideoInfo info = ProbeVideoFile(file);
    EXPECT_EQ(info.Width, c.W);
    EXPECT_EQ(info.Height, c.H);
    EXPECT_EQ(info.Length, c.Length) << c.W;
  }
  // A colon in the name is a file name, not a protocol.
  TTestAvi avi;
  ASSERT_TRUE(avi.Write(dir / "data:clip.avi"));
  // 32 is the width of a TTestAvi whose fields are left alone, so the right file was opened.
  EXPECT_EQ(ProbeVideoFile(dir / "data:clip.avi").Width, 32);
}

TEST(VideoProbe, WhatIsNoVideoRaises) {
  TTempFolder dir("video");
  // A valid file to cut from: its first 40 bytes make a container that breaks off in the header.
  // The WAV row is the opposite case, a well-formed RIFF file that holds sound but no picture.
  const std::string good = TTestAvi{}.Bytes();
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {{"empty.avi", ""},
               {"text.avi", "this is no video at all, only some words of text\r\n"},
               {"head.avi", good.substr(0, 40)},
               {"wav.avi", std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\1\0\1\0\x40\x1f\0\0\x40\x1f\0\0\1\0\x08\0data\0\0\0\0",
                                       44)}};
  for (const auto& c : cases) {
    WriteBytes(dir / c.Name, c.Bytes);
    EXPECT_THROW(ProbeVideoFile(dir / c.Name), EMediaError) << c.Name;
  }
  EXPECT_THROW(ProbeVideoFile(dir / "missing.avi"), EMediaError);
  EXPECT_THROW(ProbeVideoFile(dir.Path()), EMediaError);  // a folder
}

// Time in the recording players moves only through Advance, so positions are exact and nothing has
// to wait. Calls are logged as they are made, including those that raise, and compared as one list
// near the end.
TEST(RecordingVideo, CallsPositionsAndTheEnd) {
  TTempFolder dir("video");
  ASSERT_TRUE(TTestAvi{}.Write(dir / "a.avi"));
  TRecordingVideoService service;
  TScopedVideoService guard(service);
  std::unique_ptr<IVideoPlayer> p = Video().CreatePlayer();
  int notified = 0;
  p->OnNotify = [&] { ++notified; };
  EXPECT_EQ(p->Mode(), mpNotReady);
  // The refused call is still logged, which is why the expected list begins with a play before the
  // open.
  EXPECT_THROW(p->Play(), EMediaError);  // nothing open

  p->FileName = dir / "a.avi";
  p->Open();
  EXPECT_EQ(p->DisplayRect(), (TVideoRect{0, 0, 32, 24}));
  EXPECT_EQ(p->Length(), 1000);
  p->Play();
  service.Advance(300);
  p->Stop();
  // Time that passes while the player is stopped must not move the position.
  service.Advance(300);
  EXPECT_EQ(p->Mode(), mpStopped);
  EXPECT_EQ(p->Position(), 300);  // stop keeps the position
  p->Play();
  // From 300 another 900 would reach 1200, so the position is held at the length, 1000, and the
  // notification fires once.
  service.Advance(900);
  EXPECT_EQ(p->Mode(), mpStopped);
  EXPECT_EQ(p->Position(), 1000);
  EXPECT_EQ(notified, 1);
  p->Play();  // at the end: from the start again
  EXPECT_EQ(p->Position(), 0);
  p->Rewind();

  // Calls named here raise EMediaError, which lets a test provoke a failure on a good file.
  service.Failing = {"pause"};
  EXPECT_THROW(p->Pause(), EMediaError);
  p->Close();
  // Destroying the player logs the final free, so it has to happen before the list is compared.
  p.reset();
  EXPECT_EQ(service.Calls, (std::vector<std::string>{"1 play", "1 open " + (dir / "a.avi").string(), "1 play",
                                                     "1 stop", "1 play", "1 play", "1 rewind", "1 pause",
                                                     "1 close", "1 free"}));

  // A file that cannot be opened leaves nothing open.
  auto q = Video().CreatePlayer();
  q->FileName = dir / "missing.avi";
  EXPECT_THROW(q->Open(), EMediaError);
  EXPECT_EQ(q->Mode(), mpNotReady);
  EXPECT_EQ(service.Created(), 2);
}

// Qt Multimedia's player on a real file; the event loop runs only here, in the test, while waiting.
class QtVideo : public ::testing::Test {
 protected:
  // Prepares the player without opening the file, so that each test decides when to call Open or
  // can first try the calls that need an open file.
  void SetUp() override {
    TTestAvi avi;
    avi.Width = 48;
    avi.Height = 36;
    ASSERT_TRUE(avi.Write(file));
    window.resize(100, 100);
    player = Video().CreatePlayer();
    player->SetDisplay(&window);
    player->FileName = file;
  }
  // Waits until the condition holds, at most two seconds.
  template <class F>
  bool WaitFor(F f) {
    // Waiting goes through QTest::qWait, which keeps the event loop running; the player could not
    // report progress during a plain sleep. The condition is evaluated once more after the loop,
    // so a change in the last step still counts.
    QElapsedTimer t;
    t.start();
    while (!f() && t.elapsed() < 2000) QTest::qWait(10);
    return f();
  }

  // The order of these members matters. The file path is built from dir, which must exist first,
  // and the player, declared last, is destroyed before the window it shows its picture in.
  TTempFolder dir{"video"};
  fs::path file = dir / "clip.avi";
  QWidget window;
  std::unique_ptr<IVideoPlayer> player;
};

TEST_F(QtVideo, OpenIsSynchronousAndStopKeepsThePosition) {
  QElapsedTimer t;
  t.start();
  player->Open();
  // No events are processed between Open and the checks below, so mode, length and size must be
  // known when Open returns.
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_EQ(player->Mode(), mpStopped);
  EXPECT_EQ(player->Length(), 1000);
  EXPECT_EQ(player->DisplayRect(), (TVideoRect{0, 0, 48, 36}));
  ASSERT_EQ(window.findChildren<QWidget*>().size() > 0, true);  // the picture goes into the display window

  player->Play();
  EXPECT_EQ(player->Mode(), mpPlaying);
  ASSERT_TRUE(WaitFor([&] { return player->Position() >= 200; }));
  player->Stop();
  const std::int64_t stopped = player->Position();
  // Gives a player that had not really stopped time to move on, which the comparison with the
  // saved position would show.
  QTest::qWait(200);
  EXPECT_EQ(player->Mode(), mpStopped);
  EXPECT_GE(stopped, 200);
  EXPECT_EQ(player->Position(), stopped);
  player->Rewind();
  EXPECT_EQ(player->Position(), 0);
}

TEST_F(QtVideo, TheEndStopsAtTheLengthAndNotifies) {
  int notified = 0;
  player->OnNotify = [&] { ++notified; };
  player->Open();
  // Starting at 800 of 1000 leaves about 200 milliseconds to play, well within the two seconds
  // WaitFor allows.
  player->SetPosition(800);
  player->Play();
  ASSERT_TRUE(WaitFor([&] { return notified > 0; }));
  EXPECT_EQ(player->Mode(), mpStopped);
  EXPECT_EQ(player->Position(), 1000);
  // Reaching the end leaves the file open, so the position can still be set.
  player->SetPosition(1);
  EXPECT_EQ(player->Position(), 1);
}

TEST_F(QtVideo, ErrorsRaiseAndLeaveNothingOpen) {
  EXPECT_THROW(player->Pause(), EMediaError);
  EXPECT_THROW(player->Stop(), EMediaError);
  EXPECT_THROW(player->Rewind(), EMediaError);
  player->FileName = dir / "missing.avi";
  EXPECT_THROW(player->Open(), EMediaError);
  EXPECT_EQ(player->Mode(), mpNotReady);
  player->FileName = file;
  player->Open();
  // The new name alone does not affect the open file; the next Open closes it and then fails,
  // leaving mode and length as if nothing had been opened.
  player->FileName = dir / "missing.avi";
  EXPECT_THROW(player->Open(), EMediaError);  // the old file is closed first
  EXPECT_EQ(player->Mode(), mpNotReady);
  EXPECT_EQ(player->Length(), 0);
  // Closing with nothing open must not raise.
  player->Close();
}

}  // namespace
